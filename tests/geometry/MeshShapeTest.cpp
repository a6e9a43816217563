#include "Geometry/Cube.h"
#include "Geometry/ExampleMeshes.h"
#include "Geometry/Intersection.h"
#include "Geometry/Mesh.h"
#include "Geometry/MeshBuilder.h"
#include "Geometry/Ray.h"
#include "Geometry/Sphere.h"
#include "tests/geometry/MeshCases.h"
#include "tests/geometry/RayCase.h"
#include "tests/support/ShapeOracle.h"

#include <gtest/gtest.h>

#include <QQuaternion>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Point
{
    double x, y, z;
    Point operator-(const Point& o) const { return { x - o.x, y - o.y, z - o.z }; }
    Point operator+(const Point& o) const { return { x + o.x, y + o.y, z + o.z }; }
};

Point operator*(double s, const Point& p)
{
    return { s * p.x, s * p.y, s * p.z };
}

double dot(const Point& a, const Point& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Point cross(const Point& a, const Point& b)
{
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

double norm(const Point& p)
{
    return std::sqrt(dot(p, p));
}

Point toPoint(const QVector3D& v)
{
    return { v.x(), v.y(), v.z() };
}

// A triangulated shape beside its exact description: how far a point lies
// outside (negative inside) and how far the triangles may stray from it.
struct Pairing
{
    const char* name;
    std::function<TriangleMesh()> make;
    std::function<double(const QVector3D&)> excess;
    double slack;
};

// The octahedron |x| + |y| + |z| <= 0.5, whose edges run along no axis.
TriangleMesh octahedron()
{
    return MeshBuilder::revolve({ { 0, -0.5 }, { 0.5, 0 }, { 0, 0.5 } }, 4);
}

double octahedronExcess(const QVector3D& p)
{
    // Distance to the face planes: (|x| + |y| + |z| - 0.5) / sqrt(3).
    return (std::fabs(double(p.x())) + std::fabs(double(p.y())) + std::fabs(double(p.z())) - 0.5) / std::sqrt(3.0);
}

const std::vector<Pairing>& pairings()
{
    static const std::vector<Pairing> all = {
        // sphere(64, 128): its flat faces stay within 3e-4 of the sphere.
        { "sphere", [] { return MeshBuilder::sphere(64, 128); },
          [](const QVector3D& p) { return shapeExcess(UnitShape::Sphere, p); }, 1e-3 },
        { "cube", [] { return MeshBuilder::cube(8); },
          [](const QVector3D& p) { return shapeExcess(UnitShape::Cube, p); }, 2e-6 },
        { "one-square cube", [] { return MeshBuilder::cube(1); },
          [](const QVector3D& p) { return shapeExcess(UnitShape::Cube, p); }, 2e-6 },
        // Scaled by 3 about the origin, then moved: not fitted to the box.
        { "moved cube", [] { return transformed(MeshBuilder::cube(2), 3.0f, QVector3D(5, -2, 1)); },
          [](const QVector3D& p) { return 3.0 * shapeExcess(UnitShape::Cube, (p - QVector3D(5, -2, 1)) / 3.0f); },
          1e-5 },
        { "octahedron", octahedron, octahedronExcess, 2e-6 },
    };
    return all;
}

std::unique_ptr<Mesh> makeMesh(TriangleMesh triangles)
{
    return std::make_unique<Mesh>(std::move(triangles));
}

// Points near the surface: on a random triangle, pushed off by up to `reach`
// in a random direction.
std::vector<QVector3D> pointsNearSurface(const TriangleMesh& mesh, unsigned seed, int count, float reach)
{
    std::mt19937 generator(seed);
    std::uniform_int_distribution<size_t> pick(0, mesh.triangles.size() - 1);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::normal_distribution<float> gaussian;
    std::vector<QVector3D> points;
    for (int i = 0; i < count; ++i) {
        const TriangleMesh::Triangle& t = mesh.triangles[pick(generator)];
        float a = unit(generator), b = unit(generator);
        if (a + b > 1.0f) {
            a = 1.0f - a;
            b = 1.0f - b;
        }
        const QVector3D& v0 = mesh.vertices[t[0]];
        const QVector3D onSurface = v0 + a * (mesh.vertices[t[1]] - v0) + b * (mesh.vertices[t[2]] - v0);
        const QVector3D push(gaussian(generator), gaussian(generator), gaussian(generator));
        // Distances spread over decades, from 1e-5 to `reach`.
        const float distance = reach * std::pow(10.0f, -4.0f * unit(generator));
        points.push_back(onSurface + distance * push.normalized());
    }
    return points;
}

double distanceToSegment(const Point& p, const Point& a, const Point& b)
{
    const Point ab = b - a;
    const double s = std::clamp(dot(p - a, ab) / dot(ab, ab), 0.0, 1.0);
    return norm(p - (a + s * ab));
}

// Brute force in double: the distance to the nearest triangle, from the
// foot of the perpendicular when it lies inside the triangle, else from the
// nearest of its three sides.
double distanceToMesh(const TriangleMesh& mesh, const QVector3D& q)
{
    const Point p = toPoint(q);
    double nearest = INFINITY;
    for (const TriangleMesh::Triangle& t : mesh.triangles) {
        const Point a = toPoint(mesh.vertices[t[0]]), b = toPoint(mesh.vertices[t[1]]),
                    c = toPoint(mesh.vertices[t[2]]);
        const Point n = cross(b - a, c - a);
        const double area2 = dot(n, n);
        if (area2 > 0.0) {
            const double height = dot(p - a, n) / area2;
            const Point foot = p - height * n;
            // Barycentric test of the foot by signed sub-areas.
            if (dot(cross(b - a, foot - a), n) >= 0.0 && dot(cross(c - b, foot - b), n) >= 0.0
                && dot(cross(a - c, foot - c), n) >= 0.0) {
                nearest = std::min(nearest, std::fabs(height) * std::sqrt(area2));
                continue;
            }
        }
        nearest = std::min({ nearest, distanceToSegment(p, a, b), distanceToSegment(p, b, c),
                             distanceToSegment(p, c, a) });
    }
    return nearest;
}

std::vector<Ray> raysFromInside(unsigned seed, int count, float radius)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> coordinate(-radius, radius);
    std::uniform_real_distribution<float> component(-2.0f, 2.0f);
    std::vector<Ray> rays;
    while (int(rays.size()) < count) {
        const QVector3D o(coordinate(generator), coordinate(generator), coordinate(generator));
        const QVector3D d(component(generator), component(generator), component(generator));
        if (o.length() < radius && d.length() > 0.1f)
            rays.emplace_back(o, d);
    }
    return rays;
}

// From outside, aimed at a point within `target` of the centre, so that the
// ray meets the surface well away from grazing.
std::vector<Ray> raysFromOutside(unsigned seed, int count, float target)
{
    std::mt19937 generator(seed);
    std::normal_distribution<float> gaussian;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Ray> rays;
    while (int(rays.size()) < count) {
        const QVector3D from = (0.9f + 0.5f * unit(generator))
                               * QVector3D(gaussian(generator), gaussian(generator), gaussian(generator)).normalized();
        const QVector3D to = target * unit(generator)
                             * QVector3D(gaussian(generator), gaussian(generator), gaussian(generator)).normalized();
        rays.emplace_back(from, (0.2f + 2.0f * unit(generator)) * (to - from));
    }
    return rays;
}

void expectSameHit(const Geometry& mesh, const Geometry& exact, const Ray& ray, float pointTolerance,
                   float normalTolerance)
{
    Intersection fromMesh, fromExact;
    ASSERT_TRUE(exact.intersect(ray, fromExact));
    ASSERT_TRUE(mesh.intersect(ray, fromMesh));
    EXPECT_GE(fromMesh.t(), 0.0f);
    const float length = ray.direction().length();
    EXPECT_NEAR(fromMesh.t(), fromExact.t(), pointTolerance / length);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(fromMesh.point()[k], fromExact.point()[k], pointTolerance) << "point component " << k;
        EXPECT_NEAR(fromMesh.point()[k], ray.origin()[k] + fromMesh.t() * ray.direction()[k], 1e-6f)
            << "point component " << k;
        EXPECT_NEAR(fromMesh.normal()[k], fromExact.normal()[k], normalTolerance) << "normal component " << k;
    }
    EXPECT_NEAR(fromMesh.normal().length(), 1.0f, 1e-6f);
}

