/*
 * Checks how CommandLine::parse turns an argument list into an action with settings or an error
 * text, without starting the program. The tests walk tables of cases, put "lumeq" in front where
 * the program name belongs, and parse with a fresh CommandLine, so no row sees what an earlier one
 * left. For a row that must be accepted the action is asserted first, and only then are
 * headlessSettings() or recordingFormats() compared. For a row that must be refused, errorText()
 * has to contain a given fragment.
 */
#include "app/CommandLine.h"
#include "scene/ScenePreset.h"

#include <gtest/gtest.h>

// What a --headless command line asks for; the refusals are run against
// the real program in HeadlessProgramTest.

TEST(HeadlessCommandLine, ReadsEveryOptionAndDefaultsTheRest)
{
    struct Case
    {
        QStringList arguments;
        // sceneIndex is a position in ScenePreset::all(), so reordering the presets breaks these
        // rows. A 0 in particles is no expected value: it means the preset's own count. A 0 in
        // threads is the value the settings hold when the option is absent.
        int sceneIndex, steps, every, particles, threads;
        float dt, tilt;
        bool surface, overwrite;
        const char* out;
    };
    // Besides the values, the rows fix the syntax: options in a different order, "--steps 5" as
    // well as "--steps=7", and scene names in other letter case. "-12.5" and "-" are taken as
    // values although they start with a dash, and "1e1" reads as 10. "--every=7" with 7 steps is
    // the largest interval that fits; HeadlessProgramTest has 11 for 10 steps refused.
    const Case cases[] = {
        { { "--headless", "--scene", "Sphere", "--steps", "5", "--out", "a" }, 0, 5, 1, 0, 0, 0.0f, 0.0f, false, false, "a" },
        { { "--headless", "--scene", "sphere - HIGH resolution", "--steps", "100", "--every", "10", "--dt", "0.002",
            "--tilt", "-12.5", "--surface", "--particles", "250000", "--threads", "3", "--overwrite", "--out",
            "runs/x y" },
          3, 100, 10, 250000, 3, 0.002f, -12.5f, true, true, "runs/x y" },
        { { "--headless", "--out=b", "--steps=7", "--scene=CUBE", "--every=7" }, 1, 7, 7, 0, 0, 0.0f, 0.0f, false, false,
          "b" },
        { { "--headless", "--scene", "Cylinder", "--steps", "1", "--tilt", "1e1", "--out", "-" }, 2, 1, 1, 0, 0, 0.0f,
          10.0f, false, false, "-" },
    };
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        const Case& c = cases[n];
        CommandLine commandLine;
        // A row that does not parse ends the whole test here, since its settings would mean
        // nothing to the checks below.
        ASSERT_EQ(commandLine.parse(QStringList { "lumeq" } + c.arguments), CommandLine::Action::RunHeadless)
            << "case " << n << ": " << commandLine.errorText().toStdString();
        const HeadlessRun::Settings& s = commandLine.headlessSettings();
        // The index is not range-checked; the rows go up to 3, so all() must hold at least four
        // presets.
        const ScenePreset& scene = ScenePreset::all()[size_t(c.sceneIndex)];
        EXPECT_EQ(s.preset.label, scene.label) << "case " << n;
        EXPECT_EQ(s.preset.particleCount, c.particles > 0 ? c.particles : scene.particleCount) << "case " << n;
        EXPECT_EQ(s.steps, c.steps) << "case " << n;
        EXPECT_EQ(s.every, c.every) << "case " << n;
        EXPECT_EQ(s.threads, c.threads) << "case " << n;
        // Compared exactly, not within a tolerance: the text "0.002" has to become the same float
        // as the literal 0.002f. A dt of 0 marks an absent --dt, as an explicit "--dt 0" is
        // refused.
        EXPECT_EQ(s.dt, c.dt) << "case " << n;
        EXPECT_EQ(s.tilt, c.tilt) << "case " << n;
        EXPECT_EQ(s.surface, c.surface) << "case " << n;
        EXPECT_EQ(s.overwrite, c.overwrite) << "case " << n;
        // The left side is a std::string, so the characters are compared and not the pointers.
        EXPECT_EQ(s.out.toStdString(), c.out) << "case " << n;
    }
}

TEST(HeadlessCommandLine, FormatsChooseTheFilesOfRunsAndRecordings)
{
    struct Case
    {
        QStringList arguments;
        bool vtp, ply, vdb;
    };
    const QStringList run { "--headless", "--scene", "Sphere", "--steps", "5", "--out", "a" };
    // A given list replaces the default pair and does not add to it: "vtp" alone switches ply off.
    // Letter case, a space after a comma and a repeated name make no difference, so "vdb, ply,vdb"
    // is ply and vdb. The last row may ask for --surface because ply is in its list; the next test
    // refuses it with vdb alone.
    const Case cases[] = {
        { run, true, true, false },
        { run + QStringList { "--formats", "vtp,ply,vdb" }, true, true, true },
        { run + QStringList { "--formats=VDB" }, false, false, true },
        { run + QStringList { "--formats", "vdb, ply,vdb" }, false, true, true },
        { run + QStringList { "--formats", "vtp" }, true, false, false },
        { run + QStringList { "--formats", "ply,vdb", "--surface" }, false, true, true },
    };
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        const Case& c = cases[n];
        CommandLine commandLine;
        ASSERT_EQ(commandLine.parse(QStringList { "lumeq" } + c.arguments), CommandLine::Action::RunHeadless)
            << "case " << n << ": " << commandLine.errorText().toStdString();
        const ExportFormats& f = commandLine.headlessSettings().formats;
        EXPECT_EQ(f.vtp, c.vtp) << "case " << n;
        EXPECT_EQ(f.ply, c.ply) << "case " << n;
        EXPECT_EQ(f.vdb, c.vdb) << "case " << n;
        // One option feeds both settings, so a headless run and a recording must never disagree
        // about it.
        EXPECT_EQ(commandLine.recordingFormats(), f) << "case " << n;
    }

    // The window takes --formats for its recordings.
    CommandLine window;
    ASSERT_EQ(window.parse({ "lumeq", "--formats", "vdb,vtp" }), CommandLine::Action::OpenWindow)
        << window.errorText().toStdString();
    // ply has to be off here, which shows that the list replaces the defaults in the window too.
    EXPECT_TRUE(window.recordingFormats().vtp && !window.recordingFormats().ply && window.recordingFormats().vdb);
    CommandLine plain;
    ASSERT_EQ(plain.parse({ "lumeq" }), CommandLine::Action::OpenWindow);
    EXPECT_EQ(plain.recordingFormats(), ExportFormats::defaults());
}

