// TrueType fonts against the Debian font packages, with fontTools reading the
// same files as the independent oracle for metrics, outlines and advances.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "arArchive.h"
#include "fnFont.h"
#include "txtBlock.h"
#include "txtLayoutSettings.h"
#include "txtGlyphOutline.h"
#include "txtLine.h"
#include "txtTtfFont.h"
#include "tpFuzzSeeds.h"
#include "tpTestSupport.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourGroupList.h"
#include "vdSpan.h"
#include "tpTestRun.h"

namespace unity_txtTtfFontTest {

namespace {

// Absolute paths, as Debian installs them. The first two files hold quadratic outlines and the
// third holds cubic ones, so together they cover both kinds of curve.
const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char* kNimbus = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// The do/while (0) makes the check a single statement, so a call can end in a semicolon and stand
// under an unbraced if.
#define REQUIRE_FONT(path, package)                                                              \
    do {                                                                                         \
        if (!std::filesystem::exists(path)) TP_SKIP_MISSING() << "font missing: install " << package; \
    } while (0)

// Lookups see just these files, so a result cannot depend on what else is installed. A missing
// file is left out of the set, which is why tests that need Liberation or Nimbus check for it
// first. The tests hand fonts a bare pointer to the set and declare the set before the font, so it
// is destroyed after it.
std::unique_ptr<fnFontSet> PinnedSet() {
    std::vector<std::string> files;
    for (const char* f : {kDejaVu, kLiberation, kNimbus})
        if (std::filesystem::exists(f)) files.emplace_back(f);
    return fnFontSet::FromFiles(files);
}

// Pins the numbers of one known face. The reference height of 1493 design units is the divisor for
// ascent, descent, kerning and advances alike, so a change in how it is found shows up in nearly
// every expectation here.
TEST(TtfFont, DejaVuSansMetricsDescriptionAndGlyphs) {
    auto set = PinnedSet();
    ASSERT_TRUE(set);
    txtTtfFont font("DejaVu Sans", 400, false, set.get());
    ASSERT_FALSE(font.IsInvalid());
    EXPECT_EQ(font.GetEmSquare(), 2048);
    EXPECT_EQ(font.GetReferenceHeight(), 1493.0);
    EXPECT_DOUBLE_EQ(font.GetAscent(), 1901.0 / 1493.0);
    EXPECT_DOUBLE_EQ(font.GetDescent(), 483.0 / 1493.0);
    // The scaled fields follow from the metrics above, rounded to six decimals: 1/1493 gives
    // 0.000670, 1901/1493 gives 1.273275 and 483/1493 gives 0.323510.
    EXPECT_EQ(font.GetDescription(),
              "3,0DejaVu Sans,,1.0000,0.000670,1.273275,0.323510,1493.000000,1.0000,0,400,0,1,-2048,0,0,0,400,0,0,0,1,0,0,"
              "4,0");
    // Starting from zero shows that the call really filled the values in.
    double height = 0, ascent = 0, descent = 0;
    ASSERT_TRUE(ReadFontDescription(font.GetDescription(), height, ascent, descent));
    EXPECT_EQ(height, 1.0);

    auto a = font.GetChar('A', nullptr);
    // Passing the character before turns kerning on, and the result lands on that earlier
    // character: asking for "V" after "A" sets the extra spacing of "A", about -0.088 of the text
    // height.
    auto v = font.GetChar('V', a.get());
    ASSERT_TRUE(a && v);
    EXPECT_DOUBLE_EQ(a->GetExtraSpacing(), -131.0 / 1493.0);
    auto h = font.GetChar('H', v.get());
    ASSERT_TRUE(h);
    // At text height 1 the "H" spans exactly 0 to 1, because its own height is the reference: 1493
    // units / 1493 = 1.
    const geBox2 box = h->GetOutline()->BoundingBox2D();
    EXPECT_NEAR(box.MinY, 0.0, 1e-12);
    EXPECT_NEAR(box.MaxY, 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(h->GetAdvance(), 1540.0 / 1493.0);
    // A space has an advance and no strokes; an unmapped code draws the missing glyph.
    auto space = font.GetChar(' ', nullptr);
    ASSERT_TRUE(space);
    EXPECT_FALSE(space->HasContours());
    EXPECT_GT(space->GetAdvance(), 0.0);
    // 0xE000 is the first code of Unicode's private use area.
    auto missing = font.GetChar(0xE000, nullptr);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->HasContours());
    // Another font's character is not kerned against.
    txtTtfFont other("@DejaVu Sans", 400, false, set.get());
    // The leading "@" asks for vertical writing. The family is still found without it, while the
    // description keeps it, so that reading the description back can report the vertical flag.
    ASSERT_FALSE(other.IsInvalid());
    EXPECT_TRUE(other.IsVertical());
    EXPECT_NE(other.GetDescription().find("0@DejaVu Sans,"), std::string::npos);
    bool vertical = false;
    ASSERT_TRUE(ReadFontDescription(other.GetDescription(), height, ascent, descent, &vertical));
    EXPECT_TRUE(vertical);
    auto a2 = other.GetChar('A', nullptr);
    auto v2 = font.GetChar('V', a2.get());
    EXPECT_EQ(a2->GetExtraSpacing(), 0.0);
}

// Asking for Arial finds Liberation Sans. GetFamilyFound tells which family was really loaded,
// while the description keeps the name asked for, so the two must not be mixed up.
TEST(TtfFont, ArialIsLiberationSansUnderTheNameAskedFor) {
    REQUIRE_FONT(kLiberation, "fonts-liberation2");
    auto set = PinnedSet();
    txtTtfFont arial("Arial", 400, false, set.get());
    txtTtfFont liberation("Liberation Sans", 400, false, set.get());
    ASSERT_FALSE(arial.IsInvalid());
    EXPECT_EQ(arial.GetFamilyFound(), "Liberation Sans");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // description begins with this text.
    EXPECT_EQ(arial.GetDescription().rfind("3,0Arial,,", 0), 0u);
    for (const char c : std::string("Hello, World")) {
        // With no character before, kerning stays out of it. Both fonts use the same glyph and
        // scale, so the advances are compared for exact equality.
        auto x = arial.GetChar(c, nullptr), y = liberation.GetChar(c, nullptr);
        ASSERT_TRUE(x && y);
        EXPECT_EQ(x->GetAdvance(), y->GetAdvance()) << c;
    }
}

// Commas separate the fields of a description, so one inside the face name would shift every field
// after it. The name is written with a space in its place, and the numbers still read back from
// their own fields.
TEST(TtfFont, CommaInTheFaceNameKeepsTheDescriptionFields) {
    auto set = PinnedSet();
    txtTtfFont font("DejaVu Sans,Bold", 400, false, set.get());
    ASSERT_FALSE(font.IsInvalid());
    EXPECT_EQ(font.GetDescription().rfind("3,0DejaVu Sans Bold,,1.0000,", 0), 0u);
    double height = 0, ascent = 0, descent = 0;
    ASSERT_TRUE(ReadFontDescription(font.GetDescription(), height, ascent, descent));
    EXPECT_EQ(height, 1.0);
    // The description carries six decimals, so the ascent comes back rounded and needs this
    // tolerance.
    EXPECT_NEAR(ascent, font.GetAscent(), 1e-6);
}

// A file that cannot be opened gives an empty vector and no error, so an empty result has to be
// checked for by the caller.
std::vector<std::uint8_t> ReadBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Overwrites a big-endian 16-bit field of a table in an sfnt's bytes.
void PatchTable16(std::vector<std::uint8_t>& bytes, const char* tag, std::size_t offset, std::uint16_t value) {
    // An sfnt starts with a 12-byte header whose bytes 4 and 5 count the tables. Directory records
    // of 16 bytes follow, each with its tag at byte 0 and the table's file offset at byte 8.
    const int tables = bytes[4] << 8 | bytes[5];
    for (int i = 0; i < tables; ++i) {
        const std::uint8_t* r = bytes.data() + 12 + 16 * i;
        if (std::memcmp(r, tag, 4) != 0) continue;
        // The offset is big-endian: bytes 00 00 01 78 give 376, and field 68 of that table is then
        // byte 444. The cast widens the top byte before the shift, so it cannot run into the sign
        // bit of an int.
        const std::size_t at = (std::size_t(r[8]) << 24 | r[9] << 16 | r[10] << 8 | r[11]) + offset;
        bytes[at] = value >> 8;
        bytes[at + 1] = value & 0xFF;
    }
}

// The "H" box counts as the reference height only while typoAscender / box lies between 0.3 and 3.
// With the field at 0 the ratio is 0, so the font falls back to typoAscender itself, and a height
// of 0 leaves nothing to scale by.
TEST(TtfFont, ZeroReferenceHeightMakesAnInvalidFont) {
    std::vector<std::uint8_t> bytes = ReadBytes(kDejaVu);
    ASSERT_FALSE(bytes.empty());
    PatchTable16(bytes, "OS/2", 68, 0);  // sTypoAscender: the "H" box is then implausible
    std::string error;
    auto face = fnFace::FromMemory(bytes, 0, error);
    ASSERT_TRUE(face) << error;
    // Proves that the patch landed: PatchTable16 changes nothing and reports nothing when the tag
    // is not in the directory.
    ASSERT_EQ(face->GetMetrics().typoAscender, 0);
    txtTtfFont font(std::move(face), "Broken", 400, false);
    EXPECT_TRUE(font.IsInvalid());
    // An invalid font hands out null instead of a character.
    EXPECT_FALSE(font.GetChar('H', nullptr));
}

// fontTools' outlines in design units: per code its advance and its segments
// as cubics (lines as straight cubics, glyf quadratics with their float
// implied points raised), and the reference height found the same way as ours.
const char* kOracle = R"(
import sys, json
from fontTools.ttLib import TTFont
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.boundsPen import BoundsPen
f = TTFont(sys.argv[1])
gs = f.getGlyphSet()
cmap = f.getBestCmap()
def cubics(name):
    pen = DecomposingRecordingPen(gs)
    gs[name].draw(pen)
    segs = []
    start = cur = None
    def line(a, b):
        segs.append([a, (a[0] + (b[0]-a[0])/3, a[1] + (b[1]-a[1])/3), (a[0] + 2*(b[0]-a[0])/3, a[1] + 2*(b[1]-a[1])/3), b])
    for op, args in pen.value:
        if op == 'moveTo':
            start = cur = args[0]
        elif op == 'lineTo':
            line(cur, args[0]); cur = args[0]
        elif op == 'curveTo':
            segs.append([cur, args[0], args[1], args[2]]); cur = args[2]
        elif op == 'qCurveTo':
            pts = list(args)
            if pts[-1] is None:  # a contour of control points only
                pts[-1] = ((pts[0][0] + pts[-2][0]) / 2, (pts[0][1] + pts[-2][1]) / 2)
                cur = start = pts[-1]
            for i in range(len(pts) - 1):
                c = pts[i]
                e = pts[-1] if i == len(pts) - 2 else ((c[0] + pts[i+1][0]) / 2, (c[1] + pts[i+1][1]) / 2)
                segs.append([cur, (cur[0] + 2*(c[0]-cur[0])/3, cur[1] + 2*(c[1]-cur[1])/3), (c[0] + (e[0]-c[0])/3, c[1] + (e[1]-c[1])/3), e])
                cur = e
        elif op in ('closePath', 'endPath'):
            if cur != start: line(cur, start)
            cur = start
    return segs
bp = BoundsPen(gs); gs[cmap[ord('H')]].draw(bp)
hbox = bp.bounds[3] - bp.bounds[1]
typo = f['OS/2'].sTypoAscender
ref = hbox if 0.3 < typo / hbox < 3 else typo
out = {'ref': ref, 'glyphs': {}}
for code in range(33, 127):
    name = cmap[code]
    out['glyphs'][code] = {'adv': f['hmtx'][name][0], 'segs': cubics(name)}
print(json.dumps(out))
)";

gePoint2 Cubic(const std::vector<gePoint2>& s, double t) {
    const double u = 1 - t;
    return {u * u * u * s[0].x + 3 * u * u * t * s[1].x + 3 * u * t * t * s[2].x + t * t * t * s[3].x,
            u * u * u * s[0].y + 3 * u * u * t * s[1].y + 3 * u * t * t * s[2].y + t * t * t * s[3].y};
}

// Two cubics that agree at four different parameters are the same curve, so five samples leave one
// to spare. Index 2 must stay the middle of the span, because the test for segments of no length
// reads it.
constexpr double kSamples[] = {0.0, 0.25, 0.5, 0.75, 1.0};
constexpr double kOracleTolerance = 1e-9;

using Samples = std::vector<gePoint2>;

// Samples are compared at equal parameters, so a span drawn in the opposite direction does not
// match. Both sides must hold the same number of samples, since the loop runs over the first.
bool SameSamples(const Samples& a, const Samples& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!a[i].IsCoincident(b[i], kOracleTolerance)) return false;
    return true;
}

