#include "surface/SurfacePolygonizer.h"
#include "tests/surface/SurfaceTestFields.h"

#include "tests/support/ScopedThreadCount.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <utility>
#include <vector>

namespace {

BoundingBox fluidBox() { return BoundingBox(QVector3D(-0.6f, -0.6f, -0.6f), QVector3D(0.6f, 0.6f, 0.6f)); }

// Gives coincident vertices (within `tolerance` on every axis) one id.
// Cut points of one edge come out of different tetrahedra and directions,
// so they agree only up to rounding.
std::vector<int> mergeVertices(const QVector<QVector3D>& vertices, int count, float tolerance)
{
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return vertices[a].x() < vertices[b].x(); });
    std::vector<int> id(count, -1);
    for (int s = 0; s < count; ++s) {
        const QVector3D v = vertices[order[s]];
        id[order[s]] = order[s];
        for (int r = s - 1; r >= 0 && v.x() - vertices[order[r]].x() <= tolerance; --r) {
            const QVector3D w = vertices[order[r]];
            if (std::fabs(v.y() - w.y()) <= tolerance && std::fabs(v.z() - w.z()) <= tolerance) {
                id[order[s]] = id[order[r]];
                break;
            }
        }
    }
    return id;
}

struct BallCase {
    QVector3D centre;
    float radius;
};

const BallCase balls[] = {
    {QVector3D(0, 0, 0), 0.3f},
    {QVector3D(0.013f, -0.021f, 0.007f), 0.3f},
    {QVector3D(0.1f, 0.05f, -0.08f), 0.25f},
    {QVector3D(-0.2f, 0.17f, 0.11f), 0.33f},
};

} // namespace

TEST(SurfaceBall, VerticesLieOnTheSphereWithOutwardNormals)
{
    for (size_t c = 0; c < sizeof balls / sizeof balls[0]; ++c) {
        const BallField ball(balls[c].centre, balls[c].radius);
        SurfacePolygonizer grid(fluidBox(), 30, 30, 30);
        grid.extractSurface(ball);
        const float cell = grid.cellSize().x();
        // The sphere's area over a cell face's area: at least one triangle each.
        ASSERT_GT(grid.vertexCount(), 3 * int(4 * M_PI * ball.radius * ball.radius / (cell * cell))) << "ball " << c;
        ASSERT_EQ(grid.vertexCount() % 3, 0);
        for (int k = 0; k < grid.vertexCount(); ++k) {
            const QVector3D r = grid.vertices()[k] - ball.centre;
            // A chord of a cell diagonal (0.07) sags at most 0.07^2 / (8 * 0.25) below the sphere.
            ASSERT_NEAR(r.length(), ball.radius, 0.1f * cell) << "ball " << c << ", vertex " << k;
            // The gradient is affine, so the interpolated one is exactly the
            // radius vector of the cut point, up to rounding.
            const QVector3D outward = r.normalized();
            const QVector3D n = grid.normals()[k];
            ASSERT_NEAR(n.x(), outward.x(), 1e-5f) << "ball " << c << ", vertex " << k;
            ASSERT_NEAR(n.y(), outward.y(), 1e-5f) << "ball " << c << ", vertex " << k;
            ASSERT_NEAR(n.z(), outward.z(), 1e-5f) << "ball " << c << ", vertex " << k;
        }
    }
}

TEST(SurfaceBall, SurfaceIsClosedWithTheTopologyOfASphere)
{
    for (size_t c = 0; c < sizeof balls / sizeof balls[0]; ++c) {
        const BallField ball(balls[c].centre, balls[c].radius);
        SurfacePolygonizer grid(fluidBox(), 30, 30, 30);
        grid.extractSurface(ball);
        const int count = grid.vertexCount();
        const std::vector<int> id = mergeVertices(grid.vertices(), count, 1e-5f);

        // Every edge of a closed surface borders exactly two triangles.
        // Triangles that collapse after merging have no area and take no
        // part; a generic sphere should not produce any.
        std::map<std::pair<int, int>, int> edges;
        int faces = 0, degenerate = 0;
        for (int t = 0; t < count; t += 3) {
            const int a = id[t], b = id[t + 1], d = id[t + 2];
            if (a == b || b == d || a == d) {
                ++degenerate;
                continue;
            }
            ++faces;
            for (auto e : {std::make_pair(a, b), std::make_pair(b, d), std::make_pair(d, a)})
                ++edges[std::minmax(e.first, e.second)];
        }
        EXPECT_EQ(degenerate, 0) << "ball " << c;
        int badEdges = 0;
        for (const auto& e : edges)
            badEdges += e.second != 2;
        EXPECT_EQ(badEdges, 0) << "ball " << c;

        // Euler characteristic V - E + F = 2 for a sphere: one piece, no holes.
        std::set<int> used;
        for (const auto& e : edges) {
            used.insert(e.first.first);
            used.insert(e.first.second);
        }
        EXPECT_EQ(int(used.size()) - int(edges.size()) + faces, 2) << "ball " << c;
    }
}

TEST(SurfaceBall, OutputDoesNotDependOnTheThreadCount)
{
    const BallField ball(QVector3D(0.013f, -0.021f, 0.007f), 0.3f);
    ScopedThreadCount threads(1);
    SurfacePolygonizer single(fluidBox(), 30, 30, 30);
    single.extractSurface(ball);
    threads.set(2);
    SurfacePolygonizer pair(fluidBox(), 30, 30, 30);
    pair.extractSurface(ball);
    // A second pass over the same field repeats the first exactly.
    pair.extractSurface(ball);

    ASSERT_GT(single.vertexCount(), 0);
    ASSERT_EQ(pair.vertexCount(), single.vertexCount());
    EXPECT_EQ(pair.nodeValues(), single.nodeValues());
    EXPECT_EQ(pair.nodeGradients(), single.nodeGradients());
    for (int k = 0; k < single.vertexCount(); ++k) {
        ASSERT_EQ(pair.vertices()[k], single.vertices()[k]) << "vertex " << k;
        ASSERT_EQ(pair.normals()[k], single.normals()[k]) << "normal " << k;
    }
}
