#include "fluid/SPH.h"
#include "render/ShaderProgram.h"
#include "render/Camera.h"
#include "render/Scene.h"
#include "scene/Simulation.h"
#include "fluid/SurfaceField.h"
#include "surface/FluidSurface.h"
#include "scene/ScenePreset.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/ScopedThreadCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include <dlfcn.h>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

// A steady frame allocates nothing on the heap: every C and C++ allocation
// of the process goes through the counting functions below while a check
// is armed. The one allowed exception is the time step's growth of a grid
// cell's particle list past its capacity, counted on its own from the
// lists' capacities. Not counted: what the GL driver allocates for itself
// (Mesa's software rasteriser mallocs on every draw call), told apart by
// the module that called malloc.
// The passes run with two threads, as the program does on this machine:
// limited to one thread, the OpenMP runtime builds a fresh one-thread team
// (one malloc) for every parallel region.

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

std::atomic<bool> armed { false };
std::atomic<long> allocations { 0 };
// Set on the threads that run the passes: the test's own thread and the
// OpenMP workers. Qt's X connection thread reads events from the server on
// its own schedule and is not counted.
thread_local bool passThread = false;

// Whether the code at this address belongs to the GL driver.
bool inGLDriver(void* address)
{
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fname)
        return false;
    const char* module = std::strrchr(info.dli_fname, '/');
    module = module ? module + 1 : info.dli_fname;
    for (const char* driver : { "_dri.so", "libGLX", "libGL.", "libglapi", "libgallium", "libLLVM" })
        if (std::strstr(module, driver))
            return true;
    return false;
}

