#include "surface/FluidSurface.h"
#include "fluid/NeighbourGrid.h"
#include "fluid/SPH.h"
#include "scene/Simulation.h"
#include "scene/ScenePreset.h"
#include "Geometry/ImplicitSurface.h"
#include "surface/SurfacePolygonizer.h"

#include <benchmark/benchmark.h>

#include <omp.h>

#include <cstdlib>
#include <memory>
#include <vector>

// The surface pass without GL (sampling the fluid's field at every node,
// then the cell walk) over the scenes' settled fluids. The argument is the
// number of OpenMP threads.

namespace {

// The program's own scenes (rows of the scene list), each settled for 200
// steps of its longest time step. Built on first use and kept for all runs.
Simulation& settledScene(int index)
{
    static std::unique_ptr<Simulation> scenes[8];
    if (!scenes[index]) {
        std::srand(1);
        scenes[index] = ScenePreset::all()[size_t(index)].createSimulation();
        SPH& fluid = scenes[index]->fluid();
        for (int s = 0; s < 200; ++s)
            fluid.step(fluid.maxTimeStep());
    }
    return *scenes[index];
}

// The sphere scene (30 cells over 3000 particles) and the high-resolution
// one (80 cells over 25,000).
Simulation& smallFluid()
{
    return settledScene(0);
}

Simulation& largeFluid()
{
    return settledScene(3);
}

void extract(benchmark::State& state, Simulation& scene)
{
    const int savedThreads = omp_get_max_threads();
    omp_set_num_threads(int(state.range(0)));
    SurfacePolygonizer& polygonizer = scene.surface().polygonizer();
    for (auto _ : state) {
        polygonizer.extractSurface(scene.surface().field());
        benchmark::DoNotOptimize(polygonizer.vertices().constData());
    }
    state.counters["vertices"] = polygonizer.vertexCount();
    omp_set_num_threads(savedThreads);
}

// Particles that one sampling pass looks at: those in the neighbour cells
// of each node's grid cell. Sampling time over this is the field's cost
// per particle.
double candidatePairs(const Simulation& scene)
{
    const SPH& fluid = scene.fluid();
    const NeighbourGrid& grid = fluid.grid();
    const SurfacePolygonizer& polygonizer = scene.surface().polygonizer();
    double pairs = 0;
    for (const QVector3D& node : polygonizer.nodePositions())
        for (const int cell : grid.neighbourCells(grid.cellIndex(node)))
            pairs += grid.particlesInCell(cell).size();
    return pairs;
}

void sample(benchmark::State& state, Simulation& scene)
{
    const int savedThreads = omp_get_max_threads();
    omp_set_num_threads(int(state.range(0)));
    SurfacePolygonizer& polygonizer = scene.surface().polygonizer();
    for (auto _ : state) {
        polygonizer.sampleField(scene.surface().field());
        benchmark::DoNotOptimize(polygonizer.nodeValues().constData());
    }
    state.counters["pairs"] = candidatePairs(scene);
    omp_set_num_threads(savedThreads);
}

// The serial walk alone, over a field sampled once.
void walk(benchmark::State& state, Simulation& scene)
{
    SurfacePolygonizer& polygonizer = scene.surface().polygonizer();
    polygonizer.sampleField(scene.surface().field());
    const unsigned cells = polygonizer.cellCountX();
    for (auto _ : state) {
        polygonizer.clearTriangles();
        for (unsigned k = 0; k < cells; ++k)
            for (unsigned j = 0; j < cells; ++j)
                for (unsigned i = 0; i < cells; ++i)
                    polygonizer.polygonizeCell(i, j, k);
        benchmark::DoNotOptimize(polygonizer.vertices().constData());
    }
    state.counters["vertices"] = polygonizer.vertexCount();
}

// The fluid's field over a flat copy of the same data: every cell's
// particles stored contiguously (position and mass) in list order, and each
// cell's neighbour list with the empty cells left out. The sums run in the
// same order, so the values are bit for bit those of SurfaceField::evaluate; the
// difference in time is what the data layout costs the sampling.
class FlatField : public ImplicitSurface
{
public:
    explicit FlatField(const SPH& sph) : sph(sph), grid(sph.grid())
    {
        const int cells = grid.cellCount();
        const Particle* particles = sph.particleStore().constData();
        cellStart.push_back(0);
        for (int c = 0; c < cells; ++c) {
            for (const int j : grid.particlesInCell(c)) {
                const Particle& p = particles[j];
                points.push_back({p.position.x(), p.position.y(), p.position.z(), p.mass});
            }
            cellStart.push_back(int(points.size()));
        }
        neighbourStart.push_back(0);
        for (int c = 0; c < cells; ++c) {
            for (const int n : grid.neighbourCells(c))
                if (cellStart[n + 1] > cellStart[n])
                    neighbours.push_back(n);
            neighbourStart.push_back(int(neighbours.size()));
        }
    }

