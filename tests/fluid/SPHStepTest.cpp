/*
 * Checks what steps do to the liquid, from a lone particle whose motion can be worked by hand to
 * thousands compared with sums written out in the tests. A step derives density, volume and
 * pressure from the positions it finds, then the forces, then moves the particles against the
 * walls and updates their cells; the densities and forces left in the store therefore belong to
 * the positions before the move. Some tests take a step of length zero, which recomputes these
 * values and moves nothing, to compare them with the state they came from. Others cover the frame
 * clock, restart and the extracted surface.
 */
#include "FluidTestSupport.h"
#include "tests/support/GridCheck.h"

#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/Sphere.h"
#include "app/FrameClock.h"
#include "fluid/SurfaceField.h"
#include "surface/FluidSurface.h"

#include "tests/support/ScopedThreadCount.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QThread>


#include <cmath>
#include <cstring>

namespace {

// With no neighbour but itself, such a particle has zero offsets and zero velocity differences in
// its sums, so only gravity, its own velocity and the walls act on it.
FluidSetup lone(const QVector3D& gravity = QVector3D(0.0f, -9.81f, 0.0f))
{
    FluidSetup setup;
    setup.particleCount = 1;
    setup.gravity = gravity;
    return setup;
}

void expectNear(const QVector3D& actual, const QVector3D& expected, float tolerance, const char* what, int index)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << what << " x, case " << index;
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << what << " y, case " << index;
    EXPECT_NEAR(actual.z(), expected.z(), tolerance) << what << " z, case " << index;
}

bool finite(const QVector3D& v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

QVector<QSet<int>> cellSets(const SPH& fluid)
{
    // One set per cell, indexed by cell number. Sets drop the order within a cell, so lists filled
    // in a different order compare equal.
    QVector<QSet<int>> sets(fluid.grid().cellCount());
    for (int c = 0; c < sets.size(); ++c) {
        const QVector<int>& list = fluid.grid().particlesInCell(c);
        sets[c] = QSet<int>(list.begin(), list.end());
    }
    return sets;
}


} // namespace

TEST(SPHStep, LoneParticleKeepsItsDensityAndFallsFreely)
{
    Cube cube;
    const auto fluid = makeFluid(&cube, lone());
    fluid->placeParticle(0, QVector3D(0.1f, 0.2f, -0.1f), QVector3D(0, 0, 0));
    const float mass = fluid->particleStore()[0].mass;
    fluid->step(0.01f);
    const Particle& p = fluid->particleStore()[0];
    // total / norm = m W / (m W / rho) = rho
    EXPECT_FLOAT_EQ(p.density, 998.29f);
    EXPECT_FLOAT_EQ(p.volume, mass / 998.29f);
    // One particle carries the whole mass 1.5 rho0: P = m W(0) / rho0 - 1
    // = 1.5 2149.0830 - 1 = 3222.6245
    EXPECT_FLOAT_EQ(p.pressure, 3222.6245f);
    // Exact, since the pair of the particle with itself contributes zeros and gravity is added to
    // them unchanged.
    EXPECT_EQ(p.acceleration, QVector3D(0.0f, -9.81f, 0.0f));
    // v = dt g, x += dt v
    EXPECT_EQ(p.velocity, QVector3D(0.0f, 0.01f * -9.81f, 0.0f));
    // The velocity is updated before the position, so the new speed already counts: 0.2 - 0.01 *
    // 0.0981 = 0.199019.
    EXPECT_EQ(p.position, QVector3D(0.1f, 0.2f + 0.01f * (0.01f * -9.81f), -0.1f));
}

