#include "render/ParticleRenderer.h"

#include "fluid/ParticleStore.h"
#include "render/Material.h"

#include <cmath>
#include <cstddef>

ParticleRenderer::ParticleRenderer()
    : buffer(QGLBuffer::VertexBuffer)
    , programBuilt(false)
    , capacityParticles(0)
{
}

ParticleRenderer::~ParticleRenderer()
{
    buffer.destroy();
}

void ParticleRenderer::fillVertices(const ParticleStore& particles, const QMatrix4x4& worldMatrix)
{
    // Rotation and translation leave a sphere's radius alone; a scale
    // multiplies it by the cube root of the change of volume.
    const float scale = float(std::cbrt(std::fabs(worldMatrix.determinant())));
    const float corners[4][2] = { { -1.0f, -1.0f }, { 1.0f, -1.0f }, { 1.0f, 1.0f }, { -1.0f, 1.0f } };
    const Particle* particle = particles.constData();
    Vertex* out = vertices.data();
    for (int i = 0; i < particles.count(); ++i, ++particle) {
        const QVector3D centre = worldMatrix.map(particle->position);
        const float radius = ParticleStore::radiusOfVolume(particle->volume) * scale;
        for (const float* corner : corners)
            *out++ = { centre.x(), centre.y(), centre.z(), radius, corner[0], corner[1] };
    }
}

void ParticleRenderer::draw(const ParticleStore& particles, const QMatrix4x4& worldMatrix, const Material& material,
                            ShaderProgram* meshes)
{
    if (!buffer.isCreated()) {
        buffer.create();
        buffer.setUsagePattern(QGLBuffer::StreamDraw);
    }
    const int count = particles.count();
    if (count == 0)
        return;
    if (!programBuilt) {
        spheres.build(QStringLiteral(":/Shaders/SphereImpostor.vs"),
                      { QStringLiteral(":/Shaders/SphereImpostor.fs"), QStringLiteral(":/Shaders/Shading.fs") });
        programBuilt = true;
    }

    buffer.bind();
    if (count > capacityParticles) {
        capacityParticles = count;
        vertices.resize(size_t(4 * count));
        buffer.allocate(int(vertices.size() * sizeof(Vertex)));
    }
    fillVertices(particles, worldMatrix);
    buffer.write(0, vertices.data(), int(4 * count * sizeof(Vertex)));

    spheres.bind();
    spheres.setCameraOf(*meshes);
    spheres.setMaterial(material);
    // The copy for this kind of material is bound now; its own locations.
    const int sphereLocation = spheres.attributeLocation("sphere");
    const int cornerLocation = spheres.attributeLocation("corner");
    spheres.setAttributeBuffer(sphereLocation, int(offsetof(Vertex, x)), 4, int(sizeof(Vertex)));
    spheres.setAttributeBuffer(cornerLocation, int(offsetof(Vertex, cornerX)), 2, int(sizeof(Vertex)));
    spheres.enableAttributeArray(sphereLocation);
    spheres.enableAttributeArray(cornerLocation);
    buffer.release();

    glDrawArrays(GL_QUADS, 0, 4 * count);

    spheres.disableAttributeArray(sphereLocation);
    spheres.disableAttributeArray(cornerLocation);
    meshes->bind();
}
