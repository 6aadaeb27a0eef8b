// One QApplication for every widget test. Offscreen unless the caller chose a
// platform (xvfb-run for screenshots), so the tests need no display.
#include "uiQtAppShell.h"
#include "tpTestRun.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    tp::testing::UsePrivateTempFolder();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    uiFixNumericLocale();
    return tp::testing::RunAllTestsAndReport();
}