// Whether p lies within `margin` of two of the cube's face planes, where the
// face met first is a matter of rounding.
bool nearCubeEdge(const QVector3D& p, float margin)
{
    int near = 0;
    for (int a = 0; a < 3; ++a)
        near += std::fabs(std::fabs(p[a]) - 0.5f) < margin;
    return near >= 2;
}

} // namespace

TEST(MeshShape, ContainsAgreesWithTheExactShapeAwayFromTheSurface)
{
    std::mt19937 generator(2024);
    std::uniform_real_distribution<float> coordinate(-0.7f, 0.7f);
    for (const Pairing& pairing : pairings()) {
        const TriangleMesh triangles = pairing.make();
        const std::unique_ptr<Mesh> mesh = makeMesh(triangles);
        const BoundingBox box = triangles.boundingBox();
        const QVector3D centre = 0.5f * (box.min() + box.max());
        const float size = box.max().x() - box.min().x();
        int inside = 0;
        for (int i = 0; i < 20000; ++i) {
            const QVector3D p = centre + size * QVector3D(coordinate(generator), coordinate(generator),
                                                          coordinate(generator));
            const double excess = pairing.excess(p);
            if (std::fabs(excess) <= pairing.slack * size)
                continue;
            inside += excess < 0.0;
            ASSERT_EQ(mesh->contains(p), excess < 0.0) << pairing.name << " case " << i;
        }
        // Both answers must occur for the comparison to mean anything.
        EXPECT_GT(inside, 500) << pairing.name;
        EXPECT_LT(inside, 19000) << pairing.name;
    }
}

