#include "surface/FluidSurface.h"
#include "StateHash.h"

#include "fluid/SPH.h"
#include "scene/Simulation.h"
#include "scene/ScenePreset.h"

#include "tests/support/ScopedThreadCount.h"

#include <gtest/gtest.h>


#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// The fast paths of the time step and of the surface pass must compute
// exactly what the plain neighbour walks computed. These figures were taken
// with one thread (so that every sum runs in a fixed order) from the code as
// it stood before the passes were tuned; any change to a sum's order, a
// rounding or a skipped neighbour shows up as a different hash.

namespace {

std::unique_ptr<Simulation> makeScene(int index)
{
    // The same starting positions on every run.
    std::srand(1);
    return ScenePreset::all()[size_t(index)].createSimulation();
}

struct Recorded
{
    const char* scene;
    int steps;
    std::uint64_t particles;  // every field of every particle
    std::uint64_t cellLists;  // each grid cell's particle list, in order
    std::uint64_t field;      // the sampled node values and gradients
    std::uint64_t triangles;  // vertices and normals up to the vertex count
    int vertexCount;
    float firstParticleX;     // particle 0's position, to show what moved
    float firstVertexY;
};

const Recorded recorded[] = {
    { "Sphere", 50, 0x85e7c6201c7cd72aull, 0xb63b31b30a7dfb9dull, 0xb62b331ae6e25166ull, 0x2b9fd845922a4be9ull, 52704, 0x1.24092p-2f, -0x1.47ae1p-4f },
    { "Cube", 50, 0xe624113b3e6bdaaeull, 0xf98bbfe8cff4f4b3ull, 0xe5ebad18751a8f24ull, 0x17d36f3b227cc7d6ull, 74820, 0x1.8f1d2ap-2f, -0x1.0a3d72p-1f },
    { "Cylinder", 50, 0xabdef37492b8fe99ull, 0xf909abd3df20756full, 0xf985ea27475184e6ull, 0x1d0f7c5aae80090cull, 58704, 0x1.6d240ep-2f, -0x1.0a3d72p-1f },
    { "Sphere - High resolution", 10, 0x6e5d0dfbb3dfe686ull, 0x656f7fe60f17ec87ull, 0x2aa6bcd52c372e9bull, 0xa6b5fd9a1c3a1d85ull, 547848, 0x1.20e7a2p-2f, 0x0p+0f },
};

class OneThread : public ::testing::Test
{
private:
    ScopedThreadCount threads { 1 };
};

} // namespace

TEST(StateHash, MatchesPublishedFnv1aValues)
{
    // FNV-1a 64: the empty input gives the offset basis; "a" and "foobar"
    // are the reference vectors of the algorithm's authors.
    const struct {
        const char* text;
        std::size_t length;
        std::uint64_t hash;
    } cases[] = {
        { "", 0, 0xcbf29ce484222325ull },
        { "a", 1, 0xaf63dc4c8601ec8cull },
        { "foobar", 6, 0x85944171f73967e8ull },
    };
    for (std::size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        StateHash hash;
        hash.add(cases[n].text, cases[n].length);
        EXPECT_EQ(hash.result(), cases[n].hash) << "case " << n;
    }
}

