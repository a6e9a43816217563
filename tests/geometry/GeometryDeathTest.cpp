/*
 * Makes sure two misuses end the process with their message: a ray query on a shape that keeps the
 * base version, and a cube coordinate asked for an axis past z.
 */
#include "Geometry/Cube.h"
#include "Geometry/Intersection.h"
#include "Geometry/Ray.h"

#include <gtest/gtest.h>

namespace {

// A shape that keeps the base ray test.
class ShapeWithoutIntersect : public Geometry
{
public:
    BoundingBox boundingBox() const override { return BoundingBox(); }
    QVector3D randomPoint() const override { return QVector3D(); }
    QVector3D farthestPoint(const QVector3D&) const override { return QVector3D(); }
    bool contains(const QVector3D&) const override { return true; }
    MeshData drawnMesh() const override { return MeshData(); }
};

} // namespace

TEST(GeometryDeathTest, BaseIntersectStopsTheProgram)
{
    // The threadsafe style runs the test binary afresh for the dying statement instead of carrying
    // on in a forked child, where locks held by other threads could hang it.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    const ShapeWithoutIntersect shape;
    Intersection hit;
    EXPECT_DEATH(shape.intersect(Ray(QVector3D(), QVector3D(1, 0, 0)), hit), "Not impemented");
}

TEST(GeometryDeathTest, VectorCoordOutsideTheThreeAxesStopsTheProgram)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    const Cube cube;
    const QVector3D v(1, 2, 3);
    // 3 is the first value past the last axis, and 0xffffffff is what -1 becomes as an unsigned
    // int.
    for (unsigned int axis : {3u, 4u, 0xffffffffu})
        EXPECT_DEATH(cube.vectorCoord(v, axis), "Should not have reached this point") << "axis " << axis;
}
