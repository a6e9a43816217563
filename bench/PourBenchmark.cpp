#include "app/WaitPolicy.h"
#include "fluid/SPH.h"
#include "scene/Simulation.h"
#include "scene/SceneFile.h"
#include "scene/ScenePreset.h"

#include <QElapsedTimer>

#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

// The step's cost as pouring grows the Cube scene's liquid from 3000 to
// 12,000 particles. The Cube scene's own box is full (its 1.5 m^3 of liquid
// is pressed into 1 m^3), so the tap pours into the same liquid in a box
// four times as tall: the same particles, h and cells, with room above.
// At each count the tap closes, the liquid takes a few steps, and then
// runs of steps are timed; prints one line per count:
//   <particles>\t<median ms per step>\t<median ns per particle and step>
// Usage: bench_pour [threads] [repetitions]

namespace {

const char* const tallCube = R"({
    "name": "Cube, four times as tall",
    "container": { "shape": "cube", "scale": [1, 4, 1] },
    "fluid": { "particles": 3000, "fill": 0.25, "volume": 1.5 },
    "physics": { "smoothingLength": 0.09, "gridCells": [20, 80, 20], "surfaceCells": [30, 120, 30],
                 "longestStep": 0.01 }
})";

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // Idle OpenMP workers wait as in the program's own runs.
    WaitPolicy::apply(argv);
    const int threads = argc > 1 ? std::atoi(argv[1]) : 2;
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 7;
    omp_set_num_threads(threads);

    ScenePreset preset;
    QString error;
    if (!SceneFile::parse(tallCube, QStringLiteral("tall-cube.json"), preset, error)) {
        std::fprintf(stderr, "bench_pour: %s\n", qPrintable(error));
        return 1;
    }
    const std::unique_ptr<Simulation> scene = preset.createSimulation();
    SPH& fluid = scene->fluid();
    fluid.setMaxParticles(12000);
    fluid.setPourRate(1500.0f);
    const float dt = fluid.maxTimeStep();
    for (int s = 0; s < 100; ++s)
        fluid.step(dt);

    std::printf("# %d threads, %d runs of 20 steps per count\n", threads, repetitions);
    for (const int count : { 3000, 4500, 6000, 7500, 9000, 10500, 12000 }) {
        fluid.setPouring(true);
        int poured = 0;
        while (fluid.particleStore().count() < count && poured < 20000) {
            fluid.step(dt);
            ++poured;
        }
        fluid.setPouring(false);
        for (int s = 0; s < 10; ++s)
            fluid.step(dt);
        std::vector<double> perStep;
        for (int r = 0; r < repetitions; ++r) {
            QElapsedTimer timer;
            timer.start();
            for (int s = 0; s < 20; ++s)
                fluid.step(dt);
            perStep.push_back(double(timer.nsecsElapsed()) * 1e-6 / 20.0);
        }
        const int particles = fluid.particleStore().count();
        const double ms = median(perStep);
        std::printf("%d\t%.3f\t%.1f\n", particles, ms, ms * 1e6 / particles);
        std::fflush(stdout);
    }
    return fluid.isFinite() ? 0 : 1;
}