// Every sampled span of one side has a sampled span of the other within the tolerance.
int Unmatched(const std::vector<Samples>& from, const std::vector<Samples>& to) {
    // The order of the spans plays no part, and one span of "to" may serve several of "from". A
    // result of 0 therefore speaks for one direction only, and the caller asks both ways.
    int missing = 0;
    for (const Samples& s : from) {
        bool found = false;
        for (const Samples& t : to) found = found || SameSamples(s, t);
        missing += !found;
    }
    return missing;
}

// Reads one number after "key": in the oracle's JSON (a small reader for its fixed shape).
struct OracleGlyph {
    double advance = 0;
    std::vector<std::vector<gePoint2>> segments;
};

// Python prints the outlines as JSON, a second run flattens them into plain numbers, and the loop
// below reads these glyph by glyph beside our own font. A failed ASSERT leaves only this function,
// so the calling test still goes on to the next font.
void CompareWithFontTools(const char* path, const char* family) {
    SCOPED_TRACE(family);
    // The script takes its font from sys.argv[1], so that list is set up in front of it. The path
    // goes into a quoted Python string and must not contain a quote or a backslash.
    const auto r = tp::testing::RunPython(std::string("import sys\nsys.argv = ['', '") + path + "']\n" + kOracle);
    ASSERT_EQ(r.exitCode, 0);
    // Parse with Python's help: flatten into lines "code adv n x y x y ..." to keep the C++ side simple.
    const auto flat = tp::testing::RunPython(
        "import sys, json\nd = json.loads(sys.stdin.read())\nprint(repr(float(d['ref'])))\n"
        "for c, g in d['glyphs'].items():\n"
        "    print(c, repr(float(g['adv'])), len(g['segs']), ' '.join(repr(float(v)) for s in g['segs'] for p in s for v in p))\n",
        r.out);
    ASSERT_EQ(flat.exitCode, 0);
    // Python's repr writes a float so that it reads back to the same double. That is what allows
    // the reference heights to be compared exactly below.
    std::istringstream in(flat.out);
    double ref = 0;
    in >> ref;
    auto set = PinnedSet();
    txtTtfFont font(family, 400, false, set.get());
    ASSERT_FALSE(font.IsInvalid());
    ASSERT_EQ(font.GetReferenceHeight(), ref);
    const double scale = 1.0 / ref;
    int code = 0, glyphs = 0;
    double advance = 0;
    std::size_t count = 0;
    // The loop also ends at text it cannot parse, so the glyph count after it is what shows that
    // the whole output was read.
    while (in >> code >> advance >> count) {
        SCOPED_TRACE(code);
        std::vector<Samples> oracle;
        for (std::size_t s = 0; s < count; ++s) {
            std::vector<gePoint2> p(4);
            for (gePoint2& q : p) {
                in >> q.x >> q.y;
                q.x *= scale;
                q.y *= scale;
            }
            Samples samples;
            for (const double t : kSamples) samples.push_back(Cubic(p, t));
            // The middle sample is checked too, because a closed curve starts and ends at one
            // point and still has length.
            if (!samples.front().IsCoincident(samples.back(), kOracleTolerance) ||
                !samples.front().IsCoincident(samples[2], kOracleTolerance))
                oracle.push_back(samples);  // a segment of no length draws nothing
        }
        auto character = font.GetChar(code, nullptr);
        ASSERT_TRUE(character);
        EXPECT_DOUBLE_EQ(character->GetAdvance(), advance * scale);
        std::vector<Samples> ours;
        // GetNext returns the contour at the position and moves the position on, so it is called
        // once per turn.
        for (auto pos = character->GetOutline()->GetHeadPosition(); pos;) {
            const vdContour* c = vdContourGroup::GetNext(pos);
            for (int i = 0; i < c->Count(); ++i) {
                const vdSpan* span = c->GetSpanAt(i);
                Samples samples;
                for (const double t : kSamples) {
                    gePoint2 p = span->PointAtParameter(t, 0.001);
                    p.x += character->GetCentreOffset();  // the character centres its outline
                    samples.push_back(p);
                }
                ours.push_back(samples);
            }
        }
        // The first check finds spans we draw that fontTools does not have, the second finds those
        // we leave out.
        EXPECT_EQ(Unmatched(ours, oracle), 0);
        EXPECT_EQ(Unmatched(oracle, ours), 0);
        ++glyphs;
    }
    // Codes 33 to 126, both included, make 94.
    EXPECT_EQ(glyphs, 94);
}

