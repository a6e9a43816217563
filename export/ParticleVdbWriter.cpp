/*
 * Turns the particles into an OpenVDB point grid and saves it as an archive. encode() first
 * spreads the particles into one array per attribute, all in particle order, then sorts the world
 * positions into voxels, builds the grid from that index and attaches the other arrays through the
 * same index. Index and grid must therefore come from the same positions and transform.
 */
#include <openvdb/openvdb.h>
#include <openvdb/points/PointConversion.h>
#include <openvdb/points/PointDataGrid.h>
#include <openvdb/tools/PointIndexGrid.h>

#include "export/ParticleVdbWriter.h"

#include "export/RawDensity.h"
#include "export/VdbArchive.h"
#include "fluid/ParticleStore.h"

namespace {

using openvdb::Vec3f;
using openvdb::points::PointAttributeVector;

// The attribute has to exist in the tree before it can be filled. The values come in particle
// order and the index tells which of them belongs to each stored point, so the vector needs one
// entry per particle.
template <typename Value>
void addAttribute(openvdb::points::PointDataGrid& grid, const openvdb::tools::PointIndexGrid& index, const char* name,
                  const std::vector<Value>& values)
{
    openvdb::points::appendAttribute<Value>(grid.tree(), name);
    openvdb::points::populateAttribute(grid.tree(), index.tree(), name, PointAttributeVector<Value>(values));
}

} // namespace

void ParticleVdbWriter::encode(const ParticleStore& particles, const QMatrix4x4& frame, float restDensity,
                               double voxelSize, double time)
{
    VdbArchive::initialise();
    const int count = particles.count();
    const size_t n = size_t(count);
    std::vector<Vec3f> position(n), velocity(n);
    std::vector<float> density(n), rawDensity(n), pressure(n), volume(n), pscale(n);
    std::vector<int32_t> id(n);
    const Particle* p = particles.constData();
    for (size_t i = 0; i < n; ++i) {
        const QVector3D x = frame.map(p[i].position);
        const QVector3D v = frame.mapVector(p[i].velocity);
        position[i] = Vec3f(x.x(), x.y(), x.z());
        velocity[i] = Vec3f(v.x(), v.y(), v.z());
        density[i] = p[i].density;
        rawDensity[i] = RawDensity::fromPressure(p[i].pressure, restDensity);
        pressure[i] = p[i].pressure;
        volume[i] = p[i].volume;
        // Derived rather than copied: the radius follows from the particle's volume.
        pscale[i] = ParticleStore::radiusOfVolume(p[i].volume);
        id[i] = int32_t(i);
    }

    const openvdb::math::Transform::Ptr transform = openvdb::math::Transform::createLinearTransform(voxelSize);
    // Wraps the array without copying it, so `position` has to stay alive and unchanged until the
    // grid is built.
    const PointAttributeVector<Vec3f> positions(position);
    const openvdb::tools::PointIndexGrid::Ptr index =
        openvdb::tools::createPointIndexGrid<openvdb::tools::PointIndexGrid>(positions, *transform);
    // Positions keep full single precision: no quantising codec.
    const openvdb::points::PointDataGrid::Ptr grid =
        openvdb::points::createPointDataGrid<openvdb::points::NullCodec, openvdb::points::PointDataGrid>(
            *index, positions, *transform);
    // The index as "id": the grid stores points by place, not in order.
    addAttribute(*grid, *index, "id", id);
    addAttribute(*grid, *index, "v", velocity);
    addAttribute(*grid, *index, "density", density);
    addAttribute(*grid, *index, "raw_density", rawDensity);
    addAttribute(*grid, *index, "pressure", pressure);
    addAttribute(*grid, *index, "volume", volume);
    addAttribute(*grid, *index, "pscale", pscale);
    grid->setName("points");
    grid->insertMeta("time", openvdb::DoubleMetadata(time));
    // The time goes to the archive as well as into the grid's own metadata above.
    VdbArchive::encode({ grid }, time, buffer);
}

bool ParticleVdbWriter::write(const QString& path, const ParticleStore& particles, const QMatrix4x4& frame,
                              float restDensity, double voxelSize, double time)
{
    encode(particles, frame, restDensity, voxelSize, time);
    return buffer.saveAs(path, error);
}
