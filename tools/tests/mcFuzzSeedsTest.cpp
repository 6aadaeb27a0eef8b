// Seeds for the tools library's fuzz target (tools/fuzz), written by our own
// writers; runs only when TP_FUZZ_SEEDS names the output folder (tpFuzzSeeds.h):
//
//     TP_FUZZ_SEEDS=$PWD/tools/fuzz/corpus build/tools/tp_tools_tests --gtest_filter='FuzzSeeds.*'
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mcTestJob.h"
#include "mcToolKinds.h"
#include "mcToolTestSupport.h"
#include "tpFuzzSeeds.h"
#include "vdBulgePolyline.h"
#include "tpTestRun.h"

namespace unity_mcFuzzSeedsTest {

TEST(FuzzSeeds, mcToolArchiveFuzz) {
    tp::testing::FuzzSeeds seeds("mcToolArchiveFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << tp::testing::FuzzSeeds::SkipReason();
    mcTestJob job;
    // One tool of every kind, in millimetres, and one in inches.
    const mcToolData d = mctest::Data(true, 6);
    auto form = BulgePolylineFromPoints({{0, 0}, {3, 1.5}, {3, 12}});
    form->SetArc(0, 0.2);
    const std::pair<const char*, std::unique_ptr<mcTool>> tools[] = {
        {"ball-nose", std::make_unique<mcBallNoseTool>(d)},
        {"end-mill", std::make_unique<mcEndMillTool>(d)},
        {"radiused-end-mill", std::make_unique<mcRadiusedEndMillTool>(1.0, d)},
        {"v-bit", std::make_unique<mcVBitTool>(60.0, d)},
        {"engraving", std::make_unique<mcEngravingTool>(90.0, 2.0, d)},
        {"radiused-engraving", std::make_unique<mcRadiusedEngravingTool>(60.0, 1.0, d)},
        {"drill", std::make_unique<mcDrillTool>(d, 118.0)},
        {"form", std::make_unique<mcFormTool>(form.get(), d)},
        {"diamond-drag", std::make_unique<mcDiamondDragTool>(0.2, 90.0, d)},
        {"end-mill-inch", std::make_unique<mcEndMillTool>(mctest::Data(false, 0.25))},
    };
    for (const auto& [name, tool] : tools) seeds.Write(name, mctest::StoreObject(tool.get()));
}

}  // namespace unity_mcFuzzSeedsTest
