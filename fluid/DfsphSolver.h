#ifndef LUMEQ_DFSPHSOLVER_H
#define LUMEQ_DFSPHSOLVER_H

#include "fluid/BoundaryParticles.h"
#include "fluid/CellMoves.h"
#include "fluid/CubicSplineKernel.h"
#include "fluid/FluidColumns.h"
#include "fluid/FluidParameters.h"
#include "fluid/NeighbourSnapshot.h"
#include "fluid/Solver.h"
#include "fluid/SurfaceTension.h"
#include "fluid/Viscosity.h"
#include "fluid/WallFriction.h"

#include <QVector3D>

#include <algorithm>
#include <atomic>
#include <vector>

class NeighbourGrid;

// Divergence-free SPH: Bender and Koschier, "Divergence-free smoothed
// particle hydrodynamics" (SCA 2015) and "Divergence-free SPH for
// incompressible and viscous fluids" (IEEE TVCG 23(3), 2017). Each step
//
//   1. adds gravity, viscosity, surface tension and the walls' friction;
//   2. corrects the velocities so that the densities they lead to are the
//      rest density: the constant-density solve;
//   3. moves every particle by the step, up to the walls;
//   4. finds every particle's neighbours (and the walls' particles) within
//      h, its density rho_i = sum_j m_j W_ij + rho0 sum_b V_b W_ib and its
//      factor alpha_i = 1 / (|sum_j V_j grad W_ij + sum_b V_b grad W_ib|^2
//      + sum_j |V_j grad W_ij|^2);
//   5. makes the velocities free of divergence: the divergence solve.
// The next step starts from there, so that its length (CFL) is taken from
// velocities that no longer carry the density solve's corrections. When the
// hand has touched the particles in between (or at the first step), 4 and
// 5 come first; when the ball moves, 4.
//
// Both solves are Jacobi iterations on one pressure per particle,
// pi_i = rho0 p_i / rho_i^2 (m^2/s^2), that changes the velocities by
//   dv_i = -dt (sum_j (pi_i + pi_j) V_j grad W_ij + pi_i sum_b V_b grad W_ib),
// with V_j = m_j / rho0; a source s_i (the predicted compression, or the
// rate of density change) gives the pressure that would undo it alone,
// s_i alpha_i / dt^2 (or / dt), of which each round adds half, or takes it
// away where the source is negative (a projected, damped Jacobi, as in
// implicit incompressible SPH). They run until the average compression is
// under the tolerance (at least two iterations for the density, one for
// the divergence) or the cap, each starting from the pressures of the last
// step. No pressure is below zero: a liquid thinner than its rest density
// (at the surface) pulls nothing in.
// The walls' particles take part as Akinci et al. (2012) have them: in the
// density and its rate with their volumes, and pushing back with the
// particle's own pressure, so that the pressure force is the exact adjoint
// of the density rate and a solve never adds energy.
//
// One kernel, the cubic spline with support h, gives densities and
// gradients alike. Every sum runs over the neighbours in the order the grid
// walk met them, every value is gathered (a particle writes only its own),
// and the averages are summed in fixed blocks, so the bits are the same on
// any number of threads.
class DfsphSolver : public Solver
{
public:
    DfsphSolver(const NeighbourGrid& grid, const FluidParameters& parameters);

    bool step(SPH& fluid, float dt) override;
    const char* name() const override { return "dfsph"; }
    // cfl times the particle spacing over the fastest speed the step may
    // reach (the fastest particle or the ball, plus what gravity adds in
    // the fluid's longest step), at most that longest step.
    float longestStep(const SPH& fluid) const override;
    void lastIterations(int& density, int& divergence) const override;
    void restart() override;
    void keepParticles(const std::vector<int>& kept) override;
    void particlesMoved() override { neighboursCurrent = false; }

    // The solver has no lanes: every instruction set is the same code.
    void setInstructionSet(Lanes::InstructionSet set) override { chosenSet = set; }
    Lanes::InstructionSet instructionSet() const override { return chosenSet; }
    int capacity() const override { return bufferRoom; }

    // The pressure of particle `index` after the last step, in Pa: the sum
    // of both solves' pressures, p_i = pi_i rho_i^2 / rho0.
    float pressure(int index) const;
    // The walls' particles as the last step used them.
    const BoundaryParticles& boundary() const { return wallParticles; }
    // Neighbours each particle may list before the lists grow.
    int neighbourRoom() const { return stride; }

private:
    void growBuffers(int count);
    // The particles copied into slot order, their neighbour lists, densities
    // and factors. False when a list outgrew its room (which is then grown).
    bool findNeighbours(const SPH& fluid, int count);
    FluidColumns columns() const;

