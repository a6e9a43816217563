/*
 * Pins down the state a fluid is built with: kernel coefficients, bounds, grid, masses and
 * starting positions. All tests but the last build the fluid through makeFluid and read it back
 * through its accessors; the last one calls the SPH constructor directly. Expected values are
 * worked out apart from the fluid or drawn again from the same random sequence, and many are
 * compared exactly, so a changed order of float operations can fail a test. The containers are
 * local to each test and declared ahead of the fluid, which keeps a pointer to its container.
 */
#include "FluidTestSupport.h"
#include "tests/support/GridCheck.h"
#include "tests/support/ShapeOracle.h"

#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/Sphere.h"
#include "fluid/SurfaceField.h"
#include "surface/FluidSurface.h"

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
    // The powers of h are built from the rounded square: s^4 h stands for h^9 and s^3 for h^6.
    // Floats between 2^31 and 2^32 are 256 apart, which is why 4043878139.5 lands on 4043878144.
    const Case cases[] = {
        // h 0.0900000036, s 0.0081000002: c6 4043878139.5 -> 4043878144, k 26953027.27 -> 26953028
        { 0.09f, 4043878144.0f, 26953028.0f },
        // h 0.0599999987, s 0.0035999999: c6 155460297048.75 -> 155460304896, k 307011865.9 -> 307011872
        { 0.06f, 155460304896.0f, 307011872.0f },
    };
    Cube cube;
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        const auto fluid = makeFluid(&cube, withH(cases[n].h, 20, 1));
        EXPECT_EQ(fluid->kernels().smoothingLengthSquared(), cases[n].h * cases[n].h) << "case " << n;
        EXPECT_EQ(fluid->kernels().poly6Coefficient(), cases[n].poly6) << "case " << n;
        EXPECT_EQ(fluid->kernels().spikyCoefficient(), cases[n].k) << "case " << n;
        // Both kernels carry the same factor, 45 / (pi h^6).
        EXPECT_EQ(fluid->kernels().viscosityCoefficient(), cases[n].k) << "case " << n;
    }
}

TEST(SPHKernels, SelfPairAndSupportEdgeValues)
{
    Cube cube;
    const auto fluid = makeFluid(&cube, withH(0.09f, 20, 1));
    const float h = fluid->smoothingLength();
    const float h2 = fluid->kernels().smoothingLengthSquared();
    // poly6(0) = 315 / (64 pi h^3) = 2149.08295 for h = 0.09
    EXPECT_FLOAT_EQ(fluid->kernels().poly6(0.0f), 2149.0829507f);
    // Halving h^2 - r^2 halves each factor exactly: one eighth.
    EXPECT_EQ(fluid->kernels().poly6(h2 * 0.5f), fluid->kernels().poly6(0.0f) / 8.0f);
    // h^2 - r^2 is exactly zero here, so the kernel reaches the edge of its support without a
    // jump.
    EXPECT_EQ(fluid->kernels().poly6(h2), 0.0f);
    // -3 c6 (h^2)^2 = -3 2149.08 / 0.0081 = -795956
    EXPECT_FLOAT_EQ(fluid->kernels().poly6GradientFactor(0.0f), -795956.58f);
    EXPECT_EQ(fluid->kernels().poly6GradientFactor(h2), 0.0f);
    // The factor is divided by r, so r = 0 needs a value of its own; zero keeps a particle's pair
    // with itself out of the pressure sum.
    EXPECT_EQ(fluid->kernels().spikyGradientFactor(0.0f), 0.0f);
    // k (h/2)^2 / (h/2) = k h / 2 = 26953028 0.045 = 1212886.3
    EXPECT_FLOAT_EQ(fluid->kernels().spikyGradientFactor(h * 0.5f), 1212886.31f);
    EXPECT_EQ(fluid->kernels().spikyGradientFactor(h), 0.0f);
    // k h = 26953028 0.0900000036 = 2425772.5
    EXPECT_EQ(fluid->kernels().viscosityLaplacian(0.0f), 2425772.5f);
    EXPECT_EQ(fluid->kernels().viscosityLaplacian(h), 0.0f);
}

TEST(SPHKernels, PressureIsRelativeDensityMinusOneWithoutClamp)
{
    Cube cube;
    const auto fluid = makeFluid(&cube, withH(0.09f, 20, 1));
    struct Case { float density; float pressure; };
    // Below the rest density the pressure turns negative, down to -1 where the density is zero; a
    // clamp at zero would fail the second and third rows.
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
    Cube cube;
    Sphere sphere;
    Cylinder cylinder;
    Geometry* shapes[] = { &cube, &sphere, &cylinder };
    for (Geometry* shape : shapes) {
        const auto fluid = makeFluid(shape, withH(0.09f, 20, 10));
        const BoundingBox box = fluid->fluidBounds();
        EXPECT_EQ(box.min(), QVector3D(-0.6f, -0.6f, -0.6f));
        EXPECT_EQ(box.max(), QVector3D(0.6f, 0.6f, 0.6f));
        EXPECT_EQ(fluid->grid().bounds().min(), box.min());
        // Sides of 1 grow by 0.1 at both ends to 1.2, and twenty cells make each 0.06 wide.
        EXPECT_EQ(fluid->grid().cellSize(), QVector3D(1.2f / 20, 1.2f / 20, 1.2f / 20));
        const FluidSurface surface(*fluid, parametersOf(FluidSetup()).surfaceCells);
        EXPECT_EQ(surface.polygonizer().bounds().min(), box.min());
        // The surface has a resolution of its own, 30 cells from the default setup, while the
        // neighbour grid here has 20.
        EXPECT_EQ(surface.polygonizer().cellCountX(), 30u);
    }
}

