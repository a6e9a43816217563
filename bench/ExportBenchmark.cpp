#include "surface/FluidSurface.h"
#include "export/LiquidVdbWriter.h"
#include "export/ParticlePlyWriter.h"
#include "export/ParticleVdbWriter.h"
#include "export/RunExporter.h"
#include "export/SurfacePlyWriter.h"
#include "export/VtpWriter.h"
#include "fluid/SPH.h"
#include "scene/Simulation.h"
#include "scene/ScenePreset.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>
#include <memory>

// What recording costs a frame: building the files in memory, and whole
// frames written through RunExporter (QSaveFile, which also syncs each file
// to the disk on commit), with and without the surface, for the Sphere
// (3000 particles) and the high-resolution scene (25,000). The folder is
// on the disk the user's documents live on here (/tmp, the root file
// system), or in memory (/dev/shm) to tell the syncs apart. Also counts
// the heap allocations per frame. The .vdb frames beside them: the liquid
// (level set and fog) and the points built in memory, and whole frames of
// --formats vdb.
//
//   build/bench/bench_export --benchmark_min_time=2

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
}

namespace {

std::atomic<long> allocations { 0 };

struct Fluid
{
    std::unique_ptr<Simulation> scene;
    SPH* fluid = nullptr;
};

// Settled for 100 steps, tilted as a sloshing liquid is, surface extracted.
Simulation* settled(int sceneIndex)
{
    static Fluid fluids[4];
    Fluid& made = fluids[sceneIndex];
    if (!made.scene) {
        std::srand(1);
        made.scene = ScenePreset::all()[size_t(sceneIndex)].createSimulation();
        made.fluid = &made.scene->fluid();
        made.fluid->frame().rotate(20.0f, 0.0f, 0.0f, 1.0f);
        for (int s = 0; s < 100; ++s)
            made.fluid->step(made.fluid->maxTimeStep());
        made.scene->surface().update();
    }
    return made.scene.get();
}

void setCounters(benchmark::State& state, long allocated, double bytes)
{
    state.counters["allocs/frame"] = double(allocated) / double(state.iterations());
    state.counters["MB/frame"] = bytes / 1e6;
    state.counters["MB/s"] = benchmark::Counter(bytes * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_EncodeParticles(benchmark::State& state)
{
    Simulation* scene = settled(int(state.range(0)));
    SPH* fluid = &scene->fluid();
    VtpWriter vtp;
    ParticlePlyWriter ply;
    long allocated = 0;
    for (auto _ : state) {
        const long before = allocations.load();
        vtp.encode(fluid->particleStore(), fluid->worldMatrix(), fluid->restDensity());
        ply.encode(fluid->particleStore(), fluid->worldMatrix(), fluid->restDensity());
        allocated += allocations.load() - before;
        benchmark::DoNotOptimize(vtp.bytes().data());
    }
    setCounters(state, allocated, double(vtp.bytes().size() + ply.bytes().size()));
}

void BM_EncodeSurface(benchmark::State& state)
{
    Simulation* scene = settled(int(state.range(0)));
    SPH* fluid = &scene->fluid();
    SurfacePlyWriter ply;
    long allocated = 0;
    for (auto _ : state) {
        const long before = allocations.load();
        ply.encode(scene->surface().polygonizer(), fluid->worldMatrix());
        allocated += allocations.load() - before;
        benchmark::DoNotOptimize(ply.bytes().data());
    }
    state.counters["triangles"] = double(scene->surface().polygonizer().vertexCount() / 3);
    setCounters(state, allocated, double(ply.bytes().size()));
}

void BM_EncodeLiquidVdb(benchmark::State& state)
{
    Simulation* scene = settled(int(state.range(0)));
    SPH* fluid = &scene->fluid();
    LiquidVdbWriter liquid;
    long allocated = 0;
    double time = 0.0;
    for (auto _ : state) {
        const long before = allocations.load();
        liquid.encode(*fluid, scene->surface().polygonizer(), time += 0.01);
        allocated += allocations.load() - before;
        benchmark::DoNotOptimize(liquid.bytes().data());
    }
    state.counters["triangles"] = double(scene->surface().polygonizer().vertexCount() / 3);
    setCounters(state, allocated, double(liquid.bytes().size()));
}

void BM_EncodeParticleVdb(benchmark::State& state)
{
    Simulation* scene = settled(int(state.range(0)));
    SPH* fluid = &scene->fluid();
    ParticleVdbWriter points;
    long allocated = 0;
    double time = 0.0;
    for (auto _ : state) {
        const long before = allocations.load();
        points.encode(fluid->particleStore(), fluid->worldMatrix(), fluid->restDensity(),
                      double(fluid->smoothingLength()), time += 0.01);
        allocated += allocations.load() - before;
        benchmark::DoNotOptimize(points.bytes().data());
    }
    setCounters(state, allocated, double(points.bytes().size()));
}

// One recorded frame as the window writes it: range(1) says whether with
// the surface, range(2) whether on the disk (1) or in memory (0), range(3)
// whether the formats are vdb alone (1) or the default vtp and ply (0).
void BM_WriteFrame(benchmark::State& state)
{
    Simulation* scene = settled(int(state.range(0)));
    SPH* fluid = &scene->fluid();
    const bool surface = state.range(1) != 0;
    QTemporaryDir folder(state.range(2) ? QDir::tempPath() + QStringLiteral("/bench_export-XXXXXX")
                                        : QStringLiteral("/dev/shm/bench_export-XXXXXX"));
    if (!folder.isValid()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    ExportFormats formats;
    formats.vdb = state.range(3) != 0;
    formats.vtp = formats.ply = !formats.vdb;
    RunExporter run(folder.path(), formats);
    // Warm up the buffers as a recording's first frame does.
    if (!run.writeFrame(*fluid, scene->surface().polygonizer(), 0.0, surface)) {
        state.SkipWithError("write failed");
        return;
    }
    long allocated = 0;
    double time = 0.0;
    for (auto _ : state) {
        time += 0.01;
        const long before = allocations.load();
        if (!run.writeFrame(*fluid, scene->surface().polygonizer(), time, surface)) {
            state.SkipWithError("write failed");
            break;
        }
        allocated += allocations.load() - before;
    }
    qint64 bytes = 0;
    for (const QFileInfo& file : QDir(folder.path()).entryInfoList(QDir::Files))
        bytes += file.size();
    setCounters(state, allocated, double(bytes) / double(run.frameCount()));
}

void scenes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "scene" })->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);
}

void frames(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "scene", "surface", "disk", "vdb" })->Unit(benchmark::kMillisecond);
    for (int scene : { 0, 3 })
        for (int surface : { 0, 1 })
            for (int disk : { 1, 0 })
                b->Args({ scene, surface, disk, 0 });
}

// The .vdb frames alone; the surface PLY is not among them.
void vdbFrames(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "scene", "surface", "disk", "vdb" })->Unit(benchmark::kMillisecond);
    for (int scene : { 0, 3 })
        for (int disk : { 1, 0 })
            b->Args({ scene, 0, disk, 1 });
}

} // namespace

extern "C" {
void* malloc(size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* pointer, size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
}

BENCHMARK(BM_EncodeParticles)->Apply(scenes);
BENCHMARK(BM_EncodeSurface)->Apply(scenes);
BENCHMARK(BM_EncodeLiquidVdb)->Apply(scenes);
BENCHMARK(BM_EncodeParticleVdb)->Apply(scenes);
// At most 300 frames each, as a ten-second recording: the collection grows
// with every frame, as it does in a recording.
BENCHMARK(BM_WriteFrame)->Apply(frames)->Iterations(300);
BENCHMARK(BM_WriteFrame)->Apply(vdbFrames)->Iterations(20);
