#include "fluid/SPH.h"

#include "Geometry/Geometry.h"
#include "Geometry/Intersection.h"
#include "Geometry/Ray.h"
#include "render/ShaderProgram.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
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
         unsigned surfaceCellsX, unsigned surfaceCellsY, unsigned surfaceCellsZ,
         const QVector<QVector3D>& startingPositions, float restDensity, float fluidVolume, float maxTimeStep,
         const QVector3D& gravity)
    : AbstractObject(parent)
    , containerShape(container)
    , containerPlacement(container, container->localMatrix())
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
    , store(startingPositions.size())
    , neighbourGrid(fluidBounds(), gridCellsX, gridCellsY, gridCellsZ, smoothingLength)
    , polygonizer(fluidBounds(), surfaceCellsX, surfaceCellsY, surfaceCellsZ)
    , mode(0)
    , fluidMaterial(greyMaterial())
    , snapshot(neighbourGrid)
    , lanes(neighbourGrid)
    , ballShape(nullptr, Material())
    , pourTap(1.0f, 1.0f, 1.0f)
    , fieldSampler(neighbourGrid)
{
    computeKernelCoefficients();
    seedParticles(startingPositions, fluidVolume);
    const int count = std::max(1, startingPositions.size());
    particleMass = fluidVolume * rho0 / float(count);
    spacing = float(std::cbrt(double(fluidVolume) / double(count)));
    particleCap = 4 * startingPositions.size();
    setPourRate(float(count) / 10.0f);
    tapPoint = findTapCentre();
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
    return boundsAround(containerPlacement.boundingBox());
}

BoundingBox SPH::boundsAround(const BoundingBox& box)
{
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

void SPH::seedParticles(const QVector<QVector3D>& positions, float fluidVolume)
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
        particle.position = positions[i];
        particle.cell = neighbourGrid.cellIndex(particle.position);
        neighbourGrid.addParticle(particle.cell, i);
    }
    startingParticles.assign(store.constData(), store.constData() + count);
}

void SPH::restart()
{
    // The starting particles, whatever was poured or drained since. The
    // cell lists are filled again in index order, as seeding filled them,
    // so that every sum of the next steps runs in the same order.
    const int count = int(startingParticles.size());
    store.truncate(0);
    for (int i = 0; i < count; ++i)
        store.append(startingParticles[size_t(i)]);
    rebuildGrid();
    pourTap.reset();
    localMatrix().setToIdentity();
    surfaceCurrent = false;
    steps = 0;
    failedAt = 0;
}

void SPH::addObstacle(Geometry* obstacle)
{
    obstacle->setParent(this);
    obstacleNodes.push_back(obstacle);
    obstacleShapes.emplace_back(obstacle, obstacle->localMatrix());
    const BoundingBox box = obstacleShapes.back().boundingBox();
    const QVector3D margin(0.002f, 0.002f, 0.002f);
    obstacleBounds.emplace_back(box.min() - margin, box.max() + margin);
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

void SPH::step(float dt)
{
    if (failedAt != 0)
        return;
    // What the hand does comes first, on this thread alone.
    if (draining)
        drainParticles();
    if (pouring)
        pour(dt);
    if (ball.isActive())
        ball.advance(dt);
    growBuffers();

    const QVector3D gLocal = localGravity();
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
    newCells.resize(size_t(count));
    const ParticleLanes::Constants constants { h, hSquared, poly6Coeff, spikyCoeff, viscosityCoeff,
                                               rho0, mu, k, sigma };
#pragma omp parallel
    {
        snapshot.capture(neighbourGrid);
        lanes.copyIntoWalkOrder(particles, snapshot);
        lanes.computeDensities(snapshot, constants);
        computeAccelerationsAndIntegrate(particles, dt, gLocal, constants, nonFinite);
        applyCellMoves(particles);
    }
    surfaceCurrent = false;
    ++steps;
    if (nonFinite.load(std::memory_order_relaxed))
        failedAt = steps;
}

// Runs inside the step's parallel region. A particle's motion changes
// nothing that another particle's forces read (they read the copy in walk
// order), so each particle moves as soon as its acceleration is known.
void SPH::computeAccelerationsAndIntegrate(Particle* particles, float dt, const QVector3D& gLocal,
                                           const ParticleLanes::Constants& constants, std::atomic<bool>& nonFinite)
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
            if (!(std::isfinite(position.x()) && std::isfinite(position.y()) && std::isfinite(position.z())
                  && std::isfinite(velocity.x()) && std::isfinite(velocity.y()) && std::isfinite(velocity.z())))
                nonFinite.store(true, std::memory_order_relaxed);
        }
    }
}

