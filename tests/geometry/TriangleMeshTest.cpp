/*
 * Checks triangle meshes against values that can be worked out by hand. The first tests build
 * small meshes or take the builder's cube, then measure bounding box, signed volume and winding
 * number, before and after flipping or rescaling in place. The later ones take the builder's
 * revolved profile, sphere and cube, compare their vertex and triangle counts with formulas, and
 * hand them to the topology class to confirm they are closed. Tests share no state, so they can
 * run in any order.
 */
#include "Geometry/MeshBuilder.h"
#include "Geometry/MeshTopology.h"
#include "Geometry/TriangleMesh.h"
#include "tests/geometry/MeshCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// A tolerance of 0 demands exact equality on each axis, which suits boxes whose corners are copied
// from vertices without arithmetic.
void expectBox(const BoundingBox& box, const QVector3D& min, const QVector3D& max, float tolerance)
{
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(box.min()[a], min[a], tolerance) << "axis " << a;
        EXPECT_NEAR(box.max()[a], max[a], tolerance) << "axis " << a;
    }
}

} // namespace

TEST(TriangleMesh, BoundingBoxCoversOnlyTheVerticesTrianglesUse)
{
    TriangleMesh mesh;
    // No triangle refers to the last vertex; if it were counted, the maximum would become 100 on
    // every axis.
    mesh.vertices = { { 1, 2, 3 }, { -1, 5, 0 }, { 2, -4, 1 }, { 100, 100, 100 } };
    mesh.triangles = { { 0, 1, 2 } };
    expectBox(mesh.boundingBox(), QVector3D(-1, -4, 0), QVector3D(2, 5, 3), 0.0f);
}

TEST(TriangleMesh, SignedVolumeOfTheCubeIsOneAndTurnsWithTheWinding)
{
    // Dyadic divisions keep every coordinate exact, even far from the origin.
    for (const QVector3D& offset : { QVector3D(0, 0, 0), QVector3D(1000, -500, 20) }) {
        TriangleMesh cube = transformed(MeshBuilder::cube(4), 1.0f, offset);
        EXPECT_NEAR(cube.signedVolume(), 1.0, 1e-12) << "offset x " << offset.x();
        cube.flip();
        EXPECT_NEAR(cube.signedVolume(), -1.0, 1e-12) << "offset x " << offset.x();
    }
}

TEST(TriangleMesh, FitIntoUnitBoxCentresAndScalesByTheLargestExtent)
{
    TriangleMesh mesh = transformed(MeshBuilder::cube(1), 1.0f, QVector3D());
    // Stretch the cube into the box (2, -1, 10) - (6, 0, 11): extents 4, 1, 1.
    for (QVector3D& v : mesh.vertices)
        v = QVector3D(4.0f * v.x() + 4.0f, v.y() - 0.5f, v.z() + 10.5f);
    // For x the map is (x - 4) / 4, taking 2 to -0.5 and 6 to 0.5; y and z share the factor, so
    // proportions survive.
    mesh.fitIntoUnitBox();
    // Scale 1/4: x spans 1, y and z span 1/4, all centred on 0.
    expectBox(mesh.boundingBox(), QVector3D(-0.5f, -0.125f, -0.125f), QVector3D(0.5f, 0.125f, 0.125f), 1e-7f);
    EXPECT_NEAR(mesh.signedVolume(), 4.0 / 64.0, 1e-9);
}

TEST(TriangleMesh, FitIntoUnitBoxLeavesAMeshWithoutExtentAlone)
{
    TriangleMesh mesh;
    // With all corners coincident the largest extent is 0, and scaling by its inverse would leave
    // coordinates that are not finite.
    mesh.vertices = { { 3, 3, 3 }, { 3, 3, 3 }, { 3, 3, 3 } };
    mesh.triangles = { { 0, 1, 2 } };
    mesh.fitIntoUnitBox();
    for (const QVector3D& v : mesh.vertices)
        EXPECT_EQ(v, QVector3D(3, 3, 3));
}

TEST(TriangleMesh, WindingNumberIsOneInsideZeroOutsideAndHalfOnAFace)
{
    TriangleMesh cube = MeshBuilder::cube(2);
    // The fixed seed repeats the same points on each run, so a reported case number can be found
    // again.
    std::mt19937 generator(11);
    std::uniform_real_distribution<float> coordinate(-0.8f, 0.8f);
    for (int i = 0; i < 500; ++i) {
        const QVector3D p(coordinate(generator), coordinate(generator), coordinate(generator));
        // Negative inside the cube, positive outside: (0.2, -0.7, 0.1) gives 0.7 - 0.5 = 0.2, so 0
        // is expected.
        const float excess = std::max({ std::fabs(p.x()), std::fabs(p.y()), std::fabs(p.z()) }) - 0.5f;
        // The winding number jumps between 1 and 0 at the surface, so points this close are left
        // out.
        if (std::fabs(excess) < 1e-3f)
            continue;
        EXPECT_NEAR(cube.windingNumber(p), excess < 0.0f ? 1.0 : 0.0, 1e-9) << "case " << i;
    }
    EXPECT_NEAR(cube.windingNumber(QVector3D(0.5f, 0.1f, -0.2f)), 0.5, 1e-9);
    cube.flip();
    EXPECT_NEAR(cube.windingNumber(QVector3D(0.1f, 0.2f, 0.3f)), -1.0, 1e-9);
}

