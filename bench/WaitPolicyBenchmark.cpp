#include "fluid/SPH.h"
#include "scene/Simulation.h"
#include "scene/ScenePreset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// How OpenMP's idle threads should wait, on a quiet machine and on a busy
// one. The step of the Sphere (3000 particles) and of the high-resolution
// scene (25,000) is timed on all cores in a child process per waiting
// policy, since OpenMP's runtime reads OMP_WAIT_POLICY and GOMP_SPINCOUNT
// when it is loaded: first with the machine as it is, then with a
// CPU-bound process beside it on each core, which this program starts and
// stops itself. Rounds take the policies in turn, in a different order each
// round; each figure is the median over the rounds. Prints one Markdown
// table: milliseconds per step and the ratio to the best policy in the same
// column, each policy's worst ratio, and the choice, the policy whose worst
// ratio is smallest.
//
//   bench_wait_policy [rounds] [seconds per run]      (default 3 and 2)
//
// The runs the table is made of: bench_wait_policy --child SCENE STEPS SECONDS
// (prints milliseconds per step and the steps timed, after 20 untimed), and
// bench_wait_policy --spin (the load: spins until it is killed). This program
// does not set a policy for itself.

namespace {

struct Policy
{
    const char* name;
    const char* waitPolicy; // OMP_WAIT_POLICY, or null: not set
    const char* spinCount;  // GOMP_SPINCOUNT, or null: not set
    const char* threads;    // OMP_NUM_THREADS, or null: all cores
};

// The candidates, and one thread as a yardstick that waits for no one.
const Policy policies[] = {
    { "OpenMP's default (spin 300,000 times, then sleep)", nullptr, nullptr, nullptr },
    { "OMP_WAIT_POLICY=active (spin)", "active", nullptr, nullptr },
    { "OMP_WAIT_POLICY=passive (sleep at once)", "passive", nullptr, nullptr },
    { "GOMP_SPINCOUNT=10000", nullptr, "10000", nullptr },
    { "GOMP_SPINCOUNT=1000", nullptr, "1000", nullptr },
    { "GOMP_SPINCOUNT=100", nullptr, "100", nullptr },
};
const int candidateCount = int(sizeof policies / sizeof policies[0]);
const Policy oneThread = { "1 thread (yardstick, not a candidate)", nullptr, nullptr, "1" };

struct SceneRun
{
    int index; // in ScenePreset::all()
    const char* label;
    int steps;
};
const SceneRun scenes[] = { { 0, "Sphere, 3000", 400 }, { 3, "High resolution, 25,000", 100 } };
const int sceneCount = int(sizeof scenes / sizeof scenes[0]);
const char* const states[] = { "as it is", "busy" };

double median(std::vector<double> values)
{
    if (values.empty())
        return -1.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 0);
}

int child(int sceneIndex, int steps, double seconds)
{
    std::srand(1);
    const std::unique_ptr<Simulation> scene = ScenePreset::all()[size_t(sceneIndex)].createSimulation();
    SPH& fluid = scene->fluid();
    for (int s = 0; s < 20; ++s)
        fluid.step(fluid.maxTimeStep());
    QElapsedTimer clock;
    clock.start();
    int done = 0;
    while (done < steps && (done == 0 || double(clock.nsecsElapsed()) < seconds * 1e9)) {
        fluid.step(fluid.maxTimeStep());
        ++done;
    }
    std::printf("%.6f %d\n", double(clock.nsecsElapsed()) / 1e6 / done, done);
    return 0;
}

