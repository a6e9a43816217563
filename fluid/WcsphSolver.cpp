#include "fluid/WcsphSolver.h"

#include "fluid/SPH.h"

#include <algorithm>
#include <cmath>

WcsphSolver::WcsphSolver(const NeighbourGrid& grid)
    : snapshot(grid)
    , lanes(grid)
{
}

void WcsphSolver::growBuffers(int count)
{
    if (count <= bufferRoom)
        return;
    // Doubled, so that a liquid poured in a little at a time allocates
    // now and then; the step then sizes them to the count within this room.
    bufferRoom = std::max(count, 2 * bufferRoom);
    snapshot.resize(bufferRoom);
    lanes.resize(bufferRoom);
    moves.resize(bufferRoom);
}

bool WcsphSolver::step(SPH& fluid, float dt)
{
    ParticleStore& store = fluid.particleStore();
    growBuffers(store.count());

    const QVector3D gLocal = fluid.localGravity();
    std::atomic<bool> nonFinite(false);

    // One parallel region for the whole step: the passes are separated by
    // the barriers at the ends of their loops. Starting a team once instead of
    // three times saves the runtime's start-up and join per pass.
    // Taken here, on one thread: the particle array must not detach (copy
    // on write, when someone holds a copy of it) inside the region.
    Particle* particles = store.data();
    // Sized from the store, so that a count that changes between steps
    // finds room; a count that stays allocates nothing.
    const int count = store.count();
    snapshot.resize(count);
    lanes.resize(count);
    moves.resize(count);
    const SphKernels& kernels = fluid.kernels();
    const FluidParameters& p = fluid.parameters();
    const ParticleLanes::Constants constants { kernels.smoothingLength(), kernels.smoothingLengthSquared(),
                                               kernels.poly6Coefficient(), kernels.spikyCoefficient(),
                                               kernels.viscosityCoefficient(), p.restDensity, p.viscosity,
                                               p.stiffness, p.surfaceTension };
    NeighbourGrid& grid = fluid.grid();
#pragma omp parallel
    {
        snapshot.capture(grid);
        lanes.copyIntoWalkOrder(particles, snapshot);
        lanes.computeDensities(snapshot, constants);
        computeAccelerationsAndIntegrate(fluid, particles, count, dt, gLocal, constants, nonFinite);
        moves.apply(particles, count, grid);
    }
    return !nonFinite.load(std::memory_order_relaxed);
}

// Runs inside the step's parallel region. A particle's motion changes
// nothing that another particle's forces read (they read the copy in walk
// order), so each particle moves as soon as its acceleration is known.
void WcsphSolver::computeAccelerationsAndIntegrate(SPH& fluid, Particle* particles, int count, float dt,
                                                   const QVector3D& gLocal,
                                                   const ParticleLanes::Constants& constants,
                                                   std::atomic<bool>& nonFinite)
{
    const int* order = snapshot.particles();
    int* movedTo = moves.targets();
    const NeighbourGrid& grid = fluid.grid();
    const Walls& walls = fluid.walls();

    const int width = lanes.groupWidth();
#pragma omp for schedule(guided, 1)
    for (int group = 0; group < lanes.groupCount(); ++group) {
        const int first = group * width;
        const int last = std::min(first + width, count);
        // The particles are written in walk order, which is scattered in
        // index order: ask for the next group's lines early.
        for (int slot = last; slot < std::min(last + width, count); ++slot)
            __builtin_prefetch(particles + order[slot], 1);
        ParticleLanes::GroupForces forces;
        lanes.computeForces(group, snapshot, constants, gLocal, forces);
        for (int slot = first; slot < last; ++slot) {
            const int lane = slot - first;
            const QVector3D acceleration(forces.x[lane], forces.y[lane], forces.z[lane]);
            QVector3D position = lanes.position(slot);
            QVector3D velocity = lanes.velocity(slot);
            // Semi-implicit Euler: the displacement uses the new velocity.
            velocity += dt * acceleration;
            walls.move(position, velocity, dt * velocity);
            const int i = order[slot];
            Particle& pi = particles[i];
            pi.density = lanes.density(slot);
            pi.volume = lanes.volume(slot);
            pi.pressure = lanes.pressure(slot);
            pi.acceleration = acceleration;
            pi.velocity = velocity;
            pi.position = position;
            movedTo[i] = grid.cellIndex(position);
            if (!(std::isfinite(position.x()) && std::isfinite(position.y()) && std::isfinite(position.z())
                  && std::isfinite(velocity.x()) && std::isfinite(velocity.y()) && std::isfinite(velocity.z())))
                nonFinite.store(true, std::memory_order_relaxed);
        }
    }
}
