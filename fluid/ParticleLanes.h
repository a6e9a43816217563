#ifndef LUMEQ_PARTICLELANES_H
#define LUMEQ_PARTICLELANES_H

#include "fluid/InstructionSet.h"
#include "fluid/Particle.h"

#include <QVector3D>

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

class NeighbourGrid;
class NeighbourSnapshot;

// The particles of one step in neighbour-walk order (slot order), and the
// density and force passes over them eight particles at a time: the slots
// are taken in groups of eight, one particle per vector lane, and each lane
// adds its own neighbours' terms in its own walk order, so that every sum
// is that of a one-at-a-time walk, bit for bit, while eight run at once.
// Each particle's neighbours are found once, in the density pass, and kept
// for the force pass; a particle with more than fit is walked again there.
class ParticleLanes
{
public:
    // Particles per group at most: the lanes of one vector, eight or
    // sixteen by the instruction set.
    static constexpr int maxWidth = 16;
    // Neighbours kept per particle between the passes, and found in one
    // walk: a group with more, or too far apart in slot order, finds them
    // again in the force pass; a particle with more than a walk holds is
    // walked one neighbour at a time.
    static constexpr int keptNeighbours = 128;
    static constexpr int walkedNeighbours = 192;

    // The fluid's constants that the sums and the accelerations use.
    struct Constants
    {
        float h;
        float hSquared;
        float poly6;
        float spiky;
        float viscosityLaplacian;
        float restDensity;
        float viscosity;
        float stiffness;
        float surfaceTension;
    };

    explicit ParticleLanes(const NeighbourGrid& grid);

    // The passes are built for each instruction set (InstructionSet.h); each gives
    // the same bits, and the widest the processor has is used unless told
    // otherwise.
    using InstructionSet = Lanes::InstructionSet;
    // For comparing the builds: stops the program if the processor lacks it.
    void setInstructionSet(InstructionSet set);
    InstructionSet instructionSet() const { return kernels; }

    // Sizes the arrays for this many particles; allocates only when they
    // grow. Call it outside the step's parallel region.
    void resize(int particleCount);
    int groupCount() const { return groups; }
    // Particles per group for the instruction set in use.
    int groupWidth() const { return width; }

    // The rest runs inside the step's parallel region, after the snapshot
    // has been captured, on every thread: the loops are shared out.
    // Copies position, velocity, mass and density of each particle.
    void copyIntoWalkOrder(const Particle* particles, const NeighbourSnapshot& snapshot);
    // The density pass of the groups handed to this thread: each slot's
    // density, volume and pressure, from the densities copied before it.
    void computeDensities(const NeighbourSnapshot& snapshot, const Constants& constants);

    // The force pass of one group, from the results of the density pass:
    // the acceleration of each of its slots (gravity included).
    struct GroupForces
    {
        float x[maxWidth];
        float y[maxWidth];
        float z[maxWidth];
    };
    void computeForces(int group, const NeighbourSnapshot& snapshot, const Constants& constants,
                       const QVector3D& gravity, GroupForces& out) const;

    // Per slot, the copy taken before the passes and what the density pass
    // made of it.
    QVector3D position(int slot) const
    {
        const float* r = &records[8 * size_t(slot)];
        return QVector3D(r[0], r[1], r[2]);
    }
    QVector3D velocity(int slot) const
    {
        const float* r = &records[8 * size_t(slot)];
        return QVector3D(r[5], r[6], r[7]);
    }
    float density(int slot) const { return newDensity[size_t(slot)]; }
    float volume(int slot) const { return records[8 * size_t(slot) + 3]; }
    float pressure(int slot) const { return records[8 * size_t(slot) + 4]; }

    ParticleLanes(const ParticleLanes&) = delete;
    ParticleLanes& operator=(const ParticleLanes&) = delete;

    // What the kernels read (defined with them).
    struct Walk;
    // The neighbour cells of a cell as columns along z, in walk order: the
    // offsets on x and y, the reach on z, and where the column starts in
    // slot order relative to the cell's own column.
    struct Column
    {
        int dx;
        int dy;
        int zReach;
        int offset;
    };

private:
    Walk walk(const NeighbourSnapshot& snapshot, const Constants& constants) const;

    const NeighbourGrid& grid;
    InstructionSet kernels;
    int width;
    std::vector<Column> stencil;
    int count = 0;
    int groups = 0;
    // Positions one array per axis, for the distance test eight candidates
    // at a time, with eight slots to spare for its last reads; mass and
    // density as they were before the density pass.
    std::vector<float> slotX, slotY, slotZ;
    std::vector<float> slotMass, slotDensity;
    // Eight floats per slot for the force pass, one vector load: x, y, z,
    // volume, pressure, vx, vy, vz. The density pass fills in volume and
    // pressure.
    std::vector<float> records;
    std::vector<float> newDensity;
    // The groups' neighbours, each group's turned (vector n holds the n-th
    // neighbour of every lane, so that the force pass reads them in one
    // stream) and as long as its longest list. Sixteen bits each, as slots
    // relative to the group's first: the walk order keeps neighbours within
    // a few slabs of cells. Groups take their room in turn, on any thread.
    std::unique_ptr<short[]> hits;
    size_t hitsCapacity = 0;
    std::atomic<size_t> hitsUsed { 0 };
    // What the groups of the last density pass asked for.
    std::atomic<size_t> hitsWanted { 0 };
    // Per slot, how many neighbours, or -1 where a walk did not hold them.
    std::vector<int> hitCounts;
    // Per group, where its neighbours start in the store, or -1 where they
    // were not kept (found again in the force pass).
    std::vector<std::ptrdiff_t> groupHits;
};

#endif
