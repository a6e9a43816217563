/*
 * Checks the ray, segment and containment queries of the cube, cylinder and sphere. Leaving points
 * and containment are judged by shapeExcess, a separate measure that is negative inside a shape
 * and positive outside; the other tests hold the geometry against itself, parallel calls against
 * serial ones and segment queries against ray queries. Each test walks the one table of shapes,
 * builds its geometry from the row and draws points or rays from a generator with a fixed seed, so
 * a failing index can be met again by rerunning the same build.
 */
#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/Intersection.h"
#include "Geometry/Ray.h"
#include "Geometry/Sphere.h"
#include "tests/support/ShapeOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

// A row pairs the geometry under test with the oracle's formula for it, so make and shape must
// stand for the same solid.
struct ShapeCase
{
    const char* name;
    std::function<std::unique_ptr<Geometry>()> make;
    UnitShape shape;
    double excess(double x, double y, double z) const { return shapeExcess(shape, x, y, z); }
};

// The order matters: the containment test picks rows 0, 1 and 2 directly for its corner checks.
const ShapeCase shapes[] = {
    {"cube", [] { return std::unique_ptr<Geometry>(new Cube()); }, UnitShape::Cube},
    {"cylinder", [] { return std::unique_ptr<Geometry>(new Cylinder()); }, UnitShape::Cylinder},
    {"sphere", [] { return std::unique_ptr<Geometry>(new Sphere()); }, UnitShape::Sphere},
};

// Rays that start strictly inside (excess below -0.01) with random directions.
std::vector<Ray> interiorRays(UnitShape shape, unsigned seed, int count)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> coordinate(-0.5f, 0.5f);
    std::uniform_real_distribution<float> component(-2.0f, 2.0f);
    std::vector<Ray> rays;
    while (int(rays.size()) < count) {
        const QVector3D o(coordinate(generator), coordinate(generator), coordinate(generator));
        const QVector3D d(component(generator), component(generator), component(generator));
        // Rejection sampling from the surrounding box. The margin keeps the start off the surface,
        // so the hit lies clearly ahead, and a length above 0.1 keeps the caller's step 1e-4 / |d|
        // below 0.001.
        if (shapeExcess(shape, o.x(), o.y(), o.z()) < -0.01 && d.length() > 0.1f)
            rays.emplace_back(o, d);
    }
    return rays;
}

} // namespace

// Brute-force oracle: from inside, the hit is where the ray leaves the shape.
// Just before t the ray is inside, just after it outside, and the point is
// o + t d on the surface with a unit normal pointing outwards.
TEST(ShapeIntersect, RayFromInsideHitsWhereItLeavesTheShape)
{
    for (const ShapeCase& shape : shapes) {
        const std::unique_ptr<Geometry> geometry = shape.make();
        const std::vector<Ray> rays = interiorRays(shape.shape, 12345u, 2000);
        for (size_t i = 0; i < rays.size(); ++i) {
            SCOPED_TRACE(testing::Message() << shape.name << " ray " << i);
            const Ray& ray = rays[i];
            Intersection hit;
            ASSERT_TRUE(geometry->intersect(ray, hit));
            const QVector3D& o = ray.origin();
            const QVector3D& d = ray.direction();
            const double t = hit.t();
            ASSERT_GT(t, 0.0);
            // t counts in lengths of d, so dividing by |d| makes the probe 1e-4 m long for every
            // ray: with |d| = 2, eps is 5e-5 and the point moves 5e-5 * 2 = 1e-4.
            const double eps = 1e-4 / d.length();
            auto excessAt = [&](double s) {
                return shape.excess(o.x() + s * d.x(), o.y() + s * d.y(), o.z() + s * d.z());
            };
            EXPECT_LT(excessAt(t - eps), 0.0);
            EXPECT_GT(excessAt(t + eps), 0.0);
            EXPECT_NEAR(shape.excess(hit.point().x(), hit.point().y(), hit.point().z()), 0.0, 2e-6);
            // Ties the point to t, since a point on the surface could still belong to another
            // place than the reported t.
            EXPECT_NEAR(double((hit.point() - (o + hit.t() * d)).length()), 0.0, 1e-6);
            EXPECT_NEAR(hit.normal().length(), 1.0f, 1e-5f);
            // Outward: a small step along the normal leaves the shape.
            const QVector3D outside = hit.point() + 0.01f * hit.normal();
            EXPECT_GT(shape.excess(outside.x(), outside.y(), outside.z()), 0.0);
        }
    }
}

// The fluid asks from all threads at once; answers must not depend on it.
TEST(ShapeIntersect, ConcurrentCallsGiveTheSerialAnswers)
{
    for (const ShapeCase& shape : shapes) {
        const std::unique_ptr<Geometry> geometry = shape.make();
        const std::vector<Ray> rays = interiorRays(shape.shape, 777u, 4000);
        std::vector<Intersection> serial(rays.size()), parallel(rays.size());
        // Flags are char because vector<bool> packs neighbours into one byte, and threads writing
        // adjacent flags would then race.
        std::vector<char> serialHit(rays.size()), parallelHit(rays.size());
        for (size_t i = 0; i < rays.size(); ++i)
            serialHit[i] = geometry->intersect(rays[i], serial[i]);
        // All threads query one object, so any state that intersect kept between calls would show
        // up as a difference. Each iteration writes only the elements of its own index, which
        // needs no lock.
        const Geometry* shared = geometry.get();
#pragma omp parallel for schedule(guided, 1)
        for (int i = 0; i < int(rays.size()); ++i)
            parallelHit[i] = shared->intersect(rays[i], parallel[i]);
        for (size_t i = 0; i < rays.size(); ++i) {
            ASSERT_EQ(parallelHit[i], serialHit[i]) << shape.name << " ray " << i;
            ASSERT_EQ(parallel[i].t(), serial[i].t()) << shape.name << " ray " << i;
            ASSERT_EQ(parallel[i].point(), serial[i].point()) << shape.name << " ray " << i;
            ASSERT_EQ(parallel[i].normal(), serial[i].normal()) << shape.name << " ray " << i;
        }
    }
}

