#ifndef LUMEQ_SHADERPROGRAM_H
#define LUMEQ_SHADERPROGRAM_H

#include <QGLShaderProgram>
#include <QMatrix4x4>
#include <QString>
#include <QVector3D>

class Camera;
class Material;

// The one GLSL program everything is drawn with. Attribute and uniform
// locations are looked up once, in build(); the upload operations only use
// the cached ints. Every operation needs the view's GL context current.
class ShaderProgram
{
public:
    ShaderProgram();

    // Compiles and links the two shaders (the bundled ones unless other
    // paths are given) and caches the locations. A failure is reported on
    // standard error; if either shader fails to compile, neither is linked,
    // so every location is -1. The program is then used all the same, and
    // GL ignores uploads to the missing locations.
    void build(const QString& vertexShaderPath = QStringLiteral(":/Shaders/Refraction.vs"),
               const QString& fragmentShaderPath = QStringLiteral(":/Shaders/Refraction.fs"));
    void bind();

    void setCamera(const Camera& camera);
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
};

#endif
