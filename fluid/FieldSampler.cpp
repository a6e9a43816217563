#include "fluid/FieldSampler.h"

#include "Geometry/NodeLattice.h"
#include "fluid/NeighbourGrid.h"
#include "fluid/SPH.h"
#include "fluid/SurfaceField.h"

#include "fluid/Lanes.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

// Table sizes: nodes and grid cells per axis, cells that h spans.
const int maxNodes = 1025;
const int maxCells = 1024;
const int maxReach = 8;

// Nodes the per-axis tables hold beyond the grid's, for the row loop's
// last sixteen-wide window.
const int rowSpare = 16;

// Planes of nodes per piece of work: their sums fit the second-level cache.
const int chunkPlanes = 10;

// What every chunk reads: the per-axis node tables, the particles in walk
// order and the field's constants.
struct ChunkWork
{
    const float* nodeX;        // padded with sixteen infinite coordinates
    const float* nodeY;
    const float* nodeZ;
    const int* cellOfNodeX;    // padded with sixteen far-off cells
    const int* cellOfNodeY;
    const int* cellOfNodeZ;
    const int (*widestX)[maxReach];
    const NeighbourSnapshot* snapshot;
    const float* sources;      // x, y, z, mass per slot
    int nodesX;
    int nodesY;
    int nodesZ;
    int rowStride;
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
    float inverseSpacingZ;
};

} // namespace

// The kernel, built for three instruction sets. The widest is listed ISA by
// ISA: built for "arch=x86-64-v4", GCC 12 prefers 256-bit vectors and
// turns the sixteen-lane comparisons into a test per lane.
namespace portable {
#include "fluid/FieldSamplerKernels.inc"
} // namespace portable

#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
#include "fluid/FieldSamplerKernels.inc"
} // namespace avx2
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl,avx512bw,avx512dq,avx2")
namespace avx512 {
#include "fluid/FieldSamplerKernels.inc"
} // namespace avx512
#pragma GCC pop_options

namespace {

using ChunkKernel = void (*)(const ChunkWork&, int, int, float*, unsigned char*, float*, QVector3D*);

ChunkKernel chunkKernel(Lanes::InstructionSet set)
{
    switch (set) {
    case Lanes::InstructionSet::Avx512:
        return avx512::sampleChunk;
    case Lanes::InstructionSet::Avx2:
        return avx2::sampleChunk;
    case Lanes::InstructionSet::Portable:
        break;
    }
    return portable::sampleChunk;
}

} // namespace


FieldSampler::FieldSampler(const NeighbourGrid& grid)
    : snapshot(grid)
    , kernels(Lanes::widestSupported())
{
}

void FieldSampler::setInstructionSet(Lanes::InstructionSet set)
{
    if (!Lanes::isSupported(set))
        qFatal("FieldSampler: this processor cannot run the chosen instruction set");
    kernels = set;
}

bool FieldSampler::sample(const SPH& fluid, const NodeLattice& nodes, float* values, QVector3D* gradients)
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
    // Sixteen to spare after the last node for the sixteen-wide row loop:
    // infinitely far, in a cell no walk reaches.
    float nodeX[maxNodes + rowSpare], nodeY[maxNodes], nodeZ[maxNodes];
    int cellOfNodeX[maxNodes + rowSpare], cellOfNodeY[maxNodes], cellOfNodeZ[maxNodes];
    std::fill(nodeX, nodeX + maxNodes + rowSpare, std::numeric_limits<float>::infinity());
    std::fill(cellOfNodeX, cellOfNodeX + maxNodes + rowSpare, 2 * maxCells);
    for (int x = 0; x < nodesX; ++x) {
        const QVector3D p = nodes.nodePosition(unsigned(x), 0, 0);
        nodeX[x] = p.x();
        cellOfNodeX[x] = grid.cellIndex(p) % cellsX;
    }
    for (int y = 0; y < nodesY; ++y) {
        const QVector3D p = nodes.nodePosition(0, unsigned(y), 0);
        nodeY[y] = p.y();
        cellOfNodeY[y] = grid.cellIndex(p) / cellsX % cellsY;
    }
    for (int z = 0; z < nodesZ; ++z) {
        const QVector3D p = nodes.nodePosition(0, 0, unsigned(z));
        nodeZ[z] = p.z();
        cellOfNodeZ[z] = grid.cellIndex(p) / (cellsX * cellsY);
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
    if (sources.size() < 4 * size_t(count))
        sources.resize(std::max(4 * size_t(count), 2 * sources.size()));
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

    // Per thread, the scratch rows of one chunk of planes.
    // Rows of whole cache lines, each thread's scratch starting on one.
    const int rowStride = (nodesX + 15) / 16 * 16;
    const size_t scratchSize = 4 * size_t(rowStride) * size_t(nodesY) * size_t(chunkPlanes);
    const size_t threads = size_t(omp_get_max_threads());
    if (chunkScratch.size() < threads * scratchSize + 16)
        chunkScratch.resize(threads * scratchSize + 16);
    const size_t rowsPerChunk = size_t(nodesY) * size_t(chunkPlanes);
    if (touchedRows.size() < threads * rowsPerChunk)
        touchedRows.resize(threads * rowsPerChunk);
    float* scratch = chunkScratch.data();
    scratch += (64 - reinterpret_cast<std::uintptr_t>(scratch) % 64) % 64 / sizeof(float);

    const ChunkWork work { nodeX, nodeY, nodeZ, cellOfNodeX, cellOfNodeY, cellOfNodeZ, widestX, &snapshot,
                           sources.data(), nodesX, nodesY, nodesZ, rowStride, cellsX, cellsY, cellsZ, reachY,
                           reachZ, fluid.kernels().smoothingLength(), fluid.kernels().smoothingLengthSquared(),
                           fluid.kernels().poly6Coefficient(), -3.0f * fluid.kernels().poly6Coefficient(),
                           fluid.restDensity(),
                           1.0f / nodes.cellSize().x(), 1.0f / nodes.cellSize().y(), 1.0f / nodes.cellSize().z() };

    // Each chunk of planes belongs to one thread, which adds every
    // particle's terms to it in walk order.
    const int chunks = (nodesZ + chunkPlanes - 1) / chunkPlanes;
    const ChunkKernel kernel = chunkKernel(kernels);
#pragma omp parallel
    {
        float* own = scratch + size_t(omp_get_thread_num()) * scratchSize;
        unsigned char* ownRows = touchedRows.data() + size_t(omp_get_thread_num()) * rowsPerChunk;
#pragma omp for schedule(dynamic, 1) nowait
        for (int chunk = 0; chunk < chunks; ++chunk)
            kernel(work, chunk * chunkPlanes, std::min((chunk + 1) * chunkPlanes, nodesZ), own, ownRows, values,
                   gradients);
    }
    return true;
}
