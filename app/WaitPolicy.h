#ifndef LUMEQ_WAITPOLICY_H
#define LUMEQ_WAITPOLICY_H

// How OpenMP's idle threads wait at the end of a parallel region. GCC's
// OpenMP spins 300,000 times, a few milliseconds, before it sleeps: on a
// machine busy with other work, a spinning thread takes the time slice that
// the thread it waits for needs, and a step becomes tens of times slower.
// Every run of the program, with a window or without, and the benchmarks'
// and tests' own runs wait as set here: idle threads sleep at once, which
// bench_wait_policy found the best or near it on a busy machine, where any
// spinning that matters lost by 1.5 to 35 times (docs/benchmarks.md, "A
// busy machine"). In the window, the software rasteriser's threads also get
// the cores between the steps.
class WaitPolicy
{
public:
    // The setting, as an environment variable of OpenMP's runtime.
    static constexpr const char* variable = "OMP_WAIT_POLICY";
    static constexpr const char* value = "passive";

    // libgomp reads OMP_WAIT_POLICY and GOMP_SPINCOUNT once, when it is
    // loaded, before main() runs, and the C library resets the environment
    // after the earliest hook an executable has. So a program sets the
    // variable and starts itself again, in the same process: call this
    // first thing in main(). It returns (doing nothing) when either
    // variable is already set, by the user, whose choice wins, or by the
    // first start; when the program cannot be started again, which costs
    // only speed; and under valgrind, which a new start would leave.
    static void apply(char** argv);
};

#endif
