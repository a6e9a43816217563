#ifndef LUMEQ_SHADERPROGRAM_H
#define LUMEQ_SHADERPROGRAM_H

#include <QByteArray>
#include <QGLShaderProgram>
#include <QMatrix4x4>
#include <QString>
#include <QStringList>
#include <QVector3D>
#include <QVector4D>

#include <memory>

class Camera;
class Material;

// A GLSL program with the camera, model and material uniforms of the shared
// shading: by default the one every mesh is drawn with; the particle spheres
// build another from their own shaders. Attribute and uniform locations are
// looked up once per linked program; the upload operations only use the
// cached ints.
// Every operation needs the view's GL context current.
class ShaderProgram
{
public:
    ShaderProgram();
    ~ShaderProgram();

    // Compiles the vertex shader and every fragment shader (the bundled mesh
    // shaders unless other paths are given), links them into one program and
    // caches the locations. `definitions`, preprocessor lines, go into every
    // source right after its #version line. A failure is reported on
    // standard error; if any shader fails to compile, none is linked, so
    // every location is -1. The program is then used all the same, and GL
    // ignores uploads to the missing locations.
    //
    // Built without definitions, the program also keeps a copy per kind of
    // material: the first setMaterial() with each kind builds a copy with
    // that kind's shading switches fixed (materialDefinitions()), and it
    // draws with that copy from then on. A software rasteriser runs both sides of
    // a branch for every pixel, so the sky box's pixels then cost one
    // cube-map look-up instead of three; what they show is the same.
    void build(const QString& vertexShaderPath = QStringLiteral(":/Shaders/Refraction.vs"),
               const QStringList& fragmentShaderPaths = { QStringLiteral(":/Shaders/Refraction.fs"),
                                                          QStringLiteral(":/Shaders/Shading.fs") },
               const QByteArray& definitions = QByteArray());
    void bind();

    void setCamera(const Camera& camera);
    // Uploads the camera that `other` was last given: a second program
    // drawing into the same frame sees what the first one sees.
    void setCameraOf(const ShaderProgram& other);
    void setModelMatrix(const QMatrix4x4& model);
    // Uploads the material; a program with copies per kind first binds the
    // copy for the material's kind, with the camera and model matrix it was
    // given.
    void setMaterial(const Material& material);

    void setVertexBuffer();
    void setNormalBuffer();
    void setVertexArray(const QVector3D* values);
    void setNormalArray(const QVector3D* values);
    void enableVertexArray();
    void enableNormalArray();
    void disableVertexArray();
    void disableNormalArray();

    // Attributes of other names, for programs with shaders of their own, in
    // the program drawn with now (each copy per kind has its own).
    int attributeLocation(const char* name) const { return current->program.attributeLocation(name); }
    // Uniforms of other names likewise; setUniform uploads to the program
    // drawn with now.
    int uniformLocation(const char* name) const { return current->program.uniformLocation(name); }
    void setUniform(int location, float value) { current->program.setUniformValue(location, GLfloat(value)); }
    void setUniform(int location, const QVector3D& value) { current->program.setUniformValue(location, value); }
    void setUniform(int location, const QVector4D& value) { current->program.setUniformValue(location, value); }
    // The attribute reads floats from the bound array buffer.
    void setAttributeBuffer(int location, int offset, int tupleSize, int stride);
    void enableAttributeArray(int location);
    void disableAttributeArray(int location);

    // The camera of the frame, as last given.
    const QMatrix4x4& viewProjectionMatrix() const { return viewProjection; }
    const QVector3D& eyePosition() const { return cameraPosition; }

    // Read access for inspection: the program drawn with now, the general
    // one until a program with copies per kind has been given a material.
    GLuint programId() const { return current->program.programId(); }
    bool isLinked() const { return current->program.isLinked(); }
    int vertexAttributeLocation() const { return current->vertex; }
    int normalAttributeLocation() const { return current->normal; }
    int viewProjectionMatrixUniform() const { return current->viewProjectionMatrix; }
    int modelMatrixUniform() const { return current->modelMatrix; }
    int normalMatrixUniform() const { return current->normalMatrix; }
    int lightDirectionUniform() const { return current->lightDirection; }
    int cameraPositionUniform() const { return current->cameraPosition; }
    int isUsingCubemapUniform() const { return current->isUsingCubemap; }
    int diffuseUniform() const { return current->diffuse; }
    int enableRefractionUniform() const { return current->enableRefraction; }
    int refractiveIndexUniform() const { return current->refractiveIndex; }

    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

private:
    // One linked program and its locations.
    struct Linked
    {
        Linked();
        QGLShaderProgram program;
        int vertex = -1;
        int normal = -1;
        int viewProjectionMatrix = -1;
        int modelMatrix = -1;
        int normalMatrix = -1;
        int lightDirection = -1;
        int cameraPosition = -1;
        int isUsingCubemap = -1;
        int diffuse = -1;
        int enableRefraction = -1;
        int refractiveIndex = -1;
    };

    // 0 to 3: whether the material shows the cube map, and whether it
    // refracts; and the lines that fix the shading's two switches so.
    static int materialKind(const Material& material);
    static QByteArray materialDefinitions(int kind);
    static bool addShader(Linked& linked, QGLShader::ShaderType type, const QString& path,
                          const QByteArray& definitions);
    // Returns whether every shader compiled and the program linked.
    static bool link(Linked& linked, const QString& vertexShaderPath, const QStringList& fragmentShaderPaths,
                     const QByteArray& definitions);
    void uploadCamera();
    void uploadModelMatrix();

    std::unique_ptr<Linked> general;
    std::unique_ptr<Linked> kindCopies[4];
    Linked* current;
    bool copiesPerKind;
    QString vertexPath;
    QStringList fragmentPaths;
    // The camera of the frame and the model matrix, as last given.
    QMatrix4x4 viewProjection;
    QVector3D lightDirection;
    QVector3D cameraPosition;
    QMatrix4x4 model;
};

#endif
