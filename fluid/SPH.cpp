/*
 * Runs the fluid around one of two solvers, chosen at construction: it seeds particles of equal
 * mass, registers them in the neighbour grid, and applies draining, pouring and the moving ball
 * before the solver takes each step. Particle indices tie the store to the grid's cell lists and
 * to the solver, so code that moves, adds or removes particles brings the grid up to date and
 * tells the solver. Gravity is taken through the inverse of the frame matrix, and its direction
 * steers both the poured stream and the place of the drain. A step whose result is not finite
 * halts stepping until a restart.
 */
#include "fluid/SPH.h"

#include "Geometry/Geometry.h"
#include "Geometry/Intersection.h"
#include "Geometry/Ray.h"
#include "fluid/DfsphSolver.h"
#include "fluid/WcsphSolver.h"

#include <algorithm>
#include <limits>
#include <cmath>

SPH::SPH(const FluidParameters& parameters, const PlacedShape& container, const QVector<QVector3D>& startingPositions,
         float fluidVolume)
    : params(parameters)
    , kernelSet(parameters.smoothingLength)
    , store(startingPositions.size())
    , neighbourGrid(boundsAround(container.boundingBox()), parameters.gridCells[0], parameters.gridCells[1],
                    parameters.gridCells[2], parameters.smoothingLength)
    , wallSet(container, ball,
              wallStandOff(spacingOf(fluidVolume, startingPositions.size()), reachOf(container.boundingBox())))
    , solver(parameters.solver == FluidParameters::Solver::Dfsph
                 ? std::unique_ptr<Solver>(std::make_unique<DfsphSolver>(neighbourGrid, parameters))
                 : std::unique_ptr<Solver>(std::make_unique<WcsphSolver>(neighbourGrid)))
    , pourTap(1.0f, 1.0f, 1.0f)
{
    seedParticles(startingPositions, fluidVolume);
    const int count = std::max(1, startingPositions.size());
    particleMass = fluidVolume * params.restDensity / float(count);
    spacing = spacingOf(fluidVolume, startingPositions.size());
    // With 1000 starting particles pouring stops at 4000; with none the cap is 0 and nothing can
    // be poured.
    particleCap = 4 * startingPositions.size();
    // Replaces the tap made in the initialiser list, at a rate that would pour the starting count
    // in ten seconds. It reads spacing, which must be set by now.
    setPourRate(float(count) / 10.0f);
    tapPoint = findTapCentre();
}

SPH::~SPH() = default;

// Edge of the cube that each particle would fill: 0.008 of volume shared by 1000 particles gives
// 0.02. A count of zero is taken as one, so the division holds.
float SPH::spacingOf(float fluidVolume, int count)
{
    return float(std::cbrt(double(fluidVolume) / double(std::max(1, count))));
}

float SPH::wallStandOff(float spacing, float reach)
{
    // Sixteen float steps at the container's far corner: nearer than
    // that, a stopped particle's position rounds onto the wall or past it.
    const float rounding = 16.0f * std::numeric_limits<float>::epsilon() * reach;
    // A spacing of 0.01 gives 0.0005, and from 0.02 upwards the 0.001 limit holds. The rounding
    // floor wins only far from the origin: at a reach of 1000 it is about 0.0019.
    return std::max(std::min(0.001f, spacing / 20.0f), rounding);
}

// Largest absolute coordinate of the box, where floats are coarsest. Both corners count, since the
// box may lie on either side of the origin.
float SPH::reachOf(const BoundingBox& box)
{
    const QVector3D low = box.min(), high = box.max();
    return std::max({ std::fabs(low.x()), std::fabs(low.y()), std::fabs(low.z()), std::fabs(high.x()),
                      std::fabs(high.y()), std::fabs(high.z()) });
}

BoundingBox SPH::fluidBounds() const
{
    return boundsAround(wallSet.container().boundingBox());
}

