#include "app/FrameClock.h"

#include <cmath>

FrameClock::FrameClock(TimeSource timeSource)
    : source(std::move(timeSource))
    , lastTick(0)
    , seconds(0.0f)
    , realTime(true)
    , steps(0)
    , simulated(0.0)
    , stepNanoseconds(0)
{
    timer.start();
    lastTick = now();
}

void FrameClock::tick()
{
    // Nanoseconds, so that fractions of a millisecond are kept.
    const qint64 reading = now();
    seconds = float(double(reading - lastTick) * 1e-9);
    lastTick = reading;
    steps = 0;
    simulated = 0.0;
    stepNanoseconds = 0;
}

FrameClock::StepPlan FrameClock::planSteps(float frameSeconds, float maxStep, bool realTime)
{
    if (!realTime || !(frameSeconds > maxStep))
        return StepPlan { 1, frameSeconds < maxStep ? frameSeconds : maxStep };
    // In single precision, as the step lengths are: a 50 ms frame makes
    // five 10 ms steps, although 0.05f is a hair more than five times 0.01f.
    // A frame of hours (a suspended machine), or a liquid whose longest
    // step is tiny, still ends: the budget stops its steps long before this
    // many, and they cannot cover the frame anyway.
    const float wanted = std::ceil(frameSeconds / maxStep);
    if (!(wanted < 1e6f))
        return StepPlan { 1000000, maxStep };
    int count = int(wanted);
    float each = frameSeconds / float(count);
    // Rounding may land a hair above the cap.
    while (each > maxStep) {
        ++count;
        each = frameSeconds / float(count);
    }
    return StepPlan { count, each };
}
