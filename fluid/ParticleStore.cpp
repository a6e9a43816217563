#include "fluid/ParticleStore.h"

#include "render/ShaderProgram.h"
#include "render/StaticBuffer.h"

#include <cmath>

ParticleStore::ParticleStore(int count)
    : particles(count)
    , vertexBuffer(QGLBuffer::VertexBuffer)
    , normalBuffer(QGLBuffer::VertexBuffer)
    , indexBuffer(QGLBuffer::IndexBuffer)
    , indices(0)
{
}

ParticleStore::~ParticleStore()
{
    indexBuffer.destroy();
    normalBuffer.destroy();
    vertexBuffer.destroy();
}

QVector<QVector3D> ParticleStore::sphereVertices()
{
    const double pi = 3.141592653589793;
    QVector<QVector3D> vertices;
    vertices.reserve(92);
    vertices.append(QVector3D(0.0f, -1.0f, 0.0f));
    for (int i = 1; i <= 9; ++i) {
        // The ring next to the lower pole uses fixed values; the others take
        // sine and cosine of the angle rounded to a float.
        double ringRadius = 0.3090170026893479;
        double ringY = -0.9510565135936411;
        if (i > 1) {
            const float theta = float(i * pi / 10.0);
            ringRadius = std::sin(double(theta));
            ringY = -std::cos(double(theta));
        }
        for (int j = 0; j < 10; ++j) {
            double cosPhi = 1.0;
            double sinPhi = 0.0;
            if (j > 0) {
                const float phi = float(j * 2.0 * pi / 10.0);
                cosPhi = std::cos(double(phi));
                sinPhi = std::sin(double(phi));
            }
            vertices.append(QVector3D(float(cosPhi * ringRadius), float(ringY), float(sinPhi * ringRadius)));
        }
    }
    vertices.append(QVector3D(0.0f, 1.0f, 0.0f));
    return vertices;
}

QVector<unsigned int> ParticleStore::sphereIndices()
{
    QVector<unsigned int> list;
    list.reserve(540);
    // Lower cap: the pole and ring 1.
    for (unsigned j = 0; j < 10; ++j)
        list << 0u << 1u + (j + 1) % 10 << 1u + j;
    // Bands: two triangles between ring r and ring r + 1 per segment.
    for (unsigned r = 1; r <= 8; ++r) {
        const unsigned base = 10 * (r - 1);
        for (unsigned j = 0; j < 10; ++j) {
            const unsigned a = base + 1 + j;
            const unsigned b = base + 1 + (j + 1) % 10;
            const unsigned c = base + 11 + j;
            const unsigned d = base + 11 + (j + 1) % 10;
            list << a << b << d << a << d << c;
        }
    }
    // Upper cap: ring 9 and the pole.
    for (unsigned j = 0; j < 10; ++j)
        list << 91u << 81u + j << 81u + (j + 1) % 10;
    return list;
}

float ParticleStore::radiusOfVolume(float volume)
{
    // r = (3 V / (4 pi))^(1/3)
    return float(std::pow(double(volume) * 3.0 / 12.566370614359172, 0.3333333333333333));
}

QMatrix4x4 ParticleStore::particleMatrix(const QVector3D& position, float volume)
{
    QMatrix4x4 local;
    local.scale(radiusOfVolume(volume));
    local.setColumn(3, QVector4D(position, 1.0f));
    return local;
}

void ParticleStore::buildSphereMesh()
{
    buildSphereVertices();
    buildSphereIndices();
}

void ParticleStore::buildSphereVertices()
{
    // A unit sphere's vertices are their own normals.
    const QVector<QVector3D> vertices = sphereVertices();
    uploadVertices(vertices);
    uploadNormals(vertices);
}

void ParticleStore::buildSphereIndices()
{
    uploadIndices(sphereIndices());
}

void ParticleStore::uploadVertices(const QVector<QVector3D>& data)
{
    StaticBuffer::upload(vertexBuffer, data);
}

void ParticleStore::uploadNormals(const QVector<QVector3D>& data)
{
    StaticBuffer::upload(normalBuffer, data);
}

void ParticleStore::uploadIndices(const QVector<unsigned int>& data)
{
    StaticBuffer::upload(indexBuffer, data);
    indices = data.size();
}

void ParticleStore::drawParticles(const QMatrix4x4& worldMatrix, ShaderProgram* program)
{
    if (!indexBuffer.isCreated())
        buildSphereMesh();

    vertexBuffer.bind();
    program->setVertexBuffer();
    program->enableVertexArray();
    vertexBuffer.release();

    normalBuffer.bind();
    program->setNormalBuffer();
    program->enableNormalArray();
    normalBuffer.release();

    indexBuffer.bind();
    for (const Particle& particle : qAsConst(particles)) {
        program->setModelMatrix(worldMatrix * particleMatrix(particle.position, particle.volume));
        glDrawElements(GL_TRIANGLES, indices, GL_UNSIGNED_INT, nullptr);
    }
    indexBuffer.release();

    program->disableVertexArray();
    program->disableNormalArray();
}
