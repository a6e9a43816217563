/*
 * Pins down how the unit cube, cylinder and sphere turn std::rand() draws into random points, and
 * checks that the points fill each shape evenly. The replay tests seed the generator, work out the
 * expected point by hand, then seed it again and ask the shape, so both sides see the same draws.
 * The statistical test draws many points per shape and compares moments and octant counts with the
 * values for a uniform solid. All draws share the one global generator, so the seeding must come
 * right before the draws it governs.
 */
#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/Sphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

// u(r) = 2 r 2^-31 - 1, worked out with ldexp rather than a multiplication.
float halfUnit(int r)
{
    // Works in double and rounds to float once, at the end. r = 0 gives -0.5, and r = 2^30 gives
    // 0.5 * (1 - 1) = 0. The mapping fills the whole side only where rand() runs up to 2^31 - 1.
    return float(0.5 * (std::ldexp(double(r), -30) - 1.0));
}

// Continues from the generator's current state, so the caller seeds first when the points must be
// repeatable.
std::vector<QVector3D> drawPoints(const Geometry& shape, int count)
{
    std::vector<QVector3D> points;
    for (int i = 0; i < count; ++i)
        points.push_back(shape.randomPoint());
    return points;
}

} // namespace

TEST(CubeRandomPoint, UsesThreeDrawsForXYZInOrder)
{
    const Cube cube;
    for (unsigned seed = 1; seed <= 5; ++seed) {
        std::srand(seed);
        // Separate declarators are evaluated left to right, which fixes the draw order; as
        // arguments of one call they would have no set order. The fourth draw shows where the
        // generator must stand after one point.
        const int r1 = std::rand(), r2 = std::rand(), r3 = std::rand(), next = std::rand();
        std::srand(seed);
        const QVector3D p = cube.randomPoint();
        EXPECT_EQ(p, QVector3D(halfUnit(r1), halfUnit(r2), halfUnit(r3))) << "seed " << seed;
        EXPECT_EQ(std::rand(), next) << "seed " << seed << ": exactly three draws";
    }
}

TEST(CylinderRandomPoint, FollowsItsDrawOrderAndRejection)
{
    // Replays the attempts by hand: x from the third draw, z from the first,
    // y from the second of the accepted attempt.
    const Cylinder cylinder;
    // About 1 - pi/4, or 21%, of the attempts miss the disc, so many seeds are needed to exercise
    // the retry path.
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::srand(seed);
        QVector3D expected;
        for (;;) {
            // A refused attempt uses up all three draws, the height's included, though only x and
            // z decide.
            const int r1 = std::rand(), r2 = std::rand(), r3 = std::rand();
            const float x = halfUnit(r3), z = halfUnit(r1);
            if (std::sqrt(x * x + z * z) < 0.5f) {
                expected = QVector3D(x, halfUnit(r2), z);
                break;
            }
        }
        const int next = std::rand();
        std::srand(seed);
        EXPECT_EQ(cylinder.randomPoint(), expected) << "seed " << seed;
        EXPECT_EQ(std::rand(), next) << "seed " << seed;
    }
}

TEST(SphereRandomPoint, FollowsItsDrawOrderAndRejection)
{
    const Sphere sphere;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::srand(seed);
        QVector3D expected;
        for (;;) {
            const int r1 = std::rand(), r2 = std::rand(), r3 = std::rand();
            // v = (u(r3), u(r2), u(r1)); halfUnit is already 0.5 u.
            const float x = 2.0f * halfUnit(r3), y = 2.0f * halfUnit(r2), z = 2.0f * halfUnit(r1);
            if (x * x + y * y + z * z < 1.0f) {
                expected = QVector3D(0.5f * x, 0.5f * y, 0.5f * z);
                break;
            }
        }
        const int next = std::rand();
        std::srand(seed);
        EXPECT_EQ(sphere.randomPoint(), expected) << "seed " << seed;
        EXPECT_EQ(std::rand(), next) << "seed " << seed;
    }
}

namespace {

// One shape with its own membership test and the second moments its points should show.
struct SamplingCase
{
    const char* name;
    std::function<std::unique_ptr<Geometry>()> make;
    bool (*inside)(const QVector3D&);
    // Expected means of x^2 + z^2 and of y^2 for uniform points in the shape.
    double meanRadial;
    double meanHeight;
};

bool inCube(const QVector3D& p)
{
    // The negated test also refuses NaN, for which both comparisons are false.
    for (int k = 0; k < 3; ++k)
        if (!(p[k] >= -0.5f && p[k] < 0.5f))
            return false;
    return true;
}

bool inCylinder(const QVector3D& p)
{
    return std::sqrt(p.x() * p.x() + p.z() * p.z()) < 0.5f && p.y() >= -0.5f && p.y() < 0.5f;
}

bool inSphere(const QVector3D& p)
{
    return p.x() * p.x() + p.y() * p.y() + p.z() * p.z() < 0.25f;
}

} // namespace

