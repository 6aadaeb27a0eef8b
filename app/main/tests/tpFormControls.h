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


namespace tpFormControls {

// A person's typing and clicking, refused where a person could not reach.
using tpRunningProgram::Click;
using tpRunningProgram::Control;
using tpRunningProgram::Type;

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
