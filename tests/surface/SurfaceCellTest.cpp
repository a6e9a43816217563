#include "surface/SurfacePolygonizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// One cell from (0,0,0) to (2,2,2): corner nodeABC sits at (2A, 2B, 2C) and
// has index A + 2B + 4C, so edge midpoints have integer coordinates.
namespace {

SurfacePolygonizer unitCell()
{
    return SurfacePolygonizer(BoundingBox(QVector3D(0, 0, 0), QVector3D(2, 2, 2)), 1, 1, 1);
}

int corner(int a, int b, int c) { return a + 2 * b + 4 * c; }

// Gives every node of the cell its value, and as gradient its position
// shifted by (1,1,1): the gradient is then affine in space, so the one
// interpolated at a cut point P is exactly P + (1,1,1).
void setCell(SurfacePolygonizer& cell, const float (&values)[8])
{
    for (int n = 0; n < 8; ++n)
        cell.setNodeSample(n, values[n], cell.nodePositions()[n] + QVector3D(1, 1, 1));
}

void expectNear(const QVector3D& actual, const QVector3D& expected, const char* what, int index)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6) << what << " " << index;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6) << what << " " << index;
    EXPECT_NEAR(actual.z(), expected.z(), 1e-6) << what << " " << index;
}

} // namespace

TEST(SurfaceTetrahedron, NoCornerAcrossZeroFromTheFirstEmitsNothing)
{
    const float cases[][4] = {
        {1, 2, 3, 4}, {-1, -2, -3, -4},          // one sign
        {0, 1, -1, 1}, {0, -1, -1, -1}, {0, 0, 0, 0}, // f0 = 0: nothing is apart
        {1, 0, 0, 0}, {-1, 0, 0, 0}, {1, 0, 2, 0}, // zeros are never apart
        {NAN, -1, 1, -1}, {1, NAN, NAN, NAN},     // NaN is neither side
    };
    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        SurfacePolygonizer cell = unitCell();
        const int tet[4] = {corner(0, 0, 0), corner(0, 1, 0), corner(1, 1, 0), corner(1, 1, 1)};
        for (int v = 0; v < 4; ++v)
            cell.setNodeSample(tet[v], cases[c][v], QVector3D(1, 0, 0));
        cell.polygonizeTetrahedron(tet[0], tet[1], tet[2], tet[3]);
        EXPECT_EQ(cell.vertexCount(), 0) << "case " << c;
        EXPECT_TRUE(cell.vertices().isEmpty()) << "case " << c;
    }
}

// Every case of the classification, with f0 of either sign. The corners on
// V0's side hold s*0.3 (V0) and s*0.7, the corners apart -s*0.1, so a cut
// lies 0.3/0.4 or 0.7/0.8 of the way from the corner on V0's side.
TEST(SurfaceTetrahedron, EachCaseEmitsItsTrianglesInOrder)
{
    struct Case {
        int apart;          // bit 4: V1, 2: V2, 1: V3
        int count;          // vertices
        int edges[6][2];    // each vertex on the edge between these corners
    };
    const Case cases[] = {
        {1, 3, {{3, 2}, {3, 1}, {3, 0}}},
        {2, 3, {{2, 0}, {2, 1}, {2, 3}}},
        {3, 6, {{0, 3}, {1, 3}, {1, 2}, {0, 3}, {1, 2}, {0, 2}}},
        {4, 3, {{1, 2}, {1, 0}, {1, 3}}},
        {5, 6, {{0, 1}, {2, 1}, {2, 3}, {0, 1}, {2, 3}, {0, 3}}},
        {6, 6, {{0, 2}, {3, 2}, {3, 1}, {0, 2}, {3, 1}, {0, 1}}},
        {7, 3, {{0, 1}, {0, 2}, {0, 3}}},
    };
    const int tet[4] = {corner(0, 0, 0), corner(0, 1, 0), corner(1, 1, 0), corner(1, 1, 1)};
    for (const Case& c : cases) {
        for (float s : {1.0f, -1.0f}) {
            SurfacePolygonizer cell = unitCell();
            float f[4] = {0.3f * s, 0, 0, 0};
            for (int v = 1; v < 4; ++v)
                f[v] = (c.apart & (8 >> v)) ? -0.1f * s : 0.7f * s;
            float values[8] = {5, 5, 5, 5, 5, 5, 5, 5};
            for (int v = 0; v < 4; ++v)
                values[tet[v]] = f[v];
            setCell(cell, values);

            cell.polygonizeTetrahedron(tet[0], tet[1], tet[2], tet[3]);

            const int label = c.apart * int(s);
            ASSERT_EQ(cell.vertexCount(), c.count) << "case " << label;
            for (int k = 0; k < c.count; ++k) {
                const int a = c.edges[k][0], b = c.edges[k][1];
                const QVector3D pa = cell.nodePositions()[tet[a]], pb = cell.nodePositions()[tet[b]];
                // Fraction of the way from a to b where the linear field is 0.
                const double t = double(f[a]) / (double(f[a]) - double(f[b]));
                const QVector3D expected = pa + float(t) * (pb - pa);
                expectNear(cell.vertices()[k], expected, "position, case", label * 10 + k);
                expectNear(cell.normals()[k], (expected + QVector3D(1, 1, 1)).normalized(),
                           "normal, case", label * 10 + k);
            }
        }
    }
}

