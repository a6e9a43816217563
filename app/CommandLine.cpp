/*
 * Declares the program's options and turns an argument list into one Action with the results
 * behind it. parse() runs the Qt parser, answers help and version, reads the formats and the
 * memory cap that both modes share, and then either has parseHeadless() fill `headless` or reads
 * the window's files into `opened` and `unopened`. The readers put the message for a refused value
 * in `error` and return false, which is passed up until parse() returns Refuse. The results belong
 * to the latest parse() and are to be read after it.
 */
#include "app/CommandLine.h"

#include "scene/SceneFile.h"
#include "scene/SceneMemory.h"
#include "scene/ScenePreset.h"

#include <QCoreApplication>

#include <climits>
#include <cmath>

namespace {

// QGuiApplication's and QApplication's documented options: the application
// object takes them out of argv itself.
const char* const qtOptionsWithValue[] = { "platform", "platformpluginpath", "platformtheme", "plugin",
                                           "qwindowgeometry", "qwindowicon", "qwindowtitle", "display",
                                           "geometry", "style", "stylesheet", "session" };
// Kept apart from the options above because these take no value: declared with one, "-reverse
// pool.json" would swallow the file name.
const char* const qtFlags[] = { "reverse", "nograb", "dograb", "sync", "widgetcount" };

// Bounds that keep a run within what the program's arrays can index and
// what a machine can start threads for.
const int maximumThreads = 1024;

QString optionName(const QCommandLineOption& option)
{
    return QStringLiteral("--") + option.names().first();
}

} // namespace

// Constructing an option does not make it known: it must also be added to the parser below, or
// parse() fails on it. One meant for headless runs alone belongs in parse()'s list of refused
// options too, or the window would silently ignore it.
CommandLine::CommandLine()
    : stats(QStringLiteral("stats"),
            QStringLiteral("Print the frame figures once a second on standard output, as one line of key=value "
                           "pairs."))
    , headlessFlag(QStringLiteral("headless"),
                   QStringLiteral("Run without a window: step one scene and write its frames into the --out "
                                  "folder, then exit. Needs --scene, --steps (or --seconds) and --out."))
    , scene(QStringLiteral("scene"),
            QStringLiteral("With --headless: the built-in scene to run, one of %1.").arg(ScenePreset::builtInNames()),
            QStringLiteral("NAME"))
    , sceneFile(QStringLiteral("scene-file"),
                QStringLiteral("With --headless: run the scene of this scene file (.json) or mesh file instead."),
                QStringLiteral("FILE"))
    , steps(QStringLiteral("steps"), QStringLiteral("With --headless: how many time steps to make."),
            QStringLiteral("N"))
    , seconds(QStringLiteral("seconds"),
              QStringLiteral("With --headless: instead of --steps, run S seconds of liquid; the last step is "
                             "shortened to land on it."),
              QStringLiteral("S"))
    , every(QStringLiteral("every"),
            QStringLiteral("With --headless: write the start and every K-th step after it (default 1)."),
            QStringLiteral("K"))
    , fps(QStringLiteral("fps"),
          QStringLiteral("With --headless: instead of --every, write the start and a frame every 1/F seconds of "
                         "liquid, each step shortened to land on a frame's time."),
          QStringLiteral("F"))
    , dt(QStringLiteral("dt"),
         QStringLiteral("With --headless: the length of every step in seconds (default: the scene's longest "
                        "step, or for a dfsph liquid the CFL step)."),
         QStringLiteral("S"))
    , tilt(QStringLiteral("tilt"),
           QStringLiteral("With --headless: turn the liquid's container by DEG degrees about z at the start, so "
                          "that it sloshes."),
           QStringLiteral("DEG"))
    , surface(QStringLiteral("surface"), QStringLiteral("With --headless: write the polygonised surface as well."))
    , particles(QStringLiteral("particles"),
                QStringLiteral("With --headless: run the scene with N particles, its smoothing length, grids and "
                               "longest step scaled to match."),
                QStringLiteral("N"))
    , threads(QStringLiteral("threads"), QStringLiteral("With --headless: step on N threads (default: all cores)."),
              QStringLiteral("N"))
    , pour(QStringLiteral("pour"),
           QStringLiteral("With --headless: pour liquid in from the tap at RATE particles per second of liquid, for "
                          "the first SECONDS of liquid (default: the whole run)."),
           QStringLiteral("RATE[:SECONDS]"))
    , maxParticles(QStringLiteral("max-particles"),
                   QStringLiteral("Pour no more once a scene holds N particles (default: four times its starting "
                                  "count)."),
                   QStringLiteral("N"))
    , overwrite(QStringLiteral("overwrite"),
                QStringLiteral("With --headless: write into an --out folder that is not empty, replacing the "
                               "frames and frames.pvd of an earlier run and leaving other files alone."))
    , out(QStringLiteral("out"),
          QStringLiteral("With --headless: the folder to write into; created if missing, refused if it holds "
                         "anything unless --overwrite."),
          QStringLiteral("DIR"))
    , formatsOption(QStringLiteral("formats"),
                    QStringLiteral("The files written per frame, by recording (E) and by --headless: a comma-separated "
                                   "list of vtp (ParaView), ply (Blender's mesh importer) and vdb (OpenVDB volumes and "
                                   "points for Blender and Houdini); default vtp,ply."),
                    QStringLiteral("LIST"))
    , maxMemory(QStringLiteral("max-memory"),
                QStringLiteral("The most memory one scene may take, as 8G, 512M or a number of megabytes (default: three "
                               "quarters of the machine's memory; at most what the machine has). A scene that would "
                               "take more is refused with its estimate."),
                QStringLiteral("SIZE"))
{
    parser.setApplicationDescription(
        QStringLiteral("Simulates a small body of liquid with Smoothed Particle Hydrodynamics and draws it in real "
                       "time. Scene files (.json) and mesh files named on the command line are added to the window's "
                       "list of scenes, and the first is shown."));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A scene file or a mesh file to open."),
                                 QStringLiteral("[FILE...]"));
    // Qt's own options come with one dash ("-platform offscreen").
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(stats);
    parser.addOption(formatsOption);
    parser.addOption(maxMemory);
    for (const QCommandLineOption* option :
         { &headlessFlag, &scene, &sceneFile, &steps, &seconds, &every, &fps, &dt, &tilt, &surface, &particles,
           &threads, &pour, &maxParticles, &overwrite, &out })
        parser.addOption(*option);
    // The parser rejects options it has not been told of, so Qt's are declared though their values
    // are not read here. The value name makes each take the next argument; otherwise the
    // "offscreen" of "-platform offscreen" would count as a scene file to open.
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

