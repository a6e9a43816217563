#include "fluid/BoundaryGrid.h"
#include "fluid/NeighbourGrid.h"

#include <gtest/gtest.h>

#include <QSet>

#include <random>
#include <vector>

namespace {

const BoundingBox box(QVector3D(-0.6f, -0.6f, -0.6f), QVector3D(0.6f, 0.6f, 0.6f));

// The points each cell's walk visits must be those in its neighbour cells:
// a walk skipped where a point lies in reach leaves a wall out of the
// liquid's density.
void expectWalksFindExactlyTheNeighbourCellsPoints(const NeighbourGrid& grid, const BoundaryGrid& walls,
                                                   const std::vector<QVector3D>& points)
{
    for (int cell = 0; cell < grid.cellCount(); ++cell) {
        const QVector<int>& near = grid.neighbourCells(cell);
        const QSet<int> nearCells(near.begin(), near.end());
        int expected = 0;
        for (const QVector3D& p : points)
            expected += nearCells.contains(grid.cellIndex(p)) ? 1 : 0;
        int visited = 0;
        walls.forEachRange(cell, [&](int first, int end) { visited += end - first; });
        ASSERT_EQ(visited, expected) << "cell " << cell;
    }
}

std::vector<QVector3D> pointsIn(std::mt19937& random, const QVector3D& low, const QVector3D& high, int count)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<QVector3D> points;
    for (int k = 0; k < count; ++k)
        points.push_back(low + (high - low) * QVector3D(unit(random), unit(random), unit(random)));
    return points;
}

} // namespace

// A patch of wall in one corner, then (as the moving ball is placed again
// each step) a patch elsewhere in the same grid: the cells out of reach
// walk nothing, and none in reach is skipped, before or after the move.
TEST(BoundaryGrid, WalksMeetThePointsInTheirNeighbourCellsAfterEveryAssignment)
{
    NeighbourGrid grid(box, 12, 9, 7, 0.13f);
    BoundaryGrid walls(grid);
    std::mt19937 random(7);
    const std::vector<QVector3D> corner = pointsIn(random, QVector3D(-0.6f, -0.6f, -0.6f), QVector3D(-0.3f, -0.2f, -0.4f), 60);
    walls.assign(corner, std::vector<float>(corner.size(), 1.0f));
    expectWalksFindExactlyTheNeighbourCellsPoints(grid, walls, corner);

    const std::vector<QVector3D> moved = pointsIn(random, QVector3D(0.2f, 0.3f, 0.1f), QVector3D(0.6f, 0.6f, 0.6f), 25);
    walls.assign(moved, std::vector<float>(moved.size(), 1.0f));
    expectWalksFindExactlyTheNeighbourCellsPoints(grid, walls, moved);

    walls.assign({}, {});
    expectWalksFindExactlyTheNeighbourCellsPoints(grid, walls, {});
}
