#include "FluidTestSupport.h"

#include "Geometry/Cube.h"
#include "Geometry/Sphere.h"
#include "fluid/InstructionSet.h"
#include "fluid/ParticleLanes.h"
#include "render/Material.h"

#include <gtest/gtest.h>

#include <QMatrix4x4>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

// The step's passes take eight or sixteen particles at a time, keep each
// particle's neighbours between the passes where they fit, find them again
// where they do not, and walk one neighbour at a time a particle with more
// than a walk holds. Every path, on every instruction set, must give what a
// plain walk over the grid's lists gives, bit for bit.

namespace {

using InstructionSet = ParticleLanes::InstructionSet;

struct Case
{
    const char* name;
    bool cube;          // the container: cube, or sphere
    int particles;
    float h;
    unsigned gridCells;
    int steps;          // before the checked step, with the container tipping
    int edgeParticles;  // placed on faces, edges and corners of the fluid box and beyond
    int mostNeighboursAbove;  // the path the case is for: some particle has more neighbours than this
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// Neighbour counts: the sphere scene's fluid about 30; with h 0.22 in the
// cube about 130, more than are kept between the passes; with h 0.3 about
// 300, more than one walk holds.
const Case cases[] = {
    { "sphere", false, 1500, 0.09f, 20, 12, 0, 0 },
    { "box faces and beyond", false, 1500, 0.09f, 20, 3, 60, 0 },
    { "kept neighbours overflow", true, 3000, 0.22f, 8, 4, 0, ParticleLanes::keptNeighbours },
    { "walked neighbours overflow", true, 3000, 0.3f, 6, 2, 20, ParticleLanes::walkedNeighbours },
    { "fewer particles than a group", true, 13, 0.3f, 5, 3, 5, 0 },
};

std::unique_ptr<SPH> makeCaseFluid(const Case& c, Geometry* container, InstructionSet set)
{
    FluidSetup setup;
    setup.particleCount = c.particles;
    setup.smoothingLength = c.h;
    setup.gridCells = c.gridCells;
    setup.surfaceCells = 8;
    setup.fluidVolume = c.cube ? 1.5f : 0.5f;
    auto fluid = makeFluid(container, setup);
    fluid->setStepInstructionSet(set);
    for (int s = 0; s < c.steps; ++s) {
        fluid->frame().rotate(4.0f, QVector3D(0.2f, 0.1f, 1.0f));
        fluid->step(0.01f);
    }
    // Faces, edges and corners of the fluid box, where the cell lookup
    // clamps, and points up to a cell beyond it.
    const BoundingBox box = fluid->fluidBounds();
    const QVector3D cell = fluid->grid().cellSize();
    std::mt19937 random(7);
    for (int i = 0; i < c.edgeParticles; ++i) {
        float p[3];
        for (int a = 0; a < 3; ++a) {
            const int pick = int(random() % 4);
            const float beyond = std::uniform_real_distribution<float>(0.0f, cell[a])(random);
            p[a] = pick == 0 ? box.min()[a] : pick == 1 ? box.max()[a] + beyond
                             : pick == 2 ? box.min()[a] - beyond
                                         : std::uniform_real_distribution<float>(box.min()[a], box.max()[a])(random);
        }
        fluid->placeParticle(i * 7 % c.particles, QVector3D(p[0], p[1], p[2]), QVector3D(0.1f, -0.2f, 0.3f));
    }
    return fluid;
}

std::unique_ptr<Geometry> makeContainer(const Case& c)
{
    if (c.cube)
        return std::make_unique<Cube>();
    return std::make_unique<Sphere>();
}

// Density, volume, pressure and acceleration of every particle from a plain
// walk over the grid's lists, every operation rounded to float as the step
// rounds it; and the most neighbours a particle has.
std::vector<Particle> oracle(const SPH& fluid, int& mostNeighbours)
{
    std::vector<Particle> p(fluid.particleStore().constData(),
                            fluid.particleStore().constData() + fluid.particleStore().count());
    const NeighbourGrid& grid = fluid.grid();
    const float h2 = fluid.kernels().smoothingLengthSquared();
    auto walk = [&](size_t i, auto&& visit) {
        for (const int cell : grid.neighbourCells(p[i].cell))
            for (const int j : grid.particlesInCell(cell)) {
                const float dx = p[i].position.x() - p[size_t(j)].position.x();
                const float dy = p[i].position.y() - p[size_t(j)].position.y();
                const float dz = p[i].position.z() - p[size_t(j)].position.z();
                const float r2 = dx * dx + dy * dy + dz * dz;
                if (h2 > r2)
                    visit(size_t(j), dx, dy, dz, r2);
            }
    };
    std::vector<float> density(p.size());
    mostNeighbours = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        float total = 0.0f, norm = 0.0f;
        int neighbours = 0;
        walk(i, [&](size_t j, float, float, float, float r2) {
            const float mw = p[j].mass * fluid.kernels().poly6(r2);
            total += mw;
            norm += mw / p[j].density;
            ++neighbours;
        });
        mostNeighbours = std::max(mostNeighbours, neighbours);
        density[i] = total / norm;
        p[i].volume = p[i].mass / density[i];
        p[i].pressure = fluid.pressureFromDensity(total);
    }
    for (size_t i = 0; i < p.size(); ++i)
        p[i].density = density[i];
    const QVector3D g = fluid.localGravity();
    for (size_t i = 0; i < p.size(); ++i) {
        float s = 0.0f, a[3][3] = { { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } };
        walk(i, [&](size_t j, float dx, float dy, float dz, float r2) {
            const float w = fluid.kernels().poly6(r2);
            const float r = std::sqrt(r2);
            const float d[3] = { dx, dy, dz };
            s += p[j].volume * w;
            const float pressure = p[j].volume * ((p[i].pressure + p[j].pressure) * 0.5f) * fluid.kernels().spikyGradientFactor(r);
            const float viscous = p[j].volume * fluid.kernels().viscosityLaplacian(r);
            for (int k = 0; k < 3; ++k) {
                a[0][k] -= pressure * d[k];
                a[1][k] += viscous * (p[j].velocity[k] - p[i].velocity[k]);
                a[2][k] += w * d[k];
            }
        });
        float out[3];
        for (int k = 0; k < 3; ++k)
            out[k] = ((fluid.parameters().viscosity / s) * a[1][k] - (fluid.parameters().stiffness / s) * a[0][k]
                      - (fluid.parameters().surfaceTension / s) * a[2][k])
                    / p[i].density
                + g[k];
        p[i].acceleration = QVector3D(out[0], out[1], out[2]);
    }
    return p;
}

std::vector<InstructionSet> supportedSets()
{
    std::vector<InstructionSet> sets;
    for (const InstructionSet set : { InstructionSet::Portable, InstructionSet::Avx2, InstructionSet::Avx512 })
        if (Lanes::isSupported(set))
            sets.push_back(set);
    return sets;
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class LanePaths : public ::testing::TestWithParam<Case>
{
};

} // namespace

TEST(ParticleLanes, PortableSetIsAlwaysThereAndTheWidestIsTheDefault)
{
    const std::vector<InstructionSet> sets = supportedSets();
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(sets.front(), InstructionSet::Portable);
    Cube cube;
    FluidSetup setup;
    setup.particleCount = 10;
    EXPECT_EQ(makeFluid(&cube, setup)->stepInstructionSet(), sets.back());
}

TEST_P(LanePaths, EveryInstructionSetMatchesThePlainWalkBitForBit)
{
    const Case& c = GetParam();
    for (const InstructionSet set : supportedSets()) {
        const std::unique_ptr<Geometry> container = makeContainer(c);
        const auto fluid = makeCaseFluid(c, container.get(), set);
        int mostNeighbours = 0;
        const std::vector<Particle> expected = oracle(*fluid, mostNeighbours);
        ASSERT_GT(mostNeighbours, c.mostNeighboursAbove) << c.name << ": the case misses the path it is for";
        // A step of length 0 computes densities and forces from this state.
        fluid->step(0.0f);
        const ParticleStore& store = fluid->particleStore();
        int mismatches = 0;
        for (int i = 0; i < store.count(); ++i) {
            const Particle& got = store[i];
            const Particle& want = expected[size_t(i)];
            const bool same = sameBits(got.density, want.density) && sameBits(got.volume, want.volume)
                && sameBits(got.pressure, want.pressure) && sameBits(got.acceleration.x(), want.acceleration.x())
                && sameBits(got.acceleration.y(), want.acceleration.y())
                && sameBits(got.acceleration.z(), want.acceleration.z());
            if (!same && ++mismatches <= 3)
                ADD_FAILURE() << c.name << ", instruction set " << int(set) << ", particle " << i << ": density "
                              << got.density << " for " << want.density << ", acceleration x "
                              << got.acceleration.x() << " for " << want.acceleration.x();
        }
        EXPECT_EQ(mismatches, 0) << c.name << ", instruction set " << int(set);
    }
}

TEST_P(LanePaths, EveryInstructionSetTakesTheSameSteps)
{
    // Many steps of a tipping container, so that particles change cells
    // and the order of every later sum depends on the earlier steps.
    const Case& c = GetParam();
    std::vector<char> first;
    for (const InstructionSet set : supportedSets()) {
        const std::unique_ptr<Geometry> container = makeContainer(c);
        const auto fluid = makeCaseFluid(c, container.get(), set);
        for (int s = 0; s < 10; ++s) {
            fluid->frame().rotate(-5.0f, QVector3D(1.0f, 0.0f, 0.3f));
            fluid->step(0.01f);
        }
        const char* bytes = reinterpret_cast<const char*>(fluid->particleStore().constData());
        const std::vector<char> state(bytes, bytes + sizeof(Particle) * size_t(fluid->particleStore().count()));
        if (first.empty())
            first = state;
        else
            EXPECT_TRUE(state == first) << c.name << ": instruction set " << int(set) << " differs from the portable one";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LanePaths, ::testing::ValuesIn(cases));
