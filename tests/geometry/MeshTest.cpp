#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/Sphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

QVector3D triangleNormal(const MeshData& mesh, int triangle)
{
    const QVector3D& a = mesh.vertices[mesh.indices[3 * triangle]];
    const QVector3D& b = mesh.vertices[mesh.indices[3 * triangle + 1]];
    const QVector3D& c = mesh.vertices[mesh.indices[3 * triangle + 2]];
    return QVector3D::crossProduct(b - a, c - a);
}

QVector3D centroid(const MeshData& mesh, int triangle)
{
    return (mesh.vertices[mesh.indices[3 * triangle]] + mesh.vertices[mesh.indices[3 * triangle + 1]]
            + mesh.vertices[mesh.indices[3 * triangle + 2]])
           / 3.0f;
}

// Signed difference of two angles, wrapped into [-pi, pi].
double angleBetween(double a, double b)
{
    return std::remainder(a - b, 2.0 * M_PI);
}

// Every index is in range and every vertex is used by some triangle.
void checkIndicesCoverVertices(const MeshData& mesh)
{
    std::vector<int> uses(size_t(mesh.vertices.size()), 0);
    for (int i = 0; i < mesh.indices.size(); ++i) {
        ASSERT_LT(mesh.indices[i], unsigned(mesh.vertices.size())) << "index " << i;
        ++uses[mesh.indices[i]];
    }
    for (size_t v = 0; v < uses.size(); ++v)
        EXPECT_GT(uses[v], 0) << "vertex " << v << " unused";
}

} // namespace

TEST(CubeMesh, CountsAndCornerTable)
{
    const MeshData mesh = Cube::meshData();
    ASSERT_EQ(mesh.vertices.size(), 24);
    ASSERT_EQ(mesh.normals.size(), 24);
    ASSERT_EQ(mesh.indices.size(), 36);
    checkIndicesCoverVertices(mesh);

    // Rows of the corner table, one or two per face.
    const struct
    {
        int vertex;
        QVector3D position;
    } corners[] = {
        {0, {-0.5f, -0.5f, -0.5f}}, {1, {-0.5f, -0.5f, 0.5f}}, {2, {-0.5f, 0.5f, 0.5f}},
        {3, {-0.5f, 0.5f, -0.5f}},  {5, {0.5f, 0.5f, -0.5f}},  {7, {0.5f, -0.5f, 0.5f}},
        {9, {0.5f, -0.5f, -0.5f}},  {11, {-0.5f, -0.5f, 0.5f}}, {13, {-0.5f, 0.5f, 0.5f}},
        {15, {0.5f, 0.5f, -0.5f}},  {17, {-0.5f, 0.5f, -0.5f}}, {19, {0.5f, -0.5f, -0.5f}},
        {21, {0.5f, -0.5f, 0.5f}},  {23, {-0.5f, 0.5f, 0.5f}},
    };
    for (const auto& c : corners)
        EXPECT_EQ(mesh.vertices[c.vertex], c.position) << "vertex " << c.vertex;

    // Face f = 0..5 is x-, x+, y-, y+, z-, z+: axis f / 2, sign from f % 2.
    for (int v = 0; v < 24; ++v) {
        const int face = v / 4;
        QVector3D expected(0, 0, 0);
        expected[face / 2] = face % 2 ? 1.0f : -1.0f;
        EXPECT_EQ(mesh.normals[v], expected) << "vertex " << v;
        EXPECT_EQ(mesh.vertices[v][face / 2], 0.5f * expected[face / 2]) << "vertex " << v;
    }
}

TEST(CubeMesh, TrianglesRunCounterClockwiseFromOutsideAndCoverEachFace)
{
    const MeshData mesh = Cube::meshData();
    float areaPerFace[6] = {0, 0, 0, 0, 0, 0};
    for (int tri = 0; tri < 12; ++tri) {
        const QVector3D n = triangleNormal(mesh, tri);
        const unsigned int first = mesh.indices[3 * tri];
        // Both triangles of face f start at vertex 4f.
        EXPECT_EQ(first, 4u * unsigned(tri / 2)) << "triangle " << tri;
        const QVector3D& faceNormal = mesh.normals[first];
        EXPECT_GT(QVector3D::dotProduct(n, faceNormal), 0.0f) << "triangle " << tri;
        areaPerFace[tri / 2] += 0.5f * n.length();
    }
    // Each unit face is split into two triangles of area 0.5.
    for (int f = 0; f < 6; ++f)
        EXPECT_FLOAT_EQ(areaPerFace[f], 1.0f) << "face " << f;
}

