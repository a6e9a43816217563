#include "scene/Scene.h"
#include "scene/ScenePreset.h"

#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/Sphere.h"
#include "fluid/SPH.h"
#include "tests/support/ShapeOracle.h"

#include <gtest/gtest.h>

#include <QMatrix4x4>
#include <QVector3D>

#include <cmath>
#include <memory>
#include <string>

namespace {

using Shape = ShapeDescription::Kind;

struct SceneCase {
    int row;
    const ScenePreset& preset() const { return ScenePreset::all()[size_t(row)]; }
    std::unique_ptr<Scene> make() const { return preset().createScene(); }
};

void PrintTo(const SceneCase& c, std::ostream* out)
{
    *out << c.preset().label.toStdString();
}

bool isShape(AbstractObject* node, Shape shape)
{
    switch (shape) {
    case Shape::Cube: return dynamic_cast<Cube*>(node) != nullptr;
    case Shape::Cylinder: return dynamic_cast<Cylinder*>(node) != nullptr;
    case Shape::Sphere: return dynamic_cast<Sphere*>(node) != nullptr;
    case Shape::Mesh: return false;
    }
    return false;
}

// Inside or within rounding of the boundary.
bool inside(const QVector3D& p, Shape shape)
{
    const UnitShape unit = shape == Shape::Cube ? UnitShape::Cube
                         : shape == Shape::Cylinder ? UnitShape::Cylinder : UnitShape::Sphere;
    return shapeExcess(unit, p) <= 1e-5;
}

class ScenesTest : public ::testing::TestWithParam<SceneCase>
{
};

} // namespace

