// Seeds for the post-processor library's fuzz targets (post/fuzz); runs only when
// TP_FUZZ_SEEDS names the output folder (tpFuzzSeeds.h):
//
//     TP_FUZZ_SEEDS=$PWD/post/fuzz/corpus build/post/tp_post_tests --gtest_filter='FuzzSeeds.*'
//
// Definitions and command files are only ever read by the program, so the seeds
// are links to the shipped definitions and texts written as a user writes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mcConfigPostProcessor.h"
#include "tpFuzzSeeds.h"
#include "tpTestRun.h"

namespace unity_ppFuzzSeedsTest {

using tp::testing::FuzzSeeds;

TEST(FuzzSeeds, ppDefinitionFuzz) {
    FuzzSeeds seeds("ppDefinitionFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << FuzzSeeds::SkipReason();
    // The shipped definitions by link, so the seeds follow them as they change.
    namespace fs = std::filesystem;
    int shipped = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(TP_DATA_DIR) / "PostP")) {
        const fs::path link = seeds.Folder() / entry.path().filename();
        fs::remove(link);
        fs::create_symlink(fs::relative(entry.path(), seeds.Folder()), link);
        ++shipped;
    }
    EXPECT_GT(shipped, 0);
    // What the shipped ones leave out: inches, line numbers, a spindle range,
    // absolute and mid-point arc values, rotary wrapping and a script section.
    seeds.Write("features.pp",
                "POST_NAME = \"Features (*.tap)\"\n"
                "FILE_EXTENSION = \"tap\"\n"
                "UNITS = INCHES\n"
                "LINE_ENDING = \"[13][10]\"\n"
                "LINE_NUMBER_START = 10\nLINE_NUMBER_INCREMENT = 10\nLINE_NUMBER_MAXIMUM = 99990\n"
                "SPINDLE_SPEED_RANGE = 0 1000 6000 24000\n"
                "ROTARY_WRAP_X = YES\n"
                "VAR LINE_NUMBER = [N|A|N|1.0]\n"
                "VAR X_POSITION = [X|A|X|1.4]\n"
                "VAR Y_POSITION = [Y|A|Y|1.4]\n"
                "VAR Z_POSITION = [Z|A|Z|1.4]\n"
                "VAR ARC_CENTRE_I_ABS_POSITION = [I|A|I|1.4]\n"
                "VAR ARC_CENTRE_J_ABS_POSITION = [J|A|J|1.4]\n"
                "VAR ARC_MID_X_POSITION = [MX|A|X|1.4]\n"
                "VAR ARC_RADIUS = [R|A|R|1.4]\n"
                "VAR FEED_RATE = [F|C|F|1.1|0.0166]\n"
                "SCRIPT\nfunction main(f) return true end\nENDSCRIPT\n"
                "BEGIN HEADER\n\"[N] ([FILE_NAME] [DATE] [TIME])\"\n\"[N] G20 G90\"\n"
                "BEGIN NEW_SEGMENT\n\"[N] (segment)\"\n"
                "BEGIN FEED_MOVE\n\"[N] G1 [X] [Y] [Z] [F]\"\n"
                "BEGIN CW_ARC_MOVE\n\"[N] G2 [X] [Y] [I] [J] [R] [F]\"\n"
                "BEGIN CCW_ARC_MOVE\n\"[N] G3 [X] [Y] [MX] [F]\"\n"
                "BEGIN RAPID_MOVE\n\"[N] G0 [X] [Y] [Z]\"\n"
                "BEGIN FOOTER\n\"[N] M30\"\n");
    // A seed the reader refuses would only test the refusal.
    std::string problems;
    mcConfigPostProcessor post((seeds.Folder() / "features.pp").string(), nullptr,
                               [&](const mcPPDiagnostic& d) { problems += d.text + "\n"; });
    EXPECT_FALSE(post.IsInvalid()) << problems;
}

TEST(FuzzSeeds, mcCommandFileFuzz) {
    FuzzSeeds seeds("mcCommandFileFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << FuzzSeeds::SkipReason();
    // The program on the first line, its argument pattern (with %1) on the second.
    seeds.Write("plain", "/usr/bin/sender\n%1\n");
    seeds.Write("quoted", "  /opt/cnc/send file  \r\n-port 3 \"%1\" -log \"%2 %s\"\r\n");
    seeds.Write("no-marker", "/usr/bin/sender\n-x\n");
}

}  // namespace unity_ppFuzzSeedsTest
