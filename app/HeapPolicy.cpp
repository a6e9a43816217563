#include "app/HeapPolicy.h"

#include <malloc.h>

void HeapPolicy::keepFreedMemory()
{
    // Failure leaves the default, which costs only speed.
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}
