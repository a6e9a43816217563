#include "fluid/ParticleLanes.h"

#include "fluid/Lanes.h"
#include "fluid/NeighbourGrid.h"
#include "fluid/NeighbourSnapshot.h"

#include <QtGlobal>

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

static_assert(ParticleLanes::keptNeighbours % 16 == 0, "neighbours are stored sixteen at a time");

// What the kernels of one pass read and write.
struct ParticleLanes::Walk
{
    const NeighbourGrid* grid;
    const Column* stencil;
    int columns;
    const int* cellStart;
    const int* cellSlots;
    const unsigned char* interior;
    int cellsX;
    int cellsY;
    int cellsZ;
    const float* x;
    const float* y;
    const float* z;
    const float* mass;
    const float* density;
    float* records;
    float* newDensity;
    short* hits;
    size_t hitsCapacity;
    std::atomic<size_t>* hitsUsed;
    std::atomic<size_t>* hitsWanted;
    int* hitCounts;
    std::ptrdiff_t* groupHits;
    int count;
    Constants c;
};

// The kernels, built for three instruction sets; every one gives the same
// bits. The wider sets only take more lanes at once.
namespace portable {
#define LUMEQ_LANES_AVX512 0
#include "fluid/ParticleLanesKernels.inc"
#undef LUMEQ_LANES_AVX512
} // namespace portable

#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
#define LUMEQ_LANES_AVX512 0
#include "fluid/ParticleLanesKernels.inc"
#undef LUMEQ_LANES_AVX512
} // namespace avx2
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl,avx512bw,avx512dq,avx2,bmi,bmi2,popcnt")
namespace avx512 {
#define LUMEQ_LANES_AVX512 1
#include "fluid/ParticleLanesKernels.inc"
#undef LUMEQ_LANES_AVX512
} // namespace avx512
#pragma GCC pop_options

namespace {

struct Kernels
{
    void (*density)(const ParticleLanes::Walk&, int);
    void (*force)(const ParticleLanes::Walk&, int, float, float, float, ParticleLanes::GroupForces&);
};

const Kernels kernelSets[] = {
    { portable::densityGroup, portable::forceGroup },
    { avx2::densityGroup, avx2::forceGroup },
    { avx512::densityGroup, avx512::forceGroup },
};

} // namespace

ParticleLanes::ParticleLanes(const NeighbourGrid& grid)
    : grid(grid)
    , kernels(Lanes::widestSupported())
    , width(kernels == InstructionSet::Avx512 ? 16 : 8)
{
    const int cellsY = int(grid.cellCountY());
    const int cellsZ = int(grid.cellCountZ());
    for (int dx = -grid.reachX(); dx <= grid.reachX(); ++dx)
        for (int dy = -grid.reachY(); dy <= grid.reachY(); ++dy) {
            const int zReach = grid.columnReach(dx, dy);
            if (zReach < 0)
                continue;
            stencil.push_back(Column { dx, dy, zReach, (dx * cellsY + dy) * cellsZ });
        }
}

void ParticleLanes::setInstructionSet(InstructionSet set)
{
    if (!Lanes::isSupported(set))
        qFatal("ParticleLanes: this processor cannot run the chosen instruction set");
    kernels = set;
    width = set == InstructionSet::Avx512 ? 16 : 8;
    resize(count);
}

void ParticleLanes::resize(int particleCount)
{
    count = std::max(particleCount, 0);
    groups = (count + width - 1) / width;
    // Whole groups of the widest kind, so that the lanes of the last one
    // read what is there; sixteen more positions for the last sixteen-wide
    // distance test.
    const size_t padded = size_t((count + maxWidth - 1) / maxWidth) * maxWidth;
    slotX.resize(padded + 16);
    slotY.resize(padded + 16);
    slotZ.resize(padded + 16);
    slotMass.resize(padded);
    slotDensity.resize(padded);
    records.resize(8 * padded);
    newDensity.resize(padded);
    hitCounts.resize(padded);
    groupHits.resize(padded);
    // The neighbours' store: at first room for 96 per particle, which the
    // program's scenes need, then as much as the last step asked for and
    // an eighth more. Left unwritten until used, so that only what the
    // groups take is in memory.
    const size_t wanted = std::max(padded * 96, hitsWanted.load() + hitsWanted.load() / 8);
    if (wanted > hitsCapacity && (hitsCapacity < padded * 96 || hitsWanted.load() > hitsCapacity)) {
        // At least doubled, so that a count that grows a little at a time
        // allocates now and then; the pages nobody writes cost nothing.
        const size_t size = std::max(wanted, 2 * hitsCapacity);
        hits.reset(new short[size]);
        hitsCapacity = size;
    }
    hitsUsed = 0;
    hitsWanted = 0;
}

ParticleLanes::Walk ParticleLanes::walk(const NeighbourSnapshot& snapshot, const Constants& constants) const
{
    // The kernels write through these pointers into this object's arrays;
    // the passes are the only writers, on the threads of one region.
    ParticleLanes& self = const_cast<ParticleLanes&>(*this);
    return Walk { &grid, stencil.data(), int(stencil.size()),
                  snapshot.cellStarts(), snapshot.cellSlots(), snapshot.interiorSlots(), int(snapshot.cellCountX()), int(snapshot.cellCountY()),
                  int(snapshot.cellCountZ()), slotX.data(), slotY.data(), slotZ.data(), slotMass.data(),
                  slotDensity.data(), self.records.data(), self.newDensity.data(), self.hits.get(),
                  hitsCapacity, &self.hitsUsed, &self.hitsWanted, self.hitCounts.data(), self.groupHits.data(), count,
                  constants };
}

void ParticleLanes::copyIntoWalkOrder(const Particle* particles, const NeighbourSnapshot& snapshot)
{
    const int* order = snapshot.particles();
#pragma omp for schedule(static)
    for (int k = 0; k < count; ++k) {
        // The particles are read in walk order, which is scattered in index
        // order: ask for a later one's line early.
        if (k + 16 < count)
            __builtin_prefetch(particles + order[k + 16]);
        const Particle& p = particles[order[k]];
        slotX[size_t(k)] = p.position.x();
        slotY[size_t(k)] = p.position.y();
        slotZ[size_t(k)] = p.position.z();
        slotMass[size_t(k)] = p.mass;
        slotDensity[size_t(k)] = p.density;
        float* record = records.data() + 8 * size_t(k);
        record[0] = p.position.x();
        record[1] = p.position.y();
        record[2] = p.position.z();
        record[5] = p.velocity.x();
        record[6] = p.velocity.y();
        record[7] = p.velocity.z();
    }
}

void ParticleLanes::computeDensities(const NeighbourSnapshot& snapshot, const Constants& constants)
{
    const Walk w = walk(snapshot, constants);
#pragma omp for schedule(guided, 1)
    for (int group = 0; group < groups; ++group)
        kernelSets[int(kernels)].density(w, group);
}

void ParticleLanes::computeForces(int group, const NeighbourSnapshot& snapshot, const Constants& constants,
                                  const QVector3D& gravity, GroupForces& out) const
{
    kernelSets[int(kernels)].force(walk(snapshot, constants), group, gravity.x(), gravity.y(), gravity.z(), out);
}
