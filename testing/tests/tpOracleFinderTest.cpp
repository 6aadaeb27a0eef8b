// The finder of Python oracles (PythonHasModule): a module counts when the
// interpreter imports it as code, not when a folder of its name stands on the
// search path. A package folder left empty (a package half removed) imports as
// an empty namespace, and the tests that took it for the oracle failed where
// they should have skipped naming it.
#include "tpTestSupport.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace unity_tpOracleFinderTest {

namespace {

namespace fs = std::filesystem;

class OracleFinder : public ::testing::Test {
protected:
    void SetUp() override {
        if (tp::testing::DebianPython().empty()) TP_SKIP_MISSING() << "oracle missing: Debian python3";
        char pattern[] = "/tmp/tp-oracle-finder-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        if (!folder_.empty()) fs::remove_all(folder_, ec);
    }
    bool Found(const std::string& module) const { return tp::testing::PythonHasModuleOnPath(module, folder_.string()); }

    fs::path folder_;
};

}  // namespace

TEST_F(OracleFinder, AnEmptyPackageFolderIsMissingAndAPackageIsFound) {
    fs::create_directories(folder_ / "tp_oracle_probe" / "inner");
    EXPECT_FALSE(Found("tp_oracle_probe")) << "an empty folder is no package";
    EXPECT_FALSE(Found("tp_oracle_probe.inner"));
    EXPECT_FALSE(Found("tp_oracle_probe.absent"));
    std::ofstream(folder_ / "tp_oracle_probe" / "__init__.py") << "VALUE = 1\n";
    EXPECT_TRUE(Found("tp_oracle_probe"));
    EXPECT_FALSE(Found("tp_oracle_probe.inner")) << "nor is an empty folder inside a package";
    std::ofstream(folder_ / "tp_oracle_probe" / "inner" / "used.py") << "VALUE = 2\n";
    EXPECT_TRUE(Found("tp_oracle_probe.inner.used")) << "a module under a folder without __init__.py";
    // A package that cannot be imported is missing too.
    fs::create_directories(folder_ / "tp_oracle_broken");
    std::ofstream(folder_ / "tp_oracle_broken" / "__init__.py") << "import tp_oracle_nowhere\n";
    EXPECT_FALSE(Found("tp_oracle_broken"));
}

// Modules of the interpreter itself, built in or of files, are found; the
// cached question answers as the fresh one.
TEST_F(OracleFinder, TheInterpretersOwnModulesAreFound) {
    for (const char* module : {"sys", "zlib", "os", "json"}) {
        SCOPED_TRACE(module);
        EXPECT_TRUE(Found(module));
        EXPECT_TRUE(tp::testing::PythonHasModule(module));
    }
    EXPECT_FALSE(tp::testing::PythonHasModule("tp_oracle_nowhere"));
}

}  // namespace unity_tpOracleFinderTest
