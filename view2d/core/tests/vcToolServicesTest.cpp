// The services every tool shares: nudge steps, the status-bar position, the
// cursor label and snapping with length steps and the tool's own hints.
#include "vcToolServices.h"

#include <gtest/gtest.h>

#include "../../../document/tests/dcDocumentTestSupport.h"
#include "vcGuideLine.h"
#include "vcSnapManager.h"
#include "vcViewWindow.h"

namespace unity_vcToolServicesTest {

namespace {

// Exercises the helpers that tools call while the mouse moves, using a real view over a recording
// window or a plain pixel buffer so the effects can be read back. A vcToolFeedback carries state
// from one call to the next: the label on show and whether snapping is on. Snap settings live in
// one process-wide vcSnapManager, so the fixture resets it before and after each test, or a
// changed setting would leak into the next. HintTool supplies a tool's own hint that can be
// switched on partway through a test.
class ToolServicesTest : public dcTest::DocumentTest {
protected:
    void SetUp() override {
        dcTest::DocumentTest::SetUp();
        vcSnapManager::ResetForTests();
    }
    void TearDown() override {
        vcSnapManager::ResetForTests();
        dcTest::DocumentTest::TearDown();
    }
};

// A tool whose own horizontal hint fixes y = 7.
class HintTool : public vcCadTool {
public:
    using vcCadTool::vcCadTool;
    bool SnapToOwnHorizontal(vcCadView*, const gePoint2& cursor, gePoint2& out) override {
        if (!hint) return false;
        out = {cursor.x, 7.0};
        return true;
    }
    bool hint = false;
};

}  // namespace

// The plain arrow step of 0.4 units grows fivefold with Shift, to 2.0, and shrinks to a fifth with
// Ctrl, to 0.08. Up is positive y, and a key that is no arrow, such as 0x41, gives a zero vector
// even with Shift down.
TEST(ToolServices, NudgeStepsAtScaleTen) {
    vcRecordingWindow window;
    vcDesignView view(&window);
    struct Case {
        unsigned key;
        bool shift, ctrl;
        double x, y;
    } cases[] = {
        {0x25, false, false, -0.4, 0}, {0x26, true, false, 0, 2.0}, {0x27, false, true, 0.08, 0},
        {0x28, false, false, 0, -0.4}, {0x41, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const gePoint2 v = vcGetNudgeVector(c.key, view, c.shift, c.ctrl);
        EXPECT_NEAR(v.x, c.x, 1e-12);
        EXPECT_NEAR(v.y, c.y, 1e-12);
    }
}

TEST_F(ToolServicesTest, StatusPaneAndCursorLabel) {
    vcShowPositionInStatusBar({1.5, -20.25});
    ASSERT_FALSE(appShell.PaneTexts().empty());
    // Each number is right-aligned in eight characters with four decimals, and the text ends in a
    // blank.
    EXPECT_EQ(appShell.PaneTexts().back(), (std::pair<int, std::string>{1, "X:  1.5000 Y:-20.2500 "}));

    std::vector<std::uint32_t> px(200 * 100, 0xFF123456u);
    const std::vector<std::uint32_t> before = px;
    vcPixelRaster raster(px.data(), 200, 100, 200);
    vcRecordingWindow window;
    vcDesignView view(&window);
    view.SetClientSize(200, 100);
    view.SetWindowTarget(&raster);
    vcToolFeedback fb;
    vcShowCursorLabel(view, fb, {20, 20}, gePoint2());  // invalid point: no label
    EXPECT_FALSE(fb.labelShown);
    vcShowCursorLabel(view, fb, {20, 20}, {1.5, 2});
    ASSERT_TRUE(fb.labelShown);
    EXPECT_EQ(fb.label.rect.left, 28);  // the offsets less the label's 2-pixel frame
    EXPECT_EQ(fb.label.rect.bottom - fb.label.rect.top, 2 * 14 + 4);  // two lines
    // Erasing must put back the pixels the label covered, so the whole buffer is compared with the
    // copy taken before drawing.
    vcEraseCursorLabel(view, fb);
    EXPECT_TRUE(px == before);
    vcSnapManager::Get().Settings().dispCursorText = false;
    vcShowCursorLabel(view, fb, {20, 20}, {1.5, 2});
    EXPECT_FALSE(fb.labelShown);
}

TEST_F(ToolServicesTest, SnapPointRoundsLengthsAndMeetsHints) {
    CorvaneCadDoc doc;
    vcRecordingWindow window;
    vcDesignView view(&window);
    view.SetDocument(&doc);
    view.SetClientSize(400, 300);
    view.SetScale(15.0);  // 3 pixels are 0.2 units: length steps of 1
    doc.GetGuideLineManager()->AddGuide(std::make_unique<vcGuideLine>(0.0, 5.0, 0.0));
    HintTool tool("hint", &doc);
    vcToolFeedback fb;
    gePoint2 out;
    int cursor = 0;
    const gePoint2 reference{1.0, 0.0};
    ASSERT_TRUE(vcSnapPoint(view, tool, fb, false, {13.3, 5.1}, out, cursor, reference));
    EXPECT_NEAR(out.x, 13.0, 1e-12);  // 12.3 from the reference, cut to 12
    EXPECT_NEAR(out.y, 5.0, 1e-12);
    EXPECT_FALSE(vcSnapPoint(view, tool, fb, true, {13.3, 5.1}, out, cursor, reference));  // Shift
    // The tool's horizontal hint meets a vertical guide: their crossing.
    doc.GetGuideLineManager()->AddGuide(std::make_unique<vcGuideLine>(30.0, 0.0, 90.0));
    tool.hint = true;
    // An invalid reference leaves no length to round, so x comes from the guide and y from the
    // hint, each 0.1 units from the cursor.
    ASSERT_TRUE(vcSnapPoint(view, tool, fb, false, {30.1, 7.1}, out, cursor, gePoint2()));
    EXPECT_NEAR(out.x, 30.0, 1e-9);
    EXPECT_NEAR(out.y, 7.0, 1e-9);
    EXPECT_EQ(cursor, kSnapCursorIntersection);
    // The same query snapped at the start of the test; the switch must win although the guides and
    // the hint are still there.
    fb.snapEnabled = false;
    EXPECT_FALSE(vcSnapPoint(view, tool, fb, false, {13.3, 5.1}, out, cursor, reference));
    view.SetDocument(nullptr);
}

}  // namespace unity_vcToolServicesTest
