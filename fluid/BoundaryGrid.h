#ifndef LUMEQ_BOUNDARYGRID_H
#define LUMEQ_BOUNDARYGRID_H

#include "fluid/NeighbourGrid.h"

#include <QVector3D>

#include <vector>

class CubicSplineKernel;

// Particles of a wall, each with its own volume, sorted into the cells of
// the fluid's neighbour grid: the cells in the order z fastest, then y,
// then x, so that the neighbour cells of one column, which a walk takes
// one after the other, are one contiguous range. Within a cell the points
// keep the order they were given in, so every sum over them runs in one
// order. Only reads once assigned; every thread of a step walks it at once.
class BoundaryGrid
{
public:
    explicit BoundaryGrid(const NeighbourGrid& grid);

    // The points and their volumes (m^3), sorted by cell. Allocates only
    // when the count or the grid's cells outgrow the room.
    void assign(const std::vector<QVector3D>& points, const std::vector<float>& volumes);

    // Akinci et al. (2012): a wall particle stands for the volume
    //   V_b = 1 / sum_k W(x_b - x_k)
    // over the wall particles k within reach (itself included), so that a
    // dense patch of wall weighs no more than a sparse one.
    static std::vector<float> volumesOf(const std::vector<QVector3D>& points, const NeighbourGrid& grid,
                                        const CubicSplineKernel& kernel);

    int count() const { return int(px.size()); }
    const float* x() const { return px.data(); }
    const float* y() const { return py.data(); }
    const float* z() const { return pz.data(); }
    const float* volume() const { return weights.data(); }

    // visit(first, end) for each range of points in the neighbour cells of
    // the fluid grid's cell `cell`, in the walk's order.
    template <typename Visit>
    void forEachRange(int cell, Visit visit) const
    {
        // Most of a liquid is out of its walls' reach.
        if (reached.empty() || !reached[size_t(cell)])
            return;
        const int* start = cellStart.data();
        const unsigned perColumn = cellsX * cellsY;
        grid.forEachNeighbourRun(cell, [&](int firstCell, int lastCell) {
            const unsigned x = unsigned(firstCell) % cellsX, y = unsigned(firstCell) / cellsX % cellsY;
            const int first = slotOfCell(x, y, unsigned(firstCell) / perColumn);
            const int last = first + (lastCell - firstCell) / int(perColumn);
            if (start[first] < start[last + 1])
                visit(start[first], start[last + 1]);
        });
    }

private:
    int slotOfCell(unsigned x, unsigned y, unsigned z) const { return int(z + cellsZ * (y + cellsY * x)); }

    const NeighbourGrid& grid;
    unsigned cellsX;
    unsigned cellsY;
    unsigned cellsZ;
    std::vector<float> px;
    std::vector<float> py;
    std::vector<float> pz;
    std::vector<float> weights;
    // First point of each cell in slot order, plus the end of the last.
    std::vector<int> cellStart;
    // Scratch of assign(): each point's slot.
    std::vector<int> pointSlots;
    // Per cell of the fluid grid: whether its neighbour cells hold a point.
    std::vector<unsigned char> reached;
};

#endif
