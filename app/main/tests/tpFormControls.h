#pragma once
// Forms of the running program driven by their control ids, as a person types
// and clicks (tpRunningProgram.h runs the program).
//
//     uiProfileMachineForm* profile = tpFormControls::OpenProfileForm(program);
//     tpFormControls::Type(profile, 1183, "2");
//     tpFormControls::Click(profile, 1004);
#include "CorvaneAppToolbox.h"
#include "tpRunningProgram.h"
#include "uiProfileMachineForm.h"
#include "uiProfileMachineFormModel.h"
#include "../../../forms/toolpath/core/tests/uiDrillFormTestSupport.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace tpFormControls {

template <class T>
T* Control(QWidget* form, int id) {
    T* w = form ? form->findChild<T*>(QString::number(id)) : nullptr;
    EXPECT_NE(w, nullptr) << id;
    return w;
}

inline void Type(QWidget* form, int id, const QString& text) {
    QLineEdit* edit = Control<QLineEdit>(form, id);
    if (!edit) return;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

inline void Click(QWidget* form, int id) {
    if (QAbstractButton* b = Control<QAbstractButton>(form, id)) b->click();
    tpRunningProgram::Pump();
}

// The profile form (32896) on the selection, with a 6 mm cutter stepping down
// 3 mm; null when the form did not open.
inline uiProfileMachineForm* OpenProfileForm(tpRunningProgram::Program& program) {
    program.Run(32896);
    auto* profile = qobject_cast<uiProfileMachineForm*>(program.frame->ToolpathToolbox()->GetCurrentForm());
    if (!profile) return nullptr;
    profile->ProfileModel().tool = uiDrillFormTestSupport::Cutter(6, 3);
    profile->ProfileModel().RecalculatePasses();
    profile->DoDataExchange(false);
    profile->RefreshAll();
    return profile;
}

}  // namespace tpFormControls
