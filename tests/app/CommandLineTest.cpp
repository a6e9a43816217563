#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace {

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
        const Action action = commandLine.parse(QStringList { "lumeq" } + cases[n].arguments);
        EXPECT_EQ(action, cases[n].action) << "case " << n;
        if (action == Action::OpenWindow) {
            EXPECT_EQ(commandLine.printStats(), cases[n].stats) << "case " << n;
        }
        if (cases[n].action == Action::Refuse) {
            EXPECT_TRUE(commandLine.errorText().contains(QString::fromLatin1(cases[n].errorPart)))
                << "case " << n << ": " << commandLine.errorText().toStdString();
            EXPECT_FALSE(commandLine.errorText().contains('\n')) << "case " << n;
        }
    }
}

// The answers that need no window come without a display: none is set here.
TEST(Program, AnswersHelpVersionAndBadOptionsWithoutADisplay)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    struct Run
    {
        QStringList arguments;
        int status;
        const char* out;
        const char* err;
    };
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
        ASSERT_TRUE(process.waitForFinished(60000)) << "case " << n;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "case " << n;
        EXPECT_EQ(process.exitCode(), runs[n].status) << "case " << n;
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_TRUE(out.contains(QString::fromLatin1(runs[n].out))) << "case " << n << ": " << out.toStdString();
        EXPECT_TRUE(err.contains(QString::fromLatin1(runs[n].err))) << "case " << n << ": " << err.toStdString();
        if (runs[n].status == 2) {
            EXPECT_EQ(err.count('\n'), 1) << "case " << n << ": " << err.toStdString();
        }
    }
}
