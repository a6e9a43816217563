#include "app/FrameClock.h"

#include <gtest/gtest.h>

#include <QThread>

#include <vector>

TEST(FrameClock, FrameSecondsIsZeroBeforeFirstTick)
{
    FrameClock clock;
    QThread::msleep(5);
    EXPECT_EQ(0.0f, clock.frameSeconds());
}

TEST(FrameClock, TickAfterSleepGivesAtLeastThatTime)
{
    FrameClock clock;
    clock.tick();
    QThread::msleep(50);
    clock.tick();
    // Generous upper bound: the machine may be busy, but not for minutes.
    EXPECT_GE(clock.frameSeconds(), 0.05f);
    EXPECT_LT(clock.frameSeconds(), 60.0f);
}

TEST(FrameClock, TickRestartsTheTimer)
{
    FrameClock clock;
    QThread::msleep(50);
    clock.tick();
    const float longFrame = clock.frameSeconds();
    clock.tick();
    EXPECT_LT(clock.frameSeconds(), longFrame);
}

TEST(FrameClock, SubMillisecondFrameIsNotZero)
{
    FrameClock clock;
    clock.tick();
    QThread::usleep(200);
    clock.tick();
    EXPECT_GT(clock.frameSeconds(), 0.0f);
    // Fractions of a millisecond are kept, not rounded to whole ones.
    const float milliseconds = clock.frameSeconds() * 1000.0f;
    EXPECT_NE(milliseconds, float(int(milliseconds)));
}

namespace {

// A clock whose time moves only when the test says so.
struct FakeTime
{
    qint64 nanoseconds = 0;
    FrameClock::TimeSource source()
    {
        return [this] { return nanoseconds; };
    }
    void advance(double seconds) { nanoseconds += qint64(seconds * 1e9); }
};

} // namespace

TEST(FrameClockPlan, RealTimeSplitsLongFramesIntoEqualStepsThatAddUpToTheFrame)
{
    const float maxStep = 0.01f;
    const struct {
        float frame;
        int count;
    } cases[] = {
        { 0.004f, 1 },  // shorter than the cap: one step of the frame
        { 0.01f, 1 },   // exactly the cap
        { 0.0101f, 2 }, // just above: two steps of half
        { 0.025f, 3 },  // ceil(2.5)
        { 0.05f, 5 },
        { 0.2345f, 24 },
        { 0.0f, 1 },    // a frame below the clock's resolution still makes its step
    };
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        const FrameClock::StepPlan plan = FrameClock::planSteps(cases[n].frame, maxStep, true);
        EXPECT_EQ(plan.count, cases[n].count) << "case " << n;
        EXPECT_LE(plan.seconds, maxStep) << "case " << n;
        EXPECT_NEAR(double(plan.count) * plan.seconds, cases[n].frame, 1e-6) << "case " << n;
    }
    // The steps never exceed the cap, whatever the rounding, on any frame.
    for (int k = 1; k < 20000; ++k) {
        const float frame = float(k) * 0.000137f;
        const float cap = 0.008f;
        const FrameClock::StepPlan plan = FrameClock::planSteps(frame, cap, true);
        ASSERT_LE(plan.seconds, cap) << "frame " << frame;
        ASSERT_GE(double(plan.count) * plan.seconds, double(frame) * (1.0 - 1e-6)) << "frame " << frame;
    }
}

TEST(FrameClockPlan, FramesOfMillionsOfStepsArePlannedAtTheCapWithoutWaiting)
{
    // A suspended machine's frame of ten hours, and a liquid whose longest
    // step is 1e-20 s: the plan comes at once, its steps at the cap, and
    // the budget will stop them.
    const struct {
        float frame;
        float cap;
    } cases[] = { { 36000.0f, 0.01f }, { 0.004f, 1e-20f }, { 1e30f, 1e-30f } };
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        const FrameClock::StepPlan plan = FrameClock::planSteps(cases[n].frame, cases[n].cap, true);
        EXPECT_EQ(plan.count, 1000000) << "case " << n;
        EXPECT_EQ(plan.seconds, cases[n].cap) << "case " << n;
    }
}

TEST(FrameClockPlan, OneStepPerFrameCapsTheFrameTime)
{
    const FrameClock::StepPlan slow = FrameClock::planSteps(0.05f, 0.01f, false);
    EXPECT_EQ(slow.count, 1);
    EXPECT_EQ(slow.seconds, 0.01f);
    const FrameClock::StepPlan fast = FrameClock::planSteps(0.004f, 0.01f, false);
    EXPECT_EQ(fast.count, 1);
    EXPECT_EQ(fast.seconds, 0.004f);
}

