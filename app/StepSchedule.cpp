/*
 * Splits a run into steps that land on frame times and on the end. The caller asks nextStep() for
 * a length, makes that step and passes the same length to advance(), until finished(). Both work
 * from nextMark() and the elapsed sum, so a step that is not reported to advance() leaves the
 * schedule behind the liquid.
 */
#include "app/StepSchedule.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {

// A step that comes this close to a mark (relative to its own length) has
// landed on it: the step's length was rounded to float.
const double landing = 1e-5;

} // namespace

StepSchedule::StepSchedule(const Plan& p)
    : plan(p)
{
}

bool StepSchedule::finished() const
{
    if (plan.steps > 0)
        return made >= plan.steps;
    return elapsed >= plan.seconds;
}

double StepSchedule::time() const
{
    if (plan.fixedStep > 0.0f && plan.fps <= 0.0 && plan.steps > 0)
        return double(made) * double(plan.fixedStep);
    return elapsed;
}

double StepSchedule::nextMark() const
{
    double mark = std::numeric_limits<double>::infinity();
    // Computed from the frame count, not by adding up 1 / fps, so rounding does not build up.
    if (plan.fps > 0.0)
        mark = double(framesWritten + 1) / plan.fps;
    if (plan.steps <= 0)
        mark = std::min(mark, plan.seconds);
    return mark;
}

float StepSchedule::nextStep(float longest) const
{
    const float most = plan.fixedStep > 0.0f ? plan.fixedStep : longest;
    const double gap = nextMark() - elapsed;
    // With most = 0.01, a gap of 0.025 gives 0.01, and the 0.015 left gives 0.0075 twice. An
    // infinite gap takes the full step.
    if (!(gap < 2.0 * double(most)))
        return most;
    // One step lands on the mark, or two equal ones do.
    return float(gap <= double(most) ? gap : 0.5 * gap);
}

bool StepSchedule::advance(float dt)
{
    ++made;
    const double mark = nextMark();
    elapsed += double(dt);
    // Without this, rounding could leave the sum just short of the mark and call for another, tiny
    // step.
    if (std::isfinite(mark) && std::fabs(elapsed - mark) <= landing * double(dt))
        elapsed = mark;
    if (plan.fps > 0.0) {
        if (elapsed >= double(framesWritten + 1) / plan.fps) {
            ++framesWritten;
            return true;
        }
        return false;
    }
    return made % plan.every == 0;
}

int StepSchedule::progressTotal() const
{
    if (plan.steps > 0)
        return int(std::min<long long>(plan.steps, INT_MAX));
    return int(std::min(std::ceil(plan.seconds * 1000.0), double(INT_MAX)));
}

int StepSchedule::progressDone() const
{
    if (plan.steps > 0)
        return int(std::min<long long>(made, INT_MAX));
    // The small addition lets a product of 6.9999999 count as 7 milliseconds.
    return std::min(int(std::floor(elapsed * 1000.0 + 1e-6)), progressTotal());
}
