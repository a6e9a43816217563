#ifndef LUMEQ_SPH_H
#define LUMEQ_SPH_H

#include "Geometry/BoundingBox.h"
#include "Geometry/PlacedShape.h"
#include "Geometry/Sphere.h"
#include "fluid/Drain.h"
#include "fluid/FieldSampler.h"
#include "fluid/NeighbourGrid.h"
#include "fluid/NeighbourSnapshot.h"
#include "fluid/ParticleLanes.h"
#include "fluid/ParticleStore.h"
#include "fluid/Pusher.h"
#include "fluid/Tap.h"
#include "render/Material.h"
#include "render/ParticleRenderer.h"
#include "scene/AbstractObject.h"
#include "surface/ImplicitSurface.h"
#include "surface/SurfacePolygonizer.h"

#include <QVector>
#include <QVector3D>

#include <atomic>
#include <vector>

class Geometry;
class Intersection;

// The fluid: a scene node that owns the particles and their neighbour grid,
// advances them by SPH steps on all cores, offers their smoothed density as
// an implicit surface and draws itself as particles or surface. Everything
// lives in the node's own frame; the container and the obstacles are set
// into it by their local matrices, fixed from the start.
class SPH : public AbstractObject, public ImplicitSurface
{
public:
    // The particles start at `startingPositions` and share the mass of
    // `fluidVolume` at rest density. The container's local matrix places
    // it in the fluid's frame.
    SPH(AbstractObject* parent, Geometry* container, float smoothingLength, float viscosity, float stiffness,
        float surfaceTension, unsigned gridCellsX, unsigned gridCellsY, unsigned gridCellsZ,
        unsigned surfaceCellsX, unsigned surfaceCellsY, unsigned surfaceCellsZ,
        const QVector<QVector3D>& startingPositions, float restDensity, float fluidVolume, float maxTimeStep,
        const QVector3D& gravity);
    ~SPH() override;

    // A solid the particles stay out of, placed by its local matrix, which
    // must not change afterwards. It becomes a child of the fluid, so it
    // tips with it, and is drawn with it.
    void addObstacle(Geometry* obstacle);
    const std::vector<PlacedShape>& obstacles() const { return obstacleShapes; }
    const PlacedShape& placedContainer() const { return containerPlacement; }

    // One time step of the given length. Once a step has left a particle
    // with a position or velocity that is not finite, the liquid stops:
    // further steps do nothing until restart().
    void step(float dt);
    // Steps made since the start or the last restart.
    long long stepCount() const { return steps; }
    // Whether every particle is still finite; if not, failedStep() is the
    // step (counted from 1) that broke it.
    bool isFinite() const { return failedAt == 0; }
    long long failedStep() const { return failedAt; }

    // Particles (mode 0) or the polygonised surface (mode 1), with the
    // fluid's material, then the obstacles. The container is never drawn,
    // and a liquid that is no longer finite is not drawn either.
    void draw(ShaderProgram* program) override;
    // In surface mode, samples and polygonises the surface if the particles
    // have moved since it was last done; returns whether it did. Drawing
    // calls it too, so the surface drawn is always that of the particles.
    bool updateSurface();
    // How many times the surface has been extracted.
    int surfaceExtractions() const { return extractions; }
    void toggleDrawMode();
    // Alternates between refracting and grey.
    void toggleRefraction();

    // The surface lies where the smoothed density falls to this fraction of
    // the rest density.
    static constexpr double surfaceDensityFraction = 0.7;

    // Smoothed density relative to the rest density, minus
    // surfaceDensityFraction: positive inside the liquid. The gradient
    // points out of the liquid. Only reads.
    void evaluate(const QVector3D& point, float& value, QVector3D& gradient) const override;
    // The same field at every node of the polygoniser's grid, bit for bit,
    // at a fraction of the cost. Not to be called concurrently.
    bool sampleGrid(const SurfacePolygonizer& nodes, float* values, QVector3D* gradients) const override;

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

    // The instruction set of the step's passes and of the surface field's
    // sampling; each gives the same bits, and the widest the processor has
    // is used unless told otherwise.
    void setStepInstructionSet(ParticleLanes::InstructionSet set)
    {
        lanes.setInstructionSet(set);
        fieldSampler.setInstructionSet(set);
    }
    ParticleLanes::InstructionSet stepInstructionSet() const { return lanes.instructionSet(); }

    // Gravity in the fluid's own frame for the present local matrix.
    QVector3D localGravity() const;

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

    // Kernels: poly6 and its gradient factor take a squared distance, the
    // other two a distance. None tests the cut-off; callers keep r^2 < h^2.
    // W(r) = c6 (h^2 - r^2)^3
    float poly6(float r2) const
    {
        const float d = hSquared - r2;
        return poly6Coeff * d * d * d;
    }
    // -3 c6 (h^2 - r^2)^2: times (x - xj), half the gradient of poly6.
    float poly6GradientFactor(float r2) const
    {
        const float d = hSquared - r2;
        return -3.0f * poly6Coeff * d * d;
    }
    // cs (h - r)^2 / r: times rij, the negative spiky gradient.
    float spikyGradientFactor(float r) const
    {
        if (r == 0.0f)
            return 0.0f;
        return spikyCoeff * (h - r) * (h - r) / r;
    }
    // cv (h - r)
    float viscosityLaplacian(float r) const { return viscosityCoeff * (h - r); }
    float pressureFromDensity(float density) const { return density / rho0 - 1.0f; }

