#ifndef LUMEQ_FLUIDDENSITYFIELD_H
#define LUMEQ_FLUIDDENSITYFIELD_H

#include <QVector3D>

#include <vector>

class SPH;

// The field the fluid's surface is cut from, as a volume holds it: the
// smoothed density over the rest density, sum_j m_j W(|x - x_j|) / rho0,
// which is 0 beyond h of every particle and passes 0.7 at the surface.
//
// It works from its own copy of the particles (positions and masses in the
// order the fluid's neighbour grid walks them, and where each grid cell's
// particles start) and of the grid's shape, so the fluid may move on while
// it samples. Each point's sum takes its neighbours in the order and with
// the rounding of the fluid's own surface field, so that value - 0.7 is
// that field bit for bit.
class FluidDensityField
{
public:
    // Copies the fluid's particles and its neighbour grid's shape.
    void capture(const SPH& fluid);

    // The field at each point, given in the fluid's own frame. Points that
    // fall in one grid cell share their candidate neighbours and are summed
    // eight at a time. Runs one parallel region.
    void sample(const std::vector<QVector3D>& points, std::vector<float>& values);

private:
    // The grid cell a point is filed in, as the neighbour grid files it:
    // outside points go to the nearest cell on each axis.
    int cellOf(const QVector3D& point) const;
    int slotOf(int x, int y, int z) const { return z + cells[2] * (y + cells[1] * x); }
    // The runs of walk-order slots that the neighbour walk from a cell
    // takes, as begin and end pairs; returns how many.
    int neighbourRanges(int slot, int* ranges) const;

    // The particles in walk order: x, y, z and mass of each.
    std::vector<float> sources;
    // Where each cell's particles start in walk order (cells with z
    // fastest, then y, then x), and the end of the last.
    std::vector<int> cellStart;
    // The grid's shape: its lower corner, cell edges and counts, how many
    // cells h spans on each axis, and for each x and y offset within those
    // spans the largest z offset that is still a neighbour (or -1).
    QVector3D lower;
    QVector3D cellSize;
    int cells[3] = { 0, 0, 0 };
    int reach[3] = { 0, 0, 0 };
    std::vector<int> columnReach;
    float hSquared = 0.0f;
    float poly6Coefficient = 0.0f;
    float restDensity = 1.0f;

    // Scratch of sample(), kept from call to call: each point's cell, the
    // points ordered by cell, and where each cell's points start.
    std::vector<int> pointCell;
    std::vector<int> pointOrder;
    std::vector<int> groupStart;
};

#endif
