#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/Mesh.h"
#include "Geometry/MeshBuilder.h"
#include "Geometry/Sphere.h"
#include "render/Camera.h"
#include "render/ContainerNode.h"
#include "render/Material.h"
#include "render/ShaderProgram.h"
#include "render/ShapeNode.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineF>
#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

const int viewSize = 160;
const float fieldOfView = 30.0f;
// Pixels per unit of x / z in front of the eye: half the view over
// tan(fov / 2) = 80 / tan 15 degrees = 298.6.
const double pixelsPerSlope = (viewSize / 2.0) / std::tan(fieldOfView / 2.0 * M_PI / 180.0);

// The unit cube as the container, seen straight on from (0, 0, 3), with a
// red cube inside standing in for the liquid.
class ContainerDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Pixels read back before the window is on screen at its size
        // need not be the ones drawn.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&context));
        context.makeCurrent();
        glEnable(GL_DEPTH_TEST);
        glClearColor(0.75f, 0.75f, 0.75f, 1.0f);
        meshes.build();
        ASSERT_TRUE(meshes.isLinked());
        meshes.bind();
        Camera camera(nullptr, fieldOfView, viewSize, viewSize, 0.1f, 100.0f);
        camera.lookAt(QVector3D(0, 0, 3), QVector3D(0, 0, 0), QVector3D(0, 1, 0));
        camera.updateWorldMatrix();
        meshes.setCamera(camera);
        container.updateWorldMatrix();
    }

    // The liquid's cube of half side `half`, and the container over it.
    QImage frame(float half, bool withContainer = true)
    {
        ShapeNode liquid(nullptr, cube, Material(QColor(255, 0, 0)));
        liquid.localMatrix().scale(2.0f * half);
        liquid.updateWorldMatrix();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        liquid.draw(&meshes);
        if (withContainer)
            container.draw(&meshes);
        return context.frame().convertToFormat(QImage::Format_RGB32);
    }

    // A square about the view's centre, `half` pixels to each side, as
    // segments in pixel coordinates (the centre at 80, 80).
    static std::vector<QLineF> square(double half)
    {
        const QPointF c(viewSize / 2.0, viewSize / 2.0);
        const QPointF corners[4] = { c + QPointF(-half, -half), c + QPointF(half, -half), c + QPointF(half, half),
                                     c + QPointF(-half, half) };
        return { QLineF(corners[0], corners[1]), QLineF(corners[1], corners[2]), QLineF(corners[2], corners[3]),
                 QLineF(corners[3], corners[0]) };
    }

    static double distance(const QPointF& p, const QLineF& line)
    {
        const QPointF d = line.p2() - line.p1();
        const double t = std::clamp(QPointF::dotProduct(p - line.p1(), d) / QPointF::dotProduct(d, d), 0.0, 1.0);
        const QPointF nearest = line.p1() + t * d;
        return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
    }

    GLTestContext context { viewSize, viewSize };
    ShaderProgram meshes;
    Cube cube;
    ContainerNode container { nullptr, cube };
};

bool same(const QImage& a, const QImage& b, int x, int y)
{
    return a.pixel(x, y) == b.pixel(x, y);
}

// The front face, at distance 2.5, spans 0.5 / 2.5 of the slope each side
// of the centre; the back face, at 3.5, 0.5 / 3.5.
const double front = 0.5 / 2.5 * pixelsPerSlope;
const double back = 0.5 / 3.5 * pixelsPerSlope;

} // namespace

TEST_F(ContainerDraw, HiddenDrawsNothingAndMakesNoGLObjects)
{
    ASSERT_EQ(container.look(), ContainerNode::Look::Hidden);
    EXPECT_EQ(frame(0.45f), frame(0.45f, false));
    EXPECT_FALSE(container.hasGlass());
    EXPECT_FALSE(container.hasLines());
}

