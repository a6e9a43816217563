#ifndef LUMEQ_SPH_H
#define LUMEQ_SPH_H

#include "Geometry/BoundingBox.h"
#include "fluid/FieldSampler.h"
#include "fluid/NeighbourGrid.h"
#include "fluid/NeighbourSnapshot.h"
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

    // One time step of min(frame time, maxTimeStep). The container below is
    // not animated.
    void animate(FrameClock* clock) override;
    // One time step of the given length.
    void step(float dt);

    // Particles (mode 0) or the polygonised surface (mode 1), with the
    // fluid's material. The container below is never drawn.
    void draw(ShaderProgram* program) override;
    void toggleDrawMode();
    // Alternates between refracting and grey.
    void toggleRefraction();

    // Smoothed density relative to the rest density, minus 0.7: positive
    // inside the liquid. The gradient points out of the liquid. Only reads.
    void evaluate(const QVector3D& point, float& value, QVector3D& gradient) const override;
    // The same field at every node of the polygoniser's grid, bit for bit,
    // at a fraction of the cost. Not to be called concurrently.
    bool sampleGrid(const SurfacePolygonizer& nodes, float* values, QVector3D* gradients) const override;

    void zeroVelocities();
    // Puts one particle at a chosen place and velocity and re-registers it
    // in the grid: for setting up experiments between steps.
    void placeParticle(int index, const QVector3D& position, const QVector3D& velocity);
    BoundingBox fluidBounds() const;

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

    // Walks the snapshot's candidate cells of `cell` and hands the
    // candidates within h, in walk order, to sumBlock(slots, r2s, count) in
    // blocks: gathering without branches first keeps the distance loop tight.
    template <typename Sample, typename SumBlock>
    void forEachNeighbourBlock(int cell, float x, float y, float z, const Sample* samples, SumBlock sumBlock) const
    {
        constexpr int blockSize = 128;
        int hitSlot[blockSize];
        float hitR2[blockSize];
        int hits = 0;
        const int* starts = snapshot.cellStarts();
        for (const NeighbourSnapshot::Run* run = snapshot.runsBegin(cell), *last = snapshot.runsEnd(cell); run != last;
             ++run) {
            const int end = starts[run->endCell];
            for (int j = starts[run->firstCell]; j != end; ++j) {
                const float dx = x - samples[j].x;
                const float dy = y - samples[j].y;
                const float dz = z - samples[j].z;
                const float r2 = dx * dx + dy * dy + dz * dz;
                hitSlot[hits] = j;
                hitR2[hits] = r2;
                hits += hSquared > r2;
                if (hits == blockSize) {
                    sumBlock(hitSlot, hitR2, hits);
                    hits = 0;
                }
            }
        }
        sumBlock(hitSlot, hitR2, hits);
    }
    void seedParticles(float fluidVolume);
    void computeDensities();
    void computeAccelerations();
    void integrate(float dt);

    // What the density and force passes read of a neighbour, copied in
    // neighbour-walk order so that the walks stream through memory.
    struct DensitySample
    {
        float x, y, z, mass, density;
    };
    struct ForceSample
    {
        float x, y, z, volume, pressure, vx, vy, vz;
    };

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
    // The density pass writes here so that every particle reads its
    // neighbours' densities as they were before the pass.
    std::vector<float> newDensities;
    NeighbourSnapshot snapshot;
    std::vector<DensitySample> densitySamples;
    std::vector<ForceSample> forceSamples;
    // The cell each particle ends the integration pass in.
    std::vector<int> newCells;
    // Scratch of the surface sampling: a copy of the particles made at the
    // start of each pass, before its threads start.
    mutable FieldSampler fieldSampler;
};

#endif