TEST(TtfFont, OutlinesAndAdvancesMatchFontTools) {
    TP_REQUIRE_PYTHON_MODULE("fontTools");
    REQUIRE_FONT(kLiberation, "fonts-liberation2");
    REQUIRE_FONT(kNimbus, "fonts-urw-base35");
    CompareWithFontTools(kDejaVu, "DejaVu Sans");
    CompareWithFontTools(kLiberation, "Liberation Sans");
    CompareWithFontTools(kNimbus, "Nimbus Sans");  // CFF: cubic records
}

const txtChar* FirstChar(const txtBlock& block) {
    txtPosition at;
    return at.First(block) ? at.GetChar(block) : nullptr;
}

// Each call uses a new archive, so the numbering of classes and objects starts afresh and equal
// blocks can be compared byte for byte.
std::vector<std::uint8_t> StoredBytes(const txtBlock& block) {
    std::vector<std::uint8_t> bytes;
    arArchive writer(bytes);
    writer.WriteObject(&block);
    return bytes;
}

// Works on a temporary copy, so that the file can be rewritten under an open font. The face cache
// is shared by the whole process: it is emptied first so that earlier tests cannot supply a face,
// and again at the end, before the file goes.
TEST(TtfFont, FontsOverOneFaceShareGlyphsUntilTheFileChanges) {
    REQUIRE_FONT(kLiberation, "fonts-liberation2");
    txtTtfFont::ClearFaceCache();
    const std::vector<std::uint8_t> dejaVu = ReadBytes(kDejaVu), liberation = ReadBytes(kLiberation);
    const std::string path = tp::testing::WriteTempFile(std::string(dejaVu.begin(), dejaVu.end()), ".ttf");
    auto set = fnFontSet::FromFiles({path});
    ASSERT_TRUE(set);
    txtTtfFont first("DejaVu Sans", 400, false, set.get());
    txtTtfFont second("DejaVu Sans", 400, false, set.get());
    ASSERT_FALSE(first.IsInvalid());
    auto a = first.GetChar('A', nullptr), b = second.GetChar('A', nullptr);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetOutline(), b->GetOutline());  // one conversion for both fonts
    // A font at another height makes its own glyphs from the shared face, also
    // after it made some at the height before.
    auto h1 = second.GetChar('H', nullptr);
    ASSERT_TRUE(second.SetTextHeight(2.0));
    auto h2 = second.GetChar('H', nullptr), h = first.GetChar('H', nullptr);
    EXPECT_NEAR(h1->GetOutline()->BoundingBox2D().MaxY, 1.0, 1e-12);
    EXPECT_NEAR(h2->GetOutline()->BoundingBox2D().MaxY, 2.0, 1e-12);
    EXPECT_EQ(h->GetOutline(), h1->GetOutline());

    // The file now holds another face: a new font reads it, the open one keeps its own.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(liberation.data()), static_cast<std::streamsize>(liberation.size()));
    std::string error;
    auto expectedFace = fnFace::FromMemory(liberation, 0, error);
    ASSERT_TRUE(expectedFace) << error;
    // Built from memory, this font goes through neither the font set nor a file, so it shows what
    // a fresh read has to give.
    txtTtfFont expected(std::move(expectedFace), "DejaVu Sans", 400, false);
    // The stream that rewrote the file was a temporary, closed at the end of its statement, so the
    // new bytes are complete here. The set still lists the path as "DejaVu Sans", yet the family
    // found comes from the new contents.
    txtTtfFont third("DejaVu Sans", 400, false, set.get());
    EXPECT_EQ(third.GetFamilyFound(), "Liberation Sans");
    EXPECT_EQ(third.GetChar('A', nullptr)->GetAdvance(), expected.GetChar('A', nullptr)->GetAdvance());
    EXPECT_EQ(first.GetChar('A', nullptr)->GetAdvance(), a->GetAdvance());
    // Guards the two checks above: if both faces had the same advance for "A", they could not tell
    // an old face from a new one.
    EXPECT_NE(a->GetAdvance(), expected.GetChar('A', nullptr)->GetAdvance());
    txtTtfFont::ClearFaceCache();
    std::filesystem::remove(path);
}

