// The camera, trackball and archives serve headless callers (thumbnails, scripts):
// the library may not need Qt.
#include <gtest/gtest.h>

#include <string>

#include "tpTestSupport.h"

namespace unity_q3dViewHeadlessTest {

TEST(View3dCoreHeadlessTest, LibraryNeedsNoQt) { TP_EXPECT_LIBRARY_NEEDS_NO_QT("libtp_view3dcore.so"); }

}  // namespace unity_q3dViewHeadlessTest
