#include "app/WaitPolicy.h"

#include <cstdlib>

#include <unistd.h>

void WaitPolicy::sleepWhileIdle(char** argv)
{
    if (std::getenv("OMP_WAIT_POLICY"))
        return;
    if (setenv("OMP_WAIT_POLICY", "passive", 1) != 0)
        return;
    execv("/proc/self/exe", argv);
    // Still here: the program goes on with OpenMP's default. The variable
    // stays, so that nothing started later tries again.
}
