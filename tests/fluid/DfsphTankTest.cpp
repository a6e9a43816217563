#include "fluid/DfsphSolver.h"
#include "fluid/SPH.h"
#include "scene/SceneFile.h"
#include "scene/ScenePreset.h"
#include "scene/Simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A tank 1 m x 0.8 m x 0.5 m, the liquid 0.2 m deep: 20 x 4 x 10 sites
// of 0.05 m.
const char* const tank = R"({
    "container": { "shape": "cube", "scale": [1.0, 0.8, 0.5] },
    "fluid": { "particles": 1600, "boxes": [ { "min": [-0.5, -0.4, -0.25], "max": [0.5, 0.0, 0.25] } ] },
    "physics": { "solver": "dfsph" }
})";

} // namespace

TEST(DfsphTank, Explore)
{
    ScenePreset preset;
    QString error;
    if (getenv("SCENE"))
        ASSERT_TRUE(SceneFile::read(QString::fromLocal8Bit(getenv("SCENE")), preset, error)) << error.toStdString();
    else
        ASSERT_TRUE(SceneFile::parse(QByteArray(tank), QStringLiteral("tank.json"), preset, error)) << error.toStdString();
    if (getenv("NU")) preset.physics.viscosity = atof(getenv("NU"));
    if (getenv("TOL")) preset.physics.densityTolerance = atof(getenv("TOL"));
    if (getenv("DTOL")) preset.physics.divergenceTolerance = atof(getenv("DTOL"));
    if (getenv("MAXDT")) preset.physics.maxTimeStep = atof(getenv("MAXDT"));
    if (getenv("MAXIT")) preset.physics.maxDensityIterations = atoi(getenv("MAXIT"));
    if (getenv("GRAV")) preset.physics.gravity = QVector3D(0, -atof(getenv("GRAV")), 0);
    if (getenv("HS")) preset.physics.smoothingLength = atof(getenv("HS")) * 0.05f;
    auto sim = preset.createSimulation();
    SPH& fluid = sim->fluid();
    if (getenv("TILT")) fluid.frame().rotate(atof(getenv("TILT")), 0, 0, 1);
    std::printf("h=%g spacing=%g maxdt=%g count=%d\n", fluid.smoothingLength(), fluid.particleSpacing(),
                fluid.maxTimeStep(), fluid.particleStore().count());
    {
        fluid.step(fluid.maxTimeStep());
        {
            const ParticleStore& s = fluid.particleStore();
            double layer[8] = {}, layerMax[8] = {}; int n[8] = {};
            for (int i = 0; i < s.count(); ++i) {
                int l = int((s[i].position.y() + 0.4f) / 0.05f); if (l < 0) l = 0; if (l > 7) l = 7;
                layer[l] += s[i].velocity.y(); n[l]++; layerMax[l] = std::max(layerMax[l], double(s[i].velocity.length()));
            }
            for (int l = 0; l < 8; ++l) if (n[l]) std::printf("layer %d: n=%d mean vy=%.4f max|v|=%.4f\n", l, n[l], layer[l] / n[l], layerMax[l]);
            const StepFigures f = fluid.stepFigures();
            std::printf("first step iterations %d/%d\n", f.densityIterations, f.divergenceIterations);
        }
        const ParticleStore& s = fluid.particleStore();
        for (int i = 0; i < s.count(); ++i) {
            const QVector3D p = s[i].position;
            const float dx = std::min(p.x() + 0.5f, 0.5f - p.x()), dy = p.y() + 0.4f, dz = std::min(p.z() + 0.25f, 0.25f - p.z());
            if (i % 37 == 0 || s[i].pressure > 0.05f)
                std::printf("wall distances %.3f %.3f %.3f top %.3f: d-1 = %.4f\n", dx, dy, dz, -0.2f - p.y(), s[i].pressure);
        }
    }
    double t = 0.0;
    int steps = 0;
    const double until = getenv("T") ? atof(getenv("T")) : 2.0;
    while (t < until) {
        const float dt = fluid.nextStepLength();
        fluid.step(dt);
        t += dt;
        ++steps;
        if (steps < 10 || steps % (getenv("EVERY") ? atoi(getenv("EVERY")) : 20) == 0 || t >= until) {
            const StepFigures f = fluid.stepFigures();
            float vmax = 0; QVector3D fastAt;
            std::vector<float> ys;
            for (int i = 0; i < fluid.particleStore().count(); ++i) {
                if (fluid.particleStore()[i].velocity.length() > vmax) { vmax = fluid.particleStore()[i].velocity.length(); fastAt = fluid.particleStore()[i].position; }
                ys.push_back(fluid.particleStore()[i].position.y());
            }
            std::sort(ys.begin(), ys.end());
            double ke = 0; QVector3D mom;
            for (int i = 0; i < fluid.particleStore().count(); ++i) { const QVector3D v = fluid.particleStore()[i].velocity; ke += 0.5 * v.lengthSquared(); mom += v; }
            std::printf("   ke/particle=%.3g mean v=%.3g %.3g %.3g\n", ke / ys.size(), mom.x() / ys.size(), mom.y() / ys.size(), mom.z() / ys.size());
            std::printf("t=%.3f dt=%.4f it=%d/%d err=%.5f%% max=%.4f%% vmax=%.4f at %.3f %.3f %.3f ytop=%.4f ymin=%.4f\n", t, dt,
                        f.densityIterations, f.divergenceIterations, 100 * f.averageDensityError,
                        100 * f.largestDensityError, vmax, fastAt.x(), fastAt.y(), fastAt.z(), ys.back(), ys.front());
        }
    }
    {
        const ParticleStore& s = fluid.particleStore();
        double sum[3][3] = {}; int n[3][3] = {};
        for (int i = 0; i < s.count(); ++i) {
            const QVector3D p = s[i].position;
            const float wall = std::min({ p.x() + 0.5f, 0.5f - p.x(), p.z() + 0.25f, 0.25f - p.z() });
            const int w = wall < 0.05f ? 0 : wall < 0.1f ? 1 : 2;
            const float dy = p.y() + 0.4f;
            const int l = dy < 0.05f ? 0 : dy < 0.15f ? 1 : 2;
            sum[w][l] += s[i].velocity.length(); n[w][l]++;
        }
        std::vector<std::pair<float, int>> speed;
        for (int i = 0; i < s.count(); ++i) speed.push_back({ s[i].velocity.length(), i });
        std::sort(speed.rbegin(), speed.rend());
        const DfsphSolver& solver = dynamic_cast<const DfsphSolver&>(fluid.stepSolver());
        for (int k = 0; k < 8; ++k) {
            const Particle& p = s[speed[k].second];
            std::printf("fast %d: |v|=%.3f v=(%.3f %.3f %.3f) x=(%.3f %.3f %.3f) d-1=%.5f p=%.1f\n", speed[k].second, speed[k].first, p.velocity.x(), p.velocity.y(), p.velocity.z(), p.position.x(), p.position.y(), p.position.z(), p.pressure, solver.pressure(speed[k].second));
        }
        double meanY = 0; for (int i = 0; i < s.count(); ++i) meanY += s[i].position.y() + 0.4; meanY /= s.count();
        const double H = 2 * meanY;
        double pf = 0; int nf = 0;
        for (int i = 0; i < s.count(); ++i) if (s[i].position.y() < -0.4 + 0.05) { pf += solver.pressure(i) + 998.29 * 9.81 * (s[i].position.y() + 0.4); ++nf; }
        std::printf("height %.4f (rest 0.4, %.2f%%) floor pressure %.1f vs rho g H %.1f (%.2f%%)\n", H, 100 * (H / 0.4 - 1), pf / nf, 998.29 * 9.81 * H, 100 * (pf / nf / (998.29 * 9.81 * H) - 1));
        for (int w = 0; w < 3; ++w) for (int l = 0; l < 3; ++l) if (n[w][l]) std::printf("side band %d height band %d: n=%d mean |v|=%.4f\n", w, l, n[w][l], sum[w][l] / n[w][l]);
    }
}
