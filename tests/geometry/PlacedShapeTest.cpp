#include "Geometry/PlacedShape.h"

#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/Intersection.h"
#include "Geometry/Mesh.h"
#include "Geometry/MeshBuilder.h"
#include "Geometry/Ray.h"
#include "Geometry/Sphere.h"
#include "render/Material.h"
#include "tests/support/ShapeOracle.h"

#include <gtest/gtest.h>

#include <QMatrix4x4>

#include <cmath>
#include <cstring>
#include <random>

namespace {

QVector3D randomVector(std::mt19937& random, float range)
{
    std::uniform_real_distribution<float> u(-range, range);
    return QVector3D(u(random), u(random), u(random));
}

// The ellipsoid of semi-axes (1, 0.5, 0.25), turned and moved: a sphere of
// radius 0.5 scaled by (2, 1, 0.5).
struct Ellipsoid
{
    QMatrix4x4 placement;
    Ellipsoid()
    {
        placement.translate(0.3f, -0.2f, 0.1f);
        placement.rotate(35.0f, 0.3f, 1.0f, 0.2f);
        placement.scale(2.0f, 1.0f, 0.5f);
    }
    // |q|^2 / 0.5^2 for the point q of the unplaced sphere: 1 on the
    // surface, less inside (the placement's inverse in double).
    double level(const QVector3D& p) const
    {
        const QVector3D q = placement.inverted().map(p);
        const double x = q.x(), y = q.y(), z = q.z();
        return (x * x + y * y + z * z) / 0.25;
    }
    QVector3D gradient(const QVector3D& p) const
    {
        // Normals go out by the inverse transpose of the placement.
        const QVector3D local = placement.inverted().map(p);
        return placement.inverted().transposed().mapVector(local).normalized();
    }
};

} // namespace

TEST(PlacedShape, IdentityPlacementAnswersExactlyAsTheShape)
{
    Sphere sphere;
    Cylinder cylinder;
    Cube cube;
    const Geometry* shapes[] = { &sphere, &cylinder, &cube };
    std::mt19937 random(11);
    for (const Geometry* shape : shapes) {
        const PlacedShape placed(shape, QMatrix4x4());
        EXPECT_TRUE(placed.isIdentity());
        for (int n = 0; n < 500; ++n) {
            const Ray ray(randomVector(random, 0.45f), randomVector(random, 2.0f));
            Intersection own, throughPlacement;
            const bool hit = shape->intersect(ray, own);
            ASSERT_EQ(placed.intersect(ray, throughPlacement), hit) << "case " << n;
            if (hit) {
                EXPECT_EQ(std::memcmp(&own.point(), &throughPlacement.point(), sizeof(QVector3D)), 0) << "case " << n;
                EXPECT_EQ(std::memcmp(&own.normal(), &throughPlacement.normal(), sizeof(QVector3D)), 0) << "case " << n;
                EXPECT_EQ(own.t(), throughPlacement.t()) << "case " << n;
            }
            EXPECT_EQ(placed.contains(ray.origin()), shape->contains(ray.origin())) << "case " << n;
        }
    }
}

TEST(PlacedShape, ScaledTurnedMovedSphereIsTheEllipsoid)
{
    Sphere sphere;
    const Ellipsoid ellipsoid;
    const PlacedShape placed(&sphere, ellipsoid.placement);
    EXPECT_FALSE(placed.isIdentity());
    std::mt19937 random(5);
    int insideCount = 0;
    for (int n = 0; n < 2000; ++n) {
        const QVector3D p = randomVector(random, 0.8f) + QVector3D(0.3f, -0.2f, 0.1f);
        const double level = ellipsoid.level(p);
        if (std::fabs(level - 1.0) > 1e-4) {
            EXPECT_EQ(placed.contains(p), level < 1.0) << "case " << n;
        }
        insideCount += level < 1.0;

        // From inside, every ray leaves through the surface once.
        if (level > 0.9)
            continue;
        const QVector3D d = randomVector(random, 1.0f);
        Intersection hit;
        ASSERT_TRUE(placed.intersect(Ray(p, d), hit)) << "case " << n;
        EXPECT_NEAR(ellipsoid.level(hit.point()), 1.0, 1e-4) << "case " << n;
        EXPECT_NEAR((p + hit.t() * d - hit.point()).length(), 0.0, 1e-5) << "case " << n;
        EXPECT_NEAR(hit.normal().length(), 1.0, 1e-6) << "case " << n;
        EXPECT_GT(QVector3D::dotProduct(hit.normal(), ellipsoid.gradient(hit.point())), 0.99999f) << "case " << n;
    }
    EXPECT_GT(insideCount, 100);

    // Random points lie inside; the box holds them and touches the surface.
    const BoundingBox box = placed.boundingBox();
    for (int n = 0; n < 1000; ++n) {
        const QVector3D p = placed.randomPoint();
        EXPECT_LT(ellipsoid.level(p), 1.0 + 1e-5) << "point " << n;
        for (int a = 0; a < 3; ++a) {
            EXPECT_GE(p[a], box.min()[a]) << "point " << n;
            EXPECT_LE(p[a], box.max()[a]) << "point " << n;
        }
    }
    EXPECT_EQ(placed.centre(), QVector3D(0.3f, -0.2f, 0.1f));
}

