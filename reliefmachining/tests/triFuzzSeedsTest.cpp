// Seeds for the relief machining fuzz target (reliefmachining/fuzz), written by
// our own writers; runs only when TP_FUZZ_SEEDS names the output folder
// (tpFuzzSeeds.h):
//
//     TP_FUZZ_SEEDS=$PWD/reliefmachining/fuzz/corpus build/reliefmachining/tp_reliefmachining_tests --gtest_filter='FuzzSeeds.*'
#include <gtest/gtest.h>

#include <memory>

#include "arArchive.h"
#include "tpArchiveBytes.h"
#include "tpFuzzSeeds.h"
#include "triMachiningRecords.h"
#include "tpTestRun.h"

namespace unity_triFuzzSeedsTest {

using tp::testing::FuzzSeeds;
using tp::testing::StoreBytes;

namespace {

template <class T>
std::vector<std::uint8_t> Body(T& object) {
    // The bytes come from the object's own Serialize, the same call the reader makes, so a seed is
    // a well-formed record until the fuzzer mutates it.
    return StoreBytes([&](arArchive& ar) { object.Serialize(ar); });
}

}  // namespace

TEST(FuzzSeeds, triMachiningRecordFuzz) {
    const FuzzSeeds seeds("triMachiningRecordFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << seeds.SkipReason();
    triMC_HintList hints;
    hints.Set(4, 0.0);
    hints.Set(1, 2.5);
    // The second argument, 0 to 4 over this test, matches the case numbers of the fuzz target's
    // switch on its first byte; renumber one and the other must follow.
    seeds.Write("hints", 0, Body(hints));
    triMC_SideData side;
    side.Merge(hints);
    side.Side = 0;
    side.SetDouble("Angle", 45.0);
    side.SideValue2 = 90.0;
    seeds.Write("side", 1, Body(side));
    triMC_SideDataArray array;
    // Two objects rather than one, so the seed also holds a second object of a class already
    // written.
    array.Items.push_back(std::make_unique<triMC_SideData>());
    array.Items.push_back(std::make_unique<triMC_SideData>());
    array.Items[1]->Set(4, 1.0);
    seeds.Write("sides", 2, Body(array));
    triModelMargins margins;
    // With Uniform off the separate side margins are the ones that count, so the seed sets two of
    // them.
    margins.Uniform = false;
    margins.Left = 2.0;
    margins.Top = 1.0;
    seeds.Write("margins", 3, Body(margins));
    triMachiningDepths depths;
    depths.Value = 2;
    depths.Depths[0] = 3.0;
    seeds.Write("depths", 4, Body(depths));
}

}  // namespace unity_triFuzzSeedsTest