TEST(MeshShape, LatticePointsOnAndAroundTheCubeAreExact)
{
    // Steps of 1/32 put points exactly on faces, edges and corners of the
    // cube and of its triangles; on the surface counts as inside.
    for (int divisions : { 1, 4 }) {
        const std::unique_ptr<Mesh> mesh = makeMesh(MeshBuilder::cube(divisions));
        for (int i = -20; i <= 20; ++i)
            for (int j = -20; j <= 20; ++j)
                for (int k = -20; k <= 20; ++k) {
                    const QVector3D p(i / 32.0f, j / 32.0f, k / 32.0f);
                    const bool expected = std::max({ std::abs(i), std::abs(j), std::abs(k) }) <= 16;
                    ASSERT_EQ(mesh->contains(p), expected)
                        << "divisions " << divisions << " at " << i << ", " << j << ", " << k << " / 32";
                }
    }
}

TEST(MeshShape, PointsCloseToEdgesAndCornersFallOnTheirSide)
{
    // Around every corner and along every edge of the one-square cube and
    // the octahedron, at distances from 1e-2 down to 1e-5.
    std::mt19937 generator(99);
    std::normal_distribution<float> gaussian;
    std::uniform_real_distribution<float> along(-0.5f, 0.5f);
    const struct
    {
        const char* name;
        TriangleMesh triangles;
        std::function<double(const QVector3D&)> excess;
        std::vector<QVector3D> corners;
    } shapes[] = {
        { "cube", MeshBuilder::cube(1), [](const QVector3D& p) { return shapeExcess(UnitShape::Cube, p); },
          { { -0.5f, -0.5f, -0.5f }, { 0.5f, -0.5f, -0.5f }, { -0.5f, 0.5f, -0.5f }, { 0.5f, 0.5f, -0.5f },
            { -0.5f, -0.5f, 0.5f }, { 0.5f, -0.5f, 0.5f }, { -0.5f, 0.5f, 0.5f }, { 0.5f, 0.5f, 0.5f } } },
        { "octahedron", octahedron(), octahedronExcess,
          { { 0.5f, 0, 0 }, { -0.5f, 0, 0 }, { 0, 0.5f, 0 }, { 0, -0.5f, 0 }, { 0, 0, 0.5f }, { 0, 0, -0.5f } } },
    };
    for (const auto& shape : shapes) {
        const std::unique_ptr<Mesh> mesh = makeMesh(shape.triangles);
        // Points on the features: the corners, and points along each edge
        // between two corners that the shape joins.
        std::vector<QVector3D> features = shape.corners;
        for (size_t a = 0; a < shape.corners.size(); ++a)
            for (size_t b = a + 1; b < shape.corners.size(); ++b) {
                const QVector3D mid = 0.5f * (shape.corners[a] + shape.corners[b]);
                if (std::fabs(shape.excess(mid)) < 1e-7)
                    for (int k = 0; k < 5; ++k)
                        features.push_back(mid + along(generator) * (shape.corners[b] - shape.corners[a]));
            }
        int tested = 0, inside = 0;
        for (size_t f = 0; f < features.size(); ++f)
            for (float distance : { 1e-2f, 1e-3f, 1e-4f, 1e-5f })
                for (int k = 0; k < 20; ++k) {
                    const QVector3D push(gaussian(generator), gaussian(generator), gaussian(generator));
                    const QVector3D p = features[f] + distance * push.normalized();
                    const double excess = shape.excess(p);
                    if (std::fabs(excess) < 2e-6)
                        continue;
                    ++tested;
                    inside += excess < 0.0;
                    ASSERT_EQ(mesh->contains(p), excess < 0.0)
                        << shape.name << " feature " << f << " distance " << distance << " case " << k;
                }
        EXPECT_GT(inside, tested / 20) << shape.name;
        EXPECT_LT(inside, tested - tested / 20) << shape.name;
    }
}

