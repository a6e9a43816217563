#include "app/FrameClock.h"

#include <gtest/gtest.h>

#include <QThread>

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
