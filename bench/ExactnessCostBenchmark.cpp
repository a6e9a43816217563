#include "fluid/NeighbourSnapshot.h"
#include "fluid/SPH.h"
#include "scene/Simulation.h"
#include "scene/Simulation.h"
#include "scene/ScenePreset.h"

#include <benchmark/benchmark.h>

#include <omp.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

// What exactness costs. The program's step keeps every sum in the order of
// each particle's own neighbour walk, so every pair within h is formed
// twice, once from each end, and every term is divided as written. This
// benchmark times, beside the program's step, the density and force passes
// as a solver that gives up bit-exact results would write them: each pair
// found once (j after i in walk order) and its terms added to both
// particles, and divisions by density and distance replaced by multiplies
// with reciprocals taken once. Its sums run in another order and round
// differently, so nothing of it may go into the program. The integration
// and the cell moves are left out of the variant (a few per cent of the
// program's step), which favours it slightly.

namespace {

// The sphere scene (3000 particles) or the high-resolution one (25000),
// settled for 200 steps.
SPH& settledFluid(int index)
{
    static std::unique_ptr<Simulation> scenes[2];
    if (!scenes[index]) {
        scenes[index] = (index == 0 ? ScenePreset::sphere() : ScenePreset::sphereHighResolution()).createSimulation();
        SPH& fluid = scenes[index]->fluid();
        for (int s = 0; s < 200; ++s)
            fluid.step(fluid.maxTimeStep());
    }
    return scenes[index]->fluid();
}

// The symmetric passes over a fixed fluid. Per-thread sums, reduced after
// each pass, since both ends of a pair are written.
class SymmetricPasses
{
public:
    explicit SymmetricPasses(const SPH& fluid)
        : fluid(fluid)
        , snapshot(fluid.grid())
        , count(fluid.particleStore().count())
        , x(size_t(count)), y(size_t(count)), z(size_t(count)), vx(size_t(count)), vy(size_t(count)),
          vz(size_t(count)), mass(size_t(count)), inverseDensity(size_t(count)), volume(size_t(count)),
          pressure(size_t(count)), accelerations(3 * size_t(count))
    {
    }