// The near edges show over the liquid, the far ones that the liquid hides
// do not, and nothing else changes; the GL state is left as it was found.
TEST_F(ContainerDraw, WireframeDrawsTheEdgesTheLiquidDoesNotHide)
{
    // The red cube's front face, at 3 - 0.45 = 2.55, spans 0.45 / 2.55 of
    // the slope each side, 52.7 pixels: it hides the back face's edges (42.7).
    const QImage without = frame(0.45f, false);
    container.setLook(ContainerNode::Look::Wireframe);
    const QImage lines = frame(0.45f);
    EXPECT_TRUE(container.hasLines());
    EXPECT_EQ(container.lineCount(), 12);

    // The four edges of the front face, and the four from the back face's
    // corners to the front face's, which may show beside the red cube.
    std::vector<QLineF> visible = square(front);
    const std::vector<QLineF> far = square(back);
    for (int k = 0; k < 4; ++k)
        visible.push_back(QLineF(far[size_t(k)].p1(), visible[size_t(k)].p1()));
    int changed = 0;
    for (int y = 0; y < viewSize; ++y) {
        for (int x = 0; x < viewSize; ++x) {
            if (same(lines, without, x, y))
                continue;
            ++changed;
            double nearest = 1e9;
            for (const QLineF& line : visible)
                nearest = std::min(nearest, distance(QPointF(x + 0.5, y + 0.5), line));
            EXPECT_LE(nearest, 1.5) << "pixel " << x << ", " << y;
        }
    }
    // Each front edge is drawn along its length.
    for (const QLineF& edge : square(front)) {
        for (int s = 1; s < 20; ++s) {
            const QPointF p = edge.pointAt(s / 20.0);
            bool drawn = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    drawn = drawn || !same(lines, without, int(p.x()) + dx, int(p.y()) + dy);
            EXPECT_TRUE(drawn) << "at " << p.x() << ", " << p.y();
        }
    }
    EXPECT_GT(changed, int(4 * 2 * front));
    // The back face's edges lie behind the red cube.
    for (const QLineF& edge : far)
        EXPECT_TRUE(same(lines, without, int(edge.pointAt(0.5).x()), int(edge.pointAt(0.5).y())));

    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(GLuint(program), meshes.programId());
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_TRUE(depthWrites);
}

// A liquid drawn 0.04 past the wall hides the near edges, unless they are
// lifted toward the eye by more than that.
TEST_F(ContainerDraw, LiftShowsTheNearEdgesOverLiquidPastTheWall)
{
    container.setLook(ContainerNode::Look::Wireframe);
    const QImage without = frame(0.54f, false);
    // The red front face spans 0.54 / 2.46 of the slope, 65.5 pixels, so
    // the front face's edges (59.7) fall on it.
    const QPointF middle = square(front)[0].pointAt(0.5);
    const int x = int(middle.x()), y = int(middle.y());
    auto edgeShows = [&](const QImage& image) {
        bool shows = false;
        for (int dy = -1; dy <= 1; ++dy)
            shows = shows || !same(image, without, x, y + dy);
        return shows;
    };
    EXPECT_FALSE(edgeShows(frame(0.54f)));
    container.setLift(0.09f);
    EXPECT_TRUE(edgeShows(frame(0.54f)));
}