TEST(SurfaceTetrahedron, CaseFourCutsAQuarterOfTheWayFromV1ToV0)
{
    // f0 = 0.3, f1 = -0.1, f2 and f3 positive: case 4, whose triangle
    // emitCornerTriangle(V1, V2, V0, V3) has its second vertex on the edge
    // from V1 to V0, at t = 0.1 / (0.3 + 0.1) = 0.25 from V1.
    SurfacePolygonizer cell(BoundingBox(QVector3D(0.1f, 0.2f, 0.3f), QVector3D(0.8f, 1.1f, 0.65f)), 1, 1, 1);
    const int V0 = corner(0, 0, 0), V1 = corner(0, 1, 0), V2 = corner(1, 1, 0), V3 = corner(1, 1, 1);
    cell.setNodeSample(V0, 0.3f, QVector3D(1, 0, 0));
    cell.setNodeSample(V1, -0.1f, QVector3D(0, 1, 0));
    cell.setNodeSample(V2, 0.6f, QVector3D(0, 0, 1));
    cell.setNodeSample(V3, 0.2f, QVector3D(0, 1, 1));
    cell.polygonizeTetrahedron(V0, V1, V2, V3);
    ASSERT_EQ(cell.vertexCount(), 3);
    const QVector3D p0 = cell.nodePositions()[V0], p1 = cell.nodePositions()[V1];
    expectNear(cell.vertices()[1], 0.75f * p1 + 0.25f * p0, "quarter point", 1);
    // Gradients (0,1,0) and (1,0,0) mixed 3 : 1, then normalised.
    expectNear(cell.normals()[1], QVector3D(0.25f, 0.75f, 0) / std::sqrt(0.625f), "normal", 1);
}

TEST(SurfaceTetrahedron, CutRoundsEachStepFromTheCornerNamedFirst)
{
    // Values and corners chosen so that cutting from the other end, or
    // keeping the product unrounded, changes the last bit of some
    // coordinate on each of the three edges.
    SurfacePolygonizer cell(BoundingBox(QVector3D(0.001f, 0.189f, 0.937f), QVector3D(0.633f, 0.639f, 0.993f)), 1, 1, 1);
    const int V[4] = {corner(0, 0, 0), corner(0, 1, 0), corner(1, 1, 0), corner(1, 1, 1)};
    const float f[4] = {0.3f, -0.13f, 0.61f, 0.17f};
    const QVector3D g[4] = {{0.3f, -0.7f, 0.2f}, {-0.4f, 0.9f, 0.1f}, {0.11f, 0.5f, -0.3f}, {0.7f, 0.05f, 0.6f}};
    for (int v = 0; v < 4; ++v)
        cell.setNodeSample(V[v], f[v], g[v]);

    cell.polygonizeTetrahedron(V[0], V[1], V[2], V[3]);

    // Case 4: emitCornerTriangle(V1, V2, V0, V3) cuts from V1 to V2, V0, V3.
    ASSERT_EQ(cell.vertexCount(), 3);
    const int ends[3] = {2, 0, 3};
    for (int k = 0; k < 3; ++k) {
        const int a = 1, b = ends[k];
        const QVector3D pa = cell.nodePositions()[V[a]], pb = cell.nodePositions()[V[b]];
        // t = -fa / (fb - fa); P = pa + t (pb - pa); every step a float.
        const float difference = f[b] - f[a];
        const float t = -f[a] / difference;
        float position[3], gradient[3];
        for (int axis = 0; axis < 3; ++axis) {
            const float dp = pb[axis] - pa[axis];
            const float step = t * dp;
            position[axis] = pa[axis] + step;
            const float dg = g[b][axis] - g[a][axis];
            const float gradientStep = t * dg;
            gradient[axis] = g[a][axis] + gradientStep;
        }
        QVector3D normal(gradient[0], gradient[1], gradient[2]);
        normal.normalize();
        EXPECT_EQ(cell.vertices()[k], QVector3D(position[0], position[1], position[2])) << "vertex " << k;
        EXPECT_EQ(cell.normals()[k], normal) << "normal " << k;
        EXPECT_NEAR(cell.normals()[k].length(), 1.0f, 1e-6f) << "normal " << k;
    }
}

