#include "app/HeapPolicy.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <vector>

// Memory freed at the top of the heap stays there for the next frame,
// instead of going back to the system at every free.
TEST(HeapPolicy, MemoryFreedAtTheTopOfTheHeapIsKept)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer brings its own allocator";
#else
    HeapPolicy::keepFreedMemory();
    // Blocks below the size the C library maps on its own, so that they
    // come from the heap: 16 MB of them, freed in turn from the top.
    std::vector<void*> blocks;
    for (int b = 0; b < 256; ++b)
        blocks.push_back(malloc(64 * 1024));
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        free(*it);
    // keepcost is the free space at the top of the heap that a trim could
    // give back; by default the library trims it to 128 kB. Blocks that
    // filled holes lower down do not count, hence less than the 16 MB.
    EXPECT_GE(mallinfo2().keepcost, size_t(4) * 1024 * 1024);
#endif
}
