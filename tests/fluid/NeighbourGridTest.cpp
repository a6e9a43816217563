/*
 * Checks the grid that narrows a particle's neighbour search to nearby cells. One half covers
 * geometry: the cells listed around a cell must include every cell that could hold a point closer
 * than h, and a point on or beyond the box must still map to a valid cell. The other half covers
 * the particle lists of the cells, whose order changes when an entry is removed. Each test builds
 * its own grid over the same box, of edge 1.2, so no state passes between them.
 */
#include "fluid/NeighbourGrid.h"

#include <gtest/gtest.h>

#include <QSet>

#include <random>

namespace {

const BoundingBox fluidBox(QVector3D(-0.6f, -0.6f, -0.6f), QVector3D(0.6f, 0.6f, 0.6f));

QVector<int> listOf(const NeighbourGrid& grid, int cell)
{
    return grid.particlesInCell(cell);
}

} // namespace

TEST(NeighbourGrid, InteriorCellHas117NeighboursAndCornerCell26)
{
    // Cell size 1.2 / 20 = 0.06, h = 0.09: reach 2; the 8 cells two away on
    // every axis (gap sqrt(3) 0.06 = 0.104) drop out of 125, 1 of 27 at a corner.
    NeighbourGrid grid(fluidBox, 20, 20, 20, 0.09f);
    EXPECT_EQ(grid.neighbourCells(grid.cellIndex(10u, 10u, 10u)).size(), 117);
    EXPECT_EQ(grid.neighbourCells(grid.cellIndex(0u, 0u, 0u)).size(), 26);
    EXPECT_EQ(grid.neighbourCells(grid.cellIndex(19u, 19u, 19u)).size(), 26);
    // A face cell: 3 x 5 x 5 candidates minus the 4 far corners -> 71.
    EXPECT_EQ(grid.neighbourCells(grid.cellIndex(0u, 10u, 10u)).size(), 71);
}

TEST(NeighbourGrid, NeighbourListsHoldTheirOwnCellAndAreSymmetric)
{
    // Unequal counts give cells of 0.1, 0.133 and 0.171, so mixed-up axes would show. With h =
    // 0.13 the reach is 2 cells on x, where the gap of one cell is 0.1, but only 1 on y and z.
    NeighbourGrid grid(fluidBox, 12, 9, 7, 0.13f);
    const int cells = grid.cellCount();
    ASSERT_EQ(cells, 12 * 9 * 7);
    QVector<QSet<int>> sets(cells);
    for (int c = 0; c < cells; ++c) {
        const QVector<int>& list = grid.neighbourCells(c);
        // The set drops duplicates, so a cell listed twice leaves it smaller than the list.
        sets[c] = QSet<int>(list.begin(), list.end());
        EXPECT_EQ(sets[c].size(), list.size()) << "duplicate in cell " << c;
        EXPECT_TRUE(sets[c].contains(c)) << "cell " << c;
    }
    for (int a = 0; a < cells; ++a)
        for (const int b : sets[a])
            EXPECT_TRUE(sets[b].contains(a)) << a << " lists " << b << " but not back";
}

TEST(NeighbourGrid, NoPairCloserThanHIsMissed)
{
    struct Case { unsigned cells; float h; };
    // In each case h is larger than a cell (0.09 against 0.06, 0.06 against 0.03, 0.2 against
    // 0.171, 0.05 against 0.04), so looking only at the 27 adjoining cells would not be enough.
    const Case cases[] = { { 20, 0.09f }, { 40, 0.06f }, { 7, 0.2f }, { 30, 0.05f } };
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-0.6f, 0.6f);
    for (size_t k = 0; k < sizeof(cases) / sizeof(cases[0]); ++k) {
        NeighbourGrid grid(fluidBox, cases[k].cells, cases[k].cells, cases[k].cells, cases[k].h);
        QVector<QVector3D> points;
        for (int i = 0; i < 1500; ++i)
            points.append(QVector3D(coordinate(random), coordinate(random), coordinate(random)));
        const float h2 = cases[k].h * cases[k].h;
        int pairs = 0;
        for (int i = 0; i < points.size(); ++i) {
            // Checks by brute force: whatever the distance test over all points finds within h of
            // point i must lie in a cell listed around i's own.
            const QVector<int>& around = grid.neighbourCells(grid.cellIndex(points[i]));
            for (int j = 0; j < points.size(); ++j) {
                if ((points[i] - points[j]).lengthSquared() >= h2)
                    continue;
                ++pairs;
                ASSERT_TRUE(around.contains(grid.cellIndex(points[j])))
                    << "case " << k << ": points " << i << " and " << j;
            }
        }
        // Each point also meets itself at distance 0, which alone makes 1500 pairs; only a count
        // above that shows that distinct points came within h.
        EXPECT_GT(pairs, points.size()) << "case " << k << " tested no real pairs";
    }
}

