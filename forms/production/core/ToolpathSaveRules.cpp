/*
 * Decides whether toolpaths can be saved, builds the list text that shows them, and works out the
 * cylinder diameter and Z offset for a wrapped save. Refresh drives the first half: it collects
 * the toolpaths, has CheckToolpaths pass or refuse them, and sets the output and device buttons
 * from the answer. The rotary half starts when the base saver calls OnUnsupportedPostProcessor,
 * which takes a fresh snapshot of the job and hands it to AskRotaryOutput. Both halves are plain
 * functions over passed-in data, with ToolpathSaveFormCore supplying the live state. The
 * visible-only flag is one static shared by all forms, so InitForm loads it before the first
 * Refresh reads it.
 */
#include "ToolpathSaveRules.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "CorvaneCadDoc.h"
#include "mcMaterialBlock.h"
#include "mcRotaryWrap.h"
#include "mcTool.h"
#include "mcToolpath.h"
#include "mcToolpathOutput.h"
#include "rsStringTable.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utProfile.h"

namespace {

constexpr unsigned kNoToolpathsText = 143;
constexpr unsigned kNoVisibleToolpathText = 144;
constexpr unsigned kDifferentToolsText = 147;
constexpr unsigned kSameNumberOtherToolText = 148;
constexpr unsigned kShownWrappedXText = 725;
constexpr unsigned kShownWrappedYText = 726;
constexpr unsigned kWrapAngleText = 526;
constexpr unsigned kZZeroInTheMiddleText = 4610;
// A display circumference at or below this (job units) is no wrapping.
constexpr double kFlatCircumference = 0.00001;
const char* const kFormSection = "ToolpathSaveForm";
const char* const kZOnSurfaceKey = "WrappedZOriginOnSurface";

// A toolpath without a tool counts as number 0, both in the check and in the list.
int ToolNumber(const mcTool* tool) { return tool ? tool->Data.ToolNumber : 0; }

// Two missing tools are the same tool; a missing one never equals a real one.
bool SameTool(const mcTool* a, const mcTool* b) { return a == b || (a && b && a->IsEqual(b)); }

}  // namespace

bool CheckToolpaths(int toolpathCount, bool visibleOnly, const mcPostPInfo* post,
                    const std::vector<ToolpathSaveEntry>& written, std::string& message) {
    message.clear();
    if (toolpathCount == 0) {
        message = rsGetString(kNoToolpathsText);
        return false;
    }
    // From here on the checks concern several toolpaths going out together. Without the flag a
    // null post passes too, so callers can't take true to mean that a post is selected.
    if (!visibleOnly) return true;
    if (!post) {
        message = "Internal Error - no post selected";
        return false;
    }
    if (written.empty()) {
        message = rsGetString(kNoVisibleToolpathText);
        return false;
    }
    // With a tool changer the number alone picks the tool, so two different tools may not share
    // one. Every pair is compared, not just neighbours: numbers 1, 2, 1 fail at the first and
    // third entries if those tools differ.
    if (post->HasToolChange) {
        for (std::size_t i = 0; i < written.size(); ++i)
            for (std::size_t j = i + 1; j < written.size(); ++j) {
                if (ToolNumber(written[i].tool) != ToolNumber(written[j].tool)) continue;
                if (SameTool(written[i].tool, written[j].tool)) continue;
                message = rsFormatString(kSameNumberOtherToolText, written[i].name, written[j].name,
                                         ToolNumber(written[i].tool));
                return false;
            }
        return true;
    }
    // Without a tool change everything must run with one tool, so comparing each entry with the
    // first is enough.
    for (std::size_t i = 1; i < written.size(); ++i)
        if (!SameTool(written.front().tool, written[i].tool)) {
            message = rsGetString(kDifferentToolsText);
            return false;
        }
    return true;
}

std::string ToolpathListText(const std::vector<ToolpathSaveEntry>& written) {
    std::string text;
    for (const ToolpathSaveEntry& e : written) {
        // The longest int gives 14 characters here, well inside the buffer.
        char number[32];
        std::snprintf(number, sizeof number, "[%d] ", ToolNumber(e.tool));
        text += e.name + "\r\n       " + number + (e.tool ? e.tool->GetName() : std::string()) + "\r\n";
    }
    return text;
}

bool& ToolpathSaveVisibleOnly() {
    static bool visibleOnly = false;
    return visibleOnly;
}

// ---- rotary output ------------------------------------------------------------------------

RotaryOutputJob CurrentRotaryOutputJob() {
    RotaryOutputJob job;
    const mcMaterialBlock& block = GetAppMaterialBlock();
    job.blockWidth = block.GetWidth();
    job.blockHeight = block.GetHeight();
    job.blockThickness = block.GetThickness();
    job.zOrigin = block.ZOrigin;
    job.inMM = IsAppInMM();
    const mcRotaryWrapState& wrap = GetRotaryWrapState();
    job.displayWrapMode = wrap.WrapMode;
    job.displayCircumference = wrap.WrapCircumference;
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    job.hasDocument = doc != nullptr;
    // Without a document the wrap fields keep their defaults; AskRotaryOutput refuses such a job
    // before reading them.
    if (doc)
        job.rotaryJob = doc->GetRotaryWrapParameters(&job.wrapDiameter, &job.wrapZOnSurface, &job.wrapX,
                                                     &job.userCanChange);
    return job;
}

