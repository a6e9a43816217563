#include "app/WaitPolicy.h"
#include "surface/FluidSurface.h"
#include "fluid/SPH.h"
#include "scene/Simulation.h"
#include "scene/ScenePreset.h"

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

// How the costs grow with the work. Two tables, written to the given files:
//  1. particle counts from 1000 to 100000: the sphere scene scaled to each
//     count (ScenePreset::withParticleCount: h as (3000 / N)^(1/3), the
//     neighbour grid's cells and the longest step with it, so that each
//     particle keeps about as many neighbours); time step and surface pass
//     (60 cells) with 1 and 2 threads (medians, the two thread counts timed
//     in turn);
//  2. surface grids from 10 to 120 cells over the 3000-particle fluid.
// Every fluid first falls and settles for 0.4 s of fluid time.
// Usage: bench_sweep <particles.dat> <surface.dat>

namespace {

using Clock = std::chrono::steady_clock;

// Medians of the work's time with 1 and with 2 threads, the two taken in
// turn so that a change in the machine's load touches both alike.
template <class Work>
std::pair<double, double> interleavedMedians(int runs, Work work)
{
    std::vector<double> times[2];
    for (int r = 0; r < runs; ++r)
        for (int threads = 1; threads <= 2; ++threads) {
            omp_set_num_threads(threads);
            const Clock::time_point start = Clock::now();
            work();
            times[threads - 1].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    for (std::vector<double>& t : times)
        std::sort(t.begin(), t.end());
    return { times[0][times[0].size() / 2], times[1][times[1].size() / 2] };
}

struct Fluid
{
    std::unique_ptr<Simulation> scene;
    SPH* sph;
    float dt;

    // The sphere scene scaled to the particle count, as `lumeq --headless
    // --particles` scales it, with a surface grid of its own.
    Fluid(int particles, unsigned surfaceCells)
    {
        ScenePreset preset = ScenePreset::sphere().withParticleCount(particles);
        preset.physics.surfaceCells = { { surfaceCells, surfaceCells, surfaceCells } };
        std::srand(1);
        scene = preset.createSimulation();
        sph = &scene->fluid();
        dt = preset.physics.maxTimeStep;
        const int settle = int(std::lround(0.4 / dt));
        for (int s = 0; s < settle; ++s)
            sph->step(dt);
    }

    // Mean number of particles within h of a particle, itself included.
    double meanNeighbours() const
    {
        const ParticleStore& store = sph->particleStore();
        const NeighbourGrid& grid = sph->grid();
        double pairs = 0;
        for (int i = 0; i < store.count(); ++i)
            for (const int cell : grid.neighbourCells(store[i].cell))
                for (const int j : grid.particlesInCell(cell))
                    pairs += (store[i].position - store[j].position).lengthSquared() < sph->kernels().smoothingLengthSquared();
        return pairs / store.count();
    }
};

std::pair<double, double> stepTimes(Fluid& fluid)
{
    return interleavedMedians(7, [&] { fluid.sph->step(fluid.dt); });
}

std::pair<double, double> surfaceTimes(Fluid& fluid)
{
    SurfacePolygonizer& polygonizer = fluid.scene->surface().polygonizer();
    const SurfaceField& field = fluid.scene->surface().field();
    polygonizer.extractSurface(field);
    return interleavedMedians(5, [&] { polygonizer.extractSurface(field); });
}

} // namespace

int main(int argc, char** argv)
{
    // Idle OpenMP workers wait as in the program's own runs.
    WaitPolicy::apply(argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_sweep <particles.dat> <surface.dat>\n");
        return 2;
    }
    const int threads = omp_get_max_threads();

    FILE* out = std::fopen(argv[1], "w");
    std::fprintf(out,
                 "# particles h grid_cells mean_neighbours step_1t_ms step_2t_ms surface60_1t_ms surface60_2t_ms\n");
    for (const int particles : { 1000, 2000, 3000, 5000, 10000, 20000, 30000, 50000, 75000, 100000 }) {
        omp_set_num_threads(threads);
        Fluid fluid(particles, 60);
        const double neighbours = fluid.meanNeighbours();
        const auto [step1, step2] = stepTimes(fluid);
        const auto [surface1, surface2] = surfaceTimes(fluid);
        std::fprintf(out, "%d %.5f %d %.1f %.3f %.3f %.3f %.3f\n", particles, double(fluid.sph->smoothingLength()),
                     fluid.sph->grid().cellCountX(), neighbours, step1, step2, surface1, surface2);
        std::fflush(out);
        std::fprintf(stderr, "%d particles: step %.2f / %.2f ms, surface %.2f / %.2f ms\n", particles, step1, step2,
                     surface1, surface2);
    }
    std::fclose(out);

    out = std::fopen(argv[2], "w");
    std::fprintf(out, "# cells nodes vertices surface_1t_ms surface_2t_ms\n");
    for (unsigned cells = 10; cells <= 120; cells += 10) {
        omp_set_num_threads(threads);
        Fluid fluid(3000, cells);
        const auto [surface1, surface2] = surfaceTimes(fluid);
        const double nodes = std::pow(cells + 1.0, 3.0);
        std::fprintf(out, "%u %.0f %d %.3f %.3f\n", cells, nodes, fluid.scene->surface().polygonizer().vertexCount(),
                     surface1, surface2);
        std::fflush(out);
        std::fprintf(stderr, "%u cells: surface %.2f / %.2f ms\n", cells, surface1, surface2);
    }
    std::fclose(out);
    return 0;
}
