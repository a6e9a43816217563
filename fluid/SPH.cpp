#include "fluid/SPH.h"

#include "Geometry/Geometry.h"
#include "Geometry/Intersection.h"
#include "Geometry/Ray.h"
#include "app/FrameClock.h"
#include "render/ShaderProgram.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

namespace {

// A ray that keeps reporting a hit without shortening the motion (t = 0
// again and again) must not hang a frame.
const int maxCollisionsPerStep = 16;

Material greyMaterial()
{
    return Material(QColor(128, 128, 128, 255));
}

}

SPH::SPH(AbstractObject* parent, Geometry* container, float smoothingLength, float viscosity, float stiffness,
         float surfaceTension, unsigned gridCellsX, unsigned gridCellsY, unsigned gridCellsZ,
         unsigned surfaceCellsX, unsigned surfaceCellsY, unsigned surfaceCellsZ, int particleCount,
         float restDensity, float fluidVolume, float maxTimeStep, const QVector3D& gravity)
    : AbstractObject(parent)
    , containerShape(container)
    , poly6Coeff(0.0f)
    , spikyCoeff(0.0f)
    , viscosityCoeff(0.0f)
    , rho0(restDensity)
    , h(smoothingLength)
    , hSquared(smoothingLength * smoothingLength)
    , mu(viscosity)
    , k(stiffness)
    , sigma(surfaceTension)
    , maxStep(maxTimeStep)
    , gravityVector(gravity)
    , store(particleCount)
    , neighbourGrid(fluidBounds(), gridCellsX, gridCellsY, gridCellsZ, smoothingLength)
    , polygonizer(fluidBounds(), surfaceCellsX, surfaceCellsY, surfaceCellsZ)
    , mode(0)
    , fluidMaterial(greyMaterial())
    , snapshot(neighbourGrid)
    , lanes(neighbourGrid)
    , fieldSampler(neighbourGrid)
{
    computeKernelCoefficients();
    seedParticles(fluidVolume);
}

SPH::~SPH() = default;

void SPH::computeKernelCoefficients()
{
    // Powers of h from the stored single-precision h^2, in extended
    // precision; each coefficient is rounded once.
    const long double s = hSquared;
    const long double s3 = s * s * s;
    const long double hl = h;
    // c6 = 315 / (64 pi h^9)
    poly6Coeff = float(315.0L / (s * s3 * hl * (long double)201.06192982974676));
    // cs = cv = 45 / (pi h^6)
    const float coefficient = float(45.0L / (s3 * (long double)3.141592653589793));
    spikyCoeff = coefficient;
    viscosityCoeff = coefficient;
}

BoundingBox SPH::fluidBounds() const
{
    // The container's box enlarged by 20 % about its centre.
    const BoundingBox box = containerShape->boundingBox();
    const QVector3D& min = box.min();
    const QVector3D& max = box.max();
    float lower[3];
    float upper[3];
    for (int a = 0; a < 3; ++a) {
        const double centre = (double(min[a]) + double(max[a])) * 0.5;
        lower[a] = float(centre + (double(min[a]) - centre) * 1.2);
        upper[a] = float(centre + (double(max[a]) - centre) * 1.2);
    }
    return BoundingBox(QVector3D(lower[0], lower[1], lower[2]), QVector3D(upper[0], upper[1], upper[2]));
}

void SPH::seedParticles(float fluidVolume)
{
    const int count = store.count();
    const float totalMass = fluidVolume * rho0;
    const float mass = totalMass / float(count);
    if (count < 1)
        return;
    for (int i = 0; i < count; ++i) {
        Particle& particle = store[i];
        particle.mass = mass;
        particle.density = rho0;
        particle.volume = mass / rho0;
        particle.position = containerShape->randomPoint();
        particle.cell = neighbourGrid.cellIndex(particle.position);
        neighbourGrid.addParticle(particle.cell, i);
    }
    startingParticles.assign(store.constData(), store.constData() + count);
}