TEST(MeshShape, ProbeRaysThroughEdgesAndCornersDoNotMislead)
{
    // Points whose first probe ray runs exactly through an edge or a corner
    // of a turned one-square cube: from outside, past an edge where one
    // face turns towards the ray and the other away; from inside, out
    // through the edge. Turned, so that the outside points lie in the box.
    const QQuaternion turn = QQuaternion::fromAxisAndAngle(QVector3D(1, 2, 3).normalized(), 40.0f);
    TriangleMesh cube = MeshBuilder::cube(1);
    for (QVector3D& v : cube.vertices)
        v = turn.rotatedVector(v);
    const std::unique_ptr<Mesh> mesh = makeMesh(cube);
    const QVector3D d = Mesh::probeDirections()[0];
    const QQuaternion back = turn.conjugated();
    std::mt19937 generator(21);
    std::uniform_real_distribution<float> along(-0.45f, 0.45f);
    int outside = 0, inside = 0;
    for (int axis = 0; axis < 3; ++axis)
        for (int corner = 0; corner < 4; ++corner) {
            const int b = (axis + 1) % 3, c = (axis + 2) % 3;
            for (int k = 0; k < 20; ++k) {
                QVector3D q;
                // The first point on each edge is a corner.
                q[axis] = k == 0 ? 0.5f : along(generator);
                q[b] = corner & 1 ? 0.5f : -0.5f;
                q[c] = corner & 2 ? 0.5f : -0.5f;
                for (float s : { 1e-3f, 0.05f, 0.4f }) {
                    const QVector3D p = turn.rotatedVector(q) - s * d;
                    const double excess = shapeExcess(UnitShape::Cube, back.rotatedVector(p));
                    if (std::fabs(excess) < 1e-5)
                        continue;
                    (excess < 0.0 ? inside : outside) += 1;
                    ASSERT_EQ(mesh->contains(p), excess < 0.0)
                        << "edge along " << axis << " corner " << corner << " case " << k << " s " << s;
                }
            }
        }
    EXPECT_GT(outside, 200);
    EXPECT_GT(inside, 20);
}

TEST(MeshShape, ContainsMatchesTheWindingNumberNearConcaveSurfaces)
{
    // The example meshes curve both ways; the brute-force winding number
    // decides for points close to their triangles.
    const struct
    {
        const char* name;
        TriangleMesh triangles;
    } shapes[] = {
        { "bowl", ExampleMeshes::bowl() },
        { "pillar", ExampleMeshes::pillar() },
        { "hourglass", ExampleMeshes::hourglass() },
    };
    for (const auto& shape : shapes) {
        const std::unique_ptr<Mesh> mesh = makeMesh(shape.triangles);
        const std::vector<QVector3D> points = pointsNearSurface(shape.triangles, 31, 1500, 0.02f);
        int inside = 0, tested = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            // Within a millionth of the surface a point counts as on it.
            if (distanceToMesh(shape.triangles, points[i]) < 2e-6)
                continue;
            const double winding = shape.triangles.windingNumber(points[i]);
            ++tested;
            inside += winding > 0.5;
            ASSERT_EQ(mesh->contains(points[i]), winding > 0.5) << shape.name << " case " << i;
        }
        EXPECT_GT(tested, 1000) << shape.name;
        EXPECT_GT(inside, tested / 5) << shape.name;
        EXPECT_LT(inside, tested - tested / 5) << shape.name;
    }
}