// Inside or on the boundary counts as contained; the oracle decides away from
// the boundary, and points exactly on it are contained.
TEST(ShapeContains, AgreesWithTheShapeAndHoldsItsBoundary)
{
    std::mt19937 generator(7);
    // Reaches past the half size of 0.5, so points fall on both sides of the surface.
    std::uniform_real_distribution<float> coordinate(-0.6f, 0.6f);
    for (const ShapeCase& shape : shapes) {
        const std::unique_ptr<Geometry> geometry = shape.make();
        for (int n = 0; n < 20000; ++n) {
            const QVector3D p(coordinate(generator), coordinate(generator), coordinate(generator));
            const double excess = shape.excess(p.x(), p.y(), p.z());
            // Closer to the surface than this, rounding may put the two answers on different
            // sides, so such points are left out.
            if (std::abs(excess) > 1e-6) {
                EXPECT_EQ(geometry->contains(p), excess < 0.0) << shape.name << " at " << p.x() << ", " << p.y()
                                                               << ", " << p.z();
            }
        }
        // These points lie on all three surfaces at once, and 0.5 is exact in binary, so no
        // rounding moves them off.
        for (const QVector3D& p : {QVector3D(0.5f, 0.0f, 0.0f), QVector3D(0.0f, -0.5f, 0.0f), QVector3D(0.0f, 0.0f, 0.5f)})
            EXPECT_TRUE(geometry->contains(p)) << shape.name << " boundary " << p.x() << ", " << p.y() << ", " << p.z();
        EXPECT_FALSE(geometry->contains(QVector3D(0.0f, 0.5001f, 0.0f))) << shape.name;
    }
    // Corners of the box: on the cube, outside the round shapes.
    EXPECT_TRUE(shapes[0].make()->contains(QVector3D(0.5f, -0.5f, 0.5f)));
    // The corner is sqrt(0.25 + 0.25) = 0.707 from the axis, beyond the radius of 0.5.
    EXPECT_FALSE(shapes[1].make()->contains(QVector3D(0.5f, 0.5f, 0.5f)));
    // On the rim, where side and top cap meet, both limits are reached exactly and still count as
    // inside.
    EXPECT_TRUE(shapes[1].make()->contains(QVector3D(0.0f, 0.5f, -0.5f)));
    // Within the box, but sqrt(3 * 0.09) = 0.52 from the centre.
    EXPECT_FALSE(shapes[2].make()->contains(QVector3D(0.3f, 0.3f, 0.3f)));
}

// The segment query of the analytic shapes is their ray query cut at t = 1,
// the same hit bit for bit, and leaves the record alone otherwise.
TEST(ShapeIntersect, SegmentQueryIsTheRayQueryUpToTheEnd)
{
    std::mt19937 generator(31);
    std::uniform_real_distribution<float> coordinate(-0.7f, 0.7f);
    // No hit can produce this point, as the shapes reach only 0.5 along each axis, so finding it
    // afterwards shows that the record was not written.
    const Intersection sentinel(QVector3D(7, 8, 9), QVector3D(1, 0, 0), 42.0f);
    for (const ShapeCase& shape : shapes) {
        const std::unique_ptr<Geometry> geometry = shape.make();
        int hits = 0, beyond = 0;
        for (int i = 0; i < 5000; ++i) {
            const Ray ray(QVector3D(coordinate(generator), coordinate(generator), coordinate(generator)),
                          QVector3D(coordinate(generator), coordinate(generator), coordinate(generator)));
            Intersection full = sentinel, segment = sentinel;
            const bool fullHit = geometry->intersect(ray, full);
            const bool segmentHit = geometry->intersectSegment(ray, segment);
            // full.t() counts only after a hit; on a miss the sentinel's 42 says nothing about the
            // ray. A hit exactly at t = 1 belongs to the segment.
            ASSERT_EQ(segmentHit, fullHit && full.t() <= 1.0f) << shape.name << " case " << i;
            if (segmentHit) {
                ++hits;
                EXPECT_EQ(segment.t(), full.t()) << shape.name << " case " << i;
                EXPECT_EQ(segment.point(), full.point()) << shape.name << " case " << i;
                EXPECT_EQ(segment.normal(), full.normal()) << shape.name << " case " << i;
            } else {
                // Adds one when the ray does hit, but only past the segment's end.
                beyond += fullHit;
                EXPECT_EQ(segment.point(), sentinel.point()) << shape.name << " case " << i;
                EXPECT_EQ(segment.t(), sentinel.t()) << shape.name << " case " << i;
            }
        }
        // Keeps the test from passing on misses alone: both the accepted hits and those cut off by
        // the end must turn up often enough.
        EXPECT_GT(hits, 500) << shape.name;
        EXPECT_GT(beyond, 100) << shape.name;
    }
}
