#include "ReliabilitySupport.h"

#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/Sphere.h"
#include "fluid/SPH.h"
#include "render/CubeMap.h"
#include "render/ShaderProgram.h"
#include "scene/Scene.h"
#include "scene/SceneCube.h"
#include "scene/SceneCylinder.h"
#include "scene/SceneSphere.h"
#include "scene/SceneSphereHighRes.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <QMatrix4x4>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QVector3D>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// Each scene's fluid stepped for many frames while a simulated user sloshes
// it: the fluid object turns continuously and at random, slowly and fast, up
// to half a turn at once, with stops, pauses and both drawing modes mixed
// in. After every step every particle must be finite, inside its container
// and registered in exactly the grid cell it names.
//
// LUMEQ_SOAK_STEPS sets the steps of each 3000-particle scene (the
// high-resolution scene runs a tenth of them); LUMEQ_SOAK_SEED the seed.

namespace {

// Resident memory may grow this much after warm-up: room for the surface's
// vertex arrays to double once more when the sloshing liquid shows more
// surface than before, nothing like a per-step leak.
const long memoryBudget = 24L << 20;

struct SoakCase
{
    const char* name;
    std::function<Scene*()> make;
    int particles;
    int stepDivisor; // the scene runs LUMEQ_SOAK_STEPS / stepDivisor steps
};

class Soak : public ::testing::TestWithParam<SoakCase>
{
protected:
    void SetUp() override
    {
        context.makeCurrent();
        gl = QOpenGLContext::currentContext()->functions();
        gl->glEnable(GL_DEPTH_TEST);
        program.build();
        ASSERT_TRUE(program.isLinked());
        cubeMap.create();
        program.bind();
        cubeMap.bind();
    }

    // One frame's drawing, as the view does it after a step.
    void draw(Scene& scene)
    {
        context.makeCurrent();
        gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.updateWorldMatrix();
        program.setCamera(*scene.camera());
        scene.draw(&program);
        gl->glFinish();
    }

    GLTestContext context { 64, 64 };
    QOpenGLFunctions* gl = nullptr;
    ShaderProgram program;
    CubeMap cubeMap { QStringLiteral(":/Images/Checker/") };
};

TEST_P(Soak, SloshedFluidKeepsEveryParticleFiniteInsideAndRegistered)
{
    const SoakCase& c = GetParam();
    const unsigned seed = environmentNumber("LUMEQ_SOAK_SEED", 1);
    const int steps = std::max(1, environmentNumber("LUMEQ_SOAK_STEPS", 200) / c.stepDivisor);
    SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed << ", " << steps << " steps");

    std::srand(seed);
    std::unique_ptr<Scene> scene(c.make());
    scene->resize(64, 64);
    SPH& fluid = *scene->fluid();
    ASSERT_EQ(fluid.particleStore().count(), c.particles);

    std::mt19937 random(seed);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random) < p; };
    Slosher slosher(seed);
    const float maxStep = fluid.maxTimeStep();
    std::vector<int> seen;

    int stepsRun = 0;
    int frames = 0;
    int pausedFrames = 0;
    int drawsInMode[2] = {0, 0};
    long baseline = -1;
    long peak = 0;
    const int warmUp = std::max(1, steps / 4);

    while (stepsRun < steps) {
        ++frames;
        slosher.turn(fluid.localMatrix());

        if (pausedFrames > 0) {
            --pausedFrames;
        } else {
            // Frame times: mostly longer than the cap, some shorter, a few
            // below the clock's resolution.
            float dt = maxStep;
            if (chance(0.2))
                dt = std::uniform_real_distribution<float>(0.0f, maxStep)(random);
            else if (chance(0.05))
                dt = 0.0f;
            scene->updateWorldMatrix();
            fluid.step(dt);
            ++stepsRun;

            const std::string broken = brokenInvariant(fluid, c.particles, seen);
            ASSERT_TRUE(broken.empty()) << "step " << stepsRun << " (frame " << frames << "): " << broken;
        }

        // What the keys do, now and then.
        if (chance(1.0 / 400))
            fluid.zeroVelocities();
        if (chance(1.0 / 500))
            pausedFrames = std::uniform_int_distribution<int>(5, 200)(random);
        if (chance(1.0 / 150) || (stepsRun == warmUp / 2 && drawsInMode[1] == 0))
            fluid.toggleDrawMode();
        if (chance(1.0 / 150))
            fluid.toggleRefraction();

        // Draw often enough that both modes show up many times.
        if (frames % 16 == 0 || stepsRun < 3) {
            draw(*scene);
            ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR)) << "frame " << frames;
            ++drawsInMode[fluid.drawMode() & 1u];
        }

        if (stepsRun == warmUp && baseline < 0)
            baseline = residentBytes();
        if (baseline >= 0)
            peak = std::max(peak, residentBytes());
    }

    EXPECT_GT(drawsInMode[0], 0);
    EXPECT_GT(drawsInMode[1], 0);
    EXPECT_GT(slosher.turnedDegrees(), 0.0);
    ASSERT_GT(baseline, 0);
    EXPECT_LE(peak - baseline, memoryBudget) << "resident memory grew from " << baseline << " to " << peak;
    std::printf("[ soak     ] %s: %d steps, %d frames, %.0f degrees turned, %d + %d draws, resident %ld -> %ld kB\n",
                c.name, stepsRun, frames, slosher.turnedDegrees(), drawsInMode[0], drawsInMode[1], baseline >> 10,
                peak >> 10);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, Soak,
    ::testing::Values(SoakCase { "Sphere", [] { return static_cast<Scene*>(new SceneSphere); }, 3000, 1 },
                      SoakCase { "Cube", [] { return static_cast<Scene*>(new SceneCube); }, 3000, 1 },
                      SoakCase { "Cylinder", [] { return static_cast<Scene*>(new SceneCylinder); }, 3000, 1 },
                      SoakCase { "SphereHighRes", [] { return static_cast<Scene*>(new SceneSphereHighRes); }, 25000,
                                 10 }),
    [](const ::testing::TestParamInfo<SoakCase>& info) { return std::string(info.param.name); });

} // namespace
