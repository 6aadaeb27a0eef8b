// The toolpath manager's operations that act on one toolpath through the rest of
// the program: reopening its form, recalculating from its stored settings,
// duplicating, simulating one toolpath and the below-material warning.
#include <climits>
#include <cmath>
#include <exception>

#include "mcDicedPanel.h"
#include "mcEditingDialogRegistry.h"
#include "mcMaterialBlock.h"
#include "mcProfileParameterData.h"
#include "mcRotaryWrap.h"
#include "mcSimulationPostProcessor.h"
#include "mcTool.h"
#include "mcToolpath.h"
#include "mcToolpathDepths.h"
#include "mcToolpathDocument.h"
#include "mcToolpathManager.h"
#include "q3dGraphicsView.h"
#include "rsStringTable.h"
#include "utAppShell.h"
#include "utFormat.h"
#include "utMessageBox.h"

namespace {

constexpr const char* kFormKey = "EditingDialog";
constexpr const char* kOldFormName = "Machine2dDialog";
constexpr const char* kProfileForm = "uiProfileMachineForm";
constexpr const char* kPocketForm = "uiPocketMachineForm";
constexpr const char* kImportedForm = "uiImportedToolpathForm";
constexpr const char* kUnknownFormText = "Unknown toolpath type (Error:1035)";

constexpr unsigned kRecalculateTitleId = 116;
constexpr unsigned kCheckBelowMaterialId = 237;
constexpr unsigned kBelowMaterialHeadId = 238;
constexpr unsigned kBelowMaterialLineId = 239;
constexpr unsigned kBelowMaterialTailId = 240;
constexpr unsigned kImportedNoRecalculateId = 670;
constexpr unsigned kLeaveWrappedViewId = 863;

// How far below the block's bottom a toolpath may reach before it is reported, in
// the job's units: float move data and the block's double box disagree by less.
constexpr double kBelowMaterialTolerance = 0.001;
// Candidates tried after a name's number.
constexpr int kUniqueNameTries = 100;

void ShowUnknownForm() { ShowMessageBox(kUnknownFormText, utMB_OK | utMB_ICONWARNING); }

// The wrapped display is left before a form opens, since the forms draw and pick
// in the flat layout.
void SwitchRotaryWrappingOff(mcToolpathManager& manager) {
    if (q3dGraphicsView* view = q3dGetView()) view->ApplyRotaryWrapMode(0);
    ResetRotaryWrap();
    manager.InvalidateAllBounds();
    if (mcToolpathDocument* document = GetToolpathDocument()) document->RotaryWrappingSwitchedOff();
}

// "base [b]": the base without trailing blanks and b; false for any other name,
// and for a number that does not fit an int.
bool SplitNumberedName(const std::string& name, std::string& base, long long& number) {
    if (name.size() < 3 || name.back() != ']') return false;
    std::size_t open = name.size() - 1;
    while (open > 0 && name[open - 1] >= '0' && name[open - 1] <= '9') --open;
    if (open == 0 || open == name.size() - 1 || name[open - 1] != '[') return false;
    long long value = 0;
    for (std::size_t i = open; i + 1 < name.size(); ++i) {
        value = value * 10 + (name[i] - '0');
        if (value > INT_MAX) return false;
    }
    base = name.substr(0, open - 1);
    while (!base.empty() && (base.back() == ' ' || base.back() == '\t')) base.pop_back();
    number = value;
    return true;
}

// The profile form's loader reads the pass depths as stored; a toolpath saved
// without any gets them from its cut depth and the tool's stepdown, as the form
// would have made them. A damaged depth record is the loader's to refuse, not
// ours to overwrite.
bool LacksPassDepths(utParameterList& list) {
    if (!mcToolpathDepthData::HasDepthData(list)) return true;
    mcToolpathDepthData depths;
    return depths.LoadParameters(list) && depths.Depths.GetNumDepths() == 0;
}

bool FillPassDepths(mcToolpath& toolpath) {
    utParameterList& list = toolpath.GetParameters();
    mcProfileParameterData record;
    if (!record.Load(list) || !toolpath.GetTool()) return false;
    mcToolpathDepthData depths;
    if (mcToolpathDepthData::HasDepthData(list)) depths.LoadParameters(list);  // keeps its other settings
    depths.CalculatePassDepths(record.CutDepth, toolpath.GetTool()->GetStepdown(IsAppInMM()));
    return depths.SaveParameters(list);
}

// The reason an exception gives, for the failure list.
std::string ReasonOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

std::string mcToolpathManager::RewriteOldFormName(mcToolpath& toolpath) {
    std::string name = toolpath.GetString(kFormKey, "?");
    if (name != kOldFormName) return name;
    name = toolpath.GetInt("OperationType", -1) != 0 ? kPocketForm : kProfileForm;
    toolpath.SetString(kFormKey, name);
    return name;
}

// ---- editing ----------------------------------------------------------------------------

void mcToolpathManager::EditToolpath(int index) {
    if (GetAppWorkingCount() > 0 || !GetToolpathDocument()) return;
    mcToolpath* toolpath = GetToolpath(index);
    if (!toolpath) return;
    if (IsRotaryWrapOn()) {
        if (ShowMessageBoxId(kLeaveWrappedViewId, utMB_YESNO | utMB_ICONQUESTION) != utIDYES) return;
        SwitchRotaryWrappingOff(*this);
    }
    constexpr unsigned kShiftCtrl = q3dKeyShift | q3dKeyCtrl;
    if ((GetModifierKeys() & kShiftCtrl) == kShiftCtrl) {
        EditWithEditingDialog(kImportedForm, *toolpath);
        return;
    }
    if (!toolpath->ParameterExists(kFormKey, UTP_STRING)) {
        toolpath->Edit();
        return;
    }
    const std::string name = RewriteOldFormName(*toolpath);
    if (!IsEditingDialogName(name)) {
        ShowUnknownForm();
        return;
    }
    EditWithEditingDialog(name, *toolpath);
}

// ---- recalculation ------------------------------------------------------------------------

bool mcToolpathManager::RecalculateToolpath(mcToolpath* toolpath, utProgressBar* progress) {
    if (!toolpath) return false;
    ValidateJobToolpathPosData();
    const mcToolpathPosData position = JobToolpathPosData();
    const std::string name = RewriteOldFormName(*toolpath);
    if (name == kImportedForm) {
        ShowMessageBoxId(kImportedNoRecalculateId);
        return false;
    }
    if (!IsEditingDialogName(name)) {
        ShowUnknownForm();
        return false;
    }
    if (name == kProfileForm && LacksPassDepths(toolpath->GetParameters())) {
        // Filled in a copy: the listed toolpath keeps what it stored until the
        // calculation replaces it.
        std::unique_ptr<mcToolpath> filled = CloneToolpath(toolpath);
        if (!filled) return false;
        FillPassDepths(*filled);
        return RecalculateWithEditingDialog(name, *filled, position, progress);
    }
    return RecalculateWithEditingDialog(name, *toolpath, position, progress);
}

bool mcToolpathManager::RecalculateOne(const utUuid& id, utProgressBar* progress, std::string& reason) {
    mcToolpath* toolpath = FindToolpath(id);
    if (!toolpath) return false;  // gone with an earlier recalculation
    try {
        return RecalculateToolpath(toolpath, progress);
    } catch (...) {
        // A form's loader or calculation fails this toolpath only.
        reason = ReasonOf(std::current_exception());
        return false;
    }
}

bool mcToolpathManager::RecalculateAllToolpaths(std::string& successText, std::string& failureText, bool& cancelled) {
    // Ids and names first: each recalculation replaces its toolpath in the list.
    struct Chosen {
        utUuid id;
        std::string name;
    };
    std::vector<Chosen> chosen;
    for (const auto& t : toolpaths_) {
        if (t->HasGroupId() && GetToolpathInGroup(t->GetGroupId(), 0) != t.get()) continue;
        chosen.push_back({t->GetId(), t->GetName()});
    }
    bool allDone = true;
    {
        uiProgressBar bar(rsGetString(kRecalculateTitleId), true, false);
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            std::string reason;
            const bool ok = !bar.IsCancelled() && RecalculateOne(chosen[i].id, &bar, reason);
            std::string& text = ok ? successText : failureText;
            text += chosen[i].name;
            if (!reason.empty()) text += " (" + reason + ")";
            text += "\n";
            allDone = allDone && ok;
            bar.SetPercent(static_cast<int>((i + 1) * 100 / chosen.size()));
        }
        cancelled = bar.IsCancelled();
    }
    WarnToolpathsBelowMaterial(false);
    return allDone;
}

