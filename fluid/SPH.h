#ifndef LUMEQ_SPH_H
#define LUMEQ_SPH_H

#include "Geometry/BoundingBox.h"
#include "Geometry/PlacedShape.h"
#include "fluid/Drain.h"
#include "fluid/FluidParameters.h"
#include "fluid/InstructionSet.h"
#include "fluid/NeighbourGrid.h"
#include "fluid/ParticleStore.h"
#include "fluid/Pusher.h"
#include "fluid/Solver.h"
#include "fluid/SphKernels.h"
#include "fluid/StepFigures.h"
#include "fluid/Tap.h"
#include "fluid/Walls.h"

#include <QMatrix4x4>
#include <QVector>
#include <QVector3D>

#include <memory>
#include <vector>

// The fluid: the particles and their neighbour grid inside a container,
// advanced by a solver's steps on all cores, and touched by the hand (a tap,
// a drain and a ball). Everything lives in the fluid's own frame; the
// container and the obstacles are set into it by their placements, fixed
// from the start, and the frame itself stands in the world by frame(),
// which tipping turns. Draws nothing.
class SPH
{
public:
    // The particles start at `startingPositions` and share the mass of
    // `fluidVolume` at rest density.
    SPH(const FluidParameters& parameters, const PlacedShape& container, const QVector<QVector3D>& startingPositions,
        float fluidVolume);
    ~SPH();

    // A solid the particles stay out of, placed in the fluid's frame.
    void addObstacle(const PlacedShape& obstacle) { wallSet.addObstacle(obstacle); }
    const std::vector<PlacedShape>& obstacles() const { return wallSet.obstacles(); }
    const PlacedShape& placedContainer() const { return wallSet.container(); }
    const Walls& walls() const { return wallSet; }

    // One time step of the given length. Once a step has left a particle
    // with a position or velocity that is not finite, the liquid stops:
    // further steps do nothing until restart().
    void step(float dt);
    // Steps made since the start or the last restart.
    long long stepCount() const { return steps; }
    // The longest next step the solver allows: maxTimeStep for the weakly
    // compressible step, the CFL step for the divergence-free one.
    float nextStepLength() const { return solver->longestStep(*this); }
    // Whether every step may be maxTimeStep long, whatever the liquid does.
    bool hasFixedStep() const { return params.solver == FluidParameters::Solver::Wcsph; }
    // What the last step did: its length, the solver's iterations and the
    // density error it left (from the particles' pressures).
    StepFigures stepFigures() const;
    // The scene files' name of the solver: "wcsph" or "dfsph".
    const char* solverName() const { return solver->name(); }
    const Solver& stepSolver() const { return *solver; }
    // Whether every particle is still finite; if not, failedStep() is the
    // step (counted from 1) that broke it.
    bool isFinite() const { return failedAt == 0; }
    long long failedStep() const { return failedAt; }
    // Counts every change of the particles' positions (steps, restarts,
    // placed particles), so that what is made from them knows when it is
    // out of date.
    long long revision() const { return changes; }

    // Where the fluid's frame stands in the world: tipping the liquid turns
    // it, and gravity turns the other way in the fluid's frame.
    QMatrix4x4& frame() { return frameMatrix; }
    const QMatrix4x4& frame() const { return frameMatrix; }
    // Where the fluid's frame is centred in the world before it turns: the
    // fluid steps about its own origin, and only drawing and files move it
    // there. Zero unless set.
    void setOrigin(const QVector3D& origin);
    QVector3D origin() const { return originMatrix.column(3).toVector3D(); }
    // The frame moved to the origin, as the drawing's scene graph composes
    // it: what files and pictures map the particles by.
    QMatrix4x4 worldMatrix() const { return originMatrix * frameMatrix; }
    // Gravity in the fluid's own frame for the present frame.
    QVector3D localGravity() const;

    void zeroVelocities();
    // Puts the liquid back as it was built: the starting positions, no
    // motion, the fluid's frame untilted. The steps after it are those
    // after the start, bit for bit.
    void restart();
    // Puts one particle at a chosen place and velocity and re-registers it
    // in the grid: for setting up experiments between steps.
    void placeParticle(int index, const QVector3D& position, const QVector3D& velocity);
    BoundingBox fluidBounds() const;
    // The box the grid and the polygoniser cover around a container's box:
    // enlarged by 20 % about its centre.
    static BoundingBox boundsAround(const BoundingBox& containerBox);

    // The instruction set of the step's passes; each gives the same bits,
    // and the widest the processor has is used unless told otherwise.
    void setStepInstructionSet(Lanes::InstructionSet set) { solver->setInstructionSet(set); }
    Lanes::InstructionSet stepInstructionSet() const { return solver->instructionSet(); }

