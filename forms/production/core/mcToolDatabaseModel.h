#pragma once
// The tool database dialog without its window: the working list, the selected
// entry, every field by control id (text, selection, shown, enabled), what each
// kind shows, the coupling of stepovers and percentages, the spins, checking and
// applying the fields, the list commands, tree layout and drop rules, and writing
// the database back. The Qt dialog (forms/production/mcToolDatabaseDialog) binds
// its controls by id to this and forwards the user's edits and clicks.
//
//     mcToolDatabaseModel m(nullptr, {0, 1, 3}, current, "", true, true);  // pick mode
//     m.Open();
//     m.SetFieldText(mcDbId::kDiameter, "8");   // as the user types
//     if (m.Ok()) std::unique_ptr<mcTool> tool = m.GetSelectedToolCopy();
//
// Three ways of use, from the constructor's arguments: manage (every kind, no
// preselection), pick (the caller's kinds and tool) and edit one (a tool to edit:
// no list, no database). Lengths are in the working data's units; rates in its
// rate units.
//
// Data safety: the database is read once, by the constructor, and written only by
// Ok(), through an atomic replace. A file from a newer program is never written
// (the dialog says so when it opens); after a damaged read Ok() writes only after
// a Yes (default No) to a question naming the file; a failed write keeps the
// dialog open (Ok() answers false) so no edit is lost.
//
// Messages go through the message-box seam (utMessageBox.h). User-interface thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mcToolDatabase.h"

class vdContour;

// Control ids of the dialog.
namespace mcDbId {
inline constexpr int kOk = 1, kCancel = 2;
inline constexpr int kTree = 1915, kListView = 1133, kMoveSpin = 1175;
inline constexpr int kNewTool = 1134, kNewGroup = 1140, kCopy = 1136, kDelete = 1135;
inline constexpr int kImport = 1142, kExport = 1144, kApply = 1139, kProfile = 1203;
inline constexpr int kHeadingList = 1137, kHeadingFields = 1138;
inline constexpr int kName = 1152, kKind = 1141, kDiameter = 1159, kUnits = 1036;
inline constexpr int kAngle = 1005, kAngleSpin = 1032, kSecondSize = 1143;
inline constexpr int kToolNumber = 1040, kToolNumberSpin = 1041;
inline constexpr int kStepover = 1131, kStepoverPercent = 1146, kStepoverSpin = 1168;
inline constexpr int kClearStepover = 1132, kClearPercent = 1147, kClearSpin = 1173;
inline constexpr int kPassDepth = 1145, kSpindle = 1148, kFeed = 1149, kPlunge = 1150;
inline constexpr int kRateUnits = 1151, kNotes = 1177;
inline constexpr int kLabelAngle = 1153, kLabelSecondSize = 1155, kLabelStepover = 1063, kLabelPassDepth = 1062;
inline constexpr int kUnitLabels[] = {1157, 1174, 1158, 1156};
}  // namespace mcDbId

// Text ids of the dialog.
enum : unsigned {
    kMcTextListColumn = 247,
    kMcTextNameMissing = 248,
    kMcTextKeepChanges = 256,
    kMcTextEditOneTitle = 259,
    kMcTextWrongKind = 260,
    kMcTextStepdownTooDeep = 269,
    kMcTextBadAngle = 232,
    kMcTextFlatTooWide = 252,
    kMcTextTipTooLarge = 413,
    kMcTextNoProfile = 331,
    kMcTextDeleteGroup = 799,
    kMcTextNewerNotSaved = 61590,   // format with the path
    kMcTextDamagedSave = 61591,     // format with the path
    kMcTextUnknownKind = 61592,
};

enum class mcToolDbUse { Manage, Pick, EditOne };

// One control's state.
struct mcDbControl {
    std::string text;
    int selection = -1;  // lists: the item index (the kind list: the kind code)
    bool shown = true;
    bool enabled = true;
};

// What the model asks of its window (tests fill these with answers).
struct mcToolDbHooks {
    // A file chosen in an open (save) dialog; empty for Cancel.
    std::function<std::string(bool save)> chooseFile;
    // Shift and Ctrl both held down (Apply then locks the tool).
    std::function<bool()> shiftAndCtrlHeld;
    // The one open vector selected in the design, or null.
    std::function<std::unique_ptr<vdContour>()> selectedContour;
};