// Scales the box by 1.2 about its centre, so that the grid reaches past the container: an axis
// from 0 to 2 becomes -0.2 to 2.2.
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
    const float rho0 = params.restDensity;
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
        // The cell is stored in the particle as well as in the grid, because a later move needs
        // the old cell to take the index out of its list.
        particle.cell = neighbourGrid.cellIndex(particle.position);
        neighbourGrid.addParticle(particle.cell, i);
    }
    // The state that restart() returns to, copied before any step has changed it.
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
    // Must follow the refill, as the old lists hold indices of the particles just dropped. It also
    // counts the change for this function.
    rebuildGrid();
    pourTap.reset();
    frameMatrix.setToIdentity();
    solver->restart();
    solver->particlesMoved();
    steps = 0;
    // Lets step() run again after a failure. Pouring, draining and the ball are not switched off
    // here.
    failedAt = 0;
    lastStep = 0.0f;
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
    // The lists change only when the particle crosses into another cell. Removal uses the old
    // cell, so it comes before the new one is stored.
    if (cell != particle.cell) {
        neighbourGrid.removeParticle(particle.cell, index);
        neighbourGrid.addParticle(cell, index);
        particle.cell = cell;
    }
    solver->particlesMoved();
    ++changes;
}

void SPH::setOrigin(const QVector3D& origin)
{
    originMatrix.setToIdentity();
    if (!origin.isNull())
        originMatrix.translate(origin);
}

// Gravity as seen from the container's frame. With the frame turned 90 degrees about z, gravity
// (0, -10, 0) comes out as (-10, 0, 0).
QVector3D SPH::localGravity() const
{
    // Only the 3x3 part acts on a direction; translation is ignored.
    return frameMatrix.inverted().mapVector(params.gravity);
}

void SPH::step(float dt)
{
    // After a failed step nothing moves any more, not even the ball or the tap, until restart()
    // clears the mark.
    if (failedAt != 0)
        return;
    // What the hand does comes first, on this thread alone.
    if (draining)
        drainParticles();
    if (pouring)
        pour(dt);
    if (ball.isActive())
        ball.advance(dt);

    const bool finite = solver->step(*this, dt);
    ++changes;
    ++steps;
    lastStep = dt;
    // The counter has already gone up, so a failure in the first step stores 1 and zero can stand
    // for no failure.
    if (!finite)
        failedAt = steps;
}

// Recomputes each cell from the position and fills the lists in index order. Needed whenever
// indices shift, since the lists refer to particles by index.
void SPH::rebuildGrid()
{
    neighbourGrid.clearParticles();
    Particle* particles = store.data();
    for (int i = 0; i < store.count(); ++i) {
        particles[i].cell = neighbourGrid.cellIndex(particles[i].position);
        neighbourGrid.addParticle(particles[i].cell, i);
    }
    ++changes;
}

void SPH::setPouring(bool on)
{
    // Only the change from off to on resets the tap; repeating the call while pouring leaves its
    // progress alone.
    if (on && !pouring)
        pourTap.reset();
    pouring = on;
}

void SPH::setPourRate(float particlesPerSecond)
{
    // No layer point beyond the container's box could pour.
    const BoundingBox box = wallSet.container().boundingBox();
    pourTap = Tap(spacing, particlesPerSecond, 1.0f, (box.max() - box.min()).length());
    layerPoints.reserve(size_t(pourTap.layerSize()));
}

StepFigures SPH::stepFigures() const
{
    StepFigures figures;
    figures.seconds = lastStep;
    solver->lastIterations(figures.densityIterations, figures.divergenceIterations);
    // Both solvers keep pressure = rho / rho0 - 1 of the density they summed.
    double sum = 0.0, largest = 0.0;
    for (int i = 0; i < store.count(); ++i) {
        // Particles below rest density count as zero but still share in the average: pressures
        // 0.02, -0.01 and 0.01 give an average of 0.01 and a largest of 0.02.
        const double compression = std::max(0.0, double(store[i].pressure));
        sum += compression;
        largest = std::max(largest, compression);
    }
    figures.averageDensityError = store.count() > 0 ? sum / store.count() : 0.0;
    figures.largestDensityError = largest;
    return figures;
}

// The smaller of the two, since either the store or the solver may be the first that has to grow.
int SPH::particleCapacity() const
{
    return std::min(store.capacity(), solver->capacity());
}