    // Touching the liquid, all in the fluid's frame and all done at the
    // start of a step, on one thread, so that a run stays the same on any
    // number of threads. The ball that pushes the liquid:
    Pusher& pusher() { return ball; }
    const Pusher& pusher() const { return ball; }
    // The tap near the container's top: while it is open, every step pours
    // the layers its rate has made due, at the particles' spacing, moving
    // down (along gravity) at 1 m/s, inside the container and never where
    // a particle already is; no more once the count reaches the cap.
    void setPouring(bool on);
    bool isPouring() const { return pouring; }
    const Tap& tap() const { return pourTap; }
    void setPourRate(float particlesPerSecond);
    const QVector3D& tapCentre() const { return tapPoint; }
    int maxParticles() const { return particleCap; }
    // How many particles the step's arrays hold before they must grow.
    int particleCapacity() const;
    void setMaxParticles(int count) { particleCap = count; }
    // While draining, every step takes away the particles that reach the
    // drain at the container's lowest point for the present tilt.
    void setDraining(bool on) { draining = on; }
    bool isDraining() const { return draining; }
    Drain drain() const;
    // The distance between neighbouring particles at rest: the cube root
    // of a particle's volume.
    float particleSpacing() const { return spacing; }
    static float spacingOf(float fluidVolume, int count);
    // How far from a wall a stopped particle stays: 1 mm, or a twentieth
    // of the spacing where that is less, so that a small container's walls
    // never hold the liquid off by more than a sliver of a particle; but
    // never less than floats can tell apart at `reach`, the farthest a
    // wall lies from the liquid's origin (a container kilometres across).
    static float wallStandOff(float spacing, float reach);
    // The largest absolute coordinate of `box`.
    static float reachOf(const BoundingBox& box);
    // Where the ray from `origin` along `direction` first meets a
    // particle's sphere as drawn: its parameter t >= 0; false if it meets
    // none.
    bool firstParticleOnRay(const QVector3D& origin, const QVector3D& direction, float& t) const;

    // Every particle closer than h to `point`, in the order every walk
    // takes them (so that sums over them round alike):
    // visit(particle, dx, dy, dz, r2) with (dx, dy, dz) = point - its
    // position and r2 the squared distance.
    template <typename Visit>
    void forEachParticleWithinH(const QVector3D& point, Visit visit) const;

    float pressureFromDensity(float density) const { return density / params.restDensity - 1.0f; }

    const FluidParameters& parameters() const { return params; }
    const SphKernels& kernels() const { return kernelSet; }
    float restDensity() const { return params.restDensity; }
    float smoothingLength() const { return kernelSet.smoothingLength(); }
    float maxTimeStep() const { return params.maxTimeStep; }
    const QVector3D& gravity() const { return params.gravity; }
    const ParticleStore& particleStore() const { return store; }
    ParticleStore& particleStore() { return store; }
    const NeighbourGrid& grid() const { return neighbourGrid; }
    NeighbourGrid& grid() { return neighbourGrid; }

    SPH(const SPH&) = delete;
    SPH& operator=(const SPH&) = delete;

private:
    // The cell lists filled again from the particles, in index order.
    void rebuildGrid();
    void pour(float dt);
    void drainParticles();
    QVector3D findTapCentre() const;
    void seedParticles(const QVector<QVector3D>& positions, float fluidVolume);

    FluidParameters params;
    SphKernels kernelSet;
    QMatrix4x4 frameMatrix;
    QMatrix4x4 originMatrix;
    ParticleStore store;
    NeighbourGrid neighbourGrid;
    Pusher ball;
    Walls wallSet;
    std::unique_ptr<Solver> solver;
    // The particles as seeding left them, for restart().
    std::vector<Particle> startingParticles;
    long long steps = 0;
    long long failedAt = 0;
    long long changes = 0;
    float lastStep = 0.0f;
    // Touching: the mass and spacing of every particle the tap adds.
    float particleMass = 0.0f;
    float spacing = 0.0f;
    Tap pourTap;
    QVector3D tapPoint;
    // One layer of the tap's points, kept from step to step.
    std::vector<QVector3D> layerPoints;
    bool pouring = false;
    bool draining = false;
    int particleCap = 0;
};

template <typename Visit>
void SPH::forEachParticleWithinH(const QVector3D& point, Visit visit) const
{
    const Particle* particles = store.constData();
    const QVector<int>* cells = neighbourGrid.particleLists();
    const float hSquared = kernelSet.smoothingLengthSquared();
    // Cells of one column lie this far apart in the grid's numbering.
    const int columnStep = int(neighbourGrid.cellCountX() * neighbourGrid.cellCountY());
    neighbourGrid.forEachNeighbourRun(neighbourGrid.cellIndex(point), [&](int firstCell, int lastCell) {
        for (int cell = firstCell; cell <= lastCell; cell += columnStep)
            for (const int j : cells[cell]) {
                const Particle& pj = particles[j];
                const float dx = point.x() - pj.position.x();
                const float dy = point.y() - pj.position.y();
                const float dz = point.z() - pj.position.z();
                const float r2 = dx * dx + dy * dy + dz * dz;
                if (hSquared > r2)
                    visit(pj, dx, dy, dz, r2);
            }
    });
}

#endif
