#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/Sphere.h"
#include "fluid/SPH.h"
#include "fluid/SurfaceField.h"
#include "surface/SurfacePolygonizer.h"

#include "tests/support/ScopedThreadCount.h"

#include "FluidTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

// The grid sampler must give every node exactly what one evaluate() call at
// the node gives: same value and gradient bits, for any pair of grids.

namespace {

struct Case
{
    int shape;           // 0 sphere, 1 cube, 2 cylinder
    int particles;
    float h;
    unsigned gridCells;
    unsigned surfaceCells;
    int steps;           // settle a little so that the cell lists are shuffled
    bool edgeParticles;  // some particles on faces, edges and corners of the box
};

const Case cases[] = {
    { 0, 3000, 0.09f, 20, 30, 5, false },
    { 1, 3000, 0.09f, 20, 30, 0, true },
    { 2, 2000, 0.09f, 20, 17, 3, false },
    { 0, 4000, 0.06f, 40, 45, 2, true },
    { 1, 500, 0.2f, 7, 23, 1, true },
    { 1, 300, 0.09f, 1, 9, 0, false },  // one grid cell: every particle is a neighbour
    { 0, 1500, 0.05f, 24, 64, 0, true },
};

std::unique_ptr<Geometry> makeShape(int shape)
{
    if (shape == 0)
        return std::make_unique<Sphere>();
    if (shape == 1)
        return std::make_unique<Cube>();
    return std::make_unique<Cylinder>();
}

} // namespace

TEST(FieldSampler, EveryNodeMatchesEvaluateBitForBit)
{
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        const Case& c = cases[n];
        std::srand(unsigned(7 + n));
        const std::unique_ptr<Geometry> shape = makeShape(c.shape);
        FluidSetup setup;
        setup.smoothingLength = c.h;
        setup.gridCells = c.gridCells;
        SPH fluid(parametersOf(setup), PlacedShape(shape.get(), QMatrix4x4()), randomPoints(*shape, c.particles), 0.5f);
        SurfacePolygonizer polygonizer(fluid.fluidBounds(), c.surfaceCells, c.surfaceCells, c.surfaceCells);
        const SurfaceField field(fluid);
        for (int s = 0; s < c.steps; ++s)
            fluid.step(0.01f);
        if (c.edgeParticles) {
            // Faces, edges and corners of the fluid box, where the cell
            // lookup clamps and nodes lie on cell boundaries.
            const BoundingBox box = fluid.fluidBounds();
            std::mt19937 rng { unsigned(n) };
            for (int i = 0; i < 40; ++i) {
                float p[3];
                for (int a = 0; a < 3; ++a) {
                    // A face of the box, or a node coordinate.
                    const int pick = int(rng() % 3);
                    const unsigned node = unsigned(rng() % (c.surfaceCells + 1));
                    const float onNode = polygonizer.nodePosition(node, node, node)[a];
                    p[a] = pick == 0 ? box.min()[a] : pick == 1 ? box.max()[a] : onNode;
                }
                fluid.placeParticle(i, QVector3D(p[0], p[1], p[2]), QVector3D());
            }
        }
        const int nodes = polygonizer.nodeCount();
        std::vector<float> values(size_t(nodes), 123.0f);
        std::vector<QVector3D> gradients(size_t(nodes), QVector3D(1, 2, 3));
        ASSERT_TRUE(field.sampleGrid(polygonizer.lattice(), values.data(), gradients.data())) << "case " << n;

        int mismatches = 0;
        int inside = 0;
        for (int k = 0; k < nodes; ++k) {
            float value;
            QVector3D gradient;
            field.evaluate(polygonizer.nodePositions()[k], value, gradient);
            inside += value > 0.0f;
            if (std::memcmp(&value, &values[size_t(k)], sizeof value) != 0
                || std::memcmp(&gradient, &gradients[size_t(k)], sizeof gradient) != 0) {
                if (++mismatches <= 3)
                    ADD_FAILURE() << "case " << n << " node " << k << ": " << values[size_t(k)] << " instead of "
                                  << value;
            }
        }
        EXPECT_EQ(mismatches, 0) << "case " << n;
        // The comparison means something only if the fluid reaches nodes.
        EXPECT_GT(inside, 0) << "case " << n;
    }
}

TEST(FieldSampler, ThreadCountDoesNotChangeTheSamples)
{
    std::srand(3);
    Sphere sphere;
    FluidSetup setup;
    setup.smoothingLength = 0.06f;
    setup.gridCells = 40;
    const SPH fluid(parametersOf(setup), PlacedShape(&sphere, QMatrix4x4()), randomPoints(sphere, 6000), 0.5f);
    const SurfacePolygonizer polygonizer(fluid.fluidBounds(), 50, 50, 50);
    const SurfaceField field(fluid);
    const size_t nodes = size_t(polygonizer.nodeCount());
    std::vector<float> values[2] = { std::vector<float>(nodes), std::vector<float>(nodes) };
    std::vector<QVector3D> gradients[2] = { std::vector<QVector3D>(nodes), std::vector<QVector3D>(nodes) };
    for (int t = 0; t < 2; ++t) {
        const ScopedThreadCount threads(t + 1);
        field.sampleGrid(polygonizer.lattice(), values[t].data(), gradients[t].data());
    }
    EXPECT_EQ(std::memcmp(values[0].data(), values[1].data(), nodes * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(gradients[0].data(), gradients[1].data(), nodes * sizeof(QVector3D)), 0);
}
