#include "FluidTestSupport.h"
#include "tests/support/GridCheck.h"
#include "tests/support/ShapeOracle.h"

#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/Sphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

FluidSetup withH(float h, unsigned cells, int count)
{
    FluidSetup setup;
    setup.smoothingLength = h;
    setup.gridCells = cells;
    setup.particleCount = count;
    return setup;
}

} // namespace

TEST(SPHKernels, CoefficientsFromTheSinglePrecisionH)
{
    // Worked exactly from s = float(h)^2 rounded to float:
    // c6 = 315 / (s^4 h 201.06192982974676), k = 45 / (s^3 3.141592653589793).
    struct Case { float h; float poly6; float k; };
    const Case cases[] = {
        // h 0.0900000036, s 0.0081000002: c6 4043878139.5 -> 4043878144, k 26953027.27 -> 26953028
        { 0.09f, 4043878144.0f, 26953028.0f },
        // h 0.0599999987, s 0.0035999999: c6 155460297048.75 -> 155460304896, k 307011865.9 -> 307011872
        { 0.06f, 155460304896.0f, 307011872.0f },
    };
    Cube cube(nullptr, Material());
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        const auto fluid = makeFluid(&cube, withH(cases[n].h, 20, 1));
        EXPECT_EQ(fluid->smoothingLengthSquared(), cases[n].h * cases[n].h) << "case " << n;
        EXPECT_EQ(fluid->poly6Coefficient(), cases[n].poly6) << "case " << n;
        EXPECT_EQ(fluid->spikyCoefficient(), cases[n].k) << "case " << n;
        EXPECT_EQ(fluid->viscosityCoefficient(), cases[n].k) << "case " << n;
    }
}

TEST(SPHKernels, SelfPairAndSupportEdgeValues)
{
    Cube cube(nullptr, Material());
    const auto fluid = makeFluid(&cube, withH(0.09f, 20, 1));
    const float h = fluid->smoothingLength();
    const float h2 = fluid->smoothingLengthSquared();
    // poly6(0) = 315 / (64 pi h^3) = 2149.08295 for h = 0.09
    EXPECT_FLOAT_EQ(fluid->poly6(0.0f), 2149.0829507f);
    // Halving h^2 - r^2 halves each factor exactly: one eighth.
    EXPECT_EQ(fluid->poly6(h2 * 0.5f), fluid->poly6(0.0f) / 8.0f);
    EXPECT_EQ(fluid->poly6(h2), 0.0f);
    // -3 c6 (h^2)^2 = -3 2149.08 / 0.0081 = -795956
    EXPECT_FLOAT_EQ(fluid->poly6GradientFactor(0.0f), -795956.58f);
    EXPECT_EQ(fluid->poly6GradientFactor(h2), 0.0f);
    EXPECT_EQ(fluid->spikyGradientFactor(0.0f), 0.0f);
    // k (h/2)^2 / (h/2) = k h / 2 = 26953028 0.045 = 1212886.3
    EXPECT_FLOAT_EQ(fluid->spikyGradientFactor(h * 0.5f), 1212886.31f);
    EXPECT_EQ(fluid->spikyGradientFactor(h), 0.0f);
    // k h = 26953028 0.0900000036 = 2425772.5
    EXPECT_EQ(fluid->viscosityLaplacian(0.0f), 2425772.5f);
    EXPECT_EQ(fluid->viscosityLaplacian(h), 0.0f);
}

TEST(SPHKernels, PressureIsRelativeDensityMinusOneWithoutClamp)
{
    Cube cube(nullptr, Material());
    const auto fluid = makeFluid(&cube, withH(0.09f, 20, 1));
    struct Case { float density; float pressure; };
    const Case cases[] = {
        { 998.29f, 0.0f },
        { 499.145f, -0.5f },
        { 0.0f, -1.0f },
        { 1996.58f, 1.0f },
        { 1098.119f, 0.1f },
    };
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n)
        EXPECT_NEAR(fluid->pressureFromDensity(cases[n].density), cases[n].pressure, 2.5e-7) << "case " << n;
}

TEST(SPHSetup, FluidBoxIsTheContainerBoxEnlargedByATenthEachSide)
{
    Cube cube(nullptr, Material());
    Sphere sphere(nullptr, Material());
    Cylinder cylinder(nullptr, Material());
    Geometry* shapes[] = { &cube, &sphere, &cylinder };
    for (Geometry* shape : shapes) {
        const auto fluid = makeFluid(shape, withH(0.09f, 20, 10));
        const BoundingBox box = fluid->fluidBounds();
        EXPECT_EQ(box.min(), QVector3D(-0.6f, -0.6f, -0.6f));
        EXPECT_EQ(box.max(), QVector3D(0.6f, 0.6f, 0.6f));
        EXPECT_EQ(fluid->grid().bounds().min(), box.min());
        EXPECT_EQ(fluid->grid().cellSize(), QVector3D(1.2f / 20, 1.2f / 20, 1.2f / 20));
        EXPECT_EQ(fluid->surfacePolygonizer().cellCountX(), 30u);
    }
}

TEST(SPHSetup, SeedingGivesEqualMassRestDensityAndContainerPoints)
{
    Cube cube(nullptr, Material());
    const auto fluid = makeFluid(&cube);
    // m = float(1.5 998.29) / 3000 = 0.49914497; V = m / 998.29 = 0.00049999997,
    // the float just below 1.5 / 3000.
    const float mass = 0.499144971370697f;
    const float volume = 0.0004999999655410647f;
    ASSERT_LT(volume, 1.5f / 3000.0f);
    // The points are the container's random points, drawn in index order.
    std::srand(1);
    const ParticleStore& store = fluid->particleStore();
    ASSERT_EQ(store.count(), 3000);
    for (int i = 0; i < store.count(); ++i) {
        const Particle& p = store[i];
        ASSERT_EQ(p.mass, mass) << i;
        ASSERT_EQ(p.volume, volume) << i;
        ASSERT_EQ(p.density, 998.29f) << i;
        ASSERT_EQ(p.position, cube.randomPoint()) << i;
        ASSERT_TRUE(p.velocity.isNull() && p.acceleration.isNull() && p.pressure == 0.0f) << i;
        ASSERT_EQ(p.cell, fluid->grid().cellIndex(p.position)) << i;
    }
}