    void evaluate(const QVector3D& point, float& value, QVector3D& gradient) const override
    {
        const int cell = grid.cellIndex(point);
        const float hSquared = sph.kernels().smoothingLengthSquared();
        float sum = 0.0f, gx = 0.0f, gy = 0.0f, gz = 0.0f;
        for (int k = neighbourStart[cell]; k < neighbourStart[cell + 1]; ++k) {
            const int n = neighbours[k];
            for (int j = cellStart[n]; j < cellStart[n + 1]; ++j) {
                const FlatPoint& p = points[j];
                const float dx = point.x() - p.x, dy = point.y() - p.y, dz = point.z() - p.z;
                const float r2 = dx * dx + dy * dy + dz * dz;
                if (!(hSquared > r2))
                    continue;
                sum += p.mass * sph.kernels().poly6(r2);
                const float f = sph.kernels().poly6GradientFactor(r2);
                gx -= f * dx;
                gy -= f * dy;
                gz -= f * dz;
            }
        }
        const float rho0 = sph.restDensity();
        value = float(double(sum / rho0) - 0.7);
        gradient = QVector3D(gx / rho0, gy / rho0, gz / rho0);
    }

private:
    struct FlatPoint {
        float x, y, z, mass;
    };
    const SPH& sph;
    const NeighbourGrid& grid;
    std::vector<FlatPoint> points;
    std::vector<int> cellStart;
    std::vector<int> neighbours;
    std::vector<int> neighbourStart;
};

// The fluid's field asked node by node through evaluate() alone, as the
// polygoniser does for fields without a whole-grid sampler: each node walks
// the particles of its 117 neighbour cells.
class NodeByNode : public ImplicitSurface
{
public:
    explicit NodeByNode(const SurfaceField& field) : field(field) {}
    void evaluate(const QVector3D& point, float& value, QVector3D& gradient) const override
    {
        field.evaluate(point, value, gradient);
    }

private:
    const SurfaceField& field;
};

void sampleByNode(benchmark::State& state, Simulation& scene)
{
    const int savedThreads = omp_get_max_threads();
    omp_set_num_threads(int(state.range(0)));
    SurfacePolygonizer& polygonizer = scene.surface().polygonizer();
    const NodeByNode byNode(scene.surface().field());
    for (auto _ : state) {
        polygonizer.sampleField(byNode);
        benchmark::DoNotOptimize(polygonizer.nodeValues().constData());
    }
    omp_set_num_threads(savedThreads);
}

void sampleFlat(benchmark::State& state, Simulation& scene)
{
    SPH& fluid = scene.fluid();
    const int savedThreads = omp_get_max_threads();
    omp_set_num_threads(int(state.range(0)));
    SurfacePolygonizer& polygonizer = scene.surface().polygonizer();
    const FlatField flat(fluid);
    polygonizer.sampleField(scene.surface().field());
    const QVector<float> reference = polygonizer.nodeValues();
    polygonizer.sampleField(flat);
    if (polygonizer.nodeValues() != reference)
        state.SkipWithError("the flat copy samples other values than the fluid");
    for (auto _ : state) {
        polygonizer.sampleField(flat);
        benchmark::DoNotOptimize(polygonizer.nodeValues().constData());
    }
    omp_set_num_threads(savedThreads);
}

// One whole surface pass of a scene without GL: sampling and polygonisation.
void BM_ScenePass(benchmark::State& state)
{
    Simulation& scene = settledScene(int(state.range(0)));
    SPH& fluid = scene.fluid();
    const int savedThreads = omp_get_max_threads();
    omp_set_num_threads(int(state.range(1)));
    SurfacePolygonizer& polygonizer = scene.surface().polygonizer();
    for (auto _ : state) {
        polygonizer.extractSurface(scene.surface().field());
        benchmark::DoNotOptimize(polygonizer.vertices().constData());
    }
    state.SetLabel(ScenePreset::all()[size_t(state.range(0))].label.toStdString());
    state.counters["particles"] = fluid.particleStore().count();
    state.counters["vertices"] = polygonizer.vertexCount();
    omp_set_num_threads(savedThreads);
}

void BM_Extract30(benchmark::State& state) { extract(state, smallFluid()); }
void BM_Extract80(benchmark::State& state) { extract(state, largeFluid()); }
void BM_Sample30(benchmark::State& state) { sample(state, smallFluid()); }
void BM_Sample80(benchmark::State& state) { sample(state, largeFluid()); }
void BM_SampleByNode30(benchmark::State& state) { sampleByNode(state, smallFluid()); }
void BM_SampleByNode80(benchmark::State& state) { sampleByNode(state, largeFluid()); }
void BM_SampleFlat30(benchmark::State& state) { sampleFlat(state, smallFluid()); }
void BM_SampleFlat80(benchmark::State& state) { sampleFlat(state, largeFluid()); }
void BM_Walk30(benchmark::State& state) { walk(state, smallFluid()); }
void BM_Walk80(benchmark::State& state) { walk(state, largeFluid()); }

} // namespace

BENCHMARK(BM_ScenePass)
    ->ArgNames({ "scene", "threads" })
    ->ArgsProduct({ benchmark::CreateDenseRange(0, ScenePreset::builtInCount() - 1, 1), { 1, 2 } })
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Extract30)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sample30)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleByNode30)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleFlat30)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk30)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Extract80)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sample80)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleByNode80)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleFlat80)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk80)->UseRealTime()->Unit(benchmark::kMillisecond);