TEST(HeadlessCommandLine, RefusesFormatsItDoesNotWrite)
{
    struct Case
    {
        QStringList arguments;
        const char* says;
    };
    const QStringList run { "--headless", "--scene", "Sphere", "--steps", "5", "--out", "a" };
    // An empty item is an error in the middle of a list and after a trailing comma alike. The last
    // row has no --headless, so the window refuses an unknown format as well.
    const Case cases[] = {
        { run + QStringList { "--formats", "" }, "--formats" },
        { run + QStringList { "--formats", "obj" }, "'obj'" },
        { run + QStringList { "--formats", "vtp,,ply" }, "empty" },
        { run + QStringList { "--formats", "vtp,ply," }, "empty" },
        { run + QStringList { "--formats", "vdb", "--surface" }, "--surface" },
        { { "--formats", "gif" }, "'gif'" },
    };
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        CommandLine commandLine;
        // A non-fatal check: the error text and the remaining rows are still looked at when one
        // row is wrongly accepted.
        EXPECT_EQ(commandLine.parse(QStringList { "lumeq" } + cases[n].arguments), CommandLine::Action::Refuse)
            << "case " << n;
        EXPECT_TRUE(commandLine.errorText().contains(QString::fromLatin1(cases[n].says)))
            << "case " << n << ": " << commandLine.errorText().toStdString();
    }
}

TEST(HeadlessCommandLine, SecondsAndFpsStandInForStepsAndEvery)
{
    struct Case
    {
        QStringList arguments;
        // When false, the numbers in the row are not looked at, only the text in says.
        bool accepted;
        int steps;
        double seconds, fps;
        const char* says; // in the refusal
    };
    const QStringList base { "--headless", "--scene", "Sphere", "--out", "a" };
    // A 0 means the option was not given. Parsing keeps seconds and fps as they are and works out
    // no step count: "--seconds 2.5" leaves steps at 0.
    const Case cases[] = {
        { base + QStringList { "--seconds", "2.5", "--fps", "30" }, true, 0, 2.5, 30.0, "" },
        // Read as a double, not as the float nearest 0.3.
        { base + QStringList { "--seconds", "0.3", "--fps", "100" }, true, 0, 0.3, 100.0, "" },
        { base + QStringList { "--seconds=0.5", "--every", "4" }, true, 0, 0.5, 0.0, "" },
        { base + QStringList { "--steps", "10", "--fps", "60" }, true, 10, 0.0, 60.0, "" },
        { base, false, 0, 0.0, 0.0, "--steps N or --seconds S" },
        { base + QStringList { "--steps", "10", "--seconds", "1" }, false, 0, 0.0, 0.0, "not both" },
        { base + QStringList { "--seconds", "1", "--every", "2", "--fps", "30" }, false, 0, 0.0, 0.0, "not both" },
        { base + QStringList { "--seconds", "0" }, false, 0, 0.0, 0.0, "--seconds" },
        { base + QStringList { "--seconds", "-1" }, false, 0, 0.0, 0.0, "--seconds" },
        { base + QStringList { "--seconds", "nan" }, false, 0, 0.0, 0.0, "--seconds" },
        // A year is 3.15e7 s; a frame a microsecond is 1e6 frames/s.
        { base + QStringList { "--seconds", "4e7" }, false, 0, 0.0, 0.0, "--seconds" },
        { base + QStringList { "--seconds", "1", "--fps", "2e6" }, false, 0, 0.0, 0.0, "--fps" },
    };
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        const Case& c = cases[n];
        CommandLine commandLine;
        const CommandLine::Action action = commandLine.parse(QStringList { "lumeq" } + c.arguments);
        if (!c.accepted) {
            EXPECT_EQ(action, CommandLine::Action::Refuse) << "case " << n;
            EXPECT_TRUE(commandLine.errorText().contains(QString::fromLatin1(c.says)))
                << "case " << n << ": " << commandLine.errorText().toStdString();
            continue;
        }
        ASSERT_EQ(action, CommandLine::Action::RunHeadless) << "case " << n << ": " << commandLine.errorText().toStdString();
        const HeadlessRun::Settings& s = commandLine.headlessSettings();
        EXPECT_EQ(s.steps, c.steps) << "case " << n;
        // Allows a difference of 4 units in the last place of a double. The float nearest 0.3 is
        // about 1.2e-8 too large, far outside that, so a detour through float fails.
        EXPECT_DOUBLE_EQ(s.seconds, c.seconds) << "case " << n;
        EXPECT_DOUBLE_EQ(s.fps, c.fps) << "case " << n;
    }
}