TEST(MeshShape, RaysMeetTheMeshSphereWhereTheyMeetTheSphere)
{
    const std::unique_ptr<Mesh> mesh = makeMesh(MeshBuilder::sphere(64, 128));
    const Sphere sphere;
    // From |o| < 0.4 every ray leaves at an angle of at least acos(0.6) to
    // the surface, so the 3e-4 the faces stray moves the hit by < 1e-3.
    const std::vector<Ray> inside = raysFromInside(5, 2000, 0.4f);
    for (size_t i = 0; i < inside.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "inside case " << i);
        expectSameHit(*mesh, sphere, inside[i], 1e-3f, 0.05f);
    }
    const std::vector<Ray> outside = raysFromOutside(6, 2000, 0.35f);
    for (size_t i = 0; i < outside.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "outside case " << i);
        expectSameHit(*mesh, sphere, outside[i], 1e-3f, 0.05f);
    }
}

TEST(MeshShape, RaysMeetTheMeshCubeWhereTheyMeetTheCube)
{
    const std::unique_ptr<Mesh> mesh = makeMesh(MeshBuilder::cube(8));
    const Cube cube;
    int compared = 0;
    for (const std::vector<Ray>& rays : { raysFromInside(7, 2000, 0.45f), raysFromOutside(8, 2000, 0.3f) }) {
        for (size_t i = 0; i < rays.size(); ++i) {
            Intersection exact;
            ASSERT_TRUE(cube.intersect(rays[i], exact)) << "case " << i;
            if (nearCubeEdge(exact.point(), 1e-4f))
                continue;
            ++compared;
            SCOPED_TRACE(testing::Message() << "case " << i);
            expectSameHit(*mesh, cube, rays[i], 2e-6f, 1e-6f);
        }
    }
    EXPECT_GT(compared, 3900);
}

TEST(MeshShape, SegmentHitsAreTheRayHitsUpToTheSegmentsEnd)
{
    // Short and long segments from all over the box, near the wall too:
    // the segment query must give exactly the ray's hit when t <= 1 and
    // nothing otherwise, with or without the grid's shortcut.
    const std::unique_ptr<Mesh> mesh = makeMesh(ExampleMeshes::hourglass());
    std::mt19937 generator(44);
    std::uniform_real_distribution<float> coordinate(-0.5f, 0.5f);
    std::normal_distribution<float> gaussian;
    const Intersection sentinel(QVector3D(7, 8, 9), QVector3D(1, 0, 0), 42.0f);
    int hits = 0;
    for (int i = 0; i < 20000; ++i) {
        const QVector3D o(coordinate(generator), coordinate(generator), coordinate(generator));
        const float length = std::pow(10.0f, -3.0f + 3.0f * std::fabs(coordinate(generator)) * 2.0f);
        const QVector3D d = length * QVector3D(gaussian(generator), gaussian(generator), gaussian(generator));
        Intersection ray = sentinel, segment = sentinel;
        const bool rayHit = mesh->intersect(Ray(o, d), ray) && ray.t() <= 1.0f;
        const bool segmentHit = mesh->intersectSegment(Ray(o, d), segment);
        ASSERT_EQ(segmentHit, rayHit) << "case " << i;
        hits += rayHit;
        if (rayHit) {
            EXPECT_EQ(segment.t(), ray.t()) << "case " << i;
            EXPECT_EQ(segment.point(), ray.point()) << "case " << i;
            EXPECT_EQ(segment.normal(), ray.normal()) << "case " << i;
        } else {
            EXPECT_EQ(segment.t(), sentinel.t()) << "case " << i;
        }
    }
    EXPECT_GT(hits, 2000);
    EXPECT_LT(hits, 18000);
}