TEST(CylinderMesh, CountsRadiiAndNormals)
{
    const MeshData mesh = Cylinder::meshData();
    ASSERT_EQ(mesh.vertices.size(), 242);
    ASSERT_EQ(mesh.normals.size(), 242);
    ASSERT_EQ(mesh.indices.size(), 720);
    checkIndicesCoverVertices(mesh);

    EXPECT_EQ(mesh.vertices[0], QVector3D(0, -0.5f, 0));
    EXPECT_EQ(mesh.vertices[241], QVector3D(0, 0.5f, 0));
    for (int v = 1; v < 241; ++v) {
        const QVector3D& p = mesh.vertices[v];
        const QVector3D& n = mesh.normals[v];
        EXPECT_NEAR(std::sqrt(p.x() * p.x() + p.z() * p.z()), 0.5f, 1e-6f) << "vertex " << v;
        // Groups: bottom ring 1..60, side pairs 61..180, top ring 181..240.
        const bool side = v >= 61 && v <= 180;
        const bool top = v >= 181 || (side && (v - 61) % 2 == 1);
        EXPECT_EQ(p.y(), top ? 0.5f : -0.5f) << "vertex " << v;
        if (side) {
            EXPECT_EQ(n.y(), 0.0f) << "vertex " << v;
            EXPECT_EQ(n.x(), 2.0f * p.x()) << "vertex " << v;
            EXPECT_EQ(n.z(), 2.0f * p.z()) << "vertex " << v;
        } else {
            EXPECT_EQ(n, QVector3D(0, top ? 1.0f : -1.0f, 0)) << "vertex " << v;
        }
    }
    // Segment k sits at 6k degrees: the same (x, z) in the bottom ring, both
    // side vertices and the top ring.
    for (int k = 0; k < 60; ++k) {
        const QVector3D& b = mesh.vertices[1 + k];
        const double angle = std::atan2(double(b.z()), double(b.x()));
        EXPECT_NEAR(angleBetween(angle, k * M_PI / 30.0), 0.0, 1e-6) << "segment " << k;
        for (int v : {61 + 2 * k, 62 + 2 * k, 181 + k}) {
            EXPECT_EQ(mesh.vertices[v].x(), b.x()) << "vertex " << v;
            EXPECT_EQ(mesh.vertices[v].z(), b.z()) << "vertex " << v;
        }
    }
}

TEST(CylinderMesh, AnglesAreRoundedToFloatBeforeSineAndCosine)
{
    const MeshData mesh = Cylinder::meshData();
    // float(pi / 2) = 1.57079637050628662; cos of it is -4.37113900e-8,
    // so segment 15's x is 0.5 times that rather than 0.
    EXPECT_FLOAT_EQ(mesh.vertices[1 + 15].x(), -2.18556950e-8f);
    // float(pi) = 3.14159274101257324; sin of it is -8.74227766e-8.
    EXPECT_FLOAT_EQ(mesh.vertices[1 + 30].z(), -4.37113883e-8f);
    EXPECT_FLOAT_EQ(mesh.normals[61 + 2 * 15].x(), -4.37113900e-8f);
}

