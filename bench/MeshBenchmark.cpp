#include "Geometry/Mesh.h"
#include "Geometry/MeshBuilder.h"
#include "Geometry/MeshReader.h"
#include "Geometry/MeshWriter.h"
#include "Geometry/Intersection.h"
#include "Geometry/Ray.h"
#include "Geometry/Sphere.h"
#include "fluid/SPH.h"
#include "scene/Simulation.h"
#include "scene/SceneFile.h"
#include "scene/ScenePreset.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

// What a mesh costs: reading a large mesh file and making its shape, and the
// time step with a mesh sphere as the container beside the analytic sphere.

namespace {

// sphere(rings, segments) has 2 * segments * rings triangles.
const int loadRings = 200, loadSegments = 250;   // 100,000
const int stepRings = 100, stepSegments = 100;   // 20,000

// A binary STL of the 100,000-triangle sphere, written once.
const QString& largeMeshFile()
{
    static QTemporaryDir folder;
    static QString path;
    if (path.isEmpty()) {
        path = folder.filePath(QStringLiteral("sphere.stl"));
        QString error;
        if (!MeshWriter::write(MeshBuilder::sphere(loadRings, loadSegments), path, "stlb", error))
            qFatal("%s", qPrintable(error));
    }
    return path;
}

// Reading the file (Assimp, joining vertices, the closed-solid checks) and
// making the shape (Embree's build), timed apart as counters.
void BM_LoadMesh(benchmark::State& state)
{
    const QString& path = largeMeshFile();
    double readSeconds = 0.0, buildSeconds = 0.0;
    size_t triangles = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        TriangleMesh mesh;
        QString error;
        if (!MeshReader::read(path, mesh, error))
            qFatal("%s", qPrintable(error));
        mesh.fitIntoUnitBox();
        const qint64 read = timer.nsecsElapsed();
        triangles = mesh.triangles.size();
        Mesh shape(std::move(mesh));
        benchmark::DoNotOptimize(shape.boundingBox());
        readSeconds += 1e-9 * double(read);
        buildSeconds += 1e-9 * double(timer.nsecsElapsed() - read);
    }
    const double runs = double(state.iterations());
    state.counters["triangles"] = double(triangles);
    state.counters["read_ms"] = 1e3 * readSeconds / runs;
    state.counters["shape_ms"] = 1e3 * buildSeconds / runs;
}

// What opening the file as a scene costs in all: reading and checking it,
// the shape, counting the room for the liquid and seeding 3000 particles.
void BM_OpenMeshAsScene(benchmark::State& state)
{
    const QString& path = largeMeshFile();
    for (auto _ : state) {
        ScenePreset preset;
        QString error;
        if (!SceneFile::open(path, preset, error))
            qFatal("%s", qPrintable(error));
        const std::unique_ptr<Simulation> scene = preset.createSimulation();
        benchmark::DoNotOptimize(scene->fluid().particleStore().count());
    }
}

// The Sphere scene, settled for 200 steps, in its own analytic sphere or in
// a mesh sphere of 20,000 triangles.
std::unique_ptr<Simulation> settle(bool meshed)
{
    ScenePreset preset = ScenePreset::sphere();
    if (meshed) {
        preset.container.kind = ShapeDescription::Kind::Mesh;
        preset.container.mesh = std::make_shared<const TriangleMesh>(MeshBuilder::sphere(stepRings, stepSegments));
    }
    std::unique_ptr<Simulation> scene = preset.createSimulation();
    for (int s = 0; s < 200; ++s)
        scene->fluid().step(scene->fluid().maxTimeStep());
    return scene;
}

// Each iteration steps one fluid, then the other, 20 steps each, so that
// both meet the same load on a shared machine while each keeps its data in
// the caches as a lone scene would; the counters give each one's time per
// step and their ratio. Run it long (--benchmark_min_time=3) on a busy
// machine.
void BM_MeshSphereStep(benchmark::State& state)
{
    static std::unique_ptr<Simulation> analytic = settle(false);
    static std::unique_ptr<Simulation> meshed = settle(true);
    const int saved = omp_get_max_threads();
    omp_set_num_threads(int(state.range(0)));
    SPH& a = analytic->fluid();
    SPH& m = meshed->fluid();
    const float dt = a.maxTimeStep();
    const int batch = 20;
    double seconds[2] = { 0.0, 0.0 };
    SPH* fluids[2] = { &a, &m };
    bool meshFirst = false;
    for (auto _ : state) {
        // Which goes first alternates, so that neither always follows the
        // other's use of the caches.
        for (int turn = 0; turn < 2; ++turn) {
            const int which = turn ^ int(meshFirst);
            QElapsedTimer timer;
            timer.start();
            for (int s = 0; s < batch; ++s)
                fluids[which]->step(dt);
            seconds[which] += 1e-9 * double(timer.nsecsElapsed());
        }
        meshFirst = !meshFirst;
    }
    const double analyticSeconds = seconds[0], meshSeconds = seconds[1];
    omp_set_num_threads(saved);
    const double steps = double(state.iterations()) * batch;
    state.counters["particles"] = a.particleStore().count();
    state.counters["analytic_ms"] = 1e3 * analyticSeconds / steps;
    state.counters["mesh_ms"] = 1e3 * meshSeconds / steps;
    state.counters["mesh_over_analytic"] = meshSeconds / analyticSeconds;
}

} // namespace

BENCHMARK(BM_LoadMesh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenMeshAsScene)->Unit(benchmark::kMillisecond)->UseRealTime();
// threads: OpenMP threads.
BENCHMARK(BM_MeshSphereStep)
    ->ArgNames({ "threads" })
    ->Args({ 1 })
    ->Args({ 2 })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
