// The bitmap fade's slider rule and the guide dialog's moves and copies on a
// real document.
#include "uiPropertyDialogRules.h"

#include <gtest/gtest.h>

#include <limits>

#include "rsStringTable.h"
#include "uiLayerTestSupport.h"
#include "vcGuideLine.h"

namespace unity_uiPropertyDialogRulesTest {

namespace {

// The dialog model keeps values that outlive a single model, such as the spacing. They are reset
// before and after each test, so that no test depends on the order in which the tests run.
class GuideDialogTest : public uiLayerTest::LayerDocumentTest {
protected:
    void SetUp() override {
        LayerDocumentTest::SetUp();
        uiGuideDialogModel::ResetShared();
    }
    void TearDown() override {
        uiGuideDialogModel::ResetShared();
        LayerDocumentTest::TearDown();
    }
    vcGuideLine* AddVertical(double x) {
        // The document takes ownership and the returned pointer is borrowed. An angle of 90 makes
        // the guide vertical, which is what VerticalXs selects by.
        return doc->AddGuideLine(std::make_unique<vcGuideLine>(x, 0.0, 90.0), nullptr, false);
    }
    // The x of every vertical guide, in the manager's order.
    std::vector<double> VerticalXs() {
        std::vector<double> out;
        for (const auto& g : *doc->GetGuideLineManager())
            if (g->GetKind() == vcGuideKind::Vertical) out.push_back(g->GetPoint().x);
        return out;
    }
};

}  // namespace

TEST(FadeRule, PercentAndLevelConvertByTruncation) {
    struct Case {
        int level, percent;
    };
    // Level 230 is 100 percent: 229 * 100 / 230 = 99.6 is cut to 99. Levels outside the range are
    // limited, 255 to 100 and -5 to 0.
    for (const Case& c : {Case{115, 50}, Case{230, 100}, Case{0, 0}, Case{255, 100}, Case{-5, 0}, Case{229, 99}}) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(FadePercentFromLevel(c.level), c.percent);
    }
    // Truncation also applies in this direction: 52 * 230 / 100 = 119.6 gives 119. Converting 119
    // back gives 51, so a round trip can lose one percent.
    for (const Case& c : {Case{119, 52}, Case{121, 53}, Case{230, 100}, Case{0, 0}, Case{115, 50}}) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(FadeLevelFromPercent(c.percent), c.level);
    }
}

TEST_F(GuideDialogTest, SpacedCopiesGoFromTheGuideAndCopiesStayWithinRange) {
    vcGuideLine* guide = AddVertical(10);
    uiGuideDialogModel model(doc.get(), nullptr, guide);
    uiGuideControls c = model.Load();
    EXPECT_EQ(c.position, 10);
    EXPECT_FALSE(model.AreCopiesEnabled());
    model.ChooseMode(c, uiGuideCopyMode::Spacing);
    EXPECT_EQ(c.value, 1.0);  // the shared spacing
    c.value = 5;
    c.copies = 3;
    // 0 means that no message was needed. Three copies at a spacing of 5 from the guide at 10
    // stand at 15, 20 and 25.
    EXPECT_EQ(model.Copy(c), 0u);
    EXPECT_EQ(VerticalXs(), (std::vector<double>{10, 15, 20, 25}));
    EXPECT_EQ(guide->GetPoint().x, 10);  // the edited guide stays

    // Read writes the limited number back into the controls; the range is 1 to 999.
    for (const auto& [typed, read] : {std::pair{0, 1}, std::pair{1000, 999}, std::pair{-4, 1}}) {
        c.copies = typed;
        model.Read(c);
        EXPECT_EQ(c.copies, read);
    }
    // The last Read left 1, so one step up gives 2. Of the two steps down the second has no
    // effect, because 1 is the lowest number.
    model.Spin(c, true);
    EXPECT_EQ(c.copies, 2);
    model.Spin(c, false);
    model.Spin(c, false);
    EXPECT_EQ(c.copies, 1);
    // A second dialog starts with the run's number of copies and spacing.
    uiGuideDialogModel next(doc.get(), nullptr, guide);
    uiGuideControls n = next.Load();
    next.ChooseMode(n, uiGuideCopyMode::Spacing);
    // The 1 is what the last spin left, not the 3 used for the copies.
    EXPECT_EQ(n.copies, 1);
    EXPECT_EQ(n.value, 5);
}

TEST_F(GuideDialogTest, ZeroSpacingShowsTheMessageAndMakesNothing) {
    uiGuideDialogModel model(doc.get(), nullptr, AddVertical(10));
    uiGuideControls c = model.Load();
    model.ChooseMode(c, uiGuideCopyMode::Spacing);
    c.value = 0;
    // The number returned is also that of the message shown, and no guide is added.
    EXPECT_EQ(model.Copy(c), 511u);
    EXPECT_EQ(VerticalXs(), (std::vector<double>{10}));
    ASSERT_EQ(appShell.Messages().size(), 1u);
    EXPECT_EQ(appShell.Messages()[0].text, rsGetString(511));
}

TEST_F(GuideDialogTest, AbsoluteCopiesGoOnFromTheLastCopy) {
    uiGuideDialogModel model(doc.get(), nullptr, AddVertical(10));
    uiGuideControls c = model.Load();
    c.value = 10.0005;  // within 0.001 of the guide: nothing
    model.Copy(c);
    EXPECT_EQ(VerticalXs(), (std::vector<double>{10}));
    // No mode was chosen after Load, so the value is a position and not a distance: the copy lands
    // at 12, not at 22.
    c.value = 12;
    model.Copy(c);
    // The model moves on to the copy it made, so the next distance is measured from 12. The guide
    // at 10 stays where it is.
    EXPECT_EQ(model.GetStartPosition(), 12);
    c.value = 14;
    model.Copy(c);
    EXPECT_EQ(VerticalXs(), (std::vector<double>{10, 12, 14}));
    EXPECT_EQ(model.GetGuide()->GetPoint().x, 14);
}

TEST_F(GuideDialogTest, MoveNeedsAPositionPastTheToleranceAndLocks) {
    vcGuideLine* guide = AddVertical(10);
    uiGuideDialogModel model(doc.get(), nullptr, guide);
    uiGuideControls c = model.Load();
    // The difference must be greater than 0.001 in either direction: 10.001 is still too close,
    // 10.0011 is enough, and 9.99 counts although it lies below.
    for (const auto& [typed, enabled] : {std::pair{10.0005, false}, std::pair{10.001, false},
                                         std::pair{10.0011, true}, std::pair{9.99, true}}) {
        c.position = typed;
        model.Read(c);
        EXPECT_EQ(model.IsMoveEnabled(), enabled) << typed;
    }
    c.position = std::numeric_limits<double>::infinity();  // never moves a guide to infinity
    model.Read(c);
    EXPECT_EQ(c.position, 0);
    c.position = 30;
    c.locked = true;
    model.Move(c);
    EXPECT_EQ(guide->GetPoint().x, 30);
    EXPECT_TRUE(guide->IsLocked());
    // The guide now stands at the typed position, so there is no distance left to move.
    EXPECT_FALSE(model.IsMoveEnabled());
    EXPECT_EQ(c.value, 30);  // the copy target follows

    // The guide is locked at this point, and deleting it from the dialog works all the same.
    EXPECT_TRUE(model.Delete());
    EXPECT_EQ(doc->GetGuideLineManager()->GetCount(), 0);
}

}  // namespace unity_uiPropertyDialogRulesTest
