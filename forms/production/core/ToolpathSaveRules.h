#pragma once
// The save-toolpaths form's rules, without widgets: which toolpaths go out and
// whether they can (CheckToolpaths), the list the form shows, and the rotary
// settings asked before a wrapping post-processor writes (AskRotaryOutput). The
// Qt form (forms/production/ToolpathSaveForm.h) binds its controls to
// ToolpathSaveFormCore and nothing else.
//
//     ToolpathSaveFormCore core(source);              // an mcToolpathSaver
//     core.OnInitDialog();                            // list, visible-only flag, tiling
//     core.Refresh();                                 // message or list, save button
//     core.OnOutput();                                // the saver's save
//
// Texts by string id (data/strings/en.txt): 143, 144, 147, 148 in the message
// area; 725, 726 and 4610 in message boxes. The visible-only flag is shared by
// every save form and kept in "Toolpaths"/"OutputVisibleToolpaths".
// User-interface thread only.
#include <functional>
#include <string>
#include <vector>

#include "mcToolpathSaver.h"

class mcTool;

// ---- the toolpath check and the list -----------------------------------------------

// What the check needs of one toolpath that will be written.
struct ToolpathSaveEntry {
    std::string name;
    const mcTool* tool = nullptr;
};

// Fills `message` and answers whether the toolpaths can be written. `toolpathCount`
// is the manager's count, `written` the toolpaths the save would write (visible
// ones in list order, or the current one), `post` the selected post-processor
// (null: none selected).
bool CheckToolpaths(int toolpathCount, bool visibleOnly, const mcPostPInfo* post,
                    const std::vector<ToolpathSaveEntry>& written, std::string& message);
// Each toolpath's name, "\r\n       [n] ", its tool's name and "\r\n".
std::string ToolpathListText(const std::vector<ToolpathSaveEntry>& written);

// The visible-only flag of every save form (false at start).
bool& ToolpathSaveVisibleOnly();

// ---- rotary output --------------------------------------------------------------------

// What the rotary question reads of the job.
struct RotaryOutputJob {
    bool hasDocument = false;
    int displayWrapMode = 0;           // 0 flat, 1 X wrapped, 2 Y wrapped in the 3D view
    double displayCircumference = 0;
    bool rotaryJob = false;            // a rotary job with its wrap parameters
    double wrapDiameter = 0;           // the document's (from the material when unset)
    bool wrapZOnSurface = true;
    bool wrapX = true;
    bool userCanChange = true;
    double blockWidth = 0, blockHeight = 0, blockThickness = 0;
    int zOrigin = 0;                   // mcMBZOrigin
    bool inMM = true;
};
// From the open document, the 3D view's wrap state and the job's material block.
RotaryOutputJob CurrentRotaryOutputJob();

// The values the rotary dialog shows and returns.
struct RotaryOutputChoice {
    bool wrapsX = true;
    double diameter = 0;
    double wrappedLength = 0;
    bool zOnSurface = false;
    bool inMM = true;
};
// The modal dialog: true for OK, with the choice updated.
using RotaryOutputDialog = std::function<bool(RotaryOutputChoice&)>;

// Fills the wrap diameter and Z offset of `info` (Reserved[0], Reserved[1]);
// false, writing nothing, when the save must stop: no document, a display that
// wraps the other axis (725, 726), the dialog cancelled, or Z zero in the
// material's middle (4610: the cylinder's axis cannot be placed).
bool AskRotaryOutput(bool wrapsX, ToolpathOutputInfo* info, const RotaryOutputJob& job,
                     const RotaryOutputDialog& dialog);

// ---- the rotary dialog's model ----------------------------------------------------------

// The angle text of 1587 (string 526 with wrapped length / (pi d) x 360),
// empty while the diameter is 0 or less or not a number.
std::string RotaryAngleText(double wrappedLength, double diameter);
// OK (1) only above diameter 0.
bool RotaryOkEnabled(double diameter);

// ---- the form's core ------------------------------------------------------------------------

class ToolpathSaveFormCore : public mcToolpathSaver {
public:
    explicit ToolpathSaveFormCore(mcToolpathSource& source, mcPostProcessorScanner* scanner = nullptr);

    bool OutputVisibleToolpathsOnly() override { return ToolpathSaveVisibleOnly(); }
    bool CanOutput() override { return true; }
    bool OnUnsupportedPostProcessor(bool wrapsX, ToolpathOutputInfo& info) override;

    // The visible-only flag from the profile, then the saver's initialisation and
    // a refresh.
    void InitForm();
    // Flips the visible-only flag and refreshes.
    void OnVisibleOnlyClicked();
    // Checks the toolpaths: the message (1902) or the list (1448), and the save
    // button's state. False when nothing can be written.
    bool Refresh();
    const std::string& Message() const { return message_; }
    const std::string& ListText() const { return listText_; }
    bool ShowsList() const { return showsList_; }

    // The rotary dialog (the Qt half sets it); without one the stored settings are used.
    RotaryOutputDialog rotaryDialog;

private:
    std::vector<ToolpathSaveEntry> Written();

    mcToolpathSource& formSource_;
    std::string message_, listText_;
    bool showsList_ = false;
};
