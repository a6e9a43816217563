#include "render/WireframeEdges.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// A position's three floats as bits, -0 taken as +0: corners that a mesh
// repeats are copies of one another, so equal bits find them.
struct PositionKey
{
    std::uint32_t bits[3];

    explicit PositionKey(const QVector3D& p)
    {
        for (int a = 0; a < 3; ++a) {
            const float value = p[a] + 0.0f;
            std::memcpy(&bits[a], &value, sizeof(float));
        }
    }
    bool operator==(const PositionKey& other) const
    {
        return bits[0] == other.bits[0] && bits[1] == other.bits[1] && bits[2] == other.bits[2];
    }
};

struct PositionHash
{
    size_t operator()(const PositionKey& key) const
    {
        const std::uint64_t h = (std::uint64_t(key.bits[0]) * 73856093u) ^ (std::uint64_t(key.bits[1]) * 19349663u)
            ^ (std::uint64_t(key.bits[2]) * 83492791u);
        return size_t(h);
    }
};

struct PairHash
{
    size_t operator()(const std::pair<unsigned, unsigned>& edge) const
    {
        return size_t((std::uint64_t(edge.first) << 32) | edge.second);
    }
};

// The triangles along one edge, in the order they were met.
struct Edge
{
    unsigned from = 0;
    unsigned to = 0;
    int count = 0;
    QVector3D normalSum;
    QVector3D first;
    QVector3D second;
};

} // namespace

WireframeEdges::WireframeEdges(const MeshData& mesh)
{
    // Corners joined by position.
    std::unordered_map<PositionKey, unsigned, PositionHash> joined;
    std::vector<unsigned> corner(size_t(mesh.vertices.size()));
    std::vector<QVector3D> points;
    for (int v = 0; v < mesh.vertices.size(); ++v) {
        const auto found = joined.emplace(PositionKey(mesh.vertices[v]), unsigned(points.size()));
        if (found.second)
            points.push_back(mesh.vertices[v]);
        corner[size_t(v)] = found.first->second;
    }

    // Every edge of every triangle that has an area, in the order first met
    // so that the lines come out the same way each time.
    const bool hasNormals = mesh.normals.size() == mesh.vertices.size();
    std::unordered_map<std::pair<unsigned, unsigned>, size_t, PairHash> index;
    std::vector<Edge> edges;
    for (int t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const unsigned v[3] = { mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2] };
        const unsigned c[3] = { corner[v[0]], corner[v[1]], corner[v[2]] };
        const QVector3D& a = points[c[0]];
        QVector3D normal = QVector3D::crossProduct(points[c[1]] - a, points[c[2]] - a);
        if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0] || !(normal.length() > 0.0f))
            continue;
        normal.normalize();
        // Outward is where the drawn normals point, whichever way the
        // triangle is wound.
        if (hasNormals
            && QVector3D::dotProduct(normal, mesh.normals[int(v[0])] + mesh.normals[int(v[1])] + mesh.normals[int(v[2])])
                < 0.0f)
            normal = -normal;
        for (int k = 0; k < 3; ++k) {
            const unsigned p = c[k], q = c[(k + 1) % 3];
            const std::pair<unsigned, unsigned> key = p < q ? std::make_pair(p, q) : std::make_pair(q, p);
            const auto found = index.emplace(key, edges.size());
            if (found.second) {
                edges.emplace_back();
                edges.back().from = key.first;
                edges.back().to = key.second;
            }
            Edge& edge = edges[found.first->second];
            if (edge.count == 0)
                edge.first = normal;
            else if (edge.count == 1)
                edge.second = normal;
            edge.normalSum += normal;
            ++edge.count;
        }
    }

    // An edge between two triangles of one plane is a diagonal of a flat
    // face; every other edge is drawn: where the surface bends, a hole's
    // rim, and where more than two triangles meet.
    const float flatCosine = float(std::cos(double(flatDegrees) * M_PI / 180.0));
    for (const Edge& edge : edges) {
        if (edge.count == 2 && QVector3D::dotProduct(edge.first, edge.second) >= flatCosine)
            continue;
        const float length = edge.normalSum.length();
        const QVector3D normal = length > 1e-6f ? edge.normalSum / length : QVector3D();
        lineEnds << points[edge.from] << points[edge.to];
        lineNormals << normal << normal;
    }
}
