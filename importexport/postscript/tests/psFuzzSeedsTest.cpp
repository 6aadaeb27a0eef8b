// Seeds for the PostScript import's fuzz targets (importexport/postscript/fuzz);
// runs only when TP_FUZZ_SEEDS names the output folder (tpFuzzSeeds.h):
//
//     TP_FUZZ_SEEDS=$PWD/importexport/postscript/fuzz/corpus build/importexport/postscript/tp_postscript_tests --gtest_filter='FuzzSeeds.*'
//
// The simplified PostScript is what the converter makes of the test drawings,
// beside the lines it has been seen to write that once broke the adapter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "psTestDrawings.h"
#include "tpFuzzSeeds.h"
#include "tpTestRun.h"

namespace unity_psFuzzSeedsTest {

using tp::testing::FuzzSeeds;
namespace fs = std::filesystem;

TEST(FuzzSeeds, psSimplifiedFuzz) {
    FuzzSeeds seeds("psSimplifiedFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << FuzzSeeds::SkipReason();
    PS_REQUIRE_CONVERTERS();
    for (const char* drawing : {"rect_circle.eps", "atend.eps"}) {
        const fs::path out = fs::path(ps_test::DrawingsFolder()) / (std::string(drawing) + ".flat.ps");
        const std::string command =
            "pstoedit -q -dt -f ps '" + ps_test::Drawing(drawing) + "' '" + out.string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(out, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        seeds.Write(fs::path(drawing).stem().string() + ".ps", text.str());
    }
    // A line that starts with a NUL after one long enough to leave the line on
    // the heap, and a NUL inside a line.
    using namespace std::string_literals;
    seeds.Write("nul-lines.ps", "%" + std::string(200, 'c') +
                                    "\nnewpath\n1 2 moveto\n\0\n\0 junk\n3 4 lineto\0 x\n5 6 lineto\nstroke\nshowpage\n"s);
}

}  // namespace unity_psFuzzSeedsTest
