#include "fluid/SPH.h"
#include "scene/SceneFile.h"
#include "scene/ScenePreset.h"
#include "scene/Simulation.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <cstring>
#include <memory>

// The liquid steps in a frame centred on its container: a scene moved far
// from the world's origin must step exactly as the same scene at it, and
// only its world placement tells them apart.

namespace {

std::unique_ptr<Simulation> simulationOf(const QString& text)
{
    ScenePreset preset;
    QString error;
    if (!SceneFile::parse(text.toUtf8(), QStringLiteral("moved.json"), preset, error)) {
        ADD_FAILURE() << error.toStdString();
        return nullptr;
    }
    return preset.createSimulation();
}

// A turned box with a ball and a post in it, moved by (x, y, z).
QString movedScene(double x, double y, double z)
{
    return QStringLiteral(R"({
        "container": { "shape": "cube", "scale": [1.2, 1, 0.8], "rotation": [0, 30, 10], "position": [%1, %2, %3] },
        "obstacles": [
            { "shape": "sphere", "scale": 0.3, "position": [%4, %5, %3] },
            { "shape": "cylinder", "scale": [0.1, 1, 0.1], "position": [%6, %2, %3] }
        ],
        "fluid": { "particles": 1500, "fill": 0.6 }
    })")
        .arg(x, 0, 'g', 17).arg(y, 0, 'g', 17).arg(z, 0, 'g', 17)
        .arg(x + 0.25, 0, 'g', 17).arg(y - 0.25, 0, 'g', 17).arg(x - 0.375, 0, 'g', 17);
}

} // namespace

TEST(LiquidFrame, AScenePlacedFarAwayStepsExactlyAsAtTheOrigin)
{
    const std::unique_ptr<Simulation> home = simulationOf(movedScene(0, 0, 0));
    ASSERT_TRUE(home);
    // The obstacles stand a binary fraction of a metre from the container,
    // which float holds exactly at these offsets: every file describes the
    // same scene, moved.
    const double offsets[][3] = { { 1e6, 0, 0 }, { -4096, 8192, 1024 }, { 0, -4e6, 2.5e6 } };
    for (int n = 0; n < 3; ++n) {
        const double* o = offsets[n];
        const std::unique_ptr<Simulation> away = simulationOf(movedScene(o[0], o[1], o[2]));
        ASSERT_TRUE(away) << "case " << n;
        for (int s = 0; s < 40; ++s) {
            home->fluid().step(home->fluid().maxTimeStep());
            away->fluid().step(away->fluid().maxTimeStep());
        }
        const ParticleStore& a = home->fluid().particleStore();
        const ParticleStore& b = away->fluid().particleStore();
        ASSERT_EQ(a.count(), b.count()) << "case " << n;
        EXPECT_EQ(std::memcmp(a.constData(), b.constData(), sizeof(Particle) * size_t(a.count())), 0) << "case " << n;
        // The world sees the moved liquid where the file put it.
        const QVector3D offset { float(o[0]), float(o[1]), float(o[2]) };
        EXPECT_EQ(away->fluid().origin(), offset) << "case " << n;
        const QVector3D inWorld = away->fluid().worldMatrix().map(b[0].position);
        EXPECT_NEAR(double(inWorld.x()), double(offset.x() + a[0].position.x()), 1.0) << "case " << n;
        EXPECT_NEAR(double(inWorld.y()), double(offset.y() + a[0].position.y()), 1.0) << "case " << n;
        EXPECT_NEAR(double(inWorld.z()), double(offset.z() + a[0].position.z()), 1.0) << "case " << n;
        home->fluid().restart();
    }
}

TEST(LiquidFrame, BuiltInScenesAreAtTheOrigin)
{
    for (const ScenePreset& preset : ScenePreset::all())
        EXPECT_TRUE(preset.liquidOrigin().isNull()) << preset.label.toStdString();
}

TEST(LiquidFrame, WallsStandOffIsOneMillimetreOrATwentiethOfTheSpacing)
{
    // 1 mm while the spacing is at least 2 cm; below, a twentieth of it;
    // but at least 16 float steps at the far wall, 16 x 2^-23 x reach:
    // 1.9 mm 1 km out, 1.9 m 1000 km out.
    const struct {
        float spacing;
        float reach;
        float standOff;
    } cases[] = { { 0.055f, 1.0f, 0.001f },       { 0.02f, 1.0f, 0.001f },         { 0.01f, 1.0f, 0.0005f },
                  { 0.0005f, 0.01f, 0.000025f }, { 64.0f, 1000.0f, 0.0019073486f }, { 64000.0f, 1e6f, 1.9073486f } };
    for (size_t n = 0; n < sizeof cases / sizeof cases[0]; ++n)
        EXPECT_FLOAT_EQ(SPH::wallStandOff(cases[n].spacing, cases[n].reach), cases[n].standOff) << "case " << n;

    // A 2 cm box of the default liquid: stopped particles keep a twentieth
    // of its spacing, and every one stays inside.
    const std::unique_ptr<Simulation> small =
        simulationOf(QStringLiteral(R"({ "container": { "shape": "cube", "scale": 0.02 }, "fluid": { "particles": 1000 } })"));
    ASSERT_TRUE(small);
    SPH& fluid = small->fluid();
    EXPECT_FLOAT_EQ(fluid.walls().standOff(), fluid.particleSpacing() / 20.0f);
    for (int s = 0; s < 50; ++s)
        fluid.step(fluid.maxTimeStep());
    for (int i = 0; i < fluid.particleStore().count(); ++i)
        ASSERT_TRUE(fluid.placedContainer().contains(fluid.particleStore()[i].position)) << "particle " << i;
}
