/*
 * Sums per-frame records into windows of about one second of wall time and turns each full window
 * into averages and text. add() piles a frame onto the running totals; once they cover the window
 * it fills the summary and calls restart(), which clears the totals but leaves the summary
 * standing. The text functions are static and work on whichever summary they are given, so they
 * share no state with the summing.
 */
#include "app/FrameStats.h"

#include <algorithm>

// A window closes on a frame boundary and may overrun: a single frame of 2.5 s closes one alone
// and gives 0.4 frames per second.
bool FrameStats::add(const Frame& frame)
{
    ++frames;
    total.wallSeconds += frame.wallSeconds;
    total.steps += frame.steps;
    total.stepSeconds += frame.stepSeconds;
    total.simulatedSeconds += frame.simulatedSeconds;
    total.coveredSeconds += frame.coveredSeconds;
    total.surfaceSeconds += frame.surfaceSeconds;
    extractions += frame.surfaceExtracted ? 1 : 0;
    total.densityIterations += frame.densityIterations;
    total.divergenceIterations += frame.divergenceIterations;
    // Frames without steps are left out, so that the zero errors of a paused frame do not pull the
    // mean down.
    if (frame.steps > 0) {
        ++steppedFrames;
        errorSum += frame.averageDensityError;
        errorLargest = std::max(errorLargest, frame.largestDensityError);
    }
    // Frame times summed in binary fall a hair short of round figures.
    if (total.wallSeconds < windowSeconds - 1e-9)
        return false;

    // Here wall is about a second or more and frames is at least one, so neither is a zero
    // divisor; the other counts can be zero and are tested.
    const double wall = total.wallSeconds;
    last.framesPerSecond = frames / wall;
    last.stepsPerFrame = double(total.steps) / frames;
    // The cost is per step, not per frame: 120 steps taking 0.48 s give 4 ms, however many frames
    // they came in.
    last.stepMilliseconds = total.steps > 0 ? 1000.0 * total.stepSeconds / total.steps : 0.0;
    last.surfaceMilliseconds = extractions > 0 ? 1000.0 * total.surfaceSeconds / extractions : 0.0;
    last.drawMilliseconds = 1000.0 * total.drawSeconds() / frames;
    last.realTime = total.coveredSeconds > 0.0 ? total.simulatedSeconds / total.coveredSeconds : 0.0;
    // A double, so that the whole iteration counts keep their fraction: 7 iterations in 2 steps
    // give 3.5.
    const double steps = total.steps;
    last.stepLengthMilliseconds = steps > 0 ? 1000.0 * total.simulatedSeconds / steps : 0.0;
    last.densityIterations = steps > 0 ? total.densityIterations / steps : 0.0;
    last.divergenceIterations = steps > 0 ? total.divergenceIterations / steps : 0.0;
    last.averageDensityError = steppedFrames > 0 ? errorSum / steppedFrames : 0.0;
    last.largestDensityError = errorLargest;
    ++summaries;
    restart();
    return true;
}

void FrameStats::restart()
{
    total = Frame();
    frames = 0;
    extractions = 0;
    steppedFrames = 0;
    errorSum = 0.0;
    errorLargest = 0.0;
}

QString FrameStats::statsLine(const Summary& s, const QString& scene, const QString& look, int particles,
                              const QString& solver)
{
    QString quoted = scene;
    // Backslashes are doubled first; the other way round, the backslash put before a quote would
    // itself be doubled and the quote would end the value early.
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    // One arg() call with all the strings replaces the markers in a single pass, so a scene label
    // that contains %2 is printed as it is. The second half is filled in before it is joined on,
    // for the same reason.
    return QStringLiteral("scene=\"%1\" look=%2 fps=%3 steps_per_frame=%4 step_ms=%5 surface_ms=%6 draw_ms=%7 "
                          "particles=%8 realtime=%9")
        .arg(quoted, look, QString::number(s.framesPerSecond, 'f', 1), QString::number(s.stepsPerFrame, 'g', 3),
             QString::number(s.stepMilliseconds, 'f', 2), QString::number(s.surfaceMilliseconds, 'f', 2),
             QString::number(s.drawMilliseconds, 'f', 1), QString::number(particles),
             QString::number(s.realTime, 'f', 2))
        + QStringLiteral(" solver=%1 step_length_ms=%2 density_iterations=%3 divergence_iterations=%4 "
                         "density_error_percent=%5 density_error_max_percent=%6")
              .arg(solver, QString::number(s.stepLengthMilliseconds, 'f', 2),
                   QString::number(s.densityIterations, 'f', 1), QString::number(s.divergenceIterations, 'f', 1),
                   QString::number(100.0 * s.averageDensityError, 'f', 3),
                   QString::number(100.0 * s.largestDensityError, 'f', 3));
}

QString FrameStats::readoutText(const Summary& s, int particles, const QString& solver)
{
    return QStringLiteral("%1 frames/s\n%2 steps per frame, %3 ms per step\nsurface %4 ms, drawing %5 ms\n"
                          "%6 particles\n\u00d7%7 real time")
        .arg(QString::number(s.framesPerSecond, 'f', 1), QString::number(s.stepsPerFrame, 'g', 3),
             QString::number(s.stepMilliseconds, 'f', 2), QString::number(s.surfaceMilliseconds, 'f', 2),
             QString::number(s.drawMilliseconds, 'f', 1), QString::number(particles),
             QString::number(s.realTime, 'f', 2))
        + QStringLiteral("\n%1 steps of %2 ms, %3 + %4 iterations\ndensity error %5 %, largest %6 %")
              .arg(solver, QString::number(s.stepLengthMilliseconds, 'f', 2),
                   QString::number(s.densityIterations, 'f', 1), QString::number(s.divergenceIterations, 'f', 1),
                   QString::number(100.0 * s.averageDensityError, 'f', 3),
                   QString::number(100.0 * s.largestDensityError, 'f', 3));
}

QString FrameStats::slowLiquidText(const Summary& s, float longestStep, float longestStableStep)
{
    // Written as negated comparisons so that NaN also gives no text. A step cost of zero means
    // that no step was measured, and it is the divisor below.
    if (!(s.realTime < slowRealTime) || !(s.stepMilliseconds > 0.0))
        return QString();
    // Liquid seconds per wall second if nothing but steps ran: steps of 0.0002 s costing 40 ms
    // each give 0.005, below the limit, so the step is to blame. At 10 ms each they give 0.02, and
    // no text is returned.
    const double backToBack = double(longestStep) / (s.stepMilliseconds * 1e-3);
    if (!(backToBack < slowRealTime))
        return QString();
    const bool stable = longestStep >= longestStableStep;
    return QStringLiteral("longest %1step %2 s").arg(stable ? QStringLiteral("stable ") : QString(),
                                                       QString::number(double(longestStep), 'g', 3));
}