    void run(int threads)
    {
        const size_t n = size_t(count);
        if (densitySums.size() < size_t(threads) * 2 * n) {
            densitySums.assign(size_t(threads) * 2 * n, 0.0f);
            forceSums.assign(size_t(threads) * 10 * n, 0.0f);
        }
        const Particle* particles = fluid.particleStore().constData();
        const float h = fluid.smoothingLength(), h2 = fluid.kernels().smoothingLengthSquared();
        const float c6 = fluid.kernels().poly6Coefficient(), cs = fluid.kernels().spikyCoefficient(), cv = fluid.kernels().viscosityCoefficient();
        const float inverseRho0 = 1.0f / fluid.restDensity();
        const QVector3D g = fluid.localGravity();
        snapshot.resize(count);
        const int* order = snapshot.particles();
        const int* cellSlots = snapshot.cellSlots();
        const NeighbourGrid& grid = fluid.grid();

#pragma omp parallel num_threads(threads)
        {
            snapshot.capture(fluid.grid());
#pragma omp for schedule(static)
            for (int k = 0; k < count; ++k) {
                const Particle& p = particles[order[k]];
                x[size_t(k)] = p.position.x();
                y[size_t(k)] = p.position.y();
                z[size_t(k)] = p.position.z();
                vx[size_t(k)] = p.velocity.x();
                vy[size_t(k)] = p.velocity.y();
                vz[size_t(k)] = p.velocity.z();
                mass[size_t(k)] = p.mass;
                inverseDensity[size_t(k)] = 1.0f / p.density;
            }
            const int own = omp_get_thread_num();
            float* dsum = densitySums.data() + size_t(own) * 2 * n;
            float* fsum = forceSums.data() + size_t(own) * 10 * n;
            std::fill(dsum, dsum + 2 * n, 0.0f);
            std::fill(fsum, fsum + 10 * n, 0.0f);
#pragma omp barrier

            // Density: each pair once, both ends.
#pragma omp for schedule(guided, 1)
            for (int i = 0; i < count; ++i) {
                // The particle itself: W(0).
                const float w0 = c6 * h2 * h2 * h2;
                dsum[2 * i] += mass[size_t(i)] * w0;
                dsum[2 * i + 1] += mass[size_t(i)] * w0 * inverseDensity[size_t(i)];
                snapshot.forEachNeighbourRange(grid, cellSlots[i], [&](int begin, int end) {
                    for (int j = std::max(begin, i + 1); j < end; ++j) {
                        const float dx = x[size_t(i)] - x[size_t(j)], dy = y[size_t(i)] - y[size_t(j)],
                                    dz = z[size_t(i)] - z[size_t(j)];
                        const float r2 = dx * dx + dy * dy + dz * dz;
                        if (!(h2 > r2))
                            continue;
                        const float d = h2 - r2;
                        const float w = c6 * d * d * d;
                        const float mwj = mass[size_t(j)] * w, mwi = mass[size_t(i)] * w;
                        dsum[2 * i] += mwj;
                        dsum[2 * i + 1] += mwj * inverseDensity[size_t(j)];
                        dsum[2 * j] += mwi;
                        dsum[2 * j + 1] += mwi * inverseDensity[size_t(i)];
                    }
                });
            }
#pragma omp for schedule(static)
            for (int i = 0; i < count; ++i) {
                float total = 0.0f, norm = 0.0f;
                for (int t = 0; t < threads; ++t) {
                    total += densitySums[size_t(t) * 2 * n + 2 * size_t(i)];
                    norm += densitySums[size_t(t) * 2 * n + 2 * size_t(i) + 1];
                }
                const float density = total / norm;
                inverseDensity[size_t(i)] = 1.0f / density;
                volume[size_t(i)] = mass[size_t(i)] * inverseDensity[size_t(i)];
                pressure[size_t(i)] = total * inverseRho0 - 1.0f;
            }

            // Forces: each pair once, both ends (the particle itself adds
            // only V W(0) to S).
#pragma omp for schedule(guided, 1)
            for (int i = 0; i < count; ++i) {
                fsum[10 * i] += volume[size_t(i)] * c6 * h2 * h2 * h2;
                snapshot.forEachNeighbourRange(grid, cellSlots[i], [&](int begin, int end) {
                    for (int j = std::max(begin, i + 1); j < end; ++j) {
                        const float dx = x[size_t(i)] - x[size_t(j)], dy = y[size_t(i)] - y[size_t(j)],
                                    dz = z[size_t(i)] - z[size_t(j)];
                        const float r2 = dx * dx + dy * dy + dz * dz;
                        if (!(h2 > r2))
                            continue;
                        const float d = h2 - r2;
                        const float w = c6 * d * d * d;
                        const float inverseR = r2 > 0.0f ? 1.0f / std::sqrt(r2) : 0.0f;
                        const float r = r2 * inverseR;
                        const float spiky = cs * (h - r) * (h - r) * inverseR;
                        const float shared = (pressure[size_t(i)] + pressure[size_t(j)]) * 0.5f * spiky;
                        const float lap = cv * (h - r);
                        const float dvx = vx[size_t(j)] - vx[size_t(i)], dvy = vy[size_t(j)] - vy[size_t(i)],
                                    dvz = vz[size_t(j)] - vz[size_t(i)];
                        const float vi = volume[size_t(i)], vj = volume[size_t(j)];
                        float* a = fsum + 10 * size_t(i);
                        float* b = fsum + 10 * size_t(j);
                        a[0] += vj * w;
                        b[0] += vi * w;
                        a[1] -= vj * shared * dx;
                        a[2] -= vj * shared * dy;
                        a[3] -= vj * shared * dz;
                        b[1] += vi * shared * dx;
                        b[2] += vi * shared * dy;
                        b[3] += vi * shared * dz;
                        a[4] += vj * lap * dvx;
                        a[5] += vj * lap * dvy;
                        a[6] += vj * lap * dvz;
                        b[4] -= vi * lap * dvx;
                        b[5] -= vi * lap * dvy;
                        b[6] -= vi * lap * dvz;
                        a[7] += w * dx;
                        a[8] += w * dy;
                        a[9] += w * dz;
                        b[7] -= w * dx;
                        b[8] -= w * dy;
                        b[9] -= w * dz;
                    }
                });
            }
#pragma omp for schedule(static)
            for (int i = 0; i < count; ++i) {
                float s[10] = {};
                for (int t = 0; t < threads; ++t)
                    for (int f = 0; f < 10; ++f)
                        s[f] += forceSums[size_t(t) * 10 * n + 10 * size_t(i) + size_t(f)];
                const float inverseS = 1.0f / s[0];
                const float viscous = fluid.parameters().viscosity * inverseS, stiff = fluid.parameters().stiffness * inverseS,
                            cohesive = fluid.parameters().surfaceTension * inverseS;
                for (int axis = 0; axis < 3; ++axis)
                    accelerations[3 * size_t(i) + size_t(axis)] =
                        (viscous * s[4 + axis] - stiff * s[1 + axis] - cohesive * s[7 + axis])
                            * inverseDensity[size_t(i)]
                        + g[axis];
            }
        }
    }

