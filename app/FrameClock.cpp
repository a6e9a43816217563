#include "app/FrameClock.h"

FrameClock::FrameClock()
    : seconds(0.0f)
{
    timer.start();
}

void FrameClock::tick()
{
    // restart() would round to whole milliseconds; take nanoseconds first.
    const qint64 nanoseconds = timer.nsecsElapsed();
    timer.restart();
    seconds = float(double(nanoseconds) * 1e-9);
}
