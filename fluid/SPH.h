#ifndef LUMEQ_SPH_H
#define LUMEQ_SPH_H

#include "Geometry/BoundingBox.h"
#include "fluid/FieldSampler.h"
#include "fluid/NeighbourGrid.h"
#include "fluid/NeighbourSnapshot.h"
#include "fluid/ParticleLanes.h"
#include "fluid/ParticleStore.h"
#include "render/Material.h"
#include "render/ParticleRenderer.h"
#include "scene/AbstractObject.h"
#include "surface/ImplicitSurface.h"
#include "surface/SurfacePolygonizer.h"

#include <QVector>
#include <QVector3D>

#include <vector>

class Geometry;

// The fluid: a scene node that owns the particles and their neighbour grid,
// advances them one SPH step per frame on all cores, offers their smoothed
// density as an implicit surface and draws itself as particles or surface.
// Everything lives in the node's own frame, which is also the container's.
class SPH : public AbstractObject, public ImplicitSurface
{
public:
    SPH(AbstractObject* parent, Geometry* container, float smoothingLength, float viscosity, float stiffness,
        float surfaceTension, unsigned gridCellsX, unsigned gridCellsY, unsigned gridCellsZ,
        unsigned surfaceCellsX, unsigned surfaceCellsY, unsigned surfaceCellsZ, int particleCount,
        float restDensity, float fluidVolume, float maxTimeStep, const QVector3D& gravity);
    ~SPH() override;

    // The frame's time steps, as the clock plans them. The container below
    // is not animated.
    void animate(FrameClock* clock) override;
    // One time step of the given length.
    void step(float dt);

    // Particles (mode 0) or the polygonised surface (mode 1), with the
    // fluid's material. The container below is never drawn.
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

    void seedParticles(float fluidVolume);
    // The passes of a step; every thread of the step's parallel region
    // calls each, with the particle array fetched before the region.
    void computeAccelerationsAndIntegrate(Particle* particles, float dt, const QVector3D& gLocal,
                                          const ParticleLanes::Constants& constants);
    void integrate(QVector3D& position, QVector3D& velocity, const QVector3D& acceleration, float dt) const;
    void applyCellMoves(Particle* particles);

    Geometry* containerShape;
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
    // The particles as seeding left them, for restart().
    std::vector<Particle> startingParticles;
    // Whether the extracted surface is that of the present particles.
    bool surfaceCurrent = false;
    int extractions = 0;
    // Scratch of the surface sampling: a copy of the particles made at the
    // start of each pass, before its threads start.
    mutable FieldSampler fieldSampler;
};

#endif
