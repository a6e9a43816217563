#include "fluid/FieldSampler.h"

#include "fluid/NeighbourGrid.h"
#include "fluid/SPH.h"
#include "surface/SurfacePolygonizer.h"

#include "fluid/Lanes.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Table sizes: nodes and grid cells per axis, cells that h spans.
const int maxNodes = 1025;
const int maxCells = 1024;
const int maxReach = 8;

// Nodes [first, last] on one axis that may lie within reach of a centre,
// with one node to spare on each side; false if none. The spare node covers
// the rounding of the reciprocal; the exact distance test decides. Clamped
// as floats first so that far-off or non-finite centres never overflow an
// int.
bool nodeSpan(float centre, float reach, float origin, float inverseSpacing, int nodes, int& first, int& last)
{
    const float low = (centre - reach - origin) * inverseSpacing - 1.0f;
    const float high = (centre + reach - origin) * inverseSpacing + 1.0f;
    if (!(low <= float(nodes - 1)) || !(high >= 0.0f))
        return false;
    first = int(std::max(low, 0.0f));
    last = int(std::min(high, float(nodes - 1)));
    return first <= last;
}

// What every plane reads: the per-axis node tables, the particles in walk
// order and the field's constants.
struct PlaneWork
{
    const float* nodeX;        // padded with eight to spare
    const float* nodeY;
    const float* nodeZ;
    const int* cellOfNodeY;
    const int* cellOfNodeZ;
    const int* firstNodeX;
    const int (*widestX)[maxReach];
    const NeighbourSnapshot* snapshot;
    const float* sources;      // x, y, z, mass per slot
    int nodesX;
    int nodesY;
    int cellsX;
    int cellsY;
    int cellsZ;
    int reachY;
    int reachZ;
    float h;
    float hSquared;
    float c6;
    float gradientCoefficient;
    float rho0;
    float inverseSpacingX;
    float inverseSpacingY;
};