// ---- names and copies -----------------------------------------------------------------------

void mcToolpathManager::MakeUniqueName(mcToolpath& toolpath) {
    std::string base;
    long long number = 0;
    if (!SplitNumberedName(toolpath.GetName(), base, number)) {
        base = toolpath.GetName();
        number = 0;
    }
    for (int k = 1; k <= kUniqueNameTries; ++k) {
        const std::string candidate = utFormatC("%s [%lld]", base.c_str(), number + k);
        if (!NameExists(candidate)) {
            toolpath.SetName(candidate);
            return;
        }
    }
}

mcToolpath* mcToolpathManager::DuplicateToolpath(const utUuid& id, bool atEnd, bool uniqueName) {
    const int index = GetToolpathIndex(id);
    mcToolpath* source = GetToolpath(index);
    if (!source) return nullptr;
    std::vector<mcToolpath*> originals;
    utUuid newGroupId{};
    int after = index;
    if (source->HasGroupId()) {
        CollectGroup(source->GetGroupId(), originals);
        if (originals.empty()) return nullptr;
        CreateUuid(newGroupId);
        after = FindLastInGroup(source->GetGroupId());
    } else {
        originals.push_back(source);
    }
    if (atEnd) after = GetCount() - 1;

    // Every copy is made before anything is added, so a failed copy adds nothing.
    std::vector<std::unique_ptr<mcToolpath>> copies;
    std::vector<utUuid> copyIds;
    for (const mcToolpath* original : originals) {
        std::unique_ptr<mcToolpath> copy = CloneToolpath(original);
        if (!copy) return nullptr;
        utUuid copyId;
        CreateUuid(copyId);
        copy->SetId(copyId);
        copy->SetGroupId(newGroupId);
        if (uniqueName) MakeUniqueName(*copy);
        copyIds.push_back(copyId);
        copies.push_back(std::move(copy));
    }

    // An imported toolpath stands in the design as its outline, which moves it: the
    // copies get an outline of their own.
    const veEntityGroup* vectors = source->GetSourceVectors();
    if (GetToolpathDocument() && source->ParameterExists("ImportedToolpath", UTP_STRING) && vectors &&
        !vectors->IsIdMode() && vectors->GetCount() == 1) {
        const utUuid outlineId = vectors->GetGuidAt(0);
        utUuid newOutlineId{};
        if (GetToolpathDocument()->DuplicateToolpathOutline(outlineId, copyIds, newOutlineId)) {
            for (auto& copy : copies) {
                const veEntityGroup* own = copy->GetSourceVectors();
                if (!own || own->IsIdMode() || own->GetCount() != 1 || !(own->GetGuidAt(0) == outlineId)) continue;
                auto group = std::make_unique<veEntityGroup>();
                group->AddGuid(newOutlineId);
                copy->SetSourceVectors(std::move(group));
            }
        }
    }

    mcToolpath* first = copies.front().get();
    int at = after + 1;
    for (auto& copy : copies) InsertAt(std::move(copy), at++);
    current_ = IndexOfToolpath(first);
    SetCadDocModified();
    ListChanged();
    return first;
}

