#include "Geometry/SurfaceSampler.h"

#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/ExampleMeshes.h"
#include "Geometry/Mesh.h"
#include "Geometry/MeshBuilder.h"
#include "Geometry/PlacedShape.h"
#include "Geometry/Sphere.h"
#include "Geometry/TriangleMesh.h"
#include "render/Material.h"
#include "scene/ShapeDescription.h"
#include "tests/support/ShapeOracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>

namespace {

const double pi = 3.141592653589793;

enum class Kind
{
    Sphere,
    Cube,
    Cylinder,
    Mesh,
};

// One shape as a scene places it, the spacing asked for, and its placed
// surface's area worked out apart from the sampler.
struct Case
{
    const char* name;
    Kind kind;
    QVector3D scale;
    QVector3D rotation;
    QVector3D position;
    float spacing;
    std::function<TriangleMesh()> mesh;  // for Kind::Mesh
};

std::unique_ptr<Geometry> makeShape(const Case& c)
{
    switch (c.kind) {
    case Kind::Sphere:
        return std::make_unique<Sphere>();
    case Kind::Cube:
        return std::make_unique<Cube>();
    case Kind::Cylinder:
        return std::make_unique<Cylinder>();
    case Kind::Mesh:
        break;
    }
    return std::make_unique<Mesh>(c.mesh());
}

QMatrix4x4 placementOf(const Case& c)
{
    ShapeDescription described;
    described.scale = c.scale;
    described.rotation = c.rotation;
    described.position = c.position;
    return described.placement();
}

// The ellipsoid's area, by the midpoint rule over its parametrisation
// (a sin u cos v, b sin u sin v, c cos u): |r_u x r_v| du dv.
double ellipsoidArea(double a, double b, double c)
{
    const int n = 800;
    double area = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 2 * n; ++j) {
            const double u = (i + 0.5) * pi / n, v = (j + 0.5) * pi / n;
            const double su = std::sin(u), cu = std::cos(u), sv = std::sin(v), cv = std::cos(v);
            const double nx = b * c * su * su * cv, ny = a * c * su * su * sv, nz = a * b * su * cu;
            area += std::sqrt(nx * nx + ny * ny + nz * nz);
        }
    return area * (pi / n) * (pi / n);
}

// The ellipse's perimeter, by the midpoint rule.
double ellipsePerimeter(double a, double b)
{
    const int n = 4000;
    double length = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = (i + 0.5) * 2.0 * pi / n;
        length += std::hypot(a * std::sin(t), b * std::cos(t));
    }
    return length * 2.0 * pi / n;
}

double meshArea(const TriangleMesh& mesh)
{
    double area = 0.0;
    for (size_t t = 0; t < mesh.triangles.size(); ++t)
        area += 0.5 * double(mesh.areaNormal(t).length());
    return area;
}

TriangleMesh placedMesh(const Case& c)
{
    TriangleMesh mesh = c.mesh();
    const QMatrix4x4 placement = placementOf(c);
    for (QVector3D& v : mesh.vertices)
        v = placement.map(v);
    return mesh;
}

double placedArea(const Case& c)
{
    const double x = c.scale.x(), y = c.scale.y(), z = c.scale.z();
    switch (c.kind) {
    case Kind::Sphere:
        return ellipsoidArea(0.5 * x, 0.5 * y, 0.5 * z);
    case Kind::Cube:
        return 2.0 * (x * y + y * z + z * x);
    case Kind::Cylinder:
        // Two elliptic caps, pi a b, and the side, perimeter times height.
        return 2.0 * pi * 0.25 * x * z + ellipsePerimeter(0.5 * x, 0.5 * z) * y;
    case Kind::Mesh:
        break;
    }
    return meshArea(placedMesh(c));
}

double distanceToSegment(const QVector3D& p, const QVector3D& a, const QVector3D& b)
{
    const QVector3D ab = b - a;
    const double s = std::clamp(double(QVector3D::dotProduct(p - a, ab)) / double(ab.lengthSquared()), 0.0, 1.0);
    return double((p - (a + float(s) * ab)).length());
}

