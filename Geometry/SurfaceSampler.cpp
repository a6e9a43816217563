#include "Geometry/SurfaceSampler.h"

#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/EllipseArc.h"
#include "Geometry/Mesh.h"
#include "Geometry/PlacedShape.h"
#include "Geometry/SampleElimination.h"
#include "Geometry/Sphere.h"
#include "Geometry/SurfaceRelaxation.h"
#include "Geometry/TriangleMesh.h"
#include "Geometry/TriangleNormals.h"
#include "Geometry/TrianglePoints.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// How many intervals of about `spacing` a length takes: at least `least`.
int intervals(double length, double spacing, int least)
{
    return std::max(least, int(std::lround(length / spacing)));
}

// A point with these coordinates on these axes.
QVector3D onAxes(int first, double x, int second, double y, int third, double z)
{
    QVector3D p;
    p[first] = float(x);
    p[second] = float(y);
    p[third] = float(z);
    return p;
}

} // namespace

std::vector<QVector3D> SurfaceSampler::sample(const PlacedShape& shape, float spacing)
{
    return sample(shape, spacing, 0.0f);
}

std::vector<QVector3D> SurfaceSampler::sample(const PlacedShape& shape, float spacing, float offset)
{
    // The placement's scale along each of the shape's axes: the length its
    // axis vectors come out with.
    const QVector3D origin = shape.fromShape(QVector3D());
    QVector3D scale;
    for (int a = 0; a < 3; ++a) {
        QVector3D axis;
        axis[a] = 1.0f;
        scale[a] = (shape.fromShape(axis) - origin).length();
    }
    // The grown (or shrunk) shape, sampled in its own stretched space and
    // carried out by the original scale, lies `offset` off the surface.
    QVector3D grown;
    for (int a = 0; a < 3; ++a)
        grown[a] = std::max(0.0f, scale[a] + 2.0f * offset);
    std::vector<QVector3D> points;
    const Geometry* geometry = shape.shape();
    if (dynamic_cast<const Sphere*>(geometry))
        points = sphere(grown, spacing);
    else if (dynamic_cast<const Cube*>(geometry))
        points = cube(grown, spacing);
    else if (dynamic_cast<const Cylinder*>(geometry))
        points = cylinder(grown, spacing);
    if (!points.empty()) {
        for (QVector3D& p : points)
            p = shape.fromShape(p / scale);
        return points;
    }
    if (const Mesh* triangles = dynamic_cast<const Mesh*>(geometry)) {
        TriangleMesh placed = triangles->triangles();
        for (QVector3D& v : placed.vertices)
            v = shape.fromShape(v);
        points = mesh(placed, spacing);
        if (offset != 0.0f) {
            const TriangleNormals normals(placed, 2.0 * double(spacing));
            for (QVector3D& p : points)
                p += offset * normals.at(p);
        }
    }
    return points;
}

std::vector<QVector3D> SurfaceSampler::cube(const QVector3D& scale, float spacing)
{
    // One lattice over the box, n[a] intervals on each axis; its nodes on
    // the box's faces, so faces, edges and corners share one grid.
    int n[3];
    for (int a = 0; a < 3; ++a)
        n[a] = intervals(scale[a], spacing, 1);
    auto coordinate = [&](int a, int i) { return double(scale[a]) * (double(i) / n[a] - 0.5); };
    std::vector<QVector3D> points;
    for (int i = 0; i <= n[0]; ++i)
        for (int j = 0; j <= n[1]; ++j) {
            const bool onSide = i == 0 || i == n[0] || j == 0 || j == n[1];
            // Inside the x and y faces' outline only the two z faces.
            const int step = onSide ? 1 : n[2];
            for (int k = 0; k <= n[2]; k += step)
                points.push_back(onAxes(0, coordinate(0, i), 1, coordinate(1, j), 2, coordinate(2, k)));
        }
    return points;
}