mcToolpath* mcToolpathManager::DuplicateToolpathAt(int index) {
    const mcToolpath* toolpath = GetToolpath(index);
    return toolpath ? DuplicateToolpath(toolpath->GetId(), false, true) : nullptr;
}

// ---- simulation and the material check -------------------------------------------------------

bool mcToolpathManager::SimulateToolpathAt(int index, cmMeshModel* model, q3dGraphicsView* view, bool drawTool) {
    mcToolpath* toolpath = GetToolpath(index);
    if (!toolpath) return false;
    std::unique_ptr<mcToolpath> clamped;
    if (toolpath->ParameterExists("_SimulationMinZ", UTP_DOUBLE)) {
        const double minZ = toolpath->GetDouble("_SimulationMinZ", 0.0);
        // A stored value that is not a number would clamp nothing or everything.
        if (std::isfinite(minZ)) {
            clamped = CloneToolpath(toolpath);
            if (!clamped) return false;
            clamped->ClampMinZ(minZ);
            toolpath = clamped.get();
        }
    }
    if (!model) return toolpath->Simulate(nullptr, nullptr);
    mcSimulationPostProcessor simulation(toolpath, model, view, nullptr, 0, nullptr, drawTool);
    if (simulation.IsFailed()) return false;
    int mode = -1;
    mcDicedPanel* panel = panelManager_ ? panelManager_->GetPreviewPanel(mode) : nullptr;
    if (!panel) return toolpath->Simulate(&simulation, nullptr);
    // Tiling: only the current panel's part is cut, in place or at the origin.
    panel->SetOutput(mode, &simulation);
    const bool simulated = toolpath->Simulate(panel, nullptr);
    panel->SetOutput(-1, nullptr);
    return simulated;
}

void mcToolpathManager::WarnToolpathsBelowMaterial(bool askFirst) {
    if (GetCount() > 0 && askFirst) {
        ShowMessageBoxId(kCheckBelowMaterialId);
        return;
    }
    if (IsRotaryWrapOn() || GetCount() == 0) return;
    const mcMaterialBlock& block = GetAppMaterialBlock();
    if (!block.IsDefined()) return;
    const std::string units = GetAppUnitsText();
    const double top = block.Box.MaxZ;
    std::string lines;
    for (const auto& t : toolpaths_) {
        const geBox3 box = t->GetBoundingBox();
        if (box.IsInvalid() || !(box.MinZ < block.Box.MinZ - kBelowMaterialTolerance)) continue;
        lines += rsFormatString(kBelowMaterialLineId, t->GetName(), top - box.MinZ, units);
    }
    if (lines.empty()) return;
    ShowMessageBox(rsFormatString(kBelowMaterialHeadId, block.GetThickness(), units) + lines +
                       rsGetString(kBelowMaterialTailId),
                   utMB_OK | utMB_ICONWARNING);
}