bool AskRotaryOutput(bool wrapsX, ToolpathOutputInfo* info, const RotaryOutputJob& job,
                     const RotaryOutputDialog& dialog) {
    if (!info || !job.hasDocument) return false;
    RotaryOutputChoice choice;
    choice.wrapsX = wrapsX;
    choice.inMM = job.inMM;
    choice.zOnSurface = ProfileGetBool(kFormSection, kZOnSurfaceKey, false);
    // A flat display sets no limit, whatever its wrap mode says.
    if (job.displayCircumference > kFlatCircumference) {
        if (job.displayWrapMode == 1 && !wrapsX) {
            ShowMessageBoxId(kShownWrappedXText, 0x80);
            return false;
        }
        if (job.displayWrapMode == 2 && wrapsX) {
            ShowMessageBoxId(kShownWrappedYText, 0x80);
            return false;
        }
    }
    choice.wrappedLength = wrapsX ? job.blockWidth : job.blockHeight;
    // The starting diameter makes the radius equal to the thickness, which puts the block's
    // underside on the axis: 20 thick gives 40.
    choice.diameter = 2.0 * job.blockThickness;
    bool ask = true;
    if (job.rotaryJob) {
        // The document's diameter holds only for the axis it wraps; for the other axis the value
        // from the thickness stays. With no diameter set, the wrapped length is taken as one full
        // turn: 314.16 gives about 100.
        if (job.wrapX == wrapsX)
            choice.diameter = job.wrapDiameter > 0 ? job.wrapDiameter : choice.wrappedLength / std::numbers::pi;
        // A rotary job's own choice takes precedence over the one remembered in the profile.
        choice.zOnSurface = job.wrapZOnSurface;
        ask = job.userCanChange;
    }
    // Checked before the dialog: a centre zero is refused whatever is chosen there,
    // and asking first would only waste the user's answer.
    if (job.zOrigin == mcMBZOrigin::Z_CENTRE) {
        ShowMessageBoxId(kZZeroInTheMiddleText, 0x80);
        return false;
    }
    if (ask && (!dialog || !dialog(choice))) return false;
    // Also catches a block with no thickness, whose starting diameter is 0. This refusal shows no
    // message.
    if (!std::isfinite(choice.diameter) || choice.diameter <= 0) return false;
    // The offset starts at the radius, or at 0 with Z zero on the surface, and a bottom zero takes
    // the thickness off. Diameter 100 and thickness 10 with a bottom zero give 50 - 10 = 40, or
    // -10 on the surface.
    double zOffset = choice.zOnSurface ? 0.0 : choice.diameter / 2.0;
    if (job.zOrigin == mcMBZOrigin::Z_BOTTOM) zOffset -= job.blockThickness;
    info->Reserved[0] = choice.diameter;
    info->Reserved[1] = zOffset;
    ProfileWriteBool(kFormSection, kZOnSurfaceKey, choice.zOnSurface);
    return true;
}

std::string RotaryAngleText(double wrappedLength, double diameter) {
    if (!(diameter > 0) || !std::isfinite(diameter)) return {};
    // The angle isn't capped: 157.08 around diameter 100 shows 180 degrees, and a length beyond
    // the circumference shows more than 360.
    return rsFormatString(kWrapAngleText, wrappedLength / (std::numbers::pi * diameter) * 360.0);
}

bool RotaryOkEnabled(double diameter) { return diameter > 0 && std::isfinite(diameter); }

// ---- the form's core ---------------------------------------------------------------------

ToolpathSaveFormCore::ToolpathSaveFormCore(mcToolpathSource& source, mcPostProcessorScanner* scanner)
    : mcToolpathSaver(source, false, nullptr, nullptr, nullptr, nullptr, true, scanner), formSource_(source) {}

bool ToolpathSaveFormCore::OnUnsupportedPostProcessor(bool wrapsX, ToolpathOutputInfo& info) {
    return AskRotaryOutput(wrapsX, &info, CurrentRotaryOutputJob(), rotaryDialog);
}

void ToolpathSaveFormCore::InitForm() {
    bool& visibleOnly = ToolpathSaveVisibleOnly();
    // The flag's current value is the fallback, so a choice made earlier in the session survives
    // when the profile has no entry.
    visibleOnly = ProfileGetBool(kSaverSection, "OutputVisibleToolpaths", visibleOnly);
    OnInitDialog();
    Refresh();
    UpdateControls();
}

void ToolpathSaveFormCore::OnVisibleOnlyClicked() {
    ToolpathSaveVisibleOnly() = !ToolpathSaveVisibleOnly();
    Refresh();
}

std::vector<ToolpathSaveEntry> ToolpathSaveFormCore::Written() {
    std::vector<ToolpathSaveEntry> list;
    const bool visibleOnly = ToolpathSaveVisibleOnly();
    for (mcToolpath* tp = GetFirstToolpath(visibleOnly); tp; tp = GetNextToolpath(tp, visibleOnly))
        list.push_back({tp->GetName(), tp->GetTool()});
    return list;
}

bool ToolpathSaveFormCore::Refresh() {
    // Without a window nothing is checked, so true here doesn't mean that the toolpaths can be
    // written.
    if (!WindowExists()) return true;
    const std::vector<ToolpathSaveEntry> written = Written();
    const mcPostPInfo* post = GetSelectedPostProcessor();
    mcSaverPanelView& view = MutableView();
    // The source's full count goes in beside the collected list, which lets the check tell an
    // empty job from one with nothing visible. On failure the old list text stays, so ShowsList
    // must be asked before ListText is used.
    if (!CheckToolpaths(formSource_.GetCount(), ToolpathSaveVisibleOnly(), post, written, message_)) {
        showsList_ = false;
        view.output.enabled = false;
        view.toDevice.enabled = false;
        return false;
    }
    view.output.enabled = true;
    // The null test is needed because the check passes without a post when the flag is off.
    const bool machineCommand = post && post->HasRunProgramAfter && !post->RunProgramAfterText.empty();
    view.toDevice.enabled = view.chooseDevice.enabled && machineCommand && view.output.enabled;
    listText_ = ToolpathListText(written);
    showsList_ = true;
    return true;
}
