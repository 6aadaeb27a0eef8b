// A test program whose tests skip in each of the ways a test can, run by
// tpTestRunTest.cpp to read its summary and exit code. Not registered with CTest.
#include <gtest/gtest.h>

#include "tpTestRun.h"

namespace unity_tpSkipKindsProbe {

// The words of each reason say the opposite of its kind: only the call counts.
TEST(SkipKinds, LacksALocale) { TP_SKIP_MISSING() << "no locale with a decimal comma"; }

TEST(SkipKinds, SeedsNotAskedFor) { TP_SKIP_BY_DESIGN() << "seeds missing: install them with TP_FUZZ_SEEDS"; }

TEST(SkipKinds, PlainSkip) { GTEST_SKIP() << "shipped single-line fonts not built"; }

void SkipInAHelper() { TP_SKIP_BY_DESIGN() << "offscreen only"; }

TEST(SkipKinds, ByDesignInAHelper) {
    SkipInAHelper();
    if (::testing::Test::IsSkipped()) return;
    ADD_FAILURE() << "the helper did not skip";
}

TEST(SkipKinds, Runs) { SUCCEED(); }

}  // namespace unity_tpSkipKindsProbe
