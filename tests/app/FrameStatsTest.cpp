#include "app/FrameStats.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

FrameStats::Frame frame(double wall, int steps, double stepSeconds, double simulated, bool extracted,
                        double surfaceSeconds)
{
    FrameStats::Frame f;
    f.wallSeconds = wall;
    f.steps = steps;
    f.stepSeconds = stepSeconds;
    f.simulatedSeconds = simulated;
    f.coveredSeconds = wall;
    f.surfaceExtracted = extracted;
    f.surfaceSeconds = surfaceSeconds;
    return f;
}

} // namespace

TEST(FrameStats, SumsASecondOfFramesIntoPerFramePerStepAndPerExtractionFigures)
{
    FrameStats stats;
    // 40 frames of 25 ms: each with 3 steps of 2 ms advancing 24 ms of
    // liquid; every other frame extracts the surface in 4 ms.
    for (int n = 0; n < 39; ++n)
        ASSERT_FALSE(stats.add(frame(0.025, 3, 0.006, 0.024, n % 2 == 0, n % 2 == 0 ? 0.004 : 0.0))) << n;
    EXPECT_FALSE(stats.hasSummary());
    ASSERT_TRUE(stats.add(frame(0.025, 3, 0.006, 0.024, false, 0.0)));
    ASSERT_TRUE(stats.hasSummary());
    const FrameStats::Summary& s = stats.summary();
    EXPECT_NEAR(s.framesPerSecond, 40.0, 1e-9);
    EXPECT_NEAR(s.stepsPerFrame, 3.0, 1e-12);
    EXPECT_NEAR(s.stepMilliseconds, 2.0, 1e-9);
    EXPECT_NEAR(s.surfaceMilliseconds, 4.0, 1e-9);
    // 25 ms less 6 ms of steps, less 2 ms of surface on average.
    EXPECT_NEAR(s.drawMilliseconds, 17.0, 1e-9);
    EXPECT_NEAR(s.realTime, 0.96, 1e-9);

    // A paused second: no steps, no liquid time, the previous figures
    // stay until it completes.
    for (int n = 0; n < 9; ++n)
        ASSERT_FALSE(stats.add(frame(0.1, 0, 0.0, 0.0, false, 0.0)));
    EXPECT_NEAR(stats.summary().framesPerSecond, 40.0, 1e-9);
    ASSERT_TRUE(stats.add(frame(0.1, 0, 0.0, 0.0, false, 0.0)));
    EXPECT_NEAR(stats.summary().framesPerSecond, 10.0, 1e-9);
    EXPECT_EQ(stats.summary().stepsPerFrame, 0.0);
    EXPECT_EQ(stats.summary().stepMilliseconds, 0.0);
    EXPECT_EQ(stats.summary().surfaceMilliseconds, 0.0);
    EXPECT_EQ(stats.summary().realTime, 0.0);
}

TEST(FrameStats, SolverFiguresArePerStepAndTheErrorsOverTheFramesThatStepped)
{
    // 18 frames of 50 ms, each with 2 steps of 10 ms of liquid and 7 + 2
    // iterations in all; errors 0.1 % and 0.2 % on alternate frames,
    // largest 1 % once. Then a paused frame of 100 ms, whose errors must
    // not count.
    FrameStats stats;
    for (int n = 0; n < 18; ++n) {
        FrameStats::Frame f = frame(0.05, 2, 0.004, 0.02, false, 0.0);
        f.densityIterations = 7;
        f.divergenceIterations = 2;
        f.averageDensityError = n % 2 == 0 ? 0.001 : 0.002;
        f.largestDensityError = n == 5 ? 0.01 : 0.003;
        ASSERT_FALSE(stats.add(f)) << n;
    }
    FrameStats::Frame paused = frame(0.1, 0, 0.0, 0.0, false, 0.0);
    paused.averageDensityError = 0.5;
    paused.largestDensityError = 0.5;
    ASSERT_TRUE(stats.add(paused));
    const FrameStats::Summary& s = stats.summary();
    // 20 ms of liquid per 2 steps; 126 / 36 and 36 / 36 iterations per step.
    EXPECT_NEAR(s.stepLengthMilliseconds, 10.0, 1e-9);
    EXPECT_NEAR(s.densityIterations, 3.5, 1e-12);
    EXPECT_NEAR(s.divergenceIterations, 1.0, 1e-12);
    EXPECT_NEAR(s.averageDensityError, 0.0015, 1e-12);
    EXPECT_NEAR(s.largestDensityError, 0.01, 1e-12);
}

