#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "../../design/tests/vcRecordingView.h"
#include "tpArchiveBytes.h"
#include "tpByteWriter.h"
#include "txtArcText.h"
#include "txtBaseCurve.h"
#include "txtBlock.h"
#include "txtTestFont.h"
#include "txtTestSupport.h"
#include "vcCadContour.h"
#include "vcCadObjectList.h"
#include "vcHitTest.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourGroupList.h"

namespace unity_txtBlockTest {

using tp::testing::ByteWriter;
using tp::testing::LoadAll;
using tp::testing::LoadError;
using tp::testing::StoreBytes;

namespace {

// Default test glyph: box from 0.1 to 0.7, advance 0.8, so centreOffset 0.4 and
// width 0.6; "AB" is 1.4 long from the left of A's box to the right of B's.
constexpr double kBoxWidth = 0.6;

std::unique_ptr<txtBlock> MakeBlock(const std::string& text, txtTestFont& font, double x = 0, double y = 0,
                                    geVector2 direction = {1, 0}, bool vertical = false) {
    return std::make_unique<txtBlock>(text, font, x, y, direction, vertical);
}

// Gives one box per glyph that has an outline, in GetContours order. The boxes are copies, so they
// stay valid after the groups are gone.
std::vector<geBox2> GlyphBoxes(const txtBlock& block) {
    vdContourGroupList groups(true);
    EXPECT_TRUE(block.GetContours(&groups));
    std::vector<geBox2> boxes;
    for (const vdContourGroup* g : groups) boxes.push_back(g->BoundingBox2D());
    return boxes;
}

void ExpectBox(const geBox2& b, double minX, double minY, double maxX, double maxY, double tol = 1e-9) {
    EXPECT_NEAR(b.MinX, minX, tol);
    EXPECT_NEAR(b.MinY, minY, tol);
    EXPECT_NEAR(b.MaxX, maxX, tol);
    EXPECT_NEAR(b.MaxY, maxY, tol);
}

std::vector<std::uint8_t> Bytes(const arObject& o) {
    return StoreBytes([&](arArchive& ar) { ar.WriteObject(&o); });
}

std::unique_ptr<txtBlock> ReadBlock(const std::vector<std::uint8_t>& bytes) {
    arArchive ar{std::span<const std::uint8_t>(bytes)};
    return ar.ReadObjectAs<txtBlock>();
}

std::unique_ptr<vcCadContour> VectorOf(std::unique_ptr<vdContour> contour) {
    return std::make_unique<vcCadContour>(std::move(contour));
}

// Two arcs whose ends lie 2r apart, so each is half of the circle. It runs anticlockwise from (r,
// 0), which makes its left side the inside.
std::unique_ptr<vdContour> Circle(double r) {
    auto c = std::make_unique<vdContour>(-1, 0.001);
    c->AppendArc(gePoint2{r, 0}, gePoint2{-r, 0}, 1.0);
    c->ArcTo(gePoint2{r, 0}, 1.0);
    return c;
}

}  // namespace

// ---- construction ---------------------------------------------------------------------------

TEST(TxtBlock, TextBreaksIntoLinesAtCrLfAndLfAndDropsOuterSpaces) {
    txtTestFont font;
    // Spaces at the ends of a line go, but the one inside "C D" stays.
    auto block = MakeBlock("  AB \r\nC D\nE  ", font);
    ASSERT_EQ(block->GetLineCount(), 3);
    EXPECT_EQ(block->GetLine(0)->GetText(), "AB");
    EXPECT_EQ(block->GetLine(1)->GetText(), "C D");
    EXPECT_EQ(block->GetLine(2)->GetText(), "E");
    // Spacing is the distance from the line before, so the first line has 0.
    EXPECT_EQ(block->GetLine(0)->GetSpacing(), 0.0);
    EXPECT_EQ(block->GetLine(1)->GetSpacing(), 1.5);
    EXPECT_EQ(block->GetLine(2)->GetSpacing(), 1.5);
    EXPECT_DOUBLE_EQ(block->GetBaseCurve()->GetLength(), txtBlock::kBaseLineLength);
    // An index outside 0 to 2 gives null rather than a failure.
    EXPECT_EQ(block->GetLine(3), nullptr);
    EXPECT_EQ(block->GetLine(-1), nullptr);
    // The offset adds up the spacings down to the line: 0 + 1.5 + 1.5 = 3. A null line counts as
    // offset 0.
    EXPECT_DOUBLE_EQ(block->LineOffset(block->GetLine(2)), 3.0);
    EXPECT_DOUBLE_EQ(block->LineOffset(nullptr), 0.0);
}

TEST(TxtBlock, UnicodeTextFillsByCodePoint) {
    txtTestFont font;
    // Both glyphs must be defined first, because a character the font cannot make ends the text.
    font.SetGlyph(0xE9, {});
    font.SetGlyph(0x20AC, {});
    auto block = MakeBlock("\xC3\xA9\xE2\x82\xAC", font);  // e acute, euro sign
    ASSERT_EQ(block->GetLineCount(), 1);
    // Five UTF-8 bytes, two characters: C3 A9 is U+00E9 and E2 82 AC is U+20AC.
    EXPECT_EQ(block->GetLine(0)->GetCharCount(), 2);
    EXPECT_EQ(block->GetLine(0)->GetWord(0)->GetChar(1)->GetCode(), 0x20AC);
    EXPECT_EQ(block->GetLine(0)->GetText(), "\xC3\xA9\xE2\x82\xAC");
}

TEST(TxtBlock, ACharacterTheFontCannotMakeStopsTheText) {
    txtTestFont font;
    auto block = MakeBlock("AB#CD\nEF", font);
    // The '#' ends everything after it, so "CD" is lost and the second line is never started.
    ASSERT_EQ(block->GetLineCount(), 1);
    EXPECT_EQ(block->GetLine(0)->GetText(), "AB");
}

TEST(TxtBlock, AnEmptyTextGivesOneBlankLineThatRefusesLayoutEdits) {
    txtTestFont font;
    auto block = MakeBlock("", font);
    ASSERT_EQ(block->GetLineCount(), 1);
    // The line exists but holds no characters, so each layout edit below reports false.
    EXPECT_TRUE(block->IsBlank());
    EXPECT_FALSE(block->SetJustification(1));
    EXPECT_FALSE(block->SetAlignToCurve(false));
    EXPECT_FALSE(block->FitToCurve(1));
    auto vector = VectorOf(std::make_unique<vdContour>(-1, 0.001));
    EXPECT_FALSE(block->AttachToCurve(vector.get(), false, 1, false, 0, 0));
    // A zero direction gives no usable base line and so no lines.
    auto none = MakeBlock("AB", font, 0, 0, {0, 0});
    EXPECT_EQ(none->GetLineCount(), 0);
}

// ---- placement -------------------------------------------------------------------------------

TEST(TxtBlockPlacement, JustificationPutsTheLineAtTheStartEndOrMiddle) {
    txtTestFont font;
    struct Case {
        int justification;
        double firstLeft;
    };
    // On the 3000 long base line "AB" takes 1.4, so it starts at 2998.6 when set to the end and at
    // 1499.3 when centred. The unknown value 7 is accepted and lays the text out from the start.
    for (const Case c : {Case{0, 0.0}, Case{1, 3000 - 1.4}, Case{2, 1500 - 0.7}, Case{7, 0.0}}) {
        SCOPED_TRACE(c.justification);
        auto block = MakeBlock("AB", font, 0, 0);
        ASSERT_TRUE(block->SetJustification(c.justification));
        const auto boxes = GlyphBoxes(*block);
        ASSERT_EQ(boxes.size(), 2u);
        ExpectBox(boxes[0], c.firstLeft, 0, c.firstLeft + kBoxWidth, 1, 1e-9);
        ExpectBox(boxes[1], c.firstLeft + 0.8, 0, c.firstLeft + 1.4, 1, 1e-9);
    }
}

TEST(TxtBlockPlacement, GlyphsTurnRoundACornerOfThePolyline) {
    txtTestFont font;
    auto block = MakeBlock("AB", font);
    // Lines start at the left of the first box, so A's centre is 0.3 along the curve and B's is
    // 0.3 + 0.8 = 1.1, just past the corner at 1.
    auto corner = std::make_unique<vdContour>(-1, 0.001);
    corner->AppendLine(gePoint2{0, 0}, gePoint2{1, 0});
    corner->LineTo(gePoint2{1, 10});
    block->SetBaseCurve(std::make_unique<txtBaseCurve>(corner.get()));
    const auto boxes = GlyphBoxes(*block);
    ASSERT_EQ(boxes.size(), 2u);
    ExpectBox(boxes[0], 0, 0, 0.6, 1);
    // B's centre is 0.1 up the vertical leg; turned 90 degrees, its top faces -x.
    ExpectBox(boxes[1], 0, -0.2, 1, 0.4);
    block->SetAlignToCurve(false);
    // Without alignment B stays upright on the same centre (1, 0.1), so its box spans 0.3 to
    // either side of x = 1 and rises from y = 0.1.
    ExpectBox(GlyphBoxes(*block)[1], 0.7, 0.1, 1.3, 1.1);
}

TEST(TxtBlockPlacement, VerticalTextRunsDownwardsWithLaterLinesToTheRight) {
    txtTestFont font;
    auto block = MakeBlock("A\nB", font, 0, 0, {0, -1}, true);
    ASSERT_EQ(block->GetLineCount(), 2);
    // The offset is negative because later lines lie to the right of a base line that runs down.
    EXPECT_DOUBLE_EQ(block->LineOffset(block->GetLine(1)), -1.5);
    // Vertical text accepts the call and returns true, yet keeps justification 0.
    EXPECT_TRUE(block->SetJustification(2));
    EXPECT_EQ(block->GetJustification(), 0);
    const auto boxes = GlyphBoxes(*block);
    ASSERT_EQ(boxes.size(), 2u);
    // Turned by 270 degrees, the glyph's height 1 runs along x and its width 0.6 runs down from y
    // = 0.
    ExpectBox(boxes[0], 0, -0.6, 1, 0);
    ExpectBox(boxes[1], 1.5, -0.6, 2.5, 0);
    // Turned by 270 degrees: the glyph's left edge lies at its top.
    vcHitTestRequest request({0.5, 0.0}, 0.01, vcHitMode::kSpans);
    ASSERT_TRUE(block->HitTest(request));
    auto* hit = dynamic_cast<txtCursorHitInfo*>(request.hit.get());
    ASSERT_NE(hit, nullptr);
    // The placement turns the glyph about its own origin first and then moves it to the centre of
    // A's box on the base line, half of 0.6 down. The order of the product matters.
    const geMatrix3 expected = TranslationMatrix2D({0, -0.3}) * RotationMatrix2D({0, 0}, 270.0);
    // Only the first two rows are compared; they hold the turn and the move.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(hit->placement[i][j], expected[i][j], 1e-12);
}

TEST(TxtBlockPlacement, AttachingToAVectorPlacesTheFirstLineByPosition) {
    txtTestFont font;  // 'a' is a box 0.7 high, so its real top differs from the nominal height 1
    struct Case {
        int position;
        double bottom;
    };
    // With distance 2, position 0 puts the baseline at 2. Position 1 centres the nominal height, 2
    // - 0.5 = 1.5, and position 2 the real height, 2 - 0.35. Below the curve, position 3 puts the
    // nominal top at -2, so the bottom is at -3; position 4 does so with the real top, giving
    // -2.7. The value 9 puts the baseline at -2.
    const Case cases[] = {{0, 2.0}, {1, 1.5}, {2, 2.0 - 0.35}, {3, -3.0}, {4, -2.7}, {9, -2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        auto block = MakeBlock("a", font, 5, 5);
        // The move is there to be discarded: attaching clears the transform, so the text starts at
        // x = 0 and not at 7.
        block->Transform(TranslationMatrix2D({7, 7}));
        auto contour = std::make_unique<vdContour>(-1, 0.001);
        contour->AppendLine(gePoint2{0, 0}, gePoint2{100, 0});
        auto vector = VectorOf(std::move(contour));
        // The block records this count along with the curve's id; 12 shows that it is taken from
        // the vector.
        vector->SetModificationCount(12);
        ASSERT_TRUE(block->AttachToCurve(vector.get(), false, 1, false, c.position, 2.0));
        EXPECT_FALSE(block->HasTransform());
        EXPECT_TRUE(block->IsOnCurve());
        EXPECT_EQ(block->GetCurvePosition(), c.position);
        EXPECT_EQ(block->GetSourceCurveId(), vector->GetId());
        EXPECT_EQ(block->GetSourceCurveModCount(), 12);
        const auto boxes = GlyphBoxes(*block);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NEAR(boxes[0].MinY, c.bottom, 1e-9);
        EXPECT_NEAR(boxes[0].MinX, 0.0, 1e-9);
    }
}

TEST(TxtBlockPlacement, TextOnACircleSitsOnTheConcentricCircleTurnedToItsTangent) {
    txtTestFont font;
    auto block = MakeBlock("ABCDEFGHIJKLMNOPQRST", font);
    auto vector = VectorOf(Circle(50));
    // Position 0 at distance 3: the baseline 3 to the left of an anticlockwise
    // circle, that is on the circle of radius 47.
    ASSERT_TRUE(block->AttachToCurve(vector.get(), false, 1, false, 0, 3.0));
    vdContourGroupList groups(true);
    ASSERT_TRUE(block->GetContours(&groups));
    ASSERT_EQ(groups.Count(), 20);
    // The walk follows chords within 10 x the contour tolerance of the arc.
    const double chordError = 10 * 0.001;
    // A glyph turns with its chord, which spans at most 2 acos(1 - e / R) of the arc.
    const double chordAngle = 2 * std::acos(1 - chordError / 50.0);
    // A glyph's baseline middle must lie on the radius 47, and its direction must follow the
    // tangent there.
    for (const vdContourGroup* g : groups) {
        // The first span of each box is its baseline, from its left to its right.
        const vdSpan* base = g->GetHead()->GetFirstSpan();
        const gePoint2 a = base->StartPoint2D(), b = base->EndPoint2D();
        const gePoint2 centre{(a.x + b.x) / 2, (a.y + b.y) / 2};
        const double r = std::hypot(centre.x, centre.y);
        EXPECT_NEAR(r, 47.0, chordError);
        // Turned to the tangent: the baseline runs anticlockwise, across the radius.
        const geVector2 along{(b.x - a.x) / kBoxWidth, (b.y - a.y) / kBoxWidth};
        EXPECT_NEAR((along.x * centre.x + along.y * centre.y) / r, 0.0, std::sin(chordAngle));
        // A positive cross product means anticlockwise; the dot product alone would also accept a
        // glyph turned by 180 degrees.
        EXPECT_GT(centre.x * along.y - centre.y * along.x, 0.0);
    }
}

TEST(TxtBlockPlacement, FittingScalesTheLongestLineToTheCurve) {
    txtTestFont font;
    auto block = MakeBlock("AB\nA", font);
    // The fraction is limited to the range 0.01 to 1. The longest line, here "AB", times 1.01 then
    // equals that share of the base line, so 3000 gives about 2970.3.
    ASSERT_TRUE(block->FitToCurve(5));  // as 1
    EXPECT_NEAR(block->GetMaxLineLength(), 3000 / 1.01, 1e-9);
    auto small = MakeBlock("AB", font);
    ASSERT_TRUE(small->FitToCurve(0));  // as 0.01
    EXPECT_NEAR(small->GetMaxLineLength(), 30 / 1.01, 1e-9);
}

TEST(TxtBlockPlacement, FittingALineOfNoLengthFails) {
    txtTestFont font;
    // A zero length leaves nothing to divide by when the scale is worked out, so the fit must fail
    // and leave the scale at 1.
    font.SetGlyph('Z', {0.0, 0.0, 0.0, 1.0});  // a letter of no width and no advance
    auto block = MakeBlock("Z", font);
    ASSERT_EQ(block->GetMaxLineLength(), 0.0);
    EXPECT_FALSE(block->FitToCurve(1));
    EXPECT_DOUBLE_EQ(block->GetLine(0)->GetXScale(), 1.0);
}

TEST(TxtBlockPlacement, ScalingAndExtendingTheBaseLine) {
    txtTestFont font;
    auto block = MakeBlock("AB", font);
    // Justification 1 fixes the end of the line, so the base line has to grow backwards from x =
    // 3000.
    ASSERT_TRUE(block->SetJustification(1));
    ASSERT_TRUE(block->ScaleLines(1, 1, 2200, 1, true));  // 1.4 x 2200 = 3080 > 0.99 x 3000
    // The new length is 1.1 x 3080 = 3388, which puts the start at about x = -388.
    EXPECT_NEAR(block->GetBaseCurve()->GetLength(), 1.1 * 3080, 1e-6);
    EXPECT_NEAR(block->GetBaseCurve()->GetEndPoint().x, 3000, 1e-9);  // anchored at its end
    // A scale that is not a number is refused.
    EXPECT_FALSE(block->ScaleLines(1, 1, std::nan(""), 1, false));
}

// ---- kerning ---------------------------------------------------------------------------------

TEST(TxtBlockKerning, TargetsCellsAndLineGaps) {
    txtTestFont font;
    auto block = MakeBlock("AB\nCD", font);
    txtKernTarget t;
    struct Case {
        gePoint2 point;
        bool found;
        int kind;
        int line;
        std::int32_t code;
        bool left;
    };
    // A's box is centred at x = 0.3 and B's at 1.1, which decides the half that is hit. The second
    // line fills y from -1.5 to -0.5, so a point at -1 hits C, while -0.2 falls between the lines
    // and names the lower one. Nothing lies near x = 5.
    const Case cases[] = {
        {{0.2, 0.5}, true, txtKernTarget::kCharacter, 0, 'A', true},
        {{0.6, 0.5}, true, txtKernTarget::kCharacter, 0, 'A', false},
        {{1.0, 0.5}, true, txtKernTarget::kCharacter, 0, 'B', true},
        {{0.5, -1.0}, true, txtKernTarget::kCharacter, 1, 'C', false},
        {{0.5, -0.2}, true, txtKernTarget::kLineGap, 1, 0, false},
        {{5.0, 0.5}, false, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point.x + c.point.y);
        EXPECT_EQ(block->FindKernTarget(c.point, &t), c.found);
        if (!c.found) continue;
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_EQ(t.block, block.get());
        EXPECT_EQ(t.line, block->GetLine(c.line));
        if (c.code) {
            EXPECT_EQ(t.character->GetCode(), c.code);
            EXPECT_EQ(t.leftHalf, c.left);
        }
    }
    // A null target is refused even though the point lies on a glyph.
    EXPECT_FALSE(block->FindKernTarget({0.2, 0.5}, nullptr));
}

TEST(TxtBlockKerning, LineGapsNeverCloseBelowTheLineHeight) {
    txtTestFont font;
    auto block = MakeBlock("AB\nCD", font);
    txtKernTarget gap;
    gap.kind = txtKernTarget::kLineGap;
    gap.block = block.get();
    gap.line = block->GetLine(0);
    // The first line has no line above it, so there is no gap to change.
    EXPECT_FALSE(block->ApplyKern(&gap, true, 0.1, 0.1));  // above the first line
    gap.line = block->GetLine(1);
    // The spacing goes from 1.5 to 1.25 to 1.0 and then stays at the line height. The calls that
    // change nothing more still return true.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(block->ApplyKern(&gap, true, 0.1, 0.25));
    EXPECT_DOUBLE_EQ(block->GetLine(1)->GetSpacing(), 1.0);
    EXPECT_TRUE(block->ApplyKern(&gap, false, 0.1, 0.25));
    EXPECT_DOUBLE_EQ(block->GetLine(1)->GetSpacing(), 1.25);

    txtTestFont other;
    auto stranger = MakeBlock("X", other);
    // A target is checked against the block's own lines, so a line of another block is refused
    // even when the block pointer is right.
    gap.line = stranger->GetLine(0);
    EXPECT_FALSE(block->ApplyKern(&gap, false, 0.1, 0.1));
    txtKernTarget character;
    // The point is in the right half of A, so the space goes to A itself. A step of 0.5 adds 0.4,
    // half of the 0.8 advance.
    ASSERT_TRUE(block->FindKernTarget({0.6, 0.5}, &character));
    EXPECT_TRUE(block->ApplyKern(&character, false, 0.5, 0));
    EXPECT_DOUBLE_EQ(block->GetLine(0)->GetWord(0)->GetChar(0)->GetExtraSpacing(), 0.4);
}

TEST(TxtBlockKerning, ACollapsingTransformIsAppliedButKerningFailsCleanly) {
    txtTestFont font;
    auto block = MakeBlock("AB", font);
    // The move comes first so that the combined matrix shows the order in which transforms are
    // joined.
    block->Transform(TranslationMatrix2D({3.0, 0.0}));
    block->Transform(ScalingMatrix2D(geVector2{1.0, 0.0}));
    EXPECT_TRUE(block->HasTransform());
    EXPECT_FALSE(block->HasInverse());
    const geBox2 box = block->GetBoundingBox();
    ASSERT_FALSE(box.IsInvalid());
    EXPECT_DOUBLE_EQ(box.MaxY, 0.0);  // flattened onto the x axis
    txtKernTarget t;
    // Finding a target means taking the point back through the inverse, so without one the search
    // fails.
    EXPECT_FALSE(block->FindKernTarget({3.3, 0.0}, &t));
    // The identity stands in for the missing inverse in the file.
    const auto bytes = Bytes(*block);
    auto read = ReadBlock(bytes);
    ASSERT_TRUE(read);
    // The missing inverse is noticed again on reading; the stored identity is not taken for a real
    // one.
    EXPECT_FALSE(read->HasInverse());
    EXPECT_EQ(read->GetInverseTransform(), IdentityMatrix2D());
    EXPECT_EQ(Bytes(*read), bytes);
    // Nearly flat counts as collapsed too: an inverse of 1e13 would only amplify noise.
    auto thin = MakeBlock("AB", font);
    thin->Transform(ScalingMatrix2D(geVector2{1.0, 1e-13}));
    EXPECT_FALSE(thin->HasInverse());
    EXPECT_FALSE(thin->FindKernTarget({0.3, 0.5e-13}, &t));
    // A non-finite matrix is not applied at all.
    block->Transform(ScalingMatrix2D(geVector2{std::nan(""), 1.0}));
    // Each new transform is multiplied on the left of the old one. The matrix is the same as
    // before the refused call.
    EXPECT_EQ(block->GetTransform(), ScalingMatrix2D(geVector2{1.0, 0.0}) * TranslationMatrix2D({3.0, 0.0}));
}

// ---- copies, export, drawing ------------------------------------------------------------------

TEST(TxtBlockCopies, CloneGivesTheSameBytesButANewId) {
    txtTestFont font;
    auto block = MakeBlock("AB\nC", font, 3, 4);
    // The transform and the arc text are set so that the comparison covers them as well as the
    // lines.
    block->Transform(RotationMatrix2D({1, 1}, 30));
    ASSERT_TRUE(block->CreateArcText());
    auto clone = block->Clone();
    ASSERT_TRUE(clone);
    EXPECT_FALSE(clone->GetId() == block->GetId());
    // The id is part of the stored bytes, so it has to be made equal before comparing.
    clone->SetId(block->GetId());
    EXPECT_EQ(Bytes(*clone), Bytes(*block));
}

TEST(TxtBlockCopies, SplittingKeepsEveryGlyphInPlace) {
    txtTestFont font;
    struct Case {
        const char* name;
        bool vertical;
        bool transformed;
        bool attached;
    };
    const Case cases[] = {{"plain", false, false, false},
                          {"vertical", true, false, false},
                          {"transformed", false, true, false},
                          {"attached below a vector", false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto block = MakeBlock("AB\n\nCD E\nF", font, 2, 3, c.vertical ? geVector2{0, -1} : geVector2{1, 0},
                               c.vertical);
        // The scale differs in x and y, so a part that kept only the turn or a single scale would
        // be out of place.
        if (c.transformed) block->Transform(RotationMatrix2D({1, 1}, 30) * ScalingMatrix2D(geVector2{2, 3}));
        if (c.attached) {
            auto contour = std::make_unique<vdContour>(-1, 0.001);
            contour->AppendLine(gePoint2{0, 0}, gePoint2{100, 20});
            auto vector = VectorOf(std::move(contour));
            ASSERT_TRUE(block->AttachToCurve(vector.get(), false, 1, false, 0, 2.0));
        }
        // Taken before the split, so the check does not depend on what splitting does to the
        // source.
        std::vector<geBox2> before = GlyphBoxes(*block);
        std::unique_ptr<vcCadObjectList> parts = block->SplitIntoLines();
        ASSERT_TRUE(parts);
        EXPECT_EQ(parts->GetCount(), 3);  // the empty line gives no block
        std::vector<geBox2> after;
        int index = 0;
        // GetNext returns the current object and moves the position on; a null position ends the
        // loop.
        for (auto pos = parts->GetHeadPosition(); pos; ++index) {
            auto* part = dynamic_cast<txtBlock*>(parts->GetNext(pos));
            ASSERT_NE(part, nullptr);
            ASSERT_EQ(part->GetLineCount(), 1);
            // A split line must belong to its new block, not to the source.
            EXPECT_EQ(part->GetLine(0)->GetOwner(), part);
            const auto boxes = GlyphBoxes(*part);
            // The source reverses its second and fourth lines: the empty one and "F".
            after.insert(after.end(), boxes.begin(), boxes.end());
        }
        ASSERT_EQ(after.size(), before.size());
        // The orders agree without sorting: of the lines that GetContours reverses, one is empty
        // and the other holds a single glyph.
        std::vector<geBox2> sourceOrder = before;
        for (std::size_t i = 0; i < after.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectBox(after[i], sourceOrder[i].MinX, sourceOrder[i].MinY, sourceOrder[i].MaxX, sourceOrder[i].MaxY,
                      1e-9);
        }
    }
    auto empty = MakeBlock("", font);
    // With no text to split the result is null, not an empty list.
    EXPECT_EQ(empty->SplitIntoLines(), nullptr);
}

TEST(TxtBlockCopies, ContoursComeInAlternatingLineOrder) {
    txtTestFont font;
    auto block = MakeBlock("AB\nCD\nEF", font);
    const auto boxes = GlyphBoxes(*block);
    ASSERT_EQ(boxes.size(), 6u);
    // The middle line runs backwards, so D at 0.8 comes before C at 0.
    const double lefts[] = {0, 0.8, 0.8, 0, 0, 0.8};   // A B  D C  E F
    const double bottoms[] = {0, 0, -1.5, -1.5, -3, -3};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(boxes[static_cast<std::size_t>(i)].MinX, lefts[i], 1e-9);
        EXPECT_NEAR(boxes[static_cast<std::size_t>(i)].MinY, bottoms[i], 1e-9);
    }
    vdContourGroup flat(true);
    block->SetCopyExact(false);
    // Starts as true, so the check below shows that the call itself cleared it.
    bool exact = true;
    EXPECT_TRUE(block->AddContourCopy(&flat, 0.01, &exact));
    EXPECT_EQ(flat.Count(), 6);
    EXPECT_FALSE(exact);
    EXPECT_NEAR(flat.GetHead()->BoundingBox2D().MinX, 0, 1e-9);
    EXPECT_FALSE(block->GetContours(nullptr));
}

TEST(TxtBlockDraw, DrawsEveryGlyphThroughTheTransformAndHitsItsOutline) {
    txtTestFont font;
    auto block = MakeBlock("A B", font);
    block->Transform(TranslationMatrix2D({10, 20}));
    block->SetColour(0x123456);
    // The block's own colour is used only once the layer colour flag is off.
    block->SetAttributeFlag(vcCadObject::kUseLayerColour, false);
    vcRecordingView view;
    block->Draw(&view, nullptr, nullptr);
    ASSERT_EQ(view.lines.size(), 2u);  // the space has no strokes
    EXPECT_EQ(view.lines[0].colour, 0x123456u);
    EXPECT_FALSE(view.lines[0].dotted);
    EXPECT_NEAR(view.lines[0].points[0].x, 10.0, 1e-9);
    // B starts 1.1 after A: the advance of 0.8 plus 0.3 for the space, then moved by 10.
    EXPECT_NEAR(view.lines[1].points[0].x, 11.1, 1e-9);
    EXPECT_NEAR(view.lines[1].points[0].y, 20.0, 1e-9);

    vcRecordingView moved;
    // The extra move adds to the block's own transform, so y becomes 20 + 5 = 25. It applies to
    // this drawing only.
    block->DrawTransformed(&moved, TranslationMatrix2D({0, 5}), 0xFF);
    ASSERT_EQ(moved.lines.size(), 2u);
    EXPECT_TRUE(moved.lines[0].xorMode);
    EXPECT_NEAR(moved.lines[0].points[0].y, 25.0, 1e-9);

    // A corner of B's box, then the middle of its top edge.
    vcHitTestRequest node({11.1 + 0.001, 20.0}, 0.01, vcHitMode::kNodes | vcHitMode::kSpans);
    ASSERT_TRUE(block->HitTest(node));
    auto* hit = dynamic_cast<txtCursorHitInfo*>(node.hit.get());
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->GetKind(), 1);
    EXPECT_EQ(hit->GetObject(), block.get());
    EXPECT_EQ(hit->character->GetCode(), 'B');
    EXPECT_EQ(hit->line, block->GetLine(0));
    // The hit point snaps to the corner at 11.1 instead of keeping the 11.101 asked for.
    EXPECT_NEAR(hit->GetHitPoint().x, 11.1, 1e-9);
    // B's top edge is at y = 21, so 21.005 is within the tolerance of 0.01, and the hit point is
    // put back on the edge.
    vcHitTestRequest span({11.4, 21.005}, 0.01, vcHitMode::kSpans);
    ASSERT_TRUE(block->HitTest(span));
    EXPECT_EQ(span.hit->GetKind(), 2);
    EXPECT_NEAR(span.hit->GetHitPoint().y, 21.0, 1e-9);
    // This point is in the middle of B, far from its edges; only the outline can be hit.
    vcHitTestRequest miss({11.4, 20.5}, 0.01, vcHitMode::kSpans);
    EXPECT_FALSE(block->HitTest(miss));
}

TEST(TxtBlockDraw, SelectionBoxesTouchingAndEnclosing) {
    txtTestFont font;
    auto block = MakeBlock("AB\n\nC", font);  // B spans x 0.8..1.4; C lies 3 below
    vcRecordingView view;
    struct Case {
        geBox2 box;
        bool touching;
        bool inside;
    };
    // In touching mode reaching one glyph is enough, and the second box misses B by 0.1. Otherwise
    // every glyph has to fit: C spans y from -3 to -2, so the box that starts at -1 leaves it out.
    const Case cases[] = {
        {{{1.3, 0.9}, {2.0, 2.0}}, true, true},     // holds a corner of B
        {{{1.5, 0.5}, {2.0, 0.6}}, true, false},
        {{{-1, -4}, {2, 2}}, false, true},          // all, the empty line skipped
        {{{-1, -1}, {2, 2}}, false, false},         // C outside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box.MinX + c.box.MinY);
        EXPECT_EQ(block->IsInSelectionBox(c.box, c.touching, &view), c.inside);
    }
}

}  // namespace unity_txtBlockTest