TEST(PlacedShape, BoxOfATurnedCubeHoldsItsCorners)
{
    Cube cube;
    QMatrix4x4 placement;
    placement.rotate(45.0f, 0.0f, 0.0f, 1.0f);
    const PlacedShape placed(&cube, placement);
    const BoundingBox box = placed.boundingBox();
    // Turned 45 degrees about z, the unit cube spans sqrt(1/2) in x and y.
    EXPECT_NEAR(box.max().x(), std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(box.min().y(), -std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(box.max().z(), 0.5, 1e-6);
}

TEST(FarthestPoint, EachShapeGivesItsPointFarthestAlongADirection)
{
    Sphere sphere;
    Cube cube;
    Cylinder cylinder;
    // A direction straight down finds the middle of a flat bottom.
    EXPECT_EQ(sphere.farthestPoint(QVector3D(0, -2, 0)), QVector3D(0, -0.5f, 0));
    EXPECT_EQ(cube.farthestPoint(QVector3D(0, -1, 0)), QVector3D(0, -0.5f, 0));
    EXPECT_EQ(cylinder.farthestPoint(QVector3D(0, -1, 0)), QVector3D(0, -0.5f, 0));
    // Tipped, a corner or a rim.
    EXPECT_EQ(cube.farthestPoint(QVector3D(0.1f, -1, -0.2f)), QVector3D(0.5f, -0.5f, -0.5f));
    const QVector3D rim = cylinder.farthestPoint(QVector3D(3, -1, 4));
    EXPECT_NEAR(rim.x(), 0.3f, 1e-6);
    EXPECT_NEAR(rim.z(), 0.4f, 1e-6);
    EXPECT_EQ(rim.y(), -0.5f);
    // Against every random interior point, nothing lies farther.
    std::mt19937 random(2);
    const Geometry* shapes[] = { &sphere, &cube, &cylinder };
    for (int n = 0; n < 200; ++n) {
        const QVector3D d = randomVector(random, 1.0f);
        for (const Geometry* shape : shapes) {
            const float best = QVector3D::dotProduct(shape->farthestPoint(d), d);
            EXPECT_LE(QVector3D::dotProduct(shape->randomPoint(), d), best + 1e-6f) << "case " << n;
        }
    }

    // A finely divided cube mesh: the middle of its bottom face, and its
    // tipped corner.
    Mesh cubeMesh(MeshBuilder::cube(8));
    const QVector3D meshBottom = cubeMesh.farthestPoint(QVector3D(0, -1, 0));
    EXPECT_NEAR(meshBottom.x(), 0.0f, 1e-6);
    EXPECT_NEAR(meshBottom.y(), -0.5f, 1e-6);
    EXPECT_NEAR(meshBottom.z(), 0.0f, 1e-6);
    EXPECT_EQ(cubeMesh.farthestPoint(QVector3D(0.1f, -1, -0.2f)), QVector3D(0.5f, -0.5f, -0.5f));

    // Placed: the bottom of a box raised by 0.3 and turned about y.
    QMatrix4x4 placement;
    placement.translate(0.0f, 0.3f, 0.0f);
    placement.rotate(30.0f, 0.0f, 1.0f, 0.0f);
    placement.scale(2.0f, 0.5f, 1.0f);
    const PlacedShape placed(&cube, placement);
    const QVector3D bottom = placed.farthestPoint(QVector3D(0, -1, 0));
    EXPECT_NEAR(bottom.x(), 0.0f, 1e-6);
    EXPECT_NEAR(bottom.y(), 0.3f - 0.25f, 1e-6);
    EXPECT_NEAR(bottom.z(), 0.0f, 1e-6);
}
