#include "fluid/FieldSampler.h"

#include "fluid/NeighbourGrid.h"
#include "fluid/SPH.h"
#include "surface/SurfacePolygonizer.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Table sizes: nodes and grid cells per axis, cells that h spans.
const int maxNodes = 1025;
const int maxCells = 1024;
const int maxReach = 8;

// Nodes [first, last] on one axis that may lie within reach of a centre,
// with one node to spare on each side; false if none. Clamped as floats
// first so that far-off or non-finite centres never overflow an int.
bool nodeSpan(float centre, float reach, float origin, float spacing, int nodes, int& first, int& last)
{
    const float low = (centre - reach - origin) / spacing - 1.0f;
    const float high = (centre + reach - origin) / spacing + 1.0f;
    if (!(low <= float(nodes - 1)) || !(high >= 0.0f))
        return false;
    first = int(std::max(low, 0.0f));
    last = int(std::min(high, float(nodes - 1)));
    return first <= last;
}

} // namespace

FieldSampler::FieldSampler(const NeighbourGrid& grid, int particleCount)
    : snapshot(grid, particleCount)
    , sources(particleCount > 0 ? size_t(particleCount) : 0)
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
    float nodeX[maxNodes], nodeY[maxNodes], nodeZ[maxNodes];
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
    snapshot.capture(grid);
    const int count = fluid.particleStore().count();
    const Particle* particles = fluid.particleStore().constData();
    const int* order = snapshot.particles();
    Source* source = sources.data();
    for (int k = 0; k < count; ++k) {
        const Particle& p = particles[order[k]];
        source[k] = Source { p.position.x(), p.position.y(), p.position.z(), p.mass };
    }
    const int* starts = snapshot.cellStarts();

    const float h = fluid.smoothingLength();
    const float hSquared = fluid.smoothingLengthSquared();
    const float c6 = fluid.poly6Coefficient();
    const float gradientCoefficient = -3.0f * c6;
    const float rho0 = fluid.restDensity();
    const QVector3D spacing = nodes.cellSize();
    const int planeSize = nodesX * nodesY;

    // Each z plane of nodes belongs to one thread, which adds every
    // particle's terms to it in walk order.
#pragma omp parallel
    {
#pragma omp for schedule(guided, 1) nowait
        for (int z = 0; z < nodesZ; ++z) {
            float* value = values + z * planeSize;
            QVector3D* gradient = gradients + z * planeSize;
            for (int n = 0; n < planeSize; ++n) {
                value[n] = 0.0f;
                gradient[n] = QVector3D(0.0f, 0.0f, 0.0f);
            }
            const float pz = nodeZ[z];
            const int nodeCellZ = cellOfNodeZ[z];
            const int cz0 = std::max(nodeCellZ - reachZ, 0);
            const int cz1 = std::min(nodeCellZ + reachZ, cellsZ - 1);
            for (int gx = 0; gx < cellsX; ++gx)
                for (int gy = 0; gy < cellsY; ++gy) {
                    const int column = cellsZ * (gy + cellsY * gx);
                    if (starts[column + cz0] == starts[column + cz1 + 1])
                        continue;
                    for (int cz = cz0; cz <= cz1; ++cz) {
                        const int dzCells = std::abs(cz - nodeCellZ);
                        for (int j = starts[column + cz], end = starts[column + cz + 1]; j < end; ++j) {
                            const Source& s = source[j];
                            const float dz = pz - s.z;
                            const float dzz = dz * dz;
                            // r^2 rounds to at least dz^2: the whole plane is
                            // out of reach (also for non-finite positions).
                            if (!(hSquared > dzz))
                                continue;
                            int y0, y1, x0, x1;
                            if (!nodeSpan(s.y, h, nodeY[0], spacing.y(), nodesY, y0, y1)
                                || !nodeSpan(s.x, h, nodeX[0], spacing.x(), nodesX, x0, x1))
                                continue;
                            for (int y = y0; y <= y1; ++y) {
                                const int dyCells = std::abs(gy - cellOfNodeY[y]);
                                if (dyCells > reachY)
                                    continue;
                                const int widest = widestX[dyCells][dzCells];
                                if (widest < 0)
                                    continue;
                                // Only nodes whose walk includes this cell.
                                const int first = std::max(x0, firstNodeX[std::max(gx - widest, 0)]);
                                const int stop = std::min(x1 + 1, firstNodeX[std::min(gx + widest + 1, cellsX)]);
                                const float dy = nodeY[y] - s.y;
                                const float dyy = dy * dy;
                                float* rowValue = value + y * nodesX;
                                QVector3D* rowGradient = gradient + y * nodesX;
                                for (int x = first; x < stop; ++x) {
                                    const float dx = nodeX[x] - s.x;
                                    const float r2 = dx * dx + dyy + dzz;
                                    if (!(hSquared > r2))
                                        continue;
                                    // value += m W(r^2), W = c6 (h^2 - r^2)^3
                                    // gradient -= (-3 c6 (h^2 - r^2)^2) r
                                    const float d = hSquared - r2;
                                    rowValue[x] += s.mass * (c6 * d * d * d);
                                    const float f = gradientCoefficient * d * d;
                                    QVector3D& g = rowGradient[x];
                                    g[0] -= f * dx;
                                    g[1] -= f * dy;
                                    g[2] -= f * dz;
                                }
                            }
                        }
                    }
                }
            // Density relative to the rest density, less 0.7.
            for (int n = 0; n < planeSize; ++n) {
                value[n] = float(double(value[n] / rho0) - 0.7);
                const QVector3D g = gradient[n];
                gradient[n] = QVector3D(g.x() / rho0, g.y() / rho0, g.z() / rho0);
            }
        }
    }
    return true;
}