TEST(NeighbourGrid, CellIndexOfCornersInteriorAndOutsidePoints)
{
    NeighbourGrid grid(fluidBox, 20, 20, 20, 0.09f);
    const float cell = 1.2f / 20.0f;
    struct Case { QVector3D point; int expected; };
    // The index is x + 20 (y + 20 z). The far corner lies on the upper faces and belongs to the
    // last cell of each axis: 19 + 20 (19 + 20 19) = 7999. A point 2.5 cells in on z alone is in
    // layer 2: 20 20 2 = 800.
    const Case cases[] = {
        { QVector3D(-0.6f, -0.6f, -0.6f), 0 },
        { QVector3D(0.6f, 0.6f, 0.6f), 7999 },
        // (3.5, 7.5, 12.5) cells in: 3 + 20 (7 + 20 12) = 4943
        { QVector3D(-0.6f + 3.5f * cell, -0.6f + 7.5f * cell, -0.6f + 12.5f * cell), 4943 },
        // Less than a cell below on x, inside on y (cell 1): 0 + 20 1 = 20
        { QVector3D(-0.6f - 0.5f * cell, -0.6f + 1.5f * cell, -0.6f), 20 },
        // A whole cell and more below clamps to the first cell, not the last.
        { QVector3D(-0.6f - cell, -0.6f, -0.6f), 0 },
        { QVector3D(-0.6f, -0.6f - 3.0f * cell, -0.6f + 2.5f * cell), 800 },
        { QVector3D(-5.0f, -5.0f, -5.0f), 0 },
        // Beyond the upper faces: last cell per axis, 19 + 20 (0 + 20 19) = 7619
        { QVector3D(0.9f, -0.6f, 3.0f), 7619 },
    };
    for (size_t k = 0; k < sizeof(cases) / sizeof(cases[0]); ++k)
        EXPECT_EQ(grid.cellIndex(cases[k].point), cases[k].expected) << "case " << k;
}

TEST(NeighbourGrid, RemoveMovesLastEntryIntoTheGap)
{
    struct Case { int removed; QVector<int> expected; };
    // The list starts as 4, 9, 12. Removing 4 puts 12 in first place, removing 9 puts it in
    // second, and removing 12 itself only shortens the list.
    const Case cases[] = {
        { 4, { 12, 9 } },
        { 9, { 4, 12 } },
        { 12, { 4, 9 } },
        { 7, { 4, 9, 12 } }, // not in the list: nothing changes
    };
    for (size_t k = 0; k < sizeof(cases) / sizeof(cases[0]); ++k) {
        NeighbourGrid grid(fluidBox, 4, 4, 4, 0.3f);
        grid.addParticle(5, 4);
        grid.addParticle(5, 9);
        grid.addParticle(5, 12);
        // The same particle number in a second cell shows that a removal touches only the cell it
        // names.
        grid.addParticle(6, 4);
        grid.removeParticle(5, cases[k].removed);
        // QVector's comparison depends on order, so this also checks where the moved entry landed.
        EXPECT_EQ(listOf(grid, 5), cases[k].expected) << "case " << k;
        EXPECT_EQ(listOf(grid, 6), QVector<int>({ 4 })) << "case " << k;
    }
}

TEST(NeighbourGrid, RemoveFromEmptyCellChangesNothing)
{
    NeighbourGrid grid(fluidBox, 4, 4, 4, 0.3f);
    // An empty cell has no last entry to move, so the removal has to end without touching the
    // list.
    grid.removeParticle(3, 1);
    EXPECT_TRUE(grid.particlesInCell(3).isEmpty());
}
