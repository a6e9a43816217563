#ifndef LUMEQ_STATEHASH_H
#define LUMEQ_STATEHASH_H

#include <cstddef>
#include <cstdint>

// FNV-1a over raw bytes: any change of any bit of the input changes the
// hash with near certainty, and the result is the same on every run.
class StateHash
{
public:
    void add(const void* data, std::size_t bytes)
    {
        const unsigned char* byte = static_cast<const unsigned char*>(data);
        for (std::size_t n = 0; n < bytes; ++n) {
            value ^= byte[n];
            value *= 1099511628211ull;
        }
    }
    std::uint64_t result() const { return value; }

private:
    std::uint64_t value = 14695981039346656037ull;
};

#endif
