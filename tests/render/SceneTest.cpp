#include "render/ContainerNode.h"
#include "render/Scene.h"
#include "scene/SceneFile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A small scene: these tests are about the root and its camera.
class SmallScene : public Scene
{
public:
    SmallScene() : Scene(ScenePreset::cube().withParticleCount(100)) {}
};

} // namespace

TEST(Scene, RootHasNoParentAndCameraAsFirstChildWithDefaultLens)
{
    SmallScene scene;
    AbstractObject extra(&scene);

    EXPECT_EQ(nullptr, scene.parentObject());
    // Camera, sky box, fluid, then the extra node.
    ASSERT_EQ(4, scene.childObjects().size());
    EXPECT_EQ(&extra, scene.childObjects().at(3));
    EXPECT_EQ(static_cast<AbstractObject*>(scene.camera()), scene.childObjects().at(0));
    EXPECT_EQ(&scene, scene.camera()->parentObject());
    EXPECT_EQ(45.0f, scene.camera()->fieldOfView());
    EXPECT_EQ(800u, scene.camera()->width());
    EXPECT_EQ(600u, scene.camera()->height());
    EXPECT_EQ(0.01f, scene.camera()->nearPlane());
    EXPECT_EQ(200.0f, scene.camera()->farPlane());
}

TEST(Scene, ResizeReachesCameraProjection)
{
    SmallScene scene;
    scene.resize(1024, 512);

    EXPECT_EQ(1024u, scene.camera()->width());
    EXPECT_EQ(512u, scene.camera()->height());
    // m00 = cot(22.5 deg) / 2 for an aspect of 1024 / 512.
    EXPECT_NEAR((1.0 + std::sqrt(2.0)) / 2.0, scene.camera()->projectionMatrix()(0, 0), 1e-5);
}

// The liquid steps in a frame centred on its container; the container is
// drawn under the liquid's node, so the two placements must add up to the
// one the file gives, far from the world's origin as near it.
TEST(Scene, ContainerIsDrawnWhereTheFilePlacesIt)
{
    ScenePreset preset;
    QString error;
    ASSERT_TRUE(SceneFile::parse(R"({ "container": { "shape": "cube", "scale": [1.2, 1, 0.8],
                                                      "rotation": [0, 90, 0], "position": [100, -2, 3] },
                                     "fluid": { "particles": 100 } })",
                                 QStringLiteral("placed.json"), preset, error))
        << error.toStdString();
    Scene scene(preset);
    scene.updateWorldMatrix();
    const QMatrix4x4 world = scene.container()->worldMatrix();
    const struct
    {
        QVector3D local, expected;
    } points[] = {
        // The centre goes to the position.
        { { 0, 0, 0 }, { 100, -2, 3 } },
        // x scaled by 1.2, then turned 90 degrees about y: (1.2, 0, 0) -> (0, 0, -1.2).
        { { 1, 0, 0 }, { 100, -2, 1.8f } },
        // y scaled by 1, unturned: (0, 1, 0) -> (0, 1, 0).
        { { 0, 1, 0 }, { 100, -1, 3 } },
        // z scaled by 0.8, turned: (0, 0, 0.8) -> (0.8, 0, 0).
        { { 0, 0, 1 }, { 100.8f, -2, 3 } },
    };
    for (size_t n = 0; n < sizeof points / sizeof points[0]; ++n) {
        const QVector3D got = world.map(points[n].local);
        EXPECT_NEAR(got.x(), points[n].expected.x(), 1e-4) << "point " << n;
        EXPECT_NEAR(got.y(), points[n].expected.y(), 1e-4) << "point " << n;
        EXPECT_NEAR(got.z(), points[n].expected.z(), 1e-4) << "point " << n;
    }
}