// Does the work of QCoreApplication::arguments(), which needs an application object. The program's
// name stays in front, since QCommandLineParser::parse() skips the first entry.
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
    // Set before anything is read, because readCount() and readReal() write only `error`. The
    // places that fail for another reason than the options' wording clear it themselves.
    usageError = true;
    opened.clear();
    unopened.clear();
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return Action::Refuse;
    }
    // parse() of the Qt parser, unlike its process(), only records these options, so they are
    // answered here. They come before the checks of values: "--help --steps x" still shows the
    // help.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")))
        return Action::ShowHelp;
    if (parser.isSet(QStringLiteral("version")))
        return Action::ShowVersion;
    formats = ExportFormats::defaults();
    if (parser.isSet(formatsOption)) {
        QString why;
        if (!ExportFormats::parse(parser.value(formatsOption), formats, why)) {
            refuse(QStringLiteral("--formats: %1").arg(why));
            return Action::Refuse;
        }
    }
    // The cap is handed to SceneMemory rather than kept in a member, so this has to come before
    // parseHeadless(), whose checkMemory() measures scenes against it.
    if (!readMaxMemory())
        return Action::Refuse;
    if (parser.isSet(headlessFlag)) {
        if (!parser.positionalArguments().isEmpty()) {
            refuse(QStringLiteral("Unexpected argument '%1': a --headless run takes its scene from --scene or "
                                  "--scene-file.")
                       .arg(parser.positionalArguments().first()));
            return Action::Refuse;
        }
        return parseHeadless() ? Action::RunHeadless : Action::Refuse;
    }
    // --max-particles is missing from this list because the window takes it too. The list's order
    // decides which option is named: for "--out DIR --steps 5" the message is about --steps.
    for (const QCommandLineOption* option :
         { &scene, &sceneFile, &steps, &seconds, &every, &fps, &dt, &tilt, &surface, &particles, &threads, &pour,
           &overwrite, &out })
        if (parser.isSet(*option)) {
            refuse(QStringLiteral("%1 belongs to a --headless run.").arg(optionName(*option)));
            return Action::Refuse;
        }
    windowCap = 0;
    if (parser.isSet(maxParticles) && !readCount(maxParticles, SceneFile::maximumParticles, windowCap))
        return Action::Refuse;
    // The window's files are read now: the window opens with those that can
    // be used and lists the others; if none can, no window opens.
    for (const QString& path : parser.positionalArguments()) {
        ScenePreset preset;
        QString why;
        if (SceneFile::open(path, preset, why))
            opened.push_back(preset);
        else
            unopened << why;
    }
    // With no file named both lists are empty and the window opens. With one good file and one bad
    // it opens as well, and the bad one's line stays in `unopened`. Only when every named file
    // failed are the lines joined, one per file, into the error.
    if (opened.empty() && !unopened.isEmpty()) {
        error = unopened.join(QLatin1Char('\n'));
        usageError = false;
        return Action::Refuse;
    }
    return Action::OpenWindow;
}

