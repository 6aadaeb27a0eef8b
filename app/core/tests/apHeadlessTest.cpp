#include "tpTestSupport.h"
#include "utAppShell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace unity_apHeadlessTest {

// The shell's core must run where no display library exists (command line, the
// thumbnailer, scripts): its library may not need Qt, directly or not.
TEST(AppCoreHeadlessTest, LibraryNeedsNoQt) {
    const std::string lib = GetProgramFolder() + "libtp_appcore.so";
    ASSERT_TRUE(std::filesystem::exists(lib)) << lib;
    const tp::testing::ProcessResult elf = tp::testing::ReadDynamicSection(lib);
    if (elf.exitCode < 0) GTEST_SKIP() << "readelf missing (binutils)";
    EXPECT_EQ(elf.exitCode, 0);
    const std::string& out = elf.out;
    EXPECT_NE(out.find("NEEDED"), std::string::npos) << out;
    EXPECT_EQ(out.find("Qt"), std::string::npos) << out;
}

}  // namespace unity_apHeadlessTest
