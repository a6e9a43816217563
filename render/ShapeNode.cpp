/*
 * Draws a node's mesh from GL buffers and then hands on to AbstractObject::draw(). The first
 * drawMesh() call fills the buffers from the geometry and later calls reuse them, so the mesh is
 * read from the shape once.
 */
#include "render/ShapeNode.h"

#include "Geometry/Geometry.h"
#include "Geometry/MeshData.h"
#include "render/ShaderProgram.h"
#include "render/StaticBuffer.h"

// The geometry is kept by reference and must outlive the node; the material is copied.
ShapeNode::ShapeNode(AbstractObject* parent, const Geometry& shape, const Material& material)
    : AbstractObject(parent)
    , geometry(shape)
    , shapeMaterial(material)
    , vertexBuffer(QGLBuffer::VertexBuffer)
    , normalBuffer(QGLBuffer::VertexBuffer)
    , indexBuffer(QGLBuffer::IndexBuffer)
    , indices(0)
{
}

ShapeNode::~ShapeNode()
{
    indexBuffer.destroy();
    normalBuffer.destroy();
    vertexBuffer.destroy();
}

void ShapeNode::draw(ShaderProgram* program)
{
    drawMesh(program, worldMatrix(), shapeMaterial);
    AbstractObject::draw(program);
}

void ShapeNode::buildMesh()
{
    const MeshData mesh = geometry.drawnMesh();
    StaticBuffer::upload(vertexBuffer, mesh.vertices);
    StaticBuffer::upload(normalBuffer, mesh.normals);
    StaticBuffer::upload(indexBuffer, mesh.indices);
    indices = mesh.indices.size();
}

void ShapeNode::drawMesh(ShaderProgram* program, const QMatrix4x4& world, const Material& material)
{
    program->setModelMatrix(world);
    // Must precede the attribute calls: it may switch to another linked program, which has its own
    // locations.
    program->setMaterial(material);

    if (!indexBuffer.isCreated())
        buildMesh();

    vertexBuffer.bind();
    program->setVertexBuffer();
    program->enableVertexArray();
    // The attribute remembers the buffer it was set from, so this one can be unbound before the
    // draw; the index buffer cannot.
    vertexBuffer.release();

    if (normalBuffer.isCreated()) {
        normalBuffer.bind();
        program->setNormalBuffer();
        program->enableNormalArray();
        normalBuffer.release();
    }

    indexBuffer.bind();
    glDrawElements(GL_TRIANGLES, indices, GL_UNSIGNED_INT, nullptr);
    indexBuffer.release();

    program->disableVertexArray();
    program->disableNormalArray();
}