// One z plane of nodes: every particle's terms added in walk order, into
// scratch rows (value and the three gradient components, each planeSize
// plus eight floats), then scaled into the outputs.
__attribute__((target_clones("avx2", "default"))) void samplePlane(const PlaneWork& work, int z, float* scratch,
                                                                   float* values, QVector3D* gradients)
{
    const int nodesX = work.nodesX;
    const int planeSize = nodesX * work.nodesY;
    const int stride = planeSize + 8;
    float* value = scratch;
    float* gradientX = scratch + stride;
    float* gradientY = scratch + 2 * stride;
    float* gradientZ = scratch + 3 * stride;
    std::fill(scratch, scratch + 4 * stride, 0.0f);

    const int* starts = work.snapshot->cellStarts();
    const float hSquared = work.hSquared;
    const float pz = work.nodeZ[z];
    const int nodeCellZ = work.cellOfNodeZ[z];
    const int cz0 = std::max(nodeCellZ - work.reachZ, 0);
    const int cz1 = std::min(nodeCellZ + work.reachZ, work.cellsZ - 1);
    const Ints8 lane = Lanes::indices();
    for (int gx = 0; gx < work.cellsX; ++gx)
        for (int gy = 0; gy < work.cellsY; ++gy) {
            const int* column = starts + work.snapshot->slotOfCell(unsigned(gx), unsigned(gy), 0);
            if (column[cz0] == column[cz1 + 1])
                continue;
            for (int cz = cz0; cz <= cz1; ++cz) {
                const int dzCells = std::abs(cz - nodeCellZ);
                for (int j = column[cz], end = column[cz + 1]; j < end; ++j) {
                    const float* s = work.sources + 4 * j;
                    const float sx = s[0], sy = s[1], mass = s[3];
                    const float dz = pz - s[2];
                    const float dzz = dz * dz;
                    // r^2 rounds to at least dz^2: the whole plane is out of
                    // reach (also for non-finite positions).
                    if (!(hSquared > dzz))
                        continue;
                    int y0, y1, x0, x1;
                    if (!nodeSpan(sy, work.h, work.nodeY[0], work.inverseSpacingY, work.nodesY, y0, y1)
                        || !nodeSpan(sx, work.h, work.nodeX[0], work.inverseSpacingX, nodesX, x0, x1))
                        continue;
                    for (int y = y0; y <= y1; ++y) {
                        const int dyCells = std::abs(gy - work.cellOfNodeY[y]);
                        if (dyCells > work.reachY)
                            continue;
                        const int widest = work.widestX[dyCells][dzCells];
                        if (widest < 0)
                            continue;
                        const float dy = work.nodeY[y] - sy;
                        const float dyy = dy * dy;
                        // As for the plane: r^2 rounds to at least
                        // dy^2 + dz^2, so the whole row may be out of reach.
                        const float rowR2 = dyy + dzz;
                        if (!(hSquared > rowR2))
                            continue;
                        // Only the nodes of the row's chord through the
                        // ball, one to spare on each side, and only nodes
                        // whose walk includes this cell.
                        int chord0, chord1;
                        if (!nodeSpan(sx, std::sqrt(hSquared - rowR2), work.nodeX[0], work.inverseSpacingX, nodesX,
                                      chord0, chord1))
                            continue;
                        const int first = std::max(std::max(x0, chord0), work.firstNodeX[std::max(gx - widest, 0)]);
                        const int stop = std::min(std::min(x1, chord1) + 1,
                                                  work.firstNodeX[std::min(gx + widest + 1, work.cellsX)]);
                        const int row = y * nodesX;
                        // Eight nodes of the row at a time; the lanes out of
                        // reach keep their sums.
                        for (int x = first; x < stop; x += 8) {
                            const Floats8 dx = Lanes::loadFloats(work.nodeX + x) - sx;
                            const Floats8 r2 = dx * dx + dyy + dzz;
                            const Ints8 near = (hSquared > r2) & (lane < stop - x);
                            if (!Lanes::maskBits(near))
                                continue;
                            // value += m W(r^2), W = c6 (h^2 - r^2)^3
                            // gradient -= (-3 c6 (h^2 - r^2)^2) r
                            const Floats8 d = hSquared - r2;
                            const Floats8 f = work.gradientCoefficient * d * d;
                            float* at[4] = { value + row + x, gradientX + row + x, gradientY + row + x,
                                             gradientZ + row + x };
                            const Floats8 sum[4] = { Lanes::loadFloats(at[0]), Lanes::loadFloats(at[1]),
                                                     Lanes::loadFloats(at[2]), Lanes::loadFloats(at[3]) };
                            Lanes::store(at[0], near ? sum[0] + mass * (work.c6 * d * d * d) : sum[0]);
                            Lanes::store(at[1], near ? sum[1] - f * dx : sum[1]);
                            Lanes::store(at[2], near ? sum[2] - f * dy : sum[2]);
                            Lanes::store(at[3], near ? sum[3] - f * dz : sum[3]);
                        }
                    }
                }
            }
        }

    // Density relative to the rest density, less the surface level.
    const float rho0 = work.rho0;
    for (int n = 0; n < planeSize; ++n) {
        values[n] = float(double(value[n] / rho0) - SPH::surfaceDensityFraction);
        gradients[n] = QVector3D(gradientX[n] / rho0, gradientY[n] / rho0, gradientZ[n] / rho0);
    }
}

} // namespace


FieldSampler::FieldSampler(const NeighbourGrid& grid, int particleCount)
    : snapshot(grid)
    , sources(particleCount > 0 ? 4 * size_t(particleCount) : 0)
{
}

