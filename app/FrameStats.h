#ifndef LUMEQ_FRAMESTATS_H
#define LUMEQ_FRAMESTATS_H

#include <QString>

// The figures of the frames over about the last second: what the readout
// shows and what --stats prints.
class FrameStats
{
public:
    // What one frame did, in wall seconds unless named otherwise.
    struct Frame
    {
        double wallSeconds = 0.0;      // the whole frame, tick to tick
        int steps = 0;
        double stepSeconds = 0.0;      // all of the frame's steps
        double simulatedSeconds = 0.0; // liquid time the steps advanced
        // The wall time those steps stood for: from the tick before this
        // frame's to its own. The frame's own work comes after it, so a long
        // frame (a look switched, a window moved) is set against the time
        // it made up, not against the next frame's.
        double coveredSeconds = 0.0;
        bool surfaceExtracted = false;
        double surfaceSeconds = 0.0;
        // The solver's iterations over all of the frame's steps, and the
        // density error its last step left (fractions of the rest density).
        int densityIterations = 0;
        int divergenceIterations = 0;
        double averageDensityError = 0.0;
        double largestDensityError = 0.0;
        // Drawing and everything else: the frame less its steps and surface.
        double drawSeconds() const { return wallSeconds - stepSeconds - surfaceSeconds; }
    };

    struct Summary
    {
        double framesPerSecond = 0.0;
        double stepsPerFrame = 0.0;
        double stepMilliseconds = 0.0;    // per step
        double surfaceMilliseconds = 0.0; // per extraction
        double drawMilliseconds = 0.0;    // per frame
        double realTime = 0.0;            // liquid seconds per wall-clock second
        // The solver's figures: the mean step length, iterations per step,
        // the density error over the frames that stepped (the mean of their
        // averages, the largest of their largest), as fractions.
        double stepLengthMilliseconds = 0.0;
        double densityIterations = 0.0;
        double divergenceIterations = 0.0;
        double averageDensityError = 0.0;
        double largestDensityError = 0.0;
    };

    // Frames are summed until they cover this much wall time.
    static constexpr double windowSeconds = 1.0;

    // Adds a frame. Returns true when it completes a window, whose figures
    // summary() then returns until the next window completes.
    bool add(const Frame& frame);
    // Starts a new window, dropping the frames so far (the summary stays).
    void restart();

    bool hasSummary() const { return summaries > 0; }
    const Summary& summary() const { return last; }

    // key=value pairs on one line, for scripts; `solver` is the scene
    // files' name of the step.
    static QString statsLine(const Summary& summary, const QString& scene, const QString& look, int particles,
                             const QString& solver);
    // The readout's lines.
    static QString readoutText(const Summary& summary, int particles, const QString& solver);
    // Why a liquid runs below 0.01 of real time when its own step is the
    // cause: even made back to back, steps of `longestStep` at the measured
    // cost each give less than that. Names the longest stable step when
    // the step is that (the liquid's constants set it), else the longest
    // step; empty for a liquid that is not that slow.
    static QString slowLiquidText(const Summary& summary, float longestStep, float longestStableStep);
    static constexpr double slowRealTime = 0.01;

private:
    Frame total;
    int frames = 0;
    int extractions = 0;
    // Frames that stepped, and the sum and largest of their density errors.
    int steppedFrames = 0;
    double errorSum = 0.0;
    double errorLargest = 0.0;
    Summary last;
    int summaries = 0;
};

#endif
