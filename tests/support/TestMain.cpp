#include "app/WaitPolicy.h"

#include <gtest/gtest.h>

// The main of the test programs that need no display: Google Test's own,
// with idle OpenMP threads waiting as in the program's own runs.
int main(int argc, char** argv)
{
    WaitPolicy::apply(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
