#include "FluidTestSupport.h"

#include "Geometry/Cube.h"
#include "Geometry/Sphere.h"
#include "fluid/Drain.h"
#include "fluid/Tap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// The sizes the README gives the hand's tap and drain, in particle
// spacings (the cube root of a particle's volume): the tap never puts a
// particle closer than 0.8 spacings to another, and the drain is a disc of
// 1.5 spacings at the container's lowest point.

namespace {

// Particles of 0.05^3 m^3 each: a spacing of 0.05 m.
const double spacing = 0.05;

std::unique_ptr<SPH> fluidOfSpacing(Geometry* container, int particles, const QVector3D& gravity)
{
    FluidSetup setup;
    setup.particleCount = particles;
    setup.fluidVolume = float(particles * spacing * spacing * spacing);
    setup.gravity = gravity;
    return makeFluid(container, setup);
}

// Two unit vectors across `direction`.
void across(const QVector3D& direction, QVector3D& u, QVector3D& w)
{
    const QVector3D helper = std::fabs(direction.x()) < 0.9f ? QVector3D(1, 0, 0) : QVector3D(0, 1, 0);
    u = QVector3D::crossProduct(direction, helper).normalized();
    w = QVector3D::crossProduct(direction, u);
}

} // namespace

TEST(Tap, PlacesNoParticleCloserThanEightTenthsOfASpacingToAnother)
{
    Cube container;
    const int count = 20;
    const std::unique_ptr<SPH> fluid = fluidOfSpacing(&container, count, FluidParameters::defaultGravity());
    ASSERT_NEAR(fluid->particleSpacing(), spacing, 1e-7);
    // 6.5 particles per spacing of stream at 1 m/s make layers of seven.
    fluid->setPourRate(float(6.5 / spacing));
    const QVector3D down = fluid->localGravity().normalized();
    std::vector<QVector3D> layer;
    fluid->tap().layer(fluid->tapCentre(), down, layer);
    ASSERT_EQ(layer.size(), 7u);

    // Above each point of the first layer, against the stream, a particle
    // this many spacings away (none where 0). The layer's points lie at
    // least a spacing apart, so each is nearer its own particle than any
    // other: the rule places exactly those whose particle is 0.8 or more
    // away.
    const double above[7] = { 0.45, 0.7, 0.79, 0.81, 0.9, 1.2, 0.0 };
    std::vector<int> blockerOf(7, -1);
    std::vector<QVector3D> expected;
    int next = 0;
    for (size_t k = 0; k < layer.size(); ++k) {
        if (above[k] > 0.0)
            blockerOf[k] = next++;
        if (above[k] == 0.0 || above[k] >= 0.8)
            expected.push_back(layer[k]);
    }
    // The others lie on the floor, far from the tap.
    for (int i = next; i < count; ++i) {
        const QVector3D floor(-0.3f + 0.1f * float(i % 5), -0.45f, -0.2f + 0.1f * float(i / 5));
        fluid->placeParticle(i, floor, QVector3D());
    }

    fluid->setPouring(true);
    int steps = 0;
    for (; steps < 500 && fluid->particleStore().count() == count; ++steps) {
        // Held in place until the first layer falls due.
        for (size_t k = 0; k < layer.size(); ++k)
            if (blockerOf[k] >= 0)
                fluid->placeParticle(blockerOf[k], layer[k] - float(above[k] * spacing) * down, QVector3D());
        fluid->step(2.5e-3f);
    }
    const ParticleStore& store = fluid->particleStore();
    ASSERT_EQ(store.count() - count, int(expected.size())) << "after " << steps << " steps";
    // 2.5 ms at 1 m/s have moved each newcomer 0.05 spacings along the
    // stream; across it, it is still where it was placed.
    for (size_t e = 0; e < expected.size(); ++e) {
        bool found = false;
        for (int i = count; i < store.count(); ++i) {
            const QVector3D moved = store[i].position - expected[e];
            const QVector3D sideways = moved - QVector3D::dotProduct(moved, down) * down;
            found = found || (moved.length() < 0.1f * float(spacing) && sideways.length() < 0.01f * float(spacing));
        }
        EXPECT_TRUE(found) << "no particle placed at layer point " << e;
    }
}

TEST(Drain, TakesWhatReachesADiscOfOneAndAHalfSpacingsAtTheLowestPoint)
{
    const float radius = 0.5f;   // of the unit sphere
    const QVector3D gravities[] = { FluidParameters::defaultGravity(), 9.81f * QVector3D(0.5f, -1.0f, 0.3f).normalized() };
    // Across the stream from the lowest point, in spacings, each at its own
    // angle, just above the wall; taken within 1.5 spacings.
    const double acrossStream[] = { 0.0, 0.6, 1.2, 1.45, 1.55, 1.9, 2.5, 3.2 };
    const int nearLowest = 8;
    // One more 3 spacings up from the lowest point, and 27 about the centre.
    const int count = nearLowest + 1 + 27;
    for (size_t g = 0; g < 2; ++g) {
        SCOPED_TRACE(g == 0 ? "straight down" : "tipped");
        Sphere container;
        const std::unique_ptr<SPH> fluid = fluidOfSpacing(&container, count, gravities[g]);
        const QVector3D down = gravities[g].normalized();
        const QVector3D lowest = radius * down;
        const Drain drain = fluid->drain();
        EXPECT_NEAR(drain.radius(), 1.5 * spacing, 1e-7);
        EXPECT_NEAR((drain.point() - lowest).length(), 0.0, 1e-6);

        QVector3D u, w;
        across(down, u, w);
        // Those the drain must leave, by index.
        std::vector<std::pair<int, QVector3D>> kept;
        for (int i = 0; i < count; ++i) {
            QVector3D p;
            if (i < nearLowest) {
                // The wall lies r - sqrt(r^2 - d^2) above the lowest point at
                // d across the stream; each particle 0.2 spacings above it.
                const float d = float(acrossStream[i] * spacing);
                const float height = radius - std::sqrt(radius * radius - d * d) + 0.2f * float(spacing);
                const float angle = float(i) * 0.785398f;
                p = lowest - height * down + d * (std::cos(angle) * u + std::sin(angle) * w);
                if (acrossStream[i] >= 1.5)
                    kept.push_back({ i, p });
            } else if (i == nearLowest) {
                p = lowest - 3.0f * float(spacing) * down;
                kept.push_back({ i, p });
            } else {
                const int j = i - nearLowest - 1;
                p = 0.1f * QVector3D(float(j % 3 - 1), float(j / 3 % 3 - 1), float(j / 9 - 1));
                kept.push_back({ i, p });
            }
            fluid->placeParticle(i, p, QVector3D());
        }
        fluid->setDraining(true);
        // Too short a step to move anything: only the drain acts.
        fluid->step(1e-7f);
        const ParticleStore& store = fluid->particleStore();
        EXPECT_EQ(store.count(), int(kept.size()));
        for (const auto& left : kept) {
            bool found = false;
            for (int i = 0; i < store.count(); ++i)
                found = found || (store[i].position - left.second).length() < 1e-5f;
            EXPECT_TRUE(found) << "particle " << left.first << " was taken";
        }
    }
}