// Returns false so that a reader can report and leave in one statement, `return refuse(...)`.
// parse() returns an Action instead, so it calls this and then returns Refuse itself.
bool CommandLine::refuse(const QString& line)
{
    error = line;
    usageError = true;
    return false;
}

// The order matters. Missing and conflicting options are mostly found before a scene file is
// opened; the scene must be known before --particles can rescale it; and --dt and --max-particles
// are judged against the rescaled scene, not the one first read.
bool CommandLine::parseHeadless()
{
    // Starts from the defaults, so that an option left out keeps its default even after an earlier
    // parse() had set it.
    headless = HeadlessRun::Settings();
    if (parser.isSet(stats))
        return refuse(QStringLiteral("--stats shows the window's figures; a --headless run has no window."));
    // Equal answers mean both were given or neither, and the second look at --scene tells which
    // message fits.
    if (parser.isSet(scene) == parser.isSet(sceneFile))
        return refuse(parser.isSet(scene) ? QStringLiteral("--headless takes --scene NAME or --scene-file FILE, not both.")
                                          : QStringLiteral("--headless needs --scene NAME or --scene-file FILE."));
    // Only the lack of both is caught here; readLength() refuses the two together.
    if (!parser.isSet(steps) && !parser.isSet(seconds))
        return refuse(QStringLiteral("--headless needs --steps N or --seconds S."));
    if (!parser.isSet(out))
        return refuse(QStringLiteral("--headless needs --out DIR."));

    ScenePreset preset;
    if (parser.isSet(scene)) {
        QString why;
        const ScenePreset* builtIn = ScenePreset::findBuiltIn(parser.value(scene), why);
        if (!builtIn)
            return refuse(QStringLiteral("--scene: ") + why);
        preset = *builtIn;
    } else if (!SceneFile::open(parser.value(sceneFile), preset, error)) {
        // open() has already written its reason to `error`. The fault lies with the file, not with
        // the options, so refuse() is not used: it would mark the line as a usage error.
        usageError = false;
        return false;
    }

    if (!readLength())
        return false;
    int count = 0;
    if (parser.isSet(particles) && !readCount(particles, SceneFile::maximumParticles, count))
        return false;
    // Zero can stand for "not given" because readCount() accepts nothing below 1. The rescaled
    // scene replaces the original from here on, and the checks below must ask headless.preset.
    headless.preset = count > 0 ? preset.withParticleCount(count) : preset;
    if (count > 0 && !checkMemory(headless.preset, 0, particles))
        return false;
    if (parser.isSet(threads) && !readCount(threads, maximumThreads, headless.threads))
        return false;
    if (parser.isSet(dt)) {
        if (!readReal(dt, headless.dt))
            return false;
        // Asked of the scene after --particles, since its longest step is scaled with the particle
        // count. An empty answer means the step is accepted; the text as typed goes along for the
        // message.
        const QString why = headless.preset.stepRefusal(headless.dt, parser.value(dt));
        if (!why.isEmpty())
            return refuse(QStringLiteral("--dt: ") + why);
    }
    // Unlike a count, the angle has no range: zero and negative degrees pass, and only text that
    // is not a finite number is refused.
    if (parser.isSet(tilt) && !readReal(tilt, headless.tilt))
        return false;
    if (parser.isSet(pour) && !readPour())
        return false;
    // readCount() has to come first: it fills headless.maxParticles, which checkMemory() then
    // takes as the count to estimate for. If it fails, the || skips the estimate and its own
    // message stands.
    if (parser.isSet(maxParticles)
        && (!readCount(maxParticles, SceneFile::maximumParticles, headless.maxParticles)
            || !checkMemory(headless.preset, headless.maxParticles, maxParticles)))
        return false;

    headless.surface = parser.isSet(surface);
    headless.formats = formats;
    // `formats` was settled in parse(), from --formats or the defaults. So "--surface --formats
    // vdb" is refused here, rather than running without the file the user asked for.
    if (headless.surface && !formats.ply)
        return refuse(QStringLiteral("--surface writes the surface as PLY, which --formats %1 leaves out; add ply to "
                                     "it (the .vdb frames hold the surface anyway).")
                          .arg(formats.names()));
    headless.overwrite = parser.isSet(overwrite);
    headless.out = parser.value(out);
    // isSet() is also true for an option given an empty value, as in --out "", so the name itself
    // is tested.
    if (headless.out.isEmpty())
        return refuse(QStringLiteral("--out: the folder name is empty."));
    return true;
}

