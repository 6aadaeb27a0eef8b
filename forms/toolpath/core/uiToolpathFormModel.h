#pragma once
// The contract of every toolpath form, headless: what a form holds and how its
// Calculate button, re-editing and recalculation run, so that the Qt form, the
// toolpath manager's re-edit and recalculation, templates and scripts all drive
// the same code.
//
//     uiDrillFormModel model;                   // a new form: default name, no tool
//     model.LoadLastUsedValues();               // profile section and default tool file
//     uiCalculateInputs in;  in.ctrlHeld = true;
//     RunCalculate(model, in, host);            // the Calculate road below
//
// A form kind derives one model from uiToolpathFormModel and gives:
//   - its records, its copy of the job's position data, its geometry filter and
//     its tools (clones the model owns);
//   - CreateToolpath(interactive, previews): the kind's static calculation with
//     the model's records; the new toolpath goes to the toolpath manager (appended
//     for a new toolpath, in the edited one's place otherwise) and is returned;
//   - ReadTemplate/LoadFromToolpath (fill the model from a stored toolpath) and
//     Load/SaveLastUsedValues (profile section named after the form, the
//     "Material" section for the position data, the kind's default tool file);
//   - registration of its mcEditingDialogEntry when its library loads: load and
//     calculate on a fresh model, edit through a hook the Qt library fills.
//
// Re-editing and failure: a model opened on a toolpath holds that toolpath's
// UUID (EditedToolpathId); every Calculate then replaces it in place. A failed
// interactive Calculate leaves the edited toolpath and its 2D preview as they
// were and shows message 285; the model keeps its values.
//
// Units: the job's (IsAppInMM). User-interface thread only.
#include <functional>
#include <memory>
#include <string>

#include "mcEditingDialogRegistry.h"
#include "mcToolpathPosData.h"
#include "utUuid.h"

class mcTool;
class mcToolpath;
class vcGeometryFilter;

class uiToolpathFormModel {
public:
    virtual ~uiToolpathFormModel() = default;

    // The form's current tool (owned by the model) or null; `cutDepth`, when
    // given, receives the depth the tool cuts to.
    virtual const mcTool* GetTool(double* cutDepth) const = 0;
    virtual vcGeometryFilter& Filter() = 0;
    // The UUID of the toolpath the form edits; nil for a new toolpath.
    virtual const utUuid& EditedToolpathId() const = 0;
    virtual void SetEditedToolpathId(const utUuid& id) = 0;

    // The form's own checks after the tool's, each showing its message; false
    // ends Calculate with nothing changed.
    virtual bool CheckValues() { return true; }
    // The kind's calculation with the model's records (see above). Null on failure,
    // the reason shown when interactive.
    virtual mcToolpath* CreateToolpath(bool interactive, bool previews) = 0;
    virtual void LoadLastUsedValues() = 0;
    virtual void SaveLastUsedValues() = 0;
    virtual bool LoadFromToolpath(mcToolpath& toolpath) = 0;
    // Whether the kind makes the simulation model before choosing between staying
    // open and swapping to the 3D view (the others make it only on the swap).
    virtual bool SimulatesBeforeSwap() const { return false; }
};

// What Calculate reads from the program at the moment the button is pressed.
struct uiCalculateInputs {
    bool ctrlHeld = false;        // read once: keep the form open
    bool createPreviews = true;   // option "Create2dToolpathPreviews"
    bool swapTo3d = true;         // option "SwapTo3dWhenCalcToolpath"
};

// The windows Calculate may bring up; the application fills it, tests record it.
class uiCalculateHost {
public:
    virtual ~uiCalculateHost() = default;
    virtual void Show3dView() {}
    // Replaces the form in the toolbox (and so destroys it): the model must not be
    // touched after this call.
    virtual void ShowToolpathPreviewForm() {}
};

enum class uiCalculateResult {
    Refused = 0,     // no tool, invalid tool values or a failed check: nothing changed
    Failed = 1,      // the calculation made no toolpath (its message was shown)
    StayedOpen = 2,  // a toolpath was made and the form stays
    SwappedTo3d = 3, // a toolpath was made and the preview form replaced this one
};

// The road of the Calculate button: validate the tool (its own messages, the
// stepover tested) and the form's checks; raise the working count; call
// CreateToolpath interactively; after success save the last-used values, then
// either stay open (Ctrl held, or the swap option off: a new form takes the
// toolpath's UUID so that the next Calculate replaces it) or make the simulation
// model when missing, show the 3D view, lower the working count and open the
// preview form. After failure nothing else changes.
uiCalculateResult RunCalculate(uiToolpathFormModel& model, const uiCalculateInputs& inputs, uiCalculateHost& host);

// Registers a toolpath with the manager as the forms do: appended when `editedId`
// is nil; otherwise it takes that UUID and replaces the edited toolpath in its
// place (number, list place), and a 2D preview made under its own UUID is re-keyed.
// Returns the registered toolpath (owned by the manager) or null when refused.
mcToolpath* RegisterFormToolpath(std::unique_ptr<mcToolpath> toolpath, const utUuid& editedId);

// Message 285 when interactive, for every failed CreateToolpath. A failed
// calculation never deletes the toolpath it was editing (nor its preview).
void ReportCalculateFailure(bool interactive);

// Registers a form kind's entries for re-editing and recalculation under `name`:
// load and calculate on a fresh Model each time, so that nothing of an earlier
// run leaks into the next; `edit` opens the Qt form (null headless).
template <class Model>
void RegisterFormEditingDialog(const char* name, std::function<bool(mcToolpath&)> edit) {
    auto loaded = std::make_shared<std::unique_ptr<Model>>();
    mcEditingDialogEntry entry;
    entry.edit = std::move(edit);
    entry.load = [loaded](mcToolpath& toolpath) {
        *loaded = std::make_unique<Model>();
        if ((*loaded)->LoadFromToolpath(toolpath)) return true;
        loaded->reset();
        return false;
    };
    entry.calculate = [loaded](const mcToolpathPosData& position, utProgressBar*) {
        std::unique_ptr<Model> model = std::move(*loaded);
        if (!model) return false;
        model->posData = position;
        return model->CreateToolpath(false, true) != nullptr;
    };
    RegisterEditingDialog(name, std::move(entry));
}
