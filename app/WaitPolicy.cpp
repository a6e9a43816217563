#include "app/WaitPolicy.h"

#include <cstdlib>
#include <cstring>

#include <unistd.h>

void WaitPolicy::apply(char** argv)
{
    if (std::getenv("OMP_WAIT_POLICY") || std::getenv("GOMP_SPINCOUNT"))
        return;
    // Under valgrind, whose preloaded libraries show here, /proc/self/exe is
    // valgrind itself, and a new start of the program would leave it.
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload && std::strstr(preload, "vgpreload"))
        return;
    if (setenv(variable, value, 1) != 0)
        return;
    execv("/proc/self/exe", argv);
    // Still here: the program goes on with OpenMP's default. The variable
    // stays, so that nothing started later tries again.
}
