#ifndef LUMEQ_FRAMECLOCK_H
#define LUMEQ_FRAMECLOCK_H

#include <QElapsedTimer>

// Wall time of the last frame. The clock keeps the whole interval, fractions
// of a millisecond included, so that the liquid moves in real time however
// fast the frames come.
class FrameClock
{
public:
    FrameClock();

    void tick();
    float frameSeconds() const { return seconds; }

private:
    QElapsedTimer timer;
    float seconds;
};

#endif
