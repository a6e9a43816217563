/*
 * Starts the real lumeq executable as a child process and judges it from outside, by exit status,
 * output streams and the files it leaves. Status 0 is a finished run, 1 a run that failed under
 * way or could not write, and 2 a command line, scene file or output folder refused beforehand.
 * The fixture gives each test its own temporary folder; tests prepare it, call runProgram and
 * compare listTree with a fixed list or with a listing taken before the run. File contents are
 * read separately where they matter, because the listing holds only names.
 */
#include "ExportTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

// lumeq --headless as a user runs it: wrong command lines, output folders
// that are in the way, and writes that fail.

using namespace exporttest;

namespace {

// Takes the list by value, so the table rows keep their placeholder. The match is case-sensitive,
// which leaves the option "--out" itself alone.
QStringList withOut(QStringList arguments, const QString& out)
{
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("OUT"), out);
    return arguments;
}

// Replaces an existing file; the bytes reach the disk when the QFile is destroyed on return. A
// failed open is recorded as a failure but leaves only this helper, and the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened yields the text "<missing>", so it cannot pass for an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Googletest builds a new fixture object for each TEST_F, so no test finds files of another. The
// folder goes, with all that is in it, when the object is destroyed.
class HeadlessProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the bodies can rely on a
        // valid folder.
        ASSERT_TRUE(temporary.isValid());
        // Traversable by the unprivileged user the permission cases run as.
        ASSERT_EQ(chmod(QFile::encodeName(temporary.path()).constData(), 0755), 0);
    }

    // Only builds the name; nothing is created, so a test can pass a path that must not exist yet.
    QString path(const char* name) const { return temporary.filePath(QString::fromLatin1(name)); }

    QTemporaryDir temporary;
};

struct BadCase
{
    QStringList arguments; // OUT stands for a folder that must stay absent
    const char* says;      // what the one line must name
};

} // namespace

