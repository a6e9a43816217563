#include "app/WaitPolicy.h"
#include "surface/FluidSurface.h"
#include "fluid/SPH.h"
#include "scene/Simulation.h"
#include "scene/ScenePreset.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// A whole program around the time step and the surface pass, for timing old
// and new builds against each other from outside (interleaved runs of two
// binaries) and for instruction counts under callgrind:
//   bench_pass_driver <scene 0-3> <steps> <surface passes>
// Scenes in list order: sphere, cube, cylinder, sphere high resolution. The
// thread count is OpenMP's (OMP_NUM_THREADS). Prints a checksum of the final
// state so that the work cannot be optimised away and two builds can be
// seen to agree.

int main(int argc, char** argv)
{
    // Idle OpenMP workers wait as in the program's own runs.
    WaitPolicy::apply(argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_pass_driver <scene 0-3> <steps> <surface passes>\n");
        return 2;
    }
    const int index = std::atoi(argv[1]);
    const int steps = std::atoi(argv[2]);
    const int passes = std::atoi(argv[3]);
    if (index < 0 || index > 3 || steps < 0 || passes < 0) {
        std::fprintf(stderr, "bench_pass_driver: scene must be 0-3 and the counts not negative\n");
        return 2;
    }
    std::srand(1);
    const std::unique_ptr<Simulation> scene = ScenePreset::all()[size_t(index)].createSimulation();
    SPH& fluid = scene->fluid();
    for (int s = 0; s < steps; ++s)
        fluid.step(fluid.maxTimeStep());
    SurfacePolygonizer& polygonizer = scene->surface().polygonizer();
    for (int p = 0; p < passes; ++p)
        polygonizer.extractSurface(scene->surface().field());

    // FNV-1a over the particles and the triangles.
    unsigned long long hash = 0xcbf29ce484222325ull;
    auto add = [&hash](const void* data, std::size_t size) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t n = 0; n < size; ++n)
            hash = (hash ^ bytes[n]) * 0x100000001b3ull;
    };
    add(fluid.particleStore().constData(), sizeof(Particle) * std::size_t(fluid.particleStore().count()));
    add(polygonizer.vertices().constData(), sizeof(QVector3D) * std::size_t(polygonizer.vertexCount()));
    add(polygonizer.normals().constData(), sizeof(QVector3D) * std::size_t(polygonizer.vertexCount()));
    std::printf("%016llx %d\n", hash, polygonizer.vertexCount());
    return 0;
}