// Milliseconds per step of one child run, or -1.
double timeStep(const QString& program, const Policy& policy, const SceneRun& scene, double seconds)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "OMP_WAIT_POLICY", "GOMP_SPINCOUNT", "OMP_NUM_THREADS" })
        environment.remove(QString::fromLatin1(name));
    if (policy.waitPolicy)
        environment.insert(QStringLiteral("OMP_WAIT_POLICY"), QString::fromLatin1(policy.waitPolicy));
    if (policy.spinCount)
        environment.insert(QStringLiteral("GOMP_SPINCOUNT"), QString::fromLatin1(policy.spinCount));
    if (policy.threads)
        environment.insert(QStringLiteral("OMP_NUM_THREADS"), QString::fromLatin1(policy.threads));
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(program, { QStringLiteral("--child"), QString::number(scene.index), QString::number(scene.steps),
                         QString::number(seconds) });
    if (!run.waitForFinished(int(seconds * 1000.0) + 120000) || run.exitCode() != 0)
        return -1.0;
    bool ok = false;
    const double ms = QString::fromLatin1(run.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0).toDouble(&ok);
    return ok ? ms : -1.0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
        return child(std::atoi(argv[2]), std::atoi(argv[3]), std::atof(argv[4]));
    if (argc == 2 && std::strcmp(argv[1], "--spin") == 0) {
        volatile unsigned long long spin = 0;
        for (;;)
            spin = spin + 1;
    }
    const QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const double seconds = argc > 2 ? std::max(0.1, std::atof(argv[2])) : 2.0;
    const QString program = QCoreApplication::applicationFilePath();
    const int cores = std::max(1, QThread::idealThreadCount());

    std::vector<const Policy*> runs;
    for (const Policy& policy : policies)
        runs.push_back(&policy);
    runs.push_back(&oneThread);
    const int runCount = int(runs.size());
    // samples[run][state][scene]
    std::vector<std::vector<std::vector<std::vector<double>>>> samples(
        size_t(runCount), std::vector<std::vector<std::vector<double>>>(2, std::vector<std::vector<double>>(sceneCount)));
    QString loads[2];

    for (int state = 0; state < 2; ++state) {
        std::vector<std::unique_ptr<QProcess>> load;
        if (state == 1) {
            for (int c = 0; c < cores; ++c) {
                load.push_back(std::make_unique<QProcess>());
                load.back()->start(program, { QStringLiteral("--spin") });
                load.back()->waitForStarted();
            }
            QThread::msleep(500);
        }
        loads[state] = loadAverage();
        for (int round = 0; round < rounds; ++round)
            for (int k = 0; k < runCount; ++k) {
                const int r = (k + round) % runCount;
                for (int s = 0; s < sceneCount; ++s) {
                    const double ms = timeStep(program, *runs[size_t(r)], scenes[s], seconds);
                    std::fprintf(stderr, "%s, %s, %s: %.3f ms per step\n", states[state], runs[size_t(r)]->name,
                                 scenes[s].label, ms);
                    if (ms > 0.0)
                        samples[size_t(r)][size_t(state)][size_t(s)].push_back(ms);
                }
            }
        loads[state] += QStringLiteral(" to ") + loadAverage();
        for (const std::unique_ptr<QProcess>& spinner : load) {
            spinner->kill();
            spinner->waitForFinished();
        }
    }

    // Medians, the best candidate of each column, and each policy's worst
    // ratio to it.
    double best[2][sceneCount];
    std::vector<double> medians(size_t(runCount) * 2 * sceneCount);
    auto at = [&](int r, int state, int s) -> double& { return medians[size_t((r * 2 + state) * sceneCount + s)]; };
    for (int state = 0; state < 2; ++state)
        for (int s = 0; s < sceneCount; ++s) {
            best[state][s] = 0.0;
            for (int r = 0; r < runCount; ++r) {
                at(r, state, s) = median(samples[size_t(r)][size_t(state)][size_t(s)]);
                if (r < candidateCount && at(r, state, s) > 0.0 && (best[state][s] == 0.0 || at(r, state, s) < best[state][s]))
                    best[state][s] = at(r, state, s);
            }
        }
    std::printf("| Waiting (%d cores) |", cores);
    for (int state = 0; state < 2; ++state)
        for (const SceneRun& scene : scenes)
            std::printf(" %s, machine %s: ms per step (x best) |", scene.label, states[state]);
    std::printf(" Worst ratio to the best |\n|---|");
    for (int c = 0; c < 2 * sceneCount; ++c)
        std::printf("---:|");
    std::printf("---:|\n");
    int chosen = -1;
    double chosenWorst = 0.0;
    for (int r = 0; r < runCount; ++r) {
        double worst = 0.0;
        std::printf("| %s |", runs[size_t(r)]->name);
        for (int state = 0; state < 2; ++state)
            for (int s = 0; s < sceneCount; ++s) {
                const double ms = at(r, state, s);
                const double ratio = ms > 0.0 && best[state][s] > 0.0 ? ms / best[state][s] : 0.0;
                worst = ms > 0.0 ? std::max(worst, ratio) : 1e9;
                std::printf(ms > 0.0 ? " %.2f (%.2fx) |" : " failed |", ms, ratio);
            }
        std::printf(" %.2fx |\n", worst);
        if (r < candidateCount && (chosen < 0 || worst < chosenWorst)) {
            chosen = r;
            chosenWorst = worst;
        }
    }
    std::printf("\nLoad average (1 min) while the machine was as it is: %s; while busy: %s "
                "(%d spinning processes of this program's own beside the runs). Medians of %d rounds, "
                "up to %.1f s of steps a run.\n",
                qPrintable(loads[0]), qPrintable(loads[1]), cores, rounds, seconds);
    std::printf("Chosen: %s, at worst %.2fx the best policy of a column.\n", runs[size_t(chosen)]->name, chosenWorst);
    return 0;
}
