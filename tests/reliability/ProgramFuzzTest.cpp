#include "ReliabilitySupport.h"
#include "tests/support/XConnection.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <random>

// The built program in its own process, as a user meets it: random input
// through the X server (xdotool: pointer moves and jumps off the window,
// button presses and releases, keys, resizes, clicks on the scene list),
// then a close from the window manager. It must survive all of it and exit
// with status 0.

namespace {

// Guards against a hung program; far longer than any run needs.
const int patienceMilliseconds = 300000;
// A close is handled at the next frame; frames here take well under a second.
const int closeMilliseconds = 60000;

QString runXdotool(const QStringList& arguments, int* status = nullptr)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    xdotool.waitForFinished(patienceMilliseconds);
    if (status)
        *status = xdotool.exitStatus() == QProcess::NormalExit ? xdotool.exitCode() : -1;
    const QByteArray errors = xdotool.readAllStandardError();
    if (!errors.isEmpty())
        std::fprintf(stderr, "xdotool: %s\n", errors.constData());
    return QString::fromLocal8Bit(xdotool.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(ProgramFuzz, SurvivesRandomUserInputAndExitsWithZeroWhenClosed)
{
    // Not part of every test run: it moves the X server's one pointer and
    // types into whichever window has the focus, which would disturb the GUI
    // tests that CTest runs beside it in the same server. `make soak` runs it.
    if (environmentNumber("LUMEQ_PROGRAM_FUZZ", 0) == 0)
        GTEST_SKIP() << "set LUMEQ_PROGRAM_FUZZ=1 to run";
    const unsigned seed = environmentNumber("LUMEQ_FUZZ_SEED", 1);
    const int events = std::max(1, environmentNumber("LUMEQ_FUZZ_EVENTS", 1000) / 10);
    std::mt19937 random(seed);
    auto between = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); };

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(LUMEQ_EXECUTABLE), QStringList());
    ASSERT_TRUE(program.waitForStarted(patienceMilliseconds));

    QElapsedTimer patience;
    patience.start();
    QString window;
    while (window.isEmpty() && patience.elapsed() < patienceMilliseconds && program.state() == QProcess::Running) {
        QThread::msleep(100);
        window = runXdotool({ "search", "--all", "--onlyvisible", "--pid", QString::number(program.processId()), "--name",
                              "^Lumeq$" })
                     .section(QLatin1Char('\n'), 0, 0);
    }
    ASSERT_FALSE(window.isEmpty()) << "no window appeared";

    // One xdotool run with the whole seeded sequence; short sleeps let the
    // program paint frames between the bursts. Drags are whole gestures, and
    // right-button drags only zoom out: a camera moved in among thousands of
    // particle spheres makes every frame cover the window many times over,
    // which a software renderer needs minutes for. That is fill rate, not a
    // fault, and the view tests cover close zooms.
    QStringList actions { "windowfocus", window };
    const char* keys[] = { "m", "r", "0", "p", "a", "Escape", "Shift_L", "F1" };
    auto anywhere = [&]() {
        return QStringList { "mousemove", QString::number(between(0, 1599)), QString::number(between(0, 1199)) };
    };
    int sent = 0;
    while (sent < events) {
        const int kind = between(0, 99);
        if (kind < 30) {
            // Orbit, or turn the fluid with Space held.
            const bool turnFluid = between(0, 1) == 0;
            if (turnFluid)
                actions << "keydown" << "space";
            actions << "mousemove" << "--window" << window << QString::number(between(10, 500))
                    << QString::number(between(10, 500)) << "mousedown" << "1";
            for (int m = between(1, 12); m > 0; --m, ++sent)
                actions << anywhere();
            actions << "mouseup" << "1";
            if (turnFluid)
                actions << "keyup" << "space";
            sent += 2;
        } else if (kind < 40) {
            actions << "mousemove" << "--window" << window << QString::number(between(10, 500)) << "10"
                    << "mousedown" << "3" << "mousemove_relative" << "0" << QString::number(between(1, 300))
                    << "mouseup" << "3";
            sent += 3;
        } else if (kind < 60) {
            actions << anywhere();
            ++sent;
        } else if (kind < 75) {
            actions << "key" << QString::fromLatin1(keys[between(0, 7)]);
            ++sent;
        } else if (kind < 85) {
            actions << "windowsize" << window << QString::number(between(1, 1400)) << QString::number(between(1, 900));
            ++sent;
        } else if (kind < 92) {
            // The list stands at the right of a window of the starting size;
            // the first three entries (the last scene is the costly one).
            actions << "windowsize" << window << "1024" << "600" << "mousemove" << "--window" << window
                    << QString::number(between(960, 1015)) << QString::number(between(25, 70)) << "click" << "1";
            sent += 2;
        } else {
            actions << "sleep" << QString::fromLatin1(between(0, 1) ? "0.02" : "0.2");
        }
    }
    // Let go of everything, as a user finally would.
    actions << "mouseup" << "1" << "mouseup" << "3" << "keyup" << "space";
    int status = 0;
    runXdotool(actions, &status);
    EXPECT_EQ(0, status) << "xdotool failed";

    QThread::msleep(500);
    ASSERT_EQ(QProcess::Running, program.state()) << "seed " << seed << ": the program ended under input: "
                                                   << program.readAllStandardError().constData();

    ASSERT_TRUE(XConnection().requestClose(xcb_window_t(window.toULong())));
    const bool closed = program.waitForFinished(closeMilliseconds);
    if (!closed) {
        program.kill();
        program.waitForFinished(patienceMilliseconds);
    }
    ASSERT_TRUE(closed) << "seed " << seed << ": the window was asked to close but the program went on running";
    EXPECT_EQ(QProcess::NormalExit, program.exitStatus()) << "seed " << seed;
    EXPECT_EQ(0, program.exitCode()) << "seed " << seed;
    std::printf("[ fuzz     ] seed %u: %d X events to the program, status %d\n", seed, sent, program.exitCode());
}
