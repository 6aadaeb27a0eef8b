#include "tpTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace unity_apHeadlessTest {

// The shell's core must run where no display library exists (command line, the
// thumbnailer, scripts): its library may not need Qt, directly or not.
TEST(AppCoreHeadlessTest, LibraryNeedsNoQt) { TP_EXPECT_LIBRARY_NEEDS_NO_QT("libtp_appcore.so"); }

}  // namespace unity_apHeadlessTest