void SPH::integrate(QVector3D& position, QVector3D& velocity, const QVector3D& acceleration, float dt) const
{
    // Semi-implicit Euler: the displacement uses the new velocity.
    velocity += dt * acceleration;
    QVector3D displacement = dt * velocity;
    const QVector3D start = position;

    // Stop at the wall, drop the normal parts of velocity and of the rest
    // of the motion, slide on along the wall. A container keeps the
    // particle 0.001 inside, an obstacle 0.001 outside.
    for (int hits = 0; hits < maxCollisionsPerStep; ++hits) {
        Intersection hit;
        bool outside = false;
        if (!firstWall(position, displacement, hit, outside))
            break;
        const QVector3D& n = hit.normal();
        position = outside ? hit.point() + 0.001f * n : hit.point() - 0.001f * n;
        velocity = velocity - QVector3D::dotProduct(velocity, n) * n;
        displacement = (displacement - QVector3D::dotProduct(displacement, n) * n) * (1.0f - hit.t());
    }
    position += displacement;
    if (ball.isActive())
        ball.pushOut(position, velocity);
    keepOffWalls(start, position, velocity);
}

bool SPH::firstWall(const QVector3D& position, const QVector3D& displacement, Intersection& hit,
                    bool& outside) const
{
    bool found = containerPlacement.intersectSegment(Ray(position, displacement), hit);
    outside = false;
    if (obstacleShapes.empty())
        return found;
    const QVector3D end = position + displacement;
    for (size_t k = 0; k < obstacleShapes.size(); ++k) {
        const BoundingBox& box = obstacleBounds[k];
        bool clear = false;
        for (int a = 0; a < 3; ++a)
            clear = clear || std::max(position[a], end[a]) < box.min()[a] || std::min(position[a], end[a]) > box.max()[a];
        if (clear)
            continue;
        Intersection candidate;
        if (obstacleShapes[k].intersectSegment(Ray(position, displacement), candidate)
            && (!found || candidate.t() < hit.t())) {
            hit = candidate;
            found = true;
            outside = true;
        }
    }
    return found;
}

