// The main of the test programs that need no application object.
#include <gtest/gtest.h>

#include "tpTestRun.h"

int main(int argc, char** argv) {
    tp::testing::UsePrivateTempFolder();
    ::testing::InitGoogleTest(&argc, argv);
    return tp::testing::RunAllTestsAndReport();
}