__attribute__((noinline)) void count(void* caller)
{
    if (passThread && armed.load(std::memory_order_relaxed) && !inGLDriver(caller))
        allocations.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

extern "C" {
void* malloc(size_t size)
{
    count(__builtin_return_address(0));
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size)
{
    count(__builtin_return_address(0));
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size)
{
    count(__builtin_return_address(0));
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size)
{
    count(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size)
{
    count(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** p, size_t alignment, size_t size)
{
    count(__builtin_return_address(0));
    *p = __libc_memalign(alignment, size);
    return *p ? 0 : 12;
}
}

namespace {

// Heap allocations made while `work` runs, on this thread and the OpenMP
// workers.
template <class Work>
long allocationsDuring(Work work)
{
#pragma omp parallel
    passThread = true;
    allocations = 0;
    armed = true;
    work();
    armed = false;
    return allocations;
}

std::unique_ptr<Scene> makeScene(int index)
{
    return std::make_unique<Scene>(index == 0 ? ScenePreset::sphere() : ScenePreset::cube());
}

// Cell lists whose capacity is larger than before.
int grownLists(const NeighbourGrid& grid, const std::vector<int>& before)
{
    int grown = 0;
    for (int c = 0; c < grid.cellCount(); ++c)
        grown += grid.particlesInCell(c).capacity() > before[size_t(c)];
    return grown;
}

std::vector<int> capacities(const NeighbourGrid& grid)
{
    std::vector<int> result(size_t(grid.cellCount()));
    for (int c = 0; c < grid.cellCount(); ++c)
        result[size_t(c)] = grid.particlesInCell(c).capacity();
    return result;
}

class ThreadCount : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override { threads.emplace(GetParam()); }

private:
    std::optional<ScopedThreadCount> threads;
};

} // namespace

TEST(AllocationCounter, CountsAllocationsOfEveryKind)
{
    // The counter must see what it is meant to catch, or the checks below
    // prove nothing.
    const long counted = allocationsDuring([] {
        int* volatile p = new int(1);
        delete p;
        std::free(std::malloc(16));
        QVector<int> grows;
        grows.append(1);
    });
    EXPECT_EQ(counted, 3);
}

TEST_P(ThreadCount, TimeStepAllocatesOnlyToGrowCellLists)
{
    for (int index = 0; index < 2; ++index) {
        const std::unique_ptr<Scene> scene = makeScene(index);
        SPH& fluid = *scene->fluid();
        for (int s = 0; s < 60; ++s)
            fluid.step(0.01f);
        int grownTotal = 0;
        for (int s = 0; s < 20; ++s) {
            const std::vector<int> before = capacities(fluid.grid());
            const long counted = allocationsDuring([&] { fluid.step(0.01f); });
            // A list that outgrows its block gets a new one: one allocation.
            const int grown = grownLists(fluid.grid(), before);
            EXPECT_EQ(counted, grown) << "scene " << index << " step " << s;
            grownTotal += grown;
        }
        RecordProperty("grown_lists_scene_" + std::to_string(index), grownTotal);
    }
}

TEST_P(ThreadCount, PouringAndDrainingAllocateOnlyWhenTheCountOutgrowsItsRoom)
{
    // The cube scene, drained for a while to make room, then poured into.
    const std::unique_ptr<Scene> scene = makeScene(1);
    SPH& fluid = *scene->fluid();
    fluid.frame().rotate(30.0f, 0.0f, 0.0f, 1.0f);
    fluid.setDraining(true);
    for (int s = 0; s < 80; ++s)
        fluid.step(0.01f);
    fluid.setDraining(false);
    fluid.setPouring(true);
    int quiet = 0;
    int outgrown = 0;
    for (int s = 0; s < 120; ++s) {
        const std::vector<int> before = capacities(fluid.grid());
        const int room = fluid.particleCapacity();
        const int count = fluid.particleStore().count();
        const long counted = allocationsDuring([&] { fluid.step(0.01f); });
        if (fluid.particleCapacity() != room) {
            ++outgrown;
            continue;
        }
        EXPECT_EQ(counted, grownLists(fluid.grid(), before)) << "step " << s;
        quiet += fluid.particleStore().count() > count;
    }
    // Steps that poured within the room make the check mean something.
    EXPECT_GT(quiet, 10);
    RecordProperty("steps_that_outgrew_the_room", outgrown);
}

TEST_P(ThreadCount, SurfacePassAllocatesNothingOnceTheArraysHaveGrown)
{
    for (int index = 0; index < 2; ++index) {
        const std::unique_ptr<Scene> scene = makeScene(index);
        SPH& fluid = *scene->fluid();
        for (int s = 0; s < 60; ++s)
            fluid.step(0.01f);
        SurfacePolygonizer& polygonizer = scene->simulation().surface().polygonizer();
        const SurfaceField& field = scene->simulation().surface().field();
        polygonizer.extractSurface(field);
        ASSERT_GT(polygonizer.vertexCount(), 0) << "scene " << index;
        EXPECT_EQ(allocationsDuring([&] {
                      for (int pass = 0; pass < 3; ++pass)
                          polygonizer.extractSurface(field);
                  }),
                  0)
            << "scene " << index;
    }
}

INSTANTIATE_TEST_SUITE_P(TwoThreads, ThreadCount, ::testing::Values(2));

TEST(SteadyFrame, DrawingParticlesAndSurfaceAllocatesNothing)
{
    const ScopedThreadCount threads(2);
    GLTestContext context(64, 64);
    context.show();
    context.makeCurrent();
    ShaderProgram program;
    program.build();
    ASSERT_TRUE(program.isLinked());
    program.bind();
    Camera camera(nullptr, 60.0f, 64, 64, 0.01f, 100.0f);
    camera.lookAt(QVector3D(0, 2, -2), QVector3D(0, 0, 0), QVector3D(0, 1, 0));
    camera.updateWorldMatrix();
    program.setCamera(camera);

    const std::unique_ptr<Scene> scene = makeScene(1);
    scene->fluid()->step(0.01f);
    scene->updateWorldMatrix();
    FluidNode& fluid = *scene->fluidNode();
    // Warm-up: the first draws build the spheres' programs and stream
    // buffer, and size the arrays. The GL driver compiles variants of each
    // program for the state left by the draw before (through libc and
    // LLVM, which the filter above cannot tell from ours); Mesa's llvmpipe
    // stops after three rounds of the looks in turn.
    for (int round = 0; round < 4; ++round) {
        for (int look = 0; look < 2; ++look) {
            fluid.draw(&program);
            fluid.toggleRefraction();
        }
        fluid.toggleDrawMode();
        fluid.draw(&program);
        fluid.toggleDrawMode();
    }
    ASSERT_TRUE(fluid.particleRenderer().isBuilt());
    ASSERT_EQ(fluid.particleRenderer().capacity(), fluid.fluid().particleStore().count());

    // Grey and refracting particles, then the polygonised surface, each
    // drawn twice.
    long particles[2] = { 0, 0 };
    for (long& counted : particles) {
        counted = allocationsDuring([&] {
            fluid.draw(&program);
            fluid.draw(&program);
        });
        fluid.toggleRefraction();
    }
    fluid.toggleDrawMode();
    const long surface = allocationsDuring([&] {
        fluid.draw(&program);
        fluid.draw(&program);
    });
    EXPECT_EQ(particles[0], 0);
    EXPECT_EQ(particles[1], 0);
    EXPECT_EQ(surface, 0);
}