void SPH::restart()
{
    const int count = store.count();
    if (count < 1)
        return;
    // The cell lists are filled again in index order, as seeding filled
    // them, so that every sum of the next steps runs in the same order.
    for (int i = 0; i < count; ++i)
        neighbourGrid.removeParticle(store[i].cell, i);
    Particle* particles = store.data();
    for (int i = 0; i < count; ++i) {
        particles[i] = startingParticles[size_t(i)];
        neighbourGrid.addParticle(particles[i].cell, i);
    }
    localMatrix().setToIdentity();
    surfaceCurrent = false;
}

void SPH::zeroVelocities()
{
    const int count = store.count();
    for (int i = 0; i < count; ++i)
        store[i].velocity = QVector3D(0.0f, 0.0f, 0.0f);
}

void SPH::placeParticle(int index, const QVector3D& position, const QVector3D& velocity)
{
    Particle& particle = store[index];
    particle.position = position;
    particle.velocity = velocity;
    const int cell = neighbourGrid.cellIndex(position);
    if (cell != particle.cell) {
        neighbourGrid.removeParticle(particle.cell, index);
        neighbourGrid.addParticle(cell, index);
        particle.cell = cell;
    }
    surfaceCurrent = false;
}

QVector3D SPH::localGravity() const
{
    // Only the 3x3 part acts on a direction; translation is ignored.
    return localMatrix().inverted().mapVector(gravityVector);
}

void SPH::animate(FrameClock* clock)
{
    clock->runSteps(maxStep, [this](float dt) { step(dt); });
}

void SPH::step(float dt)
{
    const QVector3D gLocal = localGravity();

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
    newCells.resize(size_t(count));
    const ParticleLanes::Constants constants { h, hSquared, poly6Coeff, spikyCoeff, viscosityCoeff,
                                               rho0, mu, k, sigma };
#pragma omp parallel
    {
        snapshot.capture(neighbourGrid);
        lanes.copyIntoWalkOrder(particles, snapshot);
        lanes.computeDensities(snapshot, constants);
        computeAccelerationsAndIntegrate(particles, dt, gLocal, constants);
        applyCellMoves(particles);
    }
    surfaceCurrent = false;
}

// Runs inside the step's parallel region. A particle's motion changes
// nothing that another particle's forces read (they read the copy in walk
// order), so each particle moves as soon as its acceleration is known.
void SPH::computeAccelerationsAndIntegrate(Particle* particles, float dt, const QVector3D& gLocal,
                                           const ParticleLanes::Constants& constants)
{
    const int count = store.count();
    const int* order = snapshot.particles();
    int* movedTo = newCells.data();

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
            integrate(position, velocity, acceleration, dt);
            const int i = order[slot];
            Particle& pi = particles[i];
            pi.density = lanes.density(slot);
            pi.volume = lanes.volume(slot);
            pi.pressure = lanes.pressure(slot);
            pi.acceleration = acceleration;
            pi.velocity = velocity;
            pi.position = position;
            movedTo[i] = neighbourGrid.cellIndex(position);
        }
    }
}

void SPH::integrate(QVector3D& position, QVector3D& velocity, const QVector3D& acceleration, float dt) const
{
    const Geometry* shape = containerShape;
    // Semi-implicit Euler: the displacement uses the new velocity.
    velocity += dt * acceleration;
    QVector3D displacement = dt * velocity;

    // Stop at the wall, drop the normal parts of velocity and of the rest
    // of the motion, slide on along the wall.
    for (int hits = 0; hits < maxCollisionsPerStep; ++hits) {
        Intersection hit;
        if (!shape->intersect(Ray(position, displacement), hit) || hit.t() > 1.0f)
            break;
        const QVector3D& n = hit.normal();
        position = hit.point() - 0.001f * n;
        velocity = velocity - QVector3D::dotProduct(velocity, n) * n;
        displacement = (displacement - QVector3D::dotProduct(displacement, n) * n) * (1.0f - hit.t());
    }
    position += displacement;

    // The walls' tolerances can leave a particle just outside: a cap takes
    // hits a little beyond the side's radius, and the hits allowed per step
    // may run out on a curved wall. From outside, a ray moving further out
    // meets nothing, so the particle would drift away for good. The
    // container is convex around its centre, so the segment from the centre
    // to the particle crosses the wall where it left: stop it there, as a
    // hit.
    Intersection outside;
    if (!shape->contains(position) && shape->intersect(Ray(QVector3D(), position), outside)
        && outside.t() <= 1.0f) {
        const QVector3D& n = outside.normal();
        position = outside.point() - 0.001f * n;
        velocity = velocity - QVector3D::dotProduct(velocity, n) * n;
    }
}

