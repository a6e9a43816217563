#ifndef LUMEQ_WAITPOLICY_H
#define LUMEQ_WAITPOLICY_H

// How OpenMP's idle threads wait between the parallel regions of the steps.
// In the window the software rasteriser's threads need the cores that
// OpenMP's workers spin on for a few milliseconds after each frame's steps,
// so idle workers sleep there instead (frames/s up by about a sixth in the
// 3000-particle scenes, measured with bench_frame_rate). A run without a
// window keeps OpenMP's default, which suits steps that follow each other.
class WaitPolicy
{
public:
    // libgomp reads OMP_WAIT_POLICY once, when it is loaded, before main()
    // runs, and the C library resets the environment after the earliest
    // hook an executable has. So the window's program sets the policy and
    // starts itself again, in the same process. It returns (doing nothing)
    // when a policy is already set, by the user or by the first start, and
    // when the program cannot be started again, which costs only speed, and
    // under valgrind, which a new start would leave.
    static void sleepWhileIdle(char** argv);
};

#endif