TEST(SPHStep, GravityIsTurnedIntoTheFluidFrame)
{
    struct Case { QMatrix4x4 local; QVector3D expected; };
    QVector<Case> cases;
    cases.append({ QMatrix4x4(), QVector3D(0.0f, -9.81f, 0.0f) });
    QMatrix4x4 turnZ;
    turnZ.rotate(90.0f, 0.0f, 0.0f, 1.0f);
    // The inverse turns by -90 degrees about z, which takes -y to -x.
    cases.append({ turnZ, QVector3D(-9.81f, 0.0f, 0.0f) });
    QMatrix4x4 turnX;
    turnX.rotate(-90.0f, 1.0f, 0.0f, 0.0f);
    // R^T is a +90 degree turn about x, taking -y to -z.
    cases.append({ turnX, QVector3D(0.0f, 0.0f, -9.81f) });
    QMatrix4x4 moved;
    moved.translate(3.0f, -2.0f, 1.0f);
    cases.append({ moved, QVector3D(0.0f, -9.81f, 0.0f) });
    QMatrix4x4 scaled;
    scaled.translate(1.0f, 0.0f, 0.0f);
    scaled.scale(2.0f, 4.0f, 1.0f);
    // The inverse scales y by 1/4.
    cases.append({ scaled, QVector3D(0.0f, -2.4525f, 0.0f) });

    Cube cube;
    for (int n = 0; n < cases.size(); ++n) {
        const auto fluid = makeFluid(&cube, lone());
        // frame() hands out a reference, so the assignment replaces the fluid's own frame before
        // the step reads it.
        fluid->frame() = cases[n].local;
        expectNear(fluid->localGravity(), cases[n].expected, 1e-5f, "gLocal", n);
        fluid->step(0.01f);
        // The force pass adds exactly that vector to a lone particle.
        EXPECT_EQ(fluid->particleStore()[0].acceleration, fluid->localGravity()) << "case " << n;
    }
}

TEST(SPHStep, WallsStopTheNormalMotionAndLetTheRestSlide)
{
    // No gravity: the particle moves only with its own velocity, dt = 0.01.
    struct Case { QVector3D start, velocity, endPosition, endVelocity; };
    // Stopped particles end 0.001 inside the wall at 0.5, hence 0.499. In the second case the path
    // of 0.01 meets the wall halfway: z has gained 0.0025 by then and gains another 0.0025 while
    // sliding, 0.005 in all.
    const Case cases[] = {
        // Floor, straight down at 1/s from 0.001 above: back to 0.001 above, stopped.
        { { 0.0f, -0.499f, 0.0f }, { 0.0f, -1.0f, 0.0f }, { 0.0f, -0.499f, 0.0f }, { 0, 0, 0 } },
        // x+ wall at t = 0.5, then half of the tangential 0.005 along z.
        { { 0.495f, 0.0f, 0.0f }, { 1.0f, 0.0f, 0.5f }, { 0.499f, 0.0f, 0.005f }, { 0.0f, 0.0f, 0.5f } },
        { { -0.495f, 0.0f, 0.0f }, { -1.0f, 0.5f, 0.0f }, { -0.499f, 0.005f, 0.0f }, { 0.0f, 0.5f, 0.0f } },
        // Into the edge: x+ is tested first, then y+ at t = 0 stops the rest.
        { { 0.495f, 0.495f, 0.0f }, { 1.0f, 1.0f, 0.0f }, { 0.499f, 0.499f, 0.0f }, { 0, 0, 0 } },
        // A wall exactly at the end of the motion (t = 1) counts as a hit.
        { { 0.0f, 0.0f, 0.49f }, { 0.0f, 0.0f, 1.0f }, { 0.0f, 0.0f, 0.499f }, { 0, 0, 0 } },
        // Far from every wall: plain motion.
        { { 0.1f, 0.1f, 0.1f }, { 1.0f, -2.0f, 0.5f }, { 0.11f, 0.08f, 0.105f }, { 1.0f, -2.0f, 0.5f } },
    };
    Cube cube;
    for (int n = 0; n < int(sizeof(cases) / sizeof(cases[0])); ++n) {
        const auto fluid = makeFluid(&cube, lone(QVector3D(0, 0, 0)));
        fluid->placeParticle(0, cases[n].start, cases[n].velocity);
        fluid->step(0.01f);
        const Particle& p = fluid->particleStore()[0];
        // The wall removes the normal component entirely, with no bounce, and leaves the
        // tangential one untouched, so velocities match exactly while positions need room for
        // rounding.
        EXPECT_EQ(p.velocity, cases[n].endVelocity) << "case " << n;
        expectNear(p.position, cases[n].endPosition, 2e-6f, "position", n);
        // The cell must follow the corrected position, not the one the particle was heading for,
        // because the neighbour search starts from it.
        EXPECT_EQ(p.cell, fluid->grid().cellIndex(p.position)) << "case " << n;
    }
}