TEST(SurfaceTetrahedron, ZeroInterpolatedGradientGivesZeroNormal)
{
    SurfacePolygonizer cell = unitCell();
    // Case 7 on V0 = node000: all three cuts at midpoints (values +1 / -1).
    // Edge 0-1 has opposite gradients, which cancel at the midpoint.
    cell.setNodeSample(corner(0, 0, 0), 1, QVector3D(2, 0, 0));
    cell.setNodeSample(corner(0, 1, 0), -1, QVector3D(-2, 0, 0));
    cell.setNodeSample(corner(1, 1, 0), -1, QVector3D(2, 4, 0));   // mid (2, 2, 0) -> (0.707, 0.707, 0)
    cell.setNodeSample(corner(1, 1, 1), -1, QVector3D(0, 0, 0));   // mid (1, 0, 0)
    cell.polygonizeTetrahedron(corner(0, 0, 0), corner(0, 1, 0), corner(1, 1, 0), corner(1, 1, 1));
    ASSERT_EQ(cell.vertexCount(), 3);
    EXPECT_EQ(cell.normals()[0], QVector3D(0, 0, 0));
    expectNear(cell.normals()[1], QVector3D(1, 1, 0) / std::sqrt(2.0f), "normal", 1);
    expectNear(cell.normals()[2], QVector3D(1, 0, 0), "normal", 2);
}

TEST(SurfaceTetrahedron, ZeroOnTheFirstSideGivesDegenerateTriangle)
{
    // f = (1, 0, -1, -1): case 3, quad (V0, V1, V2, V3). V1 is 0, so both
    // cuts from it fall on it; the first triangle (ad, bd, bc) collapses.
    SurfacePolygonizer cell = unitCell();
    const int tet[4] = {corner(0, 0, 0), corner(0, 1, 0), corner(1, 1, 0), corner(1, 1, 1)};
    const float f[4] = {1, 0, -1, -1};
    for (int v = 0; v < 4; ++v)
        cell.setNodeSample(tet[v], f[v], QVector3D(0, 0, 1));
    cell.polygonizeTetrahedron(tet[0], tet[1], tet[2], tet[3]);
    ASSERT_EQ(cell.vertexCount(), 6);
    const QVector3D p1(0, 2, 0);
    const QVector3D expected[6] = {{1, 1, 1}, p1, p1, {1, 1, 1}, p1, {1, 1, 0}};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(cell.vertices()[k], expected[k]) << "vertex " << k;
}

