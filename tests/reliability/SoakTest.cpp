#include "ReliabilitySupport.h"

#include <malloc.h>

#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/Sphere.h"
#include "fluid/SPH.h"
#include "render/CubeMap.h"
#include "render/ShaderProgram.h"
#include "surface/SurfacePolygonizer.h"
#include "Geometry/MeshBuilder.h"
#include "render/Scene.h"
#include "scene/Simulation.h"
#include "surface/FluidSurface.h"
#include "scene/SceneFile.h"
#include "scene/ScenePreset.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <QMatrix4x4>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QVector3D>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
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

// The GL driver's and OpenMP's threads each get a malloc arena of their own,
// which grows and shrinks on its own schedule and made resident memory rise
// by tens of megabytes without a byte leaked. With one arena, resident
// memory follows what is allocated. Set before main(), before any thread.
const int singleArena = mallopt(M_ARENA_MAX, 1);

// The GL driver copies the surface's client-side arrays into a scratch block
// of tens of megabytes on every draw and frees it. Left to itself, malloc
// raises its mmap threshold after the first such free and serves the later
// ones from the heap, whose top then only grows to the largest surface yet
// drawn: the high-resolution scene's floor rose by 40 to 75 MB that way with
// nothing leaked. A fixed threshold keeps big blocks in mmap, returned to the
// system when freed.
const int fixedMmapThreshold = mallopt(M_MMAP_THRESHOLD, 1 << 20);

// How much of its binned drawing the software GL driver holds at once
// depends on the timing of its rasteriser threads: with one per core the
// lowest resident memory moved between levels about 22 MB apart at random
// moments, in any scene. With one rasteriser thread it stays within a
// megabyte after warm-up. Set before the first context reads it; an
// explicit setting wins.
const bool oneRasteriserThread = setenv("LP_NUM_THREADS", "1", 0) == 0;

// Resident memory may rise this much after warm-up beyond what the surface's
// arrays take. Even so, the software GL driver's floor took one step of
// about 37 MB at a random moment in some runs, in any scene; a leak of a few
// kilobytes a step still passes this at full soak size. The high-resolution
// scene draws eight times as much a frame and is allowed more.
const long memoryBudget = 48L << 20;
const long highResolutionMemoryBudget = 64L << 20;

// Bytes held by the surface's vertex and normal arrays.
long surfaceArrayBytes(const SurfacePolygonizer& surface)
{
    return long(surface.vertices().capacity() + surface.normals().capacity()) * long(sizeof(QVector3D));
}

struct SoakCase
{
    const char* name;
    int row;         // in the scene list; -1: the scene file below
    int stepDivisor; // the scene runs LUMEQ_SOAK_STEPS / stepDivisor steps
    long memoryBudget;
    // A scene file of examples/, or one of the built-in scenes with its
    // container made of triangles: "mesh sphere", "mesh cube".
    const char* file = nullptr;

    ScenePreset preset() const
    {
        if (row >= 0)
            return ScenePreset::all()[size_t(row)];
        ScenePreset made;
        const QString name = QString::fromLatin1(file);
        if (name.startsWith(QLatin1String("mesh "))) {
            // 20,000 triangles in place of the analytic shape.
            const bool sphere = name.endsWith(QLatin1String("sphere"));
            made = sphere ? ScenePreset::sphere() : ScenePreset::cube();
            made.container.kind = ShapeDescription::Kind::Mesh;
            made.container.mesh = std::make_shared<const TriangleMesh>(sphere ? MeshBuilder::sphere(100, 100)
                                                                                : MeshBuilder::cube(41));
            return made;
        }
        QString error;
        if (!SceneFile::read(QStringLiteral(LUMEQ_SOURCE_DIR "/examples/") + name, made, error))
            ADD_FAILURE() << error.toStdString();
        return made;
    }
};