TEST_F(OneThread, StepsAndSurfaceOfEverySceneStayBitIdentical)
{
    for (std::size_t n = 0; n < sizeof(recorded) / sizeof(recorded[0]); ++n) {
        const Recorded& expected = recorded[n];
        const std::unique_ptr<Simulation> scene = makeScene(int(n));
        SPH& fluid = scene->fluid();
        for (int s = 0; s < expected.steps; ++s)
            fluid.step(fluid.maxTimeStep());

        const ParticleStore& store = fluid.particleStore();
        StateHash particles;
        particles.add(store.constData(), sizeof(Particle) * std::size_t(store.count()));
        StateHash cellLists;
        const NeighbourGrid& grid = fluid.grid();
        for (int c = 0; c < grid.cellCount(); ++c) {
            const QVector<int>& list = grid.particlesInCell(c);
            const int size = list.size();
            cellLists.add(&size, sizeof(size));
            cellLists.add(list.constData(), sizeof(int) * std::size_t(size));
        }

        SurfacePolygonizer& polygonizer = scene->surface().polygonizer();
        polygonizer.extractSurface(scene->surface().field());
        StateHash field;
        field.add(polygonizer.nodeValues().constData(), sizeof(float) * std::size_t(polygonizer.nodeCount()));
        field.add(polygonizer.nodeGradients().constData(),
                  sizeof(QVector3D) * std::size_t(polygonizer.nodeCount()));
        const int vertexCount = polygonizer.vertexCount();
        StateHash triangles;
        triangles.add(polygonizer.vertices().constData(), sizeof(QVector3D) * std::size_t(vertexCount));
        triangles.add(polygonizer.normals().constData(), sizeof(QVector3D) * std::size_t(vertexCount));
        const float firstVertexY = vertexCount > 0 ? polygonizer.vertices()[0].y() : 0.0f;

        EXPECT_EQ(particles.result(), expected.particles) << expected.scene;
        EXPECT_EQ(cellLists.result(), expected.cellLists) << expected.scene;
        EXPECT_EQ(field.result(), expected.field) << expected.scene;
        EXPECT_EQ(triangles.result(), expected.triangles) << expected.scene;
        EXPECT_EQ(vertexCount, expected.vertexCount) << expected.scene;
        EXPECT_EQ(store[0].position.x(), expected.firstParticleX) << expected.scene;
        EXPECT_EQ(firstVertexY, expected.firstVertexY) << expected.scene;
        // The line to put in the table when a deliberate change of the
        // computation makes new figures necessary.
        if (HasFailure())
            std::printf("    { \"%s\", %d, 0x%016llxull, 0x%016llxull, 0x%016llxull, 0x%016llxull, %d, %af, %af },\n",
                        expected.scene, expected.steps, (unsigned long long)particles.result(),
                        (unsigned long long)cellLists.result(), (unsigned long long)field.result(),
                        (unsigned long long)triangles.result(), vertexCount, double(store[0].position.x()),
                        double(firstVertexY));
    }
}

TEST(SurfacePass, TwoThreadsGiveTheSameTrianglesAsOne)
{
    // Each layer of cells writes at its own offset when the pass runs on
    // several threads; the list must come out as the serial cell walk
    // appends it, and the arrays grow to the same size.
    for (int index = 0; index < 2; ++index) {
        const std::unique_ptr<Simulation> scene = makeScene(index);
        SPH& fluid = scene->fluid();
        for (int s = 0; s < 30; ++s)
            fluid.step(fluid.maxTimeStep());
        SurfacePolygonizer& polygonizer = scene->surface().polygonizer();
        ScopedThreadCount threads(1);
        polygonizer.extractSurface(scene->surface().field());
        const QVector<QVector3D> vertices = polygonizer.vertices();
        const QVector<QVector3D> normals = polygonizer.normals();
        const int count = polygonizer.vertexCount();

        // The serial walk, cell by cell, over the same samples.
        polygonizer.clearTriangles();
        for (unsigned k = 0; k < polygonizer.cellCountZ(); ++k)
            for (unsigned j = 0; j < polygonizer.cellCountY(); ++j)
                for (unsigned i = 0; i < polygonizer.cellCountX(); ++i)
                    polygonizer.polygonizeCell(i, j, k);
        ASSERT_EQ(polygonizer.vertexCount(), count) << "scene " << index;
        EXPECT_EQ(std::memcmp(polygonizer.vertices().constData(), vertices.constData(),
                              sizeof(QVector3D) * std::size_t(count)), 0) << "scene " << index;
        // Grown by 192 at a time: the smallest multiple at or above count.
        EXPECT_EQ(vertices.size(), (count + 191) / 192 * 192) << "scene " << index;

        threads.set(2);
        polygonizer.extractSurface(scene->surface().field());
        ASSERT_EQ(polygonizer.vertexCount(), count) << "scene " << index;
        EXPECT_EQ(std::memcmp(polygonizer.vertices().constData(), vertices.constData(),
                              sizeof(QVector3D) * std::size_t(count)), 0) << "scene " << index;
        EXPECT_EQ(std::memcmp(polygonizer.normals().constData(), normals.constData(),
                              sizeof(QVector3D) * std::size_t(count)), 0) << "scene " << index;
    }
}
