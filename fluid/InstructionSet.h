#ifndef LUMEQ_INSTRUCTIONSET_H
#define LUMEQ_INSTRUCTIONSET_H

namespace Lanes {

// The instruction sets the lane code (fluid/Lanes.h) is built for. Each
// gives the same bits; the wider ones take more lanes at once.
enum class InstructionSet
{
    Portable,
    Avx2,
    Avx512,
};

// Whether this processor runs it.
bool isSupported(InstructionSet set);
InstructionSet widestSupported();

} // namespace Lanes

#endif
