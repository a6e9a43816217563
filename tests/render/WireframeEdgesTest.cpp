#include "render/WireframeEdges.h"

#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/Mesh.h"
#include "Geometry/MeshBuilder.h"
#include "Geometry/Sphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <tuple>

namespace {

struct EdgeCase
{
    const char* name;
    std::function<MeshData()> mesh;
    int lines;
    bool convex;
};

// A line as the sorted pair of its ends, to find a line drawn twice.
std::tuple<float, float, float, float, float, float> key(const QVector3D& a, const QVector3D& b)
{
    const auto first = std::make_tuple(a.x(), a.y(), a.z());
    const auto second = std::make_tuple(b.x(), b.y(), b.z());
    const auto low = std::min(first, second), high = std::max(first, second);
    return std::tuple_cat(low, high);
}

// One triangle, or the same triangle twice back to back: a sheet with no
// inside, whose edges each face both ways.
MeshData triangles(bool backToBack)
{
    MeshData mesh;
    mesh.vertices = { QVector3D(0, 0, 0), QVector3D(1, 0, 0), QVector3D(0, 1, 0) };
    mesh.normals = { QVector3D(0, 0, 1), QVector3D(0, 0, 1), QVector3D(0, 0, 1) };
    mesh.indices = { 0, 1, 2 };
    if (backToBack) {
        mesh.vertices << QVector3D(0, 0, 0) << QVector3D(0, 1, 0) << QVector3D(1, 0, 0);
        mesh.normals << QVector3D(0, 0, -1) << QVector3D(0, 0, -1) << QVector3D(0, 0, -1);
        mesh.indices << 3 << 4 << 5;
    }
    return mesh;
}

} // namespace

// Every edge where the surface bends is drawn once; the diagonals that cut
// a flat face into triangles are not.
TEST(WireframeEdges, DrawsEachEdgeWhereTheSurfaceBendsOnce)
{
    const EdgeCase cases[] = {
        // 12 edges; each face's diagonal lies in the face.
        { "cube", [] { return Cube().drawnMesh(); }, 12, true },
        // The two rims and 60 side lines, 60 each; the caps' fans and the
        // side quads' diagonals are flat.
        { "cylinder", [] { return Cylinder().drawnMesh(); }, 180, true },
        // 29 rings of 30 edges, and 28 bands of 30 meridian edges; the
        // bands' quads are flat, and the fan at each pole bends by
        // 12 degrees x sin 3 degrees = 0.63 degrees, under the limit.
        { "sphere", [] { return Sphere().drawnMesh(); }, 29 * 30 + 28 * 30, true },
        // Each cube edge in two pieces; the faces' inner grid is flat.
        { "mesh cube", [] { return Mesh(MeshBuilder::cube(2)).drawnMesh(); }, 24, true },
        // A hole's rim is drawn.
        { "one triangle", [] { return triangles(false); }, 3, false },
        // Where two triangles fold back onto each other.
        { "back to back", [] { return triangles(true); }, 3, false },
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshData mesh = c.mesh();
        const WireframeEdges edges(mesh);
        EXPECT_EQ(edges.lineCount(), c.lines);
        ASSERT_EQ(edges.ends().size(), 2 * edges.lineCount());
        ASSERT_EQ(edges.normals().size(), edges.ends().size());
        std::set<std::tuple<float, float, float, float, float, float>> seen;
        for (int k = 0; k < edges.lineCount(); ++k) {
            const QVector3D& a = edges.ends()[2 * k];
            const QVector3D& b = edges.ends()[2 * k + 1];
            EXPECT_TRUE(mesh.vertices.contains(a) && mesh.vertices.contains(b)) << "line " << k;
            EXPECT_GT((b - a).length(), 0.0f) << "line " << k;
            EXPECT_TRUE(seen.insert(key(a, b)).second) << "line " << k << " is drawn twice";
            EXPECT_EQ(edges.normals()[2 * k], edges.normals()[2 * k + 1]) << "line " << k;
            // About its centre a convex shape's outward normals point away
            // from the centre.
            if (c.convex) {
                EXPECT_GT(QVector3D::dotProduct(edges.normals()[2 * k], a + b), 0.0f) << "line " << k;
            }
        }
    }
}

// An edge's normal is the mean of its two faces' outward normals, whichever
// way the triangles are wound, so the drawing can tell near from far.
TEST(WireframeEdges, NormalIsTheMeanOfTheFacesOnEitherSide)
{
    // The cube's faces wound the other way round: the same normals.
    MeshData turned = Cube().drawnMesh();
    for (int t = 0; t + 2 < turned.indices.size(); t += 3)
        std::swap(turned.indices[t + 1], turned.indices[t + 2]);
    for (const MeshData& mesh : { Cube().drawnMesh(), turned }) {
        const WireframeEdges edges(mesh);
        ASSERT_EQ(edges.lineCount(), 12);
        for (int k = 0; k < 12; ++k) {
            // The edge from (x, -0.5, -0.5) to (x', -0.5, -0.5) joins the
            // faces y = -0.5 and z = -0.5: its normal is (0, -1, -1) / sqrt 2,
            // the middle's coordinates at +-0.5 times sqrt 2.
            const QVector3D middle = (edges.ends()[2 * k] + edges.ends()[2 * k + 1]) / 2.0f;
            QVector3D expected;
            for (int a = 0; a < 3; ++a)
                expected[a] = std::fabs(middle[a]) == 0.5f ? middle[a] * float(M_SQRT2) : 0.0f;
            const QVector3D normal = edges.normals()[2 * k];
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(normal[a], expected[a], 1e-6f) << "line " << k << ", axis " << a;
        }
    }

    // One triangle: its own normal. Two back to back: the faces cancel,
    // and the normal is zero.
    EXPECT_EQ(WireframeEdges(triangles(false)).normals()[0], QVector3D(0, 0, 1));
    const WireframeEdges folded(triangles(true));
    for (const QVector3D& normal : folded.normals())
        EXPECT_EQ(normal, QVector3D());
}
