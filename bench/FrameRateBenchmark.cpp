#include "app/GLWidget.h"
#include "app/HeapPolicy.h"
#include "app/MainWindow.h"
#include "app/MainWindowUi.h"
#include "app/WaitPolicy.h"
#include "fluid/SPH.h"
#include "render/Scene.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Whole frames per second of the real program window, and seconds of liquid
// per wall-clock second: every scene chosen by a click in the scene list,
// every look chosen with the keys M and R, and each frame made as the
// program's main loop makes it (pending events, then one synchronous
// repaint). Prints one line per scene and look:
//   <scene>\t<particles>\t<look>\t<median frames per second>\t<median real-time factor>\t<frames timed>
// Scene files named after the runs are opened and timed after the built-in
// scenes (bench/scenes/ has the Cube scene at 6000 and 12,000 particles,
// scaled as --particles scales it).
// Usage: bench_frame_rate [seconds per run] [runs] [scene file...]

namespace {

struct Run
{
    double framesPerSecond;
    double realTime; // liquid seconds per wall-clock second
};

// One run of at least `seconds` and 3 frames.
Run timeRun(QApplication& application, MainWindow& window, double seconds, int& frames)
{
    QElapsedTimer timer;
    timer.start();
    int made = 0;
    double liquid = 0.0;
    while (made < 3 || timer.nsecsElapsed() < qint64(seconds * 1e9)) {
        application.processEvents();
        window.step();
        liquid += window.view()->frameClock().simulatedSecondsThisFrame();
        ++made;
    }
    frames += made;
    const double wall = double(timer.nsecsElapsed()) * 1e-9;
    return Run { made / wall, liquid / wall };
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // Idle OpenMP workers wait as in the program's window.
    WaitPolicy::apply(argv);
    HeapPolicy::keepFreedMemory();
    QApplication application(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.5;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;

    MainWindow window;
    QStringList files;
    for (int a = 3; a < argc; ++a)
        files << QString::fromLocal8Bit(argv[a]);
    if (!files.isEmpty() && window.openFiles(files) != files.size()) {
        std::fprintf(stderr, "bench_frame_rate: a scene file did not open\n");
        return 2;
    }
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "bench_frame_rate: the window was never shown; timing anyway\n");
    QListWidget* list = window.widgets()->sceneList;
    GLWidget* view = window.view();
    const char* looks[] = { "particles", "grey surface", "refracting surface" };

    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
        for (int look = 0; look < 3; ++look) {
            // Particles first; M turns on the surface, R makes it refract.
            if (look == 1)
                QTest::keyClick(view, Qt::Key_M);
            if (look == 2)
                QTest::keyClick(view, Qt::Key_R);
            // Warm up: the first frames build meshes and grow the arrays.
            for (int f = 0; f < 3; ++f) {
                application.processEvents();
                window.step();
            }
            std::vector<double> rates;
            std::vector<double> realTimes;
            int frames = 0;
            for (int r = 0; r < runs; ++r) {
                const Run run = timeRun(application, window, seconds, frames);
                rates.push_back(run.framesPerSecond);
                realTimes.push_back(run.realTime);
            }
            std::printf("%s\t%d\t%s\t%.2f\t%.3f\t%d\n", qPrintable(item->text()),
                        window.scene(row)->fluid()->particleStore().count(), looks[look], median(rates),
                        median(realTimes), frames);
            std::fflush(stdout);
            // Where the frames' time went: the window's last second of figures.
            std::fprintf(stderr, "%s\n", qPrintable(view->statsLine()));
        }
        // Back to grey particles for the next scene.
        QTest::keyClick(view, Qt::Key_R);
        QTest::keyClick(view, Qt::Key_M);
    }
    window.close();
    return 0;
}