// Brute force: the distance to the nearest triangle, from the foot of the
// perpendicular when it falls inside, else from the nearest side.
double distanceToMesh(const TriangleMesh& mesh, const QVector3D& p)
{
    double nearest = INFINITY;
    for (const TriangleMesh::Triangle& t : mesh.triangles) {
        const QVector3D a = mesh.vertices[t[0]], b = mesh.vertices[t[1]], c = mesh.vertices[t[2]];
        const QVector3D n = QVector3D::crossProduct(b - a, c - a);
        if (n.lengthSquared() > 0.0f) {
            const QVector3D unit = n.normalized();
            const float height = QVector3D::dotProduct(p - a, unit);
            const QVector3D foot = p - height * unit;
            if (QVector3D::dotProduct(QVector3D::crossProduct(b - a, foot - a), n) >= 0.0f
                && QVector3D::dotProduct(QVector3D::crossProduct(c - b, foot - b), n) >= 0.0f
                && QVector3D::dotProduct(QVector3D::crossProduct(a - c, foot - c), n) >= 0.0f) {
                nearest = std::min(nearest, double(std::fabs(height)));
                continue;
            }
        }
        nearest = std::min({ nearest, distanceToSegment(p, a, b), distanceToSegment(p, b, c), distanceToSegment(p, c, a) });
    }
    return nearest;
}

// Points on the placed surface drawn apart from the sampler: on the unit
// shape, then placed; on a mesh, on random triangles.
std::vector<QVector3D> probes(const Case& c, const PlacedShape& placed, int count)
{
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> unit(-0.5f, 0.5f);
    std::normal_distribution<float> gaussian;
    std::vector<QVector3D> points;
    const TriangleMesh mesh = c.kind == Kind::Mesh ? placedMesh(c) : TriangleMesh();
    for (int k = 0; k < count; ++k) {
        QVector3D p(unit(generator), unit(generator), unit(generator));
        switch (c.kind) {
        case Kind::Sphere:
            p = 0.5f * QVector3D(gaussian(generator), gaussian(generator), gaussian(generator)).normalized();
            break;
        case Kind::Cube:
            p[k % 3] = k % 2 ? 0.5f : -0.5f;
            break;
        case Kind::Cylinder:
            if (k % 3 == 0) {
                p.setY(k % 2 ? 0.5f : -0.5f);
                if (std::hypot(p.x(), p.z()) > 0.5f)
                    p *= QVector3D(0.5f, 1.0f, 0.5f);
            } else {
                const float t = float(2.0 * pi) * (unit(generator) + 0.5f);
                p = QVector3D(0.5f * std::cos(t), p.y(), 0.5f * std::sin(t));
            }
            break;
        case Kind::Mesh: {
            const TriangleMesh::Triangle& t = mesh.triangles[size_t(generator()) % mesh.triangles.size()];
            float a = unit(generator) + 0.5f, b = unit(generator) + 0.5f;
            if (a + b > 1.0f) {
                a = 1.0f - a;
                b = 1.0f - b;
            }
            const QVector3D& v0 = mesh.vertices[t[0]];
            points.push_back(v0 + a * (mesh.vertices[t[1]] - v0) + b * (mesh.vertices[t[2]] - v0));
            continue;
        }
        }
        points.push_back(placed.fromShape(p));
    }
    return points;
}

// The distance from each point to the nearest of `to`, leaving out itself
// when the two lists are one.
std::vector<double> nearestDistances(const std::vector<QVector3D>& from, const std::vector<QVector3D>& to)
{
    std::vector<double> nearest(from.size(), INFINITY);
#pragma omp parallel for schedule(static)
    for (long i = 0; i < long(from.size()); ++i)
        for (size_t j = 0; j < to.size(); ++j)
            if (&from != &to || size_t(i) != j)
                nearest[size_t(i)] = std::min(nearest[size_t(i)], double((from[size_t(i)] - to[j]).length()));
    return nearest;
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> all = {
        { "sphere", Kind::Sphere, QVector3D(1, 1, 1), QVector3D(), QVector3D(), 0.05f, {} },
        { "flat spheroid, turned and moved", Kind::Sphere, QVector3D(1.6f, 0.8f, 1.6f), QVector3D(20, 0, 35),
          QVector3D(0.3f, -0.2f, 1), 0.05f, {} },
        { "ellipsoid", Kind::Sphere, QVector3D(0.6f, 1.0f, 1.4f), QVector3D(0, 45, 0), QVector3D(), 0.04f, {} },
        { "cube", Kind::Cube, QVector3D(1, 1, 1), QVector3D(), QVector3D(), 0.05f, {} },
        { "box whose sides are no whole number of spacings", Kind::Cube, QVector3D(1.5f, 1, 0.8f),
          QVector3D(0, 30, 10), QVector3D(0.2f, 0.1f, 0), 0.047f, {} },
        { "cylinder", Kind::Cylinder, QVector3D(1, 1, 1), QVector3D(), QVector3D(), 0.04f, {} },
        { "thin post", Kind::Cylinder, QVector3D(0.1f, 1, 0.1f), QVector3D(0, 0, 20), QVector3D(-0.3f, 0, 0), 0.02f, {} },
        { "elliptic cylinder", Kind::Cylinder, QVector3D(1.2f, 0.5f, 0.8f), QVector3D(90, 0, 0), QVector3D(), 0.04f, {} },
        { "bowl mesh", Kind::Mesh, QVector3D(1.6f, 1.6f, 1.6f), QVector3D(), QVector3D(), 0.05f, &ExampleMeshes::bowl },
        { "cube of 12 triangles, stretched", Kind::Mesh, QVector3D(1.2f, 0.6f, 1), QVector3D(0, 10, 0), QVector3D(),
          0.04f, [] { return MeshBuilder::cube(1); } },
        { "hourglass mesh", Kind::Mesh, QVector3D(1, 1, 1), QVector3D(), QVector3D(), 0.03f, &ExampleMeshes::hourglass },
        { "pillar mesh", Kind::Mesh, QVector3D(1, 1, 1), QVector3D(), QVector3D(), 0.015f, &ExampleMeshes::pillar },
    };
    return all;
}