// Called after parseHeadless() has made sure that --steps or --seconds is there, so once the pairs
// are ruled out exactly one of these two is set. --every and --fps may both be missing.
bool CommandLine::readLength()
{
    if (parser.isSet(steps) && parser.isSet(seconds))
        return refuse(QStringLiteral("--headless takes --steps N or --seconds S, not both."));
    if (parser.isSet(every) && parser.isSet(fps))
        return refuse(QStringLiteral("--headless takes --every K or --fps F, not both."));
    if (parser.isSet(steps) && !readCount(steps, INT_MAX, headless.steps))
        return false;
    // A year of liquid, and a frame a microsecond, are beyond any run.
    // Read as doubles: 0.3 s of liquid is 0.3 s, not the float nearest it.
    auto positive = [&](const QCommandLineOption& option, double most, double& value) {
        // The float serves only to have readReal() refuse what is not a finite number, with its
        // usual message. The value is then read again as a double, because rounding to float would
        // move the time a run ends or a frame falls on.
        float checked = 0.0f;
        if (!readReal(option, checked))
            return false;
        const double number = parser.value(option).toDouble();
        if (!(number > 0.0) || number > most)
            return refuse(QStringLiteral("%1: %2 is not more than 0 and at most %3.")
                              .arg(optionName(option), parser.value(option))
                              .arg(most, 0, 'g', 6));
        // Written only after the range check, so a refused number does not reach the settings.
        value = number;
        return true;
    };
    if (parser.isSet(seconds) && !positive(seconds, 3.15e7, headless.seconds))
        return false;
    if (parser.isSet(fps) && !positive(fps, 1e6, headless.fps))
        return false;
    if (parser.isSet(every) && !readCount(every, INT_MAX, headless.every))
        return false;
    // Equal numbers pass: --steps 10 with --every 10 writes the start and step 10, while --every
    // 11 would never come to its first frame and is refused.
    if (headless.steps > 0 && headless.every > headless.steps)
        return refuse(QStringLiteral("--every %1 is more than --steps %2: nothing would be written after the start.")
                          .arg(headless.every)
                          .arg(headless.steps));
    return true;
}

