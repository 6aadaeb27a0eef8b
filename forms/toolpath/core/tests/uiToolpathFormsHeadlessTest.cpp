// Recalculation, templates and scripts drive the form models without a window:
// the library may not need Qt.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tpTestSupport.h"
#include "utAppShell.h"

namespace unity_uiToolpathFormsHeadlessTest {

TEST(ToolpathFormsCoreHeadlessTest, LibraryNeedsNoQt) {
    const std::string lib = GetProgramFolder() + "libtp_toolpath_forms_core.so";
    ASSERT_TRUE(std::filesystem::exists(lib)) << lib;
    const tp::testing::ProcessResult elf = tp::testing::ReadDynamicSection(lib);
    if (elf.exitCode < 0) GTEST_SKIP() << "readelf missing (binutils)";
    EXPECT_EQ(elf.exitCode, 0);
    const std::string& out = elf.out;
    EXPECT_NE(out.find("NEEDED"), std::string::npos) << out;
    EXPECT_EQ(out.find("Qt"), std::string::npos) << out;
}

}  // namespace unity_uiToolpathFormsHeadlessTest