TEST_F(HeadlessProgram, WrongCommandLinesGetOneLineAndStatus2AndWriteNothing)
{
    // Has the scene, the step count and the output folder, so a refusal of base plus something
    // comes from what was added.
    const QStringList base { "--headless", "--scene", "Cube", "--steps", "10", "--out", "OUT" };
    // Several numbers are picked for where they stop fitting. 99999999999 is beyond a 32-bit int,
    // 1e-60 is positive as a double but becomes 0 as a float, and 1e40 and 1e300 are beyond the
    // largest float, about 3.4e38. 1e30 does fit a float and so has to be caught by the stability
    // limit instead. "--every 11" is one more than the 10 steps.
    const BadCase cases[] = {
        { { "--headless", "--steps", "10", "--out", "OUT" }, "--scene" },
        { { "--headless", "--scene", "Cube", "--out", "OUT" }, "--steps" },
        { { "--headless", "--scene", "Cube", "--steps", "10" }, "--out" },
        { { "--headless", "--scene", "Teapot", "--steps", "10", "--out", "OUT" }, "Teapot" },
        { { "--headless", "--scene", "Cube", "--steps", "many", "--out", "OUT" }, "many" },
        { { "--headless", "--scene", "Cube", "--steps", "0", "--out", "OUT" }, "--steps" },
        { { "--headless", "--scene", "Cube", "--steps", "-4", "--out", "OUT" }, "--steps" },
        { { "--headless", "--scene", "Cube", "--steps", "2.5", "--out", "OUT" }, "2.5" },
        { { "--headless", "--scene", "Cube", "--steps", "99999999999", "--out", "OUT" }, "99999999999" },
        { { "--headless", "--scene", "Cube", "--out", "OUT", "--steps" }, "--steps" },
        { base + QStringList { "--every", "0" }, "--every" },
        { base + QStringList { "--every", "11" }, "--every" },
        { base + QStringList { "--every", "x" }, "--every" },
        { base + QStringList { "--particles", "0" }, "--particles" },
        { base + QStringList { "--particles", "-100" }, "--particles" },
        { base + QStringList { "--particles", "lots" }, "--particles" },
        { base + QStringList { "--particles", "1000000000" }, "--particles" },
        { base + QStringList { "--threads", "0" }, "--threads" },
        { base + QStringList { "--threads", "two" }, "--threads" },
        { base + QStringList { "--dt", "0" }, "--dt" },
        { base + QStringList { "--dt", "-0.01" }, "--dt" },
        { base + QStringList { "--dt", "1e-60" }, "--dt" },
        { base + QStringList { "--dt", "nan" }, "--dt" },
        { base + QStringList { "--dt", "inf" }, "--dt" },
        { base + QStringList { "--dt", "soon" }, "--dt" },
        // Longer than the Cube's longest stable step, 0.3 h / sqrt(k / rho0) = 0.0121 s.
        { base + QStringList { "--dt", "0.0125" }, "longest stable step" },
        { base + QStringList { "--dt", "1e30" }, "longest stable step" },
        { base + QStringList { "--scene-file", "none.json" }, "not both" },
        { { "--headless", "--scene-file", "none.json", "--steps", "10", "--out", "OUT" }, "none.json: no such file" },
        { base + QStringList { "extra.json" }, "Unexpected argument 'extra.json'" },
        { base + QStringList { "--pour", "fast" }, "--pour" },
        { base + QStringList { "--pour", "0" }, "--pour" },
        { base + QStringList { "--pour", "100:0" }, "--pour" },
        { base + QStringList { "--pour", "100:2:3" }, "--pour" },
        { base + QStringList { "--pour", "1e40" }, "--pour" },
        { base + QStringList { "--max-particles", "0" }, "--max-particles" },
        { { "--pour", "100" }, "--headless" },
        { base + QStringList { "--tilt", "nan" }, "--tilt" },
        { base + QStringList { "--tilt", "-inf" }, "--tilt" },
        { base + QStringList { "--tilt", "1e300" }, "--tilt" },
        { base + QStringList { "--tilt", "steep" }, "--tilt" },
        { base + QStringList { "--stats" }, "--stats" },
        { base + QStringList { "--frobnicate" }, "frobnicate" },
        { base + QStringList { "--formats", "vdb,obj" }, "obj" },
        { base + QStringList { "--formats", "vdb", "--surface" }, "--surface" },
        { { "--headless", "--scene", "Cube", "--steps", "10", "--out", "" }, "--out" },
        // Run options without --headless.
        { { "--scene", "Cube" }, "--headless" },
        { { "--steps", "10", "--out", "OUT" }, "--headless" },
    };
    const QString out = path("out");
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        // No file size limit and no change of user. The temporary folder is also the working
        // folder, so a file written under a relative name would show up in the listing below.
        const ProgramResult result = runProgram(withOut(cases[n].arguments, out), -1, false, temporary.path());
        ASSERT_TRUE(result.finished) << "case " << n;
        EXPECT_EQ(result.status, 2) << "case " << n << ": " << result.err.toStdString();
        // One newline together with the "lumeq: " prefix below means one message, with no usage
        // text after it.
        EXPECT_EQ(result.err.count(QLatin1Char('\n')), 1) << "case " << n << ": " << result.err.toStdString();
        EXPECT_TRUE(result.err.startsWith(QStringLiteral("lumeq: "))) << "case " << n;
        EXPECT_TRUE(result.err.contains(QString::fromLatin1(cases[n].says)))
            << "case " << n << ": " << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty()) << "case " << n;
        // Nothing written, not even in the working folder.
        EXPECT_EQ(listTree(temporary.path()), QStringList()) << "case " << n;
    }
}

