/*
 * Starts the program named by LUMEQ_EXECUTABLE through QProcess and judges it from outside, by its
 * exit code, its standard output and error, and the pixels of its window. The child's environment
 * comes from environmentWithout, which decides whether a display and OpenMP settings are visible
 * to it. Tests without a display wait for the program to end by itself and then read what it
 * printed. Tests with a window first connect to the X server, start the process, wait for output
 * or for the window, ask it to close, and only then check the exit code. In those tests one
 * elapsed timer bounds the polling loops, so time spent in an early wait is gone for the later
 * ones.
 */
#include "tests/support/XConnection.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <vector>

// Runs the built program as a user would: its own process on the test's X
// display, closed through the window manager protocol.

namespace {

// Guards against a hung program; far longer than any start-up needs.
const int patienceMilliseconds = 120000;

// Copies the test's own environment and takes the names out, so the child still inherits the rest,
// such as PATH. A removed variable is unset for the child, which is not the same as one set to an
// empty string. Naming a variable that is not set does no harm.
QProcessEnvironment environmentWithout(std::initializer_list<const char*> names)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : names)
        environment.remove(QString::fromLatin1(name));
    return environment;
}

// Pixels of the left half (the view) that differ between two grabs.
int changedViewPixels(const std::vector<quint32>& a, const std::vector<quint32>& b, int width, int height)
{
    // Both grabs must hold width * height pixels row by row; the caller checks the sizes first,
    // since nothing here does. In a grab 800 wide, the pixel x = 5, y = 2 is at 2 * 800 + 5 =
    // 1605, and x stops at 399.
    int changed = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            changed += a[size_t(y) * width + x] != b[size_t(y) * width + x];
    return changed;
}

// Counts the different pixel values in the left half, the same part changedViewPixels compares. A
// view filled with one colour gives 1 and an empty grab gives 0, so a high count means that a
// scene has been drawn.
int distinctViewColours(const std::vector<quint32>& pixels, int width, int height)
{
    QSet<quint32> colours;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            colours.insert(pixels[size_t(y) * width + x]);
    return colours.size();
}

} // namespace

// Covers DISPLAY unset, empty, and naming a display on which no server is expected to answer.
// QT_QPA_PLATFORM has to go as well, because it could select a Qt platform that needs no display.
TEST(Program, WithoutDisplayPrintsOneSentenceAndExitsWithOne)
{
    struct DisplayCase {
        const char* display; // null: unset
    };
    const DisplayCase cases[] = {{nullptr}, {""}, {":4093"}};
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        QProcess process;
        QProcessEnvironment environment = environmentWithout({"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY"});
        if (cases[i].display)
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(cases[i].display));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(LUMEQ_EXECUTABLE), QStringList());
        // False if the program did not start or is still running when the time is up. The
        // assertion then leaves the test, and QProcess's destructor kills a child that still runs.
        ASSERT_TRUE(process.waitForFinished(patienceMilliseconds)) << "case " << i;

        // The exit code only means something after a normal exit, so a crash is ruled out first.
        EXPECT_EQ(QProcess::NormalExit, process.exitStatus()) << "case " << i;
        EXPECT_EQ(1, process.exitCode()) << "case " << i;
        const QByteArray error = process.readAllStandardError();
        EXPECT_TRUE(error.contains("X11 display")) << "case " << i << ": " << error.constData();
        // One newline means one line in total: further messages from Qt or the program would fail
        // here.
        EXPECT_EQ(1, error.count('\n')) << "case " << i << ": " << error.constData();
    }
}

