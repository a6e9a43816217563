/*
 * Checks the scalar field SurfaceField derives from a fluid's particles: the poly6 density sum
 * over rho0 = 998.29, less 0.7, so that positive values lie inside the liquid. The early tests
 * isolate one particle by parking the rest in a corner, then compare value and gradient with
 * closed forms. A later test compares a stepped fluid with a direct sum over the whole particle
 * store. The last two pass the field to SurfacePolygonizer and examine the vertices it produces.
 * Each test builds its own container and fluid, so they can run in any order.
 */
#include "FluidTestSupport.h"

#include "Geometry/Cube.h"
#include "Geometry/Sphere.h"
#include "fluid/SurfaceField.h"
#include "surface/SurfacePolygonizer.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <random>

namespace {

const QVector3D parking(-0.6f, -0.6f, -0.6f);

// Cube-scene particles (3000 sharing 1.5 rho0), all but the first parked in
// the corner of the fluid box, far out of reach of the middle.
std::unique_ptr<SPH> loneCubeParticle(Cube* cube, const QVector3D& position)
{
    auto fluid = makeFluid(cube);
    // Starts at 1 because particle 0 is the lone one, placed after the loop.
    for (int i = 1; i < fluid->particleStore().count(); ++i)
        fluid->placeParticle(i, parking, QVector3D(0, 0, 0));
    fluid->placeParticle(0, position, QVector3D(0, 0, 0));
    return fluid;
}

} // namespace

TEST(SurfaceField, FarFromEveryParticleIsMinusSevenTenths)
{
    // Declared before the fluid, which is built from its address, so that the container is
    // destroyed last.
    Cube cube;
    const auto fluid = loneCubeParticle(&cube, QVector3D(0.2f, 0.2f, 0.2f));
    // The peak 2149.083 = 315 / (64 pi h^3) gives h = 0.09, so the second point, 0.1 from the
    // particle, is only just out of reach.
    const QVector3D points[] = { { 0.0f, 0.0f, 0.0f }, { 0.2f, 0.2f, 0.3f }, { 0.6f, 0.6f, 0.6f }, { -0.4f, 0.1f, 0.5f } };
    for (size_t n = 0; n < sizeof(points) / sizeof(points[0]); ++n) {
        // Starting values that differ from the expected ones show that evaluate overwrites both
        // outputs even when no particle contributes.
        float value = 1.0f;
        QVector3D gradient(1, 2, 3);
        SurfaceField(*fluid).evaluate(points[n], value, gradient);
        // Exact equality holds because nothing is added to the offset, so there is no rounding to
        // allow for.
        EXPECT_EQ(value, -0.7f) << "point " << n;
        EXPECT_EQ(gradient, QVector3D(0, 0, 0)) << "point " << n;
    }
}

TEST(SurfaceField, AtALoneParticleTheValueIsItsKernelPeak)
{
    Cube cube;
    const QVector3D at(0.1f, -0.05f, 0.2f);
    const auto fluid = loneCubeParticle(&cube, at);
    float value = 0.0f;
    QVector3D gradient(1, 1, 1);
    SurfaceField(*fluid).evaluate(at, value, gradient);
    // m W(0) / rho0 - 0.7 = 0.49914497 2149.0830 / 998.29 - 0.7 = 1072.7040 / 998.29 - 0.7 = 0.3745415
    EXPECT_NEAR(value, 0.3745415, 1e-6);
    EXPECT_GT(value, 0.0f);
    // The offset r is zero here, and each gradient term is proportional to r.
    EXPECT_EQ(gradient, QVector3D(0, 0, 0));
}

TEST(SurfaceField, ParticleExactlyHAwayContributesNothing)
{
    Cube cube;
    // At the origin, point minus particle is exact; any other centre could round the offset to
    // just under h.
    const auto fluid = loneCubeParticle(&cube, QVector3D(0.0f, 0.0f, 0.0f));
    const float h = fluid->smoothingLength();
    // The offset is exactly h on one axis, so r^2 = h^2 to the last bit.
    const QVector3D points[] = { { h, 0, 0 }, { 0, -h, 0 }, { 0, 0, h } };
    for (size_t n = 0; n < sizeof(points) / sizeof(points[0]); ++n) {
        float value = 0.0f;
        QVector3D gradient(1, 1, 1);
        SurfaceField(*fluid).evaluate(points[n], value, gradient);
        EXPECT_EQ(value, -0.7f) << "point " << n;
        EXPECT_EQ(gradient, QVector3D(0, 0, 0)) << "point " << n;
    }
    // Just inside h it counts.
    float value = 0.0f;
    QVector3D gradient;
    SurfaceField(*fluid).evaluate(QVector3D(h * 0.9f, 0, 0), value, gradient);
    // At 0.9 h the kernel falls to (1 - 0.81)^3 = 0.00686 of its peak, so the value is about
    // 1.0745 * 0.00686 - 0.7 = -0.6926.
    EXPECT_GT(value, -0.7f);
}