void PrintTo(const SoakCase& c, std::ostream* out)
{
    *out << c.name;
}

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

    // One frame's drawing, as the view does it after a step; unless waited
    // for, it is only queued.
    void draw(Scene& scene, bool wait = true)
    {
        context.makeCurrent();
        gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.updateWorldMatrix();
        program.setCamera(*scene.camera());
        scene.draw(&program);
        if (wait)
            gl->glFinish();
        else
            gl->glFlush();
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
    // The run depends on nothing but the seed and the step count, not on
    // the thread count: this line is all it takes to replay it.
    std::printf("[ soak     ] %s: seed %u, %d steps (replay: LUMEQ_SOAK_SEED=%u LUMEQ_SOAK_STEPS=%d "
                "--gtest_filter='*/%s')\n",
                c.name, seed, steps, seed, steps * c.stepDivisor, c.name);
    std::fflush(stdout);

    ScenePreset preset = c.preset();
    preset.seed = seed;
    std::unique_ptr<Scene> scene = std::make_unique<Scene>(preset);
    scene->resize(64, 64);
    SPH& fluid = *scene->fluid();
    FluidNode& look = *scene->fluidNode();
    const int particles = preset.particleCount;
    ASSERT_EQ(fluid.particleStore().count(), particles);

    std::mt19937 random(seed);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random) < p; };
    Slosher slosher(seed);

    int stepsRun = 0;
    int frames = 0;
    int pausedFrames = 0;
    int drawsInMode[2] = {0, 0};
    // The GL driver's own working memory rises and falls by tens of
    // megabytes from frame to frame, so a leak shows as a rising floor:
    // compare the lowest resident size early after warm-up with the lowest
    // near the end.
    long earlyFloor = -1;
    long lateFloor = -1;
    long surfaceEarly = 0;
    const int warmUp = std::max(1, steps / 4);

    // The software GL driver compiles code for each drawing state the first
    // time it meets it and keeps it; meet every look once before measuring.
    for (int mode = 0; mode < 2; ++mode) {
        for (int material = 0; material < 2; ++material) {
            draw(*scene);
            look.toggleRefraction();
        }
        look.toggleDrawMode();
    }
    // It also keeps what it binned for the particle view's thousands of
    // draws in several buffers; frames queued back to back fill them all.
    for (int frame = 0; frame < 8; ++frame)
        draw(*scene, frame == 7);

    while (stepsRun < steps) {
        ++frames;
        slosher.turn(fluid.frame());

        if (pausedFrames > 0) {
            --pausedFrames;
        } else {
            // Frame times: mostly longer than the cap, some shorter, a few
            // below the clock's resolution. The cap is the solver's own
            // (for a divergence-free liquid, its CFL step), as the window's.
            const float longest = fluid.nextStepLength();
            float dt = longest;
            if (chance(0.2))
                dt = std::uniform_real_distribution<float>(0.0f, longest)(random);
            else if (chance(0.05))
                dt = 0.0f;
            fluid.step(dt);
            ++stepsRun;

            const std::string broken = brokenInvariant(fluid, particles);
            ASSERT_TRUE(broken.empty()) << "step " << stepsRun << " (frame " << frames << "): " << broken;
        }

        // What the keys do, now and then.
        if (chance(1.0 / 400))
            fluid.zeroVelocities();
        if (chance(1.0 / 500))
            pausedFrames = std::uniform_int_distribution<int>(5, 200)(random);
        if (chance(1.0 / 150) || (stepsRun == warmUp / 2 && drawsInMode[1] == 0))
            look.toggleDrawMode();
        if (chance(1.0 / 150))
            look.toggleRefraction();

        // Draw often enough that both modes show up many times.
        if (frames % 16 == 0 || stepsRun < 3) {
            draw(*scene);
            ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR)) << "frame " << frames;
            ++drawsInMode[look.drawMode() & 1u];
        }

        const long resident = residentBytes();
        if (stepsRun >= warmUp && stepsRun < 2 * warmUp) {
            if (earlyFloor < 0)
                surfaceEarly = surfaceArrayBytes(scene->simulation().surface().polygonizer());
            earlyFloor = earlyFloor < 0 ? resident : std::min(earlyFloor, resident);
        } else if (stepsRun >= 3 * warmUp) {
            lateFloor = lateFloor < 0 ? resident : std::min(lateFloor, resident);
        }
    }

    EXPECT_GT(drawsInMode[0], 0);
    EXPECT_GT(drawsInMode[1], 0);
    EXPECT_GT(slosher.turnedDegrees(), 0.0);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's allocator ignores mallopt and holds freed blocks in
    // quarantine, so resident memory says nothing about leaks there; its
    // leak checker does.
    std::printf("[ soak     ] %s: %d steps, %d frames, resident memory not checked under AddressSanitizer\n", c.name,
                stepsRun, frames);
    return;
#endif
    ASSERT_EQ(singleArena, 1);
    ASSERT_EQ(fixedMmapThreshold, 1);
    ASSERT_TRUE(oneRasteriserThread);
    ASSERT_GT(earlyFloor, 0);
    ASSERT_GT(lateFloor, 0);
    // The surface's output arrays keep their largest size by design, and a
    // splash can set a new record at any time; every regrowth copies them,
    // and the driver keeps its copies of the largest surface drawn. Only
    // growth beyond that is a leak.
    const long surfaceGrowth = surfaceArrayBytes(scene->simulation().surface().polygonizer()) - surfaceEarly;
    EXPECT_LE(lateFloor - earlyFloor, c.memoryBudget + 4 * surfaceGrowth)
        << "the lowest resident memory rose from " << earlyFloor << " to " << lateFloor << " while the surface arrays grew by "
        << surfaceGrowth;
    std::printf("[ soak     ] %s: %d steps, %d frames, %.0f degrees turned, %d + %d draws, resident %ld -> %ld kB\n",
                c.name, stepsRun, frames, slosher.turnedDegrees(), drawsInMode[0], drawsInMode[1], earlyFloor >> 10,
                lateFloor >> 10);
}

