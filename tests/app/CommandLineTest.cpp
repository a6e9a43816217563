/*
 * Checks how a command line is turned into an action, first by calling the parser directly and
 * then by running the built program. The table tests give a fresh CommandLine to each row and
 * compare the action and the refusal text with what the row expects. The file test writes small
 * JSON scenes to a temporary folder and parses their paths. The memory cap is state that outlives
 * a single parser, so its test compares successive parses. The last test starts child processes
 * and reads their exit status and output.
 */
#include "app/CommandLine.h"
#include "scene/SceneMemory.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QFile>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

namespace {

// One row of the parser table. The stats value is compared only when the window opens, and
// errorPart only when a refusal is expected; in other rows they carry no expectation.
struct Case
{
    QStringList arguments;
    CommandLine::Action action;
    bool stats;
    const char* errorPart; // what the one-line message must name, if refused
};

} // namespace

TEST(CommandLine, ParsesEachFormAndNamesWhatIsWrong)
{
    using Action = CommandLine::Action;
    // A failure prints the row's index, counted from zero: case 9 is the unknown option
    // --frobnicate. A row put in the middle renumbers those after it.
    const Case cases[] = {
        { {}, Action::OpenWindow, false, "" },
        { { "--stats" }, Action::OpenWindow, true, "" },
        { { "-stats" }, Action::OpenWindow, true, "" },
        { { "--help" }, Action::ShowHelp, false, "" },
        { { "-h" }, Action::ShowHelp, false, "" },
        { { "--help-all" }, Action::ShowHelp, false, "" },
        { { "--version" }, Action::ShowVersion, false, "" },
        // Qt's own options pass through to the application object.
        { { "-platform", "offscreen", "--stats" }, Action::OpenWindow, true, "" },
        { { "-display", ":3" }, Action::OpenWindow, false, "" },
        { { "--frobnicate" }, Action::Refuse, false, "frobnicate" },
        { { "--stats=yes" }, Action::Refuse, false, "stats" },
        { { "scene.vtp" }, Action::Refuse, false, "scene.vtp" },
        { { "-platform" }, Action::Refuse, false, "platform" },
    };
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        CommandLine commandLine;
        // parse takes the program name as its first element, as in argv, so it is put before the
        // row's arguments.
        const Action action = commandLine.parse(QStringList { "lumeq" } + cases[n].arguments);
        EXPECT_EQ(action, cases[n].action) << "case " << n;
        if (action == Action::OpenWindow) {
            EXPECT_EQ(commandLine.printStats(), cases[n].stats) << "case " << n;
        }
        // Chosen by the expected action, not the one returned, so a row that is wrongly accepted
        // still has its message checked.
        if (cases[n].action == Action::Refuse) {
            EXPECT_TRUE(commandLine.errorText().contains(QString::fromLatin1(cases[n].errorPart)))
                << "case " << n << ": " << commandLine.errorText().toStdString();
            EXPECT_FALSE(commandLine.errorText().contains('\n')) << "case " << n;
        }
    }
}

TEST(CommandLine, WindowOpensWithTheFilesThatCanBeUsedAndListsTheOthers)
{
    QTemporaryDir folder;
    auto write = [&](const char* name, const char* text) {
        const QString path = folder.filePath(QLatin1String(name));
        // The file is closed when the lambda returns, so the whole text is on disk before parse
        // reads it.
        QFile file(path);
        // EXPECT, since ASSERT would return without a value and this lambda has to return a path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(text) > 0);
        return path;
    };
    const QString good = write("good.json", R"({ "container": { "shape": "cube" } })");
    const QString bad = write("bad.json", R"({ "container": { "shape": "cube" }, "fluid": { "particles": 0 } })");
    const QString worse = write("worse.json", "{");

    CommandLine some;
    // The usable file stands between the two bad ones: a file that fails must not stop those after
    // it from being read, and the failures must be listed in command line order.
    ASSERT_EQ(some.parse({ "lumeq", bad, good, worse }), CommandLine::Action::OpenWindow);
    ASSERT_EQ(some.openedScenes().size(), 1u);
    // The scene gives no name of its own, so the label is the file's name without its suffix.
    EXPECT_EQ(some.openedScenes()[0].label, QStringLiteral("good"));
    ASSERT_EQ(some.unopenedFiles().size(), 2);
    // The position is line and column, both counted from 1: column 61 of the single line is the 0
    // given for particles, not its key.
    EXPECT_TRUE(some.unopenedFiles()[0].startsWith(bad + QStringLiteral(":1:61: fluid.particles: 0 is out of range")))
        << some.unopenedFiles()[0].toStdString();
    // The text is one character long, so column 2 is just past its end, where the parser still
    // wanted more.
    EXPECT_TRUE(some.unopenedFiles()[1].startsWith(worse + QStringLiteral(":1:2: not valid JSON")))
        << some.unopenedFiles()[1].toStdString();

    // None can be used: no window, a line for each.
    CommandLine none;
    ASSERT_EQ(none.parse({ "lumeq", bad, worse }), CommandLine::Action::Refuse);
    // The options themselves were well formed; files that cannot be used are told apart from a
    // wrongly written command line.
    EXPECT_FALSE(none.isUsageError());
    // Two lines joined by one newline split into 2 parts. A newline at the end would add an empty
    // third part and fail here.
    EXPECT_EQ(none.errorText().split(QLatin1Char('\n')).size(), 2) << none.errorText().toStdString();

    // A run without a window takes one file, and refuses it at once.
    CommandLine headless;
    // Everything else a headless run is given here is filled in, so that the scene file is what
    // gets refused.
    ASSERT_EQ(headless.parse({ "lumeq", "--headless", "--scene-file", bad, "--steps", "1", "--out", folder.filePath("run") }),
              CommandLine::Action::Refuse);
    EXPECT_TRUE(headless.errorText().startsWith(bad)) << headless.errorText().toStdString();
}

