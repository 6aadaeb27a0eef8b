// Faces, matching and pair kerning against the Debian font packages, with
// fontTools and hb-shape as oracles for the kerning.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "fnFont.h"
#include "tpTestSupport.h"
#include "tpTestRun.h"

namespace unity_fnFontTest {

namespace {

// Absolute paths, because matches are compared with them as text. The metrics and kerning expected
// further down belong to these very font files.
const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char* kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const char* kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char* kLiberationBold = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
const char* kLiberationItalic = "/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf";
const char* kNimbus = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const char* kNimbusType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

// A macro because a skip in gtest's style returns from the function it stands in, which has to be
// the test body. The do/while makes it one statement that takes a semicolon.
#define REQUIRE_FONT(path, package)                                                              \
    do {                                                                                         \
        if (!std::filesystem::exists(path)) TP_SKIP_MISSING() << "font missing: install " << package; \
    } while (0)

// Uses EXPECT rather than ASSERT, since gtest's ASSERT macros return void and cannot stand in a
// function that returns a value. A failure is recorded with its path and reason, but the null
// pointer still goes back to the caller.
std::unique_ptr<fnFace> Open(const char* path) {
    std::string error;
    auto face = fnFace::FromFile(path, 0, error);
    EXPECT_TRUE(face) << path << ": " << error;
    return face;
}

TEST(FontSet, PinnedFilesMatchByFamilyWeightAndSlantWithFontconfigsSynthesis) {
    REQUIRE_FONT(kLiberationItalic, "fonts-liberation2");
    REQUIRE_FONT(kNimbus, "fonts-urw-base35");
    std::vector<std::string> files = {kDejaVu, kDejaVuBold, kLiberation, kLiberationBold, kLiberationItalic, kNimbus};
    // The Type 1 copy joins only where it is installed; with it present, the Nimbus Sans case also
    // proves that the OpenType file wins.
    if (std::filesystem::exists(kNimbusType1)) files.push_back(kNimbusType1);
    auto set = fnFontSet::FromFiles(files);
    ASSERT_TRUE(set);
    // The request is family, weight and italic; the rest is the expected answer. The found name
    // differs from the requested one when an alias applies, as with Arial and Liberation Sans.
    struct Case {
        const char* family;
        int weight;
        bool italic;
        const char* file;
        const char* found;
        bool slanted;
    } cases[] = {
        {"DejaVu Sans", 400, false, kDejaVu, "DejaVu Sans", false},
        {"DejaVu Sans", 700, false, kDejaVuBold, "DejaVu Sans", false},
        // No oblique face is in the set: fontconfig slants the upright one.
        {"DejaVu Sans", 400, true, kDejaVu, "DejaVu Sans", true},
        // The metric-compatible stand-in, through the configuration's aliases.
        {"Arial", 400, false, kLiberation, "Liberation Sans", false},
        {"Arial", 700, false, kLiberationBold, "Liberation Sans", false},
        {"Arial", 400, true, kLiberationItalic, "Liberation Sans", false},
        // The Type 1 copy of the face is skipped for the OpenType one.
        {"Nimbus Sans", 400, false, kNimbus, "Nimbus Sans", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.weight) + (c.italic ? " italic" : ""));
        // A fresh match for each case, so that no field left from the previous one can satisfy a
        // check.
        fnMatch m;
        std::string error;
        ASSERT_TRUE(set->Match(c.family, c.weight, c.italic, m, error)) << error;
        EXPECT_EQ(m.file, c.file);
        EXPECT_EQ(m.family, c.found);
        // Element 1 of the matrix is the share of y added to x, so anything but zero is a
        // synthetic slant. Liberation Sans has a real italic in the set and must come back with
        // zero.
        EXPECT_EQ(m.matrix[1] != 0.0, c.slanted);
        // Both families asked for at 700 have a real bold file in the set, so no weight may be
        // synthesised.
        EXPECT_FALSE(m.embolden);
    }
    // With only the Type 1 copy of the family, the match falls through to a face we can use.
    if (std::filesystem::exists(kNimbusType1)) {
        // Here the requested family exists only in a form that cannot be used, so the match has to
        // succeed with another face instead of failing.
        auto type1 = fnFontSet::FromFiles({kNimbusType1, kDejaVu});
        ASSERT_TRUE(type1);
        fnMatch m;
        std::string error;
        ASSERT_TRUE(type1->Match("Nimbus Sans", 400, false, m, error)) << error;
        EXPECT_EQ(m.file, kDejaVu);
        const auto names = type1->ListFamilies();
        // The list must agree with the matching: a family whose only file is unusable is not
        // offered.
        EXPECT_EQ(std::find(names.begin(), names.end(), "Nimbus Sans"), names.end());
    }
    // DejaVu Sans comes from two files and Liberation Sans from three, yet each name may appear
    // once. The sorted check comes first because adjacent_find sees only neighbouring duplicates.
    const std::vector<std::string> families = set->ListFamilies();
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
    EXPECT_EQ(std::adjacent_find(families.begin(), families.end()), families.end());
    for (const char* f : {"DejaVu Sans", "Liberation Sans", "Nimbus Sans"})
        EXPECT_NE(std::find(families.begin(), families.end(), f), families.end()) << f;
}

// Only the regular file is in the set, so a request for weight 700 can be met only by emboldening
// it.
TEST(FontSet, SyntheticBoldWidensTheOutlineAndTheAdvance) {
    auto set = fnFontSet::FromFiles({kDejaVu});
    ASSERT_TRUE(set);
    fnMatch bold;
    std::string error;
    ASSERT_TRUE(set->Match("DejaVu Sans", 700, false, bold, error)) << error;
    EXPECT_EQ(bold.file, kDejaVu);
    ASSERT_TRUE(bold.embolden);
    // The face is opened from the match, not from its path, because the path alone does not say
    // that emboldening was asked for.
    auto face = fnFace::FromMatch(bold, error);
    ASSERT_TRUE(face) << error;
    fnGlyph h;
    ASSERT_TRUE(face->LoadGlyph(face->GlyphIndex('H'), h, error));
    // The division is between integers: 2048 / 24 is 85, so the expected advance is 1625.
    EXPECT_EQ(h.advance, 1540.0 + 2048 / 24);  // FreeType's synthetic bold: a 24th of the em
    // Only a lower bound: the outline has to be wider than 1339 - 201 = 1138 units, by whatever
    // amount.
    EXPECT_GT(h.xMax - h.xMin, 1339.0 - 201.0);  // the upright H is 1138 wide
}

// Loads the same glyph from an upright and a slanted match of one file and checks that the second
// outline is the first one sheared by the matrix.
TEST(FontSet, SyntheticSlantIsAppliedToTheOutline) {
    auto set = fnFontSet::FromFiles({kDejaVu});
    ASSERT_TRUE(set);
    fnMatch upright, slanted;
    std::string error;
    ASSERT_TRUE(set->Match("DejaVu Sans", 400, false, upright, error)) << error;
    ASSERT_TRUE(set->Match("DejaVu Sans", 400, true, slanted, error)) << error;
    auto a = fnFace::FromMatch(upright, error), b = fnFace::FromMatch(slanted, error);
    ASSERT_TRUE(a && b);
    fnGlyph ga, gb;
    ASSERT_TRUE(a->LoadGlyph(a->GlyphIndex('H'), ga, error));
    ASSERT_TRUE(b->LoadGlyph(b->GlyphIndex('H'), gb, error));
    // Points are compared by index below, so a differing count has to stop the test before the
    // loop reads past the shorter outline.
    ASSERT_EQ(ga.points.size(), gb.points.size());
    for (std::size_t i = 0; i < ga.points.size(); ++i) {
        // Coordinates are fixed point with 16 fractional bits; dividing by 65536 gives font units.
        const double y = ga.points[i].y / 65536.0;
        // A point on the baseline stays put and one at height 1493 moves by 1493 times the slant.
        // The tolerance is one fixed-point step, which covers rounding; y must not change at all.
        EXPECT_NEAR(gb.points[i].x / 65536.0, ga.points[i].x / 65536.0 + slanted.matrix[1] * y, 1.0 / 65536);
        EXPECT_EQ(gb.points[i].y, ga.points[i].y);
    }
}

TEST(Face, MetricsAndTheHOfDejaVuSans) {
    auto face = Open(kDejaVu);
    ASSERT_TRUE(face);
    const fnMetrics& m = face->GetMetrics();
    // The glyph figures below are in font units with this em: the H is 1493 of 2048 units high and
    // stands exactly on the baseline.
    EXPECT_EQ(m.unitsPerEm, 2048);
    EXPECT_EQ(m.winAscent, 1901);
    EXPECT_EQ(m.winDescent, 483);
    EXPECT_EQ(m.typoAscender, 1556);
    fnGlyph h;
    std::string error;
    ASSERT_TRUE(face->LoadGlyph(face->GlyphIndex('H'), h, error)) << error;
    EXPECT_EQ(h.yMin, 0.0);
    EXPECT_EQ(h.yMax, 1493.0);
    EXPECT_EQ(h.advance, 1540.0);
    EXPECT_EQ(face->GlyphIndex(0x10FFFD), 0u);  // unmapped: the missing glyph
}

// Covers empty input, bytes that are no font, a missing file, and a Type 1 font, which is scalable
// but no sfnt.
TEST(Face, RefusesWhatIsNotAScalableSfnt) {
    std::string error;
    EXPECT_FALSE(fnFace::FromMemory({}, 0, error));
    EXPECT_FALSE(fnFace::FromMemory(std::vector<std::uint8_t>(1000, 0x41), 0, error));
    EXPECT_FALSE(fnFace::FromFile("/nonexistent.ttf", 0, error));
    if (std::filesystem::exists(kNimbusType1)) {
        EXPECT_FALSE(fnFace::FromFile(kNimbusType1, 0, error));
    }
}

// The pairs of a face's old kern table, as fontTools reads them.
std::map<std::pair<char, char>, int> KernTablePairs(const char* path, const std::string& pairs) {
    // The script turns characters into glyph names through the cmap and prints 0 for a pair the
    // table lacks, so each requested pair yields a line.
    std::ostringstream program;
    program << "import sys\nfrom fontTools.ttLib import TTFont\n"
               "f = TTFont('" << path << "')\ncmap = f.getBestCmap()\nt = f['kern'].kernTables[0].kernTable\n"
               "for a, b in sys.stdin.read().split():\n"
               "    print(a, b, t.get((cmap[ord(a)], cmap[ord(b)]), 0))\n";
    std::string input;
    // Pairs are two characters and a separator, hence the step of 3: "AV To" is sent as "AV To ".
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 3) input += pairs.substr(i, 2) + " ";
    const auto r = tp::testing::RunPython(program.str(), input);
    // If Python fails, the map stays empty, and the caller's check on its size stops the test.
    EXPECT_EQ(r.exitCode, 0);
    std::map<std::pair<char, char>, int> out;
    std::istringstream in(r.out);
    std::string a, b;
    int v;
    while (in >> a >> b >> v) out[{a[0], b[0]}] = v;
    return out;
}

