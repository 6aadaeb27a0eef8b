// Seeds for the utility library's fuzz targets (util/fuzz), written by our own
// writers; runs only when TP_FUZZ_SEEDS names the output folder (tpFuzzSeeds.h):
//
//     TP_FUZZ_SEEDS=$PWD/util/fuzz/corpus build/util/tp_util_tests --gtest_filter='FuzzSeeds.*'
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "arArchive.h"
#include "tfRecordKinds.h"
#include "tfStreamIO.h"
#include "tfRecordBytes.h"
#include "tpArchiveBytes.h"
#include "tpFuzzSeeds.h"
#include "utClassData.h"
#include "utGradient.h"
#include "utParameterList.h"
#include "tpTestRun.h"

namespace unity_utFuzzSeedsTest {

using tp::testing::FuzzSeeds;
using tp::testing::RecordBytes;
using tp::testing::StoreBytes;

namespace {

utGradient TwoPegGradient() {
    utGradient g;
    g.pegs.emplace_back(0x0000FF, 0.25f);
    g.pegs.emplace_back(0x00FF00, 0.75f);
    g.useBackground = 1;
    g.quantization = 8;
    return g;
}

}  // namespace

TEST(FuzzSeeds, tfTaggedFileFuzz) {
    FuzzSeeds seeds("tfTaggedFileFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << FuzzSeeds::SkipReason();
    tfFileIdentifierRecord id(0);
    tfTimeRecord time;
    time.seconds = 1700000000;
    tfVersionInfoRecord version(0, 6, 5);
    tfAppNameRecord name(0, "Tapercut Pro");
    tfCategoryRecord category(0, "Borders");
    tfThumbnailRecord thumbnail(1, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    tfUnitsRecord units(0, 1);
    tfCategoryRecord empty(0, "");
    seeds.Write("identifier-only", RecordBytes({&id}));
    seeds.Write("every-small-kind", RecordBytes({&id, &time, &version, &name, &category, &thumbnail, &units}));
    seeds.Write("thumbnail", RecordBytes({&id, &thumbnail}));
    // Without the identifier: the third pass reads records from the first byte.
    seeds.Write("no-identifier", RecordBytes({&version, &empty, &units}));
}

TEST(FuzzSeeds, utArchiveObjectsFuzz) {
    FuzzSeeds seeds("utArchiveObjectsFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << FuzzSeeds::SkipReason();
    utClassData list;
    list.Add("gradient", std::make_unique<utGradient>(TwoPegGradient()));
    list.Add("none", nullptr);
    seeds.Write("class-data", StoreBytes([&](arArchive& ar) { list.Serialize(ar); }));
    utGradient g = TwoPegGradient();
    seeds.Write("gradient", StoreBytes([&](arArchive& ar) { g.Serialize(ar); }));
    seeds.Write("gradient-object", StoreBytes([&](arArchive& ar) { ar.WriteObject(&g); }));
    // Any registered class is read by name: a parameter list of every value type.
    utParameterList parameters;
    parameters.SetDouble("Depth", 1.5);
    parameters.SetInt("Passes", 3);
    parameters.SetBool("Metric", true);
    parameters.SetString("Name", "Caf\xC3\xA9");
    parameters.SetUuid("Id", utUuid{});
    seeds.Write("parameter-list-object", StoreBytes([&](arArchive& ar) { ar.WriteObject(&parameters); }));
}

TEST(FuzzSeeds, utTextFilesFuzz) {
    FuzzSeeds seeds("utTextFilesFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << FuzzSeeds::SkipReason();
    // The machine definition format is only ever read: these are written as a
    // user would write them, one of each parameter type.
    seeds.Write("machine-definition",
                "; machine data\n"
                "D|Feed = 12.5mm\n"
                "I|Count=3\n"
                "b|Metric=TRUE\n"
                "S|Post=\"Mach 3\"\n"
                "S|Empty=\n"
                "\n");
    seeds.Write("machine-definition-utf8", "\xEF\xBB\xBF" "S|Name=Caf\xC3\xA9\r\nD|Depth=-0.25\r\n");
    seeds.Write("tokens", "move \"a b\" [1 2]\n# comment\nx=\"a b\" y\n\n  [open\n\"open\n");
}

}  // namespace unity_utFuzzSeedsTest