class SurfaceSamplerTest : public ::testing::TestWithParam<size_t>
{
};

} // namespace

TEST_P(SurfaceSamplerTest, EvenlySpacedPointsOnThePlacedSurface)
{
    const Case& c = cases()[GetParam()];
    SCOPED_TRACE(c.name);
    const std::unique_ptr<Geometry> shape = makeShape(c);
    const PlacedShape placed(shape.get(), placementOf(c));
    const double s = c.spacing;
    const std::vector<QVector3D> points = SurfaceSampler::sample(placed, c.spacing);
    ASSERT_GT(points.size(), 10u);

    // Every point on the surface: within a millionth of a metre-sized
    // shape's size, as float coordinates allow.
    const TriangleMesh mesh = c.kind == Kind::Mesh ? placedMesh(c) : TriangleMesh();
    double farthest = 0.0;
    for (const QVector3D& p : points) {
        const double off = c.kind == Kind::Mesh ? distanceToMesh(mesh, p)
                                                : std::fabs(shapeExcess(unitShapeOf(shape.get()), placed.toShape(p)));
        farthest = std::max(farthest, off);
    }
    EXPECT_LT(farthest, 2e-6);

    // About one point per spacing^2 of area.
    const double expected = placedArea(c) / (s * s);
    EXPECT_NEAR(double(points.size()) / expected, 1.0, 0.12) << points.size() << " points for " << expected;

    // Spacing: no two points much closer than a spacing (no clumps at
    // edges, seams, poles or vertices), none whose nearest is much farther
    // (no gaps), and most near the spacing.
    std::vector<double> nearest = nearestDistances(points, points);
    std::sort(nearest.begin(), nearest.end());
    const double median = nearest[nearest.size() / 2];
    EXPECT_GT(nearest.front(), 0.6 * s);
    EXPECT_LT(nearest.back(), 1.25 * s);
    EXPECT_GT(median, 0.88 * s);
    EXPECT_LT(median, 1.1 * s);

    // Coverage: no point of the surface farther from a sample than 0.8
    // spacings on the analytic shapes' grids and rings, 0.85 on a mesh's
    // relaxed Poisson-disk points; no hole much wider than the spacing. (A
    // square grid's farthest point is 0.71 spacings from the nearest node;
    // a Poisson-disk set's, more than 0.9.)
    const std::vector<double> gaps = nearestDistances(probes(c, placed, 4000), points);
    EXPECT_LT(*std::max_element(gaps.begin(), gaps.end()), (c.kind == Kind::Mesh ? 0.85 : 0.8) * s);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SurfaceSamplerTest, ::testing::Range(size_t(0), cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return std::to_string(info.param); });

TEST(SurfaceSampler, MeshGivesTheSamePointsEveryTimeAndTheRoundedCount)
{
    const TriangleMesh bowl = ExampleMeshes::bowl();
    const std::vector<QVector3D> first = SurfaceSampler::mesh(bowl, 0.04f);
    EXPECT_EQ(first, SurfaceSampler::mesh(bowl, 0.04f));
    // round(area / 0.04^2) points.
    EXPECT_EQ(first.size(), size_t(std::lround(meshArea(bowl) / (0.04 * 0.04))));
}

TEST(SurfaceSampler, UnitCubeGridCountsWorkedByHand)
{
    // Side 1 at spacing 0.1: 11^3 lattice nodes less the 9^3 inside = 602.
    EXPECT_EQ(SurfaceSampler::cube(QVector3D(1, 1, 1), 0.1f).size(), 602u);
    // Sides 0.3, 0.2, 0.1 at 0.1: 4 x 3 x 2 nodes, none inside = 24.
    EXPECT_EQ(SurfaceSampler::cube(QVector3D(0.3f, 0.2f, 0.1f), 0.1f).size(), 24u);
}
