// The document's stored rotary settings and which material drawable it shows.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "dcDocumentTestSupport.h"
#include "mcDrawableMaterialBlock.h"

namespace unity_CorvaneCadDocRotaryTest {

namespace {

// The material block belongs to the application and not to a document, so each test sets it up
// before it builds its document.
class DocumentRotaryTest : public dcTest::DocumentTest {
protected:
    // 300 x 100 x 25 in the given units.
    static void SetupBlock(bool inMM) {
        GetAppMaterialBlock().Setup(inMM, 300, 100, 25, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
    }
};

// Stored settings as a file may hold them, and what GetRotaryWrapParameters
// answers for them in a job of the given units.
TEST_F(DocumentRotaryTest, StoredSettingsTable) {
    // The expected diameter is in the units of the job, not in the stored ones. Both expected
    // values are ignored when rotary is false.
    struct Case {
        const char* what;
        bool jobInMM;
        int axis;
        double diameter;
        bool storedInMM;
        bool rotary;
        double expectedDiameter;
        bool expectedWrapX;
    };
    const double nan = std::nan("");
    // Worked numbers: 2 in x 25.4 = 50.8 mm, 300 / pi is about 95.49 and 100 / pi about 31.83. The
    // value 1e308 is finite as stored, but times 25.4 it passes the largest double, about 1.8e308,
    // so the check for a usable diameter has to come after the conversion.
    const std::vector<Case> cases = {
        {"axis 1 as stored", true, 1, 80, true, true, 80, true},
        {"millimetres read into inches", false, 2, 100, true, true, 3.937007874, false},
        {"inches read into millimetres", true, 1, 2, false, true, 50.8, true},
        {"no diameter, X wraps: X extent over pi", true, 1, 0, true, true, 300 / std::numbers::pi, true},
        // The circumference of a Y-wrapped job is its Y extent.
        {"no diameter, Y wraps: Y extent over pi", true, 2, 0, true, true, 100 / std::numbers::pi, false},
        {"not a number: from the material", true, 2, nan, true, true, 100 / std::numbers::pi, false},
        {"infinite: from the material", true, 1, INFINITY, true, true, 300 / std::numbers::pi, true},
        {"overflowing its conversion: from the material", true, 1, 1e308, false, true, 300 / std::numbers::pi,
         true},
        {"axis 3 is no stored setting", true, 3, 80, true, false, 0, false},
        {"axis 0 is no stored setting", true, 0, 80, true, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetupBlock(c.jobInMM);
        // A new document for each case, so that no setting stored or created by the case before is
        // still there.
        CorvaneCadDoc doc;
        doc.SetInt("WrapAxis", c.axis);
        doc.SetDouble("WrapDiameter", c.diameter);
        doc.SetBool("WrapInMM", c.storedInMM);
        // Stored settings make the job rotary without switching the wrap mode on.
        EXPECT_FALSE(IsRotaryWrapOn());
        EXPECT_EQ(doc.IsRotaryJob(), c.rotary);
        // The starting values differ from what a rotary case expects of the diameter and the two
        // flags tested for true, so an output left unwritten shows up.
        double diameter = -1;
        bool zOnSurface = false, wrapX = false, userCanChange = false;
        EXPECT_EQ(doc.GetRotaryWrapParameters(&diameter, &zOnSurface, &wrapX, &userCanChange), c.rotary);
        if (!c.rotary) continue;
        // 100 / 25.4 is about 1.6e-11 more than the 3.937007874 in the table, so at this tolerance
        // the case fits a conversion by the rounded factor 0.03937007874 and not a division by
        // 25.4.
        EXPECT_NEAR(diameter, c.expectedDiameter, 1e-12);
        EXPECT_EQ(wrapX, c.expectedWrapX);
        EXPECT_TRUE(zOnSurface);  // missing: created with their defaults
        EXPECT_TRUE(userCanChange);
        EXPECT_TRUE(doc.ParameterExists("WrapZOnSurface", UTP_BOOL));
    }
}

TEST_F(DocumentRotaryTest, SetAndClearKeepTheOtherSettings) {
    SetupBlock(true);
    CorvaneCadDoc doc;
    // X is not wrapped, which is stored as axis 2; the units stored are those of the job, here
    // millimetres.
    doc.SetRotaryWrap(60, false, false, false);
    EXPECT_EQ(doc.GetInt("WrapAxis", -1), 2);
    EXPECT_TRUE(doc.GetBool("WrapInMM", false));
    // A diameter of 0 clears the wrap by storing axis 0. The other arguments are then ignored: the
    // diameter stays 60 and the surface flag stays false although this call passes true.
    doc.SetRotaryWrap(0, true, true, true);
    EXPECT_EQ(doc.GetInt("WrapAxis", -1), 0);
    EXPECT_EQ(doc.GetDouble("WrapDiameter", 0), 60.0);
    EXPECT_FALSE(doc.GetBool("WrapZOnSurface", true));
    EXPECT_FALSE(doc.IsRotaryJob());
    double d = 0;
    bool z = false, x = false, u = false;
    // For a job that is not rotary the last output may be null, and the answer is the same.
    EXPECT_FALSE(doc.GetRotaryWrapParameters(&d, &z, &x, nullptr));
    EXPECT_FALSE(doc.GetRotaryWrapParameters(&d, &z, &x, &u));
}

// Without a stored setting, a rotary job takes the cylinder the wrapped drawable shows.
TEST_F(DocumentRotaryTest, WithoutStoredSettingTheDrawableDecides) {
    SetupBlock(true);
    CorvaneCadDoc doc;
    ASSERT_TRUE(SetRotaryWrapMode(1, GetAppMaterialBlock(), 0.0));
    double diameter = 0;
    // Each flag starts as the opposite of what is expected, so the call has to write all three.
    bool zOnSurface = true, wrapX = true, userCanChange = false;
    ASSERT_TRUE(doc.GetRotaryWrapParameters(&diameter, &zOnSurface, &wrapX, &userCanChange));
    // T is the block's thickness of 25, so 2 x 25 = 50. The extent over pi used for a stored axis
    // without a diameter plays no part here.
    EXPECT_DOUBLE_EQ(diameter, 50.0);  // kind 2 drawable: 2 T
    EXPECT_FALSE(wrapX);
    EXPECT_FALSE(zOnSurface);
    EXPECT_TRUE(userCanChange);
}

TEST_F(DocumentRotaryTest, WrapDisplayShowsTheDrawableOfTheJob) {
    SetupBlock(true);
    CorvaneCadDoc doc;
    doc.UpdateMaterialBlockDrawables(true, false);
    EXPECT_TRUE(doc.GetFlatMaterialDrawable()->IsVisible());
    EXPECT_TRUE(doc.IsMaterialBlockShown());

    ASSERT_TRUE(SetRotaryWrapMode(1, GetAppMaterialBlock(), 0.0));
    // Called after the mode has changed, because the update picks the drawable from the mode in
    // force at that moment.
    doc.UpdateRotaryWrapDisplay();
    EXPECT_FALSE(doc.GetFlatMaterialDrawable()->IsVisible());
    EXPECT_TRUE(doc.GetWrappedMaterialDrawable()->IsVisible());
    EXPECT_EQ(doc.GetWrappedMaterialDrawable()->WrapKind, 1);
    EXPECT_TRUE(IsRotaryWrapOn());
    // The block counts as shown whichever of the two drawables is the visible one.
    EXPECT_TRUE(doc.IsMaterialBlockShown());

    ResetRotaryWrap();
    doc.UpdateRotaryWrapDisplay();
    EXPECT_TRUE(doc.GetFlatMaterialDrawable()->IsVisible());
    EXPECT_FALSE(doc.GetWrappedMaterialDrawable()->IsVisible());
}

// Editing a wrapped toolpath switches wrapping off through the toolpath document.
TEST_F(DocumentRotaryTest, WrappingSwitchedOffForAnEditShowsTheFlatBlockAgain) {
    SetupBlock(true);
    CorvaneCadDoc doc;
    doc.UpdateMaterialBlockDrawables(true, false);
    ASSERT_TRUE(SetRotaryWrapMode(1, GetAppMaterialBlock(), 0.0));
    doc.UpdateRotaryWrapDisplay();
    ASSERT_TRUE(doc.GetWrappedMaterialDrawable()->IsVisible());
    ResetRotaryWrap();
    ASSERT_EQ(GetToolpathDocument(), &doc);
    // No display update is called here: the notice through the toolpath document's interface has
    // to bring the flat block back. The assertion above makes sure that this interface is the
    // document under test.
    GetToolpathDocument()->RotaryWrappingSwitchedOff();
    EXPECT_TRUE(doc.GetFlatMaterialDrawable()->IsVisible());
    EXPECT_FALSE(doc.GetWrappedMaterialDrawable()->IsVisible());
}

TEST_F(DocumentRotaryTest, ToggleCommandTwiceOnAFlatJob) {
    SetupBlock(true);
    CorvaneCadDoc doc;
    doc.UpdateMaterialBlockDrawables(true, false);
    bool enabled = true, checked = true;
    // With false as the first argument the command is disabled; the later calls pass true and read
    // the check mark as well.
    doc.OnUpdateToggleMaterialBlock(false, enabled, checked);
    EXPECT_FALSE(enabled);
    doc.OnToggleMaterialBlock();
    doc.OnUpdateToggleMaterialBlock(true, enabled, checked);
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(checked);
    // The second toggle has to bring back the flat drawable and leave the wrapped one hidden,
    // since the job is flat.
    doc.OnToggleMaterialBlock();
    EXPECT_TRUE(doc.GetFlatMaterialDrawable()->IsVisible());
    EXPECT_FALSE(doc.GetWrappedMaterialDrawable()->IsVisible());
    doc.OnUpdateToggleMaterialBlock(true, enabled, checked);
    EXPECT_TRUE(checked);
}

}  // namespace

}  // namespace unity_CorvaneCadDocRotaryTest
