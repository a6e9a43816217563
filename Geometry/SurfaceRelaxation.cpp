#include "Geometry/SurfaceRelaxation.h"

#include "Geometry/PointBuckets.h"
#include "Geometry/TrianglePoints.h"

#include <cstdint>
#include <limits>

void SurfaceRelaxation::relax(const TrianglePoints& surface, double spacing, std::vector<QVector3D>& points)
{
    if (points.empty())
        return;
    std::vector<QVector3D> onSurface;
    std::vector<std::uint32_t> triangles;
    surface.draw(surfacePointsPerPoint * int(points.size()), 19570101, onSurface, triangles);
    // A moved point is put back near the surface point nearest to it,
    // looked for within half a spacing; with none there it stays.
    const double snap = 0.5 * spacing;
    const PointBuckets surfaceBuckets(onSurface, snap);
    const double radius = reach * spacing;
    const std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    std::vector<QVector3D> moved(points.size());
    for (int round = 0; round < rounds; ++round) {
        const PointBuckets buckets(points, radius);
#pragma omp parallel for schedule(static)
        for (long i = 0; i < long(points.size()); ++i) {
            // push = sum over neighbours of (1 - d / R)^2 (p - q) / d
            const QVector3D p = points[size_t(i)];
            QVector3D push;
            buckets.forEachNear(p, radius, [&](std::uint32_t j, double d) {
                if (j != std::uint32_t(i) && d > 0.0)
                    push += float((1.0 - d / radius) * (1.0 - d / radius) / d) * (p - points[j]);
            });
            const QVector3D target = p + float(step * spacing) * push;

            // Back onto the surface: the nearest point of the triangle that
            // the surface point nearest to the target lies on.
            std::uint32_t best = none;
            double nearest = snap;
            surfaceBuckets.forEachNear(target, snap, [&](std::uint32_t k, double d) {
                if (d < nearest || (d == nearest && k < best)) {
                    nearest = d;
                    best = k;
                }
            });
            moved[size_t(i)] = best == none ? p : surface.nearestOn(triangles[best], target);
        }
        points.swap(moved);
    }
}