TEST_P(ScenesTest, GraphIsCameraSkyBoxFluidWithContainerBelowFluid)
{
    const SceneCase& c = GetParam();
    std::unique_ptr<Scene> scene(c.make());
    EXPECT_EQ(scene->preset().label, c.preset().label);

    const auto& children = scene->childObjects();
    ASSERT_EQ(3, children.size());
    EXPECT_EQ(static_cast<AbstractObject*>(scene->camera()), children.at(0));
    Cube* skyBox = dynamic_cast<Cube*>(children.at(1));
    ASSERT_NE(nullptr, skyBox);
    EXPECT_EQ(static_cast<AbstractObject*>(scene->fluid()), children.at(2));
    EXPECT_EQ(scene.get(), scene->fluid()->parentObject());

    const auto& below = scene->fluid()->childObjects();
    ASSERT_EQ(1, below.size());
    EXPECT_TRUE(isShape(below.at(0), c.preset().container.kind));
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

TEST_P(ScenesTest, FluidIsBuiltFromThePresetsNumbers)
{
    const ScenePreset& p = GetParam().preset();
    std::unique_ptr<Scene> scene(GetParam().make());
    SPH* sph = scene->fluid();

    EXPECT_EQ(p.smoothingLength, sph->smoothingLength());
    EXPECT_EQ(ScenePreset::defaultViscosity, sph->viscosity());
    EXPECT_EQ(ScenePreset::defaultStiffness, sph->stiffness());
    EXPECT_EQ(ScenePreset::defaultSurfaceTension, sph->surfaceTension());
    EXPECT_EQ(ScenePreset::defaultRestDensity, sph->restDensity());
    EXPECT_EQ(p.maxTimeStep, sph->maxTimeStep());
    EXPECT_EQ(ScenePreset::defaultGravity(), sph->gravity());
    EXPECT_EQ(p.gridCells[0], sph->grid().cellCountX());
    EXPECT_EQ(p.gridCells[1], sph->grid().cellCountY());
    EXPECT_EQ(p.gridCells[2], sph->grid().cellCountZ());
    EXPECT_EQ(p.surfaceCells[0], sph->surfacePolygonizer().cellCountX());
    EXPECT_EQ(p.surfaceCells[1], sph->surfacePolygonizer().cellCountY());
    EXPECT_EQ(p.surfaceCells[2], sph->surfacePolygonizer().cellCountZ());
    ASSERT_EQ(p.particleCount, sph->particleStore().count());

    // The volume sets the mass: m = float(float(V * rho0) / n).
    const float mass = float(float(p.fluidVolume * ScenePreset::defaultRestDensity) / float(p.particleCount));
    EXPECT_EQ(mass, sph->particleStore()[0].mass);
    EXPECT_EQ(mass, sph->particleStore()[p.particleCount - 1].mass);
}

TEST_P(ScenesTest, ParticlesStartInsideTheSceneContainer)
{
    const SceneCase& c = GetParam();
    const Shape shape = c.preset().container.kind;
    std::unique_ptr<Scene> scene(c.make());
    const ParticleStore& store = scene->fluid()->particleStore();

    int outside = 0;
    int outsideSphere = 0;
    for (int i = 0; i < store.count(); ++i) {
        if (!inside(store[i].position, shape))
            ++outside;
        if (!inside(store[i].position, Shape::Sphere))
            ++outsideSphere;
    }
    EXPECT_EQ(0, outside);
    // A box or cylinder container fills its corners or rims too.
    if (shape != Shape::Sphere) {
        EXPECT_GT(outsideSphere, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(AllScenes, ScenesTest,
                         ::testing::Values(SceneCase { 0 }, SceneCase { 1 }, SceneCase { 2 }, SceneCase { 3 }),
                         [](const ::testing::TestParamInfo<SceneCase>& info) { return std::to_string(info.param.row); });

TEST(ScenePreset, ListsTheFourScenesInListOrderAndFindsThemByLabel)
{
    const char* labels[] = { "Sphere", "Cube", "Cylinder", "Sphere - High resolution" };
    ASSERT_EQ(ScenePreset::all().size(), 4u);
    for (size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(ScenePreset::all()[n].label, QString::fromLatin1(labels[n]));
        EXPECT_EQ(ScenePreset::find(QString::fromLatin1(labels[n])), &ScenePreset::all()[n]);
    }
    EXPECT_EQ(ScenePreset::find(QStringLiteral("sphere")), nullptr);
    EXPECT_EQ(ScenePreset::find(QString()), nullptr);
    EXPECT_EQ(ScenePreset::sphereHighResolution().particleCount, 25000);
}

TEST(ScenePreset, AnotherParticleCountScalesHGridsAndStepByTheCubeRoot)
{
    const ScenePreset& sphere = ScenePreset::sphere();
    // Eight times the particles: every length, h and the cells' and step's
    // with it, halves (cube root of 1/8).
    const ScenePreset eight = sphere.withParticleCount(8 * sphere.particleCount);
    EXPECT_EQ(eight.particleCount, 8 * sphere.particleCount);
    EXPECT_FLOAT_EQ(eight.smoothingLength, sphere.smoothingLength / 2.0f);
    for (size_t a = 0; a < 3; ++a) {
        EXPECT_EQ(eight.gridCells[a], 2 * sphere.gridCells[a]);
        EXPECT_EQ(eight.surfaceCells[a], 2 * sphere.surfaceCells[a]);
    }
    EXPECT_FLOAT_EQ(eight.maxTimeStep, sphere.maxTimeStep / 2.0f);
    EXPECT_EQ(eight.fluidVolume, sphere.fluidVolume);
    EXPECT_EQ(eight.label, sphere.label);
    EXPECT_EQ(eight.container.kind, sphere.container.kind);

    // Its own count changes nothing; a tiny count keeps at least one cell.
    const ScenePreset same = sphere.withParticleCount(sphere.particleCount);
    EXPECT_EQ(same.smoothingLength, sphere.smoothingLength);
    EXPECT_EQ(same.gridCells, sphere.gridCells);
    const ScenePreset few = sphere.withParticleCount(1);
    EXPECT_GE(few.gridCells[0], 1u);
    EXPECT_GE(few.surfaceCells[0], 1u);

    // The scaled preset builds a scene with those numbers.
    const ScenePreset small = ScenePreset::cube().withParticleCount(375);
    const std::unique_ptr<Scene> scene = small.createScene();
    EXPECT_EQ(scene->fluid()->particleStore().count(), 375);
    EXPECT_EQ(scene->fluid()->grid().cellCountX(), small.gridCells[0]);
    EXPECT_EQ(scene->fluid()->smoothingLength(), small.smoothingLength);
}