TEST(MeshBuilder, RevolvedRectangleIsAClosedPrismOfRegularPolygons)
{
    // Radius 0.3, height 0.8, 12 segments: a prism over a regular 12-gon,
    // V = (12 / 2) r^2 sin(2 pi / 12) h = 6 * 0.09 * 0.5 * 0.8 = 0.216.
    for (bool upwards : { true, false }) {
        std::vector<QPointF> profile = { { 0, -0.4 }, { 0.3, -0.4 }, { 0.3, 0.4 }, { 0, 0.4 } };
        // Both directions must give the same positive volume, so the orientation may not depend on
        // the order of the profile.
        if (!upwards)
            std::reverse(profile.begin(), profile.end());
        const TriangleMesh prism = MeshBuilder::revolve(profile, 12);
        SCOPED_TRACE(upwards ? "profile upwards" : "profile downwards");
        // The two profile points on the axis become one vertex each, the other two a ring of 12.
        // Each cap then takes 12 triangles and the side 24, making 48.
        EXPECT_EQ(prism.vertices.size(), 2u + 2u * 12u);
        EXPECT_EQ(prism.triangles.size(), 4u * 12u);
        const MeshTopology topology(prism);
        EXPECT_TRUE(topology.isClosed());
        EXPECT_TRUE(topology.isOrientable());
        EXPECT_NEAR(prism.signedVolume(), 0.216, 1e-6);
    }
}

TEST(MeshBuilder, SphereHasItsVerticesOnTheSphereAndAlmostItsVolume)
{
    const int rings = 40, segments = 80;
    const TriangleMesh sphere = MeshBuilder::sphere(rings, segments);
    EXPECT_EQ(sphere.vertices.size(), size_t(2 + rings * segments));
    // Each pole has a fan of 80 triangles, and the 39 bands between rings take 160 each: 160 +
    // 6240 = 6400.
    EXPECT_EQ(sphere.triangles.size(), size_t(2 * segments * rings));
    for (size_t v = 0; v < sphere.vertices.size(); ++v)
        ASSERT_NEAR(sphere.vertices[v].length(), 0.5f, 1e-6f) << "vertex " << v;
    EXPECT_TRUE(MeshTopology(sphere).isClosed());
    // Inscribed, so a little less than 4/3 pi 0.5^3.
    const double ball = 4.0 / 3.0 * M_PI * 0.125;
    EXPECT_LT(sphere.signedVolume(), ball);
    EXPECT_GT(sphere.signedVolume(), 0.995 * ball);
}

TEST(MeshBuilder, CubeFacesPointOutwardsAndShareTheirEdges)
{
    for (int n : { 1, 3 }) {
        const TriangleMesh cube = MeshBuilder::cube(n);
        // Euler: V - E + F = 2 with F = 12 n^2 and E = 18 n^2.
        EXPECT_EQ(cube.vertices.size(), size_t(6 * n * n + 2)) << "n " << n;
        EXPECT_EQ(cube.triangles.size(), size_t(12 * n * n)) << "n " << n;
        const MeshTopology topology(cube);
        EXPECT_TRUE(topology.isClosed()) << "n " << n;
        // Each triangle has three edges, each shared by two, so E = 3F / 2; for n = 3 that is 56 -
        // 162 + 108 = 2.
        EXPECT_EQ(topology.edgeCount(), 18 * n * n) << "n " << n;
        for (size_t t = 0; t < cube.triangles.size(); ++t) {
            const TriangleMesh::Triangle& tri = cube.triangles[t];
            const QVector3D centroid =
                (cube.vertices[tri[0]] + cube.vertices[tri[1]] + cube.vertices[tri[2]]) / 3.0f;
            const QVector3D normal = cube.areaNormal(t).normalized();
            // On the face of axis a the normal is that axis, signed outwards.
            int axis = 0;
            for (int a = 1; a < 3; ++a)
                if (std::fabs(normal[a]) > std::fabs(normal[axis]))
                    axis = a;
            EXPECT_NEAR(std::fabs(normal[axis]), 1.0f, 1e-6f) << "n " << n << " triangle " << t;
            // A face at -0.5 needs normal -1; wound inwards it would have +1, and the expected 0.5
            // would miss the centroid.
            EXPECT_NEAR(centroid[axis], 0.5f * normal[axis], 1e-6f) << "n " << n << " triangle " << t;
        }
    }
}