// Leaves `value` untouched on failure. The limits are both inclusive, 1 and `maximum`.
bool CommandLine::readCount(const QCommandLineOption& option, int maximum, int& value)
{
    const QString text = parser.value(option);
    bool ok = false;
    // Read in 64 bits, so that a number too large for an int gets the right message: 3000000000 is
    // reported as more than the most allowed, not as no number at all. The range checks below make
    // the later cast to int exact.
    const qlonglong number = text.toLongLong(&ok);
    if (!ok) {
        error = QStringLiteral("%1: '%2' is not a whole number.").arg(optionName(option), text);
        return false;
    }
    if (number < 1) {
        error = QStringLiteral("%1: %2 is not a count; it must be 1 or more.").arg(optionName(option), text);
        return false;
    }
    if (number > maximum) {
        error = QStringLiteral("%1: %2 is more than the most allowed, %3.").arg(optionName(option), text).arg(maximum);
        return false;
    }
    value = int(number);
    return true;
}

// Two different things can be wrong with a given size: text that does not read as one, and a size
// that SceneMemory will not take as the cap, for which it supplies the reason.
bool CommandLine::readMaxMemory()
{
    QString why;
    if (!parser.isSet(maxMemory))
        return SceneMemory::setCap(0, why);
    qint64 bytes = 0;
    if (!SceneMemory::parseSize(parser.value(maxMemory), bytes))
        return refuse(QStringLiteral("--max-memory: '%1' is not a size such as 8G, 512M or 2048 (megabytes).")
                          .arg(parser.value(maxMemory)));
    if (!SceneMemory::setCap(bytes, why))
        return refuse(QStringLiteral("--max-memory: %1.").arg(why));
    return true;
}

// `option` only lends its name to the message, so that the user sees which number to lower.
// usageError is cleared because the option was written correctly and the help text would not
// explain the refusal.
bool CommandLine::checkMemory(const ScenePreset& preset, long long count, const QCommandLineOption& option)
{
    QString why;
    if (SceneMemory::fits(SceneMemory::estimate(preset, count), why))
        return true;
    error = QStringLiteral("%1: %2.").arg(optionName(option), why);
    usageError = false;
    return false;
}

// "500:2.5" gives a rate of 500 for 2.5 seconds, and "500" a rate of 500 with pourSeconds 0, which
// stands for the whole run. "500:" is refused, as its empty second part is not a number, and so is
// "1:2:3". Nothing is stored until every check has passed.
bool CommandLine::readPour()
{
    const QString text = parser.value(pour);
    const QStringList parts = text.split(QLatin1Char(':'));
    bool rateOk = false, secondsOk = true;
    // split() keeps empty parts and returns at least one, so parts[0] exists even for an empty
    // value.
    const double rate = parts[0].toDouble(&rateOk);
    // This local hides the member `seconds`, the --seconds option, for the rest of the function.
    // secondsOk starts as true so that a missing second part does not count as a bad number.
    const double seconds = parts.size() > 1 ? parts[1].toDouble(&secondsOk) : 0.0;
    // Tested as floats because that is how the settings store them: 1e39 is finite as a double but
    // not as a float.
    if (parts.size() > 2 || !rateOk || !secondsOk || !std::isfinite(float(rate)) || !std::isfinite(float(seconds)))
        return refuse(QStringLiteral("--pour: '%1' is not RATE or RATE:SECONDS, two numbers.").arg(text));
    if (!(rate > 0.0) || rate > 1e7)
        return refuse(QStringLiteral("--pour: a rate of %1 particles per second is not between 0 and 10000000.")
                          .arg(parts[0]));
    // An explicit 0 has to be refused, since pourSeconds 0 already means that no time was given:
    // "500:0" would otherwise pour for the whole run.
    if (parts.size() > 1 && !(seconds > 0.0))
        return refuse(QStringLiteral("--pour: the tap must stay open longer than 0 seconds, not %1.").arg(parts[1]));
    headless.pourRate = float(rate);
    headless.pourSeconds = float(seconds);
    return true;
}

// Unlike readCount(), this overwrites `value` even when it returns false, so a caller must not use
// the value after a failure. Ranges are left to the callers.
bool CommandLine::readReal(const QCommandLineOption& option, float& value)
{
    const QString text = parser.value(option);
    bool ok = false;
    const double number = text.toDouble(&ok);
    // Converted first: a finite double can still be too large for a float.
    value = float(number);
    if (!ok || !std::isfinite(value)) {
        error = QStringLiteral("%1: '%2' is not a finite number.").arg(optionName(option), text);
        return false;
    }
    return true;
}
