// The application object of the tests: one CorvaneApp, offscreen unless the
// caller chose a platform (xvfb-run for the screenshot). Start-up itself is
// tested in child processes (tapercutStartupTest.cpp).
#include "CorvaneApp.h"
#include "tpTestRun.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    tp::testing::UsePrivateTempFolder();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::unsetenv("TAPERCUT_CLOSE_AFTER_STARTUP");
    ::testing::InitGoogleTest(&argc, argv);
    CorvaneApp app(argc, argv);
    return tp::testing::RunAllTestsAndReport();
}