// Where each entry of a list goes in the tree: the index of its parent's entry
// (-1 at the root), or kNoTreeItem for end markers. One pass, so filling the tree
// takes time in proportion to the list. Unbalanced markers: an end without a
// start pops nothing; a start without an end encloses the rest of the list.
inline constexpr std::ptrdiff_t kNoTreeItem = -2;
std::vector<std::ptrdiff_t> McTreeParents(const mcToolList& list);

// Rate conversion between the rate-unit codes 0 to 5 (mm/s, mm/min, m/min,
// in/s, in/min, ft/min); unchanged for equal or unknown codes.
double ConvertRateUnits(double value, int from, int to);

// The angle spin's next value (up: the arrow pointing up) for a kind.
double McSpinAngle(double angle, int kind, bool up);
// A percentage spin's next value; `capAt99` for the stepover percentage.
double McSpinPercent(double percent, bool up, bool capAt99);

// A form tool's profile from an open vector drawn from the lower-left to the
// upper-right corner of its box (or the other way, then reversed), moved so its
// start is at the origin, nothing below y = 0. Null for a closed or empty vector,
// a box under 0.5 mm (0.02 in) either way, or ends off the corners.
std::unique_ptr<vdContour> McFormProfileFromContour(const vdContour* contour, bool inMM);

// The profile picture's flattening tolerance in the job's units.
double McProfileTolerance();

// The profile picture (a button of w x h pixels, its frame excluded): polylines
// in pixels, y down. Nothing for fewer than 2 points. A zero width (or height) is
// scaled by the other extent alone; with neither, nothing is drawn. `mirror`
// adds the outline mirrored about the centre, `centreVertically` centres it.
std::vector<std::vector<std::pair<int, int>>> McProfilePixels(const std::vector<gePoint2>& points, int width,
                                                              int height, bool mirror, bool centreVertically);

// The kind's name in the kind list (empty for kinds without one).
std::string McKindName(int kind);

class mcToolDatabaseModel {
public:
    // toolToEdit: the edit-one way of use (its clone is edited, no database read).
    // allowedKinds: -1 entries are dropped. wrongKindMessage: empty for text 260.
    mcToolDatabaseModel(const mcTool* toolToEdit, const std::vector<int>& allowedKinds, const mcTool* preselect,
                        const std::string& wrongKindMessage, bool allowSizeEdit, bool showPassDepth);
    ~mcToolDatabaseModel();
    mcToolDatabaseModel(const mcToolDatabaseModel&) = delete;
    mcToolDatabaseModel& operator=(const mcToolDatabaseModel&) = delete;

    mcToolDbHooks hooks;

    // Opening: kind list, layout, first selection. Call once, after the hooks.
    void Open();
    // The window's title extended after the machine mode.
    std::string Title(const std::string& templateTitle) const;

    // ---- state ----------------------------------------------------------------------
    mcToolDbUse Use() const { return use_; }
    const mcToolList& List() const { return list_; }
    int SelectedIndex() const { return selectedIndex_; }
    // The kinds the dialog offers, in its order.
    const std::vector<int>& AllowedKinds() const { return allowedKinds_; }
    bool IsChanged() const { return changed_; }
    bool IsAdding() const { return adding_; }
    bool IsReadOnly() const { return readOnly_; }
    bool IsAllowed(int kind) const;
    int CurrentKind() const { return currentKind_; }
    const mcToolData& WorkingData() const { return data_; }
    double AngleValue() const { return angle_; }
    double SecondSize() const { return secondSize_; }
    const std::string& DefaultName() const { return defaultName_; }
    int PanelImage() const { return panelImage_; }
    // The profile picture's outline (x from the axis, y up), empty for none.
    const std::vector<gePoint2>& ProfilePoints() const { return profilePoints_; }
    const mcDbControl& Control(int id) const;
    // The kind list's items: (kind, name), in the allowed order.
    const std::vector<std::pair<int, std::string>>& KindItems() const { return kindItems_; }
    // Set when the tree should start editing the label of the selected entry.
    bool TakeLabelEditRequest();
    // Raised by every change of the list's structure (the tree refills).
    std::uint64_t ListRevision() const { return listRevision_; }
    const mcTool* EditedTool() const { return editedTool_.get(); }

