// The tool database, job setup and output rules run without a window:
// the library may not need Qt.
#include <gtest/gtest.h>

#include <string>

#include "tpTestSupport.h"

namespace unity_uiProductionFormsHeadlessTest {

TEST(ProductionFormsCoreHeadlessTest, LibraryNeedsNoQt) { TP_EXPECT_LIBRARY_NEEDS_NO_QT("libtp_production_core.so"); }

}  // namespace unity_uiProductionFormsHeadlessTest
