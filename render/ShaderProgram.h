#ifndef LUMEQ_SHADERPROGRAM_H
#define LUMEQ_SHADERPROGRAM_H

#include <QByteArray>
#include <QGLShaderProgram>
#include <QMatrix4x4>
#include <QString>
#include <QStringList>
#include <QVector3D>

class Camera;
class Material;

// A GLSL program with the camera, model and material uniforms of the shared
// shading: by default the one every mesh is drawn with; the particle spheres
// build another from their own shaders. Attribute and uniform locations are
// looked up once, in build(); the upload operations only use the cached ints.
// Every operation needs the view's GL context current.
class ShaderProgram
{
public:
    ShaderProgram();

    // Compiles the vertex shader and every fragment shader (the bundled mesh
    // shaders unless other paths are given), links them into one program and
    // caches the locations. `definitions`, preprocessor lines, go into every
    // source right after its #version line. A failure is reported on
    // standard error; if any shader fails to compile, none is linked, so
    // every location is -1. The program is then used all the same, and GL
    // ignores uploads to the missing locations.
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
    void setMaterial(const Material& material);

    void setVertexBuffer();
    void setNormalBuffer();
    void setVertexArray(const QVector3D* values);
    void setNormalArray(const QVector3D* values);
    void enableVertexArray();
    void enableNormalArray();
    void disableVertexArray();
    void disableNormalArray();

    // Attributes of other names, for programs with shaders of their own:
    // look the location up once, after build(), and keep it.
    int attributeLocation(const char* name) const { return program.attributeLocation(name); }
    // The attribute reads floats from the bound array buffer.
    void setAttributeBuffer(int location, int offset, int tupleSize, int stride);
    void enableAttributeArray(int location);
    void disableAttributeArray(int location);

    // Read access for inspection.
    GLuint programId() const { return program.programId(); }
    bool isLinked() const { return program.isLinked(); }
    int vertexAttributeLocation() const { return vertexLocation; }
    int normalAttributeLocation() const { return normalLocation; }
    int viewProjectionMatrixUniform() const { return viewProjectionMatrixLocation; }
    int modelMatrixUniform() const { return modelMatrixLocation; }
    int normalMatrixUniform() const { return normalMatrixLocation; }
    int lightDirectionUniform() const { return lightDirectionLocation; }
    int cameraPositionUniform() const { return cameraPositionLocation; }
    int isUsingCubemapUniform() const { return isUsingCubemapLocation; }
    int diffuseUniform() const { return diffuseLocation; }
    int enableRefractionUniform() const { return enableRefractionLocation; }
    int refractiveIndexUniform() const { return refractiveIndexLocation; }

private:
    bool addShader(QGLShader::ShaderType type, const QString& path, const QByteArray& definitions);
    void uploadCamera();

    QGLShaderProgram program;
    int vertexLocation;
    int normalLocation;
    int viewProjectionMatrixLocation;
    int modelMatrixLocation;
    int normalMatrixLocation;
    int lightDirectionLocation;
    int cameraPositionLocation;
    int isUsingCubemapLocation;
    int diffuseLocation;
    int enableRefractionLocation;
    int refractiveIndexLocation;
    // The camera of the frame, as last uploaded.
    QMatrix4x4 viewProjection;
    QVector3D lightDirection;
    QVector3D cameraPosition;
};

#endif