// Characters share an outline until one of them changes. Scaling "a" must give it an outline of
// its own and leave untouched both "b" and the glyph that the font hands out next.
TEST(TtfFont, CharactersSharingAGlyphChangeApartAndStoreTheirOwnOutlines) {
    auto set = PinnedSet();
    txtTtfFont font("DejaVu Sans", 400, false, set.get());
    ASSERT_FALSE(font.IsInvalid());
    auto a = font.GetChar('A', nullptr), b = font.GetChar('A', nullptr);
    ASSERT_EQ(a->GetOutline(), b->GetOutline());
    const geBox2 before = b->GetOutline()->BoundingBox2D();
    a->Scale(2.0, 3.0, 1.0, 1.0, 1.0);
    EXPECT_NE(a->GetOutline(), b->GetOutline());
    EXPECT_EQ(b->GetOutline()->BoundingBox2D(), before);
    EXPECT_NEAR(a->GetOutline()->BoundingBox2D().MaxY, 3.0 * before.MaxY, 1e-12);
    EXPECT_EQ(font.GetChar('A', nullptr)->GetOutline()->BoundingBox2D(), before);

    // A block fitted into a box scales each glyph once for all its copies; stored,
    // every character writes an outline of its own, as a block that never shared
    // one does (the copy read back), and reads back.
    txtBlock block("AVA AVA\nVAV", font, 0.0, 0.0, {1.0, 0.0}, false);
    ASSERT_TRUE(block.FitIntoBox(geBox2({0, 0}, {80, 30}), txtConstraints(1, 1, 1, 0)));
    const txtLine* line = block.GetLine(0);
    ASSERT_TRUE(line);
    // A run of spaces is a word of its own, so word 2 is the second "AVA". The first and last "A"
    // of the line still share one outline after the fitting.
    EXPECT_EQ(line->GetWord(0)->GetChar(0)->GetOutline(), line->GetWord(2)->GetChar(2)->GetOutline());
    vdContourGroupList shared(true), copied(true);
    ASSERT_TRUE(block.GetContours(&shared));
    const std::vector<std::uint8_t> bytes = StoredBytes(block);
    // The braces matter: with parentheses this line would declare a function. The span does not
    // own the bytes, so they must outlive the reader.
    arArchive reader{std::span<const std::uint8_t>(bytes)};
    std::unique_ptr<txtBlock> copy = reader.ReadObjectAs<txtBlock>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(StoredBytes(*copy), bytes);
    // Storing a second time gives the same bytes, so writing the block does not change it.
    EXPECT_EQ(StoredBytes(block), bytes);
    ASSERT_TRUE(copy->GetContours(&copied));
    ASSERT_EQ(copied.Count(), shared.Count());
    for (int i = 0; i < shared.Count(); ++i) EXPECT_EQ(copied[i]->BoundingBox2D(), shared[i]->BoundingBox2D()) << i;
    EXPECT_NE(FirstChar(*copy)->GetOutline(), FirstChar(block)->GetOutline());
}

}  // namespace

