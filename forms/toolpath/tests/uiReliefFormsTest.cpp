// The 3D finishing form, offscreen, driven by control id: its record reaches
// the controls and comes back from them, the clearing rows it shares with the
// pocket and V-carving forms among them.
#include <QAbstractButton>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "CCalcEdit.h"
#include "uiFinishMachineForm.h"
#include "uiToolpathFormWindowTest.h"

namespace unity_uiReliefFormsTest {

namespace {

using uiToolpathFormWindowTest::Control;
using uiToolpathFormWindowTest::Type;

using ReliefFormsTest = uiToolpathFormWindowTest::FormWindowTest;

TEST_F(ReliefFormsTest, TheFinishingFormShowsItsRecordAndReadsTheEditedControlsBack) {
    OpenDocument();
    uiFinishMachineForm form(false);
    mcPocketParameterData& rec = form.FinishModel().record;
    rec.CutDirection = 1;
    rec.DoRasterClearance = true;
    rec.RasterAngle = 30;
    rec.DoRamping = true;
    rec.RampDistance = 7;
    rec.Allowance = -2;
    form.DoDataExchange(false);
    EXPECT_TRUE(Control<QAbstractButton>(&form, 1195)->isChecked());
    EXPECT_TRUE(Control<QAbstractButton>(&form, 1455)->isChecked());
    EXPECT_TRUE(Control<QAbstractButton>(&form, 1460)->isChecked());
    EXPECT_EQ(GetEditDouble(Control<QLineEdit>(&form, 1457)), 30.0);
    EXPECT_EQ(GetEditDouble(Control<QLineEdit>(&form, 1005)), 7.0);
    EXPECT_EQ(GetEditDouble(Control<QLineEdit>(&form, 1459)), -2.0);

    // Typed first: offset and no ramping disable the angle and the distance.
    Type(Control<QLineEdit>(&form, 1457), "45");
    Type(Control<QLineEdit>(&form, 1005), "9");
    Type(Control<QLineEdit>(&form, 1459), "1.5");
    for (int id : {1194, 1454, 1460}) Control<QAbstractButton>(&form, id)->click();
    EXPECT_FALSE(Control<QWidget>(&form, 1457)->isEnabled());
    EXPECT_FALSE(Control<QWidget>(&form, 1005)->isEnabled());
    form.DoDataExchange(true);
    EXPECT_EQ(rec.CutDirection, 0);
    EXPECT_FALSE(rec.DoRasterClearance);
    EXPECT_FALSE(rec.DoRamping);
    EXPECT_EQ(rec.RasterAngle, 45.0);
    EXPECT_EQ(rec.RampDistance, 9.0);
    EXPECT_EQ(rec.Allowance, 1.5);
}

}  // namespace

}  // namespace unity_uiReliefFormsTest