TEST(MeshShape, RayTableOnTheCube)
{
    const std::unique_ptr<Mesh> mesh = makeMesh(MeshBuilder::cube(2));
    const RayCase cases[] = {
        // From the centre along +x: the face x = 0.5 at t = 0.5 / 2.
        hitCase("centre +x", QVector3D(0, 0, 0), QVector3D(2, 0, 0), QVector3D(0.5f, 0, 0), QVector3D(1, 0, 0), 0.25f),
        // From outside: x runs from -2 to -0.5 at t = 1.5.
        hitCase("outside -x face", QVector3D(-2, 0.1f, 0.2f), QVector3D(1, 0, 0), QVector3D(-0.5f, 0.1f, 0.2f),
                QVector3D(-1, 0, 0), 1.5f),
        // Beyond t = 1 still counts: y falls from 0.1 to -0.5 at t = 0.6 / 0.3.
        hitCase("past the end", QVector3D(0.1f, 0.1f, 0.1f), QVector3D(0, -0.3f, 0), QVector3D(0.1f, -0.5f, 0.1f),
                QVector3D(0, -1, 0), 2.0f),
        // The near face first: z = 0.5 at t = (3 - 0.5) / 5.
        hitCase("near face first", QVector3D(0.2f, -0.1f, 3), QVector3D(0, 0, -5), QVector3D(0.2f, -0.1f, 0.5f),
                QVector3D(0, 0, 1), 0.5f),
        missCase("zero direction inside", QVector3D(0.1f, 0.2f, 0.3f), QVector3D(0, 0, 0)),
        missCase("zero direction on the face", QVector3D(0.5f, 0.2f, 0.3f), QVector3D(0, 0, 0)),
        missCase("pointing away", QVector3D(2, 0, 0), QVector3D(1, 0, 0)),
        missCase("passing by", QVector3D(-2, 0.7f, 0), QVector3D(1, 0, 0)),
        missCase("behind the origin", QVector3D(0, 0, -3), QVector3D(0, 0, -1)),
    };
    checkRayTable(*mesh, cases, 1e-6f);
}

TEST(MeshShape, ConcurrentCallsGiveTheSerialAnswers)
{
    const std::unique_ptr<Mesh> mesh = makeMesh(MeshBuilder::sphere(40, 80));
    const std::vector<Ray> rays = raysFromInside(12, 4000, 0.45f);
    const std::vector<QVector3D> points = pointsNearSurface(mesh->triangles(), 13, 4000, 0.05f);
    std::vector<Intersection> serial(rays.size()), parallel(rays.size());
    std::vector<char> serialHit(rays.size()), parallelHit(rays.size());
    std::vector<char> serialInside(points.size()), parallelInside(points.size());
    for (size_t i = 0; i < rays.size(); ++i) {
        serialHit[i] = mesh->intersect(rays[i], serial[i]);
        serialInside[i] = mesh->contains(points[i]);
    }
    const Mesh* shared = mesh.get();
#pragma omp parallel for schedule(dynamic, 1) num_threads(4)
    for (int i = 0; i < int(rays.size()); ++i) {
        parallelHit[i] = shared->intersect(rays[i], parallel[i]);
        parallelInside[i] = shared->contains(points[i]);
    }
    for (size_t i = 0; i < rays.size(); ++i) {
        ASSERT_EQ(parallelHit[i], serialHit[i]) << "ray " << i;
        ASSERT_EQ(parallel[i].t(), serial[i].t()) << "ray " << i;
        ASSERT_EQ(parallel[i].normal(), serial[i].normal()) << "ray " << i;
        ASSERT_EQ(parallelInside[i], serialInside[i]) << "point " << i;
    }
}

TEST(MeshShape, RandomPointInAFullBoxIsTheCubesPoint)
{
    // Every point of the mesh cube's box is inside, so the first try wins
    // and the draws are those of the analytic cube.
    const std::unique_ptr<Mesh> mesh = makeMesh(MeshBuilder::cube(2));
    const Cube cube;
    for (unsigned seed = 1; seed <= 50; ++seed) {
        std::srand(seed);
        const QVector3D expected = cube.randomPoint();
        const int next = std::rand();
        std::srand(seed);
        EXPECT_EQ(mesh->randomPoint(), expected) << "seed " << seed;
        EXPECT_EQ(std::rand(), next) << "seed " << seed;
    }
}

