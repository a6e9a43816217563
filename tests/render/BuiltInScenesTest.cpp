/*
 * Builds each built-in preset into a complete scene and checks the resulting graph, its world
 * matrices and the camera's lens. The same three tests run once per preset row, each on a scene of
 * its own, so no state passes between them. The graph test compares addresses as well as types,
 * which ties the nodes found in the child lists to those the scene's accessors return.
 */
#include "render/Scene.h"
#include "scene/ScenePreset.h"

#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/Sphere.h"
#include "fluid/SPH.h"

#include <gtest/gtest.h>

#include <QMatrix4x4>
#include <QVector3D>

#include <cmath>
#include <memory>
#include <string>

// The built-in scenes as the window draws them: their scene graphs.

namespace {

using Shape = ShapeDescription::Kind;

// Holds only the row, so the preset is looked up when asked for. The row must be a valid index
// into ScenePreset::all(); make() hands ownership of a new scene to the caller.
struct SceneCase {
    int row;
    const ScenePreset& preset() const { return ScenePreset::all()[size_t(row)]; }
    std::unique_ptr<Scene> make() const { return std::make_unique<Scene>(preset()); }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SceneCase; failures then show the preset's label.
void PrintTo(const SceneCase& c, std::ostream* out)
{
    *out << c.preset().label.toStdString();
}

// False for a null node or one that is not a ShapeNode. Kind Mesh never matches, so a preset with
// a mesh container fails the graph test.
bool isShape(AbstractObject* node, Shape shape)
{
    const ShapeNode* drawn = dynamic_cast<const ShapeNode*>(node);
    if (!drawn)
        return false;
    const Geometry* geometry = &drawn->shape();
    switch (shape) {
    case Shape::Cube: return dynamic_cast<const Cube*>(geometry) != nullptr;
    case Shape::Cylinder: return dynamic_cast<const Cylinder*>(geometry) != nullptr;
    case Shape::Sphere: return dynamic_cast<const Sphere*>(geometry) != nullptr;
    case Shape::Mesh: return false;
    }
    return false;
}

class BuiltInScenes : public ::testing::TestWithParam<SceneCase>
{
};

} // namespace

TEST_P(BuiltInScenes, GraphIsCameraSkyBoxFluidWithContainerBelowFluid)
{
    const SceneCase& c = GetParam();
    std::unique_ptr<Scene> scene(c.make());
    EXPECT_EQ(scene->preset().label, c.preset().label);

    const auto& children = scene->childObjects();
    // Stops the test on a wrong count, before at() reads the three positions.
    ASSERT_EQ(3, children.size());
    EXPECT_EQ(static_cast<AbstractObject*>(scene->camera()), children.at(0));
    ShapeNode* skyBox = dynamic_cast<ShapeNode*>(children.at(1));
    ASSERT_NE(nullptr, skyBox);
    EXPECT_NE(nullptr, dynamic_cast<const Cube*>(&skyBox->shape()));
    EXPECT_EQ(static_cast<AbstractObject*>(scene->fluidNode()), children.at(2));
    EXPECT_EQ(scene.get(), scene->fluidNode()->parentObject());

    const auto& below = scene->fluidNode()->childObjects();
    ASSERT_EQ(1, below.size());
    EXPECT_TRUE(isShape(below.at(0), c.preset().container.kind));
    EXPECT_EQ(static_cast<AbstractObject*>(scene->container()), below.at(0));
    // Compares addresses: the shape that is drawn must be the very object the fluid uses as its
    // container, not an equal copy.
    EXPECT_EQ(&scene->container()->shape(), scene->fluid()->placedContainer().shape());
    EXPECT_EQ(static_cast<AbstractObject*>(scene->fluidNode()), below.at(0)->parentObject());
    EXPECT_TRUE(below.at(0)->childObjects().isEmpty());

    EXPECT_TRUE(scene->fluid()->frame().isIdentity());
    EXPECT_TRUE(below.at(0)->localMatrix().isIdentity());

    // Both shapes use the default material: environment on, index 1.
    EXPECT_TRUE(skyBox->material().isUsingCubemap());
    EXPECT_EQ(1.0f, skyBox->material().refractiveIndex());
    const ShapeNode* container = scene->container();
    EXPECT_TRUE(container->material().isUsingCubemap());
    EXPECT_EQ(1.0f, container->material().refractiveIndex());
}

TEST_P(BuiltInScenes, WorldMatricesAfterOneUpdate)
{
    std::unique_ptr<Scene> scene(GetParam().make());
    scene->updateWorldMatrix();

    QMatrix4x4 scale100;
    // The matrix starts as identity, so element (3, 3) stays 1 and only the three axes are scaled.
    scale100(0, 0) = scale100(1, 1) = scale100(2, 2) = 100.0f;
    EXPECT_EQ(scale100, scene->childObjects().at(1)->worldMatrix());
    EXPECT_EQ(scene->fluidNode()->worldMatrix(), scene->container()->worldMatrix());
    EXPECT_EQ(scene->fluid()->worldMatrix(), scene->fluidNode()->worldMatrix());

    // Eye at (0, 2, -2), looking at the origin with y up.
    const QMatrix4x4& eye = scene->camera()->worldMatrix();
    EXPECT_NEAR(0.0f, eye(0, 3), 1e-5f);
    EXPECT_NEAR(2.0f, eye(1, 3), 1e-5f);
    EXPECT_NEAR(-2.0f, eye(2, 3), 1e-5f);
    // The inverse takes world points into the eye's space, where forward is -z. The origin is
    // sqrt(0 + 4 + 4) = 2.83 away, hence z = -2.83.
    const QVector3D origin = eye.inverted().map(QVector3D(0, 0, 0));
    EXPECT_NEAR(0.0f, origin.x(), 1e-5f);
    EXPECT_NEAR(0.0f, origin.y(), 1e-5f);
    EXPECT_NEAR(-std::sqrt(8.0f), origin.z(), 1e-5f);
}

TEST_P(BuiltInScenes, CameraLensIsDefault)
{
    std::unique_ptr<Scene> scene(GetParam().make());
    const Camera* camera = scene->camera();
    EXPECT_EQ(45.0f, camera->fieldOfView());
    EXPECT_EQ(800u, camera->width());
    EXPECT_EQ(600u, camera->height());
    EXPECT_EQ(0.01f, camera->nearPlane());
    EXPECT_EQ(200.0f, camera->farPlane());
}

// The rows are listed by hand, so a further preset needs its own SceneCase here. Tests are named
// by row number because GoogleTest allows only letters, digits and underscores in a parameter's
// name, which a label may break.
INSTANTIATE_TEST_SUITE_P(AllScenes, BuiltInScenes,
                         ::testing::Values(SceneCase { 0 }, SceneCase { 1 }, SceneCase { 2 }, SceneCase { 3 }),
                         [](const ::testing::TestParamInfo<SceneCase>& info) { return std::to_string(info.param.row); });