TEST(SurfaceCell, LoneLowCornerGivesSixTrianglesAtEdgeMidpoints)
{
    SurfacePolygonizer cell = unitCell();
    setCell(cell, {1, -1, -1, -1, -1, -1, -1, -1});
    cell.polygonizeCell(0, 0, 0);
    // Case 7 in every tetrahedron: midpoints of node000-V1, -V2, -V3, with
    // the midpoint of node000-nodeABC at (A, B, C).
    const QVector3D expected[18] = {
        {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, // 000 010 110 111
        {1, 1, 0}, {1, 0, 0}, {1, 1, 1}, // 000 110 100 111
        {0, 1, 1}, {0, 1, 0}, {1, 1, 1}, // 000 011 010 111
        {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, // 000 001 011 111
        {1, 0, 1}, {0, 0, 1}, {1, 1, 1}, // 000 101 001 111
        {1, 0, 0}, {1, 0, 1}, {1, 1, 1}, // 000 100 101 111
    };
    ASSERT_EQ(cell.vertexCount(), 18);
    for (int k = 0; k < 18; ++k) {
        EXPECT_EQ(cell.vertices()[k], expected[k]) << "vertex " << k;
        expectNear(cell.normals()[k], (expected[k] + QVector3D(1, 1, 1)).normalized(), "normal", k);
    }
}

TEST(SurfaceCell, HalfHeightSplitGivesEightTrianglesAtMidZ)
{
    SurfacePolygonizer cell = unitCell();
    // Corners with C = 0 positive, C = 1 negative.
    setCell(cell, {1, 1, 1, 1, -1, -1, -1, -1});
    cell.polygonizeCell(0, 0, 0);
    const QVector3D expected[24] = {
        // Tetrahedron 1 (000 010 110 111), case 1: from 111 to 110, 010, 000.
        {2, 2, 1}, {1, 2, 1}, {1, 1, 1},
        // 2 (000 110 100 111), case 1: from 111 to 100, 110, 000.
        {2, 1, 1}, {2, 2, 1}, {1, 1, 1},
        // 3 (000 011 010 111), case 5: quad (000, 010, 111, 011).
        {0, 1, 1}, {0, 2, 1}, {1, 2, 1}, {0, 1, 1}, {1, 2, 1}, {1, 1, 1},
        // 4 (000 001 011 111), case 7: from 000 to 001, 011, 111.
        {0, 0, 1}, {0, 1, 1}, {1, 1, 1},
        // 5 (000 101 001 111), case 7: from 000 to 101, 001, 111.
        {1, 0, 1}, {0, 0, 1}, {1, 1, 1},
        // 6 (000 100 101 111), case 3: quad (000, 100, 101, 111).
        {1, 1, 1}, {2, 1, 1}, {2, 0, 1}, {1, 1, 1}, {2, 0, 1}, {1, 0, 1},
    };
    ASSERT_EQ(cell.vertexCount(), 24);
    for (int k = 0; k < 24; ++k)
        EXPECT_EQ(cell.vertices()[k], expected[k]) << "vertex " << k;
}

TEST(SurfaceCell, CellWithoutCrossingFromLowCornerEmitsNothing)
{
    const float cases[][8] = {
        {1, 1, 1, 1, 1, 1, 1, 1},
        {-1, -2, -3, -4, -5, -6, -7, -8},
        {0, 1, -1, 1, -1, 1, -1, 1}, // node000 on the surface: nothing is apart
        {1, 0, 0, 0, 0, 0, 0, 0},
        {-1, 0, -1, 0, -1, 0, -1, 0},
    };
    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        SurfacePolygonizer cell = unitCell();
        setCell(cell, cases[c]);
        cell.polygonizeCell(0, 0, 0);
        EXPECT_EQ(cell.vertexCount(), 0) << "case " << c;
    }
}

TEST(SurfaceCell, AnyOppositeCornerIsFound)
{
    // Only node111's sign differs from the others in each cell of a 2x2x2
    // grid: cell (i,j,k)'s corners must come from its own nodes.
    SurfacePolygonizer grid(BoundingBox(QVector3D(0, 0, 0), QVector3D(2, 2, 2)), 2, 2, 2);
    for (int n = 0; n < grid.nodeCount(); ++n)
        grid.setNodeSample(n, 1.0f, QVector3D(0, 0, 1));
    grid.setNodeSample(grid.nodeIndex(2, 2, 2), -1.0f, QVector3D(0, 0, 1));
    for (unsigned k = 0; k < 2; ++k)
        for (unsigned j = 0; j < 2; ++j)
            for (unsigned i = 0; i < 2; ++i) {
                grid.clearTriangles();
                grid.polygonizeCell(i, j, k);
                // Only cell (1,1,1) holds node (2,2,2); there all six
                // tetrahedra share the edge to node111 (case 1 in each).
                const int expected = (i == 1 && j == 1 && k == 1) ? 18 : 0;
                EXPECT_EQ(grid.vertexCount(), expected) << "cell " << i << j << k;
            }
}