TEST(FrameStats, LiquidTimeIsSetAgainstTheWallTimeItMadeUp)
{
    // A window that opens with a frame whose steps made up 200 ms of wall
    // time (a look was switched) and then keeps the clock: the liquid kept
    // the clock, although that frame's own work took only 25 ms.
    FrameStats stats;
    FrameStats::Frame first = frame(0.025, 20, 0.02, 0.2, false, 0.0);
    first.coveredSeconds = 0.2;
    ASSERT_FALSE(stats.add(first));
    for (int n = 1; n < 39; ++n)
        ASSERT_FALSE(stats.add(frame(0.025, 3, 0.006, 0.025, false, 0.0))) << n;
    ASSERT_TRUE(stats.add(frame(0.025, 3, 0.006, 0.025, false, 0.0)));
    EXPECT_NEAR(stats.summary().realTime, 1.0, 1e-9);
    EXPECT_NEAR(stats.summary().framesPerSecond, 40.0, 1e-9);
}

TEST(FrameStats, StatsLineIsKeyValuePairsScriptsCanSplit)
{
    FrameStats::Summary s;
    s.framesPerSecond = 41.26;
    s.stepsPerFrame = 3.0;
    s.stepMilliseconds = 1.923;
    s.surfaceMilliseconds = 2.1;
    s.drawMilliseconds = 17.94;
    s.realTime = 0.981;
    s.stepLengthMilliseconds = 4.2049;
    s.densityIterations = 3.24;
    s.divergenceIterations = 1.0;
    s.averageDensityError = 0.000123;
    s.largestDensityError = 0.0045;
    const QString line = FrameStats::statsLine(s, QStringLiteral("Sphere - High resolution"),
                                               QStringLiteral("particles"), 25000, QStringLiteral("dfsph"));
    // Errors in per cent: 0.0123 and 0.45.
    EXPECT_EQ(line.toStdString(),
              "scene=\"Sphere - High resolution\" look=particles fps=41.3 steps_per_frame=3 step_ms=1.92 "
              "surface_ms=2.10 draw_ms=17.9 particles=25000 realtime=0.98 solver=dfsph step_length_ms=4.20 "
              "density_iterations=3.2 divergence_iterations=1.0 density_error_percent=0.012 "
              "density_error_max_percent=0.450");
    s.stepsPerFrame = 2.5;
    EXPECT_TRUE(FrameStats::statsLine(s, QStringLiteral("Cube"), QStringLiteral("surface"), 3000, QStringLiteral("wcsph"))
                    .contains(QStringLiteral(" steps_per_frame=2.5 ")));

    const QString readout = FrameStats::readoutText(s, 3000, QStringLiteral("dfsph"));
    EXPECT_TRUE(readout.contains(QStringLiteral("41.3 frames/s")));
    EXPECT_TRUE(readout.contains(QStringLiteral("3000 particles")));
    EXPECT_TRUE(readout.contains(QString::fromUtf8("\xc3\x97" "0.98 real time")));
    EXPECT_TRUE(readout.contains(QStringLiteral("dfsph steps of 4.20 ms, 3.2 + 1.0 iterations")))
        << readout.toStdString();
    EXPECT_TRUE(readout.contains(QStringLiteral("density error 0.012 %, largest 0.450 %")));
}

TEST(FrameStats, SaysWhenTheLiquidsOwnStepKeepsItFarBelowRealTime)
{
    const struct
    {
        double realTime;
        double stepMilliseconds;
        float longestStep;
        float longestStableStep;
        const char* says;
    } cases[] = {
        // 1e-12 s steps of 5 ms each: 2e-10 of real time back to back.
        { 2e-10, 5.0, 1e-12f, 1e-12f, "longest stable step 1e-12 s" },
        // The file's own longest step, shorter than the stable one.
        { 2e-10, 5.0, 1e-12f, 1e-3f, "longest step 1e-12 s" },
        // 10 ms steps that take 2 s each (a huge liquid on a slow machine):
        // 0.005 back to back, so the step is a cause (the scene's own 10 ms,
        // shorter than the stable 12 ms).
        { 0.004, 2000.0, 0.01f, 0.0121f, "longest step 0.01 s" },
        // Slow, but steps back to back would give 0.5 of real time: the
        // machine, not the liquid (the frames' budget), is the cause.
        { 0.005, 20.0, 0.01f, 0.0121f, "" },
        // Not slow.
        { 0.5, 5.0, 1e-6f, 1e-6f, "" },
        { 0.0, 0.0, 0.01f, 0.0121f, "" },
    };
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        FrameStats::Summary s;
        s.realTime = cases[n].realTime;
        s.stepMilliseconds = cases[n].stepMilliseconds;
        EXPECT_EQ(FrameStats::slowLiquidText(s, cases[n].longestStep, cases[n].longestStableStep).toStdString(),
                  cases[n].says)
            << "case " << n;
    }
}
