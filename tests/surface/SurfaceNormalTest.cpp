#include "surface/SurfacePolygonizer.h"

#include <gtest/gtest.h>

#include <QVector3D>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// The polygoniser normalises its normals in bulk, several at a time, instead
// of calling QVector3D::normalize on each. The result must be Qt's to the
// last bit for every vector, including those that normalize leaves alone
// (squared length within 1e-12 of 1 or of 0) and non-finite ones.

namespace {

// Normalises `input` in bulk, also in batches of every size from 1 to 9 so
// that the vectors that do not fill a group of four are covered, and
// compares each result with QVector3D::normalize.
void expectQtBits(const std::vector<QVector3D>& input, const char* what)
{
    for (int batch : { 0, 1, 2, 3, 5, 6, 7, 9 }) {
        std::vector<QVector3D> bulk = input;
        const int count = int(bulk.size());
        const int step = batch == 0 ? count : batch;
        for (int first = 0; first < count; first += step)
            SurfacePolygonizer::normalizeNormals(bulk.data() + first, std::min(step, count - first));
        int mismatches = 0;
        for (int n = 0; n < count; ++n) {
            QVector3D expected = input[size_t(n)];
            expected.normalize();
            if (std::memcmp(&expected, &bulk[size_t(n)], sizeof expected) != 0 && ++mismatches <= 3)
                ADD_FAILURE() << what << ", batch " << batch << ", vector " << n << " (" << input[size_t(n)].x()
                              << ", " << input[size_t(n)].y() << ", " << input[size_t(n)].z() << "): "
                              << bulk[size_t(n)].x() << " " << bulk[size_t(n)].y() << " " << bulk[size_t(n)].z()
                              << " instead of " << expected.x() << " " << expected.y() << " " << expected.z();
        }
        EXPECT_EQ(mismatches, 0) << what << ", batch " << batch;
    }
}

} // namespace

TEST(SurfaceNormals, BulkNormalisationMatchesQtOnRandomVectors)
{
    // Components of every magnitude from 1e-30 to 1e30, either sign, and
    // some zeros; also vectors of ordinary length as the gradients are.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> exponent(-30.0, 30.0);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<QVector3D> wide, ordinary;
    for (int n = 0; n < 200000; ++n) {
        float c[3];
        for (float& v : c) {
            v = float(std::pow(10.0, exponent(rng))) * (rng() % 2 ? 1.0f : -1.0f);
            if (rng() % 16 == 0)
                v = 0.0f;
        }
        wide.emplace_back(c[0], c[1], c[2]);
        ordinary.emplace_back(unit(rng) * 0.02f, unit(rng) * 0.02f, unit(rng) * 0.02f);
    }
    expectQtBits(wide, "components of every magnitude");
    expectQtBits(ordinary, "gradient-sized vectors");
}

TEST(SurfaceNormals, BulkNormalisationMatchesQtAtTheEdges)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    std::vector<QVector3D> edges = {
        { 0, 0, 0 }, { -0.0f, 0, -0.0f }, { 1, 0, 0 }, { 0, -1, 0 }, { 0.6f, 0.8f, 0 },
        { 1e-6f, 0, 0 }, { 1e-6f, 1e-7f, 0 }, { 9.9e-7f, 0, 0 }, { 1.01e-6f, 0, 0 }, { tiny, tiny, tiny },
        { 1e-20f, -1e-20f, 1e-20f }, { 3e38f, 3e38f, 3e38f }, { inf, 0, 0 }, { inf, -inf, 1 },
        { nan, 0, 0 }, { 1, nan, 1 }, { nan, nan, nan }, { 2, 3, 4 }, { -7e-3f, 2e-3f, 1e-9f },
    };
    // Lengths a few float steps on either side of 1, in every direction,
    // where the 1e-12 test decides whether Qt leaves the vector alone.
    std::mt19937 rng(5);
    std::normal_distribution<float> normal;
    for (int n = 0; n < 20000; ++n) {
        QVector3D v(normal(rng), normal(rng), normal(rng));
        v.normalize();
        const float scale = 1.0f + float(int(rng() % 41) - 20) * std::numeric_limits<float>::epsilon() / 8;
        edges.push_back(v * scale);
        // And lengths whose square lies near 1e-12.
        edges.push_back(v * (1e-6f * (0.999f + 0.002f * float(rng() % 1001) / 1000.0f)));
    }
    // A unit axis with a small sideways part s: the squared length exceeds
    // 1 by s^2, from 1e-16 to 1.6e-11, on both sides of 1e-12 (in floats,
    // normalising these changes no bit either way); and vectors of length s
    // themselves, whose squares cross 1e-12, where it does.
    for (int m = 1; m <= 400; ++m) {
        const float s = float(m) * 1e-8f;
        edges.push_back(QVector3D(1, s, 0));
        edges.push_back(QVector3D(-s, 0, -1));
        edges.push_back(QVector3D(s, 0, 0));
        edges.push_back(QVector3D(0, -s, s));
    }
    expectQtBits(edges, "edge cases");
}