TEST_F(HeadlessProgram, SceneFileRunsLikeABuiltInSceneAndABadOneIsRefusedWithItsPosition)
{
    writeFile(path("box.json"), R"({ "name": "Box", "container": { "shape": "cube", "scale": [1.5, 1, 1] },
                                     "obstacles": [ { "shape": "sphere", "scale": 0.3 } ],
                                     "fluid": { "particles": 600 } })");
    const ProgramResult done =
        runProgram({ "--headless", "--scene-file", path("box.json"), "--steps", "4", "--every", "2", "--out", path("run") });
    ASSERT_EQ(done.status, 0) << done.err.toStdString();
    // Frames are counted, not named after their step: 4 steps with one frame every 2 give steps 0,
    // 2 and 4, written as frames 0, 1 and 2.
    EXPECT_EQ(listTree(path("run")), QStringList({ "frame_000000.ply", "frame_000000.vtp", "frame_000001.ply",
                                                   "frame_000001.vtp", "frame_000002.ply", "frame_000002.vtp",
                                                   "frames.pvd" }));
    EXPECT_TRUE(done.err.contains(QStringLiteral("4 steps of 600 particles"))) << done.err.toStdString();

    // The error position below counts from 1. On the second line two spaces, "fluid" with its
    // quotes, the colon, a space, the brace, a space, "particles" with its quotes, the colon and a
    // space fill columns 1 to 26, so the minus sign of -3 stands at 2:27. Changing the spacing
    // here moves that number.
    writeFile(path("bad.json"), "{ \"container\": { \"shape\": \"cube\" },\n  \"fluid\": { \"particles\": -3 } }");
    const ProgramResult refused =
        runProgram({ "--headless", "--scene-file", path("bad.json"), "--steps", "4", "--out", path("never") });
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err.toStdString(),
              QStringLiteral("lumeq: %1:2:27: fluid.particles: -3 is out of range; it must be a whole number from 1 "
                             "to 10000000\n")
                  .arg(path("bad.json"))
                  .toStdString());
    // The scene file is refused before the output folder is made.
    EXPECT_FALSE(QFileInfo::exists(path("never")));
}

TEST_F(HeadlessProgram, LiquidThatBlowsUpStopsWithStatus1KeepingTheFramesBeforeIt)
{
    // Stable steps, but a stiffness over a rest density whose forces
    // overflow a float.
    writeFile(path("stiff.json"), R"({ "container": { "shape": "cube" }, "fluid": { "particles": 400 },
                                       "physics": { "stiffness": 1e30, "restDensity": 1e-30 } })");
    const ProgramResult result =
        runProgram({ "--headless", "--scene-file", path("stiff.json"), "--steps", "5", "--out", path("run") });
    // Not 2: the command line and the scene file are both accepted, and the failure comes only
    // once the liquid moves.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.count(QLatin1Char('\n')), 1) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains(QStringLiteral("blew up at step 1"))) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains(QStringLiteral("1 complete frames"))) << result.err.toStdString();
    // Frame 0, the start, and the collection that lists it; nothing of step 1.
    EXPECT_EQ(listTree(path("run")), QStringList({ "frame_000000.ply", "frame_000000.vtp", "frames.pvd" }));
    EXPECT_TRUE(readFile(path("run/frames.pvd")).contains("frame_000000.vtp"));
    // The frame that is kept must hold the state before the blow-up, not numbers already spoiled
    // by it.
    EXPECT_FALSE(readFile(path("run/frame_000000.vtp")).contains("nan"));
}

TEST_F(HeadlessProgram, PourReplayedOnOneTwoAndThreeThreadsWritesTheSameBytes)
{
    // Poured for 0.3 s of liquid into the Sphere scene, tilted so that it
    // sloshes, then left to settle.
    QStringList names;
    // Only the thread count and the output folder differ between the three runs.
    for (int threads = 1; threads <= 3; ++threads) {
        const QString out = path(qPrintable(QStringLiteral("run%1").arg(threads)));
        const ProgramResult result =
            runProgram({ "--headless", "--scene", "Sphere", "--steps", "60", "--every", "20", "--tilt", "20",
                         "--pour", "2000:0.3", "--threads", QString::number(threads), "--out", out });
        ASSERT_EQ(result.status, 0) << result.err.toStdString();
        // 3000 is the count at the start; the count after "to" is left open.
        EXPECT_TRUE(result.err.contains(QStringLiteral("60 steps of 3000 to "))) << result.err.toStdString();
        names = listTree(out);
    }
    // 60 steps with a frame every 20 give 4 frames, the start included; a .ply and a .vtp for each
    // and frames.pvd make 9. The names come from the last run, the one on three threads.
    ASSERT_EQ(names.size(), 9);
    for (const QString& name : names) {
        if (name == QLatin1String("frames.pvd"))
            continue;
        // Equal bytes is a strict demand: float addition depends on its order, so a sum whose
        // order changes with the thread count can alter the last bits and fail here. If a name
        // from run3 is absent in run1, "<missing>" is compared with a real file and differs.
        const QByteArray one = readFile(path("run1") + QLatin1Char('/') + name);
        EXPECT_EQ(readFile(path("run2") + QLatin1Char('/') + name), one) << name.toStdString();
        EXPECT_EQ(readFile(path("run3") + QLatin1Char('/') + name), one) << name.toStdString();
    }
    // The tap added particles, and frames differ in their counts.
    EXPECT_NE(readFile(path("run1/frame_000000.ply")).size(), readFile(path("run1/frame_000003.ply")).size());
}

