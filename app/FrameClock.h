#ifndef LUMEQ_FRAMECLOCK_H
#define LUMEQ_FRAMECLOCK_H

#include <QElapsedTimer>

#include <functional>

// Wall time of the last frame, and how that time becomes time steps of the
// liquid. In real time (the default) a frame advances the liquid by its
// whole wall time, split into as many equal steps as the longest step
// allows; the steps stop once they have taken a frame's worth of time, so
// that a machine that cannot keep up shows slow motion rather than ever
// longer frames, and the time not made up is dropped, never owed. The other
// way makes one step per frame, of the frame time capped at the longest
// step.
class FrameClock
{
public:
    // Nanoseconds on a monotonic clock; tests pass a fake one.
    using TimeSource = std::function<qint64()>;

    // The steps of one frame stop once they have taken this long.
    static constexpr double stepBudgetSeconds = 0.040;

    struct StepPlan
    {
        int count;
        float seconds; // each
    };

    explicit FrameClock(TimeSource timeSource = TimeSource());

    // Ends one frame and starts the next.
    void tick();
    float frameSeconds() const { return seconds; }

    void setRealTime(bool on) { realTime = on; }
    bool isRealTime() const { return realTime; }

    // The steps that advance a fluid whose longest step is maxStep by a
    // frame of frameSeconds: one of exactly the frame time when it is no
    // longer than maxStep, else ceil(frame / maxStep) equal steps, none
    // longer than maxStep. One step of at most maxStep when not in real
    // time.
    static StepPlan planSteps(float frameSeconds, float maxStep, bool realTime);

    // Makes this frame's steps with step(seconds), at least one, stopping
    // early once they have taken stepBudgetSeconds.
    template <class Step>
    void runSteps(float maxStep, Step&& step)
    {
        runAdaptiveSteps([maxStep] { return maxStep; }, step);
    }

    // The same for a liquid whose longest step changes from step to step
    // (the CFL step): longest() says it before each step, and whenever it
    // has changed, the frame time still to cover is planned again into
    // equal steps, so that the last one lands on the frame's end. A longest
    // step that stays the same keeps the first plan, step for step.
    template <class Longest, class Step>
    void runAdaptiveSteps(Longest&& longest, Step&& step)
    {
        const qint64 start = now();
        float remaining = seconds;
        float planned = 0.0f;
        StepPlan plan { 0, 0.0f };
        int made = 0;
        double covered = 0.0;
        while (made == 0 || (realTime && plan.count > 0 && now() - start < budgetNanoseconds)) {
            const float limit = longest();
            if (made == 0 || limit != planned) {
                // Rounding may leave nothing to cover after the last step.
                if (made > 0 && !(remaining > 0.0f))
                    break;
                plan = planSteps(remaining, limit, realTime);
                planned = limit;
            }
            step(plan.seconds);
            covered += double(plan.seconds);
            remaining -= plan.seconds;
            --plan.count;
            ++made;
        }
        steps += made;
        simulated += covered;
        stepNanoseconds += now() - start;
    }

    // What this frame's steps did so far; tick() starts again from zero.
    int stepsThisFrame() const { return steps; }
    double simulatedSecondsThisFrame() const { return simulated; }
    double stepSecondsThisFrame() const { return double(stepNanoseconds) * 1e-9; }

    // The time source's present reading, in nanoseconds.
    qint64 now() const { return source ? source() : timer.nsecsElapsed(); }

private:
    static constexpr qint64 budgetNanoseconds = qint64(stepBudgetSeconds * 1e9);

    TimeSource source;
    QElapsedTimer timer;
    qint64 lastTick;
    float seconds;
    bool realTime;
    int steps;
    double simulated;
    qint64 stepNanoseconds;
};

#endif