TEST(ShapeRandomPoint, PointsAreInsideAndUniform)
{
    const SamplingCase cases[] = {
        // Uniform on [-0.5, 0.5]: E[x^2] = 1/12, so E[x^2 + z^2] = 1/6.
        {"cube", [] { return std::unique_ptr<Geometry>(new Cube()); }, inCube,
         1.0 / 6.0, 1.0 / 12.0},
        // Uniform disc of radius R: E[r^2] = R^2 / 2 = 0.125.
        {"cylinder", [] { return std::unique_ptr<Geometry>(new Cylinder()); }, inCylinder,
         0.125, 1.0 / 12.0},
        // Uniform ball: E[|p|^2] = 3/5 R^2 = 0.15, split 2:1 between x, z and y.
        {"sphere", [] { return std::unique_ptr<Geometry>(new Sphere()); }, inSphere, 0.1,
         0.05},
    };
    const int count = 40000;
    for (const SamplingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeding per shape keeps each result independent of the order of the table.
        std::srand(1);
        const std::unique_ptr<Geometry> shape = c.make();
        const std::vector<QVector3D> points = drawPoints(*shape, count);
        double radial = 0.0, height = 0.0, sum[3] = {0.0, 0.0, 0.0};
        int octants[8] = {0};
        for (int i = 0; i < count; ++i) {
            const QVector3D& p = points[size_t(i)];
            ASSERT_TRUE(c.inside(p)) << "point " << i << ": " << p.x() << ", " << p.y() << ", " << p.z();
            radial += double(p.x()) * p.x() + double(p.z()) * p.z();
            height += double(p.y()) * p.y();
            for (int k = 0; k < 3; ++k)
                sum[k] += p[k];
            // One bit per negative coordinate: (-0.1, 0.2, -0.3) lands in 1 + 0 + 4 = 5. The
            // squares above can't see signs, and the axis means can't see signs that are linked
            // between axes; these counts can.
            ++octants[(p.x() < 0) + 2 * (p.y() < 0) + 4 * (p.z() < 0)];
        }
        // Standard errors are below 0.001 for these means with 40000 points.
        EXPECT_NEAR(radial / count, c.meanRadial, 0.004);
        EXPECT_NEAR(height / count, c.meanHeight, 0.004);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(sum[k] / count, 0.0, 0.01) << "axis " << k;
        // Expects 5000 per octant with a standard deviation of about 66, so 300 allows some 4.5
        // deviations.
        for (int o = 0; o < 8; ++o)
            EXPECT_NEAR(octants[o], count / 8, 300) << "octant " << o;
    }
}

TEST(ShapeRandomPoint, SameSeedGivesSameSequence)
{
    const Cube cube;
    const Cylinder cylinder;
    const Sphere sphere;
    const Geometry* shapes[] = {&cube, &cylinder, &sphere};
    for (const Geometry* shape : shapes) {
        std::srand(1);
        const std::vector<QVector3D> first = drawPoints(*shape, 500);
        // Without this second seeding the next 500 points would carry on from the first 500.
        std::srand(1);
        const std::vector<QVector3D> second = drawPoints(*shape, 500);
        EXPECT_EQ(first, second);
        // The sequence moves on: no two consecutive points coincide.
        for (size_t i = 1; i < first.size(); ++i)
            ASSERT_NE(first[i], first[i - 1]) << "point " << i;
    }
}

TEST(ShapeBoundingBox, IsTheUnitBoxForEveryShape)
{
    Cube cube;
    Cylinder cylinder;
    Sphere sphere;
    Geometry* shapes[] = {&cube, &cylinder, &sphere};
    for (int i = 0; i < 3; ++i) {
        const BoundingBox box = shapes[i]->boundingBox();
        EXPECT_EQ(box.min(), QVector3D(-0.5f, -0.5f, -0.5f)) << "shape " << i;
        EXPECT_EQ(box.max(), QVector3D(0.5f, 0.5f, 0.5f)) << "shape " << i;
    }
}
