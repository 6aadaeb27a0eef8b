/*
 * Checks how text is fitted into a box or stood at a point, and how the settings behind it travel
 * with the text object. Settings are written to a block as named parameters and read back from
 * them; creating text from settings lays out the block and stores the settings on it in one go.
 * The fitting cases use a font of plain boxes, so the expected sizes can be worked out by hand.
 * Splitting a block must give each line settings that stand on their own, and the stored form of
 * the constraints is compared byte for byte.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "tpArchiveBytes.h"
#include "tpByteWriter.h"
#include "txtBaseCurve.h"
#include "txtBlock.h"
#include "txtCorvaneFont.h"
#include "txtLayoutSettings.h"
#include "txtTestFont.h"
#include "txtTestSupport.h"
#include "utAppShell.h"
#include "utParameterList.h"
#include "vcCadObjectList.h"
#include "tpTestRun.h"

namespace unity_txtLayoutTest {

using tp::testing::ByteWriter;
using tp::testing::LoadError;
using tp::testing::StoreBytes;

namespace {

using TxtLayout = txtTest::JobUnitsTest;

// Returns the parameter names in list order, so that a test can hold the order as well as the
// contents. An object without a parameter list gives an empty vector.
std::vector<std::string> Keys(const vcCadObject& o) {
    std::vector<std::string> keys;
    const utParameterList* list = o.GetParameterList();
    for (std::size_t i = 0; list && i < list->GetCount(); ++i) keys.push_back(list->GetAt(i)->GetName());
    return keys;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

}  // namespace

TEST_F(TxtLayout, SettingsKeysInOrderAndOtherUnitsConvertOnlyWidthAndHeight) {
    txtLayoutSettings s;
    s.fontName = "Face";
    s.bold = true;
    s.justification = 2;
    s.autoLayout = true;
    s.textBox = geBox2({10, 20}, {110, 70});
    s.width = 25.4;
    s.height = 50.8;
    txtBlock object;
    ASSERT_TRUE(WriteTextLayoutSettings(s, &object, "Hi"));
    // The box is valid, so its four corner keys follow its flag. The anchor was left unset, so
    // only its invalid flag is written, without coordinates.
    EXPECT_EQ(Keys(object),
              (std::vector<std::string>{"_txtAL_Version", "_txtAL_InMM", "_txtAL_use_ttf_font", "_txtAL_font_name",
                                        "_txtAL_bold_font", "_txtAL_italic_font", "_txtAL_text_justify",
                                        "_txtAL_auto_layout", "_txtAL_text_box_invalid", "_txtAL_text_box_blc_x",
                                        "_txtAL_text_box_blc_y", "_txtAL_text_box_trc_x", "_txtAL_text_box_trc_y",
                                        "_txtAL_text_anchor_invalid", "_txtAL_margin_spacing",
                                        "_txtAL_vertical_constraint", "_txtAL_horizontal_constraint",
                                        "_txtAL_width", "_txtAL_height", "_txtAL_Text"}));

    // Switched between writing and reading, so the object holds millimetres while the reader works
    // in the other unit. Width and height are converted, 25.4 becoming 25.4 * 0.03937007874, but
    // the box corners come back as they were.
    txtTest::JobUnitsTest::inMM = false;
    txtLayoutSettings r;
    std::string text;
    ASSERT_TRUE(HasTextLayoutSettings(&object));
    ASSERT_TRUE(ReadTextLayoutSettings(r, &object, &text));
    EXPECT_EQ(text, "Hi");
    EXPECT_EQ(r.fontName, "Face");
    EXPECT_TRUE(r.bold);
    EXPECT_EQ(r.justification, 2);
    EXPECT_DOUBLE_EQ(r.width, 25.4 * 0.03937007874);
    EXPECT_DOUBLE_EQ(r.height, 50.8 * 0.03937007874);
    EXPECT_EQ(r.textBox.MinX, 10);
    EXPECT_EQ(r.textBox.MaxY, 70);
    EXPECT_TRUE(r.anchor.IsInvalid());

    txtBlock none;
    // A block without the keys is reported as having no settings, and a null object is refused on
    // writing.
    EXPECT_FALSE(HasTextLayoutSettings(&none));
    EXPECT_FALSE(ReadTextLayoutSettings(r, &none, &text));
    EXPECT_FALSE(WriteTextLayoutSettings(s, nullptr, "x"));
}

TEST_F(TxtLayout, ReadingAddsMissingKeysAndRefusesNumbersThatAreNotFinite) {
    txtBlock object;
    object.SetIntParameter("_txtAL_Version", 1);
    // The flag declares the box valid, yet one NaN corner must make the whole box come back
    // invalid. The anchor below is treated the same way for its infinite x.
    object.SetBoolParameter("_txtAL_text_box_invalid", false);
    object.SetDoubleParameter("_txtAL_text_box_blc_x", 5);
    object.SetDoubleParameter("_txtAL_text_box_blc_y", kNaN);
    object.SetBoolParameter("_txtAL_text_anchor_invalid", false);
    object.SetDoubleParameter("_txtAL_text_anchor_x", kInf);
    object.SetDoubleParameter("_txtAL_width", kInf);
    object.SetDoubleParameter("_txtAL_height", kNaN);
    txtLayoutSettings r;
    // A starting value other than 0 shows that the 0 expected below was put there by the read.
    r.width = 3;
    std::string text;
    ASSERT_TRUE(ReadTextLayoutSettings(r, &object, &text));
    EXPECT_TRUE(r.textBox.IsInvalid());
    EXPECT_TRUE(r.anchor.IsInvalid());
    EXPECT_EQ(r.width, 0.0);
    EXPECT_EQ(r.height, 0.0);
    // Reading changes the object: keys it did not find are added to it, each with the type asked
    // for here.
    EXPECT_TRUE(object.ParameterExists("_txtAL_font_name", UTP_STRING));
    EXPECT_TRUE(object.ParameterExists("_txtAL_text_box_trc_y", UTP_DOUBLE));
    EXPECT_TRUE(object.ParameterExists("_txtAL_Text", UTP_STRING));
}

// The Part's edge list as one table, on box glyphs whose sizes are known.
TEST_F(TxtLayout, FittingCases) {
    txtTestFont font;
    font.SetTextHeight(7.0);
    // At text height 7 this makes an 'H' 1 wide and 7 high, the numbers the cases below are worked
    // from.
    font.SetGlyph('H', {0.0, 1.0, 1.0, 7.0});
    // fit returns whether the call did what the case expects, so the failing cases negate the
    // result inside it. check then looks at the block that fit left behind.
    struct Case {
        const char* name;
        const char* text;
        std::function<bool(txtBlock&)> fit;
        std::function<void(txtBlock&)> check;
    } cases[] = {
        {"FitAtPoint scales a first line 7 high to 10 and centres it on (50, 20)", "HH",
         [](txtBlock& b) { return b.FitAtPoint(10, {50, 20}, 2); },
         [](txtBlock& b) {
             // The factor is 10/7, so the two letters end up about 2.86 wide with their middle at
             // x = 50. The point's y is the bottom of the text.
             const geBox2 box = b.GetBoundingBox();
             EXPECT_NEAR(box.YLength(), 10.0, 1e-9);
             EXPECT_NEAR(box.MinY, 20.0, 1e-9);
             EXPECT_NEAR(box.Centre().x, 50.0, 1e-9);
         }},
        {"margin kind 1 on 100 x 50 leaves W 80", "HHHHHHHHHHHHHHHHHHHH",
         [](txtBlock& b) { return b.FitIntoBox(geBox2({0, 0}, {100, 50}), txtConstraints(1, 0, 0, 0)); },
         [](txtBlock& b) {
             // A tenth of each side is taken off at both ends, leaving 80 x 40. Twenty letters are
             // 20 wide and 7 high: the width allows a factor of 4 and the height about 5.7, so the
             // width decides.
             const geBox2 box = b.GetBoundingBox();
             EXPECT_NEAR(box.MinX, 10.0, 1e-9);
             EXPECT_NEAR(box.XLength(), 80.0, 1e-9);
             EXPECT_NEAR(box.Centre().y, 25.0, 1e-9);
         }},
        {"margin kind 1 on 100 x 50 leaves H 40", "H",
         [](txtBlock& b) { return b.FitIntoBox(geBox2({0, 0}, {100, 50}), txtConstraints(1, 0, 0, 1)); },
         [](txtBlock& b) {
             // One letter is narrow enough for the height to decide: the factor is 40/7, and the
             // letter is about 5.7 wide.
             const geBox2 box = b.GetBoundingBox();
             EXPECT_NEAR(box.YLength(), 40.0, 1e-9);
             EXPECT_NEAR(box.MaxX, 90.0, 1e-9);  // right text ends at the right margin
         }},
        {"horizontal constraint 2 adds no spacing to one character", "H",
         [](txtBlock& b) { return b.FitIntoBox(geBox2({0, 0}, {100, 7}), txtConstraints(0, 0, 2, 0)); },
         [](txtBlock& b) { EXPECT_NEAR(b.GetBoundingBox().XLength(), 1.0, 1e-9); }},
        {"horizontal constraint 2 spreads letters over W", "HH",
         [](txtBlock& b) { return b.FitIntoBox(geBox2({0, 0}, {100, 7}), txtConstraints(0, 0, 2, 0)); },
         [](txtBlock& b) { EXPECT_NEAR(b.GetBoundingBox().XLength(), 100.0, 1e-9); }},
        {"vertical constraint 1 keeps proportions and spreads the lines over the height", "HH\r\nHH",
         [](txtBlock& b) {
             // Two lines 7 high, 1.5 x 7 apart, need 17.5: the box is twice that.
             return b.FitIntoBox(geBox2({0, 0}, {2, 35}), txtConstraints(0, 1, 0, 0));
         },
         [](txtBlock& b) {
             const geBox2 box = b.GetBoundingBox();
             EXPECT_NEAR(box.XLength(), 2.0, 1e-9);
             EXPECT_NEAR(box.YLength(), 35.0, 1e-9);
             // The letters keep their height of 7. The extra 17.5 goes between the lines, whose
             // distance grows from 10.5 to 28.
             EXPECT_NEAR(b.GetLine(0)->GetHeight(), 7.0, 1e-9);
         }},
        {"vertical constraint 2 stretches the glyphs to the height", "HH\r\nHH",
         [](txtBlock& b) { return b.FitIntoBox(geBox2({0, 0}, {2, 35}), txtConstraints(0, 2, 0, 0)); },
         [](txtBlock& b) {
             const geBox2 box = b.GetBoundingBox();
             EXPECT_NEAR(box.XLength(), 2.0, 1e-9);
             EXPECT_NEAR(box.YLength(), 35.0, 1e-9);
             // The height factor is 35/17.5 = 2, so a letter becomes 14 high while the width stays
             // at 2.
             EXPECT_NEAR(b.GetLine(0)->GetHeight(), 14.0, 1e-9);
         }},
        {"stretched spaces keep a line with a larger share of spaces inside the box", "HHHH HHHH\r\nH H H",
         [](txtBlock& b) { return b.FitIntoBox(geBox2({0, 0}, {100, 20}), txtConstraints(1, 0, 1, 0)); },
         [](txtBlock& b) {
             // One factor for both lines: the second's two spaces bring it to
             // W = 80 exactly, the first stays shorter (the first's own factor
             // would take the second to 148).
             EXPECT_NEAR(b.GetLine(1)->GetLength(), 80.0, 1e-6);
             // The height left is 16 for the 17.5 needed, so a letter is about 0.914 wide. Three
             // letters leave about 77.3 for the second line's two spaces, 38.6 each, and the first
             // line with eight letters and one space comes to about 45.9.
             EXPECT_LT(b.GetLine(0)->GetLength(), 80.0);
             const geBox2 box = b.GetBoundingBox();
             EXPECT_GE(box.MinX, 10.0 - 1e-9);
             EXPECT_LE(box.MaxX, 90.0 + 1e-9);
         }},
        {"a box that is not finite fails", "H",
         [](txtBlock& b) { return !b.FitIntoBox(geBox2({0, 0}, {kInf, 5}), txtConstraints(7, 0, 0, 0)) &&
                                 !b.FitIntoBox(geBox2({0, kNaN}, {5, 5}), txtConstraints(7, 0, 0, 0)); },
         [](txtBlock& b) { EXPECT_NEAR(b.GetLine(0)->GetHeight(), 7.0, 1e-12); }},
        {"a height that is not finite fails", "H",
         [](txtBlock& b) { return !b.FitAtPoint(kInf, {0, 0}, 0) && !b.FitAtPoint(kNaN, {0, 0}, 0); },
         [](txtBlock& b) { EXPECT_NEAR(b.GetLine(0)->GetHeight(), 7.0, 1e-12); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new block for each case, because a fit changes the block. In the failing cases this
        // also lets the check see that a refused fit left the height at 7.
        txtBlock block(c.text, font, 0, 0, {1, 0}, false);
        ASSERT_TRUE(c.fit(block));
        c.check(block);
    }
}

TEST_F(TxtLayout, CreateFromSettingsFitsOrStandsTheTextAndKeepsTheSettings) {
    txtLayoutSettings s;
    s.fontName = "DejaVu Sans";
    s.autoLayout = true;
    // A box without height cannot be fitted into, so creation gives null even though the text and
    // font are usable.
    s.textBox = geBox2({0, 0}, {100, 0});
    EXPECT_EQ(CreateTextFromLayoutSettings(s, "A"), nullptr);  // zero height
    s.textBox = geBox2({0, 0}, {100, 60});
    EXPECT_EQ(CreateTextFromLayoutSettings(s, ""), nullptr);
    auto fitted = CreateTextFromLayoutSettings(s, "Name\r\nPlate");
    ASSERT_NE(fitted, nullptr);
    const geBox2 box = fitted->GetBoundingBox();
    // The margins are a tenth of the 100 wide box, which leaves 10 to 90 for the text.
    EXPECT_GE(box.MinX, 10 - 1e-6);
    EXPECT_LE(box.MaxX, 90 + 1e-6);
    EXPECT_NEAR(box.Centre().y, 30.0, 0.01);
    EXPECT_TRUE(HasTextLayoutSettings(fitted.get()));

    // From here on the height and the anchor place the text, and the box still held in the
    // settings has no say.
    s.autoLayout = false;
    s.height = 5;
    EXPECT_EQ(CreateTextFromLayoutSettings(s, "A"), nullptr);  // no anchor
    s.anchor = {3, 4};
    auto standing = CreateTextFromLayoutSettings(s, "A");
    ASSERT_NE(standing, nullptr);
    EXPECT_NEAR(standing->GetLine(0)->GetHeight(), 5.0, 1e-9);
    // The line's start point lies at the anchor's y, so the anchor sets the baseline and not the
    // bottom of the box around the glyphs.
    EXPECT_NEAR(standing->GetLine(0)->GetStartPoint(standing->PlacementOf(standing->GetLine(0))).y, 4.0, 1e-9);

    // A vertical face runs downwards and stands left of its anchor whatever the justification.
    s.fontName = "@DejaVu Sans";
    s.justification = 2;
    auto vertical = CreateTextFromLayoutSettings(s, "AB");
    ASSERT_NE(vertical, nullptr);
    EXPECT_TRUE(vertical->IsVertical());
    EXPECT_EQ(vertical->GetJustification(), 0);
    // The base curve keeps to the anchor's x while y falls along it, which is what running
    // downwards means here.
    const gePoint2 a = vertical->GetBaseCurve()->GetStartPoint(), b = vertical->GetBaseCurve()->GetEndPoint();
    EXPECT_NEAR(a.x, 3.0, 1e-9);
    EXPECT_NEAR(b.x, 3.0, 1e-9);
    EXPECT_LT(b.y, a.y);
}

#ifdef TP_FONTS_DIR
TEST_F(TxtLayout, SingleLineFontTakesTheSamePath) {
    // Creation looks a single-line font up by name in the shared list, so the folder has to be
    // scanned first.
    ASSERT_TRUE(ScanSingleLineFontFolder(TP_FONTS_DIR, false));
    txtLayoutSettings s;
    s.useTrueType = false;
    s.fontName = "Hershey Roman Simplex";
    s.anchor = {0, 0};
    s.height = 10;
    auto block = CreateTextFromLayoutSettings(s, "Ab");
    // Cleared before the first check that can leave the test, so the list does not stay filled for
    // later tests. The block has been created by then and no longer needs the lookup.
    ClearSingleLineFontList();
    if (!block) TP_SKIP_MISSING() << "shipped single-line fonts not built";
    txtLayoutSettings r;
    std::string text;
    ASSERT_TRUE(ReadTextLayoutSettings(r, block.get(), &text));
    EXPECT_FALSE(r.useTrueType);
    EXPECT_EQ(r.fontName, "Hershey Roman Simplex");
    EXPECT_EQ(text, "Ab");
    EXPECT_NEAR(block->GetLine(0)->GetHeight(), 10.0, 1e-9);
}
#endif

// The source is laid out in a box with two lines. Each part must turn to standing at a point,
// since fitting a single line into the old box again would move and resize it.
TEST_F(TxtLayout, SplitLinesCarrySettingsStandingAtTheirOwnAnchor) {
    txtTestFont font;
    txtBlock source("AB\r\nCD", font, 0, 0, {1, 0}, false);
    source.SetJustification(2);
    txtLayoutSettings s;
    s.fontName = "Test";
    s.autoLayout = true;
    s.textBox = geBox2({0, 0}, {50, 50});
    WriteTextLayoutSettings(s, &source, "AB\r\nCD");
    auto parts = source.SplitIntoLines();
    ASSERT_NE(parts, nullptr);
    ASSERT_EQ(parts->GetCount(), 2);
    const char* texts[] = {"AB", "CD"};
    int i = 0;
    for (auto pos = parts->GetHeadPosition(); pos;) {
        // GetNext also moves pos on to the following element, so it may be called only once per
        // round.
        auto* part = dynamic_cast<txtBlock*>(parts->GetNext(pos));
        ASSERT_NE(part, nullptr);
        txtLayoutSettings r;
        std::string text;
        ASSERT_TRUE(ReadTextLayoutSettings(r, part, &text));
        EXPECT_FALSE(r.autoLayout);
        EXPECT_EQ(text, texts[i]);
        const txtLine* own = part->GetLine(0);
        const txtLine* was = source.GetLine(i);
        // The expected anchor is worked out from the source line with the source's own placement,
        // so the part must stay where its line stood before the split.
        const gePoint2 anchor = was->GetAnchorPoint(source.PlacementOf(was));
        EXPECT_NEAR(r.anchor.x, anchor.x, 1e-9);
        EXPECT_NEAR(r.anchor.y, anchor.y, 1e-9);
        EXPECT_DOUBLE_EQ(r.height, own->GetNominalHeight());
        // The box is carried along in the settings even though autoLayout is now off.
        EXPECT_EQ(r.textBox.MaxX, 50);
        ++i;
    }
}

TEST(TxtConstraintsStored, GoldenBytesAndWrongVersions) {
    // Builds the stored form: version, vertical and horizontal constraint, justification and
    // margin kind, then four margins. A margin is a version byte, the value and a flag for
    // absolute values. The two parameters let either version be spoiled on its own.
    auto bytes = [](std::int32_t version, std::uint8_t valueVersion) {
        ByteWriter w;
        w.newClass("txtConstraints").i32(version).i32(1).i32(2).i32(3).i32(1);
        for (int i = 0; i < 4; ++i) w.u8(valueVersion).f64(0.1).u8(0);
        return w.b;
    };
    const auto good = bytes(1, 1);
    EXPECT_EQ(StoreBytes([](arArchive& ar) {
                  const txtConstraints c(1, 1, 2, 3);
                  ar.WriteObject(&c);
              }),
              good);
    arArchive reader{std::span<const std::uint8_t>(good)};
    auto c = reader.ReadObjectAs<txtConstraints>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->justification, 3);
    EXPECT_FALSE(c->topMargin.absolute);
    // The margin is a share and not an absolute length, so 0.1 of 50 gives 5.
    EXPECT_NEAR(c->topMargin.Resolve(50), 5.0, 1e-12);
    auto read = [](arArchive& ar) { ar.ReadObjectAs<txtConstraints>(); };
    EXPECT_EQ(LoadError(bytes(2, 1), read), "txtConstraints::Serialize - wrong version");
    EXPECT_EQ(LoadError(bytes(1, 0), read), "txtConstraintValue::Serialize - wrong version");
    auto notFinite = good;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A stored margin takes 1 + 8 + 1 bytes, so the last value begins nine bytes before the end,
    // just ahead of its flag.
    std::memcpy(notFinite.data() + notFinite.size() - 9, &nan, sizeof nan);
    EXPECT_EQ(LoadError(notFinite, read), "txtConstraints::Serialize - invalid value");
    // Kind 7 resolves to no margin at all, whatever the length.
    EXPECT_EQ(txtConstraints(7, 0, 0, 0).leftMargin.Resolve(100), 0.0);
    EXPECT_EQ(txtConstraints().marginKind, -1);
}

}  // namespace unity_txtLayoutTest