// Distance of a point outside the unit cylinder, 0 inside.
float outsideCylinder(const QVector3D& p)
{
    const float radial = std::sqrt(p.x() * p.x() + p.z() * p.z()) - 0.5f;
    // Takes the larger of the two excesses: radius 0.6 and height 0.7 give max(0.1, 0.2) = 0.2.
    // The result is zero exactly when both limits hold.
    return std::max(0.0f, std::max(radial, std::fabs(p.y()) - 0.5f));
}

TEST(SPHStep, NoParticleLeavesTheCylinder)
{
    // No gravity; one step of 0.01 moves a lone particle by velocity / 100.
    struct Case { const char* what; QVector3D start, velocity; };
    const Case cases[] = {
        // The top cap takes hits up to 0.0001 beyond the side's radius; the
        // particle is put back only along the cap's normal, and then slides
        // on outwards where no ray from it meets the side any more.
        { "out past the rim", { 0.479916751f, 0.49997735f, -0.140190244f },
          { 0.0360179081f, 0.0295320322f, -0.000543288752f } },
        // Once outside, a ray going further out meets nothing.
        { "already a hair outside, moving out", { 0.50005f, 0.1f, 0.0f }, { 0.5f, -0.2f, 0.1f } },
        // Faster along the curved wall than the hits allowed in one step
        // can follow.
        { "racing round the wall", { -0.488387078f, -0.296942174f, 0.10580156f },
          { 29.0634513f, 0.00841066139f, 89.9701357f } },
    };
    Cylinder cylinder;
    for (const Case& c : cases) {
        const auto fluid = makeFluid(&cylinder, lone(QVector3D(0, 0, 0)));
        fluid->placeParticle(0, c.start, c.velocity);
        fluid->step(0.01f);
        const Particle& p = fluid->particleStore()[0];
        EXPECT_LE(outsideCylinder(p.position), 1e-6f) << c.what << ": at " << p.position.x() << ", "
                                                      << p.position.y() << ", " << p.position.z();
        // Stopped at the wall: nothing left of the motion out through it.
        const float radialSpeed = p.velocity.x() * p.position.x() + p.velocity.z() * p.position.z();
        // The sum is the radial speed times the radius, positive outwards. Its bound grows with
        // the speed because the rounding error does; the fastest case moves at about 94.5, which
        // allows 9.5e-5.
        EXPECT_LE(radialSpeed, 1e-6f * c.velocity.length()) << c.what;
        EXPECT_EQ(p.cell, fluid->grid().cellIndex(p.position)) << c.what;
    }
}

TEST(SPHStep, FloorContactUnderGravityStopsTheParticle)
{
    Cube cube;
    const auto fluid = makeFluid(&cube, lone());
    fluid->placeParticle(0, QVector3D(0.0f, -0.499f, 0.0f), QVector3D(0.0f, -1.0f, 0.0f));
    fluid->step(0.01f);
    const Particle& p = fluid->particleStore()[0];
    // Gravity first adds 0.01 * 9.81 to the downward speed of 1, and the contact must take away
    // that gain along with the rest.
    EXPECT_EQ(p.velocity, QVector3D(0, 0, 0));
    EXPECT_EQ(p.position.x(), 0.0f);
    EXPECT_EQ(p.position.z(), 0.0f);
    EXPECT_NEAR(p.position.y(), -0.499f, 1e-6f);
}

TEST(SPHStep, ParticlesAtOnePlaceFeelOnlyViscosity)
{
    Cube cube;
    FluidSetup setup = lone(QVector3D(0, 0, 0));
    setup.particleCount = 2;
    const auto fluid = makeFluid(&cube, setup);
    fluid->placeParticle(0, QVector3D(0.1f, 0.1f, 0.1f), QVector3D(1.0f, 0.0f, 0.0f));
    fluid->placeParticle(1, QVector3D(0.1f, 0.1f, 0.1f), QVector3D(-1.0f, 0.0f, 0.0f));
    // The viscous pull is about 22.6 here, so 0.001 s takes the first speed from 1 to about 0.977.
    // A step beyond 0.044 s would carry it past zero.
    fluid->step(0.001f);
    const Particle& a = fluid->particleStore()[0];
    const Particle& b = fluid->particleStore()[1];
    // Pressure and cohesion are multiplied by the offset between the two, which is zero, so the
    // force left is along the velocity difference, on x.
    EXPECT_EQ(a.acceleration.y(), 0.0f);
    EXPECT_EQ(a.acceleration.z(), 0.0f);
    EXPECT_LT(a.acceleration.x(), 0.0f);
    // Equal masses and mirrored velocities make the two sums mirror images, down to the last bit.
    EXPECT_EQ(b.acceleration.x(), -a.acceleration.x());
    // Each pulled towards the other's velocity, not past it.
    EXPECT_LT(a.velocity.x(), 1.0f);
    EXPECT_GT(a.velocity.x(), b.velocity.x());
}