TEST(Program, EveryRunSetsTheWaitPolicyBeforeOpenMPStartsUnlessTheUserChoseOne)
{
    // OpenMP shows the settings it read at load with OMP_DISPLAY_ENV; the
    // spin count is what the wait policy decides: 0 for the passive policy
    // the program sets, the count itself where GOMP_SPINCOUNT is given, 30
    // billion for the active policy. A start that sets the policy shows
    // OpenMP's settings twice, the second time as they stay. No display is
    // needed: the program settles the policy before it looks for one.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Three of the cases below run this list with the same output path, hence --overwrite. The
    // folder is temporary and goes with its results when the test ends.
    const QStringList headless = { QStringLiteral("--headless"), QStringLiteral("--scene"), QStringLiteral("Sphere"),
                                   QStringLiteral("--steps"), QStringLiteral("2"), QStringLiteral("--out"),
                                   folder.filePath(QStringLiteral("run")), QStringLiteral("--overwrite") };
    struct PolicyCase {
        QStringList arguments;
        const char* policy;    // OMP_WAIT_POLICY in the environment; null: unset
        const char* spinCount; // GOMP_SPINCOUNT in the environment; null: unset
        int starts;            // times OpenMP was loaded
        const char* shown;     // the spin count OpenMP shows last
    };
    const PolicyCase cases[] = {
        {{}, nullptr, nullptr, 2, "'0'"},                           // window
        {headless, nullptr, nullptr, 2, "'0'"},                     // run without a window
        {{"--headless", "--help"}, nullptr, nullptr, 2, "'0'"},
        {{}, "active", nullptr, 1, "'30000000000'"},                // the user's choice stays
        {headless, "active", nullptr, 1, "'30000000000'"},
        {headless, nullptr, "1234", 1, "'1234'"},
        {{}, nullptr, "1234", 1, "'1234'"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const PolicyCase& c = cases[i];
        QProcess process;
        // Both OpenMP variables are cleared first, so that a value from the tester's own shell
        // does not count as the user's choice. The case then puts back just what it names.
        QProcessEnvironment environment =
            environmentWithout({"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "OMP_WAIT_POLICY", "GOMP_SPINCOUNT"});
        // The value "verbose" rather than "true" is needed: only then does libgomp also list its
        // own GOMP_ variables, among them the spin count read below.
        environment.insert(QStringLiteral("OMP_DISPLAY_ENV"), QStringLiteral("verbose"));
        if (c.policy)
            environment.insert(QStringLiteral("OMP_WAIT_POLICY"), QString::fromLatin1(c.policy));
        if (c.spinCount)
            environment.insert(QStringLiteral("GOMP_SPINCOUNT"), QString::fromLatin1(c.spinCount));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(LUMEQ_EXECUTABLE), c.arguments);
        ASSERT_TRUE(process.waitForFinished(patienceMilliseconds)) << "case " << i;
        const QString error = QString::fromLocal8Bit(process.readAllStandardError());
        // A program that replaces itself keeps its standard error, so the blocks of both starts
        // arrive in the same pipe and can be counted together.
        EXPECT_EQ(c.starts, error.count(QStringLiteral("OPENMP DISPLAY ENVIRONMENT BEGIN"))) << "case " << i;
        // Finds the last spin count shown. The lookahead rejects a match that has another
        // GOMP_SPINCOUNT anywhere after it, and the dot must match newlines for it to see past the
        // end of the line. With two blocks the first is rejected and the second captured, quotes
        // included, as in '0'.
        const QRegularExpressionMatch last =
            QRegularExpression(QStringLiteral("GOMP_SPINCOUNT = (\\S+)\\s*(?!.*GOMP_SPINCOUNT)"),
                               QRegularExpression::DotMatchesEverythingOption)
                .match(error);
        ASSERT_TRUE(last.hasMatch()) << "case " << i << ": " << qPrintable(error);
        EXPECT_EQ(QString::fromLatin1(c.shown), last.captured(1)) << "case " << i;
        // The cases without arguments have no display to open, so success is asked only of the
        // full headless run. The lists are compared by content; the --help case differs and is not
        // checked.
        if (c.arguments == headless) {
            EXPECT_EQ(0, process.exitCode()) << "case " << i << ": " << qPrintable(error);
        }
    }
}

TEST(Program, RunsUnderValgrindWithoutStartingAgain)
{
    // A new start to set the wait policy would run valgrind's own binary
    // (what /proc/self/exe is there) or leave valgrind.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "valgrind cannot run a program built with AddressSanitizer";
#endif
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/valgrind")))
        GTEST_SKIP() << "valgrind is not installed (the test packages include it)";
    QProcess process;
    // With either OpenMP variable set the program would have no reason to start again, and the
    // test would pass without trying anything.
    process.setProcessEnvironment(
        environmentWithout({"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "OMP_WAIT_POLICY", "GOMP_SPINCOUNT"}));
    // The tool "none" runs the program without analysing it, and -q leaves out valgrind's banner,
    // so standard error holds little but the program's own output.
    process.start(QStringLiteral("/usr/bin/valgrind"),
                  { QStringLiteral("--tool=none"), QStringLiteral("-q"), QStringLiteral(LUMEQ_EXECUTABLE) });
    ASSERT_TRUE(process.waitForFinished(patienceMilliseconds));
    const QByteArray error = process.readAllStandardError();
    // Valgrind passes on the exit status of the program it runs, so 1 together with the display
    // message shows that the program itself got as far as looking for a display.
    EXPECT_EQ(1, process.exitCode()) << error.constData();
    EXPECT_TRUE(error.contains("X11 display")) << error.constData();
    EXPECT_FALSE(error.contains("valgrind:")) << error.constData();
}

TEST(Program, PaintsWithoutInputAndExitsWithZeroWhenClosed)
{
    XConnection x;
    ASSERT_TRUE(x.ok());

    QProcess process;
    // DISPLAY stays, so the program opens on a real display; only a forced Qt platform is taken
    // out.
    process.setProcessEnvironment(environmentWithout({"QT_QPA_PLATFORM"}));
    process.start(QStringLiteral(LUMEQ_EXECUTABLE), QStringList());
    ASSERT_TRUE(process.waitForStarted(patienceMilliseconds));

    QElapsedTimer patience;
    patience.start();
    const xcb_window_t window = x.waitForMainWindow(process, patienceMilliseconds);
    ASSERT_NE(XCB_WINDOW_NONE, window);

    // Wait for the first painted frame: sky, floor and fluid in many colours.
    int width = 0;
    int height = 0;
    std::vector<quint32> first;
    // A window can exist before anything is painted in it, so grabs are repeated until the view
    // holds more than 50 colours. If time runs out, the last grab fails the assertion after the
    // loop.
    while (patience.elapsed() < patienceMilliseconds) {
        first = x.grab(window, width, height);
        ASSERT_EQ(size_t(width) * height, first.size());
        if (distinctViewColours(first, width, height) > 50)
            break;
        QThread::msleep(100);
    }
    ASSERT_GT(distinctViewColours(first, width, height), 50);

    // With nobody touching it, the view keeps changing: the loop goes on
    // painting and the fluid falls.
    int changed = 0;
    // Later grabs are compared with the first one, not with the one before, so slow movement adds
    // up until 100 pixels differ.
    while (changed < 100 && patience.elapsed() < patienceMilliseconds) {
        QThread::msleep(200);
        const std::vector<quint32> later = x.grab(window, width, height);
        // A window resized in between would make the pixel indices of the two grabs disagree.
        ASSERT_EQ(first.size(), later.size());
        changed = changedViewPixels(first, later, width, height);
    }
    EXPECT_GE(changed, 100);

    x.requestClose(window);
    ASSERT_TRUE(process.waitForFinished(patienceMilliseconds));
    EXPECT_EQ(QProcess::NormalExit, process.exitStatus());
    EXPECT_EQ(0, process.exitCode());
    EXPECT_TRUE(process.readAllStandardError().indexOf("X11 display") < 0);
    // Without --stats standard output stays empty.
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
}

TEST(Program, FilesNamedOnTheCommandLineOpenTheWindowWithThoseThatCanBeUsed)
{
    QTemporaryDir folder;
    const QString good = folder.filePath(QStringLiteral("box.json"));
    const QString bad = folder.filePath(QStringLiteral("bad.json"));
    const QString worse = folder.filePath(QStringLiteral("worse.json"));
    {
        // The block closes the file, which flushes it to disk before the program reads it. The 700
        // particles differ from the 3000 of the Sphere scene, so the statistics show which scene
        // was opened.
        QFile file(good);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({ "name": "Named box", "container": { "shape": "cube" }, "fluid": { "particles": 700 } })");
    }
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{ \"container\": { \"shape\": \"cube\" }, \"camera\": { \"distance\": 0 } }");
    }
    {
        QFile file(worse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Opening for writing has already created the file; with nothing written it stays zero
        // bytes long.
        file.write("");
    }
    const QString badLine = QStringLiteral("lumeq: %1:1:61: camera.distance: 0 is out of range; it must be from 0.1 to 45 m\n").arg(bad);
    const QString worseLine
        = QStringLiteral("lumeq: %1:1:1: the file is empty; a scene file holds one JSON object { ... }\n").arg(worse);

    // When no file can be used: a line for each and status 2, before a
    // display is even looked for.
    QProcess refused;
    refused.setProcessEnvironment(environmentWithout({"DISPLAY", "QT_QPA_PLATFORM"}));
    refused.start(QStringLiteral(LUMEQ_EXECUTABLE), QStringList { bad, worse });
    ASSERT_TRUE(refused.waitForFinished(patienceMilliseconds));
    EXPECT_EQ(2, refused.exitCode());
    // Compared whole, so the lines must come in command-line order with nothing before, between or
    // after them.
    EXPECT_EQ(refused.readAllStandardError().toStdString(), (badLine + worseLine).toStdString());

    // The good file's scene is the one shown; the others are named on
    // standard error (and in the window's message).
    XConnection x;
    ASSERT_TRUE(x.ok());
    QProcess process;
    process.setProcessEnvironment(environmentWithout({"QT_QPA_PLATFORM"}));
    // The usable file stands between two that are refused, so a refusal must not stop the reading
    // of the files after it.
    process.start(QStringLiteral(LUMEQ_EXECUTABLE), QStringList { QStringLiteral("--stats"), bad, good, worse });
    ASSERT_TRUE(process.waitForStarted(patienceMilliseconds));
    QElapsedTimer patience;
    patience.start();
    QByteArray output;
    // Output can arrive in pieces, so it is gathered until a full line is there. The loop also
    // ends if the program exits, and the one-second waits let it notice both limits.
    while (!output.contains('\n') && patience.elapsed() < patienceMilliseconds && process.state() == QProcess::Running) {
        process.waitForReadyRead(1000);
        output += process.readAllStandardOutput();
    }
    EXPECT_TRUE(output.startsWith("scene=\"Named box\" look=particles")) << output.constData();
    EXPECT_TRUE(output.contains(" particles=700 ")) << output.constData();
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_TRUE(errors.contains(badLine)) << errors.toStdString();
    EXPECT_TRUE(errors.contains(worseLine)) << errors.toStdString();
    xcb_window_t window = XCB_WINDOW_NONE;
    while (window == XCB_WINDOW_NONE && patience.elapsed() < patienceMilliseconds) {
        window = x.findMainWindow(process.processId());
        QThread::msleep(100);
    }
    ASSERT_NE(XCB_WINDOW_NONE, window);
    x.requestClose(window);
    ASSERT_TRUE(process.waitForFinished(patienceMilliseconds));
    EXPECT_EQ(0, process.exitCode());
}

TEST(Program, StatsPrintsOneKeyValueLineASecond)
{
    XConnection x;
    ASSERT_TRUE(x.ok());
    QProcess process;
    process.setProcessEnvironment(environmentWithout({"QT_QPA_PLATFORM"}));
    process.start(QStringLiteral(LUMEQ_EXECUTABLE), QStringList { QStringLiteral("--stats") });
    ASSERT_TRUE(process.waitForStarted(patienceMilliseconds));

    QElapsedTimer patience;
    patience.start();
    QByteArray output;
    while (output.count('\n') < 3 && patience.elapsed() < patienceMilliseconds
           && process.state() == QProcess::Running) {
        process.waitForReadyRead(1000);
        output += process.readAllStandardOutput();
    }
    // Anchored at both ends, so a missing, extra or reordered field fails. The number of decimals
    // counts too: fps=60.0 matches, fps=60 does not. Only draw_ms may be negative, and both
    // iteration figures must be exactly 0.0 with the wcsph solver.
    const QRegularExpression format(QStringLiteral(
        "^scene=\"Sphere\" look=particles fps=\\d+\\.\\d steps_per_frame=[0-9.]+ step_ms=\\d+\\.\\d\\d "
        "surface_ms=\\d+\\.\\d\\d draw_ms=-?\\d+\\.\\d particles=3000 realtime=\\d+\\.\\d\\d solver=wcsph "
        "step_length_ms=\\d+\\.\\d\\d density_iterations=0\\.0 divergence_iterations=0\\.0 "
        "density_error_percent=\\d+\\.\\d{3} density_error_max_percent=\\d+\\.\\d{3}$"));
    const QList<QByteArray> lines = output.split('\n');
    // Three newlines split into at least four pieces. The piece after the last newline is empty or
    // an unfinished line, so only the first three are matched.
    ASSERT_GE(lines.size(), 4) << output.constData();
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(format.match(QString::fromUtf8(lines[n])).hasMatch()) << lines[n].constData();

    xcb_window_t window = XCB_WINDOW_NONE;
    // The window is looked up by process id, and polled because output and window need not appear
    // together. The timer still runs from the start of the program.
    while (window == XCB_WINDOW_NONE && patience.elapsed() < patienceMilliseconds) {
        window = x.findMainWindow(process.processId());
        QThread::msleep(100);
    }
    ASSERT_NE(XCB_WINDOW_NONE, window);
    x.requestClose(window);
    ASSERT_TRUE(process.waitForFinished(patienceMilliseconds));
    EXPECT_EQ(0, process.exitCode());
}
