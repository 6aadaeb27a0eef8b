// Seeds for the toolpath library's fuzz targets (toolpaths/fuzz), written by our
// own writers; runs only when TP_FUZZ_SEEDS names the output folder (tpFuzzSeeds.h):
//
//     TP_FUZZ_SEEDS=$PWD/toolpaths/fuzz/corpus build/toolpaths/tp_toolpaths_tests --gtest_filter='FuzzSeeds.*'
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "mcDicedPanel.h"
#include "mcMaterialBlock.h"
#include "mcProfileToolpath.h"
#include "mcToolpathDepths.h"
#include "mcToolpathPosData.h"
#include "mcToolpathTestSupport.h"
#include "tpArchiveBytes.h"
#include "tpFuzzSeeds.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "tpTestRun.h"

namespace unity_mcFuzzSeedsTest {

using tp::testing::FuzzSeeds;
using tp::testing::StoreBytes;

TEST(FuzzSeeds, mcJobDataFuzz) {
    FuzzSeeds seeds("mcJobDataFuzz");
    // Without an output folder there is nothing to write, so the test is reported as skipped, not
    // as passed.
    if (!seeds) TP_SKIP_BY_DESIGN() << FuzzSeeds::SkipReason();
    mcTestJob job;
    // The whole input goes to every reader; the first four bytes are also the
    // pass count the depth text is checked against.
    mcToolpathDepths depths;
    for (double d : {1.5, 3.0, 4.5}) depths.AddDepth(d);
    const std::string text = depths.DepthsToText();
    // The pass count 3, low byte first, matching the three depths added above. A change to that
    // list needs the same change here, or the seed no longer agrees with its own text.
    std::uint8_t count[4] = {3, 0, 0, 0};
    // The span takes its length from text.size(), so the string's terminating zero stays out of
    // the seed.
    seeds.Write("depth-text", std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), count);
    // No count is passed for this seed, so the archive's own first four bytes are what gets read
    // as the pass count.
    seeds.Write("depths", StoreBytes([&](arArchive& ar) { depths.Serialize(ar); }));
    mcMaterialBlock block;
    block.Setup(true, 600, 400, 18, mcMBXYOrigin::CENTRE, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
    seeds.Write("material-block", StoreBytes([&](arArchive& ar) { block.Serialize(ar); }));
    mcToolpathPosData pos;
    pos.HomeX = 10.0f;
    pos.SafeZGap = 5.0;
    seeds.Write("position-data", StoreBytes([&](arArchive& ar) { pos.Serialize(ar); }));
    // Passed by name because it takes the archive alone. Unlike the seeds above, no object of this
    // test is handed to it.
    seeds.Write("job-position-data", StoreBytes(SerializeJobToolpathPosData));
}

TEST(FuzzSeeds, mcMoveStreamFuzz) {
    FuzzSeeds seeds("mcMoveStreamFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << FuzzSeeds::SkipReason();
    mcTestJob job;
    // The first byte picks the reader: 0 a bare move stream, 1 an archived toolpath.
    mcToolpath tp("seed", mctest::EndMill(), mcToolpathPosData(), nullptr);
    // The same bytes serve both seeds: first bare, then as the move data of the archived toolpath.
    const mctest::Bytes stream = mctest::ArcStream(tp);
    seeds.Write("arc-stream", 0, stream);
    // Has to come before the toolpath is written below, so that the archive holds this stream.
    tp.SetMoveData(stream);
    seeds.Write("toolpath", 1, StoreBytes([&](arArchive& ar) { ar.WriteObject(&tp); }));
}

TEST(FuzzSeeds, mcToolpathOrdererFuzz) {
    FuzzSeeds seeds("mcToolpathOrdererFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << FuzzSeeds::SkipReason();
    mcTestJob job;
    // The first byte picks the sequencing option (8: the path ordering).
    mcToolpath tp("seed", mctest::EndMill(), mcToolpathPosData(), nullptr);
    // Only the returned bytes are written. Here tp is neither given the stream nor archived.
    seeds.Write("arc-stream", 3, mctest::ArcStream(tp));
}

TEST(FuzzSeeds, mcDicedPanelFuzz) {
    FuzzSeeds seeds("mcDicedPanelFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << FuzzSeeds::SkipReason();
    mcTestJob job;
    // Done before the layout is built: its constructor is handed sizes and borders but no block,
    // so a block could reach it only through the job.
    job.Block().Setup(true, 100, 50, 10, mcMBXYOrigin::BLC, gePoint2(-5, -3), mcMBZOrigin::Z_TOP);
    mcDicedBorders borders;
    borders.OverlapX = 5;
    // The overlap distance and its switch are separate fields, so the seed sets both.
    borders.OverlapXOn = true;
    mcDicedPanelManager layout(30, 20, 0, borders);
    seeds.Write("layout", StoreBytes([&](arArchive& ar) { layout.Serialize(ar); }));
}

TEST(FuzzSeeds, mcProfileToolpathFuzz) {
    FuzzSeeds seeds("mcProfileToolpathFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << FuzzSeeds::SkipReason();
    mcTestJob job;
    mcProfileToolpathData pass;
    pass.Side = PROFILE_INSIDE;
    pass.Direction = CLIMB_DIRECTION;
    pass.PassDepths = {1, 2};
    pass.Spare = 0.25;
    // The pass is written by itself here and then goes into the toolpath below, so both seeds
    // carry the same settings.
    seeds.Write("pass-data", StoreBytes([&](arArchive& ar) { pass.Serialize(ar); }));
    vdContourGroup group(true);
    auto square = std::make_unique<vdContour>(0.001);
    square->AppendPoint(0, 0);
    // The last point repeats the first, which closes the square with four sides of 10.
    for (gePoint2 p : {gePoint2{10, 0}, gePoint2{10, 10}, gePoint2{0, 10}, gePoint2{0, 0}}) square->LineTo(p);
    group.AddTail(std::move(square));
    mcToolpathPosData pos;
    pos.InMM = true;
    // The toolpath gets the group's address. The group is declared earlier and so is destroyed
    // after the toolpath.
    mcProfileToolpath tp("Profile", mctest::EndMill(), pass, mcRampingData(), mcLeadInOutData(), pos, &group,
                         nullptr, false, 0.004, nullptr, false, nullptr);
    seeds.Write("profile-toolpath", StoreBytes([&](arArchive& ar) { ar.WriteObject(&tp); }));
}

}  // namespace unity_mcFuzzSeedsTest
