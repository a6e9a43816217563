#ifndef LUMEQ_STEPSCHEDULE_H
#define LUMEQ_STEPSCHEDULE_H

// When a run without a window steps and when it writes: for a number of
// steps or of seconds of liquid, a frame every few steps or every 1 / fps
// seconds of liquid, each step of a fixed length or as long as the liquid
// allows (its CFL step). A step never passes the next frame's time or the
// end: it is shortened to land on them, and where the distance to them is
// between one and two steps it is halved, so that no sliver of a step is
// left over.
class StepSchedule
{
public:
    struct Plan
    {
        long long steps = 0;  // the steps to make; 0: run `seconds`
        double seconds = 0.0; // seconds of liquid to run, when steps is 0
        int every = 1;        // write after every `every` steps, unless fps
        double fps = 0.0;     // frames per second of liquid; 0: by steps
        float fixedStep = 0.0f; // seconds; 0: as long as the liquid allows
    };

    explicit StepSchedule(const Plan& plan);

    bool finished() const;
    // The next step's length, given the longest the liquid allows now.
    float nextStep(float longest) const;
    // Counts a step of dt seconds; true when a frame is due after it.
    bool advance(float dt);

    // Seconds of liquid so far: steps times the step when both are fixed
    // (as a run of fixed steps always counted them), else their sum, set
    // to each frame's and the end's time once a step lands on it.
    double time() const;
    long long stepCount() const { return made; }

    // Progress in whole units: steps, or milliseconds of liquid.
    bool countsSteps() const { return plan.steps > 0; }
    int progressTotal() const;
    int progressDone() const;

private:
    // The next time a step must land on: the next frame's or the end's.
    double nextMark() const;

    Plan plan;
    long long made = 0;
    double elapsed = 0.0;
    long long framesWritten = 0;
};

#endif
