#include "app/GLWidget.h"
#include "app/HeapPolicy.h"
#include "app/MainWindow.h"
#include "app/WaitPolicy.h"
#include "export/ExportFormats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

// The Sphere scene's frame rate in the real program window with its view
// at 1024 x 600, recording `vtp,ply` (E) against not recording, in the
// particle look and in the surface look (which records the surface too).
// A third case waits for the writer after every frame, as writing on the
// window's own thread did. The readout, which recording turns on, is on
// in every case. The cases take turns, one run each per round, so that a
// machine whose load changes treats them alike. Recordings go into a
// temporary home's documents folder; after each recorded run the writer's
// backlog is noted and then written out untimed. Prints one line per case:
//   <look>\t<recording>\t<median frames/s>\t<median real-time factor>\t<ratio to not recording>\t<largest backlog, frames>
// Usage: bench_recording_frame_rate [seconds per run] [rounds]

namespace {

struct Run
{
    double framesPerSecond;
    double realTime;
};

Run timeRun(QApplication& application, MainWindow& window, double seconds, bool waitForWriter)
{
    QElapsedTimer timer;
    timer.start();
    int made = 0;
    double liquid = 0.0;
    while (made < 3 || timer.nsecsElapsed() < qint64(seconds * 1e9)) {
        application.processEvents();
        window.step();
        if (waitForWriter)
            window.view()->recorder().waitForWriter();
        liquid += window.view()->frameClock().simulatedSecondsThisFrame();
        ++made;
    }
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
    WaitPolicy::apply(argv);
    HeapPolicy::keepFreedMemory();
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    QApplication application(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

    MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "bench_recording_frame_rate: the window was never shown; timing anyway\n");
    GLWidget* view = window.view();
    window.resize(window.size() + QSize(1024 - view->width(), 600 - view->height()));
    application.processEvents();
    std::fprintf(stderr, "view %d x %d\n", view->width(), view->height());
    view->setRecordingFormats(ExportFormats::defaults());

    if (!view->isReadoutVisible())
        QTest::keyClick(view, Qt::Key_I);
    const char* looks[] = { "particles", "surface" };
    const char* cases[] = { "no", "vtp,ply", "vtp,ply, waiting for each frame" };
    std::vector<double> rates[2][3], realTimes[2][3];
    int backlog[2] = { 0, 0 };
    for (int round = 0; round < rounds; ++round)
        for (int look = 0; look < 2; ++look) {
            if ((view->look() == QLatin1String("particles")) != (look == 0))
                QTest::keyClick(view, Qt::Key_M);
            for (int recording = 0; recording < 3; ++recording) {
                if (recording)
                    QTest::keyClick(view, Qt::Key_E);
                for (int f = 0; f < 3; ++f) {
                    application.processEvents();
                    window.step();
                }
                const Run run = timeRun(application, window, seconds, recording == 2);
                rates[look][recording].push_back(run.framesPerSecond);
                realTimes[look][recording].push_back(run.realTime);
                if (recording) {
                    if (recording == 1)
                        backlog[look] = std::max(backlog[look], view->recorder().framesQueued());
                    QTest::keyClick(view, Qt::Key_E);
                    view->recorder().waitForWriter();
                    // The recordings' files go, so that the disk fills no further.
                    QDir(view->recorder().folder()).removeRecursively();
                }
            }
        }
    for (int look = 0; look < 2; ++look) {
        const double plain = median(rates[look][0]);
        for (int recording = 0; recording < 3; ++recording)
            std::printf("%s\t%s\t%.2f\t%.3f\t%.3f\t%d\n", looks[look], cases[recording],
                        median(rates[look][recording]), median(realTimes[look][recording]),
                        median(rates[look][recording]) / plain, recording == 1 ? backlog[look] : 0);
    }
    window.close();
    return 0;
}
