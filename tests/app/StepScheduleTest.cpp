#include "app/StepSchedule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Runs a schedule to its end with the liquid always allowing `longest`;
// returns the steps, and the steps after which a frame was due.
struct Trace
{
    std::vector<float> steps;
    std::vector<int> frames;
    double time = 0.0;
};

Trace runSchedule(const StepSchedule::Plan& plan, float longest)
{
    StepSchedule schedule(plan);
    Trace trace;
    while (!schedule.finished() && trace.steps.size() < 1000) {
        const float dt = schedule.nextStep(longest);
        trace.steps.push_back(dt);
        if (schedule.advance(dt))
            trace.frames.push_back(int(trace.steps.size()));
    }
    trace.time = schedule.time();
    return trace;
}

} // namespace

TEST(StepSchedule, StepsLandOnEachFrameAndOnTheEndWithoutSlivers)
{
    struct Case
    {
        StepSchedule::Plan plan;
        float longest;
        std::vector<float> steps;
        std::vector<int> frames;
        double time;
    };
    const float third = float(1.0 / 30.0 - 0.02) / 2.0f;
    const Case cases[] = {
        // Fixed steps of 10 ms, a frame after every second one: the CFL
        // step (here 50 ms) does not count; the time is 5 x the float 10 ms.
        { { 5, 0.0, 2, 0.0, 0.01f }, 0.05f, { 0.01f, 0.01f, 0.01f, 0.01f, 0.01f }, { 2, 4 }, 5.0 * double(0.01f) },
        // 50 ms of liquid in steps of at most 20 ms, a frame after each:
        // after 20 ms, 30 ms are left, less than two steps, so two of 15 ms.
        { { 0, 0.05, 1, 0.0, 0.0f }, 0.02f, { 0.02f, 0.015f, 0.015f }, { 1, 2, 3 }, 0.05 },
        // 1/15 s at 30 frames/s in steps of at most 10 ms: each frame of
        // 33.3 ms is 10 + 10 ms, then 13.3 ms in two halves of 6.67 ms.
        { { 0, 1.0 / 15.0, 1, 30.0, 0.0f }, 0.01f,
          { 0.01f, 0.01f, third, third, 0.01f, 0.01f, third, third }, { 4, 8 }, 1.0 / 15.0 },
    };
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        const Case& c = cases[n];
        const Trace trace = runSchedule(c.plan, c.longest);
        ASSERT_EQ(trace.steps.size(), c.steps.size()) << "case " << n;
        for (size_t k = 0; k < c.steps.size(); ++k)
            EXPECT_NEAR(trace.steps[k], c.steps[k], 1e-6f) << "case " << n << " step " << k;
        EXPECT_EQ(trace.frames, c.frames) << "case " << n;
        EXPECT_NEAR(trace.time, c.time, 1e-12) << "case " << n;
    }
}

TEST(StepSchedule, ProgressCountsStepsOrMillisecondsOfLiquid)
{
    StepSchedule::Plan bySteps;
    bySteps.steps = 40;
    StepSchedule steps(bySteps);
    EXPECT_TRUE(steps.countsSteps());
    EXPECT_EQ(steps.progressTotal(), 40);
    steps.advance(0.003f);
    steps.advance(0.003f);
    EXPECT_EQ(steps.progressDone(), 2);

    // 0.25 s is 250 ms; after 3 steps of 4 ms, 12 ms are done.
    StepSchedule::Plan bySeconds;
    bySeconds.seconds = 0.25;
    StepSchedule seconds(bySeconds);
    EXPECT_FALSE(seconds.countsSteps());
    EXPECT_EQ(seconds.progressTotal(), 250);
    for (int k = 0; k < 3; ++k)
        seconds.advance(0.004f);
    EXPECT_EQ(seconds.progressDone(), 12);
    EXPECT_EQ(seconds.stepCount(), 3);
}
