#include "scene/SceneCube.h"
#include "scene/SceneCylinder.h"
#include "scene/SceneSphere.h"
#include "scene/SceneSphereHighRes.h"

#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/Sphere.h"
#include "fluid/SPH.h"

#include <gtest/gtest.h>

#include <QMatrix4x4>
#include <QVector3D>

#include <cmath>
#include <functional>
#include <memory>

namespace {

enum class Shape { Cube, Cylinder, Sphere };

struct SceneCase {
    const char* name;
    std::function<Scene*()> make;
    Shape container;
    float smoothingLength;
    unsigned gridCells;
    unsigned surfaceCells;
    int particleCount;
    float fluidVolume;
    float maxTimeStep;
};

const SceneCase sceneCases[] = {
    {"Sphere", [] { return new SceneSphere; }, Shape::Sphere, 0.09f, 20, 30, 3000, 0.5f, 0.01f},
    {"Cube", [] { return new SceneCube; }, Shape::Cube, 0.09f, 20, 30, 3000, 1.5f, 0.01f},
    {"Cylinder", [] { return new SceneCylinder; }, Shape::Cylinder, 0.09f, 20, 30, 3000, 1.0f, 0.01f},
    {"SphereHighRes", [] { return new SceneSphereHighRes; }, Shape::Sphere, 0.06f, 40, 80, 25000, 0.5f, 0.008f},
};

bool isShape(AbstractObject* node, Shape shape)
{
    switch (shape) {
    case Shape::Cube: return dynamic_cast<Cube*>(node) != nullptr;
    case Shape::Cylinder: return dynamic_cast<Cylinder*>(node) != nullptr;
    case Shape::Sphere: return dynamic_cast<Sphere*>(node) != nullptr;
    }
    return false;
}

// Independent inside tests of the unit shapes centred on the origin.
bool inside(const QVector3D& p, Shape shape)
{
    const float slack = 1e-5f;
    switch (shape) {
    case Shape::Cube:
        return std::fabs(p.x()) <= 0.5f + slack && std::fabs(p.y()) <= 0.5f + slack
            && std::fabs(p.z()) <= 0.5f + slack;
    case Shape::Cylinder:
        return p.x() * p.x() + p.z() * p.z() <= 0.25f + slack && std::fabs(p.y()) <= 0.5f + slack;
    case Shape::Sphere:
        return p.lengthSquared() <= 0.25f + slack;
    }
    return false;
}

class ScenesTest : public ::testing::TestWithParam<SceneCase>
{
};

} // namespace

TEST_P(ScenesTest, GraphIsCameraSkyBoxFluidWithContainerBelowFluid)
{
    const SceneCase& c = GetParam();
    std::unique_ptr<Scene> scene(c.make());

    const auto& children = scene->childObjects();
    ASSERT_EQ(3, children.size());
    EXPECT_EQ(static_cast<AbstractObject*>(scene->camera()), children.at(0));
    Cube* skyBox = dynamic_cast<Cube*>(children.at(1));
    ASSERT_NE(nullptr, skyBox);
    EXPECT_EQ(static_cast<AbstractObject*>(scene->fluid()), children.at(2));
    EXPECT_EQ(scene.get(), scene->fluid()->parentObject());

    const auto& below = scene->fluid()->childObjects();
    ASSERT_EQ(1, below.size());
    EXPECT_TRUE(isShape(below.at(0), c.container));
    EXPECT_EQ(static_cast<AbstractObject*>(scene->fluid()->container()), below.at(0));
    EXPECT_EQ(static_cast<AbstractObject*>(scene->fluid()), below.at(0)->parentObject());
    EXPECT_TRUE(below.at(0)->childObjects().isEmpty());

    EXPECT_TRUE(scene->fluid()->localMatrix().isIdentity());
    EXPECT_TRUE(below.at(0)->localMatrix().isIdentity());

    // Both shapes use the default material: environment on, index 1.
    EXPECT_TRUE(skyBox->material().isUsingCubemap());
    EXPECT_EQ(1.0f, skyBox->material().refractiveIndex());
    Geometry* container = scene->fluid()->container();
    EXPECT_TRUE(container->material().isUsingCubemap());
    EXPECT_EQ(1.0f, container->material().refractiveIndex());
}