bool FieldSampler::sample(const SPH& fluid, const SurfacePolygonizer& nodes, float* values, QVector3D* gradients)
{
    const NeighbourGrid& grid = fluid.grid();
    const int nodesX = int(nodes.cellCountX()) + 1;
    const int nodesY = int(nodes.cellCountY()) + 1;
    const int nodesZ = int(nodes.cellCountZ()) + 1;
    const int cellsX = int(grid.cellCountX());
    const int cellsY = int(grid.cellCountY());
    const int cellsZ = int(grid.cellCountZ());
    const int reachY = grid.reachY();
    const int reachZ = grid.reachZ();
    if (nodesX > maxNodes || nodesY > maxNodes || nodesZ > maxNodes || cellsX > maxCells || cellsY > maxCells
        || cellsZ > maxCells || grid.reachX() >= maxReach || reachY >= maxReach || reachZ >= maxReach)
        return false;

    // Node coordinates per axis (a node's x depends on its x index alone)
    // and the grid cell coordinate that a node's own neighbour walk uses.
    // Eight to spare after the last node for the eight-wide row loop.
    float nodeX[maxNodes + 8] = {}, nodeY[maxNodes], nodeZ[maxNodes];
    int cellOfNodeY[maxNodes], cellOfNodeZ[maxNodes];
    int cellOfNodeX[maxNodes];
    const QVector3D* positions = nodes.nodePositions().constData();
    for (int x = 0; x < nodesX; ++x) {
        const QVector3D& p = positions[nodes.nodeIndex(unsigned(x), 0, 0)];
        nodeX[x] = p.x();
        cellOfNodeX[x] = grid.cellIndex(p) % cellsX;
    }
    for (int y = 0; y < nodesY; ++y) {
        const QVector3D& p = positions[nodes.nodeIndex(0, unsigned(y), 0)];
        nodeY[y] = p.y();
        cellOfNodeY[y] = grid.cellIndex(p) / cellsX % cellsY;
    }
    for (int z = 0; z < nodesZ; ++z) {
        const QVector3D& p = positions[nodes.nodeIndex(0, 0, unsigned(z))];
        nodeZ[z] = p.z();
        cellOfNodeZ[z] = grid.cellIndex(p) / (cellsX * cellsY);
    }
    // First node whose cell is at or beyond each x cell (cells rise with
    // the node index).
    int firstNodeX[maxCells + 1];
    for (int g = 0, x = 0; g <= cellsX; ++g) {
        while (x < nodesX && cellOfNodeX[x] < g)
            ++x;
        firstNodeX[g] = x;
    }
    // The neighbour cells of a cell: for y and z offsets, every x offset up
    // to this one (-1: none), since the gap between cells grows with it.
    int widestX[maxReach][maxReach];
    for (int dy = 0; dy <= reachY; ++dy)
        for (int dz = 0; dz <= reachZ; ++dz) {
            int widest = -1;
            while (widest < grid.reachX() && grid.isNeighbourOffset(widest + 1, dy, dz))
                ++widest;
            widestX[dy][dz] = widest;
        }

    // The particles in walk order: grid cells with z fastest, each cell's
    // list in order. Every neighbour walk visits its cells in this order.
    const int count = fluid.particleStore().count();
    snapshot.resize(count);
    sources.resize(4 * size_t(count));
    snapshot.capture(grid);
    const Particle* particles = fluid.particleStore().constData();
    const int* order = snapshot.particles();
    float* source = sources.data();
    for (int k = 0; k < count; ++k) {
        const Particle& p = particles[order[k]];
        source[4 * k] = p.position.x();
        source[4 * k + 1] = p.position.y();
        source[4 * k + 2] = p.position.z();
        source[4 * k + 3] = p.mass;
    }

    // Per thread, the scratch rows of one plane.
    const int planeSize = nodesX * nodesY;
    const size_t scratchSize = 4 * size_t(planeSize + 8);
    const size_t threads = size_t(omp_get_max_threads());
    if (planeScratch.size() < threads * scratchSize)
        planeScratch.resize(threads * scratchSize);
    float* scratch = planeScratch.data();

    const PlaneWork work { nodeX, nodeY, nodeZ, cellOfNodeY, cellOfNodeZ, firstNodeX, widestX, &snapshot,
                           sources.data(), nodesX, nodesY, cellsX, cellsY, cellsZ, reachY, reachZ,
                           fluid.smoothingLength(), fluid.smoothingLengthSquared(), fluid.poly6Coefficient(),
                           -3.0f * fluid.poly6Coefficient(), fluid.restDensity(), 1.0f / nodes.cellSize().x(),
                           1.0f / nodes.cellSize().y() };

    // Each z plane of nodes belongs to one thread, which adds every
    // particle's terms to it in walk order.
#pragma omp parallel
    {
        float* own = scratch + size_t(omp_get_thread_num()) * scratchSize;
#pragma omp for schedule(guided, 1) nowait
        for (int z = 0; z < nodesZ; ++z)
            samplePlane(work, z, own, values + z * planeSize, gradients + z * planeSize);
    }
    return true;
}
