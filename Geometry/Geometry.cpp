#include "Geometry/Geometry.h"

#include "Geometry/Intersection.h"
#include "render/ShaderProgram.h"
#include "render/StaticBuffer.h"

#include <QtGlobal>

Geometry::Geometry(AbstractObject* parent, const Material& material)
    : AbstractObject(parent)
    , shapeMaterial(material)
    , vertexBuffer(QGLBuffer::VertexBuffer)
    , normalBuffer(QGLBuffer::VertexBuffer)
    , indexBuffer(QGLBuffer::IndexBuffer)
    , indices(0)
{
}

Geometry::~Geometry()
{
    indexBuffer.destroy();
    normalBuffer.destroy();
    vertexBuffer.destroy();
}

bool Geometry::intersect(const Ray&, Intersection&) const
{
    qFatal("Not impemented");
    return false;
}

bool Geometry::intersectSegment(const Ray& ray, Intersection& intersection) const
{
    Intersection hit;
    if (!intersect(ray, hit) || hit.t() > 1.0f)
        return false;
    intersection = hit;
    return true;
}

void Geometry::draw(ShaderProgram* program)
{
    drawMesh(program, worldMatrix(), shapeMaterial);
    AbstractObject::draw(program);
}

void Geometry::drawMesh(ShaderProgram* program, const QMatrix4x4& world, const Material& material)
{
    program->setModelMatrix(world);
    program->setMaterial(material);

    if (!indexBuffer.isCreated())
        buildMesh();

    vertexBuffer.bind();
    program->setVertexBuffer();
    program->enableVertexArray();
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

void Geometry::uploadVertices(const QVector<QVector3D>& data)
{
    StaticBuffer::upload(vertexBuffer, data);
}

void Geometry::uploadNormals(const QVector<QVector3D>& data)
{
    StaticBuffer::upload(normalBuffer, data);
}

void Geometry::uploadIndices(const QVector<unsigned int>& data)
{
    StaticBuffer::upload(indexBuffer, data);
    indices = data.size();
}