    // Inside the step's parallel region, on every thread:
    // the rate of density change of slot i under the present velocities.
    float densityChange(int i) const;
    // v_i -= dt (sum_j (q_i + q_j) g_ij + q_i G_i) for q the pressure
    // increments, which are added to `total`.
    void applyPressure(int count, float dt, float* total);
    // Fills the sources and the increments from them, and sums the sources
    // in fixed blocks into `sum`.
    void divergenceSources(int count, float dt, double& sum);
    void densitySources(int count, float dt, double& sum);
    using Sources = void (DfsphSolver::*)(int count, float dt, double& sum);
    // Jacobi iterations from the increments in place: each applies them
    // (adding them to `total`) and measures the sources again, until their
    // sum is at most `tolerance` after at least `least` rounds, or after
    // `most`. Returns the rounds after the first.
    int iterate(int count, float dt, float* total, Sources sources, double tolerance, int least, int most);
    void divergenceSolve(int count, float dt);
    void addNonPressureForces(int count, float dt, const QVector3D& gravity);
    void densitySolve(int count, float dt);
    void moveParticles(SPH& fluid, int count, float dt);
    // Writes the end of the step back into the particles.
    void finishParticles(SPH& fluid, int count, float dt);
    // The last step's pressures into slot order: the divergence one, and
    // the density one if asked.
    void loadPressures(int count, bool density);
    // Sums the per-slot values in fixed blocks, then the blocks in order.
    double blockSum(int count, const float* values);

    FluidParameters params;
    CubicSplineKernel kernel;
    Viscosity viscosity;
    SurfaceTension surfaceTension;
    WallFriction wallFriction;
    NeighbourSnapshot snapshot;
    CellMoves moves;
    BoundaryParticles wallParticles;
    Lanes::InstructionSet chosenSet = Lanes::InstructionSet::Portable;
    int bufferRoom = 0;
    int stride = 48;
    // sum_j |g_ij|^2 of a particle amid a full lattice, the least
    // 1 / alpha_i may be, for the spacing it was found at.
    float fullNeighbourhood = 0.0f;
    float fullNeighbourhoodSpacing = -1.0f;
    // dt over the CFL step, at most 1: the share of the standing
    // compression this step's density solve undoes. A frame's last sliver
    // of a step would otherwise undo it in a moment, and fling the liquid.
    float shortStepShare = 1.0f;
    // A step under this share of the CFL step is a sliver. At a half,
    // a sliver after each full step in a swinging sphere left the full
    // steps to start from pressures two steps old, and the liquid blew up.
    static constexpr float sliverShare = 0.25f;
    // Whether this step's density pressures start the next step's solve,
    // and its divergence impulse wholly replaces the kept one: not a
    // sliver's. The window divides a frame into equal steps a little
    // shorter than the CFL step, so "full" cannot mean the CFL length: a
    // tank whose warm start was never renewed took 84 iterations a step
    // instead of 10.
    bool keepsWarmStart() const { return shortStepShare >= sliverShare; }
    // The share of the last step's divergence impulse this step starts
    // from, and of its own that it keeps for the next: all but in a
    // sliver. A sliver's solve hardly corrects what it starts from, and
    // the whole impulse again there flung a sloshing sphere. Scaled down in
    // every step under the CFL length, it left the window's steps (a
    // little shorter) six times the density iterations.
    float divergenceWarmShare() const { return std::min(1.0f, shortStepShare / sliverShare); }

    // Per particle index, carried from step to step: both solves'
    // pressures (the divergence one times the step, since it scales as
    // 1 / dt), and the pressure reported.
    std::vector<float> warmDensity;
    std::vector<float> warmDivergence;
    std::vector<float> pressures;

    // Per slot, for one step.
    std::vector<float> x, y, z, vx, vy, vz, mass, volume, density, alpha;
    // sum_b V_b grad W_ib over all wall particles, and the ball's share of
    // it dotted with the ball's velocity.
    std::vector<float> wallX, wallY, wallZ, ballFlux;
    // The walls' friction on each slot: a_i = c (T_i v_i - T_ball,i v_ball).
    struct WallDrag
    {
        WallFriction::Tensor t;
        float ballX = 0.0f, ballY = 0.0f, ballZ = 0.0f;
    };
    std::vector<WallDrag> drag;
    // Each thread's candidates within h of one particle's walk, as grid
    // slots, grown to the longest walk.
    struct Candidates
    {
        std::vector<int> index;
        void reserve(int count)
        {
            if (index.size() < size_t(count))
                index.resize(size_t(count) + size_t(count) / 2);
        }
    };
    std::vector<Candidates> candidates;
    std::vector<int> neighbourCount;
    // Neighbours and walls' particles within h.
    std::vector<int> reachCount;
    std::vector<NeighbourPair> pairs;
    std::vector<float> source, increment, piDensity, piDivergence;
    std::vector<float> ax, ay, az;
    std::vector<double> blocks;
    double sharedSum = 0.0;
    std::atomic<bool> nonFinite { false };

    int densityIterations = 0;
    int divergenceIterations = 0;
    // Whether the lists, densities and factors of the slots stand for the
    // particles as they are, and for how many.
    bool neighboursCurrent = false;
    int listedCount = -1;
};

#endif
