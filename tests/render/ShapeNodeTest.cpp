#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/Mesh.h"
#include "Geometry/MeshBuilder.h"
#include "Geometry/Sphere.h"
#include "render/Material.h"
#include "render/ShaderProgram.h"
#include "render/ShapeNode.h"
#include "render/Camera.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <QColor>

#include <cmath>
#include <functional>
#include <memory>

namespace {

struct DrawCase
{
    const char* name;
    std::function<std::unique_ptr<Geometry>()> make;
    int indexCount;
    QVector3D eye;
    QVector3D up;
    // Screen area of the silhouette in units of h^2, where h is the half
    // size of the view divided by tan(fov / 2): pi r^2 for a disc of screen
    // radius r h, 4 a^2 for a square of half side a h.
    double silhouette;
};

// Counts the pixels that differ from the clear colour.
int coveredPixels(GLTestContext& context)
{
    const QImage frame = context.frame();
    int covered = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            covered += frame.pixel(x, y) != qRgba(191, 191, 191, 255);
    return covered;
}

} // namespace

// Each shape, drawn with a flat colour from a point on one of its axes, must
// cover the area of its silhouette: its mesh was built on the first draw,
// uploaded whole and indexed correctly.
TEST(ShapeNodeDraw, FirstDrawBuildsTheMeshAndCoversTheSilhouette)
{
    // Sphere of radius 0.5 from distance 3: screen radius tan(asin(0.5 / 3)).
    const double sphereRadius = std::tan(std::asin(0.5 / 3.0));
    const DrawCase cases[] = {
        {"cube", [] { return std::unique_ptr<Geometry>(new Cube()); }, 36,
         QVector3D(0, 0, 3), QVector3D(0, 1, 0), 4.0 * (0.5 / 2.5) * (0.5 / 2.5)},
        {"cylinder",
         [] { return std::unique_ptr<Geometry>(new Cylinder()); }, 720,
         QVector3D(0, 3, 0), QVector3D(0, 0, -1), M_PI * (0.5 / 2.5) * (0.5 / 2.5)},
        {"sphere", [] { return std::unique_ptr<Geometry>(new Sphere()); },
         5220, QVector3D(0, 0, 3), QVector3D(0, 1, 0), M_PI * sphereRadius * sphereRadius},
        // Meshes draw three vertices of their own per triangle: cube(2) has
        // 48 triangles, sphere(30, 60) has 2 * 60 * 30.
        {"mesh cube",
         [] {
             return std::unique_ptr<Geometry>(new Mesh(MeshBuilder::cube(2)));
         },
         3 * 48, QVector3D(0, 0, 3), QVector3D(0, 1, 0), 4.0 * (0.5 / 2.5) * (0.5 / 2.5)},
        {"mesh sphere",
         [] {
             return std::unique_ptr<Geometry>(
                 new Mesh(MeshBuilder::sphere(30, 60)));
         },
         3 * 3600, QVector3D(3, 0, 0), QVector3D(0, 1, 0), M_PI * sphereRadius * sphereRadius},
    };
    const int size = 160;
    const float fieldOfView = 30.0f;
    GLTestContext context(size, size);
    context.makeCurrent();
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.75f, 0.75f, 0.75f, 1.0f);
    ShaderProgram program;
    program.build();
    program.bind();

    const double h = (size / 2.0) / std::tan(fieldOfView / 2.0 * M_PI / 180.0);
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Geometry> geometry = c.make();
        ShapeNode node(nullptr, *geometry, Material(QColor(255, 0, 0)));
        ShapeNode* shape = &node;
        shape->updateWorldMatrix();
        ASSERT_FALSE(shape->hasMesh());

        Camera camera(nullptr, fieldOfView, size, size, 0.1f, 100.0f);
        camera.lookAt(c.eye, QVector3D(0, 0, 0), c.up);
        camera.updateWorldMatrix();
        program.setCamera(camera);
        for (int pass = 0; pass < 2; ++pass) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            shape->draw(&program);
            EXPECT_TRUE(shape->hasMesh());
            EXPECT_EQ(shape->indexCount(), c.indexCount) << "pass " << pass;
            const double expected = c.silhouette * h * h;
            EXPECT_NEAR(coveredPixels(context), expected, 0.03 * expected) << "pass " << pass;
        }
        // Seen straight on, the centre is covered and shaded red.
        const QRgb centre = context.pixel(size / 2, size / 2);
        EXPECT_GT(qRed(centre), 200);
        EXPECT_EQ(qGreen(centre), 0);
    }
}

TEST(ShapeNodeDraw, UndrawnNodeHasNoBuffers)
{
    const Cube cube;
    const Cylinder cylinder;
    const Sphere sphere;
    const Geometry* shapes[] = {&cube, &cylinder, &sphere};
    for (const Geometry* shape : shapes) {
        const ShapeNode node(nullptr, *shape, Material());
        EXPECT_FALSE(node.hasMesh());
        EXPECT_EQ(node.indexCount(), 0);
    }
}
