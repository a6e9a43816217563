#include "export/FrameSnapshot.h"

#include "fluid/SPH.h"
#include "surface/SurfacePolygonizer.h"

#include <algorithm>

FrameSnapshot::FrameSnapshot()
    : store(0)
    , nodes(BoundingBox(), 1, 1, 1)
{
}

void FrameSnapshot::capture(const SPH& fluid, const SurfacePolygonizer& surface, double time, bool withSurface,
                            const ExportFormats& formats)
{
    seconds = time;
    surfacePly = withSurface && formats.ply;
    volumes = formats.vdb;
    worldMatrix = fluid.worldMatrix();
    rho0 = fluid.restDensity();
    h = fluid.smoothingLength();

    const ParticleStore& particles = fluid.particleStore();
    store.truncate(0);
    for (int i = 0; i < particles.count(); ++i)
        store.append(particles[i]);

    // Only the vertices of the last pass: the polygoniser's arrays keep
    // the room of larger ones.
    // The volumes need the corners only; the PLY their normals too.
    const int count = surfacePly || volumes ? surface.vertexCount() : 0;
    const int normalCount = surfacePly ? count : 0;
    vertices.resize(count);
    normals.resize(normalCount);
    std::copy(surface.vertices().constData(), surface.vertices().constData() + count, vertices.data());
    std::copy(surface.normals().constData(), surface.normals().constData() + normalCount, normals.data());

    if (volumes) {
        nodes = surface.lattice();
        // A copy into storage of its own: sharing the polygoniser's would
        // make its next pass copy the array on the stepping thread.
        const QVector<float>& samples = surface.nodeValues();
        values.resize(samples.size());
        std::copy(samples.constData(), samples.constData() + samples.size(), values.data());
        field.capture(fluid);
    } else {
        values.clear();
    }
}

std::size_t FrameSnapshot::byteSize() const
{
    std::size_t bytes = sizeof *this + std::size_t(store.count()) * sizeof(Particle)
        + std::size_t(vertices.size() + normals.size()) * sizeof(QVector3D);
    if (volumes)
        bytes += std::size_t(values.size()) * sizeof(float) + field.byteSize();
    return bytes;
}