    // Acceleration of the particle in walk-order slot k after run().
    QVector3D acceleration(int k) const
    {
        return QVector3D(accelerations[3 * size_t(k)], accelerations[3 * size_t(k) + 1],
                         accelerations[3 * size_t(k) + 2]);
    }
    int particleInSlot(int k) const { return snapshot.particles()[k]; }
    const float* data() const { return accelerations.data(); }

private:
    const SPH& fluid;
    NeighbourSnapshot snapshot;
    int count;
    std::vector<float> x, y, z, vx, vy, vz, mass, inverseDensity, volume, pressure, accelerations;
    std::vector<float> densitySums, forceSums;
};

// The program's step, as in bench_step.
void BM_ExactStep(benchmark::State& state)
{
    SPH& fluid = settledFluid(int(state.range(0)));
    const int saved = omp_get_max_threads();
    omp_set_num_threads(int(state.range(1)));
    for (auto _ : state)
        fluid.step(fluid.maxTimeStep());
    omp_set_num_threads(saved);
}

// Density and force passes, symmetric and with reciprocals, over the same
// settled fluid (left unchanged).
void BM_SymmetricPasses(benchmark::State& state)
{
    SPH& fluid = settledFluid(int(state.range(0)));
    SymmetricPasses passes(fluid);
    const int threads = int(state.range(1));
    // The variant must compute the same physics up to rounding: compare its
    // accelerations with those of the program's next step.
    passes.run(threads);
    fluid.step(fluid.maxTimeStep());
    for (int k = 0; k < fluid.particleStore().count(); ++k) {
        const QVector3D exact = fluid.particleStore()[passes.particleInSlot(k)].acceleration;
        if ((passes.acceleration(k) - exact).length() > 1e-3f * (1.0f + exact.length())) {
            state.SkipWithError("the symmetric passes compute other accelerations than the program");
            return;
        }
    }
    for (auto _ : state) {
        passes.run(threads);
        benchmark::DoNotOptimize(passes.data());
    }
}

} // namespace

// scene: 0 sphere (3000 particles), 1 sphere high resolution (25000).
BENCHMARK(BM_ExactStep)
    ->ArgNames({ "scene", "threads" })
    ->ArgsProduct({ { 0, 1 }, { 1, 2 } })
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SymmetricPasses)
    ->ArgNames({ "scene", "threads" })
    ->ArgsProduct({ { 0, 1 }, { 1, 2 } })
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
