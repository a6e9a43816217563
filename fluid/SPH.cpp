#include "fluid/SPH.h"

#include "Geometry/Geometry.h"
#include "Geometry/Intersection.h"
#include "Geometry/Ray.h"
#include "app/FrameClock.h"
#include "render/ShaderProgram.h"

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
    , newDensities(size_t(particleCount > 0 ? particleCount : 0))
    , snapshot(neighbourGrid, particleCount)
    , densitySamples(newDensities.size())
    , forceSamples(newDensities.size())
    , newCells(newDensities.size())
    , fieldSampler(neighbourGrid, particleCount)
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
}

QVector3D SPH::localGravity() const
{
    // Only the 3x3 part acts on a direction; translation is ignored.
    return localMatrix().inverted().mapVector(gravityVector);
}

void SPH::animate(FrameClock* clock)
{
    float dt = clock->frameSeconds();
    if (dt > maxStep)
        dt = maxStep;
    step(dt);
}

void SPH::step(float dt)
{
    computeDensities();
    computeAccelerations();
    integrate(dt);
}

void SPH::computeDensities()
{
    const int count = store.count();
    const Particle* particles = store.constData();
    Particle* writable = store.data();

    // Lay out what the walk reads of each neighbour in walk order.
    snapshot.capture(neighbourGrid);
    const int* order = snapshot.particles();
    DensitySample* samples = densitySamples.data();
    for (int k = 0; k < count; ++k) {
        const Particle& p = particles[order[k]];
        samples[k] = DensitySample { p.position.x(), p.position.y(), p.position.z(), p.mass, p.density };
    }
    float* densityOut = newDensities.data();

#pragma omp parallel
    {
#pragma omp for schedule(guided, 1) nowait
        for (int slot = 0; slot < count; ++slot) {
            const int i = order[slot];
            const Particle& pi = particles[i];
            const float xi = samples[slot].x, yi = samples[slot].y, zi = samples[slot].z;
            // rho_i = sum(m_j W_ij) / sum(m_j W_ij / rho_j)
            float total = 0.0f;
            float norm = 0.0f;
            forEachNeighbourBlock(pi.cell, xi, yi, zi, samples, [&](const int* hitSlot, const float* hitR2, int hits) {
                for (int n = 0; n < hits; ++n) {
                    const DensitySample& pj = samples[hitSlot[n]];
                    const float mw = pj.mass * poly6(hitR2[n]);
                    total += mw;
                    norm += mw / pj.density;
                }
            });
            const float density = total / norm;
            densityOut[i] = density;
            writable[i].volume = pi.mass / density;
            writable[i].pressure = pressureFromDensity(total);
        }
    }

    // Publish the new densities only now that nobody reads the old ones.
    for (int i = 0; i < count; ++i)
        writable[i].density = densityOut[i];
}

void SPH::computeAccelerations()
{
    const int count = store.count();
    const Particle* particles = store.constData();
    Particle* writable = store.data();
    const QVector3D gLocal = localGravity();

    // The grid has not changed since the density pass: same walk order.
    const int* order = snapshot.particles();
    ForceSample* samples = forceSamples.data();
    for (int k = 0; k < count; ++k) {
        const Particle& p = particles[order[k]];
        samples[k] = ForceSample { p.position.x(), p.position.y(), p.position.z(), p.volume, p.pressure,
                                   p.velocity.x(), p.velocity.y(), p.velocity.z() };
    }

#pragma omp parallel
    {
#pragma omp for schedule(guided, 1) nowait
        for (int slot = 0; slot < count; ++slot) {
            const int i = order[slot];
            const Particle& pi = particles[i];
            const ForceSample& own = samples[slot];
            const float xi = own.x, yi = own.y, zi = own.z;
            const float vxi = own.vx, vyi = own.vy, vzi = own.vz;
            const float pressureI = own.pressure;
            float s = 0.0f;
            float px = 0.0f, py = 0.0f, pz = 0.0f;
            float vx = 0.0f, vy = 0.0f, vz = 0.0f;
            float cx = 0.0f, cy = 0.0f, cz = 0.0f;
            forEachNeighbourBlock(pi.cell, xi, yi, zi, samples, [&](const int* hitSlot, const float* hitR2, int hits) {
                for (int n = 0; n < hits; ++n) {
                    const ForceSample* pj = samples + hitSlot[n];
                    const float r2 = hitR2[n];
                    const float dx = xi - pj->x;
                    const float dy = yi - pj->y;
                    const float dz = zi - pj->z;
                    const float w = poly6(r2);
                    const float r = std::sqrt(r2);
                    const float vj = pj->volume;
                    // S += Vj W
                    s += vj * w;
                    // Pacc -= Vj (Pi + Pj) / 2 * spiky(r) * rij
                    const float p = vj * ((pressureI + pj->pressure) * 0.5f) * spikyGradientFactor(r);
                    px -= p * dx;
                    py -= p * dy;
                    pz -= p * dz;
                    // Vacc += Vj lap(r) (vj - vi)
                    const float v = vj * viscosityLaplacian(r);
                    vx += v * (pj->vx - vxi);
                    vy += v * (pj->vy - vyi);
                    vz += v * (pj->vz - vzi);
                    // Cacc += W rij
                    cx += w * dx;
                    cy += w * dy;
                    cz += w * dz;
                }
            });
            // a = ((mu/S) Vacc - (k/S) Pacc - (sigma/S) Cacc) / rho_i + g
            const float viscous = mu / s;
            const float stiff = k / s;
            const float cohesive = sigma / s;
            const float density = pi.density;
            const float ax = (viscous * vx - stiff * px - cohesive * cx) / density + gLocal.x();
            const float ay = (viscous * vy - stiff * py - cohesive * cy) / density + gLocal.y();
            const float az = (viscous * vz - stiff * pz - cohesive * cz) / density + gLocal.z();
            writable[i].acceleration = QVector3D(ax, ay, az);
        }
    }
}