TEST_P(ScenesTest, WorldMatricesAfterOneUpdate)
{
    std::unique_ptr<Scene> scene(GetParam().make());
    scene->updateWorldMatrix();

    QMatrix4x4 scale100;
    scale100(0, 0) = scale100(1, 1) = scale100(2, 2) = 100.0f;
    EXPECT_EQ(scale100, scene->childObjects().at(1)->worldMatrix());
    EXPECT_EQ(scene->fluid()->worldMatrix(), scene->fluid()->container()->worldMatrix());

    // Eye at (0, 2, -2), looking at the origin with y up.
    const QMatrix4x4& eye = scene->camera()->worldMatrix();
    EXPECT_NEAR(0.0f, eye(0, 3), 1e-5f);
    EXPECT_NEAR(2.0f, eye(1, 3), 1e-5f);
    EXPECT_NEAR(-2.0f, eye(2, 3), 1e-5f);
    const QVector3D origin = eye.inverted().map(QVector3D(0, 0, 0));
    EXPECT_NEAR(0.0f, origin.x(), 1e-5f);
    EXPECT_NEAR(0.0f, origin.y(), 1e-5f);
    EXPECT_NEAR(-std::sqrt(8.0f), origin.z(), 1e-5f);
}

TEST_P(ScenesTest, CameraLensIsDefault)
{
    std::unique_ptr<Scene> scene(GetParam().make());
    const Camera* camera = scene->camera();
    EXPECT_EQ(45.0f, camera->fieldOfView());
    EXPECT_EQ(800u, camera->width());
    EXPECT_EQ(600u, camera->height());
    EXPECT_EQ(0.01f, camera->nearPlane());
    EXPECT_EQ(200.0f, camera->farPlane());
}

TEST_P(ScenesTest, FluidParametersMatchTheScene)
{
    const SceneCase& c = GetParam();
    std::unique_ptr<Scene> scene(c.make());
    SPH* sph = scene->fluid();

    EXPECT_EQ(c.smoothingLength, sph->smoothingLength());
    EXPECT_EQ(20.0f, sph->viscosity());
    EXPECT_EQ(5000.0f, sph->stiffness());
    EXPECT_EQ(0.3f, sph->surfaceTension());
    EXPECT_EQ(998.29f, sph->restDensity());
    EXPECT_EQ(c.maxTimeStep, sph->maxTimeStep());
    EXPECT_EQ(QVector3D(0.0f, -9.81f, 0.0f), sph->gravity());
    EXPECT_EQ(c.gridCells, sph->grid().cellCountX());
    EXPECT_EQ(c.gridCells, sph->grid().cellCountY());
    EXPECT_EQ(c.gridCells, sph->grid().cellCountZ());
    EXPECT_EQ(c.surfaceCells, sph->surfacePolygonizer().cellCountX());
    EXPECT_EQ(c.surfaceCells, sph->surfacePolygonizer().cellCountY());
    EXPECT_EQ(c.surfaceCells, sph->surfacePolygonizer().cellCountZ());
    ASSERT_EQ(c.particleCount, sph->particleStore().count());

    // The volume sets the mass: m = float(float(V * rho0) / n).
    const float mass = float(float(c.fluidVolume * 998.29f) / float(c.particleCount));
    EXPECT_EQ(mass, sph->particleStore()[0].mass);
    EXPECT_EQ(mass, sph->particleStore()[c.particleCount - 1].mass);
}

TEST_P(ScenesTest, ParticlesStartInsideTheSceneContainer)
{
    const SceneCase& c = GetParam();
    std::unique_ptr<Scene> scene(c.make());
    const ParticleStore& store = scene->fluid()->particleStore();

    int outside = 0;
    int outsideSphere = 0;
    for (int i = 0; i < store.count(); ++i) {
        if (!inside(store[i].position, c.container))
            ++outside;
        if (!inside(store[i].position, Shape::Sphere))
            ++outsideSphere;
    }
    EXPECT_EQ(0, outside);
    // A box or cylinder container fills its corners or rims too.
    if (c.container != Shape::Sphere) {
        EXPECT_GT(outsideSphere, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(AllScenes, ScenesTest, ::testing::ValuesIn(sceneCases),
                         [](const ::testing::TestParamInfo<SceneCase>& info) { return std::string(info.param.name); });
