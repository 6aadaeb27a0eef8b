// Single-line font files: records written by hand into compound files, the
// font list's ordering and lookup, damaged files, and a file written here as
// olefile sees it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <sstream>

#include <unistd.h>

#include "arArchive.h"
#include "tpByteWriter.h"
#include "tpFuzzSeeds.h"
#include "tpTestSupport.h"
#include "txtCorvaneFont.h"
#include "txtLine.h"
#include "txtTestSupport.h"
#include "utSSFile.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "tpTestRun.h"

namespace unity_txtCorvaneFontTest {

namespace {

using tp::testing::ByteWriter;
using tp::testing::Bytes;

// The defaults describe a font that loads, so a test changes just the fields it is about.
// InfoRecord and GlyphRecord both draw on one spec, which keeps the two streams of a file in step.
struct QfontSpec {
    std::string name = "Engrave";
    double scale = 0.05, ascent = 1.2, descent = 0.3, reference = 20.0;
    std::int32_t kernCount = 1;  // pairs actually written: min(count, 1)
    std::int32_t singleLineVersion = 1;
    // Goes out as the last number of the info record and comes back as the last field of the
    // font's description.
    std::int32_t value = 7;
    bool withData = true;
    std::map<int, double> glyphs = {{32, 10.0}, {'A', 16.0}, {'V', 14.0}};  // code -> advance, no strokes
    std::int32_t glyphDataVersion = 1;
    std::int32_t charVersion = 1;
    int slots = 256;
    int repeatFirstGlyphAt = -1;  // a slot that refers back to the first glyph object
};

// Lays out the info stream by hand instead of calling the font's own Save, so a mistake made alike
// in writing and reading cannot cancel out. The order is fixed: shared fields, kerning object,
// shared tail, then the two single-line numbers.
Bytes InfoRecord(const QfontSpec& s) {
    ByteWriter w;
    w.i32(3).i32(1);
    txtTest::WideString(w, s.name);
    w.f64(1.0).f64(s.scale).f64(s.ascent).f64(s.descent).f64(s.reference).f64(1.0);
    w.newClass("txtKerningPairs").i32(1).i32(s.kernCount).f64(1.0);
    // The count above is written as given, but at most one pair follows it. A count of 0x10000000
    // therefore promises pairs the stream does not hold, and -1 is followed by none.
    if (s.kernCount > 0) w.u16('A').u16('V').i32(-4);
    w.i32(0).i32(400).u8(0);
    w.i32(s.singleLineVersion).i32(s.value);
    return w.b;
}

// Writes one entry per slot in code order: a zero tag for an empty slot, a new object, or a
// reference back to an earlier one. Classes and objects draw their indices from one counter, which
// nextIndex follows so that a back reference can be written by number.
Bytes GlyphRecord(const QfontSpec& s) {
    ByteWriter w;
    w.i32(s.glyphDataVersion);
    bool classWritten = false;
    std::uint16_t firstObject = 0, nextIndex = 1;
    for (int code = 0; code < s.slots; ++code) {
        const auto g = s.glyphs.find(code);
        // firstObject stays 0 until a glyph has been written, so a repeat asked for at or before
        // the first glyph has no effect. With the default glyphs, slot 200 gets the number 2: the
        // class is 1 and the space is 2.
        if (code == s.repeatFirstGlyphAt && firstObject) {
            w.u16(firstObject);
            continue;
        }
        if (g == s.glyphs.end()) {
            w.u16(0);
            continue;
        }
        if (!classWritten) {
            w.newClass("txtCorvaneChar");
            classWritten = true;
            ++nextIndex;  // the class takes index 1
        } else {
            // The high bit marks a class reference and the low bits give its index. The class is
            // the first thing numbered in this record, so its index is 1.
            w.u16(0x8001);
        }
        if (!firstObject) firstObject = nextIndex;
        // Objects use up indices too: with the default glyphs the space is 2, 'A' is 3 and 'V' is
        // 4.
        ++nextIndex;
        w.i32(s.charVersion).i32(code).f64(g->second).u16(0);  // no strokes
    }
    return w.b;
}

// Returns the path so that the call can stand inside a font's constructor arguments. The checks
// are EXPECT because gtest's ASSERT macros return without a value, which a function returning a
// string cannot do. The path therefore comes back even when writing failed.
std::string WriteQfont(const std::string& path, const QfontSpec& s) {
    utSSFile file;
    EXPECT_TRUE(file.Create(path)) << file.GetLastError();
    EXPECT_TRUE(file.CreateStorage("CorvaneFontInfo", true));
    EXPECT_TRUE(file.WriteStream("Info", InfoRecord(s)));
    EXPECT_TRUE(file.CloseStorage());
    // Without this storage the file still carries its name and can be listed, but there are no
    // glyphs to load.
    if (s.withData) {
        EXPECT_TRUE(file.CreateStorage("CorvaneFontData", true));
        EXPECT_TRUE(file.WriteStream("GLYPHS_0_255", GlyphRecord(s)));
        EXPECT_TRUE(file.CloseStorage());
    }
    EXPECT_TRUE(file.Close()) << file.GetLastError();
    return path;
}

// Gives each test a folder of its own and empties the font list afterwards. The list is reached
// through free functions and so is shared by the tests of a process; left filled, it would name
// files that have been removed.
class CorvaneFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs apart, and the test name separates the tests within
        // one run.
        dir_ = std::filesystem::temp_directory_path() /
               ("txtCorvaneFontTest-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        ClearSingleLineFontList();
        std::filesystem::remove_all(dir_);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

TEST_F(CorvaneFontTest, HandWrittenFileGivesGlyphsKerningSubstitutesAndDescription) {
    txtCorvaneFont font(WriteQfont(Path("e.qfont"), {}), 5.0, true);
    ASSERT_FALSE(font.IsInvalid()) << font.GetLoadError();
    EXPECT_EQ(font.GetName(), "Engrave");
    EXPECT_EQ(font.GetKind(), 1);
    EXPECT_EQ(font.GetScale(), 0.05);  // as stored: the height argument is not used
    // The fields follow the order of the info record with the kerning object left out. The closing
    // 1 and 7 are singleLineVersion and value.
    EXPECT_EQ(font.GetDescription(),
              "3,1Engrave,,1.0000,0.050000,1.200000,0.300000,20.000000,1.0000,0,400,0,1,7,");
    auto a = font.GetChar('A', nullptr);
    // Kerning is put on the earlier glyph: asking for 'V' with 'A' as its predecessor sets the
    // extra spacing of 'A' to -4 * 0.05 = -0.2. This call has to come before the spacing of 'A' is
    // checked.
    auto v = font.GetChar('V', a.get());
    ASSERT_TRUE(a && v);
    EXPECT_DOUBLE_EQ(a->GetAdvance(), 16.0 * 0.05);
    EXPECT_DOUBLE_EQ(a->GetExtraSpacing(), -4.0 * 0.05);
    EXPECT_FALSE(a->HasContours());  // a glyph without strokes: an empty group and its advance
    ASSERT_TRUE(a->GetOutline());
    // Codes without a glyph, and codes above 255, come out as the space.
    for (const std::int32_t code : {233, 0x20AC, -5}) {
        SCOPED_TRACE(code);
        auto c = font.GetChar(code, nullptr);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->GetCode(), 32);
        EXPECT_DOUBLE_EQ(c->GetAdvance(), 10.0 * 0.05);
    }
    QfontSpec noSpace;
    // With the space gone there is nothing to fall back on, so a code without a glyph gives null
    // instead of a substitute.
    noSpace.glyphs.erase(32);
    txtCorvaneFont withoutSpace(WriteQfont(Path("n.qfont"), noSpace), 1.0, true);
    ASSERT_FALSE(withoutSpace.IsInvalid());
    EXPECT_FALSE(withoutSpace.GetChar(233, nullptr));
}

TEST_F(CorvaneFontTest, ListIsSortedByFileNameAndLookupIsExact) {
    QfontSpec alpha, beta, noData, newer;
    alpha.name = "Alpha";
    beta.name = "Beta";
    noData.name = "NoData";
    noData.withData = false;
    newer.name = "Newer";
    newer.singleLineVersion = 2;
    WriteQfont(Path("b.qfont"), beta);
    WriteQfont(Path("A.qfont"), alpha);
    WriteQfont(Path("C.QFONT"), alpha);  // the same name again
    WriteQfont(Path("d.qfont"), noData);
    WriteQfont(Path("e.qfont"), newer);
    // A folder whose name ends like a font file, with a font inside: the scan must neither list
    // the folder nor go down into it.
    std::filesystem::create_directories(dir_ / "sub.qfont");
    WriteQfont(Path("sub.qfont/f.qfont"), beta);
    ASSERT_TRUE(ScanSingleLineFontFolder(dir_.string(), false));
    std::vector<std::string> names;
    for (const auto& e : GetSingleLineFontList()) names.push_back(e->name);
    // The order ignores case: A, b, C, d, where a plain byte comparison would put C before b. The
    // upper-case extension is accepted, e.qfont is left out for its single-line version 2, and the
    // file without glyph data stays in.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "Alpha", "NoData"}));
    // Two files carry the name Alpha, and the first in list order wins, so the answer is A.qfont
    // and not C.QFONT.
    EXPECT_EQ(FindSingleLineFontPath("Alpha"), Path("A.qfont"));
    EXPECT_EQ(FindSingleLineFontPath("alpha"), "");
    EXPECT_EQ(FindSingleLineFontPath(""), "");
    // A height of zero and an unknown name both give null. That differs from a listed file that
    // fails to load, which gives a font object marked invalid, as checked below.
    EXPECT_FALSE(CreateSingleLineFont("Beta", 0.0));
    EXPECT_FALSE(CreateSingleLineFont("Gamma", 1.0));
    auto beta1 = CreateSingleLineFont("Beta", 1.0);
    ASSERT_TRUE(beta1);
    EXPECT_FALSE(beta1->IsInvalid());
    auto missingData = CreateSingleLineFont("NoData", 1.0);
    ASSERT_TRUE(missingData);  // listed, but no glyphs to read
    EXPECT_TRUE(missingData->IsInvalid());
    // keep = true appends; false starts again.
    ASSERT_TRUE(ScanSingleLineFontFolder((dir_ / "sub.qfont").string(), true));
    // Four entries from the first scan plus the one font in the subfolder.
    EXPECT_EQ(GetSingleLineFontList().size(), 5u);
    ASSERT_TRUE(ScanSingleLineFontFolder((dir_ / "sub.qfont").string(), false));
    EXPECT_EQ(GetSingleLineFontList().size(), 1u);
    EXPECT_FALSE(ScanSingleLineFontFolder("", false));
}

// Each row spoils one field of a spec that otherwise loads, so a refusal can be put down to that
// field alone. A damaged file must leave a font that reports itself invalid and says why, without
// an exception reaching the caller.
TEST_F(CorvaneFontTest, DamagedFilesMakeAnInvalidFont) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(QfontSpec&)> spoil;
    } cases[] = {
        {"glyph record version 2", [](QfontSpec& s) { s.glyphDataVersion = 2; }},
        {"glyph version 2", [](QfontSpec& s) { s.charVersion = 2; }},
        {"255 glyph slots", [](QfontSpec& s) { s.slots = 255; }},
        {"one glyph object in two slots", [](QfontSpec& s) { s.repeatFirstGlyphAt = 200; }},
        {"kerning count beyond the stream", [](QfontSpec& s) { s.kernCount = 0x10000000; }},
        {"negative kerning count", [](QfontSpec& s) { s.kernCount = -1; }},
        {"non-finite scale", [nan](QfontSpec& s) { s.scale = nan; }},
        {"infinite ascent", [](QfontSpec& s) { s.ascent = INFINITY; }},
        {"non-finite advance", [nan](QfontSpec& s) { s.glyphs['A'] = nan; }},
        {"single-line version 2", [](QfontSpec& s) { s.singleLineVersion = 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QfontSpec s;
        c.spoil(s);
        txtCorvaneFont font(WriteQfont(Path("bad.qfont"), s), 1.0, true);
        EXPECT_TRUE(font.IsInvalid());
        // The invalid flag alone is not enough: the reason has to be there for the caller to show.
        EXPECT_FALSE(font.GetLoadError().empty());
    }
    EXPECT_TRUE(txtCorvaneFont("", 1.0, true).IsInvalid());
    EXPECT_TRUE(txtCorvaneFont(Path("missing.qfont"), 1.0, true).IsInvalid());
}

// A font with strokes, as the converter makes them.
std::unique_ptr<txtCorvaneFont> StrokedFont() {
    auto font = std::make_unique<txtCorvaneFont>();
    // With 21 units as the reference height the scale becomes 1/21, about 0.047619. The final 3
    // turns up as the last field of the description.
    font->SetInfo("Strokes", 21.0, 1.2, 0.4, 3);
    auto group = std::make_unique<vdContourGroup>(true);
    auto stroke = std::make_unique<vdContour>(-1, 0.001);
    // LineTo carries on from the end of this line, so the contour holds two spans. It is 21 units
    // high and 14 wide, which scales to 1.0 and 14/21.
    stroke->AppendLine(gePoint2{0, 0}, gePoint2{7, 21});
    stroke->LineTo(gePoint2{14, 0});
    group->AddTail(std::move(stroke));
    font->SetGlyph('A', std::make_unique<txtCorvaneChar>('A', 18.0, std::move(group)));
    // A null group is allowed: the space has an advance but nothing to draw.
    font->SetGlyph(32, std::make_unique<txtCorvaneChar>(32, 16.0, nullptr));
    return font;
}

// Shared by the tests that read StrokedFont back from disk. A failed ASSERT here leaves only this
// helper, so the calling test goes on to its next statement.
void ExpectStrokedA(txtCorvaneFont& font) {
    ASSERT_FALSE(font.IsInvalid()) << font.GetLoadError();
    auto a = font.GetChar('A', nullptr);
    ASSERT_TRUE(a);
    EXPECT_DOUBLE_EQ(a->GetAdvance(), 18.0 / 21.0);
    // Compares sizes instead of positions, because outline x values are held relative to the
    // glyph's centre offset.
    const geBox2 box = a->GetOutline()->BoundingBox2D();
    EXPECT_NEAR(box.MaxY - box.MinY, 1.0, 1e-12);
    EXPECT_NEAR(box.MaxX - box.MinX, 14.0 / 21.0, 1e-12);
    EXPECT_EQ(a->GetOutline()->GetHead()->Count(), 2);
}

TEST_F(CorvaneFontTest, SavedFontIsACompoundFileThatOlefileListsAndThatReadsBack) {
    const std::string path = Path("s.qfont");
    std::string error;
    ASSERT_TRUE(StrokedFont()->Save(path, error)) << error;
    txtCorvaneFont font(path, 1.0, true);
    ExpectStrokedA(font);
    // The round trip through this code comes before the requirement, so it is still checked where
    // olefile is not installed.
    TP_REQUIRE_PYTHON_MODULE("olefile");
    // Another reader of compound files must find exactly these two streams. The glyph stream has
    // to exceed 512 bytes because each of the 256 slots takes at least a two-byte tag.
    const auto r = tp::testing::RunPython(
        "import olefile\nf = olefile.OleFileIO('" + path + "')\n"
        "print(sorted('/'.join(e) for e in f.listdir()))\n"
        "print(f.get_size('CorvaneFontData/GLYPHS_0_255') > 256 * 2)\n");
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "['CorvaneFontData/GLYPHS_0_255', 'CorvaneFontInfo/Info']\nTrue\n");
}

// A file written by this code, kept so that the format cannot drift. Written
// again only on request: TP_WRITE_FIXTURES=1.
TEST_F(CorvaneFontTest, KeptFileReads) {
    const std::string kept = std::string(TP_TEST_DATA_DIR) + "/txtCorvaneFont-v1.qfont";
    // The variable's presence is what counts, so TP_WRITE_FIXTURES=0 rewrites the file as well.
    // The checks below then run on the newly written file.
    if (std::getenv("TP_WRITE_FIXTURES")) {
        std::string error;
        ASSERT_TRUE(StrokedFont()->Save(kept, error)) << error;
    }
    txtCorvaneFont font(kept, 1.0, true);
    ExpectStrokedA(font);
    EXPECT_EQ(font.GetDescription(), "3,1Strokes,,1.0000,0.047619,1.200000,0.400000,21.000000,1.0000,0,400,0,1,3,");
}

}  // namespace