    // ---- the user's actions ---------------------------------------------------------------
    // Text typed into a field (edits, the name, the notes).
    void SetFieldText(int id, const std::string& text);
    // A list's choice: the kind list by kind code, the others by item index.
    void Choose(int id, int selection);
    void Spin(int id, bool up);
    // Selecting an entry of the list (tree or list view): false when refused.
    bool SelectEntry(int index);
    // The list view's question before its selection moves while fields are
    // changed: true when the move may go ahead.
    bool MayLeaveEntry();
    void SetExpanded(int index, bool expanded);
    // A label edited in the tree: false (name kept) for an empty text.
    bool RenameEntry(int index, const std::string& text);
    void MoveSpin(bool up);
    // A drop of `dragged` on `target` (upper half: before it). True when moved.
    bool Drop(int dragged, int target, bool upperHalf);

    void NewTool();
    void NewGroup();
    void Copy();
    void Delete();
    void Import();
    void Export();
    bool Apply() { return ApplyEntry(false); }
    // True when the dialog may close with OK.
    bool Ok();

    // ---- results --------------------------------------------------------------------------
    std::unique_ptr<mcTool> GetSelectedToolCopy() const;
    std::unique_ptr<mcTool> GetToolCopyByName(const std::string& name) const;

    // ---- parts the window and tests call ---------------------------------------------------
    void ShowKindFields(int kind);
    void ShowTool(const mcTool& tool);
    bool ValidateFields(bool checkKind);
    bool ApplyEntry(bool checkKind);
    std::unique_ptr<mcTool> CreateToolFromFields();
    std::string GetDefaultNameForFields();
    void UpdateDefaultName();
    void LoadKindSettings(int kind);
    void SaveKindSettings(int kind) const;
    // Writes the list to the database in use. A newer-version file is left alone,
    // and after a damaged read only a Yes writes; both answer true (the dialog may
    // close). False when the write failed (reported).
    bool SaveDatabase();

private:
    mcDbControl& Ctl(int id) { return controls_[id]; }
    void ShowGroup(unsigned groups, bool shown);
    void SetNumber(int id, double value, int decimals);
    void SetLength(int id, double value);
    double Number(int id) const;
    void DataToFields();
    void FieldsToData();
    int GetCurrentKind() const;
    void UpdateApplyButton();
    void UpdateButtons();
    void UpdateUnitLabels();
    void ShowEntry();
    void HideAllFields();
    void EnableFields(bool enabled);
    void DisableSizesIfFixed();
    // A tool of kinds 0 to 6 and 9 from the data and the kind values; null for others.
    std::unique_ptr<mcTool> MakeKindTool(int kind, const mcToolData& d) const;
    void Changed();
    double ReferenceWidth(bool fromFields) const;
    void UpdatePercents();
    void OnStepoverEdited(int id);
    void OnPercentEdited(int id);
    void OnDiameterEdited();
    void OnSecondSizeEdited();
    void OnKindChosen(int kind);
    void OnRateUnitsChosen(int code);
    void Problems(const std::string& problems) const;
    // False, with a message naming the first field and its range, when a shown
    // number field holds no value or one outside what a tool can have.
    bool CheckFieldValues() const;
    void InsertAfterSelection(std::vector<std::unique_ptr<mcTool>>& entries, bool isCopy);
    void ShowContourPoints(const vdContour& contour);
    void SelectEntryPointer(const mcTool* entry);
    void ListChanged() { ++listRevision_; }

    mcToolDbUse use_ = mcToolDbUse::Manage;
    std::string toolName_;
    mcToolData data_;
    int currentKind_ = -1;
    double angle_ = 90, secondSize_ = 0, lineWidth_ = 0.1;
    bool changed_ = false;
    bool programWrite_ = false;  // the program itself is writing a percentage
    std::string defaultName_;
    int selectedIndex_ = -1;
    mcToolList list_;
    std::vector<int> allowedKinds_;
    std::string wrongKindMessage_;
    bool readOnly_ = false;
    const mcTool* preselect_ = nullptr;
    bool allowSizeEdit_ = true;
    int rateUnitsShown_ = 0;
    bool showPassDepth_ = false;
    bool adding_ = false;
    std::unique_ptr<mcTool> editedTool_;
    std::vector<gePoint2> profilePoints_;
    std::unique_ptr<vdContour> newProfile_;  // a form tool's profile taken from the design
    int panelImage_ = 0;
    std::map<int, mcDbControl> controls_;
    std::vector<std::pair<int, std::string>> kindItems_;
    std::string databasePath_;
    mcToolDbReadStatus readStatus_ = mcToolDbReadStatus::Ok;
    bool labelEditRequested_ = false;
    std::uint64_t listRevision_ = 0;
};