TEST(SPHStep, TheClockInRealTimeMakesTheFramesStepsAndInTheOtherModeOneCappedStep)
{
    Cube cube;
    qint64 now = 0;
    // The clock reads time through this lambda, in nanoseconds: 50000000 is 50 ms. The lambda
    // refers to now, which has to outlive the clock.
    FrameClock clock([&now] { return now; });

    // In real time a 50 ms frame makes five steps of 10 ms: the falling
    // particle gains g dt five times.
    const auto real = makeFluid(&cube, lone());
    now += 50000000;
    clock.tick();
    clock.runSteps(real->maxTimeStep(), [&](float dt) { real->step(dt); });
    EXPECT_EQ(clock.stepsThisFrame(), 5);
    // Added up step by step, as the fluid does it, because five rounded additions need not equal
    // one product by five.
    float v = 0.0f;
    for (int k = 0; k < 5; ++k)
        v += 0.01f * -9.81f;
    EXPECT_EQ(real->particleStore()[0].velocity.y(), v);

    // One step per frame: the same frame runs one 0.01 s step.
    clock.setRealTime(false);
    const auto slow = makeFluid(&cube, lone());
    now += 50000000;
    clock.tick();
    clock.runSteps(slow->maxTimeStep(), [&](float dt) { slow->step(dt); });
    EXPECT_EQ(clock.stepsThisFrame(), 1);
    EXPECT_EQ(slow->particleStore()[0].velocity.y(), 0.01f * -9.81f);

    // A short frame runs a step of its own length in either mode.
    for (const bool realTime : { true, false }) {
        clock.setRealTime(realTime);
        const auto fast = makeFluid(&cube, lone());
        now += 4000000;
        clock.tick();
        clock.runSteps(fast->maxTimeStep(), [&](float dt) { fast->step(dt); });
        EXPECT_EQ(clock.stepsThisFrame(), 1);
        // The frame of 4 ms is below the longest step of 10 ms, so it runs as one piece and the
        // speed becomes 0.004 * -9.81 = -0.03924.
        EXPECT_EQ(fast->particleStore()[0].velocity.y(), clock.frameSeconds() * -9.81f) << realTime;
    }
}

TEST(SPHStep, RestartPutsTheLiquidBackSoTheStepsAfterItRepeatTheFirstOnes)
{
    Sphere sphere;
    FluidSetup setup;
    setup.fluidVolume = 0.5f;
    const auto fresh = makeFluid(&sphere, setup);
    const auto used = makeFluid(&sphere, setup);
    for (int s = 0; s < 30; ++s) {
        // Tipping moves particles between cells and so changes the order within the cell lists.
        // The restart has to undo that order too, because float sums depend on it.
        used->frame().rotate(4.0f, QVector3D(0.0f, 0.0f, 1.0f));
        used->step(0.01f);
    }
    used->restart();
    EXPECT_TRUE(used->frame().isIdentity());
    for (int i = 0; i < used->particleStore().count(); ++i)
        ASSERT_EQ(used->particleStore()[i].velocity, QVector3D()) << i;

    for (int s = 0; s < 30; ++s) {
        fresh->step(0.01f);
        used->step(0.01f);
    }
    const ParticleStore& a = fresh->particleStore();
    const ParticleStore& b = used->particleStore();
    ASSERT_EQ(a.count(), b.count());
    EXPECT_EQ(std::memcmp(a.constData(), b.constData(), sizeof(Particle) * size_t(a.count())), 0);
    // These lists are compared element by element, so their order counts here, unlike in cellSets.
    for (int c = 0; c < fresh->grid().cellCount(); ++c)
        ASSERT_EQ(fresh->grid().particlesInCell(c), used->grid().particlesInCell(c)) << "cell " << c;
}

