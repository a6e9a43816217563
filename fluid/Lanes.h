#ifndef LUMEQ_LANES_H
#define LUMEQ_LANES_H

#include <cstring>

// Eight floats or ints handled as one value with GCC's vector extension. In
// a function cloned with target_clones("avx2", "default") they become one
// AVX register in the AVX2 clone and two SSE registers in the portable one.
// Addition, subtraction, multiplication, division and square root round
// each lane exactly as the scalar operation does, so terms formed eight at
// a time keep every bit; only sums must still be taken one term at a time.
typedef float Floats8 __attribute__((vector_size(32)));
typedef int Ints8 __attribute__((vector_size(32)));
// Sixteen, for code built for AVX-512 only: one register there.
typedef float Floats16 __attribute__((vector_size(64)));
typedef int Ints16 __attribute__((vector_size(64)));

namespace Lanes {

inline __attribute__((always_inline)) Floats8 loadFloats(const float* from)
{
    Floats8 lanes;
    std::memcpy(&lanes, from, sizeof lanes);
    return lanes;
}

inline __attribute__((always_inline)) Ints8 loadInts(const int* from)
{
    Ints8 lanes;
    std::memcpy(&lanes, from, sizeof lanes);
    return lanes;
}

inline __attribute__((always_inline)) void store(float* to, const Floats8& lanes)
{
    std::memcpy(to, &lanes, sizeof lanes);
}

inline __attribute__((always_inline)) void store(int* to, const Ints8& lanes)
{
    std::memcpy(to, &lanes, sizeof lanes);
}

inline __attribute__((always_inline)) Floats16 loadFloats16(const float* from)
{
    Floats16 lanes;
    std::memcpy(&lanes, from, sizeof lanes);
    return lanes;
}

inline __attribute__((always_inline)) Ints16 loadInts16(const int* from)
{
    Ints16 lanes;
    std::memcpy(&lanes, from, sizeof lanes);
    return lanes;
}

inline __attribute__((always_inline)) void store(float* to, const Floats16& lanes)
{
    std::memcpy(to, &lanes, sizeof lanes);
}

inline __attribute__((always_inline)) void store(int* to, const Ints16& lanes)
{
    std::memcpy(to, &lanes, sizeof lanes);
}

// Eight lanes followed by eight more.
inline __attribute__((always_inline)) Floats16 join(const Floats8& low, const Floats8& high)
{
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

inline __attribute__((always_inline)) Ints16 join(const Ints8& low, const Ints8& high)
{
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

inline __attribute__((always_inline)) Ints8 indices()
{
    return Ints8 { 0, 1, 2, 3, 4, 5, 6, 7 };
}

// Lane by lane, so that the compiler can use one vector square root (the
// sources that use it are built without errno for sqrt).
inline __attribute__((always_inline)) Floats8 squareRoot(const Floats8& x)
{
    Floats8 root;
    for (int lane = 0; lane < 8; ++lane)
        root[lane] = __builtin_sqrtf(x[lane]);
    return root;
}

// Bit k set where lane k of a comparison result is true (all ones).
inline __attribute__((always_inline)) int maskBits(const Ints8& mask)
{
    const Ints8 weighted = mask & Ints8 { 1, 2, 4, 8, 16, 32, 64, 128 };
    typedef int Ints4 __attribute__((vector_size(16)));
    const Ints4 half = __builtin_shufflevector(weighted, weighted, 0, 1, 2, 3)
        | __builtin_shufflevector(weighted, weighted, 4, 5, 6, 7);
    const Ints4 quarter = half | __builtin_shufflevector(half, half, 2, 3, 0, 1);
    return quarter[0] | quarter[1];
}

// For each set of lane bits, the set lanes in order, then the others.
struct CompressOrder
{
    int lanes[256][8];
};
extern const CompressOrder compressOrder;

// The lanes whose bits are set, moved to the front in order.
inline __attribute__((always_inline)) Ints8 compress(const Ints8& lanes, int bits)
{
    return __builtin_shuffle(lanes, loadInts(compressOrder.lanes[bits]));
}

inline __attribute__((always_inline)) Floats8 compress(const Floats8& lanes, int bits)
{
    return __builtin_shuffle(lanes, loadInts(compressOrder.lanes[bits]));
}

// Turns eight rows of eight into eight columns: row k lane l becomes row l
// lane k (unpack, shuffle and swap of halves, as one does it with AVX).
inline __attribute__((always_inline)) void transpose(Floats8 (&rows)[8])
{
    Floats8 pair[8];
    for (int k = 0; k < 8; k += 2) {
        pair[k] = __builtin_shufflevector(rows[k], rows[k + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        pair[k + 1] = __builtin_shufflevector(rows[k], rows[k + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    Floats8 quad[8];
    for (int k = 0; k < 8; k += 4) {
        quad[k] = __builtin_shufflevector(pair[k], pair[k + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        quad[k + 1] = __builtin_shufflevector(pair[k], pair[k + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        quad[k + 2] = __builtin_shufflevector(pair[k + 1], pair[k + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        quad[k + 3] = __builtin_shufflevector(pair[k + 1], pair[k + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int k = 0; k < 4; ++k) {
        rows[k] = __builtin_shufflevector(quad[k], quad[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        rows[k + 4] = __builtin_shufflevector(quad[k], quad[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// The same for two sets of eight rows side by side: the rows hold row k of
// the first set in lanes 0-7 and of the second in lanes 8-15, and so do the
// columns. The steps of transpose() above, on both halves at once.
inline __attribute__((always_inline)) void transposeHalves(Floats16 (&rows)[8])
{
    Floats16 pair[8];
    for (int k = 0; k < 8; k += 2) {
        pair[k] = __builtin_shufflevector(rows[k], rows[k + 1], 0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28, 13,
                                          29);
        pair[k + 1] = __builtin_shufflevector(rows[k], rows[k + 1], 2, 18, 3, 19, 6, 22, 7, 23, 10, 26, 11, 27, 14,
                                              30, 15, 31);
    }
    Floats16 quad[8];
    for (int k = 0; k < 8; k += 4) {
        quad[k] = __builtin_shufflevector(pair[k], pair[k + 2], 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28,
                                          29);
        quad[k + 1] = __builtin_shufflevector(pair[k], pair[k + 2], 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14,
                                              15, 30, 31);
        quad[k + 2] = __builtin_shufflevector(pair[k + 1], pair[k + 3], 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12,
                                              13, 28, 29);
        quad[k + 3] = __builtin_shufflevector(pair[k + 1], pair[k + 3], 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27,
                                              14, 15, 30, 31);
    }
    for (int k = 0; k < 4; ++k) {
        rows[k] = __builtin_shufflevector(quad[k], quad[k + 4], 0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25, 26,
                                          27);
        rows[k + 4] = __builtin_shufflevector(quad[k], quad[k + 4], 4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 28,
                                              29, 30, 31);
    }
}

} // namespace Lanes

#endif
