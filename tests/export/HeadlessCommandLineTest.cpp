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
        int sceneIndex, steps, every, particles, threads;
        float dt, tilt;
        bool surface, overwrite;
        const char* out;
    };
    const Case cases[] = {
        { { "--headless", "--scene", "Sphere", "--steps", "5", "--out", "a" }, 0, 5, 1, 0, 0, 0.0f, 0.0f, false, false, "a" },
        { { "--headless", "--scene", "sphere - HIGH resolution", "--steps", "100", "--every", "10", "--dt", "0.003",
            "--tilt", "-12.5", "--surface", "--particles", "250000", "--threads", "3", "--overwrite", "--out",
            "runs/x y" },
          3, 100, 10, 250000, 3, 0.003f, -12.5f, true, true, "runs/x y" },
        { { "--headless", "--out=b", "--steps=7", "--scene=CUBE", "--every=7" }, 1, 7, 7, 0, 0, 0.0f, 0.0f, false, false,
          "b" },
        { { "--headless", "--scene", "Cylinder", "--steps", "1", "--tilt", "1e1", "--out", "-" }, 2, 1, 1, 0, 0, 0.0f,
          10.0f, false, false, "-" },
    };
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        const Case& c = cases[n];
        CommandLine commandLine;
        ASSERT_EQ(commandLine.parse(QStringList { "lumeq" } + c.arguments), CommandLine::Action::RunHeadless)
            << "case " << n << ": " << commandLine.errorText().toStdString();
        const HeadlessRun::Settings& s = commandLine.headlessSettings();
        const ScenePreset& scene = ScenePreset::all()[size_t(c.sceneIndex)];
        EXPECT_EQ(s.preset.label, scene.label) << "case " << n;
        EXPECT_EQ(s.preset.particleCount, c.particles > 0 ? c.particles : scene.particleCount) << "case " << n;
        EXPECT_EQ(s.steps, c.steps) << "case " << n;
        EXPECT_EQ(s.every, c.every) << "case " << n;
        EXPECT_EQ(s.threads, c.threads) << "case " << n;
        EXPECT_EQ(s.dt, c.dt) << "case " << n;
        EXPECT_EQ(s.tilt, c.tilt) << "case " << n;
        EXPECT_EQ(s.surface, c.surface) << "case " << n;
        EXPECT_EQ(s.overwrite, c.overwrite) << "case " << n;
        EXPECT_EQ(s.out.toStdString(), c.out) << "case " << n;
    }
}
