/*
 * Drives small fluids against obstacles and into non-finite values, and inspects the particles
 * after stepping. The obstacle tests work up from a single particle dropped or shot at one shape
 * to a scene parsed from JSON and tipped at random for 400 steps. Positions, container and
 * obstacles share the fluid's own frame, so turning that frame tips gravity and leaves the shapes
 * where they are. The last two tests make a step fail, by a NaN velocity and by overflowing
 * constants, and follow the stop that comes of it.
 */
#include "FluidTestSupport.h"
#include "tests/support/GridCheck.h"

#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/Sphere.h"
#include "scene/Simulation.h"
#include "scene/SceneFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

bool finite(const QVector3D& v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

// A lone particle in the unit cube with one obstacle placed in it.
struct LoneWithObstacle
{
    LoneWithObstacle(Geometry* obstacle, const QMatrix4x4& placement)
    {
        FluidSetup setup;
        setup.particleCount = 1;
        fluid = makeFluid(&container, setup);
        fluid->addObstacle(PlacedShape(obstacle, placement));
    }
    // Declared before fluid, so it is destroyed after it; the fluid keeps a pointer to this shape.
    Cube container;
    std::unique_ptr<SPH> fluid;
};

} // namespace

TEST(Obstacles, ParticleFallingOnAnObstacleComesToRestOnItsTop)
{
    Sphere ball;
    Cube block;
    Cylinder post;
    QMatrix4x4 low;
    low.translate(0.0f, -0.25f, 0.0f);
    // Applied to a point before the translation, so the unit shape shrinks to a half height of 0.5
    // * 0.4 = 0.2 and the offset of -0.25 is not scaled.
    low.scale(0.4f);
    // Whatever the shape, its top lies at y = -0.25 + 0.2 = -0.05 under x = z = 0.
    Geometry* shapes[] = { &ball, &block, &post };
    for (int s = 0; s < 3; ++s) {
        LoneWithObstacle run(shapes[s], low);
        run.fluid->placeParticle(0, QVector3D(0.0f, 0.4f, 0.0f), QVector3D());
        for (int step = 0; step < 300; ++step) {
            run.fluid->step(0.01f);
            const QVector3D p = run.fluid->particleStore()[0].position;
            // Tested at each step, since a dip into the shape that is undone later would not show
            // in the final position. The fall of 0.45 takes about 0.3 s of the 3 s run.
            ASSERT_FALSE(run.fluid->obstacles()[0].contains(p)) << "shape " << s << " step " << step;
        }
        const Particle& p = run.fluid->particleStore()[0];
        // Stopped 1 mm above the top, at rest on it.
        EXPECT_NEAR(p.position.y(), -0.05f + 0.001f, 1e-4) << "shape " << s;
        EXPECT_NEAR(p.velocity.y(), 0.0f, 1e-3) << "shape " << s;
    }
}

TEST(Obstacles, FastParticleDoesNotTunnelThroughAThinWall)
{
    // A wall 2 cm thick across the cube; the particle crosses 30 cm a step.
    Cube wall;
    QMatrix4x4 placement;
    placement.scale(0.02f, 1.0f, 1.0f);
    LoneWithObstacle run(&wall, placement);
    run.fluid->placeParticle(0, QVector3D(-0.3f, 0.0f, 0.1f), QVector3D(30.0f, 0.0f, 0.0f));
    run.fluid->step(0.01f);
    const Particle& p = run.fluid->particleStore()[0];
    // The wall's near face is at x = -0.02 / 2 = -0.01 and the particle stops 0.001 before it.
    // Unhindered it would have reached -0.3 + 30 * 0.01 = 0.
    EXPECT_NEAR(p.position.x(), -0.01f - 0.001f, 1e-5);
    EXPECT_EQ(p.velocity.x(), 0.0f);
}