TEST(FluidSurface, ExtractedOnceAfterTheParticlesMovedAndNotWhileTheyRest)
{
    Cube cube;
    const auto fluid = makeFluid(&cube);
    FluidSurface surface(*fluid, parametersOf(FluidSetup()).surfaceCells);
    EXPECT_EQ(surface.extractions(), 0);
    // update() returns whether it extracted anything; a new surface has nothing yet, so the first
    // call does.
    EXPECT_TRUE(surface.update());
    EXPECT_EQ(surface.extractions(), 1);
    // Paused: nothing moved, nothing to do however often it is asked.
    for (int n = 0; n < 5; ++n)
        EXPECT_FALSE(surface.update());
    // Velocities do not shape the surface, so clearing them leaves it current.
    fluid->zeroVelocities();
    EXPECT_FALSE(surface.update());

    // Several steps in one frame: one extraction after them.
    fluid->step(0.01f);
    fluid->step(0.01f);
    EXPECT_FALSE(surface.isCurrent());
    EXPECT_TRUE(surface.update());
    EXPECT_FALSE(surface.update());
    EXPECT_EQ(surface.extractions(), 2);

    // It is the surface of the present particles.
    SurfacePolygonizer direct(fluid->fluidBounds(), 30, 30, 30);
    // A second polygonizer over the same bounds, with 30 cells a side, works from a fresh field
    // and so shares no kept result with the surface.
    direct.extractSurface(SurfaceField(*fluid));
    const SurfacePolygonizer& kept = surface.polygonizer();
    ASSERT_EQ(kept.vertexCount(), direct.vertexCount());
    // Two empty meshes would agree as well, so the comparison means something only with vertices
    // present.
    ASSERT_GT(kept.vertexCount(), 0);
    EXPECT_EQ(std::memcmp(kept.vertices().constData(), direct.vertices().constData(),
                          sizeof(QVector3D) * size_t(kept.vertexCount())), 0);

    // Moving a particle by hand or a restart makes it out of date too.
    fluid->placeParticle(0, QVector3D(0.1f, 0.1f, 0.1f), QVector3D());
    EXPECT_TRUE(surface.update());
    fluid->restart();
    EXPECT_TRUE(surface.update());
    // The first extraction, one for the two steps together, one for the placed particle and one
    // for the restart make 4.
    EXPECT_EQ(surface.extractions(), 4);
}

TEST(SPHStep, ZeroStepRecomputesForcesButMovesNothing)
{
    Cube cube;
    const auto fluid = makeFluid(&cube);
    const QVector<Particle> before = fluid->particleStore().array();
    fluid->step(0.0f);
    const ParticleStore& store = fluid->particleStore();
    int densityChanged = 0;
    for (int i = 0; i < store.count(); ++i) {
        ASSERT_EQ(store[i].position, before[i].position) << i;
        ASSERT_EQ(store[i].velocity, before[i].velocity) << i;
        ASSERT_EQ(store[i].cell, before[i].cell) << i;
        ASSERT_TRUE(finite(store[i].acceleration)) << i;
        // Seeding gives equal densities, and dividing sum(m W) by sum(m W / rho) with one common
        // rho gives rho back. What changes is the rounding in the last bits, and that shows that
        // the pass ran.
        densityChanged += store[i].density != before[i].density;
    }
    EXPECT_GT(densityChanged, store.count() / 2);
}

