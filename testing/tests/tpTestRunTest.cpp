// The skip summary and exit code of a test program, read from a child program
// whose tests skip in each way (tpSkipKindsProbe.cpp).
#include "tpTestRun.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace unity_tpTestRunTest {

namespace {

struct ProbeRun {
    int exitCode = -1;
    std::vector<std::string> skipped;  // the tp-skipped lines, in order
};

// `environment` is a few NAME=value words of our own; the filter a test name pattern.
ProbeRun RunProbe(const std::string& environment, const std::string& filter) {
    ProbeRun run;
    // Without the caller's records folder: the probe's skips are not this run's.
    const std::string command = "env -u TP_TEST_SKIP_CODE -u TP_SKIP_RECORDS " + environment + " '" TP_SKIP_PROBE
                                "' --gtest_filter='" +
                                filter + "' 2>/dev/null";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return run;
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
    const int status = ::pclose(out);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("tp-skipped: ", 0) == 0) run.skipped.push_back(line);
    return run;
}

}  // namespace

TEST(SkipSummary, EachSkipIsListedWithTheKindItsCallGaveWhateverItsWords) {
    const ProbeRun run = RunProbe("TP_TEST_SKIP_CODE=77", "SkipKinds.*");
    EXPECT_EQ(run.exitCode, 77);
    EXPECT_EQ(run.skipped, (std::vector<std::string>{
                               "tp-skipped: SkipKinds.LacksALocale: no locale with a decimal comma",
                               "tp-skipped: SkipKinds.SeedsNotAskedFor: seeds missing: install them with "
                               "TP_FUZZ_SEEDS [by design of this run]",
                               "tp-skipped: SkipKinds.PlainSkip: shipped single-line fonts not built",
                               "tp-skipped: SkipKinds.ByDesignInAHelper: offscreen only [by design of this run]",
                           }));
}

TEST(SkipSummary, TheSkipCodeComesOnlyFromSomethingThisRunLacks) {
    struct Case {
        const char* environment;
        const char* filter;
        int exitCode;
    };
    const Case cases[] = {
        {"TP_TEST_SKIP_CODE=77", "SkipKinds.SeedsNotAskedFor:SkipKinds.ByDesignInAHelper:SkipKinds.Runs", 0},
        {"TP_TEST_SKIP_CODE=77", "SkipKinds.LacksALocale", 77},
        {"TP_TEST_SKIP_CODE=77", "SkipKinds.PlainSkip:SkipKinds.Runs", 77},  // a plain skip counts as lacking
        {"", "SkipKinds.LacksALocale", 0},  // by hand, without CTest's code
    };
    for (const Case& c : cases) EXPECT_EQ(RunProbe(c.environment, c.filter).exitCode, c.exitCode) << c.filter;
}

// What ./build.sh lists comes from the records folder: each program's lines in a
// file of its own, whatever else the programs print;
// a program that skipped nothing leaves no file.
TEST(SkipSummary, EachProgramRecordsItsSkipLinesInAFileOfItsOwn) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(::testing::TempDir()) / "skip-records";
    fs::create_directories(folder);
    const std::string records = "TP_SKIP_RECORDS='" + folder.string() + "'";
    const ProbeRun locale = RunProbe(records, "SkipKinds.LacksALocale:SkipKinds.Runs");
    const ProbeRun seeds = RunProbe(records, "SkipKinds.SeedsNotAskedFor");
    const ProbeRun none = RunProbe(records, "SkipKinds.Runs");
    ASSERT_EQ(locale.skipped.size(), 1u);
    ASSERT_EQ(seeds.skipped.size(), 1u);
    EXPECT_TRUE(none.skipped.empty());
    std::multiset<std::string> files;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        std::ifstream in(e.path());
        files.insert(std::string(std::istreambuf_iterator<char>(in), {}));
        EXPECT_EQ(e.path().filename().string().rfind("tp_skip_kinds_probe-", 0), 0u) << e.path();
    }
    EXPECT_EQ(files, (std::multiset<std::string>{locale.skipped[0] + "\n", seeds.skipped[0] + "\n"}));
    fs::remove_all(folder);
}

}  // namespace unity_tpTestRunTest
