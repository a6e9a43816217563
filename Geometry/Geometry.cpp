#include "Geometry/Geometry.h"

#include "render/ShaderProgram.h"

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

void Geometry::draw(ShaderProgram* program)
{
    program->setModelMatrix(worldMatrix());
    program->setMaterial(shapeMaterial);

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

    AbstractObject::draw(program);
}

void Geometry::uploadVertices(const QVector<QVector3D>& data)
{
    vertexBuffer.create();
    vertexBuffer.bind();
    vertexBuffer.setUsagePattern(QGLBuffer::StaticDraw);
    vertexBuffer.allocate(data.constData(), int(data.size() * sizeof(QVector3D)));
    vertexBuffer.release();
}

void Geometry::uploadNormals(const QVector<QVector3D>& data)
{
    normalBuffer.create();
    normalBuffer.bind();
    normalBuffer.setUsagePattern(QGLBuffer::StaticDraw);
    normalBuffer.allocate(data.constData(), int(data.size() * sizeof(QVector3D)));
    normalBuffer.release();
}

void Geometry::uploadIndices(const QVector<unsigned int>& data)
{
    indexBuffer.create();
    indexBuffer.bind();
    indexBuffer.setUsagePattern(QGLBuffer::StaticDraw);
    indexBuffer.allocate(data.constData(), int(data.size() * sizeof(unsigned int)));
    indexBuffer.release();
    indices = data.size();
}