TEST(SPHStep, DensityPassMatchesAllPairsSumOverDensitiesBeforeThePass)
{
    Sphere sphere;
    FluidSetup setup;
    setup.fluidVolume = 0.5f;
    setup.particleCount = 1500;
    const auto fluid = makeFluid(&sphere, setup);
    for (int s = 0; s < 5; ++s)
        fluid->step(0.01f);
    // Taken before the step, since the density pass reads these positions and densities and the
    // move afterwards changes the positions.
    const QVector<Particle> before = fluid->particleStore().array();
    fluid->step(0.01f);
    const ParticleStore& store = fluid->particleStore();
    const float h2 = fluid->kernels().smoothingLengthSquared();
    for (int i = 0; i < before.size(); ++i) {
        // rho_i = sum m W / sum (m W / rho_j), P = sum m W / rho0 - 1
        double total = 0.0, norm = 0.0;
        for (int j = 0; j < before.size(); ++j) {
            const float r2 = (before[i].position - before[j].position).lengthSquared();
            // The test is strict, so a neighbour at exactly h is left out. A particle is its own
            // neighbour with r2 = 0, and j = i must stay in the sums.
            if (!(h2 > r2))
                continue;
            const double w = double(before[j].mass) * fluid->kernels().poly6(r2);
            total += w;
            norm += w / before[j].density;
        }
        // Sums here run in double and by index, those of the step in float and by cell, so they
        // are held to a relative 1e-5, about 0.01 at 998.29.
        ASSERT_NEAR(store[i].density, total / norm, 1e-5 * total / norm) << "particle " << i;
        // Pressure comes from the plain sum, not from the normalised density checked above.
        ASSERT_NEAR(store[i].pressure, total / 998.29 - 1.0, 1e-5) << "particle " << i;
        ASSERT_FLOAT_EQ(store[i].volume, store[i].mass / store[i].density) << "particle " << i;
    }
}

TEST(SPHStep, ForcePassMatchesAllPairsSum)
{
    Sphere sphere;
    FluidSetup setup;
    setup.fluidVolume = 0.5f;
    setup.particleCount = 1500;
    const auto fluid = makeFluid(&sphere, setup);
    for (int s = 0; s < 5; ++s)
        fluid->step(0.01f);
    // A zero step leaves positions and velocities as they are, so the
    // accelerations can be checked against the state they came from.
    fluid->step(0.0f);
    const ParticleStore& store = fluid->particleStore();
    const float h = fluid->smoothingLength();
    const float h2 = fluid->kernels().smoothingLengthSquared();
    const double cs = fluid->kernels().spikyCoefficient();
    const double c6 = fluid->kernels().poly6Coefficient();
    // The frame is still the identity, so the fluid's gravity is also the local one.
    const QVector3D g = fluid->gravity();
    for (int i = 0; i < store.count(); ++i) {
        const Particle& pi = store[i];
        // Large terms can cancel in terms, while scale adds up their magnitudes. Float error
        // follows the magnitudes, so the tolerance is built from scale.
        double s = 0.0, terms[3] = { 0, 0, 0 }, scale[3] = { 0, 0, 0 };
        for (int j = 0; j < store.count(); ++j) {
            const Particle& pj = store[j];
            const QVector3D rij = pi.position - pj.position;
            const float r2 = rij.lengthSquared();
            if (!(h2 > r2))
                continue;
            const double r = std::sqrt(double(r2));
            const double w = c6 * std::pow(double(h2) - r2, 3);
            s += pj.volume * w;
            // The pair of a particle with itself has r = 0, which would divide by zero; the
            // fluid's kernel returns 0 there as well.
            const double spiky = r == 0.0 ? 0.0 : cs * (h - r) * (h - r) / r;
            for (int a = 0; a < 3; ++a) {
                // k P + mu V + sigma C, before the division by S rho_i
                const double pressure = -5000.0 * -(pj.volume * (pi.pressure + pj.pressure) * 0.5 * spiky * rij[a]);
                const double viscous = 20.0 * pj.volume * cs * (h - r) * (pj.velocity[a] - pi.velocity[a]);
                // Runs against rij and so pulls towards the neighbour, where a positive pressure
                // runs along rij and pushes away.
                const double cohesion = -0.3 * w * rij[a];
                terms[a] += pressure + viscous + cohesion;
                scale[a] += std::fabs(pressure) + std::fabs(viscous) + std::fabs(cohesion);
            }
        }
        for (int a = 0; a < 3; ++a) {
            const double expected = terms[a] / s / pi.density + g[a];
            // The added 1e-4 keeps the bound from shrinking to nothing where all the terms are
            // small.
            const double tolerance = 1e-4 * scale[a] / s / pi.density + 1e-4;
            ASSERT_NEAR(pi.acceleration[a], expected, tolerance) << "particle " << i << " axis " << a;
        }
    }
}