// Runs inside the step's parallel region. The moves go in index order, as
// one thread would make them, so that every cell list, and with it the
// order of every later sum, is the same whatever the number of threads:
// each thread owns a range of cells and makes, in index order, the moves
// into and out of its own cells.
void SPH::applyCellMoves(Particle* particles)
{
    const int count = store.count();
    const int* movedTo = newCells.data();
    const long long cells = neighbourGrid.cellCount();
    const int threads = omp_get_num_threads();
    const int own = omp_get_thread_num();
    auto owner = [&](int cell) { return int(cell * threads / cells); };
    for (int i = 0; i < count; ++i) {
        const int from = particles[i].cell;
        const int to = movedTo[i];
        if (to == from)
            continue;
        if (owner(from) == own)
            neighbourGrid.removeParticle(from, i);
        if (owner(to) == own)
            neighbourGrid.addParticle(to, i);
    }
#pragma omp barrier
#pragma omp for schedule(static)
    for (int i = 0; i < count; ++i)
        particles[i].cell = movedTo[i];
}

void SPH::evaluate(const QVector3D& point, float& value, QVector3D& gradient) const
{
    const Particle* particles = store.constData();
    const QVector<int>* cells = neighbourGrid.particleLists();
    // Cells of one column lie this far apart in the grid's numbering.
    const int columnStep = int(neighbourGrid.cellCountX() * neighbourGrid.cellCountY());
    float sum = 0.0f;
    float gx = 0.0f, gy = 0.0f, gz = 0.0f;
    neighbourGrid.forEachNeighbourRun(neighbourGrid.cellIndex(point), [&](int firstCell, int lastCell) {
        for (int cell = firstCell; cell <= lastCell; cell += columnStep)
            for (const int j : cells[cell]) {
                const Particle& pj = particles[j];
                const float dx = point.x() - pj.position.x();
                const float dy = point.y() - pj.position.y();
                const float dz = point.z() - pj.position.z();
                const float r2 = dx * dx + dy * dy + dz * dz;
                if (!(hSquared > r2))
                    continue;
                // value += m_j W(r^2); gradient -= (-3 c6 (h^2 - r^2)^2) r
                sum += pj.mass * poly6(r2);
                const float f = poly6GradientFactor(r2);
                gx -= f * dx;
                gy -= f * dy;
                gz -= f * dz;
            }
    });
    value = float(double(sum / rho0) - surfaceDensityFraction);
    gradient = QVector3D(gx / rho0, gy / rho0, gz / rho0);
}

bool SPH::sampleGrid(const SurfacePolygonizer& nodes, float* values, QVector3D* gradients) const
{
    return fieldSampler.sample(*this, nodes, values, gradients);
}

bool SPH::updateSurface()
{
    if (mode != 1 || surfaceCurrent)
        return false;
    polygonizer.extractSurface(*this);
    surfaceCurrent = true;
    ++extractions;
    return true;
}

void SPH::draw(ShaderProgram* program)
{
    if (mode == 0) {
        particleSpheres.draw(store, worldMatrix(), fluidMaterial, program);
    } else if (mode == 1) {
        program->setMaterial(fluidMaterial);
        updateSurface();
        polygonizer.renderTriangles(worldMatrix(), program);
    }
}

void SPH::toggleDrawMode()
{
    mode = mode == 0 ? 1 : 0;
}

void SPH::toggleRefraction()
{
    if (fluidMaterial.refractiveIndex() == 1.0f)
        fluidMaterial = Material(1.33f);
    else
        fluidMaterial = greyMaterial();
}
