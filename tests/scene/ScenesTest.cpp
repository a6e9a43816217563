/*
 * Checks that the built-in presets turn into simulations carrying their numbers, and that a preset
 * can be rescaled to another particle count. The parameterised suite takes a row of
 * ScenePreset::all(), builds its Simulation and compares the fluid, the grids and the starting
 * particles with the preset. The plain tests after it cover the list itself, lookup by label and
 * the cube-root scaling of withParticleCount. No simulation is stepped here: what is read is the
 * state createSimulation() leaves.
 */
#include "scene/ScenePreset.h"
#include "scene/Simulation.h"
#include "surface/FluidSurface.h"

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

// Holds only a row number, so the preset is looked up while a test runs and not while the suite is
// being registered.
struct SceneCase {
    int row;
    const ScenePreset& preset() const { return ScenePreset::all()[size_t(row)]; }
    std::unique_ptr<Simulation> make() const { return preset().createSimulation(); }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in SceneCase's namespace;
// without it a failure would show the case as raw bytes.
void PrintTo(const SceneCase& c, std::ostream* out)
{
    *out << c.preset().label.toStdString();
}

// Inside or within rounding of the boundary.
bool inside(const QVector3D& p, Shape shape)
{
    // Any kind but cube and cylinder falls through to the unit sphere, so a built-in scene of
    // another kind needs its own branch here.
    const UnitShape unit = shape == Shape::Cube ? UnitShape::Cube
                         : shape == Shape::Cylinder ? UnitShape::Cylinder : UnitShape::Sphere;
    return shapeExcess(unit, p) <= 1e-5;
}

class ScenesTest : public ::testing::TestWithParam<SceneCase>
{
};

} // namespace

// Floats are compared exactly because the numbers should pass through unchanged. Viscosity,
// stiffness, surface tension, rest density and gravity are held against the defaults, so a
// built-in scene that sets its own would fail here.
TEST_P(ScenesTest, FluidIsBuiltFromThePresetsNumbers)
{
    const ScenePreset& p = GetParam().preset();
    std::unique_ptr<Simulation> scene(GetParam().make());
    SPH* sph = &scene->fluid();

    EXPECT_EQ(p.physics.smoothingLength, sph->smoothingLength());
    EXPECT_EQ(FluidParameters::defaultViscosity, sph->parameters().viscosity);
    EXPECT_EQ(FluidParameters::defaultStiffness, sph->parameters().stiffness);
    EXPECT_EQ(FluidParameters::defaultSurfaceTension, sph->parameters().surfaceTension);
    EXPECT_EQ(FluidParameters::defaultRestDensity, sph->restDensity());
    EXPECT_EQ(p.physics.maxTimeStep, sph->maxTimeStep());
    EXPECT_EQ(FluidParameters::defaultGravity(), sph->gravity());
    EXPECT_EQ(p.physics.gridCells[0], sph->grid().cellCountX());
    EXPECT_EQ(p.physics.gridCells[1], sph->grid().cellCountY());
    EXPECT_EQ(p.physics.gridCells[2], sph->grid().cellCountZ());
    EXPECT_EQ(p.physics.surfaceCells[0], scene->surface().polygonizer().cellCountX());
    EXPECT_EQ(p.physics.surfaceCells[1], scene->surface().polygonizer().cellCountY());
    EXPECT_EQ(p.physics.surfaceCells[2], scene->surface().polygonizer().cellCountZ());
    // Stops the test on a mismatch, since the last particle is indexed by the preset's count
    // below.
    ASSERT_EQ(p.particleCount, sph->particleStore().count());

    // The volume sets the mass: m = float(float(V * rho0) / n).
    const float mass = float(float(p.fluidVolume * FluidParameters::defaultRestDensity) / float(p.particleCount));
    EXPECT_EQ(mass, sph->particleStore()[0].mass);
    EXPECT_EQ(mass, sph->particleStore()[p.particleCount - 1].mass);
}

TEST_P(ScenesTest, ParticlesStartInsideTheSceneContainer)
{
    const SceneCase& c = GetParam();
    const Shape shape = c.preset().container.kind;
    std::unique_ptr<Simulation> scene(c.make());
    const ParticleStore& store = scene->fluid().particleStore();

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
        // Guards against a fill that covers only the inscribed sphere, which the first count would
        // accept. A particle at (0.4, 0.4, 0.4) is in the unit cube but 0.69 from its centre,
        // beyond the sphere's 0.5.
        EXPECT_GT(outsideSphere, 0);
    }
}

// The rows are written out, so a new scene must be added here to be covered. Test names may not
// hold spaces or hyphens, as the labels do, hence the row number as suffix.
INSTANTIATE_TEST_SUITE_P(AllScenes, ScenesTest,
                         ::testing::Values(SceneCase { 0 }, SceneCase { 1 }, SceneCase { 2 }, SceneCase { 3 }),
                         [](const ::testing::TestParamInfo<SceneCase>& info) { return std::to_string(info.param.row); });

TEST(ScenePreset, ListsTheFourScenesInListOrderAndFindsThemByLabel)
{
    const char* labels[] = { "Sphere", "Cube", "Cylinder", "Sphere - High resolution" };
    ASSERT_EQ(ScenePreset::all().size(), 4u);
    for (size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(ScenePreset::all()[n].label, QString::fromLatin1(labels[n]));
        // Compares addresses: find() must point into the list itself, and all() must return the
        // same storage on each call.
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
    EXPECT_FLOAT_EQ(eight.physics.smoothingLength, sphere.physics.smoothingLength / 2.0f);
    for (size_t a = 0; a < 3; ++a) {
        EXPECT_EQ(eight.physics.gridCells[a], 2 * sphere.physics.gridCells[a]);
        EXPECT_EQ(eight.physics.surfaceCells[a], 2 * sphere.physics.surfaceCells[a]);
    }
    EXPECT_FLOAT_EQ(eight.physics.maxTimeStep, sphere.physics.maxTimeStep / 2.0f);
    // The liquid's volume stays, so eight times the particles each carry an eighth of the mass.
    EXPECT_EQ(eight.fluidVolume, sphere.fluidVolume);
    EXPECT_EQ(eight.label, sphere.label);
    EXPECT_EQ(eight.container.kind, sphere.container.kind);

    // Its own count changes nothing; a tiny count keeps at least one cell.
    const ScenePreset same = sphere.withParticleCount(sphere.particleCount);
    EXPECT_EQ(same.physics.smoothingLength, sphere.physics.smoothingLength);
    EXPECT_EQ(same.physics.gridCells, sphere.physics.gridCells);
    // One particle shrinks the cell counts by the cube root of the preset's own count, which could
    // round a side down to zero cells.
    const ScenePreset few = sphere.withParticleCount(1);
    EXPECT_GE(few.physics.gridCells[0], 1u);
    EXPECT_GE(few.physics.surfaceCells[0], 1u);

    // The scaled preset builds a scene with those numbers.
    const ScenePreset small = ScenePreset::cube().withParticleCount(375);
    const std::unique_ptr<Simulation> scene = small.createSimulation();
    EXPECT_EQ(scene->fluid().particleStore().count(), 375);
    EXPECT_EQ(scene->fluid().grid().cellCountX(), small.physics.gridCells[0]);
    EXPECT_EQ(scene->fluid().smoothingLength(), small.physics.smoothingLength);
}
