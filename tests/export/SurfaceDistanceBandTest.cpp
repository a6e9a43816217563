#include "export/SurfaceDistanceBand.h"

#include "tests/support/ScopedThreadCount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

// Distances from voxel centres to triangle soups, in index space, against
// distances worked out by hand and against a plain search over every
// triangle.

namespace {

using Point = std::array<double, 3>;

// The measured squared distance at a voxel, or infinity outside the box.
float measuredAt(const SurfaceDistanceBand& band, int x, int y, int z)
{
    const int* lower = band.lowerCorner();
    const int* size = band.size();
    const int at[3] = { x - lower[0], y - lower[1], z - lower[2] };
    for (int a = 0; a < 3; ++a)
        if (at[a] < 0 || at[a] >= size[a])
            return std::numeric_limits<float>::infinity();
    return band.squaredDistances()[(size_t(at[0]) * size_t(size[1]) + size_t(at[1])) * size_t(size[2]) + size_t(at[2])];
}

double dot(const Point& u, const Point& v)
{
    return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
}

Point minus(const Point& u, const Point& v)
{
    return { u[0] - v[0], u[1] - v[1], u[2] - v[2] };
}

// The nearest point of triangle abc to p, by the triangle's Voronoi regions
// (vertices, edges, face), in double precision.
Point nearestOnTriangle(const Point& p, const Point& a, const Point& b, const Point& c)
{
    auto along = [](const Point& from, const Point& d, double s) {
        return Point { from[0] + s * d[0], from[1] + s * d[1], from[2] + s * d[2] };
    };
    const Point ab = minus(b, a), ac = minus(c, a), ap = minus(p, a);
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    const Point bp = minus(p, b);
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return along(a, ab, d1 / (d1 - d3));
    const Point cp = minus(p, c);
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return along(a, ac, d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
        return along(b, minus(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const double denominator = 1.0 / (va + vb + vc);
    const Point onAb = along(a, ab, vb * denominator);
    return along(onAb, ac, vc * denominator);
}

double nearestSquared(const std::vector<float>& soup, const Point& p)
{
    double best = std::numeric_limits<double>::infinity();
    for (size_t t = 0; t + 9 <= soup.size(); t += 9) {
        const Point a = { soup[t], soup[t + 1], soup[t + 2] };
        const Point b = { soup[t + 3], soup[t + 4], soup[t + 5] };
        const Point c = { soup[t + 6], soup[t + 7], soup[t + 8] };
        const Point d = minus(p, nearestOnTriangle(p, a, b, c));
        best = std::min(best, dot(d, d));
    }
    return best;
}

struct DistanceCase
{
    std::vector<float> soup;
    int x, y, z;
    float expected; // squared distance, or infinity: at or beyond the band
};

} // namespace

TEST(SurfaceDistanceBand, DistancesWorkedOutByHand)
{
    // Triangle (0,0,0) (4,0,0) (0,4,0) in the plane z = 0; a second one over
    // it at z = 3; a triangle shrunk to the point (2,2,2); a sliver along
    // the x axis from 0 to 4.
    const std::vector<float> floor = { 0, 0, 0, 4, 0, 0, 0, 4, 0 };
    std::vector<float> twoFloors = floor;
    twoFloors.insert(twoFloors.end(), { 0, 0, 3, 4, 0, 3, 0, 4, 3 });
    const std::vector<float> point = { 2, 2, 2, 2, 2, 2, 2, 2, 2 };
    const std::vector<float> sliver = { 0, 0, 0, 4, 0, 0, 2, 0, 0 };
    const float beyond = std::numeric_limits<float>::infinity();
    const DistanceCase cases[] = {
        { floor, 1, 1, 0, 0.0f },   // on the face
        { floor, 1, 1, -1, 1.0f },  // straight below the face: 1^2
        { floor, 1, 1, 2, 4.0f },   // above the face, two voxels out: 2^2
        { floor, 2, 2, 1, 1.0f },   // over the long edge's midpoint (2,2,0)
        { floor, 3, 3, 0, 2.0f },   // beside the long edge x + y = 4: (|3 + 3 - 4| / sqrt 2)^2
        { floor, 2, -2, 1, 5.0f },  // nearest the edge y = 0 at (2,0,0): 2^2 + 1^2
        { floor, 6, 0, 0, 4.0f },   // past the corner (4,0,0): 2^2
        { floor, -1, -1, 0, 2.0f }, // past the corner (0,0,0): 1 + 1
        { floor, -2, -2, 0, 8.0f }, // the same, farther: 4 + 4
        { floor, 1, 1, 4, beyond }, // 4 voxels out
        { floor, -3, -3, 0, beyond }, // sqrt 18 out
        { twoFloors, 1, 1, 1, 1.0f }, // nearer the lower floor
        { twoFloors, 1, 1, 2, 1.0f }, // nearer the upper floor
        { twoFloors, 1, 1, 5, 4.0f }, // above the upper floor
        { point, 2, 2, 4, 4.0f },   // a triangle with no area: its point
        { point, 4, 4, 2, 8.0f },
        { sliver, 2, 1, 0, 1.0f },  // beside the sliver's middle
        { sliver, 6, 0, 0, 4.0f },  // past its end
    };
    for (size_t n = 0; n < sizeof cases / sizeof cases[0]; ++n) {
        const DistanceCase& c = cases[n];
        SurfaceDistanceBand band;
        band.measure(c.soup.data(), int(c.soup.size() / 9), 3.0f);
        const float measured = measuredAt(band, c.x, c.y, c.z);
        if (std::isinf(c.expected))
            EXPECT_GE(measured, 9.0f) << "case " << n;
        else
            EXPECT_FLOAT_EQ(measured, c.expected) << "case " << n;
    }
}

TEST(SurfaceDistanceBand, NeverTooNearExactWithinAVoxelAndTheSameOnAnyThreadCount)
{
    // Forty small triangles scattered in a box of 12 voxels.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(0.0f, 12.0f), spread(-1.5f, 1.5f);
    std::vector<float> soup;
    for (int t = 0; t < 40; ++t) {
        const float centre[3] = { place(random), place(random), place(random) };
        for (int corner = 0; corner < 3; ++corner)
            for (int a = 0; a < 3; ++a)
                soup.push_back(centre[a] + spread(random));
    }
    const float width = 3.0f;
    SurfaceDistanceBand band;
    std::vector<float> byThreads[2];
    for (int threads = 1; threads <= 2; ++threads) {
        ScopedThreadCount count(threads);
        band.measure(soup.data(), 40, width);
        byThreads[threads - 1] = band.squaredDistances();
    }
    EXPECT_TRUE(byThreads[0] == byThreads[1]);

    const int* lower = band.lowerCorner();
    const int* size = band.size();
    int inBand = 0, missed = 0;
    for (int x = lower[0]; x < lower[0] + size[0]; ++x)
        for (int y = lower[1]; y < lower[1] + size[1]; ++y)
            for (int z = lower[2]; z < lower[2] + size[2]; ++z) {
                const double truth = nearestSquared(soup, { double(x), double(y), double(z) });
                const double measured = measuredAt(band, x, y, z);
                ASSERT_GE(measured, truth * (1.0 - 1e-5) - 1e-5) << "voxel " << x << " " << y << " " << z;
                if (truth < 1.0) {
                    ASSERT_NEAR(measured, truth, 1e-4 * (1.0 + truth)) << "voxel " << x << " " << y << " " << z;
                }
                if (truth < double(width * width)) {
                    ++inBand;
                    missed += measured >= double(width * width);
                }
            }
    // Outside the exact voxel, a distance passed on from the neighbours may
    // come out a little long; almost every voxel of the band is found.
    EXPECT_GT(inBand, 1000);
    EXPECT_LT(missed * 100, inBand);
}

TEST(SurfaceDistanceBand, TrianglesThatAreNotFiniteAreLeftOut)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> soup = { nan, 0, 0, 1, 0, 0, 0, 1, 0 };
    SurfaceDistanceBand band;
    band.measure(soup.data(), 1, 3.0f);
    EXPECT_EQ(band.size()[0], 0);
    EXPECT_TRUE(band.squaredDistances().empty());

    // With a finite one beside it, that one alone: 2^2 above its face.
    soup.insert(soup.end(), { 0, 0, 0, 4, 0, 0, 0, 4, 0 });
    band.measure(soup.data(), 2, 3.0f);
    EXPECT_FLOAT_EQ(measuredAt(band, 1, 1, 2), 4.0f);
    EXPECT_EQ(band.lowerCorner()[0], -3); // floor(0 - 3)
}