TEST(Obstacles, SloshedLiquidStaysInItsPlacedContainerAndOutOfEveryObstacle)
{
    const QByteArray text = R"({
        "container": { "shape": "cylinder", "scale": [1.4, 1, 1], "rotation": [0, 0, 15], "position": [0.1, 0, 0] },
        "obstacles": [
            { "shape": "sphere", "scale": 0.3, "position": [0.25, -0.2, 0] },
            { "shape": "cube", "scale": [0.15, 0.8, 0.15], "rotation": [20, 30, 0], "position": [-0.3, 0, 0.1] },
            { "shape": "cylinder", "scale": [0.1, 0.6, 0.1], "rotation": [90, 0, 0], "position": [0, 0.2, 0] }
        ],
        "fluid": { "particles": 1500, "fill": 0.6 }
    })";
    ScenePreset preset;
    QString error;
    ASSERT_TRUE(SceneFile::parse(text, QStringLiteral("slosh.json"), preset, error)) << error.toStdString();
    const std::unique_ptr<Simulation> scene = preset.createSimulation();
    SPH& fluid = scene->fluid();
    // A fixed seed repeats the run. The engine's sequence is set by the standard but the
    // distribution's is not, so the angles may differ between standard libraries.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> turn(-4.0f, 4.0f);
    for (int step = 0; step < 400; ++step) {
        // Tip the liquid back and forth, as Space and a drag would.
        fluid.frame().rotate(turn(random), 0.0f, 0.0f, 1.0f);
        fluid.frame().rotate(turn(random), 1.0f, 0.0f, 0.0f);
        fluid.step(fluid.maxTimeStep());
        // Comes first because a liquid that has gone non-finite no longer moves, and the checks
        // below would then judge a frozen state.
        ASSERT_TRUE(fluid.isFinite()) << "step " << step;
        const ParticleStore& store = fluid.particleStore();
        for (int i = 0; i < store.count(); ++i) {
            const QVector3D& p = store[i].position;
            ASSERT_TRUE(finite(p)) << "step " << step << " particle " << i;
            ASSERT_TRUE(fluid.placedContainer().contains(p)) << "step " << step << " particle " << i;
            for (size_t k = 0; k < fluid.obstacles().size(); ++k)
                ASSERT_FALSE(fluid.obstacles()[k].contains(p)) << "step " << step << " particle " << i << " obstacle " << k;
        }
        ASSERT_EQ(gridMismatch(fluid), std::string()) << "step " << step;
    }
}

TEST(NonFiniteLiquid, StopsAtTheStepThatBrokeItUntilRestarted)
{
    Cube cube;
    FluidSetup setup;
    setup.particleCount = 200;
    const auto fluid = makeFluid(&cube, setup);
    for (int s = 0; s < 3; ++s)
        fluid->step(0.005f);
    EXPECT_TRUE(fluid->isFinite());
    EXPECT_EQ(fluid->stepCount(), 3);

    fluid->placeParticle(7, QVector3D(0.1f, 0.1f, 0.1f), QVector3D(NAN, 0.0f, 0.0f));
    fluid->step(0.005f);
    EXPECT_FALSE(fluid->isFinite());
    // The three good steps are counted, and the failing one is counted too, so it is number 4.
    EXPECT_EQ(fluid->failedStep(), 4);

    // Further steps change nothing.
    const std::vector<Particle> stopped(fluid->particleStore().constData(),
                                        fluid->particleStore().constData() + 200);
    fluid->step(0.005f);
    EXPECT_EQ(fluid->stepCount(), 4);
    // Bytes are compared because the state may hold NaNs, which are unequal to themselves under
    // ==.
    EXPECT_EQ(std::memcmp(stopped.data(), fluid->particleStore().constData(), sizeof(Particle) * 200), 0);

    fluid->restart();
    EXPECT_TRUE(fluid->isFinite());
    EXPECT_EQ(fluid->stepCount(), 0);
    fluid->step(0.005f);
    EXPECT_TRUE(fluid->isFinite());
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(finite(fluid->particleStore()[i].position)) << "particle " << i;
}

TEST(NonFiniteLiquid, ConstantsThatOverflowStopTheLiquidInItsFirstStep)
{
    // The largest stiffness over the smallest rest density: the pressure
    // force overflows at once.
    const QByteArray text = R"({ "container": { "shape": "cube" }, "physics": { "stiffness": 1e30, "restDensity": 1e-30 } })";
    ScenePreset preset;
    QString error;
    ASSERT_TRUE(SceneFile::parse(text, QStringLiteral("stiff.json"), preset, error)) << error.toStdString();
    const std::unique_ptr<Simulation> scene = preset.createSimulation();
    // The force is multiplied by the stiffness and divided by a density near 1e-30. That ratio is
    // about 1e60, and a float ends near 3.4e38.
    scene->fluid().step(preset.physics.maxTimeStep);
    EXPECT_FALSE(scene->fluid().isFinite());
    EXPECT_EQ(scene->fluid().failedStep(), 1);
}