// hb-shape's offset of the second glyph against the first one's advance.
int HbShapeKerning(const char* path, const std::string& pair) {
    // Shapes the pair and then its first character alone. Kerning may shorten the first advance or
    // shift the second glyph, and the sum catches both: an advance of 1250 in the pair against
    // 1400 alone, with no offsets, gives -150. Path and pair are pasted between single quotes, so
    // neither may contain one.
    const std::string program =
        "import subprocess, json\n"
        "out = subprocess.run(['hb-shape', '--output-format=json', '--no-glyph-names', '" + std::string(path) +
        "', '" + pair + "'], capture_output=True, text=True).stdout\n"
        "g = json.loads(out)\n"
        "adv = subprocess.run(['hb-shape', '--output-format=json', '--no-glyph-names', '" + std::string(path) +
        "', '" + pair.substr(0, 1) + "'], capture_output=True, text=True).stdout\n"
        "print(g[0]['ax'] + g[1]['dx'] - g[0]['dx'] - json.loads(adv)[0]['ax'] if len(g) == 2 else 'lig')\n";
    const auto r = tp::testing::RunPython(program);
    EXPECT_EQ(r.exitCode, 0);
    // Anything but two glyphs is reported as a ligature and counts as no kerning.
    return r.out.rfind("lig", 0) == 0 ? 0 : std::stoi(r.out);
}

