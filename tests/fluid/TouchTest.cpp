#include "FluidTestSupport.h"
#include "tests/support/GridCheck.h"
#include "tests/support/ScopedThreadCount.h"

#include "fluid/Drain.h"
#include "fluid/Pusher.h"
#include "fluid/Tap.h"
#include "scene/Simulation.h"
#include "scene/SceneFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// Pushing the liquid with a ball, pouring more in from the tap and draining
// it away: the particle count changes while the liquid runs.

namespace {

// A tall box with room to pour into, holding the Sphere scene's liquid at
// the bottom.
std::unique_ptr<Simulation> tallBox(int particles, int cap)
{
    const QByteArray text = QStringLiteral(R"({ "container": { "shape": "cube", "scale": [1, 2, 1] },
                                               "fluid": { "particles": %1, "fill": 0.2 } })")
                                .arg(particles)
                                .toUtf8();
    ScenePreset preset;
    QString error;
    EXPECT_TRUE(SceneFile::parse(text, QStringLiteral("tall.json"), preset, error)) << error.toStdString();
    std::unique_ptr<Simulation> scene = preset.createSimulation();
    scene->fluid().setMaxParticles(cap);
    return scene;
}

bool finite(const QVector3D& v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

// What every step must leave: finite particles inside the container and out
// of the obstacles, and a grid that lists exactly them.
std::string brokenAfterStep(const SPH& fluid)
{
    const ParticleStore& store = fluid.particleStore();
    for (int i = 0; i < store.count(); ++i) {
        const Particle& p = store[i];
        if (!finite(p.position) || !finite(p.velocity))
            return "particle " + std::to_string(i) + " is not finite";
        if (!fluid.placedContainer().contains(p.position))
            return "particle " + std::to_string(i) + " left the container";
        for (const PlacedShape& obstacle : fluid.obstacles())
            if (obstacle.contains(p.position))
                return "particle " + std::to_string(i) + " is inside an obstacle";
    }
    return gridMismatch(fluid);
}

// The closest two particles of [from, count) and any other.
float closestNewcomer(const ParticleStore& store, int from)
{
    float closest = INFINITY;
    for (int i = from; i < store.count(); ++i)
        for (int j = 0; j < store.count(); ++j)
            if (j != i)
                closest = std::min(closest, (store[i].position - store[j].position).length());
    return closest;
}

} // namespace

TEST(Tap, LayersFallDueInLiquidTimeAndSpreadAcrossTheStream)
{
    // 600 particles a second, 5 cm apart, at 1 m/s: a layer every 0.05 s
    // holds 600 * 0.05 = 30 particles.
    Tap tap(0.05f, 600.0f, 1.0f);
    EXPECT_EQ(tap.layerSize(), 30);
    EXPECT_EQ(tap.layersDue(0.01), 0);
    EXPECT_EQ(tap.layersDue(0.04), 1);
    EXPECT_EQ(tap.layersDue(0.1), 2);
    // What a clock saved up carries over; a reset forgets it.
    EXPECT_EQ(tap.layersDue(0.03), 0);
    tap.reset();
    EXPECT_EQ(tap.layersDue(0.03), 0);

    const QVector3D centre(0.1f, 0.2f, 0.3f);
    const QVector3D down = QVector3D(0.2f, -1.0f, 0.1f).normalized();
    std::vector<QVector3D> layer;
    tap.layer(centre, down, layer);
    ASSERT_EQ(layer.size(), 30u);
    EXPECT_EQ(layer[0], centre);
    for (size_t a = 0; a < layer.size(); ++a) {
        EXPECT_NEAR(QVector3D::dotProduct(layer[a] - centre, down), 0.0f, 1e-6) << "point " << a;
        // Thirty lattice points fit within three spacings of the centre.
        EXPECT_LT((layer[a] - centre).length(), 3.0f * 0.05f) << "point " << a;
        for (size_t b = a + 1; b < layer.size(); ++b)
            EXPECT_GT((layer[a] - layer[b]).length(), 0.05f * 0.999f) << a << ", " << b;
    }
}

