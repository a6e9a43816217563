#ifndef LUMEQ_POINTBUCKETS_H
#define LUMEQ_POINTBUCKETS_H

#include <QVector3D>

#include <cmath>
#include <cstdint>
#include <vector>

// Points sorted into the cubic cells of a grid, for asking which lie near
// a place: the cells are kept sparse (only those holding points), so the
// grid may span any extent.
class PointBuckets
{
public:
    PointBuckets(const std::vector<QVector3D>& points, double cell);

    // visit(index, distance) for every point within `reach` of `p`, by
    // its index in the list given, in a fixed order; `reach` at most the
    // cell's side.
    template <typename Visit>
    void forEachNear(const QVector3D& p, double reach, Visit visit) const
    {
        const long x = cellOf(p.x(), origin.x()), y = cellOf(p.y(), origin.y()), z = cellOf(p.z(), origin.z());
        for (long dx = -1; dx <= 1; ++dx)
            for (long dy = -1; dy <= 1; ++dy)
                for (long dz = -1; dz <= 1; ++dz) {
                    std::uint32_t begin, end;
                    if (!run(keyOf(x + dx, y + dy, z + dz), begin, end))
                        continue;
                    for (std::uint32_t k = begin; k < end; ++k) {
                        const double d = double((sorted[k] - p).length());
                        if (d < reach)
                            visit(original[k], d);
                    }
                }
    }

private:
    long cellOf(float coordinate, float start) const
    {
        return long(std::floor((double(coordinate) - double(start)) / cell));
    }
    // Cell coordinates packed into one key, 21 bits each: cells far apart
    // may share a key, which costs only distances that are then too long.
    static std::uint64_t keyOf(long x, long y, long z)
    {
        const std::uint64_t mask = (1u << 21) - 1u;
        return (std::uint64_t(x) & mask) << 42 | (std::uint64_t(y) & mask) << 21 | (std::uint64_t(z) & mask);
    }
    // Where the points of the cell with this key lie in `sorted`.
    bool run(std::uint64_t key, std::uint32_t& begin, std::uint32_t& end) const;

    double cell;
    QVector3D origin;
    std::vector<QVector3D> sorted;       // the points by cell
    std::vector<std::uint32_t> original; // each one's index in the list given
    std::vector<std::uint64_t> keys;     // one per occupied cell, ascending
    std::vector<std::uint32_t> starts;   // where each cell's run starts, and the end
};

#endif
