#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/Sphere.h"
#include "fluid/SPH.h"

#include <benchmark/benchmark.h>

#include <omp.h>

#include <cstdlib>
#include <memory>

namespace {

// The four scenes' fluids, each settled once (200 steps) before it is timed.
struct SceneFluid
{
    std::unique_ptr<Geometry> container;
    std::unique_ptr<SPH> fluid;
    double candidatePairs = 0.0;
    double neighbourPairs = 0.0;
};

enum Scene { SphereScene, CubeScene, CylinderScene, SphereHighRes };

SceneFluid* sceneFluid(int scene)
{
    static std::unique_ptr<SceneFluid> fluids[4];
    if (fluids[scene])
        return fluids[scene].get();
    auto made = std::make_unique<SceneFluid>();
    const QVector3D gravity(0.0f, -9.81f, 0.0f);
    std::srand(1);
    switch (scene) {
    case CubeScene:
        made->container = std::make_unique<Cube>(nullptr, Material());
        made->fluid = std::make_unique<SPH>(nullptr, made->container.get(), 0.09f, 20.0f, 5000.0f, 0.3f, 20, 20, 20,
                                            30, 30, 30, 3000, 998.29f, 1.5f, 0.01f, gravity);
        break;
    case CylinderScene:
        made->container = std::make_unique<Cylinder>(nullptr, Material());
        made->fluid = std::make_unique<SPH>(nullptr, made->container.get(), 0.09f, 20.0f, 5000.0f, 0.3f, 20, 20, 20,
                                            30, 30, 30, 3000, 998.29f, 1.0f, 0.01f, gravity);
        break;
    case SphereScene:
        made->container = std::make_unique<Sphere>(nullptr, Material());
        made->fluid = std::make_unique<SPH>(nullptr, made->container.get(), 0.09f, 20.0f, 5000.0f, 0.3f, 20, 20, 20,
                                            30, 30, 30, 3000, 998.29f, 0.5f, 0.01f, gravity);
        break;
    default:
        made->container = std::make_unique<Sphere>(nullptr, Material());
        made->fluid = std::make_unique<SPH>(nullptr, made->container.get(), 0.06f, 20.0f, 5000.0f, 0.3f, 40, 40, 40,
                                            80, 80, 80, 25000, 998.29f, 0.5f, 0.008f, gravity);
        break;
    }
    SPH& fluid = *made->fluid;
    for (int s = 0; s < 200; ++s)
        fluid.step(fluid.maxTimeStep());

    // Pairs of the settled state, as the density and force passes walk them.
    const ParticleStore& store = fluid.particleStore();
    const NeighbourGrid& grid = fluid.grid();
    for (int i = 0; i < store.count(); ++i)
        for (const int cell : grid.neighbourCells(store[i].cell))
            for (const int j : grid.particlesInCell(cell)) {
                made->candidatePairs += 1.0;
                if ((store[i].position - store[j].position).lengthSquared() < fluid.smoothingLengthSquared())
                    made->neighbourPairs += 1.0;
            }
    fluids[scene] = std::move(made);
    return fluids[scene].get();
}

void BM_Step(benchmark::State& state)
{
    SceneFluid* scene = sceneFluid(int(state.range(0)));
    const int threads = int(state.range(1));
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    SPH& fluid = *scene->fluid;
    const float dt = fluid.maxTimeStep();
    for (auto _ : state)
        fluid.step(dt);
    omp_set_num_threads(saved);

    state.counters["particles"] = fluid.particleStore().count();
    state.counters["candidate_pairs"] =
        benchmark::Counter(scene->candidatePairs * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["neighbour_pairs"] =
        benchmark::Counter(scene->neighbourPairs * double(state.iterations()), benchmark::Counter::kIsRate);
}

void sceneArguments(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({ "scene", "threads" });
    for (int scene = 0; scene < 4; ++scene)
        for (int threads = 1; threads <= 2; ++threads)
            benchmark->Args({ scene, threads });
}

} // namespace

// scene: 0 sphere, 1 cube, 2 cylinder (3000 particles, h 0.09), 3 sphere
// high resolution (25000 particles, h 0.06).
BENCHMARK(BM_Step)->Apply(sceneArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
