#include "export/FluidDensityField.h"

#include "fluid/Lanes.h"
#include "fluid/SPH.h"

#include <algorithm>

namespace {

// Sums the field at `count` points that share one grid cell, and so one
// list of candidate neighbours: the runs of walk-order slots in `ranges`
// (begin, end pairs). Eight points at a time, one per lane; each lane takes
// the candidates in walk order and adds nothing for those beyond h, which
// leaves its sum's bits as a walk over the particles within h leaves them.
__attribute__((target_clones("avx2", "default"))) void sumGroup(const float* sources, const int* ranges,
                                                                  int rangeCount, const int* order, int count,
                                                                  const QVector3D* points, float* values,
                                                                  float hSquared, float c6, float rho0)
{
    const Floats8 zero = {};
    for (int first = 0; first < count; first += 8) {
        const int lanes = std::min(8, count - first);
        // Lanes past the last point repeat it; their sums are not stored.
        Floats8 px, py, pz;
        for (int lane = 0; lane < 8; ++lane) {
            const QVector3D& p = points[order[first + std::min(lane, lanes - 1)]];
            px[lane] = p.x();
            py[lane] = p.y();
            pz[lane] = p.z();
        }
        Floats8 sum = zero;
        for (int r = 0; r < rangeCount; ++r)
            for (int j = ranges[2 * r]; j < ranges[2 * r + 1]; ++j) {
                const float* s = sources + 4 * size_t(j);
                const Floats8 dx = px - s[0];
                const Floats8 dy = py - s[1];
                const Floats8 dz = pz - s[2];
                const Floats8 r2 = dx * dx + dy * dy + dz * dz;
                // rho += m_j W(r^2), W(r^2) = c6 (h^2 - r^2)^3
                const Floats8 d = hSquared - r2;
                const Floats8 w = s[3] * (c6 * d * d * d);
                sum += hSquared > r2 ? w : zero;
            }
        for (int lane = 0; lane < lanes; ++lane)
            values[size_t(order[first + lane])] = sum[lane] / rho0;
    }
}

} // namespace

void FluidDensityField::capture(const SPH& fluid)
{
    const NeighbourGrid& grid = fluid.grid();
    lower = grid.bounds().min();
    cellSize = grid.cellSize();
    cells[0] = int(grid.cellCountX());
    cells[1] = int(grid.cellCountY());
    cells[2] = int(grid.cellCountZ());
    reach[0] = grid.reachX();
    reach[1] = grid.reachY();
    reach[2] = grid.reachZ();
    columnReach.clear();
    for (int dx = -reach[0]; dx <= reach[0]; ++dx)
        for (int dy = -reach[1]; dy <= reach[1]; ++dy)
            columnReach.push_back(grid.columnReach(dx, dy));
    hSquared = fluid.kernels().smoothingLengthSquared();
    poly6Coefficient = fluid.kernels().poly6Coefficient();
    restDensity = fluid.restDensity();

    // Each cell's list as the grid holds it, the cells with z fastest: the
    // order in which every neighbour walk meets them.
    const Particle* particles = fluid.particleStore().constData();
    const QVector<int>* lists = grid.particleLists();
    sources.resize(4 * size_t(fluid.particleStore().count()));
    cellStart.resize(size_t(cells[0]) * size_t(cells[1]) * size_t(cells[2]) + 1);
    size_t next = 0;
    for (int x = 0; x < cells[0]; ++x)
        for (int y = 0; y < cells[1]; ++y)
            for (int z = 0; z < cells[2]; ++z) {
                cellStart[size_t(slotOf(x, y, z))] = int(next / 4);
                for (const int j : lists[grid.cellIndex(unsigned(x), unsigned(y), unsigned(z))]) {
                    const Particle& p = particles[j];
                    sources[next++] = p.position.x();
                    sources[next++] = p.position.y();
                    sources[next++] = p.position.z();
                    sources[next++] = p.mass;
                }
            }
    cellStart.back() = int(next / 4);
}

int FluidDensityField::cellOf(const QVector3D& point) const
{
    int at[3];
    for (int a = 0; a < 3; ++a) {
        const float q = (point[a] - lower[a]) / cellSize[a];
        // Below the box (and NaN) to the first cell, on or beyond the upper
        // face to the last.
        if (!(q >= 1.0f))
            at[a] = 0;
        else if (q >= float(cells[a] - 1))
            at[a] = cells[a] - 1;
        else
            at[a] = int(q);
    }
    return slotOf(at[0], at[1], at[2]);
}

int FluidDensityField::neighbourRanges(int slot, int* ranges) const
{
    const int cz = slot % cells[2];
    const int cy = slot / cells[2] % cells[1];
    const int cx = slot / (cells[2] * cells[1]);
    int count = 0;
    // Columns along z, x then y ascending: the neighbour grid's walk.
    for (int x = std::max(cx - reach[0], 0); x <= std::min(cx + reach[0], cells[0] - 1); ++x)
        for (int y = std::max(cy - reach[1], 0); y <= std::min(cy + reach[1], cells[1] - 1); ++y) {
            const int zReach = columnReach[size_t((x - cx + reach[0]) * (2 * reach[1] + 1) + y - cy + reach[1])];
            if (zReach < 0)
                continue;
            const int z0 = std::max(cz - zReach, 0), z1 = std::min(cz + zReach, cells[2] - 1);
            const int begin = cellStart[size_t(slotOf(x, y, z0))];
            const int end = cellStart[size_t(slotOf(x, y, z1)) + 1];
            if (begin == end)
                continue;
            ranges[2 * count] = begin;
            ranges[2 * count + 1] = end;
            ++count;
        }
    return count;
}

void FluidDensityField::sample(const std::vector<QVector3D>& points, std::vector<float>& values)
{
    const int count = int(points.size());
    values.resize(points.size());
    pointCell.resize(points.size());
    pointOrder.resize(points.size());
    const int cellTotal = cells[0] * cells[1] * cells[2];
    groupStart.assign(size_t(cellTotal) + 1, 0);
    const QVector3D* at = points.data();
    int* cellOfPoint = pointCell.data();
    const size_t maxRanges = size_t(2 * reach[0] + 1) * size_t(2 * reach[1] + 1);

#pragma omp parallel
    {
#pragma omp for schedule(static)
        for (int n = 0; n < count; ++n)
            cellOfPoint[n] = cellOf(at[n]);

        // The points ordered by cell (a counting sort): groupStart[c] ends
        // up where cell c's points begin.
#pragma omp single
        {
            for (int n = 0; n < count; ++n)
                ++groupStart[size_t(cellOfPoint[n]) + 1];
            for (int c = 0; c < cellTotal; ++c)
                groupStart[size_t(c) + 1] += groupStart[size_t(c)];
            for (int n = 0; n < count; ++n)
                pointOrder[size_t(groupStart[size_t(cellOfPoint[n])]++)] = n;
            for (int c = cellTotal; c > 0; --c)
                groupStart[size_t(c)] = groupStart[size_t(c) - 1];
            groupStart[0] = 0;
        }

        std::vector<int> ranges(2 * maxRanges);
#pragma omp for schedule(dynamic, 8)
        for (int c = 0; c < cellTotal; ++c) {
            const int first = groupStart[size_t(c)];
            const int size = groupStart[size_t(c) + 1] - first;
            if (size == 0)
                continue;
            const int rangeCount = neighbourRanges(c, ranges.data());
            sumGroup(sources.data(), ranges.data(), rangeCount, pointOrder.data() + first, size, at, values.data(),
                     hSquared, poly6Coefficient, restDensity);
        }
    }
}
