// Seeds for the application core's fuzz targets (app/core/fuzz); runs only when
// TP_FUZZ_SEEDS names the output folder (tpFuzzSeeds.h):
//
//     TP_FUZZ_SEEDS=$PWD/app/core/fuzz/corpus build/app/core/tp_appcore_tests --gtest_filter='FuzzSeeds.*'
#include <gtest/gtest.h>

#include "q3dScreenLayout.h"
#include "tpFuzzSeeds.h"
#include "vwmStateList.h"
#include "tpTestRun.h"

namespace unity_apFuzzSeedsTest {

using tp::testing::FuzzSeeds;

TEST(FuzzSeeds, vwmStateFuzz) {
    FuzzSeeds seeds("vwmStateFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << FuzzSeeds::SkipReason();
    vwmState docked{"Drawing", true, false, false, q3dRect{0, 0, 300, 800}};
    seeds.Write("state-docked", vwmFormatState(docked));
    vwmState floating{"Toolpaths \xC3\xA9", false, true, true, q3dRect{-1920, 10, -100, 1000}};
    seeds.Write("state-floating", vwmFormatState(floating));
    q3dScreenLayout two;
    two.further_ = q3dRect{0, 0, 3840, 1080};
    two.monitors_ = {q3dRect{0, 0, 1920, 1080}, q3dRect{1920, 0, 3840, 1080}};
    seeds.Write("layout-two-monitors", two.Format());
    seeds.Write("layout-none", q3dScreenLayout().Format());
}

TEST(FuzzSeeds, flCalcFuzz) {
    FuzzSeeds seeds("flCalcFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << FuzzSeeds::SkipReason();
    // What users type into numeric fields: the calculator has no writer.
    const char* expressions[] = {"2+3*4=", "(2+3)*4=", "1 1/2=", "3'+6=", "2,5*2=", "-2^2=",
                                 "4!=", "m=", "2p=", "1/2\"=", "5/0=", "((1)+(2))="};
    int i = 0;
    for (const char* e : expressions) seeds.Write("expression-" + std::to_string(i++), e);
}

}  // namespace unity_apFuzzSeedsTest