// The same scenes sloshed while the hand is in the liquid: the tap opens
// and closes, the drain opens and closes and a ball roams through the
// liquid, all at random; the particle count changes all the time. After
// every step the checks of the soak above hold, the count stays within the
// cap, and every particle the tap adds is born clear of the others.
TEST_P(Soak, TouchedLiquidKeepsEveryParticleFiniteInsideAndRegistered)
{
    const SoakCase& c = GetParam();
    const unsigned seed = environmentNumber("LUMEQ_SOAK_SEED", 1);
    const int steps = std::max(1, environmentNumber("LUMEQ_SOAK_STEPS", 200) / c.stepDivisor / 2);
    SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed << ", " << steps << " steps");
    ScenePreset preset = c.preset();
    preset.seed = seed;
    std::unique_ptr<Simulation> scene = preset.createSimulation();
    SPH& fluid = scene->fluid();
    const int cap = 2 * preset.particleCount;
    fluid.setMaxParticles(cap);
    std::mt19937 random(seed * 7u + 1u);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random) < p; };
    auto within = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); };
    Slosher slosher(seed);
    const float clearance = 0.8f * fluid.particleSpacing();
    const BoundingBox box = fluid.placedContainer().boundingBox();
    auto somewhere = [&] {
        return QVector3D(within(box.min().x(), box.max().x()), within(box.min().y(), box.max().y()),
                         within(box.min().z(), box.max().z()));
    };
    int poured = 0, drained = 0;
    for (int step = 1; step <= steps; ++step) {
        slosher.turn(fluid.frame());
        if (chance(1.0 / 60))
            fluid.setPouring(!fluid.isPouring());
        if (chance(1.0 / 80))
            fluid.setDraining(!fluid.isDraining());
        if (chance(1.0 / 100)) {
            if (fluid.pusher().isActive())
                fluid.pusher().stop();
            else
                fluid.pusher().start(somewhere(), within(0.03f, 0.2f));
        }
        if (fluid.pusher().isActive())
            fluid.pusher().setTarget(somewhere(), within(0.01f, 0.5f), 2.0f);
        const int before = fluid.particleStore().count();
        const std::vector<QVector3D> old = [&] {
            std::vector<QVector3D> p;
            for (int i = 0; i < before; ++i)
                p.push_back(fluid.particleStore()[i].position);
            return p;
        }();
        fluid.step(fluid.nextStepLength());
        const int count = fluid.particleStore().count();
        ASSERT_LE(count, cap) << "step " << step;
        const std::string broken = brokenInvariant(fluid, count);
        ASSERT_TRUE(broken.empty()) << "step " << step << ": " << broken << " (ball "
                                    << (fluid.pusher().isActive() ? fluid.pusher().radius() : 0.0f) << " m, "
                                    << (fluid.isPouring() ? "pouring" : "not pouring") << ", "
                                    << (fluid.isDraining() ? "draining" : "not draining") << ")";
        // Newcomers start clear of every particle that was there: checked
        // against where those stood before the step, with the little both
        // can have moved in it.
        if (count > before && !fluid.isDraining()) {
            poured += count - before;
            const float slack = 2.0f * fluid.maxTimeStep() * blowUpSpeed;
            for (int i = before; i < count && slack < clearance; ++i)
                for (const QVector3D& p : old)
                    ASSERT_GE((fluid.particleStore()[i].position - p).length(), clearance - slack) << "step " << step;
        }
        drained += std::max(0, before - count);
    }
    std::printf("[ soak     ] %s touched: %d steps, %d poured, %d drained, %d at the end\n", c.name, steps, poured,
                drained, fluid.particleStore().count());
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, Soak,
    ::testing::Values(SoakCase { "Sphere", 0, 1, memoryBudget }, SoakCase { "Cube", 1, 1, memoryBudget },
                      SoakCase { "Cylinder", 2, 1, memoryBudget },
                      SoakCase { "SphereHighRes", 3, 10, highResolutionMemoryBudget },
                      SoakCase { "MeshSphere", -1, 1, memoryBudget, "mesh sphere" },
                      SoakCase { "MeshCube", -1, 1, memoryBudget, "mesh cube" },
                      SoakCase { "Bowl", -1, 1, memoryBudget, "bowl.json" },
                      SoakCase { "Hourglass", -1, 1, memoryBudget, "hourglass.json" },
                      // The divergence-free solver, its walls of particles sloshed and touched:
                      // flat ones, and a sphere's, which flung a thin layer of liquid off its
                      // wall until it blew up.
                      SoakCase { "DivergenceFreeTank", -1, 4, memoryBudget, "tank.json" },
                      SoakCase { "DivergenceFreeSphere", -1, 4, memoryBudget, "divergence-free-sphere.json" }),
    [](const ::testing::TestParamInfo<SoakCase>& info) { return std::string(info.param.name); });

} // namespace