void SPH::keepOffWalls(const QVector3D& start, QVector3D& position, QVector3D& velocity) const
{
    auto stopAt = [&](const Intersection& at, float side) {
        const QVector3D& n = at.normal();
        position = at.point() + side * 0.001f * n;
        velocity = velocity - QVector3D::dotProduct(velocity, n) * n;
    };

    // Where the particle's move from `start` crossed a wall of `shape`
    // in the given sense (+1 into it, -1 out of it): from the start on, or
    // back from the end. Either may miss where the wall's tolerances left
    // one end a hair on the wrong side of it; the other then finds it.
    auto crossing = [&](const PlacedShape& shape, float sense, Intersection& at) {
        const QVector3D move = position - start;
        if (shape.intersect(Ray(start, move), at) && sense * QVector3D::dotProduct(at.normal(), move) < 0.0f)
            return true;
        return shape.intersect(Ray(position, -move), at) && sense * QVector3D::dotProduct(at.normal(), move) < 0.0f;
    };

    // The walls' tolerances can leave a particle just outside: a cap takes
    // hits a little beyond the side's radius, and the hits allowed per step
    // may run out on a curved wall. From outside, a ray moving further out
    // meets nothing, so the particle would drift away for good. In a convex
    // container the segment from the centre to the particle crosses the
    // wall where it left; in any other, the particle's own move does.
    Intersection wall;
    if (!containerPlacement.contains(position)) {
        if (containerShape->isConvex()) {
            const QVector3D centre = containerPlacement.centre();
            if (containerPlacement.intersectSegment(Ray(centre, position - centre), wall)) {
                const QVector3D& n = wall.normal();
                position = wall.point() - 0.001f * n;
                velocity = velocity - QVector3D::dotProduct(velocity, n) * n;
            }
        } else if (crossing(containerPlacement, -1.0f, wall)) {
            stopAt(wall, -1.0f);
        }
    }

    // Likewise a particle that ends inside an obstacle goes back out where
    // its move entered it, or, without a move, out along the line from a
    // convex obstacle's centre.
    for (size_t k = 0; k < obstacleShapes.size(); ++k) {
        const PlacedShape& obstacle = obstacleShapes[k];
        const BoundingBox& box = obstacleBounds[k];
        bool clear = false;
        for (int a = 0; a < 3; ++a)
            clear = clear || position[a] < box.min()[a] || position[a] > box.max()[a];
        if (clear || !obstacle.contains(position))
            continue;
        if (crossing(obstacle, 1.0f, wall)) {
            stopAt(wall, 1.0f);
        } else if (obstacle.shape()->isConvex()) {
            const QVector3D away = position - obstacle.centre();
            if (obstacle.intersect(Ray(position, away.isNull() ? QVector3D(0.0f, 1.0f, 0.0f) : away), wall))
                stopAt(wall, 1.0f);
        }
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

void SPH::growBuffers()
{
    const int count = store.count();
    if (count <= bufferRoom)
        return;
    // Doubled, so that a liquid poured in a little at a time allocates
    // now and then; the step then sizes them to the count within this room.
    bufferRoom = std::max(count, 2 * bufferRoom);
    snapshot.resize(bufferRoom);
    lanes.resize(bufferRoom);
    newCells.resize(size_t(bufferRoom));
}

void SPH::rebuildGrid()
{
    neighbourGrid.clearParticles();
    Particle* particles = store.data();
    for (int i = 0; i < store.count(); ++i) {
        particles[i].cell = neighbourGrid.cellIndex(particles[i].position);
        neighbourGrid.addParticle(particles[i].cell, i);
    }
    surfaceCurrent = false;
}

void SPH::setPouring(bool on)
{
    if (on && !pouring)
        pourTap.reset();
    pouring = on;
}

void SPH::setPourRate(float particlesPerSecond)
{
    // No layer point beyond the container's box could pour.
    const BoundingBox box = containerPlacement.boundingBox();
    pourTap = Tap(spacing, particlesPerSecond, 1.0f, (box.max() - box.min()).length());
    layerPoints.reserve(size_t(pourTap.layerSize()));
}

int SPH::particleCapacity() const
{
    return std::min(store.capacity(), bufferRoom);
}

QVector3D SPH::findTapCentre() const
{
    // Down through the middle of the container's box from above it: the
    // tap hangs a sixth of the box's height below where the ray enters.
    const BoundingBox box = containerPlacement.boundingBox();
    const QVector3D middle = 0.5f * (box.min() + box.max());
    const float height = box.max().y() - box.min().y();
    const QVector3D above(middle.x(), box.max().y() + 0.1f * height, middle.z());
    Intersection entry;
    if (containerPlacement.intersect(Ray(above, QVector3D(0.0f, -2.0f * height, 0.0f)), entry))
        return entry.point() - QVector3D(0.0f, height / 6.0f, 0.0f);
    return middle;
}

void SPH::pour(float dt)
{
    const int layers = pourTap.layersDue(double(dt));
    const QVector3D down = localGravity().normalized();
    if (layers == 0 || down.isNull())
        return;
    // Nothing closer than this to a particle already there.
    const float clearance = 0.8f * spacing;
    const QVector<int>* lists = neighbourGrid.particleLists();
    // Cells of one column lie this far apart in the grid's numbering.
    const int columnStep = int(neighbourGrid.cellCountX() * neighbourGrid.cellCountY());
    for (int layer = 0; layer < layers && store.count() < particleCap; ++layer) {
        // Later layers of one step are further along the stream.
        const QVector3D centre = tapPoint + float(layer) * spacing * down;
        pourTap.layer(centre, down, layerPoints);
        for (const QVector3D& p : layerPoints) {
            if (store.count() >= particleCap)
                break;
            if (!containerPlacement.contains(p))
                continue;
            bool blocked = false;
            for (const PlacedShape& obstacle : obstacleShapes)
                blocked = blocked || obstacle.contains(p);
            if (ball.isActive() && (p - ball.centre()).length() < ball.radius() + clearance)
                blocked = true;
            const int cell = neighbourGrid.cellIndex(p);
            neighbourGrid.forEachNeighbourRun(cell, [&](int firstCell, int lastCell) {
                for (int near = firstCell; near <= lastCell && !blocked; near += columnStep)
                    for (const int j : lists[near])
                        if ((store[j].position - p).lengthSquared() < clearance * clearance) {
                            blocked = true;
                            break;
                        }
            });
            if (blocked)
                continue;
            Particle particle;
            particle.position = p;
            particle.velocity = pourTap.speed() * down;
            particle.mass = particleMass;
            particle.density = rho0;
            particle.volume = particleMass / rho0;
            particle.cell = cell;
            store.append(particle);
            neighbourGrid.addParticle(cell, store.count() - 1);
        }
    }
    surfaceCurrent = false;
}

Drain SPH::drain() const
{
    const QVector3D down = localGravity().normalized();
    return Drain(containerPlacement.farthestPoint(down), down, 1.5f * spacing, spacing);
}

void SPH::drainParticles()
{
    if (localGravity().isNull())
        return;
    const Drain hole = drain();
    // Kept in order, so that the run goes on the same way on any machine.
    Particle* particles = store.data();
    int kept = 0;
    for (int i = 0; i < store.count(); ++i)
        if (!hole.takes(particles[i].position))
            particles[kept++] = particles[i];
    if (kept == store.count())
        return;
    store.truncate(kept);
    rebuildGrid();
}

bool SPH::firstParticleOnRay(const QVector3D& origin, const QVector3D& direction, float& t) const
{
    // Solve |o + t d - p|^2 = r^2 for each particle's sphere.
    const float a = QVector3D::dotProduct(direction, direction);
    if (!(a > 0.0f))
        return false;
    bool found = false;
    float nearest = 0.0f;
    for (int i = 0; i < store.count(); ++i) {
        const Particle& particle = store[i];
        const float r = ParticleStore::radiusOfVolume(particle.volume);
        const QVector3D offset = origin - particle.position;
        const float b = QVector3D::dotProduct(offset, direction);
        const float c = QVector3D::dotProduct(offset, offset) - r * r;
        const float discriminant = b * b - a * c;
        if (discriminant < 0.0f)
            continue;
        const float hit = (-b - std::sqrt(discriminant)) / a;
        if (hit >= 0.0f && (!found || hit < nearest)) {
            nearest = hit;
            found = true;
        }
    }
    if (found)
        t = nearest;
    return found;
}

void SPH::evaluate(const QVector3D& point, float& value, QVector3D& gradient) const
{
    float sum = 0.0f;
    float gx = 0.0f, gy = 0.0f, gz = 0.0f;
    forEachParticleWithinH(point, [&](const Particle& pj, float dx, float dy, float dz, float r2) {
        // value += m_j W(r^2); gradient -= (-3 c6 (h^2 - r^2)^2) r
        sum += pj.mass * poly6(r2);
        const float f = poly6GradientFactor(r2);
        gx -= f * dx;
        gy -= f * dy;
        gz -= f * dz;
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
    if (mode != 1 || surfaceCurrent || failedAt != 0)
        return false;
    polygonizer.extractSurface(*this);
    surfaceCurrent = true;
    ++extractions;
    return true;
}

void SPH::draw(ShaderProgram* program)
{
    for (Geometry* obstacle : obstacleNodes)
        obstacle->draw(program);
    // The ball in the liquid's own material, so that it looks like what
    // it pushes.
    if (ball.isActive()) {
        QMatrix4x4 placement = worldMatrix();
        placement.translate(ball.centre());
        placement.scale(2.0f * ball.radius());
        ballShape.drawMesh(program, placement, fluidMaterial);
    }
    if (failedAt != 0)
        return;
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
