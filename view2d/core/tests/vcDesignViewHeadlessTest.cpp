// Tools and form models drive the design view's values without a window:
// the library may not need Qt.
#include <gtest/gtest.h>

#include <string>

#include "tpTestSupport.h"

namespace unity_vcDesignViewHeadlessTest {

TEST(DesignViewCoreHeadlessTest, LibraryNeedsNoQt) { TP_EXPECT_LIBRARY_NEEDS_NO_QT("libtp_view2d_core.so"); }

}  // namespace unity_vcDesignViewHeadlessTest
