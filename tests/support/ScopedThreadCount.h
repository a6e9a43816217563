#ifndef LUMEQ_SCOPEDTHREADCOUNT_H
#define LUMEQ_SCOPEDTHREADCOUNT_H

#include <omp.h>

// Sets OpenMP's thread count for a scope and puts the previous one back when
// the scope ends, also when a failed assertion leaves it early, so that no
// test leaks its thread count into the next.
class ScopedThreadCount
{
public:
    explicit ScopedThreadCount(int threads)
        : saved(omp_get_max_threads())
    {
        omp_set_num_threads(threads);
    }
    ~ScopedThreadCount() { omp_set_num_threads(saved); }

    ScopedThreadCount(const ScopedThreadCount&) = delete;
    ScopedThreadCount& operator=(const ScopedThreadCount&) = delete;

    // Another count within the same scope.
    void set(int threads) { omp_set_num_threads(threads); }

private:
    int saved;
};

#endif