TEST(MeshShape, RandomPointsFillTheSphereEvenly)
{
    const std::unique_ptr<Mesh> mesh = makeMesh(MeshBuilder::sphere(40, 80));
    std::srand(17);
    const int count = 20000;
    int core = 0;
    QVector3D sum;
    for (int i = 0; i < count; ++i) {
        const QVector3D p = mesh->randomPoint();
        ASSERT_LE(p.length(), 0.5f) << "point " << i;
        core += p.length() < 0.25f;
        sum += p;
    }
    // Half the radius holds 1/8 of the volume; 0.01 is over four standard
    // deviations of the share, sqrt(1/8 * 7/8 / 20000) = 0.0023.
    EXPECT_NEAR(double(core) / count, 0.125, 0.01);
    // Each coordinate has standard deviation 0.5 / sqrt(5) = 0.22, the mean
    // of 20000 then 0.0016.
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(sum[a] / count, 0.0f, 0.008f) << "axis " << a;
    // The same seed gives the same points.
    std::srand(3);
    const QVector3D first = mesh->randomPoint();
    std::srand(3);
    EXPECT_EQ(mesh->randomPoint(), first);
}

TEST(MeshShape, RandomPointEndsForAThinTiltedRod)
{
    // A rod 1 long and 0.02 thick along the box's diagonal fills well
    // under a thousandth of its box.
    TriangleMesh rod = MeshBuilder::revolve({ { 0, -0.5 }, { 0.01, -0.5 }, { 0.01, 0.5 }, { 0, 0.5 } }, 8);
    const QVector3D axis = QVector3D(1, 1, 1).normalized();
    const QVector3D side = QVector3D::crossProduct(axis, QVector3D(0, 0, 1)).normalized();
    const QVector3D third = QVector3D::crossProduct(side, axis);
    for (QVector3D& v : rod.vertices)
        v = v.x() * side + v.y() * axis + v.z() * third;
    const std::unique_ptr<Mesh> mesh = makeMesh(rod);
    std::srand(8);
    for (int i = 0; i < 50; ++i) {
        const QVector3D p = mesh->randomPoint();
        EXPECT_GT(rod.windingNumber(p), 0.5) << "point " << i;
    }
}

TEST(MeshShape, DrawnFacesAreFlatAndFaceOutwards)
{
    const TriangleMesh triangles = MeshBuilder::sphere(10, 20);
    const std::unique_ptr<Mesh> mesh = makeMesh(triangles);
    const MeshData data = mesh->meshData();
    ASSERT_EQ(size_t(data.vertices.size()), 3 * triangles.triangles.size());
    ASSERT_EQ(data.normals.size(), data.vertices.size());
    ASSERT_EQ(data.indices.size(), data.vertices.size());
    for (int i = 0; i < data.indices.size(); ++i) {
        ASSERT_EQ(data.indices[i], unsigned(i));
        const size_t t = size_t(i / 3);
        EXPECT_EQ(data.vertices[i], triangles.vertices[triangles.triangles[t][i % 3]]) << "vertex " << i;
        EXPECT_EQ(data.normals[i], data.normals[3 * (i / 3)]) << "vertex " << i;
        EXPECT_NEAR(data.normals[i].length(), 1.0f, 1e-6f) << "vertex " << i;
        EXPECT_GT(QVector3D::dotProduct(data.normals[i], data.vertices[i]), 0.0f) << "vertex " << i;
    }
}

TEST(MeshShape, BoundingBoxIsTheMeshBox)
{
    const std::unique_ptr<Mesh> mesh = makeMesh(transformed(MeshBuilder::cube(2), 3.0f, QVector3D(5, -2, 1)));
    // Side 3 about (5, -2, 1).
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(mesh->boundingBox().min()[a], QVector3D(3.5f, -3.5f, -0.5f)[a]) << "axis " << a;
        EXPECT_EQ(mesh->boundingBox().max()[a], QVector3D(6.5f, -0.5f, 2.5f)[a]) << "axis " << a;
    }
}