std::vector<QVector3D> SurfaceSampler::cylinder(const QVector3D& scale, float spacing)
{
    // Radii a along x and b along z, height along y.
    const double a = 0.5 * double(scale.x()), b = 0.5 * double(scale.z()), height = scale.y();
    std::vector<QVector3D> points;
    const EllipseArc rim(a, b);

    // The side: rings at equal heights, the end rings the caps' rims; each
    // ring turned half a step from the one below.
    const int layers = intervals(height, spacing, 1);
    const int around = intervals(rim.perimeter(), spacing, 3);
    for (int j = 0; j <= layers; ++j) {
        const double y = height * (double(j) / layers - 0.5);
        for (double t : rim.angles(around, 0.5 * (j % 2)))
            points.push_back(onAxes(0, a * std::cos(t), 1, y, 2, b * std::sin(t)));
    }

    // The caps: the centre and rings in between at equal steps of the
    // radius, each ring's points a spacing apart along it.
    const int rings = intervals(0.5 * (a + b), spacing, 1);
    for (const double y : { -0.5 * height, 0.5 * height }) {
        points.push_back(onAxes(0, 0.0, 1, y, 2, 0.0));
        for (int k = 1; k < rings; ++k) {
            const double f = double(k) / rings;
            const EllipseArc ring(f * a, f * b);
            for (double t : ring.angles(intervals(ring.perimeter(), spacing, 3), 0.5 * (k % 2)))
                points.push_back(onAxes(0, f * a * std::cos(t), 1, y, 2, f * b * std::sin(t)));
        }
    }
    return points;
}

std::vector<QVector3D> SurfaceSampler::sphere(const QVector3D& scale, float spacing)
{
    // Semi-axes; the poles lie on the axis that leaves the other two the
    // most alike, so that the rings are as round as they can be (y first
    // when it makes no difference).
    const double e[3] = { 0.5 * double(scale.x()), 0.5 * double(scale.y()), 0.5 * double(scale.z()) };
    int polar = 1;
    double roundest = 0.0;
    for (int axis : { 1, 0, 2 }) {
        const double u = e[(axis + 1) % 3], v = e[(axis + 2) % 3];
        const double ratio = std::min(u, v) / std::max(u, v);
        if (ratio > roundest) {
            roundest = ratio;
            polar = axis;
        }
    }
    const int first = (polar + 1) % 3, second = (polar + 2) % 3;
    const double p = e[polar], u = e[first], v = e[second];

    // Rings at equal steps of arc along a meridian of the mean equatorial
    // radius, from pole to pole, theta the angle from the first pole.
    const EllipseArc meridian(p, 0.5 * (u + v));
    const double half = 0.5 * meridian.perimeter();
    const int layers = intervals(half, spacing, 2);
    std::vector<QVector3D> points;
    points.push_back(onAxes(polar, p, first, 0.0, second, 0.0));
    for (int r = 1; r < layers; ++r) {
        const double theta = meridian.angleAt(half * r / layers);
        const double s = std::sin(theta);
        const EllipseArc ring(u * s, v * s);
        for (double t : ring.angles(intervals(ring.perimeter(), spacing, 3), 0.5 * (r % 2)))
            points.push_back(onAxes(polar, p * std::cos(theta), first, u * s * std::cos(t), second, v * s * std::sin(t)));
    }
    points.push_back(onAxes(polar, -p, first, 0.0, second, 0.0));
    return points;
}

std::vector<QVector3D> SurfaceSampler::mesh(const TriangleMesh& mesh, float spacing)
{
    // Poisson-disk points thinned from five times as many random ones, then
    // evened out further on the surface.
    const TrianglePoints surface(mesh);
    if (!(surface.area() > 0.0))
        return {};
    const double s = spacing;
    const int wanted = std::max(1, int(std::lround(surface.area() / (s * s))));
    std::vector<QVector3D> candidates;
    std::vector<std::uint32_t> triangles;
    surface.draw(candidatesPerPoint * wanted, 20150501, candidates, triangles);
    std::vector<QVector3D> points = SampleElimination::keep(candidates, wanted, surface.area());
    SurfaceRelaxation::relax(surface, s, points);
    return points;
}
