#include "fluid/SPH.h"
#include "scene/SceneFile.h"
#include "scene/ScenePreset.h"
#include "scene/Simulation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A slab of liquid 0.5 m x 0.1 m x 0.5 m on the floor of a long tank
// (20 x 4 x 20 sites of 0.025 m), every particle set sliding along x at
// 1 m/s, then left for 0.1 s: it travels 0.1 m, far from the tank's ends.
struct Slide
{
    double mean = 0.0;    // m/s along x, over the liquid
    double bottom = 0.0;  // over the layer touching the floor
    double top = 0.0;     // over the top layer
};

Slide slide(const char* wallViscosity)
{
    const QByteArray text = QByteArray(R"({
        "container": { "shape": "cube", "scale": [2.0, 0.4, 0.5] },
        "fluid": { "particles": 1600, "boxes": [ { "min": [-0.9, -0.2, -0.25], "max": [-0.4, -0.1, 0.25] } ] },
        "physics": { "solver": "dfsph", "surfaceTension": 0)")
                             + wallViscosity + " } }";
    ScenePreset preset;
    QString error;
    EXPECT_TRUE(SceneFile::parse(text, QStringLiteral("slide.json"), preset, error)) << error.toStdString();
    auto simulation = preset.createSimulation();
    SPH& fluid = simulation->fluid();
    for (int i = 0; i < fluid.particleStore().count(); ++i)
        fluid.placeParticle(i, fluid.particleStore()[i].position, QVector3D(1.0f, 0.0f, 0.0f));
    for (double t = 0.0; t < 0.1;) {
        const float dt = std::min(fluid.nextStepLength(), float(0.1 - t) + 1e-6f);
        fluid.step(dt);
        t += double(dt);
    }
    const ParticleStore& store = fluid.particleStore();
    const float spacing = fluid.particleSpacing();
    Slide s;
    int bottom = 0, top = 0;
    for (int i = 0; i < store.count(); ++i) {
        const double vx = double(store[i].velocity.x());
        const float above = store[i].position.y() + 0.2f;
        s.mean += vx;
        if (above < spacing) {
            s.bottom += vx;
            ++bottom;
        } else if (above > 3.0f * spacing) {
            s.top += vx;
            ++top;
        }
    }
    s.mean /= store.count();
    s.bottom /= std::max(bottom, 1);
    s.top /= std::max(top, 1);
    return s;
}

} // namespace

// Without friction the walls push only along their normals: the slab keeps
// sliding, its bottom layer as fast as its top. Friction holds back the
// layer at the floor more than the layer on top, and the more the larger
// the wall's viscosity (the default 2e-4 m^2/s slows the bottom layer by
// some 2 % in 0.1 s at this spacing; 2e-3 m^2/s by several times that).
TEST(WallFriction, HoldsBackLiquidSlidingAlongAWallAndNothingWithoutIt)
{
    const Slide free = slide(R"(, "wallViscosity": 0)");
    EXPECT_GT(free.mean, 0.98);
    EXPECT_NEAR(free.bottom, free.top, 0.01);

    const Slide rubbed = slide("");
    EXPECT_LT(rubbed.bottom, free.bottom - 0.01);
    EXPECT_LT(rubbed.bottom, rubbed.top - 0.01);
    EXPECT_LT(rubbed.mean, free.mean - 0.004);

    const Slide harder = slide(R"(, "wallViscosity": 0.002)");
    EXPECT_LT(harder.bottom, rubbed.bottom - 0.05);
    EXPECT_GT(harder.bottom, 0.0);
}