TEST(Face, PairKerningAgreesWithTheKernTableAndHbShape) {
    TP_REQUIRE_PYTHON_MODULE("fontTools");
    REQUIRE_FONT(kLiberation, "fonts-liberation2");
    REQUIRE_FONT(kNimbus, "fonts-urw-base35");
    // Looked up here but acted on only after the kern table checks, so those still run without
    // hb-shape.
    const bool haveHbShape = std::filesystem::exists("/usr/bin/hb-shape");
    const std::string pairs = "AV To LT Y. WA";
    for (const char* path : {kDejaVu, kLiberation}) {
        SCOPED_TRACE(path);
        auto face = Open(path);
        ASSERT_TRUE(face);
        const auto table = KernTablePairs(path, pairs);
        // Unkerned pairs are present with 0, so five pairs always give five entries.
        ASSERT_EQ(table.size(), 5u);
        int nonZero = 0;
        for (const auto& [pair, amount] : table) {
            SCOPED_TRACE(std::string(1, pair.first) + pair.second);
            EXPECT_EQ(face->PairKerning(pair.first, pair.second), amount);
            nonZero += amount != 0;
        }
        // Keeps the test from passing on zeros alone, where a face without any kerning would agree
        // with an empty table.
        EXPECT_GE(nonZero, 4);
    }
    auto mono = Open(kDejaVuMono);
    ASSERT_TRUE(mono);
    // A monospaced face has to keep its fixed pitch, so none of the pairs may be kerned.
    for (std::size_t i = 0; i < pairs.size(); i += 3) EXPECT_EQ(mono->PairKerning(pairs[i], pairs[i + 1]), 0);
    // A ligature is not a pair.
    auto dejaVu = Open(kDejaVu);
    EXPECT_EQ(dejaVu->PairKerning('f', 'i'), 0);
    if (!haveHbShape) TP_SKIP_MISSING() << "hb-shape missing: install libharfbuzz-bin";
    auto nimbus = Open(kNimbus);  // kerning from GPOS only
    ASSERT_TRUE(nimbus);
    int nimbusNonZero = 0;
    for (std::size_t i = 0; i < pairs.size(); i += 3) {
        const std::string pair = pairs.substr(i, 2);
        SCOPED_TRACE(pair);
        EXPECT_EQ(dejaVu->PairKerning(pair[0], pair[1]), HbShapeKerning(kDejaVu, pair));
        const int n = nimbus->PairKerning(pair[0], pair[1]);
        // With its kerning in GPOS only, this face has no kern table to read, which leaves
        // hb-shape as the oracle.
        EXPECT_EQ(n, HbShapeKerning(kNimbus, pair));
        nimbusNonZero += n != 0;
    }
    EXPECT_GE(nimbusNonZero, 3);
}

}  // namespace

}  // namespace unity_fnFontTest