namespace {

// Python's own reading of the ".jhf" (margins, " R" pen-up, y down, baseline
// and height from "H") against the strokes of the fonts made at build time.
TEST(ShippedSingleLineFonts, StrokesMatchPythonsReadingOfTheHersheyFiles) {
#ifndef TP_FONTS_DIR
    TP_SKIP_MISSING() << "no shipped fonts in this build";
#else
    // Prints one line per glyph: code, advance, stroke count, then for each stroke its point count
    // and x y pairs, all divided by the height of 'H'. A coordinate is a character less 82 ('R'),
    // so 'M' is -5 and 'W' is 5. The first pair holds the margins, and strokes of a single point
    // are dropped. Glyph data may run over several lines, so lines are joined until 2 * n
    // characters are there.
    const char* kReader = R"(
import sys
def glyphs(path):
    lines = open(path).read().split('\n')
    out, i = [], 0
    while i < len(lines):
        line = lines[i]; i += 1
        if len(line) < 8: continue
        n = int(line[5:8]); data = line[8:]
        while len(data) < 2 * n: data += lines[i]; i += 1
        pts = [(ord(data[2*k]) - 82, ord(data[2*k+1]) - 82) for k in range(n)]
        left, right = pts[0]
        strokes, cur = [], []
        for k in range(1, n):
            if data[2*k:2*k+2] == ' R':
                strokes.append(cur); cur = []
            else:
                cur.append(pts[k])
        strokes.append(cur)
        out.append((left, right, [s for s in strokes if len(s) > 1]))
    return out
g = glyphs(sys.argv[1])
h = [p for s in g[ord('H') - 32][2] for p in s]
top, base = min(y for x, y in h), max(y for x, y in h)
ref = base - top
for i, (left, right, strokes) in enumerate(g[:95]):
    print(32 + i, repr((right - left) / ref), len(strokes), ' '.join(
        str(len(s)) + ' ' + ' '.join(repr((x - left) / ref) + ' ' + repr((base - y) / ref) for x, y in s) for s in strokes))
)";
    for (const char* name : {"rowmans", "futural", "scripts"}) {
        SCOPED_TRACE(name);
        const std::string jhf = std::string(TP_HERSHEY_DIR) + "/" + name + ".jhf";
        if (!std::filesystem::exists(jhf)) TP_SKIP_MISSING() << "install hershey-fonts-data";
        const auto r = tp::testing::RunPython("import sys\nsys.argv = ['', '" + jhf + "']\n" + kReader);
        ASSERT_EQ(r.exitCode, 0);
        txtCorvaneFont font(std::string(TP_FONTS_DIR) + "/" + name + ".qfont", 1.0, true);
        ASSERT_FALSE(font.IsInvalid()) << font.GetLoadError();
        std::istringstream in(r.out);
        int code = 0, strokes = 0, glyphs = 0;
        double advance = 0;
        // Each round must use up all the numbers of its glyph, or the next code would be read from
        // the middle of a stroke. That is why a differing stroke or point count ends the test
        // instead of letting the loop go on.
        while (in >> code >> advance >> strokes) {
            SCOPED_TRACE(code);
            auto c = font.GetChar(code, nullptr);
            ASSERT_TRUE(c);
            EXPECT_EQ(c->GetCode(), code);
            EXPECT_NEAR(c->GetAdvance(), advance, 1e-12);
            ASSERT_EQ(c->GetOutline()->Count(), strokes);
            auto pos = c->GetOutline()->GetHeadPosition();
            for (int s = 0; s < strokes; ++s) {
                const vdContour* contour = vdContourGroup::GetNext(pos);
                int points = 0;
                in >> points;
                std::vector<gePoint2> expected(static_cast<std::size_t>(points));
                for (gePoint2& p : expected) in >> p.x >> p.y;
                // A contour holds spans, not points: its start followed by the end of each span
                // gives Count() + 1 points, to be set against the points of the Hershey stroke.
                std::vector<gePoint2> ours{contour->StartPoint2D()};
                for (int k = 0; k < contour->Count(); ++k) ours.push_back(contour->GetSpanAt(k)->EndPoint2D());
                ASSERT_EQ(ours.size(), expected.size());
                for (std::size_t k = 0; k < ours.size(); ++k) {
                    // Outline x is stored relative to the centre, while Python measures from the
                    // left margin, so the offset is added back first.
                    EXPECT_NEAR(ours[k].x + c->GetCentreOffset(), expected[k].x, 1e-12);
                    EXPECT_NEAR(ours[k].y, expected[k].y, 1e-12);
                }
            }
            ++glyphs;
        }
        // Codes 32 to 126 make 95 glyphs. Without this count, empty output from Python would skip
        // the loop and pass.
        EXPECT_EQ(glyphs, 95);
        EXPECT_EQ(font.GetKind(), 1);
        auto h = font.GetChar('H', nullptr);
        const geBox2 box = h->GetOutline()->BoundingBox2D();
        // The height of 'H' is the reference height, so the letter comes out exactly one unit
        // high.
        EXPECT_NEAR(box.MaxY - box.MinY, 1.0, 1e-12);
    }
#endif
}

}  // namespace

