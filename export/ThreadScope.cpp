/*
 * Saves OpenMP's thread count before changing it; a request of zero or less skips both the change
 * and the restore.
 */
#include "export/ThreadScope.h"

#include <omp.h>

ThreadScope::ThreadScope(int threads)
    : saved(omp_get_max_threads())
    , set(threads > 0)
{
    if (set)
        omp_set_num_threads(threads);
}

ThreadScope::~ThreadScope()
{
    if (set)
        omp_set_num_threads(saved);
}
