#include "app/CommandLine.h"
#include "app/DisplayCheck.h"
#include "app/GLWidget.h"
#include "app/HeadlessRun.h"
#include "app/HeapPolicy.h"
#include "app/MainWindow.h"
#include "app/MeshLoadProgress.h"
#include "app/WaitPolicy.h"
#include "Geometry/MeshReader.h"

#include <QApplication>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv)
{
    // Before anything else: it may start the program again.
    WaitPolicy::apply(argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumeq"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUMEQ_VERSION));
    // A file-size limit then makes a write fail, which is reported, instead
    // of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);

    // Large meshes take seconds to read; say how far they have come.
    MeshLoadProgress meshProgress(stderr, isatty(STDERR_FILENO) == 1);
    MeshReader::setProgress([&meshProgress](const QString& path, double done) { meshProgress.report(path, done); });

    CommandLine commandLine;
    switch (commandLine.parse(CommandLine::arguments(argc, argv))) {
    case CommandLine::Action::Refuse:
        // One line per file that could not be used.
        for (const QString& line : commandLine.errorText().split(QLatin1Char('\n')))
            std::fprintf(stderr, "lumeq: %s%s\n", qPrintable(line), commandLine.isUsageError() ? " See 'lumeq --help'." : "");
        return 2;
    case CommandLine::Action::ShowHelp: {
        const QCoreApplication application(argc, argv);
        std::fputs(qPrintable(commandLine.helpText()), stdout);
        return 0;
    }
    case CommandLine::Action::ShowVersion:
        std::printf("lumeq %s\n", LUMEQ_VERSION);
        return 0;
    case CommandLine::Action::RunHeadless:
        // No application object: a run without a window needs no display.
        return HeadlessRun(commandLine.headlessSettings()).run();
    case CommandLine::Action::OpenWindow:
        break;
    }
    HeapPolicy::keepFreedMemory();

    if (!DisplayCheck::displayUsable(argc, argv)) {
        std::fprintf(stderr,
                     "lumeq needs an X11 display to open its window and cannot reach one; "
                     "run it in a desktop session or under xvfb-run.\n");
        return 1;
    }

    QApplication application(argc, argv);
    {
        MainWindow window(commandLine.openedScenes(), commandLine.unopenedFiles());
        if (commandLine.particleCap() > 0)
            window.setMaxParticles(commandLine.particleCap());
        window.view()->setRecordingFormats(commandLine.recordingFormats());
        window.show();
        if (commandLine.printStats()) {
            GLWidget* view = window.view();
            QObject::connect(view, &GLWidget::statsUpdated, [view] {
                std::printf("%s\n", qPrintable(view->statsLine()));
                std::fflush(stdout);
            });
        }

        // No Qt event loop: every turn handles the pending events and then
        // paints one frame, as fast as the frames can be made.
        while (!window.isHidden()) {
            QCoreApplication::processEvents();
            window.step();
        }
    }
    return 0;
}