// Glass tints the liquid seen through it only a little, shows where no
// liquid is in front of the far wall, and stops at the outline.
TEST_F(ContainerDraw, GlassLetsTheLiquidShowThroughInsideItsOutline)
{
    const QImage without = frame(0.45f, false);
    container.setLook(ContainerNode::Look::Glass);
    const QImage glass = frame(0.45f);
    EXPECT_TRUE(container.hasGlass());
    EXPECT_FALSE(container.hasLines());

    for (int y = 0; y < viewSize; ++y) {
        for (int x = 0; x < viewSize; ++x) {
            const double dx = std::fabs(x + 0.5 - viewSize / 2.0), dy = std::fabs(y + 0.5 - viewSize / 2.0);
            if (std::max(dx, dy) > front + 1.5) {
                EXPECT_TRUE(same(glass, without, x, y)) << "pixel " << x << ", " << y << " beyond the outline";
            } else if (std::max(dx, dy) < front - 1.5) {
                EXPECT_FALSE(same(glass, without, x, y)) << "pixel " << x << ", " << y << " inside the outline";
            }
        }
    }
    // Head on, the near wall's alpha is the tint's 40 / 255 and 0.7 of
    // the Fresnel share of the rest, 4 %: 0.157 + 0.843 x 0.028 = 0.18, so
    // the liquid behind keeps 82 % of its colour.
    const QRgb centre = glass.pixel(viewSize / 2, viewSize / 2);
    EXPECT_GT(qRed(centre), 200);
    EXPECT_LT(qGreen(centre), 60);
    EXPECT_GT(qGreen(centre), qGreen(without.pixel(viewSize / 2, viewSize / 2)));

    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_TRUE(depthWrites);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST(ContainerLook, CyclesHiddenWireframeGlassAndBack)
{
    const Cube cube;
    ContainerNode node(nullptr, cube);
    const ContainerNode::Look expected[] = { ContainerNode::Look::Wireframe, ContainerNode::Look::Glass,
                                             ContainerNode::Look::Hidden, ContainerNode::Look::Wireframe };
    const char* names[] = { "wireframe", "glass", "hidden", "wireframe" };
    EXPECT_STREQ(ContainerNode::lookName(node.look()), "hidden");
    for (size_t k = 0; k < 4; ++k) {
        node.cycleLook();
        EXPECT_EQ(node.look(), expected[k]) << "press " << k;
        EXPECT_STREQ(ContainerNode::lookName(node.look()), names[k]) << "press " << k;
    }
}

// Culling tells the near wall from the far one only if every triangle is
// wound the same way about its outward normal.
TEST(ContainerGlass, EveryTriangleIsWoundCounterClockwiseFromOutside)
{
    const Cube cube;
    const Sphere sphere;
    const Cylinder cylinder;
    const Mesh mesh(MeshBuilder::cube(2));
    MeshData turnedCube = cube.drawnMesh();
    for (int t = 0; t + 2 < turnedCube.indices.size(); t += 3)
        std::swap(turnedCube.indices[t + 1], turnedCube.indices[t + 2]);
    const struct
    {
        const char* name;
        MeshData data;
    } cases[] = {
        { "cube", cube.drawnMesh() },
        { "cube wound inward", turnedCube },
        { "sphere", sphere.drawnMesh() },
        { "cylinder", cylinder.drawnMesh() },
        { "mesh", mesh.drawnMesh() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QVector<unsigned int> indices = ContainerNode::outwardIndices(c.data);
        ASSERT_EQ(indices.size(), c.data.indices.size());
        for (int t = 0; t + 2 < indices.size(); t += 3) {
            const unsigned a = indices[t], b = indices[t + 1], c2 = indices[t + 2];
            // The same three corners, in some order.
            std::array<unsigned, 3> before { c.data.indices[t], c.data.indices[t + 1], c.data.indices[t + 2] };
            std::array<unsigned, 3> after { a, b, c2 };
            std::sort(before.begin(), before.end());
            std::sort(after.begin(), after.end());
            EXPECT_EQ(before, after) << "triangle " << t / 3;
            const QVector3D& pa = c.data.vertices[int(a)];
            const QVector3D wound = QVector3D::crossProduct(c.data.vertices[int(b)] - pa, c.data.vertices[int(c2)] - pa);
            const QVector3D outward = c.data.normals[int(a)] + c.data.normals[int(b)] + c.data.normals[int(c2)];
            EXPECT_GE(QVector3D::dotProduct(wound, outward), 0.0f) << "triangle " << t / 3;
        }
    }
}