TEST(SurfaceField, GradientPointsFromTheParticleTowardsThePoint)
{
    Cube cube;
    const QVector3D centre(0.05f, 0.1f, -0.1f);
    const auto fluid = loneCubeParticle(&cube, centre);
    const float h = fluid->smoothingLength();
    // Each has unit length, e.g. 0.2304 + 0.36 + 0.4096 = 1, so the sample distance is fraction *
    // h and the dot product below should be 1.
    const QVector3D directions[] = { { 1, 0, 0 }, { 0, -1, 0 }, { 0.6f, 0.8f, 0 }, { -0.48f, 0.6f, -0.64f } };
    float peak = 0.0f;
    QVector3D unused;
    SurfaceField(*fluid).evaluate(centre, peak, unused);
    for (size_t n = 0; n < sizeof(directions) / sizeof(directions[0]); ++n) {
        const QVector3D& u = directions[n];
        // The fractions stay off 0 and 1, where the gradient vanishes and has no direction to
        // compare.
        for (const float fraction : { 0.2f, 0.5f, 0.9f }) {
            float value = 0.0f;
            QVector3D gradient;
            // The value falls with distance, yet the gradient is expected to point outwards: it is
            // the negated slope, usable as an outward normal.
            SurfaceField(*fluid).evaluate(centre + fraction * h * u, value, gradient);
            // 3 c6 (h^2 - r^2)^2 r / rho0: a positive multiple of u
            const QVector3D unit = gradient.normalized();
            EXPECT_NEAR(QVector3D::dotProduct(unit, u), 1.0f, 1e-5f) << "direction " << n << " at " << fraction;
            EXPECT_LT(value, peak) << "direction " << n << " at " << fraction;
            const double r = fraction * h;
            const double expectedLength = 3.0 * fluid->kernels().poly6Coefficient() * std::pow(double(h) * h - r * r, 2) * r / 998.29;
            EXPECT_NEAR(gradient.length(), expectedLength, 1e-4 * expectedLength) << "direction " << n << " at " << fraction;
        }
    }
}

TEST(SurfaceField, MatchesAllParticlesSumAnywhereInTheBox)
{
    Sphere sphere;
    FluidSetup setup;
    setup.fluidVolume = 0.5f;
    const auto fluid = makeFluid(&sphere, setup);
    // Stepping first moves the particles out of their starting arrangement.
    for (int s = 0; s < 10; ++s)
        fluid->step(0.01f);
    const ParticleStore& store = fluid->particleStore();
    const float h2 = fluid->kernels().smoothingLengthSquared();
    // The fixed seed repeats the same points on each run, so a reported point number can be
    // reproduced.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-0.6f, 0.6f);
    int inside = 0;
    for (int n = 0; n < 400; ++n) {
        const QVector3D point(coordinate(random), coordinate(random), coordinate(random));
        // scale sums the magnitudes of the gradient terms. Opposite terms can cancel in g, so a
        // tolerance relative to g itself would be too tight.
        double value = 0.0, scale = 0.0;
        QVector3D gradient;
        double g[3] = { 0, 0, 0 };
        for (int j = 0; j < store.count(); ++j) {
            const QVector3D r = point - store[j].position;
            const float r2 = r.lengthSquared();
            // Strict, as in the test at exactly h: a particle at r^2 = h^2 is left out.
            if (!(h2 > r2))
                continue;
            const double d = double(h2) - r2;
            value += double(store[j].mass) * fluid->kernels().poly6Coefficient() * d * d * d;
            for (int a = 0; a < 3; ++a) {
                g[a] += 3.0 * fluid->kernels().poly6Coefficient() * d * d * r[a];
                scale += 3.0 * fluid->kernels().poly6Coefficient() * d * d * std::fabs(r[a]);
            }
        }
        float actual = 0.0f;
        SurfaceField(*fluid).evaluate(point, actual, gradient);
        EXPECT_NEAR(actual, value / 998.29 - 0.7, 1e-5 * (1.0 + value / 998.29)) << "point " << n;
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(gradient[a], g[a] / 998.29, 1e-5 * scale / 998.29 + 1e-9) << "point " << n << " axis " << a;
        inside += actual > 0.0f;
    }
    // Guards against a comparison made almost entirely in empty space, where both sides are
    // trivially -0.7.
    EXPECT_GT(inside, 20);
}

TEST(SurfaceField, LoneParticleGivesAClosedSurfaceAroundIt)
{
    Cube cube;
    const QVector3D centre(0.0f, 0.0f, 0.0f);
    const auto fluid = loneCubeParticle(&cube, centre);
    SurfacePolygonizer polygonizer(fluid->fluidBounds(), 30, 30, 30);
    polygonizer.extractSurface(SurfaceField(*fluid));
    ASSERT_GT(polygonizer.vertexCount(), 0);
    // Vertices are stored as separate triangles, three apiece.
    EXPECT_EQ(polygonizer.vertexCount() % 3, 0);
    // Every vertex lies within h of the particle or near the parked ones,
    // and its normal points away from the particle it surrounds.
    for (int v = 0; v < polygonizer.vertexCount(); ++v) {
        const QVector3D& p = polygonizer.vertices()[v];
        // This cannot hide the lone particle's surface: the parked ones are 0.6 * sqrt(3) = 1.04
        // away, against 2 h = 0.18.
        if ((p - parking).length() < 2.0f * fluid->smoothingLength())
            continue;
        ASSERT_LT((p - centre).length(), fluid->smoothingLength()) << "vertex " << v;
        // The field crosses zero where 1.0745 (1 - q^2)^3 = 0.7, at q = r / h of about 0.365, well
        // off the centre, so p - centre has a usable direction.
        ASSERT_GT(QVector3D::dotProduct(polygonizer.normals()[v], p - centre), 0.0f) << "vertex " << v;
    }
}

TEST(SurfaceField, FluidWithoutParticlesHasNoSurface)
{
    Cube cube;
    FluidSetup setup;
    // With no particles to sum, the field has no positive region and so no zero crossing to
    // polygonize.
    setup.particleCount = 0;
    const auto fluid = makeFluid(&cube, setup);
    SurfacePolygonizer polygonizer(fluid->fluidBounds(), 30, 30, 30);
    polygonizer.extractSurface(SurfaceField(*fluid));
    EXPECT_EQ(polygonizer.vertexCount(), 0);
}