TEST(Tap, LayerHoldsNoPointBeyondItsReach)
{
    // A stream of 10^8 particles a second would need a layer of 10^8
    // points; within 3 spacings of the centre the triangular lattice has
    // the points at squared distances i^2 + ij + j^2 of 0, 1, 3, 4, 7 and 9
    // spacings^2: 1 + 6 + 6 + 6 + 12 + 6 = 37.
    Tap tap(1.0f, 1e8f, 1.0f, 3.0f);
    EXPECT_EQ(tap.layerSize(), 37);
    std::vector<QVector3D> layer;
    tap.layer(QVector3D(), QVector3D(0.0f, -1.0f, 0.0f), layer);
    for (size_t a = 0; a < layer.size(); ++a)
        EXPECT_LE(layer[a].length(), 3.0f + 1e-5f) << "point " << a;
    // The rate still holds: 10^8 particles a second in layers of 37 is
    // 2702702.7 layers.
    EXPECT_EQ(tap.layersDue(1.0), 2702702);
}

TEST(Tap, LargeContainerGetsALayerNoWiderThanItself)
{
    // A cube of 10^5 m, the largest, with 3000 particles: each
    // (0.5e15 / 3000)^(1/3) = 5.5e3 m apart, and a stream of 300 a second
    // at 1 m/s would need 300 * 5.5e3 = 1.65e6 points a layer. Within the
    // cube's box diagonal (1.73e5 m, 31.5 spacings) the lattice has about
    // pi 31.5^2 / (sqrt(3) / 2) = 3600 points.
    const QByteArray text = R"({ "container": { "shape": "cube", "scale": 1e5 } })";
    ScenePreset preset;
    QString error;
    ASSERT_TRUE(SceneFile::parse(text, QStringLiteral("large.json"), preset, error)) << error.toStdString();
    const std::unique_ptr<Simulation> scene = preset.createSimulation();
    EXPECT_NEAR(scene->fluid().tap().layerSize(), 3600, 100);
}

TEST(Pour, LongPourReachesTheCapWithEveryParticleBornClearOfTheOthers)
{
    std::unique_ptr<Simulation> scene = tallBox(600, 2400);
    SPH& fluid = scene->fluid();
    fluid.setPourRate(1500.0f);
    fluid.setPouring(true);
    const float clearance = 0.8f * fluid.particleSpacing();
    int steps = 0;
    while (fluid.particleStore().count() < 2400 && steps < 3000) {
        const int before = fluid.particleStore().count();
        // A step so short that the newcomers are still where they were born.
        fluid.step(1e-7f);
        ASSERT_GE(closestNewcomer(fluid.particleStore(), before), clearance * 0.999f) << "step " << steps;
        fluid.step(fluid.maxTimeStep());
        ASSERT_EQ(brokenAfterStep(fluid), std::string()) << "step " << steps;
        ++steps;
    }
    EXPECT_EQ(fluid.particleStore().count(), 2400);
    // At the cap the tap stays open and pours nothing.
    for (int s = 0; s < 20; ++s)
        fluid.step(fluid.maxTimeStep());
    EXPECT_EQ(fluid.particleStore().count(), 2400);
    EXPECT_TRUE(fluid.isFinite());
    // Every poured particle carries the scene's particle mass.
    EXPECT_EQ(fluid.particleStore()[2399].mass, fluid.particleStore()[0].mass);
}