TEST(SPHSetup, SeedingGivesEqualMassRestDensityAndContainerPoints)
{
    Cube cube;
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
        // Each pass must draw one point and no more, since a further draw would shift the sequence
        // for the particles after it. The reseeding comes after makeFluid because building the
        // fluid has already used up part of the sequence.
        ASSERT_EQ(p.position, cube.randomPoint()) << i;
        ASSERT_TRUE(p.velocity.isNull() && p.acceleration.isNull() && p.pressure == 0.0f) << i;
        ASSERT_EQ(p.cell, fluid->grid().cellIndex(p.position)) << i;
    }
}

TEST(SPHSetup, EveryParticleStartsInsideItsContainer)
{
    Cube cube;
    Sphere sphere;
    Cylinder cylinder;
    Geometry* shapes[] = { &cube, &sphere, &cylinder };
    for (int s = 0; s < 3; ++s) {
        const auto fluid = makeFluid(shapes[s]);
        const ParticleStore& store = fluid->particleStore();
        for (int i = 0; i < store.count(); ++i) {
            // An excess of zero is the surface itself, which still counts as inside.
            ASSERT_LE(shapeExcess(unitShapeOf(shapes[s]), store[i].position), 0.0) << "shape " << s << " particle " << i;
        }
    }
}

TEST(SPHSetup, GridListsHoldExactlyTheParticlesOfEachCell)
{
    Sphere sphere;
    // The grid has 40^3 = 64000 cells for 25000 particles, so at least 39000 of the lists must be
    // empty.
    const auto fluid = makeFluid(&sphere, withH(0.06f, 40, 25000));
    EXPECT_EQ(gridMismatch(*fluid), "");
}

TEST(SPHSetup, SameSeedSamePositions)
{
    Cylinder cylinder;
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
    // Two seeds may still give a few equal points by chance, so more than 2900 of the 3000 must
    // differ rather than all.
    EXPECT_GT(differ, 2900);
}

TEST(SPHSetup, ZeroParticlesIsAnEmptyFluid)
{
    Cube cube;
    FluidSetup setup;
    setup.particleCount = 0;
    const auto fluid = makeFluid(&cube, setup);
    EXPECT_EQ(fluid->particleStore().count(), 0);
    fluid->step(0.01f);
    // Both outputs start from values other than the expected ones, which shows that evaluate
    // writes them even with no particle to sum.
    float value = 1.0f;
    QVector3D gradient(1, 1, 1);
    SurfaceField(*fluid).evaluate(QVector3D(0, 0, 0), value, gradient);
    EXPECT_EQ(value, -0.7f);
    EXPECT_TRUE(gradient.isNull());
}

TEST(SPHSetup, TakesItsConstantsAndStartingPoints)
{
    Cube cube;
    const QVector<QVector3D> start { QVector3D(0.1f, 0.2f, 0.3f), QVector3D(-0.1f, 0.0f, 0.0f) };
    FluidParameters parameters;
    parameters.viscosity = 20.0f;
    parameters.stiffness = 5000.0f;
    parameters.surfaceTension = 0.3f;
    parameters.maxTimeStep = 0.01f;
    parameters.restDensity = 998.29f;
    parameters.gravity = QVector3D(0.0f, -9.81f, 0.0f);
    SPH fluid(parameters, PlacedShape(&cube, QMatrix4x4()), start, 1.5f);
    // The particles start where they are told, sharing the volume's mass.
    ASSERT_EQ(fluid.particleStore().count(), 2);
    EXPECT_EQ(fluid.particleStore()[0].position, start[0]);
    EXPECT_EQ(fluid.particleStore()[1].position, start[1]);
    // The two particles share 1.5 * 998.29 = 1497.435, so each carries about 748.72.
    EXPECT_EQ(fluid.particleStore()[1].mass, 1.5f * 998.29f / 2.0f);
    EXPECT_EQ(fluid.parameters().viscosity, 20.0f);
    EXPECT_EQ(fluid.parameters().stiffness, 5000.0f);
    EXPECT_EQ(fluid.parameters().surfaceTension, 0.3f);
    EXPECT_EQ(fluid.maxTimeStep(), 0.01f);
    EXPECT_EQ(fluid.restDensity(), 998.29f);
    EXPECT_EQ(fluid.gravity(), QVector3D(0.0f, -9.81f, 0.0f));
    // The address is compared, not the form: the fluid refers to the caller's shape, which must
    // therefore outlive it.
    EXPECT_EQ(fluid.placedContainer().shape(), &cube);
    EXPECT_TRUE(fluid.frame().isIdentity());
}
