#ifndef LUMEQ_COMMANDLINE_H
#define LUMEQ_COMMANDLINE_H

#include "app/HeadlessRun.h"
#include "export/ExportFormats.h"
#include "scene/ScenePreset.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <vector>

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
        RunHeadless, // headlessSettings() says what to run
        ShowHelp,
        ShowVersion,
        Refuse, // the command line is wrong: errorText() says why
    };

    CommandLine();

    Action parse(const QStringList& arguments);

    // One line saying what is wrong with the command line.
    QString errorText() const { return error; }
    // Whether the line is about the options (worth a pointer to --help)
    // rather than about a file named on the command line.
    bool isUsageError() const { return usageError; }
    // The full --help text. Needs a QCoreApplication (Qt names the program
    // from its arguments).
    QString helpText() const { return parser.helpText(); }

    // Print the frame figures once a second on standard output.
    bool printStats() const { return parser.isSet(stats); }
    // The cap on pouring for every scene of the window; 0: each scene's
    // own, four times its starting count.
    int particleCap() const { return windowCap; }

    // What recording (E) in the window writes: --formats, or the default.
    const ExportFormats& recordingFormats() const { return formats; }

    // The run --headless asks for, once parse() has returned RunHeadless.
    const HeadlessRun::Settings& headlessSettings() const { return headless; }
    // The scenes of the files named for the window that could be used,
    // read by parse(), and one line for each file that could not.
    const std::vector<ScenePreset>& openedScenes() const { return opened; }
    const QStringList& unopenedFiles() const { return unopened; }

    static QStringList arguments(int argc, char** argv);

private:
    // Checks the --headless options and fills `headless`; false with
    // `error` set if one is wrong.
    bool parseHeadless();
    // Reads a whole number between 1 and `maximum` from `option`.
    bool readCount(const QCommandLineOption& option, int maximum, int& value);
    // Reads a finite number from `option`.
    bool readReal(const QCommandLineOption& option, float& value);
    // Reads --pour RATE[:SECONDS].
    bool readPour();
    // Reads --steps or --seconds, and --every or --fps.
    bool readLength();
    // Reads --max-memory SIZE and sets the cap scenes are held to.
    bool readMaxMemory();
    // Whether `preset` with `particles` fits the memory cap; if not, a line
    // about `option` and false.
    bool checkMemory(const ScenePreset& preset, long long particles, const QCommandLineOption& option);
    // Sets `error` to a line about the options; returns false.
    bool refuse(const QString& line);

    QCommandLineParser parser;
    QCommandLineOption stats;
    QCommandLineOption headlessFlag;
    QCommandLineOption scene;
    QCommandLineOption sceneFile;
    QCommandLineOption steps;
    QCommandLineOption seconds;
    QCommandLineOption every;
    QCommandLineOption fps;
    QCommandLineOption dt;
    QCommandLineOption tilt;
    QCommandLineOption surface;
    QCommandLineOption particles;
    QCommandLineOption threads;
    QCommandLineOption pour;
    QCommandLineOption maxParticles;
    QCommandLineOption overwrite;
    QCommandLineOption out;
    QCommandLineOption formatsOption;
    QCommandLineOption maxMemory;
    ExportFormats formats;
    HeadlessRun::Settings headless;
    std::vector<ScenePreset> opened;
    QStringList unopened;
    QString error;
    bool usageError = true;
    int windowCap = 0;
};

#endif