namespace {

// Writes starting inputs for the fuzzer: one from the hand-made records, whose glyphs have no
// strokes, and one from the kept file, which adds a stroked glyph. The test is skipped when no
// seeds are to be written.
TEST(FuzzSeeds, txtCorvaneFontFuzz) {
    tp::testing::FuzzSeeds seeds("txtCorvaneFontFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << seeds.SkipReason();
    auto seed = [&](const std::string& name, const Bytes& info, const Bytes& glyphs) {
        ByteWriter w;
        // A seed is the length of the info stream in four bytes, the info stream, then the glyph
        // stream. The glyph stream takes whatever is left, so it needs no length of its own.
        w.u32(static_cast<std::uint32_t>(info.size())).raw(info.data(), info.size()).raw(glyphs.data(), glyphs.size());
        seeds.Write(name, w.b);
    };
    const QfontSpec plain;
    seed("hand-made", InfoRecord(plain), GlyphRecord(plain));
    utSSFile file;
    ASSERT_TRUE(file.Open(std::string(TP_TEST_DATA_DIR) + "/txtCorvaneFont-v1.qfont"));
    Bytes info, glyphs;
    // The info storage is closed before the next one is opened, since both lie side by side at the
    // root of the file.
    ASSERT_TRUE(file.OpenStorage("CorvaneFontInfo") && file.ReadStream("Info", info) && file.CloseStorage());
    ASSERT_TRUE(file.OpenStorage("CorvaneFontData") && file.ReadStream("GLYPHS_0_255", glyphs));
    seed("kept-file", info, glyphs);
}

}  // namespace

}  // namespace unity_txtCorvaneFontTest