TEST(FrameClockSteps, RunsThePlannedStepsOnAFakeClock)
{
    FakeTime time;
    FrameClock clock(time.source());
    EXPECT_TRUE(clock.isRealTime());
    time.advance(0.035);
    clock.tick();
    std::vector<float> steps;
    clock.runSteps(0.01f, [&](float dt) {
        steps.push_back(dt);
        time.advance(0.002); // each step takes 2 ms: well within the budget
    });
    ASSERT_EQ(steps.size(), 4u);
    for (const float dt : steps)
        EXPECT_EQ(dt, steps.front());
    EXPECT_EQ(clock.stepsThisFrame(), 4);
    EXPECT_NEAR(clock.simulatedSecondsThisFrame(), 0.035, 1e-6);
    EXPECT_NEAR(clock.stepSecondsThisFrame(), 0.008, 1e-9);

    // The next tick starts the count again.
    time.advance(0.001);
    clock.tick();
    EXPECT_EQ(clock.stepsThisFrame(), 0);
    EXPECT_EQ(clock.simulatedSecondsThisFrame(), 0.0);
}

TEST(FrameClockSteps, TheBudgetStopsASlowFrameAndTheRestIsDropped)
{
    FakeTime time;
    FrameClock clock(time.source());
    time.advance(0.5); // a long frame: 50 steps of 10 ms wanted
    clock.tick();
    int made = 0;
    clock.runSteps(0.01f, [&](float) {
        ++made;
        time.advance(0.015); // each step takes 15 ms
    });
    // 0, 15, 30 ms in: steps go on; at 45 ms the 40 ms budget is spent.
    EXPECT_EQ(made, 3);
    EXPECT_NEAR(clock.simulatedSecondsThisFrame(), 0.03, 1e-6);

    // Nothing is owed: the next frame (the 45 ms of steps and 5 ms more)
    // plans from its own time alone.
    time.advance(0.005);
    clock.tick();
    EXPECT_NEAR(clock.frameSeconds(), 0.05f, 1e-6f);
    made = 0;
    clock.runSteps(0.01f, [&](float dt) {
        ++made;
        EXPECT_EQ(dt, 0.01f);
    });
    EXPECT_EQ(made, 5);

    // However slow, a frame makes at least one step.
    time.advance(1.0);
    clock.tick();
    made = 0;
    clock.runSteps(0.01f, [&](float) {
        ++made;
        time.advance(10.0);
    });
    EXPECT_EQ(made, 1);
}

TEST(FrameClockSteps, OneStepPerFrameModeMakesOneCappedStep)
{
    FakeTime time;
    FrameClock clock(time.source());
    clock.setRealTime(false);
    time.advance(0.05);
    clock.tick();
    std::vector<float> steps;
    clock.runSteps(0.01f, [&](float dt) { steps.push_back(dt); });
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0], 0.01f);
}

TEST(FrameClockSteps, AChangingLongestStepIsPlannedAgainAndTheStepsLandOnTheFrame)
{
    // A frame of 40 ms; the longest step is 10 ms for the first two steps,
    // then 4 ms. 4 x 10 ms is the first plan; after two steps 20 ms are left,
    // which 4 ms steps cover in exactly five.
    FakeTime time;
    FrameClock clock(time.source());
    time.advance(0.04);
    clock.tick();
    std::vector<float> steps;
    clock.runAdaptiveSteps([&] { return steps.size() < 2 ? 0.01f : 0.004f; }, [&](float dt) { steps.push_back(dt); });
    ASSERT_EQ(steps.size(), 7u);
    double sum = 0.0;
    for (size_t k = 0; k < steps.size(); ++k) {
        EXPECT_LE(steps[k], k < 2 ? 0.01f : 0.004f) << "step " << k;
        sum += double(steps[k]);
    }
    EXPECT_NEAR(sum, 0.04, 1e-6);
    EXPECT_NEAR(clock.simulatedSecondsThisFrame(), sum, 1e-12);
    EXPECT_EQ(clock.stepsThisFrame(), 7);

    // One step per frame takes the longest step as it stands.
    clock.setRealTime(false);
    time.advance(0.05);
    clock.tick();
    steps.clear();
    clock.runAdaptiveSteps([] { return 0.003f; }, [&](float dt) { steps.push_back(dt); });
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0], 0.003f);
}
