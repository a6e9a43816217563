#ifndef LUMEQ_OCCUPANCYGRID_H
#define LUMEQ_OCCUPANCYGRID_H

#include "Geometry/BoundingBox.h"
#include "Geometry/TriangleMesh.h"

#include <QVector3D>

#include <cstdint>
#include <functional>
#include <vector>

// A lattice of cells over a closed mesh's box that remembers which cells lie
// wholly inside or wholly outside, so that containment there needs no ray.
// Cells that the surface may touch are left to the caller.
class OccupancyGrid
{
public:
    enum Cell : std::uint8_t
    {
        Outside,
        Inside,
        Surface,
    };

    // `cellsAlongLongest` cells along the box's longest axis, cubes of that
    // size along the others. Every cell within `margin` of a triangle is a
    // surface cell; the rest take the answer of `contains` at one point of
    // each connected region of them.
    OccupancyGrid(const TriangleMesh& mesh, const BoundingBox& box, int cellsAlongLongest, float margin,
                  const std::function<bool(const QVector3D&)>& contains);

    // The cell of `point`, Outside beyond the lattice.
    Cell cellAt(const QVector3D& point) const;

    // Whether the segment from a to b stays in cells the surface misses, so
    // that it cannot cross the surface. Cheap and cautious: it looks only at
    // how far a's cell lies from the nearest surface cell.
    bool segmentIsClear(const QVector3D& a, const QVector3D& b) const;

    float cellLength() const { return cellSize; }

    int cellsX() const { return size[0]; }
    int cellsY() const { return size[1]; }
    int cellsZ() const { return size[2]; }
    // How many cells of each kind, for tests and benchmarks.
    size_t count(Cell kind) const;

private:
    size_t indexOf(int x, int y, int z) const { return (size_t(z) * size_t(size[1]) + size_t(y)) * size_t(size[0]) + size_t(x); }
    void markSurface(const TriangleMesh& mesh, float margin);
    void fillRegions(const std::function<bool(const QVector3D&)>& contains);
    void measureClearance();

    QVector3D origin;
    float cellSize;
    float inverseCellSize;
    int size[3];
    // One byte per cell, so that the lattice of a large mesh still sits in
    // the processor's caches: the kind in the top two bits, and below it
    // the distance in cells along the farthest axis (Chebyshev) to the
    // nearest surface cell, at most 15.
    std::vector<std::uint8_t> cells;
};

#endif