TEST(Pour, AndDrainInEveryBuiltInSceneKeepTheLiquidWhole)
{
    for (size_t n = 0; n < 3; ++n) {
        const std::unique_ptr<Simulation> scene = ScenePreset::all()[n].createSimulation();
        SPH& fluid = scene->fluid();
        const int start = fluid.particleStore().count();
        fluid.frame().rotate(25.0f, 0.0f, 0.0f, 1.0f);
        fluid.setDraining(true);
        for (int s = 0; s < 300; ++s) {
            fluid.step(fluid.maxTimeStep());
            ASSERT_EQ(brokenAfterStep(fluid), std::string()) << ScenePreset::all()[n].label.toStdString() << " step " << s;
        }
        const int drained = fluid.particleStore().count();
        EXPECT_LT(drained, start) << ScenePreset::all()[n].label.toStdString();
        fluid.setDraining(false);
        fluid.setPouring(true);
        for (int s = 0; s < 300; ++s) {
            fluid.step(fluid.maxTimeStep());
            ASSERT_EQ(brokenAfterStep(fluid), std::string()) << ScenePreset::all()[n].label.toStdString() << " step " << s;
        }
        EXPECT_GT(fluid.particleStore().count(), drained) << ScenePreset::all()[n].label.toStdString();

        // Backspace puts back the starting particles.
        fluid.restart();
        EXPECT_EQ(fluid.particleStore().count(), start);
        const std::unique_ptr<Simulation> fresh = ScenePreset::all()[n].createSimulation();
        EXPECT_EQ(std::memcmp(fluid.particleStore().constData(), fresh->fluid().particleStore().constData(),
                              sizeof(Particle) * size_t(start)),
                  0);
        EXPECT_EQ(gridMismatch(fluid), std::string());
    }
}

TEST(Drain, TakesOnlyParticlesAtTheLowestPointOfTheTippedContainer)
{
    const std::unique_ptr<Simulation> scene = ScenePreset::cube().createSimulation();
    SPH& fluid = scene->fluid();
    // Tipped 30 degrees about z and 20 about x: the lowest point is a corner.
    fluid.frame().rotate(30.0f, 0.0f, 0.0f, 1.0f);
    fluid.frame().rotate(20.0f, 1.0f, 0.0f, 0.0f);
    const Drain drain = fluid.drain();
    const QVector3D down = fluid.localGravity().normalized();
    // No point of the cube lies lower than the drain's.
    for (int c = 0; c < 8; ++c) {
        const QVector3D corner((c & 1) ? 0.5f : -0.5f, (c & 2) ? 0.5f : -0.5f, (c & 4) ? 0.5f : -0.5f);
        EXPECT_LE(QVector3D::dotProduct(corner, down), QVector3D::dotProduct(drain.point(), down) + 1e-6f);
    }
    const std::vector<Particle> before(fluid.particleStore().constData(),
                                       fluid.particleStore().constData() + fluid.particleStore().count());
    int takenWhereItIs = 0;
    for (const Particle& p : before)
        takenWhereItIs += drain.takes(p.position);
    ASSERT_GT(takenWhereItIs, 0);
    fluid.setDraining(true);
    fluid.step(1e-7f);
    // The others stay, in their order.
    ASSERT_EQ(fluid.particleStore().count(), int(before.size()) - takenWhereItIs);
    int k = 0;
    for (const Particle& p : before) {
        if (!drain.takes(p.position)) {
            EXPECT_NEAR((fluid.particleStore()[k].position - p.position).length(), 0.0f, 1e-4) << "kept " << k;
            ++k;
        }
    }
    EXPECT_EQ(gridMismatch(fluid), std::string());
}