TEST_F(HeadlessProgram, UnknownSceneListsTheFourScenes)
{
    const ProgramResult result =
        runProgram({ "--headless", "--scene", "Teapot", "--steps", "10", "--out", path("out") });
    ASSERT_EQ(result.status, 2);
    // Walks the presets themselves, so a scene added later must appear in the message too without
    // a change here.
    for (const ScenePreset& preset : ScenePreset::all())
        EXPECT_TRUE(result.err.contains(QStringLiteral("'%1'").arg(preset.label)))
            << result.err.toStdString();
}

TEST_F(HeadlessProgram, FolderInTheWayIsRefusedWithStatus2AndLeftAlone)
{
    const QString full = path("full");
    ASSERT_TRUE(QDir().mkpath(full));
    writeFile(full + QStringLiteral("/notes.txt"), "mine");
    writeFile(path("file"), "not a folder");
    // Taken after the obstacles are in place, so they count as part of what must stay.
    const QStringList before = listTree(temporary.path());

    // Two kinds of obstacle: a folder that already holds something, and a plain file where the
    // folder should go. There is no --overwrite, so neither may be touched.
    for (const QString& out : { full, path("file") }) {
        const ProgramResult result = runProgram({ "--headless", "--scene", "Sphere", "--steps", "2", "--out", out });
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.status, 2) << out.toStdString();
        EXPECT_EQ(result.err.count(QLatin1Char('\n')), 1) << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(out)) << result.err.toStdString();
    }
    EXPECT_EQ(listTree(temporary.path()), before);
    // The listing above would not notice a file emptied or rewritten under the same name, so the
    // contents are checked as well.
    EXPECT_EQ(readFile(full + QStringLiteral("/notes.txt")), QByteArray("mine"));
    EXPECT_EQ(readFile(path("file")), QByteArray("not a folder"));
}

// --overwrite replaces an earlier run's files, stale frames included, and
// nothing else; a link under a frame's name is replaced, not written
// through.
TEST_F(HeadlessProgram, OverwriteReplacesOnlyARunsOwnFilesAndNeverWritesThroughALink)
{
    const QString out = path("run");
    ASSERT_TRUE(QDir().mkpath(out + QStringLiteral("/keep")));
    const QString outside = path("outside.txt");
    writeFile(outside, "precious");
    // The run below writes frames 0 to 2 and no surface. Frame 9 and surface 3 therefore have no
    // successor and must be deleted, or they would mix with the new frames.
    const char* const stale[] = { "frame_000000.vtp", "frame_000009.vtp", "frame_000009.ply", "surface_000003.ply",
                                  "frames.pvd" };
    for (const char* name : stale)
        writeFile(out + QLatin1Char('/') + QLatin1String(name), "old");
    // Near misses that must survive: a frame number without six digits, a suffix after .pvd, and a
    // proper frame name, but one folder deeper.
    const char* const unrelated[] = { "notes.txt", "frame_1.vtp", "frames.pvd.bak", "keep/frame_000000.vtp" };
    for (const char* name : unrelated)
        writeFile(out + QLatin1Char('/') + QLatin1String(name), "unrelated");
    // Frame 1 is among the frames the run writes, so the program is bound to meet the link.
    ASSERT_TRUE(QFile::link(outside, out + QStringLiteral("/frame_000001.ply")));

    const ProgramResult result =
        runProgram({ "--headless", "--scene", "Sphere", "--steps", "2", "--overwrite", "--out", out });
    ASSERT_TRUE(result.finished);
    ASSERT_EQ(result.status, 0) << result.err.toStdString();

    // frame_1.vtp sorts after the six-digit names, because '1' comes after '0'. The stale frame 9
    // and surface 3 are gone.
    EXPECT_EQ(listTree(out), QStringList({ "frame_000000.ply", "frame_000000.vtp", "frame_000001.ply",
                                           "frame_000001.vtp", "frame_000002.ply", "frame_000002.vtp", "frame_1.vtp",
                                           "frames.pvd", "frames.pvd.bak", "keep", "keep/frame_000000.vtp",
                                           "notes.txt" }));
    for (const char* name : unrelated)
        EXPECT_EQ(readFile(out + QLatin1Char('/') + QLatin1String(name)), QByteArray("unrelated")) << name;
    // Both halves are needed: the target keeps its text, and the link's name now belongs to a
    // regular file.
    EXPECT_EQ(readFile(outside), QByteArray("precious"));
    EXPECT_FALSE(QFileInfo(out + QStringLiteral("/frame_000001.ply")).isSymLink());
    // Held "old" before the run, so an XML start shows that the file was really replaced.
    EXPECT_TRUE(readFile(out + QStringLiteral("/frame_000000.vtp")).startsWith("<?xml"));
}

