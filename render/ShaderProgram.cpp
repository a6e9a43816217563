/*
 * Compiles and links GLSL programs and feeds them camera, model, material and vertex data. After
 * build(), setMaterial() may switch from the general program to a copy specialised for the
 * material's kind, linked on first need. Uploads go through the current copy, so camera and model
 * values are also kept here and sent again on a switch. A caller builds first, binds, then sets
 * the uniforms and arrays.
 */
#include "render/ShaderProgram.h"

#include "render/Material.h"
#include "render/Camera.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

ShaderProgram::Linked::Linked()
    : program(static_cast<QObject*>(nullptr))
{
}

// The general program exists from the start, so current is never null, even before build().
ShaderProgram::ShaderProgram()
    : general(new Linked)
    , current(general.get())
    , copiesPerKind(false)
{
}

ShaderProgram::~ShaderProgram() = default;

// An unreadable source leaves no compile log (or a stale one), so say why.
static void reportCompileFailure(const char* stage, const QString& path, const QString& log)
{
    if (!QFileInfo(path).isReadable())
        std::fprintf(stderr, "lumeq: could not read the %s shader %s\n", stage, qPrintable(path));
    else
        std::fprintf(stderr, "lumeq: could not compile the %s shader %s: %s\n", stage,
                     qPrintable(path), qPrintable(log.trimmed()));
}

