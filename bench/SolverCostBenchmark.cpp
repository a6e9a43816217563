#include "app/WaitPolicy.h"
#include "fluid/SPH.h"
#include "scene/SceneFile.h"
#include "scene/ScenePreset.h"
#include "scene/Simulation.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

// What a second of liquid costs with either step, for one scene file: the
// divergence-free step at its CFL step, and the weakly compressible one at
// the stiffness that compresses the liquid no more than the divergence-free
// one does, at its own longest stable step. A stiffer weakly compressible
// liquid needs shorter steps, so its cost per step says little; the cost
// per second of liquid is what the window pays.
//
// The stiffness is the softest of a ladder (5e4 to 5e8 Pa, a factor of
// ~3.2 apart) whose average density error over a short run is at most the
// divergence-free liquid's, or the least compressed one if none is (a
// stiffer liquid jitters more from its start, and compresses more). Then the two run in turn, A B A B ..., each
// from the scene's start for the same seconds of liquid, and one line per
// solver gives the medians:
//   <solver> <stiffness> <seconds of liquid per wall second> <ms per step>
//   <steps per second of liquid> <density iterations per step>
//   <average / largest density error, %>
// and a last line the ratio of the wall time per second of liquid.
//
// Usage: bench_solver_cost SCENE.json [seconds] [rounds] [threads]

namespace {

struct Run
{
    double wallSeconds = 0.0;
    long long steps = 0;
    double iterations = 0.0;
    double averageError = 0.0;  // over the steps
    double largestError = 0.0;
    bool finite = true;
};

bool presetFor(const QByteArray& text, const char* solver, double stiffness, ScenePreset& preset)
{
    QJsonObject root = QJsonDocument::fromJson(text).object();
    QJsonObject physics = root.value(QStringLiteral("physics")).toObject();
    QJsonObject fluid = root.value(QStringLiteral("fluid")).toObject();
    physics.insert(QStringLiteral("solver"), QLatin1String(solver));
    if (stiffness > 0.0)
        physics.insert(QStringLiteral("stiffness"), stiffness);
    // Both start from the same lattice.
    fluid.insert(QStringLiteral("arrangement"), QStringLiteral("lattice"));
    root.insert(QStringLiteral("physics"), physics);
    root.insert(QStringLiteral("fluid"), fluid);
    QString error;
    if (!SceneFile::parse(QJsonDocument(root).toJson(), QStringLiteral("scene.json"), preset, error)) {
        std::fprintf(stderr, "bench_solver_cost: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

Run run(const ScenePreset& preset, double seconds)
{
    const std::unique_ptr<Simulation> scene = preset.createSimulation();
    SPH& fluid = scene->fluid();
    Run r;
    QElapsedTimer timer;
    timer.start();
    double t = 0.0;
    while (t < seconds && fluid.isFinite()) {
        const float dt = fluid.nextStepLength();
        fluid.step(dt);
        t += double(dt);
        const StepFigures figures = fluid.stepFigures();
        r.iterations += figures.densityIterations;
        r.averageError += figures.averageDensityError;
        r.largestError = std::max(r.largestError, figures.largestDensityError);
        ++r.steps;
    }
    r.wallSeconds = double(timer.nsecsElapsed()) * 1e-9;
    r.finite = fluid.isFinite();
    r.iterations /= double(std::max(1LL, r.steps));
    r.averageError /= double(std::max(1LL, r.steps));
    return r;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void print(const char* name, double stiffness, double seconds, const std::vector<Run>& runs)
{
    std::vector<double> wall, perStep;
    for (const Run& r : runs) {
        wall.push_back(r.wallSeconds);
        perStep.push_back(1e3 * r.wallSeconds / double(r.steps));
    }
    const Run& last = runs.back();
    std::printf("%s\t%g\t%.3f\t%.3f\t%.0f\t%.1f\t%.4f / %.3f\n", name, stiffness, seconds / median(wall), median(perStep),
                double(last.steps) / seconds, last.iterations, 100.0 * last.averageError, 100.0 * last.largestError);
}

} // namespace

int main(int argc, char** argv)
{
    WaitPolicy::apply(argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_solver_cost SCENE.json [seconds] [rounds] [threads]\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_solver_cost: cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray text = file.readAll();
    const double seconds = argc > 2 ? std::atof(argv[2]) : 1.0;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    omp_set_num_threads(argc > 4 ? std::atoi(argv[4]) : 2);

    ScenePreset divergenceFree;
    if (!presetFor(text, "dfsph", 0.0, divergenceFree))
        return 1;
    const Run reference = run(divergenceFree, seconds);

    // The softest stiffness that compresses no more, from short runs.
    const double probe = std::min(seconds, 0.25);
    const double target = run(divergenceFree, probe).averageError;
    // Or, where none does, the least compressed one.
    ScenePreset weak;
    double stiffness = 0.0, leastError = 1e30;
    bool matched = false;
    for (double k = 5e4; k <= 5e8 && !matched; k *= 3.1623) {
        ScenePreset candidate;
        if (!presetFor(text, "wcsph", k, candidate))
            return 1;
        const Run r = run(candidate, probe);
        std::fprintf(stderr, "stiffness %g: %lld steps, average density error %.4f %% (%s)\n", k, r.steps,
                     100.0 * r.averageError, r.finite ? "finite" : "blew up");
        if (!r.finite || r.averageError >= leastError)
            continue;
        leastError = r.averageError;
        weak = candidate;
        stiffness = k;
        matched = r.averageError <= target;
    }
    if (stiffness == 0.0) {
        std::fprintf(stderr, "bench_solver_cost: every stiffness blew up\n");
        return 1;
    }
    if (!matched)
        std::printf("# no stiffness up to 5e8 compresses as little as dfsph's %.4f %%; the least compressed, %g, "
                    "%.4f %%\n",
                    100.0 * target, stiffness, 100.0 * leastError);

    std::vector<Run> dfsph { reference }, wcsph;
    for (int round = 0; round < rounds; ++round) {
        wcsph.push_back(run(weak, seconds));
        if (round + 1 < rounds)
            dfsph.push_back(run(divergenceFree, seconds));
    }
    std::printf("# solver\tstiffness\tliquid s/s\tms/step\tsteps per s of liquid\tdensity iterations\tdensity error %%\n");
    print("dfsph", 0.0, seconds, dfsph);
    print("wcsph", stiffness, seconds, wcsph);
    std::vector<double> a, b;
    for (const Run& r : dfsph)
        a.push_back(r.wallSeconds);
    for (const Run& r : wcsph)
        b.push_back(r.wallSeconds);
    std::printf("# wall time per second of liquid, wcsph / dfsph: %.2f\n", median(b) / median(a));
    return 0;
}
