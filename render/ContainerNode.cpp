/*
 * Draws a shape as blended lines or glass in place of its material. draw sets the blending state,
 * hands over to the routine of the current look and then puts the state back. Each routine builds
 * its buffers and its program on first use, copies the camera from the caller's program and points
 * its vertex arrays at the buffers before drawing. The buffers are filled once from the shape's
 * drawn mesh and kept until the destructor.
 */
#include "render/ContainerNode.h"

#include "Geometry/Geometry.h"
#include "render/Material.h"
#include "render/StaticBuffer.h"
#include "render/WireframeEdges.h"

#include <utility>

ContainerNode::ContainerNode(AbstractObject* parent, const Geometry& shape)
    : ShapeNode(parent, shape, Material())
    , lineBuffer(QGLBuffer::VertexBuffer)
    , lineNormalBuffer(QGLBuffer::VertexBuffer)
    , glassVertexBuffer(QGLBuffer::VertexBuffer)
    , glassNormalBuffer(QGLBuffer::VertexBuffer)
    , glassIndexBuffer(QGLBuffer::IndexBuffer)
{
}

ContainerNode::~ContainerNode()
{
    // Buffers of a look that was never drawn were not created, and destroying those does nothing.
    glassIndexBuffer.destroy();
    glassNormalBuffer.destroy();
    glassVertexBuffer.destroy();
    lineNormalBuffer.destroy();
    lineBuffer.destroy();
}

QVector<unsigned int> ContainerNode::outwardIndices(const MeshData& mesh)
{
    QVector<unsigned int> indices = mesh.indices;
    // Without a normal for each vertex there is no outward side to compare with, and the order
    // stays as given.
    const bool hasNormals = mesh.normals.size() == mesh.vertices.size();
    for (int t = 0; hasNormals && t + 2 < indices.size(); t += 3) {
        const int a = int(indices[t]), b = int(indices[t + 1]), c = int(indices[t + 2]);
        const QVector3D wound = QVector3D::crossProduct(mesh.vertices[b] - mesh.vertices[a],
                                                        mesh.vertices[c] - mesh.vertices[a]);
        // The cross product points to the side from which the triangle looks counter-clockwise.
        // With a (0,0,0), b (0,1,0) and c (1,0,0) it is (0,0,-1); normals of (0,0,1) sum to
        // (0,0,3), the dot product is -3, and b and c change places. A zero product keeps the
        // order.
        if (QVector3D::dotProduct(wound, mesh.normals[a] + mesh.normals[b] + mesh.normals[c]) < 0.0f)
            std::swap(indices[t + 1], indices[t + 2]);
    }
    return indices;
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
    // Reached by Hidden, and by a value outside the enumeration.
    return "hidden";
}

QColor ContainerNode::lineColour()
{
    return QColor(25, 32, 40, 220);
}

QColor ContainerNode::glassTint()
{
    // An alpha of 40 in 255 is about 0.16.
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
    // The buffer's existence marks the lines as made, so later draws skip the edge search and the
    // upload.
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
    // An array takes its data from the buffer bound when it is set, so each bind must come before
    // its set call.
    lineNormalBuffer.bind();
    lineProgram.setNormalBuffer();
    lineProgram.enableNormalArray();
    lineNormalBuffer.release();
    // Plain lines a pixel wide: a software rasteriser draws smoothed ones
    // three times slower, which a mesh of a few thousand edges feels.
    glDrawArrays(GL_LINES, 0, 2 * lines);
    lineProgram.disableVertexArray();
    lineProgram.disableNormalArray();
}

void ContainerNode::drawGlass(ShaderProgram* meshes)
{
    if (!glassIndexBuffer.isCreated()) {
        const MeshData mesh = shape().drawnMesh();
        StaticBuffer::upload(glassVertexBuffer, mesh.vertices);
        StaticBuffer::upload(glassNormalBuffer, mesh.normals);
        StaticBuffer::upload(glassIndexBuffer, outwardIndices(mesh));
        // Rewinding only swaps indices, so the mesh's own count holds for the uploaded list too.
        glassIndices = mesh.indices.size();
    }
    if (!glassProgramBuilt) {
        glassProgram.build(QStringLiteral(":/Shaders/Glass.vs"), { QStringLiteral(":/Shaders/Glass.fs") });
        glassProgramBuilt = true;
    }
    glassProgram.bind();
    glassProgram.setCameraOf(*meshes);
    glassProgram.setModelMatrix(worldMatrix());
    // The material first: it may bind the program's copy for its kind,
    // whose uniforms are its own.
    glassProgram.setMaterial(Material(glassTint()));
    glassProgram.setUniform(glassProgram.uniformLocation("lift"), liftMetres);

    glassVertexBuffer.bind();
    glassProgram.setVertexBuffer();
    glassProgram.enableVertexArray();
    glassNormalBuffer.bind();
    glassProgram.setNormalBuffer();
    glassProgram.enableNormalArray();
    glassNormalBuffer.release();
    // Must stay bound through both passes: the null pointer below is then an offset of 0 into this
    // buffer.
    glassIndexBuffer.bind();
    // The far wall, seen through the near one, first; then the near wall
    // over it. Without depth writes they would otherwise blend in the
    // triangles' order. A mirroring placement turns the winding over.
    glFrontFace(worldMatrix().determinant() < 0.0f ? GL_CW : GL_CCW);
    glEnable(GL_CULL_FACE);
    for (const GLenum culled : { GL_FRONT, GL_BACK }) {
        glCullFace(culled);
        glDrawElements(GL_TRIANGLES, glassIndices, GL_UNSIGNED_INT, nullptr);
    }
    // Culling and winding belong to the whole context, so other drawing would inherit them if they
    // were left.
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glassIndexBuffer.release();
    glassProgram.disableVertexArray();
    glassProgram.disableNormalArray();
}
