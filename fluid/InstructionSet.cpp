/*
 * Asks the running processor which builds of the lane code it can execute.
 */
#include "fluid/InstructionSet.h"

#include <initializer_list>

namespace Lanes {

bool isSupported(InstructionSet set)
{
    // Needed before __builtin_cpu_supports when a static initialiser gets here first.
    __builtin_cpu_init();
    switch (set) {
    case InstructionSet::Portable:
        return true;
    case InstructionSet::Avx2:
        return __builtin_cpu_supports("avx2");
    case InstructionSet::Avx512:
        // One missing extension rules out the whole set.
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")
            && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq")
            && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    }
    return false;
}

InstructionSet widestSupported()
{
    // Widest first, so the first supported set wins; Portable needs no test.
    for (const InstructionSet set : { InstructionSet::Avx512, InstructionSet::Avx2 })
        if (isSupported(set))
            return set;
    return InstructionSet::Portable;
}

} // namespace Lanes
