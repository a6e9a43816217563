#ifndef LUMEQ_PARTICLESTORE_H
#define LUMEQ_PARTICLESTORE_H

#include "fluid/Particle.h"

#include <QGLBuffer>
#include <QMatrix4x4>
#include <QVector>
#include <QVector3D>

class ShaderProgram;

// The particle array and the one small sphere mesh every particle is drawn
// with. The array is never shared, so non-const access never copies it; the
// passes still fetch their pointers once, before their parallel regions.
class ParticleStore
{
public:
    explicit ParticleStore(int count);
    ~ParticleStore();

    ParticleStore(const ParticleStore&) = delete;
    ParticleStore& operator=(const ParticleStore&) = delete;

    Particle& operator[](int index) { return particles[index]; }
    const Particle& operator[](int index) const { return particles.at(index); }
    int count() const { return particles.size(); }

    // Whole-array access for the passes.
    Particle* data() { return particles.data(); }
    const Particle* constData() const { return particles.constData(); }
    const QVector<Particle>& array() const { return particles; }

    // One indexed draw call per particle, each with its own model matrix.
    // Builds the sphere mesh on the first call; needs a current GL context.
    void drawParticles(const QMatrix4x4& worldMatrix, ShaderProgram* program);

    void buildSphereMesh();
    void buildSphereVertices();
    void buildSphereIndices();
    void uploadVertices(const QVector<QVector3D>& data);
    void uploadNormals(const QVector<QVector3D>& data);
    void uploadIndices(const QVector<unsigned int>& data);

    // The unit-sphere mesh, without GL: 92 vertices (also the normals) and
    // 540 indices.
    static QVector<QVector3D> sphereVertices();
    static QVector<unsigned int> sphereIndices();
    // Radius of the sphere whose volume is the given one.
    static float radiusOfVolume(float volume);
    // Model matrix of one particle relative to the fluid's frame.
    static QMatrix4x4 particleMatrix(const QVector3D& position, float volume);

    int indexCount() const { return indices; }
    bool hasMesh() const { return indexBuffer.isCreated(); }

private:
    QVector<Particle> particles;
    QGLBuffer vertexBuffer;
    QGLBuffer normalBuffer;
    QGLBuffer indexBuffer;
    int indices;
};

#endif
