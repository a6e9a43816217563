#include "surface/FluidSurface.h"
#include "fluid/SPH.h"
#include "scene/Simulation.h"
#include "scene/SceneFile.h"
#include "scene/ScenePreset.h"
#include "tests/support/ScopedThreadCount.h"

#include <gtest/gtest.h>

#include <QMatrix4x4>
#include <QVector3D>

#include <cstdlib>
#include <ostream>
#include <memory>
#include <vector>

// The liquid must not depend on how many threads step it: every particle
// bit, every cell list in its order and the surface built from them are the
// same for 1, 2, 3 and 4 threads (more threads than cores included), so a
// run can be replayed exactly on any machine.

namespace {

std::unique_ptr<Simulation> makeScene(int index)
{
    // The same starting positions on every run.
    std::srand(1);
    return ScenePreset::all()[size_t(index)].createSimulation();
}

// Everything a step leaves behind that a later step or the surface reads.
struct Outcome
{
    std::vector<char> particles;
    std::vector<std::vector<int>> cellLists;
    std::vector<char> vertices;
    std::vector<char> normals;
};

// A divergence-free liquid in a box, a third of it full, on a lattice.
std::unique_ptr<Simulation> makeDivergenceFreeScene()
{
    const char* const file = R"({
        "container": { "shape": "cube", "scale": [0.6, 0.6, 0.6] },
        "fluid": { "particles": 1500, "boxes": [ { "min": [-0.3, -0.3, -0.3], "max": [0.3, -0.1, 0.3] } ] },
        "physics": { "solver": "dfsph" }
    })";
    ScenePreset preset;
    QString error;
    EXPECT_TRUE(SceneFile::parse(QByteArray(file), QStringLiteral("box.json"), preset, error)) << error.toStdString();
    return preset.createSimulation();
}

// `cflStep`: each step as long as the liquid allows, as the window takes
// it, rather than the scene's longest.
Outcome run(int sceneIndex, int threads, int steps, bool cflStep = false)
{
    ScopedThreadCount count(threads);
    const std::unique_ptr<Simulation> scene = sceneIndex < 0 ? makeDivergenceFreeScene() : makeScene(sceneIndex);
    SPH& fluid = scene->fluid();
    Outcome outcome;
    for (int s = 0; s < steps; ++s) {
        // Tip the liquid a little more every step so that it sloshes and
        // many particles change cell.
        fluid.frame().rotate(3.0f, QVector3D(0.3f, 0.2f, 1.0f));
        fluid.step(cflStep ? fluid.nextStepLength() : fluid.maxTimeStep());
    }
    const ParticleStore& store = fluid.particleStore();
    const char* bytes = reinterpret_cast<const char*>(store.constData());
    outcome.particles.assign(bytes, bytes + sizeof(Particle) * size_t(store.count()));
    for (int c = 0; c < fluid.grid().cellCount(); ++c) {
        const QVector<int>& list = fluid.grid().particlesInCell(c);
        outcome.cellLists.emplace_back(list.begin(), list.end());
    }
    scene->surface().update();
    const SurfacePolygonizer& surface = scene->surface().polygonizer();
    const char* v = reinterpret_cast<const char*>(surface.vertices().constData());
    const char* n = reinterpret_cast<const char*>(surface.normals().constData());
    const size_t size = sizeof(QVector3D) * size_t(surface.vertexCount());
    outcome.vertices.assign(v, v + size);
    outcome.normals.assign(n, n + size);
    return outcome;
}

struct SceneCase
{
    int index; // -1: the divergence-free box
    const char* name;
    int steps;
    bool cflStep;
};

void PrintTo(const SceneCase& c, std::ostream* out)
{
    *out << c.name;
}

class ThreadCount : public ::testing::TestWithParam<SceneCase>
{
};

} // namespace

TEST_P(ThreadCount, OneToFourThreadsGiveBitIdenticalParticlesCellListsAndSurface)
{
    const SceneCase& c = GetParam();
    const Outcome serial = run(c.index, 1, c.steps, c.cflStep);
    ASSERT_FALSE(serial.vertices.empty()) << c.name << ": no surface to compare";
    for (int threads = 2; threads <= 4; ++threads) {
        const Outcome parallel = run(c.index, threads, c.steps, c.cflStep);
        EXPECT_TRUE(parallel.particles == serial.particles) << c.name << ", " << threads << " threads: particles differ";
        ASSERT_EQ(parallel.cellLists.size(), serial.cellLists.size());
        for (size_t cell = 0; cell < serial.cellLists.size(); ++cell)
            ASSERT_EQ(parallel.cellLists[cell], serial.cellLists[cell])
                << c.name << ", " << threads << " threads: list of cell " << cell;
        EXPECT_TRUE(parallel.vertices == serial.vertices) << c.name << ", " << threads << " threads: vertices differ";
        EXPECT_TRUE(parallel.normals == serial.normals) << c.name << ", " << threads << " threads: normals differ";
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, ThreadCount,
                         ::testing::Values(SceneCase { 0, "Sphere", 60, false }, SceneCase { 1, "Cube", 60, false },
                                           SceneCase { 2, "Cylinder", 60, false },
                                           SceneCase { 3, "Sphere - High resolution", 8, false },
                                           SceneCase { -1, "Divergence-free box", 40, true }),
                         [](const ::testing::TestParamInfo<SceneCase>& info) {
                             return info.param.index < 0 ? std::string("dfsph") : std::to_string(info.param.index);
                         });
