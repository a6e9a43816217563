#include "surface/FluidSurface.h"
#include "export/ParticlePlyWriter.h"
#include "export/SurfacePlyWriter.h"
#include "export/VtpWriter.h"
#include "fluid/SPH.h"
#include "scene/Simulation.h"
#include "scene/ScenePreset.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>

// Building a frame's file in memory allocates nothing once the writer has
// built one of that size: every C and C++ allocation of this thread goes
// through the counting functions below while a check is armed. Only the
// file itself (QSaveFile, the file name) allocates, which the benchmark
// counts.

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

std::atomic<long> allocations { 0 };
thread_local bool armed = false;

void count()
{
    if (armed)
        allocations.fetch_add(1, std::memory_order_relaxed);
}

long allocationsOf(const std::function<void()>& work)
{
    allocations = 0;
    armed = true;
    work();
    armed = false;
    return allocations.load();
}

} // namespace

extern "C" {
void* malloc(size_t size)
{
    count();
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size)
{
    count();
    return __libc_calloc(n, size);
}
void* realloc(void* pointer, size_t size)
{
    count();
    return __libc_realloc(pointer, size);
}
void* memalign(size_t alignment, size_t size)
{
    count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** pointer, size_t alignment, size_t size)
{
    count();
    *pointer = __libc_memalign(alignment, size);
    return *pointer ? 0 : 12; // ENOMEM
}
void* aligned_alloc(size_t alignment, size_t size)
{
    count();
    return __libc_memalign(alignment, size);
}
}

TEST(ExportAllocation, EncodingAFrameAgainAllocatesNothing)
{
    std::unique_ptr<Simulation> scene = ScenePreset::cube().createSimulation();
    SPH* fluid = &scene->fluid();
    fluid->frame().rotate(20.0f, 0.0f, 0.0f, 1.0f);
    fluid->step(0.01f);
    scene->surface().update();
    ASSERT_GT(scene->surface().polygonizer().vertexCount(), 0);

    VtpWriter vtp;
    ParticlePlyWriter particlePly;
    SurfacePlyWriter surfacePly;
    auto encodeAll = [&] {
        vtp.encode(fluid->particleStore(), fluid->worldMatrix(), fluid->restDensity());
        particlePly.encode(fluid->particleStore(), fluid->worldMatrix(), fluid->restDensity());
        surfacePly.encode(scene->surface().polygonizer(), fluid->worldMatrix());
    };
    // The first frame sizes the buffers; it must allocate, or nothing is
    // counted at all.
    EXPECT_GT(allocationsOf(encodeAll), 0);
    EXPECT_EQ(allocationsOf(encodeAll), 0);
    // A later frame of the same particles, moved.
    fluid->step(0.01f);
    EXPECT_EQ(allocationsOf([&] {
                  vtp.encode(fluid->particleStore(), fluid->worldMatrix(), fluid->restDensity());
                  particlePly.encode(fluid->particleStore(), fluid->worldMatrix(), fluid->restDensity());
              }),
              0);
}