TEST(Push, BallPutsWhatItMeetsOnItsSurfaceWithItsVelocity)
{
    Pusher ball;
    ball.start(QVector3D(0, 0, 0), 0.2f);
    ball.setTarget(QVector3D(0.1f, 0, 0), 0.1f, 10.0f);
    EXPECT_EQ(ball.velocity(), QVector3D(1.0f, 0, 0));
    // Moving into the ball: out to the surface, taking its normal velocity.
    QVector3D p(0.05f, 0, 0), v(-2.0f, 0.5f, 0);
    EXPECT_TRUE(ball.pushOut(p, v, 0.001f));
    EXPECT_NEAR(p.x(), 0.201f, 1e-6);
    EXPECT_EQ(v, QVector3D(1.0f, 0.5f, 0));
    // Moving away faster than the ball: kept.
    QVector3D q(0, -0.1f, 0), w(0, -3.0f, 0);
    EXPECT_TRUE(ball.pushOut(q, w, 0.001f));
    EXPECT_EQ(w, QVector3D(0, -3.0f, 0));
    // Outside: untouched.
    QVector3D r(0.3f, 0, 0), u(1, 1, 1);
    EXPECT_FALSE(ball.pushOut(r, u, 0.001f));
    EXPECT_EQ(r, QVector3D(0.3f, 0, 0));
    // The ball reaches its target and stops there, never faster than asked.
    ball.setTarget(QVector3D(1, 0, 0), 0.01f, 2.0f);
    EXPECT_NEAR(ball.velocity().length(), 2.0f, 1e-6);
    for (int s = 0; s < 100; ++s)
        ball.advance(0.01f);
    EXPECT_EQ(ball.centre(), QVector3D(1, 0, 0));
    EXPECT_EQ(ball.velocity(), QVector3D());
}

TEST(Push, BallMovedThroughTheLiquidLeavesNoParticleInsideIt)
{
    const std::unique_ptr<Simulation> scene = ScenePreset::sphere().createSimulation();
    SPH& fluid = scene->fluid();
    for (int s = 0; s < 100; ++s)
        fluid.step(fluid.maxTimeStep());
    const float radius = 0.12f;
    fluid.pusher().start(QVector3D(-0.2f, -0.25f, 0.0f), radius);
    for (int s = 0; s < 60; ++s) {
        // As the view does each frame: there within the frame, at most 1 m/s.
        fluid.pusher().setTarget(QVector3D(0.2f, -0.25f, 0.0f), fluid.maxTimeStep(), 1.0f);
        fluid.step(fluid.maxTimeStep());
        ASSERT_EQ(brokenAfterStep(fluid), std::string()) << "step " << s;
        const ParticleStore& store = fluid.particleStore();
        for (int i = 0; i < store.count(); ++i) {
            const float distance = (store[i].position - fluid.pusher().centre()).length();
            // Only the container's wall may hold a particle a little inside.
            if (fluid.placedContainer().contains(store[i].position * 1.01f)) {
                ASSERT_GE(distance, radius) << "step " << s << " particle " << i;
            }
        }
    }
    EXPECT_EQ(fluid.pusher().centre(), QVector3D(0.2f, -0.25f, 0.0f));
}

TEST(Touch, PouringDrainingAndPushingGiveTheSameBitsOnOneToFourThreads)
{
    std::vector<Particle> reference;
    for (int threads = 1; threads <= 4; ++threads) {
        const ScopedThreadCount scoped(threads);
        std::unique_ptr<Simulation> scene = tallBox(800, 3000);
        SPH& fluid = scene->fluid();
        fluid.setPourRate(900.0f);
        fluid.setPouring(true);
        fluid.pusher().start(QVector3D(0.1f, -0.6f, 0.0f), 0.1f);
        for (int s = 0; s < 150; ++s) {
            if (s == 60)
                fluid.setDraining(true);
            if (s == 100)
                fluid.frame().rotate(40.0f, 0.0f, 0.0f, 1.0f);
            fluid.pusher().setTarget(QVector3D(-0.2f, -0.5f, 0.1f), 0.5f, 1.0f);
            fluid.step(fluid.maxTimeStep());
        }
        const ParticleStore& store = fluid.particleStore();
        std::vector<Particle> now(store.constData(), store.constData() + store.count());
        if (threads == 1) {
            reference = now;
            ASSERT_GT(reference.size(), 800u);
        } else {
            ASSERT_EQ(now.size(), reference.size()) << threads << " threads";
            EXPECT_EQ(std::memcmp(now.data(), reference.data(), sizeof(Particle) * now.size()), 0)
                << threads << " threads";
        }
    }
}
