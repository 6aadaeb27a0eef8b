// The registry through which toolpaths reach the forms that made them.
#include "mcEditingDialogRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcToolpathPosData.h"

namespace unity_mcEditingDialogRegistryTest {

namespace {

// Checks a registry that maps a fixed set of form names to edit, load and calculate callbacks. The
// registry is shared state that outlives a test, so the fixture clears it before and after each
// one. The callbacks log their calls, which shows what a request reaches and in which order.
class EditingDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ResetEditingDialogs(); }
    void TearDown() override { ResetEditingDialogs(); }
};

}  // namespace

TEST_F(EditingDialogTest, TheElevenNamesInToolpathKindOrder) {
    const auto& names = EditingDialogNames();
    EXPECT_EQ(names.front(), "uiProfileMachineForm");
    EXPECT_EQ(names[4], "TapercutFlatToolpathDialog");
    EXPECT_EQ(names[6], "TextureForm");
    EXPECT_EQ(names.back(), "uiImportedToolpathForm");
    EXPECT_TRUE(IsEditingDialogName("uiDrillForm"));
    // Names are matched with regard to case.
    EXPECT_FALSE(IsEditingDialogName("uidrillform"));
    EXPECT_FALSE(RegisterEditingDialog("uiNoSuchForm", {}));
}

TEST_F(EditingDialogTest, EditAndRecalculateReachTheRegisteredForm) {
    std::vector<std::string> calls;
    bool loadAnswer = true;
    mcEditingDialogEntry entry;
    // push_back returns nothing, so the comma operator runs it first and then supplies the answer.
    entry.edit = [&](mcToolpath&) { return calls.push_back("edit"), true; };
    entry.load = [&](mcToolpath&) { return calls.push_back("load"), loadAnswer; };
    entry.calculate = [&](const mcToolpathPosData& pos, utProgressBar* progress) {
        // std::to_string writes a double with six decimals, hence "3.000000" in the expected log.
        calls.push_back("calculate " + std::to_string(pos.SafeZGap) + (progress ? " progress" : ""));
        return true;
    };
    ASSERT_TRUE(RegisterEditingDialog("uiPocketMachineForm", entry));

    // The registry only passes the toolpath through; it never looks inside.
    alignas(16) unsigned char storage[16] = {};
    mcToolpath& toolpath = *reinterpret_cast<mcToolpath*>(storage);
    mcToolpathPosData pos;
    pos.SafeZGap = 3;
    EXPECT_TRUE(EditWithEditingDialog("uiPocketMachineForm", toolpath));
    EXPECT_TRUE(RecalculateWithEditingDialog("uiPocketMachineForm", toolpath, pos, nullptr));
    loadAnswer = false;  // a failed load never calculates
    EXPECT_FALSE(RecalculateWithEditingDialog("uiPocketMachineForm", toolpath, pos, nullptr));
    // One edit, then load and calculate for the first recalculation, then a lone load for the one
    // whose load failed.
    EXPECT_EQ(calls, (std::vector<std::string>{"edit", "load", "calculate 3.000000", "load"}));

    // Known names without a registered form, and unknown names, answer false.
    EXPECT_FALSE(EditWithEditingDialog("uiDrillForm", toolpath));
    EXPECT_FALSE(RecalculateWithEditingDialog("uiDrillForm", toolpath, pos, nullptr));
    EXPECT_FALSE(EditWithEditingDialog("Unknown", toolpath));
    EXPECT_EQ(FindEditingDialog("uiDrillForm"), nullptr);
    ResetEditingDialogs();
    EXPECT_EQ(FindEditingDialog("uiPocketMachineForm"), nullptr);
}

}  // namespace unity_mcEditingDialogRegistryTest