TEST(SPHSetup, EveryParticleStartsInsideItsContainer)
{
    Cube cube(nullptr, Material());
    Sphere sphere(nullptr, Material());
    Cylinder cylinder(nullptr, Material());
    Geometry* shapes[] = { &cube, &sphere, &cylinder };
    for (int s = 0; s < 3; ++s) {
        const auto fluid = makeFluid(shapes[s]);
        const ParticleStore& store = fluid->particleStore();
        for (int i = 0; i < store.count(); ++i) {
            ASSERT_LE(shapeExcess(unitShapeOf(shapes[s]), store[i].position), 0.0) << "shape " << s << " particle " << i;
        }
    }
}

TEST(SPHSetup, GridListsHoldExactlyTheParticlesOfEachCell)
{
    Sphere sphere(nullptr, Material());
    const auto fluid = makeFluid(&sphere, withH(0.06f, 40, 25000));
    EXPECT_EQ(gridMismatch(*fluid), "");
}

TEST(SPHSetup, SameSeedSamePositions)
{
    Cylinder cylinder(nullptr, Material());
    const auto first = makeFluid(&cylinder);
    const auto second = makeFluid(&cylinder);
    FluidSetup other;
    other.seed = 2;
    const auto third = makeFluid(&cylinder, other);
    int differ = 0;
    for (int i = 0; i < first->particleStore().count(); ++i) {
        ASSERT_EQ(first->particleStore()[i].position, second->particleStore()[i].position) << i;
        differ += first->particleStore()[i].position != third->particleStore()[i].position;
    }
    EXPECT_GT(differ, 2900);
}

TEST(SPHSetup, ZeroParticlesIsAnEmptyFluid)
{
    Cube cube(nullptr, Material());
    FluidSetup setup;
    setup.particleCount = 0;
    const auto fluid = makeFluid(&cube, setup);
    EXPECT_EQ(fluid->particleStore().count(), 0);
    fluid->step(0.01f);
    float value = 1.0f;
    QVector3D gradient(1, 1, 1);
    fluid->evaluate(QVector3D(0, 0, 0), value, gradient);
    EXPECT_EQ(value, -0.7f);
    EXPECT_TRUE(gradient.isNull());
}

TEST(SPHSetup, AttachesToItsParentAndStartsGreyInParticleMode)
{
    AbstractObject root(nullptr);
    Cube cube(nullptr, Material());
    const QVector<QVector3D> start { QVector3D(0.1f, 0.2f, 0.3f), QVector3D(-0.1f, 0.0f, 0.0f) };
    SPH fluid(&root, &cube, 0.09f, 20.0f, 5000.0f, 0.3f, 20, 20, 20, 30, 30, 30, start, 998.29f, 1.5f, 0.01f,
              QVector3D(0.0f, -9.81f, 0.0f));
    ASSERT_EQ(root.childObjects().size(), 1);
    // The particles start where they are told, sharing the volume's mass.
    ASSERT_EQ(fluid.particleStore().count(), 2);
    EXPECT_EQ(fluid.particleStore()[0].position, start[0]);
    EXPECT_EQ(fluid.particleStore()[1].position, start[1]);
    EXPECT_EQ(fluid.particleStore()[1].mass, 1.5f * 998.29f / 2.0f);
    EXPECT_EQ(root.childObjects()[0], &fluid);
    EXPECT_EQ(fluid.viscosity(), 20.0f);
    EXPECT_EQ(fluid.stiffness(), 5000.0f);
    EXPECT_EQ(fluid.surfaceTension(), 0.3f);
    EXPECT_EQ(fluid.maxTimeStep(), 0.01f);
    EXPECT_EQ(fluid.restDensity(), 998.29f);
    EXPECT_EQ(fluid.gravity(), QVector3D(0.0f, -9.81f, 0.0f));
    EXPECT_EQ(fluid.container(), &cube);
    EXPECT_EQ(fluid.drawMode(), 0u);
    EXPECT_FALSE(fluid.material().isUsingCubemap());
    EXPECT_EQ(fluid.material().diffuse(), QColor(128, 128, 128, 255));
    EXPECT_EQ(fluid.material().refractiveIndex(), 1.0f);
}

TEST(SPHSetup, TogglesAlternateModeAndMaterial)
{
    Cube cube(nullptr, Material());
    const auto fluid = makeFluid(&cube, withH(0.09f, 20, 10));
    const unsigned modes[] = { 1, 0, 1, 0 };
    for (int n = 0; n < 4; ++n) {
        fluid->toggleDrawMode();
        EXPECT_EQ(fluid->drawMode(), modes[n]) << "press " << n;
    }
    for (int n = 0; n < 4; ++n) {
        fluid->toggleRefraction();
        const bool refracting = n % 2 == 0;
        EXPECT_EQ(fluid->material().refractiveIndex(), refracting ? 1.33f : 1.0f) << "press " << n;
        EXPECT_FALSE(fluid->material().isUsingCubemap()) << "press " << n;
        if (!refracting) {
            EXPECT_EQ(fluid->material().diffuse(), QColor(128, 128, 128, 255)) << "press " << n;
        }
    }
}
