/*
 * Generates closed triangle meshes from a handful of numbers. A sphere is a half circle of profile
 * points handed to revolve(), which turns a profile into rings of vertices and stitches
 * neighbouring rings together; the cube is built separately from six square lattices. In both,
 * neighbouring triangles share vertex indices instead of repeating positions, and that keeps the
 * surface closed. Nothing is kept between calls, and unusable arguments end the program through
 * qFatal().
 */
#include "Geometry/MeshBuilder.h"

#include <QtGlobal>

#include <array>
#include <cmath>
#include <map>

TriangleMesh MeshBuilder::revolve(const std::vector<QPointF>& profile, int segments)
{
    const size_t n = profile.size();
    // The ends are compared with exactly zero because each becomes a single vertex on the axis,
    // whatever its radius.
    if (n < 3 || segments < 3 || profile.front().x() != 0.0 || profile.back().x() != 0.0)
        qFatal("MeshBuilder::revolve: the profile must run from the axis to the axis");
    // The negated test refuses a NaN radius along with zero and negative ones.
    for (size_t i = 1; i + 1 < n; ++i)
        if (!(profile[i].x() > 0.0))
            qFatal("MeshBuilder::revolve: only the profile's ends lie on the axis");

    TriangleMesh mesh;
    // The first vertex of each profile point: its axis vertex, or its ring.
    std::vector<unsigned int> first(n);
    for (size_t i = 0; i < n; ++i) {
        // An end adds one vertex and a ring adds `segments`: four points with 8 segments start at
        // 0, 1, 9 and 17, for 18 vertices.
        first[i] = unsigned(mesh.vertices.size());
        const double r = profile[i].x();
        const double y = profile[i].y();
        if (i == 0 || i + 1 == n) {
            mesh.vertices.emplace_back(0.0f, float(y), 0.0f);
            continue;
        }
        for (int j = 0; j < segments; ++j) {
            const double theta = 2.0 * M_PI * j / segments;
            mesh.vertices.emplace_back(float(r * std::cos(theta)), float(y), float(r * std::sin(theta)));
        }
    }

    // With the profile running upwards, a corner on ring j, the one above
    // it and the next one on that upper ring run counter-clockwise seen
    // from outside.
    const unsigned int m = unsigned(segments);
    // Each step makes one triangle at either end and two per band between rings, 2(n - 2) in all.
    // After the last step b wraps to 0, so the seam reuses the ring's first vertices.
    for (int j = 0; j < segments; ++j) {
        const unsigned int a = unsigned(j), b = (unsigned(j) + 1) % m;
        mesh.triangles.push_back({ first[0], first[1] + a, first[1] + b });
        for (size_t i = 1; i + 2 < n; ++i) {
            const unsigned int lower = first[i], upper = first[i + 1];
            mesh.triangles.push_back({ lower + a, upper + a, upper + b });
            mesh.triangles.push_back({ lower + a, upper + b, lower + b });
        }
        mesh.triangles.push_back({ first[n - 2] + a, first[n - 1], first[n - 2] + b });
    }
    // A profile run downwards encloses its solid the other way round.
    if (mesh.signedVolume() < 0.0)
        mesh.flip();
    return mesh;
}

TriangleMesh MeshBuilder::sphere(int rings, int segments)
{
    std::vector<QPointF> profile;
    // The poles are literal zeros, since sin(M_PI) comes out slightly above zero and revolve()
    // would refuse it.
    profile.emplace_back(0.0, -0.5);
    // Three rings lie 45, 90 and 135 degrees from the lower pole, at heights of about -0.354, 0
    // and 0.354.
    for (int i = 1; i <= rings; ++i) {
        const double phi = M_PI * i / (rings + 1);
        profile.emplace_back(0.5 * std::sin(phi), -0.5 * std::cos(phi));
    }
    profile.emplace_back(0.0, 0.5);
    return revolve(profile, segments);
}

TriangleMesh MeshBuilder::cube(int divisions)
{
    if (divisions < 1)
        qFatal("MeshBuilder::cube: at least one division per edge");
    TriangleMesh mesh;
    // Vertices are shared along the cube's edges through their lattice
    // coordinates.
    std::map<std::array<int, 3>, unsigned int> lattice;
    // Integer keys match exactly where faces meet, so cube(1) has 8 vertices and cube(2) 26, not
    // four per square.
    auto vertex = [&](const std::array<int, 3>& k) {
        const auto found = lattice.find(k);
        if (found != lattice.end())
            return found->second;
        const unsigned int index = unsigned(mesh.vertices.size());
        QVector3D p;
        for (int a = 0; a < 3; ++a)
            p[a] = float(double(k[a]) / divisions - 0.5);
        mesh.vertices.push_back(p);
        lattice.emplace(k, index);
        return index;
    };
    for (int axis = 0; axis < 3; ++axis) {
        // Axes b and c follow `axis` cyclically, so b x c points along it.
        const int b = (axis + 1) % 3, c = (axis + 2) % 3;
        // Takes just the values 0 and `divisions`; a step of zero would never end, hence the check
        // at the top.
        for (int side = 0; side <= divisions; side += divisions) {
            for (int u = 0; u < divisions; ++u)
                for (int v = 0; v < divisions; ++v) {
                    std::array<unsigned int, 4> q;
                    const int corners[4][2] = { { u, v }, { u + 1, v }, { u + 1, v + 1 }, { u, v + 1 } };
                    for (int k = 0; k < 4; ++k) {
                        std::array<int, 3> l;
                        l[axis] = side;
                        l[b] = corners[k][0];
                        l[c] = corners[k][1];
                        q[k] = vertex(l);
                    }
                    // The corners run counter-clockwise about the positive axis, which is outward
                    // on the far side; the near side needs the reverse.
                    if (side == divisions) {
                        mesh.triangles.push_back({ q[0], q[1], q[2] });
                        mesh.triangles.push_back({ q[0], q[2], q[3] });
                    } else {
                        mesh.triangles.push_back({ q[0], q[2], q[1] });
                        mesh.triangles.push_back({ q[0], q[3], q[2] });
                    }
                }
        }
    }
    return mesh;
}