TEST_F(HeadlessProgram, MissingFoldersAreCreated)
{
    const QString out = path("a/b/c");
    // None of a, a/b and a/b/c exists yet, and the trailing slash must not change where the files
    // go.
    const ProgramResult result = runProgram({ "--headless", "--scene", "Sphere", "--steps", "1", "--out", out + "/" });
    ASSERT_TRUE(result.finished);
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(listTree(out), QStringList({ "frame_000000.ply", "frame_000000.vtp", "frame_000001.ply",
                                           "frame_000001.vtp", "frames.pvd" }));
}

struct WriteFailure
{
    const char* name;
    long long fileSizeLimit; // bytes; negative: none
    bool unprivileged;
    bool surface;
    const char* out;       // below the temporary folder
    // A third value, "empty", makes the same folder but leaves it writable; an empty text prepares
    // nothing.
    const char* prepare;   // "readonly": an empty read-only folder at `out`; "file": a file in its place's parent
    const char* says;
    // The default lets most rows end before this member. The struct stays an aggregate with it
    // from C++14 on.
    const char* formats = nullptr; // --formats; null: the default
};

// A folder that cannot be made or written, and a disk that fills (a file
// size limit stands in for it): status 1, one line, and the temporary
// folder exactly as before, so no partial file and no folder of ours is
// left.
TEST_F(HeadlessProgram, FailedWritesGetStatus1AndLeaveNothingBehind)
{
    // Each size limit lies between file sizes. 50000 stops the first .vtp; 150000 lets the 145 kB
    // .vtp and the 120 kB PLY through and stops the surface or the .vdb; 135000 cuts the .vtp
    // about 10 kB before its end. A change to the Sphere's particle count or to a file layout
    // moves the sizes, and the limits have to follow. "File too large" is the system's text for
    // EFBIG.
    const WriteFailure cases[] = {
        { "read-only folder", -1, true, false, "locked", "readonly", "frame_000000.vtp" },
        { "read-only parent", -1, true, false, "locked/new/deeper", "readonly", "locked/new" },
        { "parent is a file", -1, false, false, "plain/sub", "file", "plain/sub" },
        // 3000 particles: the .vtp is about 145 kB, the particle PLY 120 kB,
        // the surface several MB, the liquid's .vdb some 250 kB.
        { "disk full on the first file", 50000, false, false, "full", "", "frame_000000.vtp" },
        { "disk full on the surface", 150000, false, true, "full", "", "surface_000000.ply" },
        // The disk fills within the last 16 kB of the .vtp, what a file
        // device's write buffer would hold back until the end.
        { "disk full near the end, existing folder", 135000, false, false, "locked", "empty", "File too large" },
        { "disk full on the liquid's .vdb", 150000, false, false, "full", "", "liquid_000000.vdb", "vtp,ply,vdb" },
    };
    // Each case gets a folder of its own, so permissions and leftovers of one cannot reach the
    // next.
    for (const WriteFailure& c : cases) {
        QTemporaryDir fresh;
        ASSERT_TRUE(fresh.isValid());
        ASSERT_EQ(chmod(QFile::encodeName(fresh.path()).constData(), 0755), 0);
        const QString prepare = QString::fromLatin1(c.prepare);
        if (prepare == QLatin1String("readonly") || prepare == QLatin1String("empty")) {
            ASSERT_TRUE(QDir(fresh.path()).mkdir(QStringLiteral("locked")));
            if (prepare == QLatin1String("readonly")) {
                // Read and enter, but not write. Permission bits do not hold back root, which is
                // why these rows also ask for an unprivileged user.
                ASSERT_EQ(chmod(QFile::encodeName(fresh.filePath(QStringLiteral("locked"))).constData(), 0555), 0);
            }
        } else if (prepare == QLatin1String("file")) {
            writeFile(fresh.filePath(QStringLiteral("plain")), "a file");
        }
        // Includes what was prepared. An existing "locked" must therefore survive the failure,
        // while "full", which the program makes itself, must be gone again.
        const QStringList before = listTree(fresh.path());

        QStringList arguments { "--headless", "--scene", "Sphere", "--steps", "2", "--out",
                                fresh.filePath(QString::fromLatin1(c.out)) };
        if (c.surface)
            arguments << "--surface";
        if (c.formats)
            arguments << "--formats" << QString::fromLatin1(c.formats);
        // By default a write past the size limit kills the process with SIGXFSZ; with the signal
        // ignored the write fails with EFBIG, which the program can report.
        const ProgramResult result = runProgram(arguments, c.fileSizeLimit, c.unprivileged);
        // Still its own exit, not killed by SIGXFSZ.
        ASSERT_TRUE(result.finished) << c.name;
        EXPECT_EQ(result.status, 1) << c.name << ": " << result.err.toStdString();
        EXPECT_EQ(result.err.count(QLatin1Char('\n')), 1) << c.name << ": " << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(QString::fromLatin1(c.says))) << c.name << ": " << result.err.toStdString();
        EXPECT_EQ(listTree(fresh.path()), before) << c.name;
        // Makes the folder writable again before fresh removes the tree. The result is ignored,
        // since several rows have no such folder.
        chmod(QFile::encodeName(fresh.filePath(QStringLiteral("locked"))).constData(), 0755);
    }
}

