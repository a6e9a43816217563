#include "app/WaitPolicy.h"
#include "fluid/SPH.h"
#include "scene/Simulation.h"
#include "scene/ScenePreset.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// What a fluid of many particles costs, as a headless run holds it: the
// sphere scene scaled to the given count (ScenePreset::withParticleCount,
// as `lumeq --headless --particles` scales it), its set-up time, the
// median time of a step after a few to settle, and the peak resident set
// (the kernel's VmHWM) less the peak before the fluid was made, per
// particle. One count per process, so that the peaks do not mix:
//   bench_memory <particles> [timed steps] [settling steps]
// The same file builds against older trees, to measure them alike.

namespace {

using Clock = std::chrono::steady_clock;

// The process's peak resident set so far, in kB.
long peakResidentKb()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long peak = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            peak = std::atol(line + 6);
    std::fclose(status);
    return peak;
}

} // namespace

int main(int argc, char** argv)
{
    // Idle OpenMP workers wait as in the program's own runs.
    WaitPolicy::apply(argv);
    const int particles = argc > 1 ? std::atoi(argv[1]) : 0;
    const int timed = argc > 2 ? std::atoi(argv[2]) : 5;
    const int settle = argc > 3 ? std::atoi(argv[3]) : 10;
    if (particles < 1 || timed < 1 || settle < 0) {
        std::fprintf(stderr, "usage: bench_memory <particles> [timed steps] [settling steps]\n");
        return 2;
    }
    const long before = peakResidentKb();
    const ScenePreset preset = ScenePreset::sphere().withParticleCount(particles);
    std::srand(1);
    const Clock::time_point start = Clock::now();
    const std::unique_ptr<Simulation> scene = preset.createSimulation();
    const double setup = std::chrono::duration<double>(Clock::now() - start).count();
    SPH& fluid = scene->fluid();
    const float dt = preset.physics.maxTimeStep;
    for (int s = 0; s < settle; ++s)
        fluid.step(dt);
    std::vector<double> times;
    for (int s = 0; s < timed; ++s) {
        const Clock::time_point stepStart = Clock::now();
        fluid.step(dt);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - stepStart).count());
    }
    std::sort(times.begin(), times.end());
    const long after = peakResidentKb();
    std::printf("particles=%d setup_s=%.3f step_ms=%.3f peak_kb=%ld before_kb=%ld bytes_per_particle=%.1f\n",
                particles, setup, times[times.size() / 2], after, before,
                double(after - before) * 1024.0 / double(particles));
    return 0;
}
