/*
 * Checks the grid's node numbering, spacing and sampling, then the length of its output arrays,
 * against numbers that can be worked out by hand. The first three tests read a freshly built grid,
 * and the fourth runs a pass over a field whose value encodes the position. The last two fill the
 * output, once by appending triangles directly and once by repeated passes over one object. Node
 * index, stored position, value and gradient must all share one order, and array length is checked
 * apart from vertex count.
 */
#include "surface/SurfacePolygonizer.h"
#include "tests/surface/SurfaceTestFields.h"

#include "tests/support/ScopedThreadCount.h"

#include <gtest/gtest.h>


namespace {

BoundingBox fluidBox() { return BoundingBox(QVector3D(-0.6f, -0.6f, -0.6f), QVector3D(0.6f, 0.6f, 0.6f)); }

} // namespace

TEST(SurfaceGrid, NodeIndexRunsXThenYThenZ)
{
    SurfacePolygonizer cubic(fluidBox(), 30, 30, 30);
    // Three different cell counts, because in the cubic grid swapped axis factors would give the
    // same index.
    SurfacePolygonizer uneven(fluidBox(), 3, 4, 5);
    struct Case {
        const SurfacePolygonizer* grid;
        unsigned x, y, z;
        int index;
    };
    const Case cases[] = {
        {&cubic, 0, 0, 0, 0},
        {&cubic, 1, 0, 0, 1},
        {&cubic, 0, 1, 0, 31},
        {&cubic, 0, 0, 1, 961},           // 31 * 31
        {&cubic, 2, 3, 4, 3939},          // 2 + 3 * 31 + 4 * 961
        {&cubic, 30, 30, 30, 29790},      // 31^3 - 1
        {&uneven, 1, 1, 1, 25},           // 1 + 4 * (1 + 5 * 1)
        {&uneven, 3, 4, 5, 119},          // 4 * 5 * 6 - 1
    };
    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; ++c)
        EXPECT_EQ(cases[c].grid->nodeIndex(cases[c].x, cases[c].y, cases[c].z), cases[c].index) << "case " << c;
    // Nodes number one more than cells on each axis: 31^3 = 29791 here, 4 * 5 * 6 = 120 for the
    // uneven grid.
    EXPECT_EQ(cubic.nodeCount(), 29791);
    EXPECT_EQ(cubic.nodeValues().size(), 29791);
    EXPECT_EQ(cubic.nodeGradients().size(), 29791);
    EXPECT_EQ(uneven.nodeCount(), 120);
}

TEST(SurfaceGrid, CellSizeIsQuotientRoundedToFloat)
{
    SurfacePolygonizer grid(fluidBox(), 30, 30, 30);
    // 0.6f - -0.6f is exactly 1.2f; the quotient is rounded once.
    const float size = 1.2f / 30.0f;
    EXPECT_EQ(grid.cellSize(), QVector3D(size, size, size));
    // 1.2f lies slightly above 1.2, enough for the quotient to round to a float above 0.04f, so a
    // cell size of 0.04f would fail.
    EXPECT_GT(grid.cellSize().x(), 0.04f);
    EXPECT_EQ(grid.nodePosition(30, 0, 15), QVector3D(0.6f, -0.6f, 0.0f));
    EXPECT_EQ(grid.nodePositions()[grid.nodeCount() - 1], QVector3D(0.6f, 0.6f, 0.6f));
    EXPECT_EQ(grid.nodePositions()[0], QVector3D(-0.6f, -0.6f, -0.6f));
}

TEST(SurfaceGrid, NodePositionsAreStoredInIndexOrder)
{
    // Extents 3, 1 and 0.7 over 3, 4 and 5 cells give spacings 1, 0.25 and 0.14, so a mixed-up
    // axis shows.
    const QVector3D low(-1.0f, 0.5f, 2.0f), high(2.0f, 1.5f, 2.7f);
    SurfacePolygonizer grid(BoundingBox(low, high), 3, 4, 5);
    for (unsigned z = 0; z <= 5; ++z)
        for (unsigned y = 0; y <= 4; ++y)
            for (unsigned x = 0; x <= 3; ++x) {
                const QVector3D stored = grid.nodePositions()[grid.nodeIndex(x, y, z)];
                EXPECT_EQ(stored, grid.nodePosition(x, y, z)) << x << " " << y << " " << z;
                // low + (x, y, z) * (high - low) / (3, 4, 5), within rounding.
                EXPECT_NEAR(stored.x(), -1.0 + x * 3.0 / 3, 1e-6) << x;
                EXPECT_NEAR(stored.y(), 0.5 + y * 1.0 / 4, 1e-6) << y;
                // The 0.14 step has no exact float and floats from 2 to 4 are 2.4e-7 apart, so z
                // rounds more than x and y, whose steps are exact.
                EXPECT_NEAR(stored.z(), 2.0 + z * 0.7 / 5, 2e-6) << z;
            }
}

