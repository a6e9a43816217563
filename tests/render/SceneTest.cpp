#include "render/Scene.h"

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