void SPH::integrate(float dt)
{
    const int count = store.count();
    Particle* particles = store.data();
    const Geometry* shape = containerShape;
    int* movedTo = newCells.data();

#pragma omp parallel
    {
#pragma omp for schedule(guided, 1) nowait
        for (int i = 0; i < count; ++i) {
            Particle& particle = particles[i];
            // Semi-implicit Euler: the displacement uses the new velocity.
            particle.velocity += dt * particle.acceleration;
            QVector3D displacement = dt * particle.velocity;

            // Stop at the wall, drop the normal parts of velocity and of the
            // rest of the motion, slide on along the wall.
            for (int hits = 0; hits < maxCollisionsPerStep; ++hits) {
                Intersection hit;
                if (!shape->intersect(Ray(particle.position, displacement), hit) || hit.t() > 1.0f)
                    break;
                const QVector3D& n = hit.normal();
                particle.position = hit.point() - 0.001f * n;
                particle.velocity = particle.velocity - QVector3D::dotProduct(particle.velocity, n) * n;
                displacement = (displacement - QVector3D::dotProduct(displacement, n) * n) * (1.0f - hit.t());
            }
            particle.position += displacement;

            // The walls' tolerances can leave a particle just outside: a cap
            // takes hits a little beyond the side's radius, and the hits
            // allowed per step may run out on a curved wall. From outside,
            // a ray moving further out meets nothing, so the particle would
            // drift away for good. The container is convex around its
            // centre, so the segment from the centre to the particle
            // crosses the wall where it left: stop it there, as a hit.
            Intersection outside;
            if (!shape->contains(particle.position) &&
                shape->intersect(Ray(QVector3D(), particle.position), outside) && outside.t() <= 1.0f) {
                const QVector3D& n = outside.normal();
                particle.position = outside.point() - 0.001f * n;
                particle.velocity = particle.velocity - QVector3D::dotProduct(particle.velocity, n) * n;
            }

            movedTo[i] = neighbourGrid.cellIndex(particle.position);
        }
    }

    // The moves go in index order, as one thread would make them, so that
    // every cell list, and with it the order of every later sum, is the
    // same whatever the number of threads.
    for (int i = 0; i < count; ++i) {
        Particle& particle = particles[i];
        const int cell = movedTo[i];
        if (cell != particle.cell) {
            neighbourGrid.removeParticle(particle.cell, i);
            neighbourGrid.addParticle(cell, i);
            particle.cell = cell;
        }
    }
}

void SPH::evaluate(const QVector3D& point, float& value, QVector3D& gradient) const
{
    const Particle* particles = store.constData();
    const QVector<int>* cells = neighbourGrid.particleLists();
    float sum = 0.0f;
    float gx = 0.0f, gy = 0.0f, gz = 0.0f;
    for (const int cell : neighbourGrid.neighbourCells(neighbourGrid.cellIndex(point))) {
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
    }
    value = float(double(sum / rho0) - 0.7);
    gradient = QVector3D(gx / rho0, gy / rho0, gz / rho0);
}

bool SPH::sampleGrid(const SurfacePolygonizer& nodes, float* values, QVector3D* gradients) const
{
    return fieldSampler.sample(*this, nodes, values, gradients);
}

void SPH::draw(ShaderProgram* program)
{
    if (mode == 0) {
        particleSpheres.draw(store, worldMatrix(), fluidMaterial, program);
    } else if (mode == 1) {
        program->setMaterial(fluidMaterial);
        polygonizer.drawSurface(worldMatrix(), program, *this);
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
