#include "render/ContainerNode.h"

#include "Geometry/Geometry.h"
#include "render/Material.h"
#include "render/StaticBuffer.h"
#include "render/WireframeEdges.h"

ContainerNode::ContainerNode(AbstractObject* parent, const Geometry& shape)
    : ShapeNode(parent, shape, Material(glassTint()))
    , lineBuffer(QGLBuffer::VertexBuffer)
    , lineNormalBuffer(QGLBuffer::VertexBuffer)
{
}

ContainerNode::~ContainerNode()
{
    lineNormalBuffer.destroy();
    lineBuffer.destroy();
}

void ContainerNode::cycleLook()
{
    switch (shown) {
    case Look::Hidden:
        shown = Look::Wireframe;
        break;
    case Look::Wireframe:
        shown = Look::Glass;
        break;
    case Look::Glass:
        shown = Look::Hidden;
        break;
    }
}

const char* ContainerNode::lookName(Look look)
{
    switch (look) {
    case Look::Wireframe:
        return "wireframe";
    case Look::Glass:
        return "glass";
    case Look::Hidden:
        break;
    }
    return "hidden";
}

QColor ContainerNode::lineColour()
{
    return QColor(25, 32, 40, 220);
}

QColor ContainerNode::glassTint()
{
    return QColor(160, 185, 205, 40);
}

void ContainerNode::draw(ShaderProgram* meshes)
{
    if (shown == Look::Hidden)
        return;
    // Both looks blend and leave the depth buffer as the opaque scene left
    // it: what is drawn here hides nothing.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    if (shown == Look::Wireframe)
        drawWireframe(meshes);
    else
        drawGlass(meshes);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    meshes->bind();
}

void ContainerNode::drawWireframe(ShaderProgram* meshes)
{
    if (!lineBuffer.isCreated()) {
        const WireframeEdges edges(shape().drawnMesh());
        StaticBuffer::upload(lineBuffer, edges.ends());
        StaticBuffer::upload(lineNormalBuffer, edges.normals());
        lines = edges.lineCount();
    }
    if (!lineProgramBuilt) {
        lineProgram.build(QStringLiteral(":/Shaders/Wireframe.vs"), { QStringLiteral(":/Shaders/Wireframe.fs") });
        lineProgramBuilt = true;
    }
    lineProgram.bind();
    lineProgram.setCameraOf(*meshes);
    lineProgram.setModelMatrix(worldMatrix());
    lineProgram.setMaterial(Material(lineColour()));
    lineProgram.setUniform(lineProgram.uniformLocation("lift"), liftMetres);

    lineBuffer.bind();
    lineProgram.setVertexBuffer();
    lineProgram.enableVertexArray();
    lineNormalBuffer.bind();
    lineProgram.setNormalBuffer();
    lineProgram.enableNormalArray();
    lineNormalBuffer.release();
    // Smoothed lines a pixel and a half wide: one aliased pixel all but
    // vanishes where the picture is scaled down.
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(1.5f);
    glDrawArrays(GL_LINES, 0, 2 * lines);
    glLineWidth(1.0f);
    glDisable(GL_LINE_SMOOTH);
    lineProgram.disableVertexArray();
    lineProgram.disableNormalArray();
}

void ContainerNode::drawGlass(ShaderProgram* meshes)
{
    if (!glassProgramBuilt) {
        glassProgram.build(QStringLiteral(":/Shaders/Glass.vs"), { QStringLiteral(":/Shaders/Glass.fs") });
        glassProgramBuilt = true;
    }
    const Material glass(glassTint());
    glassProgram.bind();
    glassProgram.setCameraOf(*meshes);
    // The material first: it may bind the program's copy for its kind,
    // whose uniforms are its own.
    glassProgram.setMaterial(glass);
    glassProgram.setUniform(glassProgram.uniformLocation("lift"), liftMetres);
    const int side = glassProgram.uniformLocation("side");
    // The far wall, seen through the near one, first; the near wall over
    // it. Without depth writes the two would otherwise blend in the
    // triangles' order.
    for (const float wall : { -1.0f, 1.0f }) {
        glassProgram.setUniform(side, wall);
        drawMesh(&glassProgram, worldMatrix(), glass);
    }
}
