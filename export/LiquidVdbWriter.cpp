#include <openvdb/openvdb.h>
#include <openvdb/tools/ChangeBackground.h>
#include <openvdb/tools/Dense.h>
#include <openvdb/tools/MeshToVolume.h>
#include <openvdb/tools/SignedFloodFill.h>
#include <openvdb/tree/LeafManager.h>

#include "export/LiquidVdbWriter.h"

#include "export/FluidDensityField.h"
#include "export/VdbArchive.h"
#include "fluid/SPH.h"
#include "fluid/SurfaceField.h"
#include "surface/SurfacePolygonizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using openvdb::Coord;
using openvdb::CoordBBox;
using openvdb::FloatGrid;

// The polygoniser's samples at a point of the fluid's frame, interpolated
// trilinearly between the nodes of its cell: positive inside the liquid.
// Its zero level meets the polygoniser's triangles, which interpolate the
// same samples linearly, wherever the two interpolants agree in sign, which
// is everywhere but within a sliver of the surface.
float sampledField(const SurfacePolygonizer& surface, const QVector3D& point)
{
    const QVector3D& min = surface.bounds().min();
    const QVector3D cell = surface.cellSize();
    const unsigned counts[3] = { surface.cellCountX(), surface.cellCountY(), surface.cellCountZ() };
    unsigned base[3];
    float t[3];
    for (int a = 0; a < 3; ++a) {
        const float q = (point[a] - min[a]) / cell[a];
        const float first = std::floor(q);
        const float clamped = std::min(std::max(first, 0.0f), float(counts[a] - 1));
        base[a] = unsigned(clamped);
        t[a] = std::min(std::max(q - clamped, 0.0f), 1.0f);
    }
    const float* values = surface.nodeValues().constData();
    float sum = 0.0f;
    for (unsigned corner = 0; corner < 8; ++corner) {
        const unsigned dx = corner & 1u, dy = (corner >> 1) & 1u, dz = (corner >> 2) & 1u;
        const float w = (dx ? t[0] : 1.0f - t[0]) * (dy ? t[1] : 1.0f - t[1]) * (dz ? t[2] : 1.0f - t[2]);
        sum += w * values[surface.nodeIndex(base[0] + dx, base[1] + dy, base[2] + dz)];
    }
    return sum;
}

// The signed distance to the polygoniser's triangles, negative inside.
// OpenVDB's own level sets from meshes tell inside from outside by filling
// in from the outside, which would fill the bubbles that the surface
// encloses; here the distance comes from the triangles and the side from
// the sampled field, so that a bubble stays a hole.
FloatGrid::Ptr levelSet(const SPH& fluid, const SurfacePolygonizer& surface, const openvdb::math::Transform& transform,
                        float background)
{
    // The triangle soup, mapped to the world and on to the grid's index
    // space: vertex k of triangle t is 3t + k.
    const QMatrix4x4 frame = fluid.worldMatrix();
    const int count = surface.vertexCount();
    if (count < 3)
        return FloatGrid::create(background);
    std::vector<openvdb::Vec3s> points(static_cast<size_t>(count));
    std::vector<openvdb::Vec3I> triangles(static_cast<size_t>(count / 3));
    const QVector3D* vertices = surface.vertices().constData();
    for (int v = 0; v < count; ++v) {
        const QVector3D p = frame.map(vertices[v]);
        points[size_t(v)] = openvdb::Vec3s(transform.worldToIndex(openvdb::Vec3d(p.x(), p.y(), p.z())));
    }
    for (size_t t = 0; t < triangles.size(); ++t)
        triangles[t] = openvdb::Vec3I(openvdb::Index32(3 * t), openvdb::Index32(3 * t + 1), openvdb::Index32(3 * t + 2));
    const openvdb::tools::QuadAndTriangleDataAdapter<openvdb::Vec3s, openvdb::Vec3I> mesh(points, triangles);
    FloatGrid::Ptr grid = openvdb::tools::meshToVolume<FloatGrid>(
        mesh, transform, LiquidVdbWriter::halfWidth, LiquidVdbWriter::halfWidth, openvdb::tools::UNSIGNED_DISTANCE_FIELD);

    // Sign each distance by the side of the surface its voxel lies on.
    const QMatrix4x4 toFluid = frame.inverted();
    openvdb::tree::LeafManager<openvdb::FloatTree> leaves(grid->tree());
    leaves.foreach ([&](openvdb::FloatTree::LeafNodeType& leaf, size_t) {
        for (auto value = leaf.beginValueOn(); value; ++value) {
            const openvdb::Vec3d centre = transform.indexToWorld(value.getCoord());
            const QVector3D local = toFluid.map(QVector3D(float(centre.x()), float(centre.y()), float(centre.z())));
            if (sampledField(surface, local) > 0.0f)
                value.setValue(-value.getValue());
        }
    });
    openvdb::tools::changeBackground(grid->tree(), background);
    // Inactive voxels take the side of the band around them: inside,
    // -background.
    openvdb::tools::signedFloodFill(grid->tree());
    return grid;
}

} // namespace

double LiquidVdbWriter::voxelSize(const SurfacePolygonizer& surface)
{
    const QVector3D cell = surface.cellSize();
    return double(std::min({ cell.x(), cell.y(), cell.z() }));
}

void LiquidVdbWriter::encode(const SPH& fluid, const SurfacePolygonizer& polygonizer, double time)
{
    VdbArchive::initialise();
    const double voxel = voxelSize(polygonizer);
    const openvdb::math::Transform::Ptr transform = openvdb::math::Transform::createLinearTransform(voxel);

    FloatGrid::Ptr surface = levelSet(fluid, polygonizer, *transform, float(voxel * double(halfWidth)));
    surface->setTransform(transform);
    surface->setGridClass(openvdb::GRID_LEVEL_SET);
    surface->setName("surface");

    // The fog's box: the voxels within h of a particle, found from the
    // particles' bounds in the world with a voxel to spare.
    const ParticleStore& store = fluid.particleStore();
    const QMatrix4x4 frame = fluid.worldMatrix();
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
    density->insertMeta("surface_level", openvdb::FloatMetadata(float(SurfaceField::surfaceDensityFraction)));
    density->insertMeta("rest_density", openvdb::FloatMetadata(fluid.restDensity()));

    for (const FloatGrid::Ptr& grid : { surface, density })
        grid->insertMeta("time", openvdb::DoubleMetadata(time));
    VdbArchive::encode({ surface, density }, time, buffer);
}

bool LiquidVdbWriter::write(const QString& path, const SPH& fluid, const SurfacePolygonizer& surface, double time)
{
    encode(fluid, surface, time);
    return buffer.saveAs(path, error);
}
