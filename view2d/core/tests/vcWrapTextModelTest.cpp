// The wrap text model on a real document: the slider's scale map and the
// letter factor, one undo step per Apply with an immediate second Apply
// replacing the first, the selections and values that refuse Apply, and the
// kept-size message.
#include <gtest/gtest.h>

#include <limits>

#include "../../../geometry/tests/geTestShapes.h"
#include "../../../text/tests/txtTestFont.h"
#include "rsStringTable.h"
#include "tpTestSupport.h"
#include "txtBlock.h"
#include "vcSelectToolTestSupport.h"
#include "vcWrapTextModel.h"

namespace unity_vcWrapTextModelTest {

namespace {

class WrapTextTest : public vcSelectToolTestSupport::SelectToolTest {
protected:
    void SetUp() override {
        SelectToolTest::SetUp();
        // These values are static and outlive a model, so they are reset both before and after
        // each test; one test below turns KeepSize off and must not pass that on.
        vcWrapTextModel::ResetProcessValues();
    }
    void TearDown() override {
        vcWrapTextModel::ResetProcessValues();
        SelectToolTest::TearDown();
    }
    vcCadLayer& Layer() { return *doc->GetCadLayerManager().GetActiveLayer(); }
    txtBlock* AddText(const char* text) {
        static txtTestFont font;  // outlives the documents' blocks
        auto* block = new txtBlock(text, font, 10, 10, {1, 0}, false);
        Layer().AddObject(block, true);
        return block;
    }
    vcCadContour* AddLine(gePoint2 a, gePoint2 b) {
        auto* c = new vcCadContour(tp::testing::MakeCheckedPolyline({a, b}, 0.001));
        Layer().AddObject(c, true);
        return c;
    }
    // Objects are added in the order given, so a test can pick the same pair in another order and
    // get a new selection.
    void Select(std::initializer_list<vcCadObject*> objects) {
        Sel().Clear();
        for (vcCadObject* o : objects) Sel().Add(o, true, false);
    }
    int UndoCount() { return doc->GetUndoManager()->GetUndoCount(); }
};

}  // namespace

// The expected values lie on two straight lines that meet at the middle mark, 25, where the scale
// is 1. Below it a step is worth 0.02, so 10 gives 0.5 + 10 * 0.02 = 0.7. Above it a step is worth
// 2/75, so 40 gives 1 + 15 * 2/75 = 1.4. Positions outside 0 to 100 are held at the ends.
TEST(WrapTextScale, SliderMapAndLetterFactor) {
    struct Case {
        int slider;
        double scale;
    };
    for (const Case& c : {Case{0, 0.5}, {10, 0.7}, {25, 1.0}, {40, 1.4}, {100, 3.0}, {-5, 0.5}, {500, 3.0}}) {
        SCOPED_TRACE(c.slider);
        EXPECT_NEAR(vcWrapTextModel::ScaleFromSlider(c.slider), c.scale, 1e-12);
    }
    // Back to a position: truncated, kept within the slider, the middle mark for
    // what is not a number.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Scale 0.75 falls at 12.5 and 2.0 at 62.5; both lose the half, which is what shows truncation
    // and not rounding.
    for (const Case& c : {Case{0, 0.5}, {12, 0.75}, {25, 1.0}, {62, 2.0}, {100, 3.0}, {0, 0.1}, {100, 9.0}, {25, nan}}) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(vcWrapTextModel::SliderFromScale(c.scale), c.slider);
    }
    // Below 1 the letter factor is 1 - (s + 1) / 10, above 1 + (s - 1) / 10.
    for (auto [scale, letter] : {std::pair{0.5, 0.85}, {0.999999, 0.8}, {1.4, 1.04}, {3.0, 1.2}}) {
        SCOPED_TRACE(scale);
        // The factor jumps at 1: just below it is near 0.8, not near 1. Scale 0.999999 gives
        // 0.8000001, so the tolerance has to be wider than 1e-7.
        EXPECT_NEAR(vcWrapTextModel::LetterFactor(scale), letter, 1e-6);
    }
}

TEST_F(WrapTextTest, TwoAppliesThenOneUndoGiveTheBytesBeforeTheFirst) {
    txtBlock* text = AddText("Sign");
    vcCadContour* line = AddLine({0, 0}, {80, 0});
    Select({text, line});
    vcWrapTextModel model;
    ASSERT_TRUE(model.ControlsEnabled());
    // Taken once the text and line are in the layer, as this is the state the single undo at the
    // end must bring back.
    const auto before = dcTest::DocumentLayerBytes(*doc);
    const int undo = UndoCount();

    model.SetScaleSlider(100);
    model.distance = 2.0;
    ASSERT_TRUE(model.Apply());
    EXPECT_TRUE(text->IsOnCurve());
    const auto first = dcTest::DocumentLayerBytes(*doc);
    EXPECT_NE(first, before);
    EXPECT_FALSE(IsNilUuid(model.GetLastWrap()));

    // Another position makes the second result differ from the first, so the byte comparison below
    // can tell a real second Apply from one that did nothing.
    model.position = 4;
    ASSERT_TRUE(model.Apply());
    EXPECT_EQ(UndoCount(), undo + 1);  // the second replaced the first
    EXPECT_DOUBLE_EQ(model.scale, 3.0);  // kept through the undo's selection change
    EXPECT_NE(dcTest::DocumentLayerBytes(*doc), first);
    // One text block in the layer shows that the second result took the place of the first and was
    // not added beside it.
    int texts = 0;
    Layer().GetObjects().ForEach([&](vcCadObject* o) { texts += dynamic_cast<txtBlock*>(o) != nullptr; });
    EXPECT_EQ(texts, 1);

    ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
    EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), before);
}