TEST(SPHStep, CellContentsDoNotDependOnTheThreadCount)
{
    Cube cube;
    ScopedThreadCount threads(1);
    const auto serial = makeFluid(&cube);
    serial->step(0.01f);
    // Changed before the second fluid is built, so both its construction and its step run with the
    // new count.
    threads.set(2);
    const auto parallel = makeFluid(&cube);
    parallel->step(0.01f);
    const ParticleStore& a = serial->particleStore();
    const ParticleStore& b = parallel->particleStore();
    for (int i = 0; i < a.count(); ++i) {
        ASSERT_EQ(a[i].position, b[i].position) << i;
        ASSERT_EQ(a[i].velocity, b[i].velocity) << i;
        ASSERT_EQ(a[i].density, b[i].density) << i;
        ASSERT_EQ(a[i].cell, b[i].cell) << i;
    }
    EXPECT_EQ(cellSets(*serial), cellSets(*parallel));
}

TEST(SPHStep, GridStaysInStepWithTheParticlesOverManySteps)
{
    const ScopedThreadCount threads(2);
    Sphere sphere;
    FluidSetup setup;
    setup.fluidVolume = 0.5f;
    const auto fluid = makeFluid(&sphere, setup);
    int moves = 0;
    QVector<int> cellsBefore(fluid->particleStore().count());
    for (int s = 0; s < 40; ++s) {
        for (int i = 0; i < cellsBefore.size(); ++i)
            cellsBefore[i] = fluid->particleStore()[i].cell;
        fluid->step(0.01f);
        for (int i = 0; i < cellsBefore.size(); ++i)
            moves += fluid->particleStore()[i].cell != cellsBefore[i];
    }
    // With few changes of cell the lists would hardly have been updated, and their agreement below
    // would show little.
    ASSERT_GT(moves, 1000);
    EXPECT_EQ(gridMismatch(*fluid), "");
}

TEST(SPHStep, ZeroVelocitiesStopsEveryParticleInPlace)
{
    Cube cube;
    const auto fluid = makeFluid(&cube);
    for (int s = 0; s < 20; ++s)
        fluid->step(0.01f);
    const QVector<Particle> before = fluid->particleStore().array();
    fluid->zeroVelocities();
    const ParticleStore& store = fluid->particleStore();
    int moving = 0;
    for (int i = 0; i < store.count(); ++i) {
        moving += !before[i].velocity.isNull();
        ASSERT_TRUE(store[i].velocity.isNull()) << i;
        ASSERT_EQ(store[i].position, before[i].position) << i;
        ASSERT_EQ(store[i].acceleration, before[i].acceleration) << i;
    }
    // Makes sure there was motion to stop; a liquid already at rest would pass the loop above
    // without any effect of the call.
    EXPECT_GT(moving, store.count() / 2);
    // The next step starts from rest: v = dt a unless a wall took a part.
    fluid->step(0.01f);
    int free = 0;
    for (int i = 0; i < store.count(); ++i) {
        const QVector3D expected = 0.01f * store[i].acceleration;
        free += store[i].velocity == expected;
        // A wall can only take motion away, so no speed may exceed dt |a|; the factor leaves room
        // for rounding.
        ASSERT_LE(store[i].velocity.length(), expected.length() * 1.000001f) << i;
    }
    EXPECT_GT(free, store.count() / 2);
}

TEST(SPHStep, CubeFluidSettlesInsideItsContainer)
{
    Cube cube;
    const auto fluid = makeFluid(&cube);
    const ParticleStore& store = fluid->particleStore();
    auto kinetic = [&store]() {
        double energy = 0.0;
        for (int i = 0; i < store.count(); ++i)
            energy += 0.5 * store[i].mass * store[i].velocity.lengthSquared();
        return energy;
    };
    double peak = 0.0;
    for (int s = 0; s < 400; ++s) {
        fluid->step(0.01f);
        // The peak is followed through the whole run of 4 s, since the step with the most motion
        // is not known beforehand.
        peak = std::max(peak, kinetic());
    }
    double centreY = 0.0;
    for (int i = 0; i < store.count(); ++i) {
        const Particle& p = store[i];
        ASSERT_TRUE(finite(p.position) && finite(p.velocity) && std::isfinite(p.density)) << i;
        ASSERT_TRUE(std::fabs(p.position.x()) < 0.5f && std::fabs(p.position.y()) < 0.5f &&
                    std::fabs(p.position.z()) < 0.5f) << i;
        // All masses are equal, so the mean height is the height of the centre of mass.
        centreY += p.position.y() / store.count();
    }
    EXPECT_LT(kinetic(), 0.1 * peak);
    // Heavier at the bottom: the centre of mass sits below the middle.
    EXPECT_LT(centreY, 0.0);
}