namespace {

// Writes starting inputs for a fuzzer and is skipped when no seed run is set up. Each file is
// named after the font and the character code, so "A" of DejaVu Sans goes to "DejaVuSans-65".
TEST(FuzzSeeds, txtGlyphRecordsFuzz) {
    tp::testing::FuzzSeeds seeds("txtGlyphRecordsFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << seeds.SkipReason();
    for (const auto& [path, codes] : {std::pair{kDejaVu, std::string("Ag@i")}, std::pair{kNimbus, std::string("S&")}}) {
        std::string error;
        auto face = fnFace::FromFile(path, 0, error);
        ASSERT_TRUE(face) << error;
        for (const char c : codes) {
            fnGlyph g;
            std::vector<std::uint8_t> records;
            ASSERT_TRUE(face->LoadGlyph(face->GlyphIndex(c), g, error));
            ASSERT_TRUE(txtGlyphToRecords(g, records));
            seeds.Write(std::filesystem::path(path).stem().string() + "-" + std::to_string(int(c)), records);
        }
    }
}

TEST(FuzzSeeds, txtTtfFontFuzz) {
    tp::testing::FuzzSeeds seeds("txtTtfFontFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << seeds.SkipReason();
    TP_REQUIRE_PYTHON_MODULE("fontTools");
    // Small faces keep the fuzzer's inputs short: a few glyphs of a quadratic and a cubic face.
    for (const char* path : {kDejaVu, kNimbus}) {
        const std::string out = (seeds.Folder() / std::filesystem::path(path).stem()).string() + ".seed";
        // The subset keeps "H" because the reference height is taken from it, "AV" and "To" with
        // the kern feature for pairs, and the outline of the missing glyph. The file it saves is
        // the seed itself.
        const auto r = tp::testing::RunPython(
            "from fontTools import subset\n"
            "o = subset.Options(); o.layout_features = ['kern']; o.notdef_outline = True\n"
            "f = subset.load_font('" + std::string(path) + "', o)\n"
            "s = subset.Subsetter(o); s.populate(text='AVH To. '); s.subset(f)\n"
            "subset.save_font(f, '" + out + "', o)\n");
        ASSERT_EQ(r.exitCode, 0);
        std::string error;
        // Opens the finished seed again, since one that the font refuses would stop the fuzzer's
        // input at the door.
        auto face = fnFace::FromFile(out, 0, error);
        ASSERT_TRUE(face) << error;
        txtTtfFont font(std::move(face), "Seed", 400, false);
        EXPECT_FALSE(font.IsInvalid());
    }
}

}  // namespace

}  // namespace unity_txtTtfFontTest