TEST_F(WrapTextTest, ChangingTheSelectionBetweenAppliesKeepsBothResults) {
    txtBlock* text = AddText("Sign");
    vcCadContour* line = AddLine({0, 0}, {80, 0});
    Select({text, line});
    vcWrapTextModel model;
    const int undo = UndoCount();
    // Slider 40 sets the scale to 1.4, so the 1.0 found after the new selection can only come from
    // a reset.
    model.SetScaleSlider(40);
    ASSERT_TRUE(model.Apply());
    Select({line, text});  // a new selection: scale and last wrap forgotten
    EXPECT_TRUE(IsNilUuid(model.GetLastWrap()));
    EXPECT_DOUBLE_EQ(model.scale, 1.0);
    ASSERT_TRUE(model.Apply());
    // With the last wrap forgotten the second Apply has nothing to replace and adds its own undo
    // step, unlike in the test above.
    EXPECT_EQ(UndoCount(), undo + 2);
}

TEST_F(WrapTextTest, SelectionsAndValuesThatRefuseApply) {
    txtBlock* one = AddText("One");
    txtBlock* two = AddText("Two\nlines");
    vcCadContour* line = AddLine({0, 0}, {80, 0});
    vcCadContour* other = AddLine({0, 5}, {80, 5});
    vcWrapTextModel model;
    const auto before = dcTest::DocumentLayerBytes(*doc);
    struct Case {
        const char* what;
        std::vector<vcCadObject*> selection;
    };
    // Apply wants exactly one single-line text and one vector; each case breaks one part of that.
    const Case cases[] = {{"two-line text", {two, line}},
                          {"text alone", {one}},
                          {"two vectors", {line, other}},
                          {"three objects", {one, line, other}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sel().Clear();
        for (vcCadObject* o : c.selection) Sel().Add(o, true, false);
        EXPECT_FALSE(model.ControlsEnabled());
        EXPECT_FALSE(model.Apply());
    }
    // A valid pair is selected again, so the refusals below come from the numbers alone.
    Select({one, line});
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (auto [distance, scale] : {std::pair{nan, 1.0}, {inf, 1.0}, {0.0, nan}, {0.0, inf}}) {
        SCOPED_TRACE(testing::Message() << distance << " " << scale);
        // The fields are written directly because the slider limits its range and could not
        // deliver a value that is not finite.
        model.distance = distance;
        model.scale = scale;
        EXPECT_FALSE(model.ControlsEnabled());
        EXPECT_FALSE(model.Apply());
    }
    EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), before);
    // A refused Apply must not leave an empty undo step behind, and it refuses without a message.
    EXPECT_EQ(UndoCount(), 0);
    EXPECT_TRUE(appShell.Messages().empty());
}

TEST_F(WrapTextTest, AKeptSizeTextLongerThanTheVectorShowsTheMessageAndChangesNothing) {
    txtBlock* text = AddText("Much too long");
    vcCadContour* line = AddLine({0, 0}, {3, 0});
    Select({text, line});
    vcWrapTextModel model;
    // The fraction has no use while the text keeps its own size.
    EXPECT_FALSE(model.FractionEnabled());
    const auto before = dcTest::DocumentLayerBytes(*doc);
    EXPECT_FALSE(model.Apply());
    // The size is asserted and not just expected, because the next line indexes the list.
    ASSERT_EQ(appShell.Messages().size(), 1u);
    EXPECT_EQ(appShell.Messages()[0].text, rsGetString(kWrapTextTooLongMessage));
    EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), before);

    // Fitted to a fraction of the vector instead, it goes on.
    vcWrapTextModel::KeepSize() = false;
    // KeepSize is static, yet the existing model follows the change at once, with no new
    // selection.
    EXPECT_TRUE(model.FractionEnabled());
    model.fraction = 50;
    EXPECT_EQ(model.FractionText(), "50%");
    ASSERT_TRUE(model.Apply());
    // The bound is the whole vector, 3 units, which is looser than the 50% asked for.
    EXPECT_LE(text->GetMaxLineLength(), 3.0);
}

}  // namespace unity_vcWrapTextModelTest
