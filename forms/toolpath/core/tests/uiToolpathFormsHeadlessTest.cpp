// Recalculation, templates and scripts drive the form models without a window:
// the library may not need Qt.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "utAppShell.h"

namespace unity_uiToolpathFormsHeadlessTest {

TEST(ToolpathFormsCoreHeadlessTest, LibraryNeedsNoQt) {
    const std::string lib = GetProgramFolder() + "libtp_toolpath_forms_core.so";
    ASSERT_TRUE(std::filesystem::exists(lib)) << lib;
    if (!std::filesystem::exists("/usr/bin/readelf")) GTEST_SKIP() << "readelf missing (binutils)";
    FILE* pipe = ::popen(("/usr/bin/readelf -d '" + lib + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_NE(out.find("NEEDED"), std::string::npos) << out;
    EXPECT_EQ(out.find("Qt"), std::string::npos) << out;
}

}  // namespace unity_uiToolpathFormsHeadlessTest
