// The layer and snapping rules run without a window:
// the library may not need Qt.
#include <gtest/gtest.h>

#include <string>

#include "tpTestSupport.h"

namespace unity_uiDrawingFormsHeadlessTest {

TEST(DrawingFormsCoreHeadlessTest, LibraryNeedsNoQt) { TP_EXPECT_LIBRARY_NEEDS_NO_QT("libtp_drawing_forms_core.so"); }

}  // namespace unity_uiDrawingFormsHeadlessTest