// Progress goes to standard error: a bar redrawn in place on a terminal,
// plain lines elsewhere; standard output stays empty.
TEST_F(HeadlessProgram, ProgressIsABarOnATerminalAndPlainLinesElsewhere)
{
    const QString plainOut = path("plain");
    const ProgramResult plain =
        runProgram({ "--headless", "--scene", "Sphere", "--steps", "30", "--every", "10", "--out", plainOut });
    ASSERT_EQ(plain.status, 0) << plain.err.toStdString();
    // A carriage return is what redraws the bar, so none may appear when standard error is no
    // terminal.
    EXPECT_FALSE(plain.err.contains(QLatin1Char('\r')));
    // 30 steps with a frame every 10 give frames at steps 0, 10, 20 and 30.
    EXPECT_TRUE(plain.err.endsWith(QStringLiteral("4 frames in %1\n").arg(plainOut))) << plain.err.toStdString();
    EXPECT_TRUE(plain.out.isEmpty());

    // script(1) gives the program a terminal for standard error.
    const QString terminalOut = path("terminal");
    QProcess process;
    // -c runs the command, -e passes its exit status on, -q drops script's own messages, and the
    // transcript goes to /dev/null. Inside the command lumeq's standard output is thrown away, so
    // what script shows is its standard error.
    process.start(QStringLiteral("script"),
                  { "-qec",
                    QStringLiteral("%1 --headless --scene Sphere --steps 30 --every 10 --out %2 >/dev/null")
                        .arg(QStringLiteral(LUMEQ_EXECUTABLE), terminalOut),
                    "/dev/null" });
    // Waits up to ten minutes; the default of QProcess is only 30 seconds.
    ASSERT_TRUE(process.waitForFinished(600000));
    // Tells of lumeq itself only because of -e; otherwise script would return its own status.
    EXPECT_EQ(process.exitCode(), 0);
    const QString shown = QString::fromLocal8Bit(process.readAllStandardOutput());
    // The leading carriage return shows that the full bar was drawn over the earlier one and not
    // on a new line.
    EXPECT_TRUE(shown.contains(QStringLiteral("\r[##############################] 100% 30/30 steps,")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("0:00 left"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("4 frames in %1").arg(terminalOut))) << shown.toStdString();
}