    float poly6Coefficient() const { return poly6Coeff; }
    float spikyCoefficient() const { return spikyCoeff; }
    float viscosityCoefficient() const { return viscosityCoeff; }
    float restDensity() const { return rho0; }
    float smoothingLength() const { return h; }
    float smoothingLengthSquared() const { return hSquared; }
    float viscosity() const { return mu; }
    float stiffness() const { return k; }
    float surfaceTension() const { return sigma; }
    float maxTimeStep() const { return maxStep; }
    const QVector3D& gravity() const { return gravityVector; }
    Geometry* container() const { return containerShape; }
    const ParticleStore& particleStore() const { return store; }
    ParticleStore& particleStore() { return store; }
    const NeighbourGrid& grid() const { return neighbourGrid; }
    const SurfacePolygonizer& surfacePolygonizer() const { return polygonizer; }
    SurfacePolygonizer& surfacePolygonizer() { return polygonizer; }
    unsigned drawMode() const { return mode; }
    const Material& material() const { return fluidMaterial; }
    const ParticleRenderer& particleRenderer() const { return particleSpheres; }

    SPH(const SPH&) = delete;
    SPH& operator=(const SPH&) = delete;

private:
    void computeKernelCoefficients();
    // Room in the step's per-particle arrays for the present count.
    void growBuffers();
    // The cell lists filled again from the particles, in index order.
    void rebuildGrid();
    void pour(float dt);
    void drainParticles();
    QVector3D findTapCentre() const;

    void seedParticles(const QVector<QVector3D>& positions, float fluidVolume);
    // The passes of a step; every thread of the step's parallel region
    // calls each, with the particle array fetched before the region.
    void computeAccelerationsAndIntegrate(Particle* particles, float dt, const QVector3D& gLocal,
                                          const ParticleLanes::Constants& constants, std::atomic<bool>& nonFinite);
    void integrate(QVector3D& position, QVector3D& velocity, const QVector3D& acceleration, float dt) const;
    // The first wall, of the container or of an obstacle, that the motion
    // from `position` by `displacement` meets (t <= 1); `outside` says
    // whether the particle must stay on the wall's outer side (an
    // obstacle).
    bool firstWall(const QVector3D& position, const QVector3D& displacement, Intersection& hit, bool& outside) const;
    // Puts back a particle that the walls' tolerances left outside the
    // container or inside an obstacle; `start` is where its motion began.
    void keepOffWalls(const QVector3D& start, QVector3D& position, QVector3D& velocity) const;
    void applyCellMoves(Particle* particles);

    Geometry* containerShape;
    PlacedShape containerPlacement;
    std::vector<PlacedShape> obstacleShapes;
    // Each obstacle's placed box, widened by the distance particles keep
    // from walls: motions that stay clear of it skip the obstacle.
    std::vector<BoundingBox> obstacleBounds;
    std::vector<Geometry*> obstacleNodes;
    float poly6Coeff;
    float spikyCoeff;
    float viscosityCoeff;
    float rho0;
    float h;
    float hSquared;
    float mu;       // viscosity
    float k;        // pressure stiffness
    float sigma;    // cohesion
    float maxStep;
    QVector3D gravityVector;
    ParticleStore store;
    NeighbourGrid neighbourGrid;
    SurfacePolygonizer polygonizer;
    unsigned mode;
    Material fluidMaterial;
    ParticleRenderer particleSpheres;
    NeighbourSnapshot snapshot;
    // The particles in neighbour-walk order, copied at the start of each
    // step so that the walks stream through memory, and the density and
    // force passes over them. Reading these instead of the particles keeps
    // the passes off the particle array but for one write per particle,
    // which is prefetched.
    ParticleLanes lanes;
    // The cell each particle ends the integration pass in.
    std::vector<int> newCells;
    // How many particles the step's arrays have room for.
    int bufferRoom = 0;
    // The particles as seeding left them, for restart().
    std::vector<Particle> startingParticles;
    long long steps = 0;
    long long failedAt = 0;
    // Touching: the mass and spacing of every particle the tap adds.
    float particleMass = 0.0f;
    float spacing = 0.0f;
    Pusher ball;
    // The ball as it is drawn: the unit sphere, placed at each draw.
    Sphere ballShape;
    Tap pourTap;
    QVector3D tapPoint;
    // One layer of the tap's points, kept from step to step.
    std::vector<QVector3D> layerPoints;
    bool pouring = false;
    bool draining = false;
    int particleCap = 0;
    // Whether the extracted surface is that of the present particles.
    bool surfaceCurrent = false;
    int extractions = 0;
    // Scratch of the surface sampling: a copy of the particles made at the
    // start of each pass, before its threads start.
    mutable FieldSampler fieldSampler;
};

template <typename Visit>
void SPH::forEachParticleWithinH(const QVector3D& point, Visit visit) const
{
    const Particle* particles = store.constData();
    const QVector<int>* cells = neighbourGrid.particleLists();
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
