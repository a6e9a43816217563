#include "Geometry/ExampleMeshes.h"
#include "Geometry/MeshBuilder.h"
#include "Geometry/OccupancyGrid.h"

#include <gtest/gtest.h>

#include <QQuaternion>

#include <random>

namespace {

OccupancyGrid gridOf(const TriangleMesh& mesh, int cells)
{
    // The brute-force winding number decides each region.
    return OccupancyGrid(mesh, mesh.boundingBox(), cells, 1e-6f,
                         [&mesh](const QVector3D& p) { return mesh.windingNumber(p) > 0.5; });
}

} // namespace

// Cells that claim a side must be on it everywhere: random points in them,
// checked against the winding number, including points near the surface.
TEST(OccupancyGrid, CellsThatClaimASideHoldOnlyThatSide)
{
    const struct
    {
        const char* name;
        TriangleMesh mesh;
    } shapes[] = {
        { "sphere", MeshBuilder::sphere(20, 40) },
        { "cube", MeshBuilder::cube(2) },
        { "bowl", ExampleMeshes::bowl() },
        { "hourglass", ExampleMeshes::hourglass() },
    };
    std::mt19937 generator(3);
    std::uniform_real_distribution<float> coordinate(-0.55f, 0.55f);
    for (const auto& shape : shapes) {
        const OccupancyGrid grid = gridOf(shape.mesh, 32);
        int claimed = 0;
        for (int i = 0; i < 3000; ++i) {
            const QVector3D p(coordinate(generator), coordinate(generator), coordinate(generator));
            const OccupancyGrid::Cell cell = grid.cellAt(p);
            if (cell == OccupancyGrid::Surface)
                continue;
            ++claimed;
            ASSERT_EQ(cell == OccupancyGrid::Inside, shape.mesh.windingNumber(p) > 0.5) << shape.name << " case " << i;
        }
        EXPECT_GT(claimed, 1500) << shape.name;
        EXPECT_GT(grid.count(OccupancyGrid::Inside), 0u) << shape.name;
        EXPECT_GT(grid.count(OccupancyGrid::Surface), 0u) << shape.name;
    }
}

TEST(OccupancyGrid, ClearSegmentsCrossNoTriangle)
{
    // Brute force: a segment the grid calls clear meets no triangle, and
    // segments far from the surface are called clear.
    const TriangleMesh mesh = MeshBuilder::sphere(16, 32);
    const OccupancyGrid grid = gridOf(mesh, 32);
    std::mt19937 generator(12);
    std::uniform_real_distribution<float> coordinate(-0.6f, 0.6f);
    std::normal_distribution<float> gaussian;
    int clear = 0;
    for (int i = 0; i < 3000; ++i) {
        const QVector3D a(coordinate(generator), coordinate(generator), coordinate(generator));
        const QVector3D b = a + 0.05f * QVector3D(gaussian(generator), gaussian(generator), gaussian(generator));
        if (!grid.segmentIsClear(a, b))
            continue;
        ++clear;
        // No crossing: both ends on the same side, and every point between
        // them too, sampled finely.
        const double first = mesh.windingNumber(a);
        for (int k = 1; k <= 16; ++k)
            ASSERT_NEAR(mesh.windingNumber(a + (k / 16.0f) * (b - a)), first, 1e-6) << "case " << i << " at " << k;
    }
    EXPECT_GT(clear, 300);
    // The centre lies some 13 cells from the surface.
    EXPECT_TRUE(grid.segmentIsClear(QVector3D(0, 0, 0), QVector3D(0.05f, 0, 0)));
    EXPECT_FALSE(grid.segmentIsClear(QVector3D(0.49f, 0, 0), QVector3D(0.45f, 0, 0)));
}

TEST(OccupancyGrid, EveryCellTheSurfacePassesThroughIsASurfaceCell)
{
    // Points on the triangles must fall in surface cells, whatever side
    // their neighbours are on.
    const TriangleMesh mesh = ExampleMeshes::hourglass();
    const OccupancyGrid grid = gridOf(mesh, 40);
    std::mt19937 generator(8);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (size_t t = 0; t < mesh.triangles.size(); ++t)
        for (int k = 0; k < 4; ++k) {
            float a = unit(generator), b = unit(generator);
            if (a + b > 1.0f) {
                a = 1.0f - a;
                b = 1.0f - b;
            }
            const TriangleMesh::Triangle& tri = mesh.triangles[t];
            const QVector3D& v0 = mesh.vertices[tri[0]];
            const QVector3D p = v0 + a * (mesh.vertices[tri[1]] - v0) + b * (mesh.vertices[tri[2]] - v0);
            ASSERT_EQ(grid.cellAt(p), OccupancyGrid::Surface) << "triangle " << t << " case " << k;
        }
}

TEST(OccupancyGrid, CubeOnCellBordersCountsTheCellsOnBothSides)
{
    // Side 1 in 10 cells, plus one of air on each side. The faces lie on
    // cell borders, so the cells on both sides of each face are surface
    // cells: 8^3 inside, 12^3 - 8^3 surface, none outside.
    const OccupancyGrid grid = gridOf(MeshBuilder::cube(1), 10);
    EXPECT_EQ(grid.cellsX(), 12);
    EXPECT_EQ(grid.cellsY(), 12);
    EXPECT_EQ(grid.cellsZ(), 12);
    EXPECT_EQ(grid.count(OccupancyGrid::Inside), 512u);
    EXPECT_EQ(grid.count(OccupancyGrid::Surface), 1728u - 512u);
    EXPECT_EQ(grid.count(OccupancyGrid::Outside), 0u);
    EXPECT_EQ(grid.cellAt(QVector3D(0.0f, 0.0f, 0.0f)), OccupancyGrid::Inside);
    EXPECT_EQ(grid.cellAt(QVector3D(0.55f, 0.0f, 0.0f)), OccupancyGrid::Surface);
    EXPECT_EQ(grid.cellAt(QVector3D(0.45f, 0.0f, 0.0f)), OccupancyGrid::Surface);
    // Beyond the lattice, and at no place at all, is outside.
    EXPECT_EQ(grid.cellAt(QVector3D(5.0f, 0.0f, 0.0f)), OccupancyGrid::Outside);
    EXPECT_EQ(grid.cellAt(QVector3D(NAN, 0.0f, 0.0f)), OccupancyGrid::Outside);
}

TEST(OccupancyGrid, ALongTiltedRodMarksOnlyTheCellsAlongIt)
{
    // A rod 1 long and 0.02 thick along the diagonal, of 8-sided slivers
    // the rod's length: their boxes fill the lattice, the rod a thin tube.
    TriangleMesh rod = MeshBuilder::revolve({ { 0, -0.5 }, { 0.01, -0.5 }, { 0.01, 0.5 }, { 0, 0.5 } }, 8);
    const QQuaternion turn = QQuaternion::rotationTo(QVector3D(0, 1, 0), QVector3D(1, 1, 1).normalized());
    for (QVector3D& v : rod.vertices)
        v = turn.rotatedVector(v);
    const OccupancyGrid grid = gridOf(rod, 64);
    const size_t all = size_t(grid.cellsX()) * size_t(grid.cellsY()) * size_t(grid.cellsZ());
    // The tube is about 64 * sqrt(3) cells long and a few cells across.
    EXPECT_LT(grid.count(OccupancyGrid::Surface), all / 20);
}
