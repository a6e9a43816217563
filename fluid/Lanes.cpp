/*
 * Builds at compile time the table by which compress() moves chosen lanes to the front.
 */
#include "fluid/Lanes.h"

namespace {

constexpr Lanes::CompressOrder makeCompressOrder()
{
    Lanes::CompressOrder table {};
    for (int bits = 0; bits < 256; ++bits) {
        int at = 0;
        for (int lane = 0; lane < 8; ++lane)
            if (bits & (1 << lane))
                table.lanes[bits][at++] = lane;
        // Unset lanes complete the permutation: bits 5 gives 0, 2, 1, 3, 4, 5, 6, 7.
        for (int lane = 0; lane < 8; ++lane)
            if (!(bits & (1 << lane)))
                table.lanes[bits][at++] = lane;
    }
    return table;
}

} // namespace

namespace Lanes {

alignas(32) constexpr CompressOrder compressOrder = makeCompressOrder();

} // namespace Lanes
