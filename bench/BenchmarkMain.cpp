#include "app/WaitPolicy.h"

#include <benchmark/benchmark.h>

// The main of every Google Benchmark program here: Google Benchmark's own,
// with idle OpenMP threads waiting as in the program's own runs.
int main(int argc, char** argv)
{
    WaitPolicy::apply(argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
