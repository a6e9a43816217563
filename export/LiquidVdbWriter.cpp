#include <openvdb/openvdb.h>
#include <openvdb/tools/Dense.h>
#include <openvdb/tools/MeshToVolume.h>

#include "export/LiquidVdbWriter.h"

#include "export/FluidDensityField.h"
#include "export/VdbArchive.h"
#include "fluid/SPH.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using openvdb::Coord;
using openvdb::CoordBBox;
using openvdb::FloatGrid;

FloatGrid::Ptr levelSet(const SPH& fluid, const openvdb::math::Transform& transform, float background)
{
    // The polygoniser's triangle soup, mapped to the world: vertex k of
    // triangle t is 3t + k.
    const SurfacePolygonizer& surface = fluid.surfacePolygonizer();
    const QMatrix4x4& frame = fluid.worldMatrix();
    const int count = surface.vertexCount();
    if (count < 3)
        return FloatGrid::create(background);
    std::vector<openvdb::Vec3s> points(static_cast<size_t>(count));
    std::vector<openvdb::Vec3I> triangles(static_cast<size_t>(count / 3));
    const QVector3D* vertices = surface.vertices().constData();
    for (int v = 0; v < count; ++v) {
        const QVector3D p = frame.map(vertices[v]);
        points[size_t(v)] = openvdb::Vec3s(p.x(), p.y(), p.z());
    }
    for (size_t t = 0; t < triangles.size(); ++t)
        triangles[t] = openvdb::Vec3I(openvdb::Index32(3 * t), openvdb::Index32(3 * t + 1), openvdb::Index32(3 * t + 2));
    return openvdb::tools::meshToLevelSet<FloatGrid>(transform, points, triangles, LiquidVdbWriter::halfWidth);
}

} // namespace

double LiquidVdbWriter::voxelSize(const SPH& fluid)
{
    const QVector3D cell = fluid.surfacePolygonizer().cellSize();
    return double(std::min({ cell.x(), cell.y(), cell.z() }));
}

void LiquidVdbWriter::encode(const SPH& fluid, double time)
{
    VdbArchive::initialise();
    const double voxel = voxelSize(fluid);
    const openvdb::math::Transform::Ptr transform = openvdb::math::Transform::createLinearTransform(voxel);

    FloatGrid::Ptr surface = levelSet(fluid, *transform, float(voxel * double(halfWidth)));
    surface->setTransform(transform);
    surface->setGridClass(openvdb::GRID_LEVEL_SET);
    surface->setName("surface");

    // The fog's box: the voxels within h of a particle, found from the
    // particles' bounds in the world with a voxel to spare.
    const ParticleStore& store = fluid.particleStore();
    const QMatrix4x4& frame = fluid.worldMatrix();
    const int count = store.count();
    FloatGrid::Ptr density = FloatGrid::create(0.0f);
    if (count > 0) {
        double low[3], high[3];
        for (int a = 0; a < 3; ++a) {
            low[a] = std::numeric_limits<double>::max();
            high[a] = -low[a];
        }
        for (int i = 0; i < count; ++i) {
            const QVector3D p = frame.map(store[i].position);
            for (int a = 0; a < 3; ++a) {
                low[a] = std::min(low[a], double(p[a]));
                high[a] = std::max(high[a], double(p[a]));
            }
        }
        const double reach = double(fluid.smoothingLength()) + voxel;
        Coord lowIndex, highIndex;
        for (int a = 0; a < 3; ++a) {
            lowIndex[a] = int(std::floor((low[a] - reach) / voxel));
            highIndex[a] = int(std::ceil((high[a] + reach) / voxel));
        }
        const CoordBBox box(lowIndex, highIndex);
        const Coord extent = box.dim();
        samples.resize(size_t(box.volume()));

        // Sample at every voxel centre of the box, in the fluid's own frame.
        // The dense layout has z fastest, then y, then x.
        const QMatrix4x4 toFluid = frame.inverted();
        const FluidDensityField field(fluid);
        float* values = samples.data();
        const int planes = extent.x();
#pragma omp parallel for schedule(guided, 1)
        for (int x = 0; x < planes; ++x) {
            float* plane = values + size_t(x) * size_t(extent.y()) * size_t(extent.z());
            for (int y = 0; y < extent.y(); ++y)
                for (int z = 0; z < extent.z(); ++z) {
                    const openvdb::Vec3d centre =
                        transform->indexToWorld(Coord(lowIndex.x() + x, lowIndex.y() + y, lowIndex.z() + z));
                    const QVector3D world(float(centre.x()), float(centre.y()), float(centre.z()));
                    plane[size_t(y) * size_t(extent.z()) + size_t(z)] = field.relativeDensity(toFluid.map(world));
                }
        }
        // Zero, the background, stays inactive.
        const openvdb::tools::Dense<float, openvdb::tools::LayoutZYX> dense(box, values);
        openvdb::tools::copyFromDense(dense, *density, 0.0f);
    }
    density->setTransform(transform);
    density->setGridClass(openvdb::GRID_FOG_VOLUME);
    density->setName("density");
    density->insertMeta("surface_level", openvdb::FloatMetadata(float(SPH::surfaceDensityFraction)));
    density->insertMeta("rest_density", openvdb::FloatMetadata(fluid.restDensity()));

    for (const FloatGrid::Ptr& grid : { surface, density })
        grid->insertMeta("time", openvdb::DoubleMetadata(time));
    VdbArchive::encode({ surface, density }, time, buffer);
}

bool LiquidVdbWriter::write(const QString& path, const SPH& fluid, double time)
{
    encode(fluid, time);
    return buffer.saveAs(path, error);
}
