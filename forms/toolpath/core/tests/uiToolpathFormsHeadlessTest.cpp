// Recalculation, templates and scripts drive the form models without a window:
// the library may not need Qt.
#include <gtest/gtest.h>

#include <string>

#include "tpTestSupport.h"

namespace unity_uiToolpathFormsHeadlessTest {

TEST(ToolpathFormsCoreHeadlessTest, LibraryNeedsNoQt) { TP_EXPECT_LIBRARY_NEEDS_NO_QT("libtp_toolpath_forms_core.so"); }

}  // namespace unity_uiToolpathFormsHeadlessTest