TEST(SurfaceGrid, SamplingVisitsEveryNodeAtItsPosition)
{
    for (int threads : {1, 2, 3}) {
        // Needs a name: an unnamed temporary would be destroyed before the grid is built.
        const ScopedThreadCount count(threads);
        SurfacePolygonizer grid(fluidBox(), 7, 5, 9);
        // The temporary field is gone after this statement, so the checks below read only what the
        // grid stored.
        grid.extractSurface(CoordinateField());
        for (int n = 0; n < grid.nodeCount(); ++n) {
            const QVector3D p = grid.nodePositions()[n];
            // Repeats the field's own formula in the same order, which is what allows an exact
            // comparison.
            ASSERT_EQ(grid.nodeValues()[n], p.x() + 10.0f * p.y() + 100.0f * p.z())
                << "node " << n << ", threads " << threads;
            ASSERT_EQ(grid.nodeGradients()[n], p) << "node " << n << ", threads " << threads;
        }
    }
}

TEST(SurfaceOutput, ArraysGrowBy192VerticesWhenFull)
{
    // The cell counts play no part here, since triangles are appended without a pass.
    SurfacePolygonizer grid(fluidBox(), 1, 1, 1);
    // Triangles appended so far -> array length: 3 * n rounded up to 192.
    const struct { int triangles; int length; } steps[] = {{1, 192}, {64, 192}, {65, 384}, {128, 384}, {129, 576}};
    // Carries over between steps, so a single grid grows through 192, 384 and 576. 64 triangles
    // fill 192 entries exactly, and the 65th forces the next block.
    int appended = 0;
    for (const auto& step : steps) {
        for (; appended < step.triangles; ++appended) {
            // The triangle's number goes into its vertices and normals, so an entry moved or lost
            // in growth can be recognised.
            const float a = float(appended);
            grid.appendTriangle(QVector3D(a, 0, 0), QVector3D(a, 1, 0), QVector3D(a, 2, 0),
                                QVector3D(0, a, 0), QVector3D(0, a, 1), QVector3D(0, a, 2));
        }
        EXPECT_EQ(grid.vertexCount(), 3 * step.triangles);
        EXPECT_EQ(grid.vertices().size(), step.length) << step.triangles << " triangles";
        EXPECT_EQ(grid.normals().size(), step.length) << step.triangles << " triangles";
    }
    // Earlier entries survive growth; the tail beyond the count is zero.
    EXPECT_EQ(grid.vertices()[3 * 100 + 2], QVector3D(100, 2, 0));
    EXPECT_EQ(grid.normals()[3 * 100 + 1], QVector3D(0, 100, 1));
    // 129 triangles use entries 0 to 386, so 387 is the first unused one.
    EXPECT_EQ(grid.vertices()[3 * 129], QVector3D(0, 0, 0));
}

TEST(SurfaceOutput, ArraysKeepTheirLargestSizeBetweenPasses)
{
    // Unit cells, 3 x 4 x 2 of them.
    SurfacePolygonizer grid(BoundingBox(QVector3D(0, 0, 0), QVector3D(3, 4, 2)), 3, 4, 2);
    // Runs only the second field, as a reference without leftovers from an earlier pass.
    SurfacePolygonizer fresh(BoundingBox(QVector3D(0, 0, 0), QVector3D(3, 4, 2)), 3, 4, 2);

    // The plane z = 0.5 cuts the 12 lower cells, 8 triangles each:
    // 288 vertices, arrays of 2 * 192.
    const SlabField slab(0.5f);
    grid.extractSurface(slab);
    ASSERT_EQ(grid.vertexCount(), 288);
    EXPECT_EQ(grid.vertices().size(), 384);
    EXPECT_EQ(grid.normals().size(), 384);
    // The field is 0.5 at z = 0 and -0.5 at z = 1, so the cut falls midway, at exactly 0.5.
    for (int k = 0; k < 288; ++k)
        ASSERT_EQ(grid.vertices()[k].z(), 0.5f) << "vertex " << k;
    // A copy, because the next pass overwrites the front of the array. QVector detaches on write,
    // so this one keeps the first result.
    const QVector<QVector3D> slabVertices = grid.vertices();

    // Only nodes (0, y, 0) inside: cells (0, j, 0), j = 0..3, with node000
    // and node010 inside give 2+1+2+1+1+1 = 8 triangles each: 96 vertices.
    const CornerField edge(0.5f, 0.5f);
    grid.extractSurface(edge);
    fresh.extractSurface(edge);
    ASSERT_EQ(grid.vertexCount(), 96);
    // 96 vertices would fit in 192 entries, as in the fresh grid, but the length stays at 384.
    // Only the vertex count tells which entries are current.
    EXPECT_EQ(grid.vertices().size(), 384);
    EXPECT_EQ(grid.normals().size(), 384);
    EXPECT_EQ(fresh.vertices().size(), 192);
    for (int k = 0; k < 96; ++k) {
        ASSERT_EQ(grid.vertices()[k], fresh.vertices()[k]) << "vertex " << k;
        ASSERT_EQ(grid.normals()[k], fresh.normals()[k]) << "normal " << k;
    }
    // Stale entries behind the count stay as the first pass left them.
    EXPECT_EQ(grid.vertices()[200], slabVertices[200]);

    // Back to the plane: the same 288 vertices again, nothing grows.
    grid.extractSurface(slab);
    ASSERT_EQ(grid.vertexCount(), 288);
    EXPECT_EQ(grid.vertices().size(), 384);
    for (int k = 0; k < 288; ++k)
        ASSERT_EQ(grid.vertices()[k], slabVertices[k]) << "vertex " << k;
}
