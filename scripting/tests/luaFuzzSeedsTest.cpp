// Seeds for the scripting library's fuzz target (scripting/fuzz), written by our
// own writer; runs only when TP_FUZZ_SEEDS names the output folder (tpFuzzSeeds.h):
//
//     TP_FUZZ_SEEDS=$PWD/scripting/fuzz/corpus build/scripting/tp_scripting_tests --gtest_filter='FuzzSeeds.*'
#include <gtest/gtest.h>

#include "luaScriptSection.h"
#include "tpArchiveBytes.h"
#include "tpFuzzSeeds.h"
#include "tpTestRun.h"

namespace unity_luaFuzzSeedsTest {

TEST(FuzzSeeds, luaScriptSectionFuzz) {
    tp::testing::FuzzSeeds seeds("luaScriptSectionFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << tp::testing::FuzzSeeds::SkipReason();
    auto store = [&](const char* name, luaScriptSection& section) {
        seeds.Write(name, tp::testing::StoreBytes([&](arArchive& ar) { section.Serialize(ar); }));
    };
    luaScriptSection empty;
    store("empty", empty);
    luaScriptSection script(3);
    script.AddLine("function main(folder)");
    script.AddLine("  local text = \"caf\xC3\xA9\" .. folder");
    script.AddLine("");
    script.AddLine("  return true");
    script.AddLine("end");
    store("function", script);
}

}  // namespace unity_luaFuzzSeedsTest