QVector3D SPH::findTapCentre() const
{
    // Down through the middle of the container's box from above it: the
    // tap hangs a sixth of the box's height below where the ray enters.
    const PlacedShape& container = wallSet.container();
    const BoundingBox box = container.boundingBox();
    const QVector3D middle = 0.5f * (box.min() + box.max());
    const float height = box.max().y() - box.min().y();
    // Starts outside the box so that the ray meets the container from above. For a flat top at 6
    // over a bottom at 0, it starts at 6.6 and the tap hangs at 5; without a hit the box's middle
    // serves.
    const QVector3D above(middle.x(), box.max().y() + 0.1f * height, middle.z());
    Intersection entry;
    if (container.intersect(Ray(above, QVector3D(0.0f, -2.0f * height, 0.0f)), entry))
        return entry.point() - QVector3D(0.0f, height / 6.0f, 0.0f);
    return middle;
}

void SPH::pour(float dt)
{
    const int layers = pourTap.layersDue(double(dt));
    const QVector3D down = localGravity().normalized();
    // Without gravity the normalised direction is null, and there is no way for a stream to run.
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
            // Tested again for each point, so the cap can cut a layer short.
            if (store.count() >= particleCap)
                break;
            if (!wallSet.container().contains(p))
                continue;
            bool blocked = false;
            for (const PlacedShape& obstacle : wallSet.obstacles())
                blocked = blocked || obstacle.contains(p);
            if (ball.isActive() && (p - ball.centre()).length() < ball.radius() + clearance)
                blocked = true;
            // Serves both the search and the registration below.
            const int cell = neighbourGrid.cellIndex(p);
            neighbourGrid.forEachNeighbourRun(cell, [&](int firstCell, int lastCell) {
                // Cells are numbered with x fastest, then y, so a 10 by 10 cross-section makes the
                // step along z 100. Once blocked is set, this condition also ends the remaining
                // runs at once; the inner break leaves just one list.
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
            particle.density = params.restDensity;
            particle.volume = particleMass / params.restDensity;
            particle.cell = cell;
            store.append(particle);
            // Registered at once, so that the points still to come in this step are tested against
            // this particle too.
            neighbourGrid.addParticle(cell, store.count() - 1);
            solver->particlesMoved();
        }
    }
    ++changes;
}

// Worked out afresh on each call, so the hole moves to the new lowest point when the container is
// turned.
Drain SPH::drain() const
{
    const QVector3D down = localGravity().normalized();
    return Drain(wallSet.container().farthestPoint(down), down, 1.5f * spacing, spacing);
}

void SPH::drainParticles()
{
    if (localGravity().isNull())
        return;
    const Drain hole = drain();
    // Kept in order, so that the run goes on the same way on any machine.
    Particle* particles = store.data();
    // Entry k is the old index of the particle now at k: when 1 and 3 of five are taken, it holds
    // 0, 2, 4. The solver gets this list to follow the same move.
    std::vector<int> keptIndices;
    for (int i = 0; i < store.count(); ++i)
        if (!hole.takes(particles[i].position)) {
            // Closes the gaps in place. The write position never passes i, so no particle is
            // overwritten before it has been read.
            particles[keptIndices.size()] = particles[i];
            keptIndices.push_back(i);
        }
    const int kept = int(keptIndices.size());
    if (kept == store.count())
        return;
    store.truncate(kept);
    solver->keepParticles(keptIndices);
    solver->particlesMoved();
    // Every particle after the first gap has a new index, so the old cell lists no longer fit.
    rebuildGrid();
}

// Finds the nearest sphere entry at or ahead of the origin, with t in multiples of the direction's
// length. When nothing is hit, t is left untouched.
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
        // The linear term is 2b, so the factors of 2 and 4 cancel. From the origin along (0, 0, 2)
        // to a unit sphere at z = 10: a = 4, b = -20, c = 99, the discriminant is 4 and hit is
        // 4.5, which is z = 9.
        const float discriminant = b * b - a * c;
        if (discriminant < 0.0f)
            continue;
        const float hit = (-b - std::sqrt(discriminant)) / a;
        // This is the nearer root, so a sphere that surrounds the origin gives a negative value
        // and is passed over.
        if (hit >= 0.0f && (!found || hit < nearest)) {
            nearest = hit;
            found = true;
        }
    }
    if (found)
        t = nearest;
    return found;
}
