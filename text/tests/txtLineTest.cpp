/*
 * Checks how characters gather into words and lines, how these are measured, scaled, kerned and
 * trimmed, and how they are stored and walked. Most layout tests take box glyphs from txtTestFont,
 * whose fixed advances (0.8 for a capital, 0.3 for a space) make the expected numbers easy to work
 * out by hand. LineOf passes each character to the next GetChar call, so font kerning reaches the
 * line under test. The stored-form tests build records byte by byte and compare them with what
 * Serialize reads, writes or refuses. The last tests cover blocks and lines with nothing to show
 * or no curve to stand on.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tpArchiveBytes.h"
#include "tpByteWriter.h"
#include "txtBaseCurve.h"
#include "txtBlock.h"
#include "txtLine.h"
#include "txtTestFont.h"
#include "txtTestSupport.h"

namespace unity_txtLineTest {

using tp::testing::ByteWriter;
using tp::testing::LoadAll;
using tp::testing::LoadError;
using tp::testing::StoreBytes;
using txtTest::BoxChar;
using txtTest::WideString;

namespace {

// A line of the text made with the test font, without a block.
std::unique_ptr<txtLine> LineOf(const std::string& text, txtTestFont& font) {
    auto line = std::make_unique<txtLine>(nullptr, 0.0, font);
    // The raw pointer stays usable after the move because the line then owns the character.
    // GetChar needs it, since a kerning pair changes the spacing of the character before.
    txtChar* previous = nullptr;
    for (const char c : text) {
        // The font returns null for a code without a glyph, so the text may hold only letters, '.'
        // and spaces.
        auto ch = font.GetChar(static_cast<unsigned char>(c), previous);
        previous = ch.get();
        EXPECT_TRUE(line->AddChar(std::move(ch)));
    }
    return line;
}

}  // namespace

TEST(TxtLine, SpacesAndLettersFormSeparateWordsAndTrimmingLeavesABlankLineEmpty) {
    txtTestFont font;
    auto line = LineOf("A  B", font);
    // The words are "A", two spaces together, and "B": a run of spaces forms one word rather than
    // one word for each space.
    ASSERT_EQ(line->GetWordCount(), 3);
    EXPECT_EQ(line->GetWord(1)->GetCount(), 2);
    EXPECT_TRUE(line->GetWord(1)->IsBlank());
    EXPECT_FALSE(line->IsBlank());
    EXPECT_EQ(line->GetText(), "A  B");
    EXPECT_EQ(line->GetCharCount(), 4);
    EXPECT_DOUBLE_EQ(line->GetSpaceLength(), 2 * txtTestFont::kSpaceAdvance);

    auto spaces = LineOf("   ", font);
    EXPECT_TRUE(spaces->IsBlank());
    // The first flag trims the start and the second the end. With nothing but spaces the line
    // loses its only word, and a line with no words still counts as blank.
    spaces->TrimBlankWords(true, true);
    EXPECT_EQ(spaces->GetWordCount(), 0);
    EXPECT_TRUE(spaces->IsBlank());

    auto padded = LineOf("  AB ", font);
    padded->TrimBlankWords(true, false);
    EXPECT_EQ(padded->GetText(), "AB ");
    padded->TrimBlankWords(false, true);
    EXPECT_EQ(padded->GetText(), "AB");
}

// A word holds either letters or spaces, never both, and each character needs an outline group,
// even a space that has no strokes. A refused character leaves the count unchanged.
TEST(TxtLine, WordsRefuseWhatTheyCannotHold) {
    txtWord word;
    EXPECT_FALSE(word.AddChar(nullptr));
    EXPECT_FALSE(word.AddChar(std::make_unique<txtChar>('A', "", nullptr, 1.0)));  // no outline group
    EXPECT_TRUE(word.AddChar(BoxChar('A', 0, 1, 1)));
    EXPECT_FALSE(word.AddChar(BoxChar(' ', 0, 0, 1)));
    EXPECT_EQ(word.GetCount(), 1);
}

TEST(TxtLine, CentringAndLengthOfOneCharacterIsItsWidth) {
    auto c = BoxChar('A', 0.25, 0.5, 0.8);
    // The box runs from 0.25 to 0.75, so its centre lies 0.5 from the origin. The outline itself
    // is shifted to be centred on x = 0, which gives -0.25 to 0.25.
    EXPECT_DOUBLE_EQ(c->GetCentreOffset(), 0.5);
    EXPECT_DOUBLE_EQ(c->GetWidth(), 0.5);
    const geBox2 box = c->GetOutline()->BoundingBox2D();
    EXPECT_NEAR(box.MinX, -0.25, 1e-12);
    EXPECT_NEAR(box.MaxX, 0.25, 1e-12);
    // Neither the advance of 0.8 nor this extra spacing may enter the length, because both concern
    // the gap to a following character and here there is none.
    c->SetExtraSpacing(0.37);
    txtLine line;
    ASSERT_TRUE(line.AddChar(std::move(c)));
    EXPECT_NEAR(line.GetLength(), 0.5, 1e-12);
    EXPECT_EQ(txtLine().GetLength(), 0.0);
}

TEST(TxtLine, ScalingALetterAndASpace) {
    struct Case {
        std::int32_t code;
        double width, advance, centre, outlineWidth;
    };
    // Scale (2, 1, 1, 1, 1): a letter doubles, a space keeps all but its outline.
    const Case cases[] = {{'A', 1.0, 1.6, 1.0, 1.0}, {' ', 0.5, 0.8, 0.5, 1.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        auto c = BoxChar(k.code, 0.25, 0.5, 0.8);
        c->Scale(2, 1, 1, 1, 1);
        EXPECT_DOUBLE_EQ(c->GetWidth(), k.width);
        EXPECT_DOUBLE_EQ(c->GetAdvance(), k.advance);
        EXPECT_DOUBLE_EQ(c->GetCentreOffset(), k.centre);
        EXPECT_NEAR(c->GetOutline()->BoundingBox2D().XLength(), k.outlineWidth, 1e-12);
    }
    auto space = BoxChar(' ', 0.25, 0.5, 0.8);
    space->SetExtraSpacing(0.1);
    // The factors are x, y, extra spacing, space width and kerning scale. A space takes its
    // horizontal scale from the fourth, not the first: the advance becomes 0.8 * 2 = 1.6, and the
    // extra spacing 0.1 * 5 = 0.5.
    space->Scale(1, 3, 5, 2, 1);
    EXPECT_DOUBLE_EQ(space->GetAdvance(), 1.6);
    EXPECT_DOUBLE_EQ(space->GetXScale(), 2);
    EXPECT_DOUBLE_EQ(space->GetYScale(), 3);
    EXPECT_DOUBLE_EQ(space->GetExtraSpacing(), 0.5);
    EXPECT_DOUBLE_EQ(space->GetKerningScale(), 1);
}

TEST(TxtLine, MetricsFromTheDescriptionAndTheOutlines) {
    txtTestFont font;
    auto line = LineOf("Ab", font);  // capital box top 1, small box top 0.7
    EXPECT_DOUBLE_EQ(line->GetNominalHeight(), 1.0);
    EXPECT_DOUBLE_EQ(line->GetHeight(), 1.0);
    EXPECT_DOUBLE_EQ(line->GetMaxTop(), 1.0);
    double bottom, top;
    EXPECT_TRUE(line->GetVerticalExtent(bottom, top));
    EXPECT_DOUBLE_EQ(bottom, 0.0);
    EXPECT_DOUBLE_EQ(top, 1.0);
    // Only the y factor differs from 1, so the nominal height and the highest outline top both go
    // from 1 to 2.
    line->Scale(1, 2, 1, 1, 1);
    EXPECT_DOUBLE_EQ(line->GetNominalHeight(), 2.0);
    EXPECT_DOUBLE_EQ(line->GetMaxTop(), 2.0);

    txtLine unreadable;  // no description: heights fall back to 1
    EXPECT_DOUBLE_EQ(unreadable.GetNominalHeight(), 1.0);
    EXPECT_DOUBLE_EQ(unreadable.GetHeight(), 1.0);
    EXPECT_FALSE(unreadable.GetVerticalExtent(bottom, top));
    EXPECT_DOUBLE_EQ(top, 1.0);
}

TEST(TxtLine, KerningTheCellsOfALine) {
    txtTestFont font;
    auto line = LineOf("AB CD", font);
    txtWord* ab = line->GetWord(0);
    txtWord* space = line->GetWord(1);
    txtWord* cd = line->GetWord(2);
    // Builds a kerning target by hand. The half matters for letters: the left half addresses the
    // gap before the character, the right half the gap after it.
    auto target = [](txtWord* w, int i, bool left) {
        txtKernTarget t;
        t.kind = txtKernTarget::kCharacter;
        t.word = w;
        t.character = w->GetChar(i);
        t.leftHalf = left;
        return t;
    };
    // The left half of the very first character has no gap before it.
    EXPECT_FALSE(line->KernCharacter(target(ab, 0, true), false, 0.1));
    // The left half of B kerns A; of C, the space before it.
    ASSERT_TRUE(line->KernCharacter(target(ab, 1, true), false, 0.25));
    // The step is a fraction of the advance of the character being changed: 0.25 * 0.8 = 0.2 for a
    // letter.
    EXPECT_DOUBLE_EQ(ab->GetChar(0)->GetExtraSpacing(), 0.2);
    ASSERT_TRUE(line->KernCharacter(target(cd, 0, true), false, 0.5));
    // C opens its word, so the gap before it belongs to the last character of the previous word:
    // 0.5 * 0.3 = 0.15.
    EXPECT_DOUBLE_EQ(space->GetChar(0)->GetExtraSpacing(), 0.15);
    // A space word kerns the space itself, whichever half.
    ASSERT_TRUE(line->KernCharacter(target(space, 0, true), true, 1.0));
    // True means decrease. A full space advance is taken off the earlier value: 0.15 - 0.3 =
    // -0.15, still above the lower limit of -0.27.
    EXPECT_DOUBLE_EQ(space->GetChar(0)->GetExtraSpacing(), -0.15);
    // Decreasing stops at a cell of a tenth of the advance.
    for (int i = 0; i < 20; ++i) line->KernCharacter(target(cd, 1, false), true, 0.25);
    // Each step takes 0.2, so three steps reach -0.6 and the fourth would pass the limit of -0.72.
    // The remaining steps change nothing.
    EXPECT_DOUBLE_EQ(cd->GetChar(1)->GetExtraSpacing(), -0.9 * 0.8);
    EXPECT_NEAR(cd->GetChar(1)->GetCellAdvance(), 0.08, 1e-12);
    txtKernTarget none;
    EXPECT_FALSE(line->KernCharacter(none, false, 0.1));
}

TEST(TxtLine, FontKernsOnlyNeighboursOfTheSameDescription) {
    txtTestFont font, other("Other");
    auto a = font.GetChar('A', nullptr);
    auto v = font.GetChar('V', a.get());
    // The pair amount lands on the first character of the pair, -100 * 0.001 = -0.1, and the
    // second keeps zero.
    EXPECT_DOUBLE_EQ(a->GetExtraSpacing(), txtTestFont::kPairAmount * txtTestFont::kPairFactor);
    EXPECT_DOUBLE_EQ(v->GetExtraSpacing(), 0.0);
    auto a2 = font.GetChar('A', nullptr);
    // The returned V is dropped at once; only the effect on a2 matters. The pair exists in this
    // font too, but the descriptions differ.
    other.GetChar('V', a2.get());
    EXPECT_DOUBLE_EQ(a2->GetExtraSpacing(), 0.0);
    auto a3 = font.GetChar('A', nullptr);
    font.GetChar('B', a3.get());
    EXPECT_DOUBLE_EQ(a3->GetExtraSpacing(), 0.0);
}

// ---- stored forms ------------------------------------------------------------------------

namespace {

// A txtChar record of the version, code 'A', description "d", advance 0.8, null
// outline, centre 0.3, extra 0.1, scales 2, 3, 4, width 0.5 (v2), 1.0 (v3).
ByteWriter CharRecord(std::int32_t version) {
    ByteWriter w;
    w.i32(version).i32('A');
    WideString(w, "d");
    w.f64(0.8).u16(0).f64(0.3).f64(0.1).f64(2).f64(3).f64(4);
    // Later versions only append fields, so an older record is the same layout cut short.
    if (version >= 2) w.f64(0.5);
    if (version >= 3) w.f64(1.0);
    return w;
}

}  // namespace

TEST(TxtLineStored, CharacterVersionsOneToThree) {
    for (const std::int32_t version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        txtChar c;
        ASSERT_TRUE(LoadAll(CharRecord(version).b, [&](arArchive& ar) { c.Serialize(ar); }));
        EXPECT_EQ(c.GetCode(), 'A');
        EXPECT_EQ(c.GetFontDescription(), "d");
        EXPECT_DOUBLE_EQ(c.GetAdvance(), 0.8);
        EXPECT_DOUBLE_EQ(c.GetExtraSpacing(), 0.1);
        EXPECT_DOUBLE_EQ(c.GetKerningScale(), 4);
        // Version 1 stores no width, so it is taken as twice the centre offset: 2 * 0.3 = 0.6.
        EXPECT_DOUBLE_EQ(c.GetWidth(), version == 1 ? 0.6 : 0.5);
        // Storing writes version 3, so only that record can come back byte for byte.
        if (version == 3) {
            EXPECT_EQ(StoreBytes([&](arArchive& ar) { c.Serialize(ar); }), CharRecord(3).b);
        }
    }
    txtChar c;
    auto v4 = CharRecord(3);
    // The version comes first with its low byte leading, so changing one byte turns 3 into 4.
    v4.b[0] = 4;
    EXPECT_EQ(LoadError(v4.b, [&](arArchive& ar) { c.Serialize(ar); }), "txtChar::Serialize - wrong version");
}

TEST(TxtLineStored, CharacterOutlineComesBackFlat) {
    auto c = BoxChar('A', 0, 1, 1);
    c->Scale(1, 1, 1, 1, 1);
    auto bytes = StoreBytes([&](arArchive& ar) { ar.WriteObject(c.get()); });
    // The archive only views the bytes, so the vector must outlive it.
    arArchive ar{std::span<const std::uint8_t>(bytes)};
    auto read = ar.ReadObjectAs<txtChar>();
    ASSERT_TRUE(read && read->GetOutline());
    double lo, hi;
    ASSERT_TRUE(read->GetOutline()->GetZRange(lo, hi));
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 0.0);
    EXPECT_EQ(StoreBytes([&](arArchive& w) { w.WriteObject(read.get()); }), bytes);
}

TEST(TxtLineStored, WordLineAndPositionRecords) {
    txtLine line;
    line.SetSpacing(1.5);
    ASSERT_TRUE(line.AddChar(std::make_unique<txtChar>('A', "d", std::make_unique<vdContourGroup>(true), 0.8)));
    ByteWriter w;
    // Each level writes its version and then its count before the objects it owns: first the line,
    // then its word.
    w.i32(1).i32(1).newClass("txtWord").i32(1).i32(1).newClass("txtChar");
    w.i32(3).i32('A');
    WideString(w, "d");
    w.f64(0.8).newClass("vdContourGroup");
    // The group's bytes come from its own Serialize, so this test fixes only the layout around
    // them.
    const auto groupBytes = StoreBytes([](arArchive& ar) { vdContourGroup(true).Serialize(ar); });
    w.raw(groupBytes.data(), groupBytes.size());
    // In the order of CharRecord: centre, extra spacing, three scales, width and the version 3
    // field.
    w.f64(0).f64(0).f64(1).f64(1).f64(1).f64(0).f64(1.0);
    w.f64(1.5);
    WideString(w, "");
    w.f64(1).f64(1).f64(1).f64(1);
    EXPECT_EQ(StoreBytes([&](arArchive& ar) { line.Serialize(ar); }), w.b);

    txtPosition p{1, 2, 3};
    EXPECT_EQ(StoreBytes([&](arArchive& ar) { p.Serialize(ar); }), ByteWriter().i32(1).i32(1).i32(2).i32(3).b);
    txtPosition q;
    EXPECT_EQ(LoadError(ByteWriter().i32(2).i32(1).i32(2).i32(3).b, [&](arArchive& ar) { q.Serialize(ar); }),
              "txtPosition::Serialize - wrong version");
}

TEST(TxtLineStored, BadRecordsAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    auto nanChar = CharRecord(3);
    const double nan = std::nan("");
    // The advance follows the version (4 bytes), the code (4) and the stored string "d" (7).
    std::memcpy(nanChar.b.data() + 4 + 4 + 7, &nan, 8);  // the advance
    ByteWriter twice;  // the same character object twice in one word
    twice.i32(1).i32(2).newClass("txtChar");
    // The trailing 2 refers back to the character just read. Accepting it would give one character
    // two owners, and it would be freed twice.
    twice.raw(CharRecord(3).b.data(), CharRecord(3).b.size()).u16(2);
    const Case cases[] = {
        {"word of a later version", ByteWriter().i32(2).i32(0).b, "txtWord::Serialize - wrong version"},
        {"line of a later version", ByteWriter().i32(2).i32(0).b, "txtLine::Serialize - wrong version"},
        {"negative word count", ByteWriter().i32(1).i32(-1).b, "txtWord::Serialize - invalid value"},
        {"negative line count", ByteWriter().i32(1).i32(-5).b, "txtLine::Serialize - invalid value"},
        {"NaN advance", nanChar.b, "txtChar::Serialize - invalid value"},
        {"a second reference to an owned character", twice.b, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The start of the expected message selects the type to load. An empty message falls
        // through to txtWord, which suits the record with the repeated character.
        const bool isLine = std::string(k.error).starts_with("txtLine");
        const bool isChar = std::string(k.error).starts_with("txtChar");
        std::string error = LoadError(k.bytes, [&](arArchive& ar) {
            if (isLine) txtLine().Serialize(ar);
            else if (isChar) txtChar().Serialize(ar);
            else txtWord().Serialize(ar);
        });
        if (k.error.empty())
            EXPECT_FALSE(error.empty());
        else
            EXPECT_EQ(error, k.error);
    }
}

TEST(TxtPosition, WalksTheCharactersOfABlockSkippingEmptyLines) {
    txtTestFont font;
    txtBlock block("A B\n\nC", font, 0, 0, {1, 0}, false);
    txtPosition p;
    EXPECT_TRUE(p.IsInvalid());
    // Next cannot start a walk; First has to place the position before it.
    EXPECT_FALSE(p.Next(block));
    ASSERT_TRUE(p.First(block));
    std::string seen;
    // First already stands on a character, so it is read before the first Next. Line breaks are
    // not characters, hence "A BC".
    do {
        seen += static_cast<char>(p.GetChar(block)->GetCode());
    } while (p.Next(block));
    EXPECT_EQ(seen, "A BC");
    // At the last character Next fails and the position stays.
    EXPECT_EQ(p.line, 2);
    EXPECT_EQ(p.word, 0);
    EXPECT_EQ(p.character, 0);
    // Only the line index is compared, so word and character may be out of range.
    EXPECT_TRUE(p.IsSameLine(txtPosition{2, 5, 5}));
    EXPECT_FALSE(p.IsSameLine(txtPosition{1, 0, 0}));
    EXPECT_EQ(txtPosition({9, 0, 0}).GetChar(block), nullptr);

    txtBlock empty("", font, 0, 0, {1, 0}, false);
    // The position was valid before this call; a failed First must reset it rather than leave the
    // old place.
    EXPECT_FALSE(p.First(empty));
    EXPECT_TRUE(p.IsInvalid());
}

TEST(TxtLine, AnEmptyLineIsBoundedByItsAnchorAndHeight) {
    txtTestFont font;
    txtBlock block("", font, 10, 20, {0, 1}, false);
    const geBox2 box = block.GetBoundingBox();
    // The base line runs up, so the normal points to -x; the height is 1.
    EXPECT_NEAR(box.MinX, 9, 1e-12);
    EXPECT_NEAR(box.MaxX, 10, 1e-12);
    // With no characters the box has no extent along the base line, so both y values stay at the
    // anchor.
    EXPECT_NEAR(box.MinY, 20, 1e-12);
    EXPECT_NEAR(box.MaxY, 20, 1e-12);
}

TEST(TxtLine, WithoutAUsablePolylineNothingIsPlaced) {
    txtTestFont font;
    auto line = LineOf("AB", font);
    txtBaseCurve none;  // as read from a file with a null contour
    txtPlacement at;
    at.curve = &none;
    EXPECT_TRUE(line->GetBounds(at).IsInvalid());
    vdContourGroup group(true);
    // Having nothing to place counts as success for AddContours, and the group stays empty, while
    // the searches below report false.
    EXPECT_TRUE(line->AddContours(group, at, false));
    EXPECT_TRUE(group.IsEmpty());
    txtKernTarget t;
    EXPECT_FALSE(line->FindKernCell({0, 0}, at, t));
    vcHitTestRequest request({0, 0}, 1e300, vcHitMode::kNodes);
    EXPECT_FALSE(line->HitTest(request, at));
}

}  // namespace unity_txtLineTest
