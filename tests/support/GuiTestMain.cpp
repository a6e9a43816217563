#include "app/WaitPolicy.h"

#include <QApplication>
#include <QGLFormat>

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv)
{
    // Idle OpenMP threads wait as in the program's own runs.
    WaitPolicy::apply(argv);
    // Listing the tests must work without a display. Look for the flag
    // before InitGoogleTest, which removes the flags it knows from argv.
    bool listOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            listOnly = true;
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (listOnly)
        return RUN_ALL_TESTS();

    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