TEST(CommandLine, MaxMemoryCapsWhatAScenesMayTake)
{
    using Action = CommandLine::Action;
    const struct
    {
        QStringList arguments;
        Action action;
        const char* errorPart;
    } cases[] = {
        { { "--max-memory", "2G" }, Action::OpenWindow, "" },
        { { "--max-memory", "lots" }, Action::Refuse, "--max-memory: 'lots' is not a size" },
        { { "--max-memory", "1000000T" }, Action::Refuse, "is more than this machine has" },
        // The Sphere scene with 10^7 particles: 4.8 GB for the particles alone.
        { { "--max-memory", "1G", "--headless", "--scene", "Sphere", "--particles", "10000000", "--steps", "1", "--out", "x" },
          Action::Refuse, "--particles: this scene would hold about " },
        { { "--max-memory", "1G", "--headless", "--scene", "Sphere", "--max-particles", "10000000", "--steps", "1", "--out", "x" },
          Action::Refuse, "--max-particles: this scene would hold about " },
    };
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        CommandLine commandLine;
        EXPECT_EQ(commandLine.parse(QStringList { "lumeq" } + cases[n].arguments), cases[n].action) << "case " << n;
        EXPECT_TRUE(commandLine.errorText().contains(QString::fromLatin1(cases[n].errorPart)))
            << "case " << n << ": " << commandLine.errorText().toStdString();
    }
    // The option sets the cap; a command line without it puts the default
    // back.
    CommandLine plain;
    // The loop above leaves its own cap behind, so a parse without the option comes first; only
    // then is the value read as the default.
    plain.parse({ "lumeq" });
    const qint64 standard = SceneMemory::cap();
    CommandLine stated;
    stated.parse({ "lumeq", "--max-memory", "1500M" });
    // The suffix is decimal: 1500M is 1500 times 10^6 bytes, not a multiple of 1024 squared.
    EXPECT_EQ(SceneMemory::cap(), 1500000000);
    // Besides proving the reset, this leaves the default cap in place for tests that run later in
    // the same process.
    plain.parse({ "lumeq" });
    EXPECT_EQ(SceneMemory::cap(), standard);
}

// The answers that need no window come without a display: none is set here.
TEST(Program, AnswersHelpVersionAndBadOptionsWithoutADisplay)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the copy handed to the children loses the variable; the test process keeps its own
    // DISPLAY.
    environment.remove(QStringLiteral("DISPLAY"));
    struct Run
    {
        QStringList arguments;
        int status;
        const char* out;
        const char* err;
    };
    // The texts are looked for anywhere in the output, so the help row needs only a mention of
    // --stats and survives changes to the rest of the help.
    const Run runs[] = {
        { { "--version" }, 0, "lumeq " LUMEQ_VERSION "\n", "" },
        { { "--help" }, 0, "--stats", "" },
        { { "--no-such-option" }, 2, "", "no-such-option" },
        { { "stray" }, 2, "", "stray" },
    };
    for (size_t n = 0; n < sizeof(runs) / sizeof(runs[0]); ++n) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(LUMEQ_EXECUTABLE), runs[n].arguments);
        // The limit is a minute, in milliseconds. ASSERT ends the test on a hang, and the QProcess
        // destructor then kills the child.
        ASSERT_TRUE(process.waitForFinished(60000)) << "case " << n;
        // The exit code means something only after a normal exit, so a crash is reported
        // separately.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "case " << n;
        EXPECT_EQ(process.exitCode(), runs[n].status) << "case " << n;
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_TRUE(out.contains(QString::fromLatin1(runs[n].out))) << "case " << n << ": " << out.toStdString();
        EXPECT_TRUE(err.contains(QString::fromLatin1(runs[n].err))) << "case " << n << ": " << err.toStdString();
        // Status 2 marks the refused command lines. Exactly one newline means one message line,
        // ended properly, with no usage text or warnings after it.
        if (runs[n].status == 2) {
            EXPECT_EQ(err.count('\n'), 1) << "case " << n << ": " << err.toStdString();
        }
    }
}
