// Every calculator field of every toolpath form that uses its values (Calculate,
// Apply, Add Tabs), on a real main frame, offscreen: a written-out 1e30 is
// refused with a message naming the field and its range, and so is -5 wherever
// a negative value means nothing (depths, lengths, stepovers, counts,
// percentages); only angles, allowances, offsets and the fields read as their
// absolute values take it. The fields a form
// shows only in some modes are switched on one at a time, since the check must
// not depend on which are in use. The fluting ramp ratio keeps the check and
// message of its own (the decorative forms' test).
#include <QAbstractButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include "CCalcEdit.h"
#include "uiBevelCarveForm.h"
#include "uiDrillForm.h"
#include "uiFlutingForm.h"
#include "uiImportedToolpathForm.h"
#include "uiPocketMachineForm.h"
#include "uiQuickEngraveDialog.h"
#include "uiTabForm.h"
#include "uiTapercutForm.h"
#include "uiTextureForm.h"
#include "uiToolpathFormWindowTest.h"

namespace unity_uiFormFieldRangesTest {

namespace {

using uiToolpathFormWindowTest::Control;
using uiToolpathFormWindowTest::Pump;

constexpr const char* kHuge = "1000000000000000000000000000000";

class FormFieldRangesTest : public uiToolpathFormWindowTest::FormWindowTest {
protected:
    // Types `text` into `edit` (switched on for the moment), presses Calculate
    // and gives back what the form said; the field gets its text back.
    std::vector<std::string> Refusal(QWidget* form, int calculateId, CCalcEdit* edit, const char* text) {
        const QString before = edit->text();
        const bool enabled = edit->isEnabled();
        edit->setEnabled(true);
        edit->setText(text);
        shell.texts.clear();
        auto* calculate = Control<QAbstractButton>(form, calculateId);
        calculate->setEnabled(true);
        calculate->click();
        Pump();
        edit->setText(before);
        edit->setEnabled(enabled);
        return shell.texts;
    }
    // The form's fields a user can reach (a hidden page of a tab control counts).
    static std::vector<CCalcEdit*> Fields(QWidget* form) {
        std::vector<CCalcEdit*> fields;
        for (CCalcEdit* e : form->findChildren<CCalcEdit*>())
            if (!e->isHidden()) fields.push_back(e);
        return fields;
    }
};

TEST_F(FormFieldRangesTest, EveryFieldOfEveryFormRefusesValuesPastItsRangeByName) {
    OpenDocument();
    AddSquare(10, 10, 30, true);
    using Maker = std::function<std::unique_ptr<QWidget>()>;
    // Shown only over an imported toolpath or from the profile form: made here.
    const Maker imported = [] { return std::make_unique<uiImportedToolpathForm>(false); };
    const Maker tabs = [] { return std::make_unique<uiTabForm>(nullptr); };
    struct Form {
        const char* name;
        int command;                 // 0: made by `make`
        std::set<int> signedFields;  // angles, allowances, offsets: -5 is a value
        std::set<int> ownCheck;      // checked by the model where it is used, with its own message
        Maker make = {};
        int calculate = 1;           // the button that uses the values
    } forms[] = {
        {"drilling", 33067, {}, {}},
        {"profile", 32896, {1133, 1345, 1006}, {}},
        {"pocket", uiPocketMachineForm::kCommand, {1463, 1457}, {}},
        {"V-carving", uiTapercutForm::kCommand, {1457}, {}},
        {"fluting", uiFlutingForm::kCommand, {}, {1855}},
        {"bevel", uiBevelCarveForm::kCommand, {}, {}},
        {"texture", uiTextureForm::kCommand, {1005, 1459}, {}},
        {"quick engrave", uiQuickEngraveDialog::kCommand, {1457, 1500, 1131, 1491}, {}},  // depths read as |value|
        {"imported toolpath", 0, {1182, 1183}, {}, imported},
        {"tabs", 0, {}, {}, tabs, 1223},
    };
    const std::regex range(R"re(^(.+): "(-?[0-9]+)" is not within (-?[0-9.]+) to ([0-9.]+)\.$)re");
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        std::unique_ptr<QWidget> made;
        QWidget* form = nullptr;
        if (f.command) {
            uiGetCommandRouter().Execute(f.command);
            Pump();
            form = CurrentForm();
        } else {
            made = f.make();
            form = made.get();
            for (CCalcEdit* e : Fields(form)) e->setText("1");  // blank until shown over its data
        }
        ASSERT_NE(form, nullptr);
        const std::vector<CCalcEdit*> fields = Fields(form);
        EXPECT_GE(fields.size(), 2u);
        for (CCalcEdit* edit : fields) {
            const int id = edit->objectName().toInt();
            const std::string name = EditFieldName(edit);
            SCOPED_TRACE(std::to_string(id) + " " + name);
            EXPECT_NE(name, "This field");
            if (f.ownCheck.count(id)) continue;
            const std::vector<std::string> huge = Refusal(form, f.calculate, edit, kHuge);
            ASSERT_EQ(huge.size(), 1u) << "taken: " << ::testing::PrintToString(huge);
            std::smatch m;
            ASSERT_TRUE(std::regex_match(huge[0], m, range)) << huge[0];
            EXPECT_EQ(m[1].str(), name);
            EXPECT_LT(std::stod(m[4].str()), 1e6);
            const std::vector<std::string> negative = Refusal(form, f.calculate, edit, "-5");
            if (f.signedFields.count(id)) {
                EXPECT_TRUE(negative.empty() || negative[0].find("-5") == std::string::npos)
                    << ::testing::PrintToString(negative);
            } else {
                ASSERT_EQ(negative.size(), 1u) << "taken: " << ::testing::PrintToString(negative);
                EXPECT_EQ(negative[0].rfind(name + ": ", 0), 0u) << negative[0];
            }
        }
        if (f.command) frame->ToolpathToolbox()->RemoveAllForms();
        Pump();
    }
}

}  // namespace

}  // namespace unity_uiFormFieldRangesTest