TEST(SPHStep, SumsRunInGridListOrderToTheLastBit)
{
    // The passes must add neighbours in the order of the grid's lists; a
    // straightforward walk over those lists, rounding every operation to
    // float as the step does, has to agree bit for bit.
    Sphere sphere;
    FluidSetup setup;
    setup.fluidVolume = 0.5f;
    const auto fluid = makeFluid(&sphere, setup);
    for (int s = 0; s < 15; ++s)
        fluid->step(0.01f);
    QVector<Particle> p = fluid->particleStore().array();
    const NeighbourGrid& grid = fluid->grid();
    const float h2 = fluid->kernels().smoothingLengthSquared();
    // Hands over the neighbours of i cell by cell, in list order, with i itself among them.
    auto walk = [&](int i, auto&& visit) {
        for (const int cell : grid.neighbourCells(p[i].cell))
            for (const int j : grid.particlesInCell(cell)) {
                const float dx = p[i].position.x() - p[j].position.x();
                const float dy = p[i].position.y() - p[j].position.y();
                const float dz = p[i].position.z() - p[j].position.z();
                // Each product and sum has to round on its own; a fused multiply-add here would
                // round once less and could change the last bit.
                const float r2 = dx * dx + dy * dy + dz * dz;
                if (h2 > r2)
                    visit(j, dx, dy, dz, r2);
            }
    };
    // New densities wait here until the loop is over, since norm divides by the neighbours' old
    // ones. Volume and pressure can be overwritten at once because this loop reads neither from a
    // neighbour.
    QVector<float> density(p.size());
    for (int i = 0; i < p.size(); ++i) {
        float total = 0.0f, norm = 0.0f;
        walk(i, [&](int j, float, float, float, float r2) {
            const float mw = p[j].mass * fluid->kernels().poly6(r2);
            total += mw;
            norm += mw / p[j].density;
        });
        density[i] = total / norm;
        p[i].volume = p[i].mass / density[i];
        p[i].pressure = total / 998.29f - 1.0f;
    }
    // The force loop divides by the new densities, so they have to go in between the two loops.
    for (int i = 0; i < p.size(); ++i)
        p[i].density = density[i];
    QVector<QVector3D> acceleration(p.size());
    for (int i = 0; i < p.size(); ++i) {
        // Rows 0, 1 and 2 collect pressure, viscosity and cohesion apart. Adding them into one sum
        // would round differently and break the exact match.
        float s = 0.0f, a[3][3] = { { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } };
        walk(i, [&](int j, float dx, float dy, float dz, float r2) {
            const float w = fluid->kernels().poly6(r2);
            const float r = std::sqrt(r2);
            const float d[3] = { dx, dy, dz };
            s += p[j].volume * w;
            const float pressure = p[j].volume * ((p[i].pressure + p[j].pressure) * 0.5f) * fluid->kernels().spikyGradientFactor(r);
            const float viscous = p[j].volume * fluid->kernels().viscosityLaplacian(r);
            for (int c = 0; c < 3; ++c) {
                a[0][c] -= pressure * d[c];
                a[1][c] += viscous * (p[j].velocity[c] - p[i].velocity[c]);
                a[2][c] += w * d[c];
            }
        });
        // The weighted volume sum s is complete only after the walk, so the scaling by the three
        // constants waits until here.
        float out[3];
        for (int c = 0; c < 3; ++c)
            out[c] = ((20.0f / s) * a[1][c] - (5000.0f / s) * a[0][c] - (0.3f / s) * a[2][c]) / p[i].density +
                     fluid->gravity()[c];
        acceleration[i] = QVector3D(out[0], out[1], out[2]);
    }

    // Positions and cell lists are still those the walks above used, and a step of length zero
    // works from them without moving anything.
    fluid->step(0.0f);
    const ParticleStore& store = fluid->particleStore();
    for (int i = 0; i < p.size(); ++i) {
        ASSERT_EQ(store[i].density, p[i].density) << i;
        ASSERT_EQ(store[i].volume, p[i].volume) << i;
        ASSERT_EQ(store[i].pressure, p[i].pressure) << i;
        ASSERT_EQ(store[i].acceleration, acceleration[i]) << i;
    }
}
