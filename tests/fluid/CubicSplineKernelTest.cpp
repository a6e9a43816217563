#include "fluid/CubicSplineKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

const double pi = 3.141592653589793;

// The integral of W over its ball, 4 pi int_0^h W(r) r^2 dr, by Simpson's
// rule on each of the two pieces (0 to h/2 and h/2 to h), where the
// integrand is a polynomial of degree 5.
double radialIntegral(const CubicSplineKernel& kernel, int intervals)
{
    const double h = kernel.supportRadius();
    double total = 0.0;
    for (int piece = 0; piece < 2; ++piece) {
        const double a = 0.5 * h * piece, step = 0.5 * h / intervals;
        double sum = 0.0;
        for (int i = 0; i <= intervals; ++i) {
            const double r = a + step * i;
            const double weight = (i == 0 || i == intervals) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
            sum += weight * double(kernel.value(float(r))) * r * r;
        }
        total += sum * step / 3.0;
    }
    return 4.0 * pi * total;
}

} // namespace

TEST(CubicSplineKernel, ValuesWorkedByHand)
{
    // h = 0.1: k = 8 / (pi 0.001) = 2546.4790895
    const CubicSplineKernel kernel(0.1f);
    struct Case { float r; double expected; };
    const Case cases[] = {
        { 0.0f, 2546.4790895 },             // k
        { 0.025f, 2546.4790895 * 0.71875 }, // q = 1/4: 6/64 - 6/16 + 1
        { 0.05f, 2546.4790895 * 0.25 },     // q = 1/2: both pieces give k / 4
        { 0.075f, 2546.4790895 * 0.03125 }, // q = 3/4: 2 (1/4)^3
        { 0.1f, 0.0 },                      // the edge of the support
        { 0.25f, 0.0 },                     // beyond it
    };
    EXPECT_FLOAT_EQ(kernel.coefficient(), 2546.4790895f);
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n)
        EXPECT_NEAR(kernel.value(cases[n].r), cases[n].expected, 2e-6 * 2546.48) << "case " << n;
}

TEST(CubicSplineKernel, IntegratesToOneOverItsSupport)
{
    const float radii[] = { 0.01f, 0.09f, 1.0f, 4.0f };
    for (size_t n = 0; n < sizeof(radii) / sizeof(radii[0]); ++n) {
        const CubicSplineKernel kernel(radii[n]);
        EXPECT_NEAR(radialIntegral(kernel, 2000), 1.0, 1e-6) << "h " << radii[n];
    }
}

TEST(CubicSplineKernel, LatticeSumsGiveTheIdentity)
{
    // Over a fine lattice, with an offset from the origin so that no point
    // is special: sum W dV -> 1 and sum x_a dW/dx_b dV -> -delta_ab (the
    // integral of x times the gradient, by parts).
    const float h = 0.2f;
    const CubicSplineKernel kernel(h);
    const double dx = h / 16.0, volume = dx * dx * dx;
    const QVector3D offset(0.31f * float(dx), 0.17f * float(dx), 0.73f * float(dx));
    double sum = 0.0, moment[3][3] = {};
    for (int i = -17; i <= 17; ++i)
        for (int j = -17; j <= 17; ++j)
            for (int k = -17; k <= 17; ++k) {
                const QVector3D x = QVector3D(float(i * dx), float(j * dx), float(k * dx)) + offset;
                sum += double(kernel.value(x)) * volume;
                const QVector3D g = kernel.gradient(x);
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b)
                        moment[a][b] += double(x[a]) * double(g[b]) * volume;
            }
    EXPECT_NEAR(sum, 1.0, 1e-3);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR(moment[a][b], a == b ? -1.0 : 0.0, 2e-3) << "a " << a << " b " << b;
}

TEST(CubicSplineKernel, GradientMatchesCentralDifferences)
{
    // Points across the support, both pieces and near their seam, from a
    // fixed seed; the step is a thousandth of h, in float as the kernel is.
    const float h = 0.1f;
    const CubicSplineKernel kernel(h);
    // The largest |dW/dr| is l / h * 1/3 at q = 1/3: 48 / (pi h^4) / 3.
    const double largest = 48.0 / (pi * 1e-4) / 3.0;
    std::mt19937 generator(2012);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int n = 0; n < 200; ++n) {
        QVector3D x;
        do
            x = QVector3D(unit(generator), unit(generator), unit(generator)) * h;
        while (x.length() >= 0.99f * h || x.length() < 0.01f * h);
        if (n < 20) // around the seam at q = 1/2
            x = x.normalized() * (0.5f * h + (float(n) - 10.0f) * 0.002f * h);
        const float step = 1e-3f * h;
        const QVector3D g = kernel.gradient(x);
        for (int a = 0; a < 3; ++a) {
            QVector3D ahead = x, behind = x;
            ahead[a] += step;
            behind[a] -= step;
            const double difference = (double(kernel.value(ahead)) - double(kernel.value(behind)))
                                      / (double(ahead[a]) - double(behind[a]));
            EXPECT_NEAR(g[a], difference, 1e-3 * largest) << "point " << n << " axis " << a;
        }
    }
}

TEST(CubicSplineKernel, GradientVanishesAtTheCentreAndBeyondTheSupport)
{
    const CubicSplineKernel kernel(0.5f);
    const QVector3D points[] = { QVector3D(), QVector3D(0.5f, 0.0f, 0.0f), QVector3D(0.3f, 0.3f, 0.3f),
                                 QVector3D(0.0f, -7.0f, 0.0f) };
    for (size_t n = 0; n < sizeof(points) / sizeof(points[0]); ++n)
        EXPECT_EQ(kernel.gradient(points[n]), QVector3D()) << "point " << n;
}
