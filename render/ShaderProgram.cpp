#include "render/ShaderProgram.h"

#include "render/Material.h"
#include "scene/Camera.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

ShaderProgram::ShaderProgram()
    : program(static_cast<QObject*>(nullptr))
    , vertexLocation(-1)
    , normalLocation(-1)
    , viewProjectionMatrixLocation(-1)
    , modelMatrixLocation(-1)
    , normalMatrixLocation(-1)
    , lightDirectionLocation(-1)
    , cameraPositionLocation(-1)
    , isUsingCubemapLocation(-1)
    , diffuseLocation(-1)
    , enableRefractionLocation(-1)
    , refractiveIndexLocation(-1)
{
}

// An unreadable source leaves no compile log (or a stale one), so say why.
static void reportCompileFailure(const char* stage, const QString& path, const QString& log)
{
    if (!QFileInfo(path).isReadable())
        std::fprintf(stderr, "lumeq: could not read the %s shader %s\n", stage, qPrintable(path));
    else
        std::fprintf(stderr, "lumeq: could not compile the %s shader %s: %s\n", stage,
                     qPrintable(path), qPrintable(log.trimmed()));
}

bool ShaderProgram::addShader(QGLShader::ShaderType type, const QString& path, const QByteArray& definitions)
{
    if (definitions.isEmpty())
        return program.addShaderFromSourceFile(type, path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Definitions may only follow the #version line.
    QByteArray source = file.readAll();
    source.insert(source.indexOf('\n') + 1, definitions);
    return program.addShaderFromSourceCode(type, source);
}

void ShaderProgram::build(const QString& vertexShaderPath, const QStringList& fragmentShaderPaths,
                          const QByteArray& definitions)
{
    bool compiled = true;
    if (!addShader(QGLShader::Vertex, vertexShaderPath, definitions)) {
        reportCompileFailure("vertex", vertexShaderPath, program.log());
        compiled = false;
    }
    // Desktop GL links several shader objects of one stage into a program:
    // the shading function is compiled once per program and shared.
    for (const QString& path : fragmentShaderPaths)
        if (!addShader(QGLShader::Fragment, path, definitions)) {
            reportCompileFailure("fragment", path, program.log());
            compiled = false;
        }
    // A compatibility context links a program that lacks a stage and runs
    // fixed-function code in its place. Half a program would find some
    // locations and draw something plausible; with no stage at all it finds
    // none, and the failure shows on screen.
    if (!compiled)
        program.removeAllShaders();
    if (!program.link())
        std::fprintf(stderr, "lumeq: could not link the shader program from %s and %s: %s\n",
                     qPrintable(vertexShaderPath), qPrintable(fragmentShaderPaths.join(QStringLiteral(", "))),
                     qPrintable(program.log().trimmed()));

    vertexLocation = program.attributeLocation("vertex");
    normalLocation = program.attributeLocation("normal");
    viewProjectionMatrixLocation = program.uniformLocation("viewProjectionMatrix");
    modelMatrixLocation = program.uniformLocation("modelMatrix");
    normalMatrixLocation = program.uniformLocation("normalMatrix");
    lightDirectionLocation = program.uniformLocation("light.direction");
    cameraPositionLocation = program.uniformLocation("camera.position");
    isUsingCubemapLocation = program.uniformLocation("material.isUsingCubemap");
    diffuseLocation = program.uniformLocation("material.diffuse");
    enableRefractionLocation = program.uniformLocation("material.enableRefraction");
    refractiveIndexLocation = program.uniformLocation("material.refractiveIndex");
}

void ShaderProgram::bind()
{
    program.bind();
}

void ShaderProgram::setCamera(const Camera& camera)
{
    const QMatrix4x4& world = camera.worldMatrix();
    const QMatrix4x4 view = world.inverted();
    viewProjection = camera.projectionMatrix() * view;
    lightDirection = world.column(2).toVector3D();
    cameraPosition = world.column(3).toVector3D();
    uploadCamera();
}

void ShaderProgram::setCameraOf(const ShaderProgram& other)
{
    viewProjection = other.viewProjection;
    lightDirection = other.lightDirection;
    cameraPosition = other.cameraPosition;
    uploadCamera();
}

void ShaderProgram::uploadCamera()
{
    program.setUniformValue(viewProjectionMatrixLocation, viewProjection);
    program.setUniformValue(lightDirectionLocation, lightDirection);
    program.setUniformValue(cameraPositionLocation, cameraPosition);
}

void ShaderProgram::setModelMatrix(const QMatrix4x4& model)
{
    program.setUniformValue(modelMatrixLocation, model);
    program.setUniformValue(normalMatrixLocation, model.normalMatrix());
}

void ShaderProgram::setMaterial(const Material& material)
{
    program.setUniformValue(isUsingCubemapLocation, GLint(material.isUsingCubemap() ? 1 : 0));

    // An unset colour reads as opaque black.
    const QColor& diffuse = material.diffuse();
    if (diffuse.isValid())
        program.setUniformValue(diffuseLocation, GLfloat(diffuse.redF()), GLfloat(diffuse.greenF()),
                                GLfloat(diffuse.blueF()), GLfloat(diffuse.alphaF()));
    else
        program.setUniformValue(diffuseLocation, 0.0f, 0.0f, 0.0f, 1.0f);

    program.setUniformValue(refractiveIndexLocation, GLfloat(material.refractiveIndex()));
    program.setUniformValue(enableRefractionLocation, GLint(material.refracts() ? 1 : 0));
}

void ShaderProgram::setVertexBuffer()
{
    program.setAttributeBuffer(vertexLocation, GL_FLOAT, 0, 3, 0);
}

void ShaderProgram::setNormalBuffer()
{
    program.setAttributeBuffer(normalLocation, GL_FLOAT, 0, 3, 0);
}

void ShaderProgram::setVertexArray(const QVector3D* values)
{
    program.setAttributeArray(vertexLocation, values);
}

void ShaderProgram::setNormalArray(const QVector3D* values)
{
    program.setAttributeArray(normalLocation, values);
}

void ShaderProgram::enableVertexArray()
{
    program.enableAttributeArray(vertexLocation);
}

void ShaderProgram::enableNormalArray()
{
    program.enableAttributeArray(normalLocation);
}

void ShaderProgram::disableVertexArray()
{
    program.disableAttributeArray(vertexLocation);
}

void ShaderProgram::disableNormalArray()
{
    program.disableAttributeArray(normalLocation);
}

void ShaderProgram::setAttributeBuffer(int location, int offset, int tupleSize, int stride)
{
    program.setAttributeBuffer(location, GL_FLOAT, offset, tupleSize, stride);
}

void ShaderProgram::enableAttributeArray(int location)
{
    program.enableAttributeArray(location);
}

void ShaderProgram::disableAttributeArray(int location)
{
    program.disableAttributeArray(location);
}
