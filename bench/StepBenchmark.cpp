/*
 * Times the fluid's time step for each built-in scene at one and two OpenMP threads. A scene's
 * fluid is built, settled and its particle pairs counted on first use, outside the timed loop;
 * later runs of that scene carry on from wherever the previous run left the liquid.
 */
#include "surface/FluidSurface.h"
#include "fluid/SPH.h"
#include "scene/Simulation.h"
#include "scene/ScenePreset.h"

#include <benchmark/benchmark.h>

#include <omp.h>

#include <cstdlib>
#include <memory>

namespace {

// The four scenes' fluids, each settled once (200 steps) before it is timed.
struct SceneFluid
{
    std::unique_ptr<Simulation> scene;
    double candidatePairs = 0.0;
    double neighbourPairs = 0.0;
};

// The cache has eight slots, so index must be below 8 as well as a valid row of the scene list.
SceneFluid* sceneFluid(int index)
{
    static std::unique_ptr<SceneFluid> fluids[8];
    if (fluids[index])
        return fluids[index].get();
    auto made = std::make_unique<SceneFluid>();
    // Reseeding per scene keeps any rand() draws independent of which scenes were built earlier.
    std::srand(1);
    made->scene = ScenePreset::all()[size_t(index)].createSimulation();
    SPH& fluid = made->scene->fluid();
    for (int s = 0; s < 200; ++s)
        fluid.step(fluid.maxTimeStep());

    // Pairs of the settled state, as the density and force passes walk them.
    const ParticleStore& store = fluid.particleStore();
    const NeighbourGrid& grid = fluid.grid();
    for (int i = 0; i < store.count(); ++i)
        for (const int cell : grid.neighbourCells(store[i].cell))
            for (const int j : grid.particlesInCell(cell)) {
                // Pairs are ordered: i with j and j with i count separately, and i also meets
                // itself when its own cell is walked.
                made->candidatePairs += 1.0;
                if ((store[i].position - store[j].position).lengthSquared() < fluid.kernels().smoothingLengthSquared())
                    made->neighbourPairs += 1.0;
            }
    fluids[index] = std::move(made);
    return fluids[index].get();
}

void BM_Step(benchmark::State& state)
{
    SceneFluid* scene = sceneFluid(int(state.range(0)));
    const int threads = int(state.range(1));
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    SPH& fluid = scene->scene->fluid();
    const float dt = fluid.maxTimeStep();
    for (auto _ : state)
        fluid.step(dt);
    // The thread count outlives this run, so the earlier value is put back.
    omp_set_num_threads(saved);

    state.SetLabel(scene->scene->preset().label.toStdString());
    state.counters["particles"] = fluid.particleStore().count();
    // kIsRate divides by elapsed time: 1000 pairs over 50 iterations in 2 s reports 25,000 per
    // second.
    state.counters["candidate_pairs"] =
        benchmark::Counter(scene->candidatePairs * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["neighbour_pairs"] =
        benchmark::Counter(scene->neighbourPairs * double(state.iterations()), benchmark::Counter::kIsRate);
}

void sceneArguments(benchmark::internal::Benchmark* benchmark)
{
    // The order here must match range(0) and range(1) in BM_Step.
    benchmark->ArgNames({ "scene", "threads" });
    for (int scene = 0; scene < ScenePreset::builtInCount(); ++scene)
        for (int threads = 1; threads <= 2; ++threads)
            benchmark->Args({ scene, threads });
}

} // namespace

// scene: the row of the scene list (ScenePreset::all()); each run carries the
// scene's label and particle count.
BENCHMARK(BM_Step)->Apply(sceneArguments)->Unit(benchmark::kMillisecond)->UseRealTime();