TEST(CylinderMesh, TriangleOrderAndWinding)
{
    const MeshData mesh = Cylinder::meshData();
    // First of the bottom cap, first of the side, first and last two of the top cap.
    const struct
    {
        int triangle;
        unsigned int a, b, c;
    } rows[] = {
        {0, 0, 2, 1},       {59, 0, 1, 60},     {60, 61, 63, 64},   {61, 61, 64, 62},
        {178, 179, 61, 62}, {179, 179, 62, 180}, {180, 240, 181, 182}, {238, 240, 239, 240}, {239, 240, 240, 241},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(mesh.indices[3 * r.triangle], r.a) << "triangle " << r.triangle;
        EXPECT_EQ(mesh.indices[3 * r.triangle + 1], r.b) << "triangle " << r.triangle;
        EXPECT_EQ(mesh.indices[3 * r.triangle + 2], r.c) << "triangle " << r.triangle;
    }
    // Clockwise seen from outside: the winding normal points inwards.
    for (int tri = 0; tri < 238; ++tri) {
        const QVector3D n = triangleNormal(mesh, tri);
        const QVector3D c = centroid(mesh, tri);
        QVector3D outward;
        if (tri < 60)
            outward = QVector3D(0, -1, 0);
        else if (tri < 180)
            outward = QVector3D(c.x(), 0, c.z());
        else
            outward = QVector3D(0, 1, 0);
        EXPECT_LT(QVector3D::dotProduct(n, outward), 0.0f) << "triangle " << tri;
    }
    EXPECT_EQ(triangleNormal(mesh, 238).length(), 0.0f);
    EXPECT_EQ(triangleNormal(mesh, 239).length(), 0.0f);
}

TEST(SphereMesh, CountsRadiiAndNormals)
{
    const MeshData mesh = Sphere::meshData();
    ASSERT_EQ(mesh.vertices.size(), 872);
    ASSERT_EQ(mesh.normals.size(), 872);
    ASSERT_EQ(mesh.indices.size(), 5220);
    checkIndicesCoverVertices(mesh);

    EXPECT_EQ(mesh.vertices[0], QVector3D(0, -0.5f, 0));
    EXPECT_EQ(mesh.vertices[871], QVector3D(0, 0.5f, 0));
    for (int v = 0; v < 872; ++v) {
        EXPECT_NEAR(mesh.vertices[v].length(), 0.5f, 1e-6f) << "vertex " << v;
        EXPECT_EQ(mesh.normals[v], mesh.vertices[v] / 0.5f) << "vertex " << v;
    }
    // Ring i (1..29) sits at y = -0.5 cos(6i degrees); vertex j at 12j degrees.
    for (int i = 1; i <= 29; ++i) {
        for (int j = 0; j < 30; ++j) {
            const QVector3D& p = mesh.vertices[1 + 30 * (i - 1) + j];
            EXPECT_NEAR(p.y(), -0.5 * std::cos(i * M_PI / 30.0), 1e-7) << "ring " << i << " j " << j;
            const double angle = std::atan2(double(p.z()), double(p.x()));
            EXPECT_NEAR(angleBetween(angle, j * M_PI / 15.0), 0.0, 1e-6) << "ring " << i << " j " << j;
        }
    }
    // Ring 15: float(pi / 2) = 1.57079637050628662, -cos of it is
    // +4.37113900e-8, so the equator lies that much (times 0.5) above y = 0.
    EXPECT_FLOAT_EQ(mesh.normals[1 + 30 * 14].y(), 4.37113900e-8f);
}

TEST(SphereMesh, TriangleOrderAndClockwiseWinding)
{
    const MeshData mesh = Sphere::meshData();
    const struct
    {
        int triangle;
        unsigned int a, b, c;
    } rows[] = {
        {0, 0, 2, 1},         {29, 0, 1, 30},         {30, 1, 2, 32},         {31, 1, 32, 31},
        {89, 30, 31, 60},     {1708, 840, 811, 841}, {1709, 840, 841, 870},  {1710, 871, 841, 842},  {1739, 871, 870, 841},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(mesh.indices[3 * r.triangle], r.a) << "triangle " << r.triangle;
        EXPECT_EQ(mesh.indices[3 * r.triangle + 1], r.b) << "triangle " << r.triangle;
        EXPECT_EQ(mesh.indices[3 * r.triangle + 2], r.c) << "triangle " << r.triangle;
    }
    for (int tri = 0; tri < 1740; ++tri)
        EXPECT_LT(QVector3D::dotProduct(triangleNormal(mesh, tri), centroid(mesh, tri)), 0.0f)
            << "triangle " << tri;
}

