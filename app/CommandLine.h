#ifndef LUMEQ_COMMANDLINE_H
#define LUMEQ_COMMANDLINE_H

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// The program's options. Parsed before any application object exists, so
// that a wrong command line is reported, and --help and --version answered,
// without a display. Qt's own window-system options (-platform, -display,
// -geometry, ...) are accepted and left to the application object.
class CommandLine
{
public:
    enum class Action
    {
        OpenWindow,
        ShowHelp,
        ShowVersion,
        Refuse, // the command line is wrong: errorText() says why
    };

    CommandLine();

    Action parse(const QStringList& arguments);

    // One line saying what is wrong with the command line.
    QString errorText() const { return error; }
    // The full --help text. Needs a QCoreApplication (Qt names the program
    // from its arguments).
    QString helpText() const { return parser.helpText(); }

    // Print the frame figures once a second on standard output.
    bool printStats() const { return parser.isSet(stats); }

    static QStringList arguments(int argc, char** argv);

private:
    QCommandLineParser parser;
    QCommandLineOption stats;
    QString error;
};

#endif
