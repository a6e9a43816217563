#include "app/CommandLine.h"

#include <QCoreApplication>

namespace {

// QGuiApplication's and QApplication's documented options: the application
// object takes them out of argv itself.
const char* const qtOptionsWithValue[] = { "platform", "platformpluginpath", "platformtheme", "plugin",
                                           "qwindowgeometry", "qwindowicon", "qwindowtitle", "display",
                                           "geometry", "style", "stylesheet", "session" };
const char* const qtFlags[] = { "reverse", "nograb", "dograb", "sync", "widgetcount" };

} // namespace

CommandLine::CommandLine()
    : stats(QStringLiteral("stats"),
            QStringLiteral("Print the frame figures once a second on standard output, as one line of key=value "
                           "pairs."))
{
    parser.setApplicationDescription(
        QStringLiteral("Simulates a small body of liquid with Smoothed Particle Hydrodynamics and draws it in real "
                       "time."));
    // Qt's own options come with one dash ("-platform offscreen").
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(stats);
    for (const char* name : qtOptionsWithValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : qtFlags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

QStringList CommandLine::arguments(int argc, char** argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

CommandLine::Action CommandLine::parse(const QStringList& arguments)
{
    error.clear();
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return Action::Refuse;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")))
        return Action::ShowHelp;
    if (parser.isSet(QStringLiteral("version")))
        return Action::ShowVersion;
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
        return Action::Refuse;
    }
    return Action::OpenWindow;
}