// Without definitions Qt reads the file itself; otherwise the text is loaded here and the
// definitions spliced in. Returns false if the file can't be opened or the shader doesn't compile.
bool ShaderProgram::addShader(Linked& linked, QGLShader::ShaderType type, const QString& path,
                              const QByteArray& definitions)
{
    if (definitions.isEmpty())
        return linked.program.addShaderFromSourceFile(type, path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Definitions may only follow the #version line.
    QByteArray source = file.readAll();
    // With a first line of 12 characters the newline is at index 12, so the definitions go in at
    // 13, the start of the second line.
    source.insert(source.indexOf('\n') + 1, definitions);
    return linked.program.addShaderFromSourceCode(type, source);
}

// Returns true only if every stage compiled and the program linked. Locations are looked up either
// way; a name that isn't found gives -1, which Qt's uniform setters ignore.
bool ShaderProgram::link(Linked& linked, const QString& vertexShaderPath, const QStringList& fragmentShaderPaths,
                         const QByteArray& definitions)
{
    QGLShaderProgram& program = linked.program;
    bool compiled = true;
    if (!addShader(linked, QGLShader::Vertex, vertexShaderPath, definitions)) {
        reportCompileFailure("vertex", vertexShaderPath, program.log());
        compiled = false;
    }
    // Desktop GL links several shader objects of one stage into a program:
    // the shading function is compiled once per program and shared.
    for (const QString& path : fragmentShaderPaths)
        if (!addShader(linked, QGLShader::Fragment, path, definitions)) {
            reportCompileFailure("fragment", path, program.log());
            compiled = false;
        }
    // A compatibility context links a program that lacks a stage and runs
    // fixed-function code in its place. Half a program would find some
    // locations and draw something plausible; with no stage at all it finds
    // none, and the failure shows on screen.
    if (!compiled)
        program.removeAllShaders();
    // The same attribute locations in every copy of a program,
    // so that arrays enabled under one are those disabled under another.
    program.bindAttributeLocation("vertex", 0);
    // Bindings take effect only at the next link, so they have to come before it.
    program.bindAttributeLocation("normal", 1);
    const bool linkedOk = program.link();
    if (!linkedOk)
        std::fprintf(stderr, "lumeq: could not link the shader program from %s and %s: %s\n",
                     qPrintable(vertexShaderPath), qPrintable(fragmentShaderPaths.join(QStringLiteral(", "))),
                     qPrintable(program.log().trimmed()));

    // Locations are known only once the program is linked, and uniform locations may differ
    // between copies, so each Linked stores its own.
    linked.vertex = program.attributeLocation("vertex");
    linked.normal = program.attributeLocation("normal");
    linked.viewProjectionMatrix = program.uniformLocation("viewProjectionMatrix");
    linked.modelMatrix = program.uniformLocation("modelMatrix");
    linked.normalMatrix = program.uniformLocation("normalMatrix");
    linked.lightDirection = program.uniformLocation("light.direction");
    linked.cameraPosition = program.uniformLocation("camera.position");
    linked.isUsingCubemap = program.uniformLocation("material.isUsingCubemap");
    linked.diffuse = program.uniformLocation("material.diffuse");
    linked.enableRefraction = program.uniformLocation("material.enableRefraction");
    linked.refractiveIndex = program.uniformLocation("material.refractiveIndex");
    return compiled && linkedOk;
}

void ShaderProgram::build(const QString& vertexShaderPath, const QStringList& fragmentShaderPaths,
                          const QByteArray& definitions)
{
    // Kept because setMaterial() links the copies from the same sources later. A program built
    // with its own definitions gets no such copies and serves every material itself.
    vertexPath = vertexShaderPath;
    fragmentPaths = fragmentShaderPaths;
    // Sources that fail once fail again: no copies of a broken program.
    copiesPerKind = link(*general, vertexShaderPath, fragmentShaderPaths, definitions) && definitions.isEmpty();
    current = general.get();
}

// Packs two flags into an index from 0 to 3: a cubemap adds 2 and refraction adds 1, so a
// refracting material without a cubemap is kind 1.
int ShaderProgram::materialKind(const Material& material)
{
    return (material.isUsingCubemap() ? 2 : 0) + (material.refracts() ? 1 : 0);
}

// Unpacks the bits set by materialKind(): kind 2 defines MATERIAL_USES_CUBEMAP as true and
// MATERIAL_REFRACTS as false.
QByteArray ShaderProgram::materialDefinitions(int kind)
{
    QByteArray definitions = "#define MATERIAL_USES_CUBEMAP ";
    definitions += kind & 2 ? "true\n" : "false\n";
    definitions += "#define MATERIAL_REFRACTS ";
    definitions += kind & 1 ? "true\n" : "false\n";
    return definitions;
}

void ShaderProgram::bind()
{
    current->program.bind();
}

// The view matrix is the inverse of the camera's world matrix. Column 2 of the latter is the
// camera's z axis and column 3 its position, both in world space, so the light turns with the
// camera.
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

// Acts on the current copy alone, which must be bound; other copies get these values when
// setMaterial() switches to them.
void ShaderProgram::uploadCamera()
{
    QGLShaderProgram& program = current->program;
    program.setUniformValue(current->viewProjectionMatrix, viewProjection);
    program.setUniformValue(current->lightDirection, lightDirection);
    program.setUniformValue(current->cameraPosition, cameraPosition);
}

void ShaderProgram::setModelMatrix(const QMatrix4x4& matrix)
{
    model = matrix;
    uploadModelMatrix();
}

// The normal matrix is the inverse transpose of the model's upper 3x3 part, which keeps normals
// perpendicular to surfaces under uneven scaling.
void ShaderProgram::uploadModelMatrix()
{
    current->program.setUniformValue(current->modelMatrix, model);
    current->program.setUniformValue(current->normalMatrix, model.normalMatrix());
}

// May change which program is bound. A copy that fails to link is still kept, so it isn't compiled
// again on every call.
void ShaderProgram::setMaterial(const Material& material)
{
    if (copiesPerKind) {
        const int kind = materialKind(material);
        std::unique_ptr<Linked>& copy = kindCopies[kind];
        if (!copy) {
            copy.reset(new Linked);
            link(*copy, vertexPath, fragmentPaths, materialDefinitions(kind));
        }
        // GL stores uniform values per program, so this copy still holds those from when it was
        // last current, or none. It is bound first because the uploads go to the bound program.
        if (current != copy.get()) {
            current = copy.get();
            current->program.bind();
            uploadCamera();
            uploadModelMatrix();
        }
    }
    QGLShaderProgram& program = current->program;
    program.setUniformValue(current->isUsingCubemap, GLint(material.isUsingCubemap() ? 1 : 0));

    // An unset colour reads as opaque black.
    const QColor& diffuse = material.diffuse();
    if (diffuse.isValid())
        program.setUniformValue(current->diffuse, GLfloat(diffuse.redF()), GLfloat(diffuse.greenF()),
                                GLfloat(diffuse.blueF()), GLfloat(diffuse.alphaF()));
    else
        program.setUniformValue(current->diffuse, 0.0f, 0.0f, 0.0f, 1.0f);

    program.setUniformValue(current->refractiveIndex, GLfloat(material.refractiveIndex()));
    program.setUniformValue(current->enableRefraction, GLint(material.refracts() ? 1 : 0));
}

// Reads tightly packed groups of three floats from the start of whichever buffer is bound at the
// time of the call.
void ShaderProgram::setVertexBuffer()
{
    current->program.setAttributeBuffer(current->vertex, GL_FLOAT, 0, 3, 0);
}

void ShaderProgram::setNormalBuffer()
{
    current->program.setAttributeBuffer(current->normal, GL_FLOAT, 0, 3, 0);
}

// Passes client memory, which GL reads only when drawing: the values must live until then, and no
// vertex buffer may be bound during the call.
void ShaderProgram::setVertexArray(const QVector3D* values)
{
    current->program.setAttributeArray(current->vertex, values);
}

void ShaderProgram::setNormalArray(const QVector3D* values)
{
    current->program.setAttributeArray(current->normal, values);
}

// Enabled arrays are context state rather than part of the program, so they stay on until
// disabled, even across a switch of copies.
void ShaderProgram::enableVertexArray()
{
    current->program.enableAttributeArray(current->vertex);
}

void ShaderProgram::enableNormalArray()
{
    current->program.enableAttributeArray(current->normal);
}

void ShaderProgram::disableVertexArray()
{
    current->program.disableAttributeArray(current->vertex);
}

void ShaderProgram::disableNormalArray()
{
    current->program.disableAttributeArray(current->normal);
}

// Offset and stride are in bytes, for interleaved data. In a vertex of six floats, a pair after
// the first four has offset 16, tuple size 2 and stride 24.
void ShaderProgram::setAttributeBuffer(int location, int offset, int tupleSize, int stride)
{
    current->program.setAttributeBuffer(location, GL_FLOAT, offset, tupleSize, stride);
}

void ShaderProgram::enableAttributeArray(int location)
{
    current->program.enableAttributeArray(location);
}

void ShaderProgram::disableAttributeArray(int location)
{
    current->program.disableAttributeArray(location);
}
