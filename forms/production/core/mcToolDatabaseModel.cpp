/*
 * Holds the state and rules of a tool database dialog without widgets: which controls show, how
 * edits affect one another, and how field texts become tools in a list read from and written to a
 * file. A tool flows from the list through ShowTool into data_ and a few loose values, then
 * through DataToFields into control texts. Edits come back through SetFieldText, Choose and Spin,
 * and ApplyEntry rebuilds the tool with FieldsToData and CreateToolFromFields. Open must follow
 * construction. The programWrite_ flag keeps the model's own writes from counting as edits, while
 * changed_ and adding_ mark unapplied work.
 */
#include "mcToolDatabaseModel.h"

#include <algorithm>
#include <cmath>

#include "flCalc.h"
#include "mcMachineRegistry.h"
#include "mcToolKinds.h"
#include "rsStringTable.h"
#include "utAppShell.h"
#include "utDirRead.h"
#include "utEditField.h"
#include "utFormat.h"
#include "utMessageBox.h"
#include "vdBulgePolyline.h"
#include "vdContour.h"
#include "vdSpan.h"

namespace {

using namespace mcDbId;

constexpr unsigned kBoxStyle = 0x80;

// Kinds by code.
enum Kind : int {
    // The values are the mcTool Type codes: they are compared with Type, cast to mcToolType and
    // used as the kind list's selection, so they cannot be renumbered here alone.
    kBall = 0, kEnd = 1, kRadEnd = 2, kVBit = 3, kEngraving = 4, kRadEngraving = 5, kDrill = 6, kBradDrill = 7,
    kForm = 8, kDrag = 9, kRadFlatEngraving = 10, kGroupStart = 11, kGroupEnd = 12,
};

// Field groups (bits) and their controls.
enum Group : unsigned {
    gName = 1u << 0, gKind = 1u << 1, gDiameter = 1u << 2, gAngle = 1u << 3, gSecond = 1u << 4,
    gNumber = 1u << 5, gStepover = 1u << 6, gClearance = 1u << 7, gPassDepth = 1u << 8, gSpindle = 1u << 9,
    // gAll is 8191, bits 0 to 12. A further group needs a new bit and a wider mask, or
    // HideAllFields would miss it.
    gFeed = 1u << 10, gPlunge = 1u << 11, gApply = 1u << 12, gAll = (1u << 13) - 1,
};
struct GroupControls {
    Group group;
    std::vector<int> ids;
};
const std::vector<GroupControls>& Groups() {
    static const std::vector<GroupControls> groups = {
        {gName, {1161, kName, kNotes}},
        {gKind, {1162, kKind}},
        {gDiameter, {1170, 1163, kDiameter, kUnits}},
        {gAngle, {kLabelAngle, kAngle, 1154, kAngleSpin}},
        {gSecond, {kLabelSecondSize, kSecondSize, 1156}},
        {gNumber, {1164, kToolNumber, kToolNumberSpin}},
        {gStepover, {kLabelStepover, kStepover, 1157, 1169, kStepoverPercent, kStepoverSpin}},
        {gClearance, {1064, kClearStepover, 1174, 1176, kClearPercent, kClearSpin}},
        {gPassDepth, {kLabelPassDepth, kPassDepth, 1158}},
        {gSpindle, {1172, 1165, kSpindle, 1160}},
        {gFeed, {1166, kFeed}},
        {gPlunge, {1167, kPlunge}},
        {gApply, {kApply}},
    };
    return groups;
}

// What each kind shows: groups hidden from and added to the common start, its
// labels (text ids, 0 to keep) and panel image.
struct KindFields {
    int kind;
    unsigned hide, show;
    unsigned angleLabel, secondLabel, stepoverLabel, passDepthLabel;
    int image;
};
// Hiding is applied before showing, and the common start has no clearance group, so a kind gets it
// by naming it in show. The V-bit row, for example, drops the second size and adds the clearance
// stepover. A kind without a row falls to the branches at the end of ShowKindFields.
constexpr KindFields kKindFields[] = {
    {kBall, gAngle | gSecond, 0, 0, 0, 0, 0, 302},
    {kEnd, gAngle | gSecond, 0, 0, 0, 0, 0, 301},
    {kRadEnd, gAngle, 0, 0, 408, 0, 0, 364},
    {kVBit, gSecond, gClearance, 251, 0, 275, 0, 299},
    {kEngraving, 0, gClearance, 250, 409, 0, 0, 300},
    {kRadEngraving, 0, gClearance, 250, 408, 0, 0, 363},
    {kDrill, gSecond | gStepover | gFeed, 0, 251, 0, 0, 0, 334},
    {kForm, gAngle | gSecond, 0, 0, 0, 0, 0, 0},
    {kDrag, gSecond, 0, 251, 0, 0, 405, 353},
    {kGroupStart, gAll & ~(gName | gApply), 0, 0, 0, 0, 0, 0},
};

// Kind names in the kind list.
constexpr std::pair<int, unsigned> kKindNames[] = {
    {kBall, 393}, {kEnd, 395}, {kRadEnd, 396}, {kVBit, 397}, {kEngraving, 398}, {kRadEngraving, 107},
    {kDrill, 400}, {kBradDrill, 401}, {kForm, 402}, {kDrag, 403}, {kRadFlatEngraving, 105},
};

// The remembered values' sections per kind.
const char* KindSection(int kind) {
    switch (kind) {
        case kBall: return "ToolDbBallNose";
        case kEnd: return "ToolDbEndMill";
        case kRadEnd: return "ToolDbRadiusedEndMill";
        case kVBit: return "ToolDbVbit";
        // Both engraving kinds share a section and an angle key, so values applied for one are
        // offered for the other; flat width and tip radius have keys of their own.
        case kEngraving:
        case kRadEngraving: return "ToolDbEngraving";
        case kDrill: return "ToolDbThroughDrill";
        case kForm: return "ToolDbFormTool";
        case kDrag: return "ToolDbDiamondDrag";
        default: return nullptr;
    }
}
constexpr const char* kExtraSection = "ToolDbDialog";

bool IsEngravingKind(int kind) { return kind == kEngraving || kind == kRadEngraving || kind == kRadFlatEngraving; }

// A double in the profile, as text.
double ProfileDouble(const char* key, double fallback) {
    const std::string text = GetProfileString(kExtraSection, key, "");
    if (text.empty()) return fallback;
    const double v = ParseEditDouble(text);
    return std::isfinite(v) ? v : fallback;
}
void WriteProfileDouble(const char* key, double value) {
    WriteProfileString(kExtraSection, key, FormatDouble(value, 1, 10, 0));
}

// Text ids of the fields' default labels.
constexpr unsigned kStepoverLabelText = 274, kPassDepthLabelText = 404;
// Stepovers that differ by less than this are the same.
constexpr double kSameStepover = 0.001;
// A V-shaped tool may cut this much deeper than its full width.
constexpr double kFullWidthSlack = 0.001;

}  // namespace

// ---- free rules ----------------------------------------------------------------------------

std::vector<std::ptrdiff_t> McTreeParents(const mcToolList& list) {
    // An end closes the innermost open group and gets no tree item. For start, tool, end, tool the
    // result is -1, 0, kNoTreeItem, -1. The empty test lets an end without a start pass, and a
    // start without an end keeps the rest of the list beneath it.
    std::vector<std::ptrdiff_t> parents(list.Size(), -1);
    std::vector<std::ptrdiff_t> open;  // the starts enclosing the walk
    for (std::size_t i = 0; i < list.Size(); ++i) {
        const mcTool* e = list.At(i);
        if (McIsGroupEnd(e)) {
            parents[i] = kNoTreeItem;
            if (!open.empty()) open.pop_back();
            continue;
        }
        parents[i] = open.empty() ? -1 : open.back();
        if (McIsGroupStart(e)) open.push_back(static_cast<std::ptrdiff_t>(i));
    }
    return parents;
}

// Goes through mm/s: 2 in/s (code 3) becomes 50.8 mm/s and then 3048 mm/min (code 1). A code
// outside 0 to 5 returns the value unchanged; after that test the default cases can only mean 5,
// ft/min.
double ConvertRateUnits(double value, int from, int to) {
    if (from == to || from < 0 || from > 5 || to < 0 || to > 5) return value;
    constexpr double kIn = 0.03937007874;
    double mmPerSec = value;
    switch (from) {
        case 0: break;
        case 1: mmPerSec = value / 60; break;
        case 2: mmPerSec = value * 1000 / 60; break;
        case 3: mmPerSec = value * 25.4; break;
        case 4: mmPerSec = value * 25.4 / 60; break;
        default: mmPerSec = value * 25.4 * 12 / 60; break;
    }
    switch (to) {
        case 0: return mmPerSec;
        case 1: return mmPerSec * 60;
        case 2: return mmPerSec / 1000 * 60;
        case 3: return mmPerSec * kIn;
        case 4: return mmPerSec * kIn * 60;
        default: return mmPerSec * kIn / 12 * 60;
    }
}

// The step grows with the angle: a half or whole degree below 15, then 1, 5 from 45 and 10 from
// 90. Up compares with >= and down with >, so 45 goes to 50 and back to 45.
double McSpinAngle(double angle, int kind, bool up) {
    const bool wide = kind == kVBit || kind == kDrill || kind == kDrag;
    const double step = wide ? 1 : 0.5, limit = wide ? 179 : 89;
    double a = angle;
    if (up)
        a += a >= 90 ? 10 : a >= 45 ? 5 : a >= 15 ? 1 : step;
    else
        a -= a > 90 ? 10 : a > 45 ? 5 : a > 15 ? 1 : step;
    // Snaps to round values after the step: 47 spun up gives 52 and then 50, 92 gives 102 and then
    // 100. The last clamp holds the wide kinds within 1 to 179 and the others within 1 to 89.
    const double whole = std::floor(a);
    if (a > 90 && std::fmod(whole, 10) != 0)
        a = std::floor(whole / 10) * 10;
    else if (whole > 45 && std::fmod(whole, 5) != 0)
        a = std::floor(whole / 5) * 5;
    return std::clamp(a, 1.0, limit);
}

// Steps by 2 above 10 and by 1 up to 10, then drops the fraction: 40.5 up gives 42. A stepover
// stops at 99, where 98 plus 2 is cut back, while a clearance stepover may pass 100.
double McSpinPercent(double percent, bool up, bool capAt99) {
    double p = percent + (up ? 1 : -1) * (percent > 10 ? 2 : 1);
    p = std::trunc(p);
    if (p < 0) p = 1;
    if (capAt99 && p > 99) p = 99;
    return p;
}

// Accepts an open contour that runs between the lower left and upper right corners of its box, in
// either direction, and returns a copy running upwards from the origin; the contour passed in is
// not changed. Null means unsuitable: empty, closed, under 0.5 mm or 0.02 inch in one direction,
// or with ends off the corners by more than the tolerance.
std::unique_ptr<vdContour> McFormProfileFromContour(const vdContour* contour, bool inMM) {
    if (!contour || contour->IsEmpty() || contour->IsClosed()) return nullptr;
    const double minSize = inMM ? 0.5 : 0.02, tol = inMM ? 0.05 : 0.001968503937;
    const geBox2& box = contour->BoundingBox2D();
    if (box.IsInvalid() || box.MaxX - box.MinX < minSize || box.MaxY - box.MinY < minSize) return nullptr;
    auto near = [tol](const gePoint2& p, double x, double y) {
        return std::fabs(p.x - x) <= tol && std::fabs(p.y - y) <= tol;
    };
    const gePoint2 s = contour->StartPoint2D(), e = contour->EndPoint2D();
    bool reverse = false;
    if (near(s, box.MinX, box.MinY) && near(e, box.MaxX, box.MaxY)) {
        reverse = false;
    } else if (near(s, box.MaxX, box.MaxY) && near(e, box.MinX, box.MinY)) {
        reverse = true;
    } else {
        return nullptr;
    }
    std::unique_ptr<vdContour> copy = contour->Clone();
    if (!copy || (reverse && !copy->Reverse())) return nullptr;
    // Taken before the loop, because the first pass moves the start point to zero and a later read
    // would shift the rest by nothing.
    const gePoint3 origin = copy->StartPoint3D();
    for (int i = 0; vdSpan* span = copy->GetSpanAt(i); ++i) {
        gePoint3 a = span->StartPoint3D(), b = span->EndPoint3D();
        a.x -= origin.x, a.y -= origin.y, b.x -= origin.x, b.y -= origin.y;
        // The start may sit up to the tolerance above the lowest point, so a shifted y can come
        // out slightly negative; 0 is the floor of the profile.
        a.y = std::max(a.y, 0.0);
        b.y = std::max(b.y, 0.0);
        span->SetStartPoint3D(a);
        span->SetEndPoint3D(b);
    }
    // Span ends were edited directly, so a box worked out earlier no longer fits; OnKindChosen
    // derives the diameter from it.
    copy->InvalidateBoundingBox();
    return copy;
}

double McProfileTolerance() { return IsAppInMM() ? 0.0003937007874 : 0.01; }

void mcToolDatabaseModel::ShowContourPoints(const vdContour& contour) {
    profilePoints_.clear();
    contour.Polygonize(profilePoints_, McProfileTolerance());
}

std::string McKindName(int kind) {
    for (const auto& [k, text] : kKindNames)
        if (k == kind) return rsGetString(text);
    return {};
}

// ---- construction and opening --------------------------------------------------------------

mcToolDatabaseModel::mcToolDatabaseModel(const mcTool* toolToEdit, const std::vector<int>& allowedKinds,
                                         const mcTool* preselect, const std::string& wrongKindMessage,
                                         bool allowSizeEdit, bool showPassDepth)
    : preselect_(preselect), allowSizeEdit_(allowSizeEdit), showPassDepth_(showPassDepth) {
    readOnly_ = !mcMachineRegistry::Get().CanEditToolDatabase();
    for (int k : allowedKinds)
        if (k != -1) allowedKinds_.push_back(k);
    wrongKindMessage_ = wrongKindMessage.empty() ? rsGetString(kMcTextWrongKind) : wrongKindMessage;
    // Editing one tool works on a clone and reads no database. Otherwise the presence of preselect
    // decides between picking and managing, and that pointer is kept as given: it must stay valid
    // until Open has compared it with the list.
    if (toolToEdit) {
        use_ = mcToolDbUse::EditOne;
        editedTool_ = toolToEdit->Clone(toolToEdit->Data.InMM);
    } else {
        use_ = preselect ? mcToolDbUse::Pick : mcToolDbUse::Manage;
        databasePath_ = mcMachineRegistry::Get().GetToolDatabasePath();
        ReadToolDatabase(list_, databasePath_, &readStatus_);
    }
    data_.SpindleSpeed = 12000;
    data_.ToolNumber = 1;
    if (IsAppInMM()) {
        data_.InMM = true;
        data_.ToolDia = 12;
        data_.RateUnits = mcFeedRateUnits::MM_SEC;
        data_.Stepdown = 6;
        data_.Stepover = data_.ClearStepover = 4;
        data_.FeedRate = 50;
        data_.PlungeRate = 25;
    } else {
        data_.InMM = false;
        data_.ToolDia = 0.5;
        data_.RateUnits = mcFeedRateUnits::INCHES_SEC;
        data_.Stepdown = 0.25;
        data_.Stepover = data_.ClearStepover = 0.2;
        data_.FeedRate = 2;
        data_.PlungeRate = 1;
    }
    rateUnitsShown_ = static_cast<int>(data_.RateUnits);
}

mcToolDatabaseModel::~mcToolDatabaseModel() = default;

bool mcToolDatabaseModel::IsAllowed(int kind) const {
    return std::find(allowedKinds_.begin(), allowedKinds_.end(), kind) != allowedKinds_.end();
}

const mcDbControl& mcToolDatabaseModel::Control(int id) const {
    static const mcDbControl kNone;
    auto it = controls_.find(id);
    return it == controls_.end() ? kNone : it->second;
}

bool mcToolDatabaseModel::TakeLabelEditRequest() {
    const bool r = labelEditRequested_;
    labelEditRequested_ = false;
    return r;
}

// Call once, as the kind items are appended. The fields are hidden and the buttons set before an
// entry is shown, because ShowTool then switches on what its tool needs.
void mcToolDatabaseModel::Open() {
    for (int k : allowedKinds_) {
        const std::string name = McKindName(k);
        if (!name.empty()) kindItems_.emplace_back(k, name);
    }
    if (use_ == mcToolDbUse::EditOne) {
        Ctl(kKind).enabled = false;
    } else if (readOnly_) {
        for (int id : {kCopy, kDelete, kNewTool, kMoveSpin}) Ctl(id).shown = false;
    }
    HideAllFields();
    UpdateApplyButton();
    UpdateButtons();
    if (readStatus_ == mcToolDbReadStatus::NewerVersion)
        ShowOwnedMessageBox(nullptr, rsFormatString(kMcTextNewerNotSaved, databasePath_), kBoxStyle);
    if (use_ == mcToolDbUse::EditOne) {
        if (editedTool_) ShowTool(*editedTool_);
        return;
    }
    if (list_.Empty()) return;
    std::size_t first = 0;
    // Both Id and contents must match, so a tool changed since it was picked is not taken for the
    // database entry. With no match, or no allowed kind in the other search, the first entry is
    // shown.
    if (preselect_) {
        for (std::size_t i = 0; i < list_.Size(); ++i)
            if (list_.At(i)->Id == preselect_->Id && list_.At(i)->IsEqual(preselect_)) {
                first = i;
                break;
            }
    } else {
        for (std::size_t i = 0; i < list_.Size(); ++i)
            if (IsAllowed(list_.At(i)->Type)) {
                first = i;
                break;
            }
    }
    selectedIndex_ = static_cast<int>(first);
    ShowEntry();
}

std::string mcToolDatabaseModel::Title(const std::string& templateTitle) const {
    std::string title = use_ == mcToolDbUse::EditOne ? rsGetString(kMcTextEditOneTitle) : templateTitle;
    const mcMachineRegistry& r = mcMachineRegistry::Get();
    const std::string* machine = r.GetSelectedMachineName();
    const std::string* material = r.GetSelectedMaterialName();
    if (r.Mode() == 1 && machine) title += " - " + *machine;
    if (r.Mode() == 2 && machine && material) title += " - " + *machine + " - " + *material;
    return title;
}

// ---- fields ---------------------------------------------------------------------------------

void mcToolDatabaseModel::ShowGroup(unsigned groups, bool shown) {
    for (const GroupControls& g : Groups())
        if (groups & g.group)
            for (int id : g.ids) Ctl(id).shown = shown;
}

// ShowGroup changes just the groups in its mask, so the fields are hidden here before a kind's set
// is shown; otherwise those of the previous kind would stay.
void mcToolDatabaseModel::HideAllFields() {
    ShowGroup(gAll, false);
    Ctl(1171).shown = false;
    Ctl(kRateUnits).shown = false;
    Ctl(kProfile).shown = false;
    panelImage_ = 0;
}

void mcToolDatabaseModel::ShowKindFields(int kind) {
    unsigned shown = gName | gKind | gDiameter | gAngle | gSecond | gNumber | gStepover | gSpindle | gFeed | gPlunge |
                     gApply | (showPassDepth_ ? gPassDepth : 0u);
    // Labels go back to their defaults first, because a V-bit or a drag tool may have left its own
    // wording on them.
    Ctl(kLabelStepover).text = rsGetString(kStepoverLabelText);
    Ctl(kLabelPassDepth).text = rsGetString(kPassDepthLabelText);
    panelImage_ = 0;
    const KindFields* row = nullptr;
    for (const KindFields& k : kKindFields)
        if (k.kind == kind) row = &k;
    if (row) {
        shown = (shown & ~row->hide) | row->show;
        if (row->angleLabel) Ctl(kLabelAngle).text = rsGetString(row->angleLabel);
        if (row->secondLabel) Ctl(kLabelSecondSize).text = rsGetString(row->secondLabel);
        if (row->stepoverLabel) Ctl(kLabelStepover).text = rsGetString(row->stepoverLabel);
        if (row->passDepthLabel) Ctl(kLabelPassDepth).text = rsGetString(row->passDepthLabel);
        panelImage_ = row->image;
    } else if (kind == -1) {
        shown = gKind;
    } else {
        // Kinds 7 and 10 have no fields; the kind list stays so that another
        // kind can be chosen, and applying says why no tool is made.
        shown = kind == kGroupEnd ? 0u : gKind;
    }
    // With one tool being edited there is no list entry to apply to; Ok applies the fields.
    if (use_ == mcToolDbUse::EditOne) shown &= ~gApply;
    HideAllFields();
    ShowGroup(shown, true);
    panelImage_ = row ? row->image : 0;
    Ctl(1171).shown = (shown & (gStepover | gPassDepth)) != 0;
    Ctl(kRateUnits).shown = (shown & (gFeed | gPlunge)) != 0;
    Ctl(kProfile).shown = kind == kForm;
    DisableSizesIfFixed();
}

void mcToolDatabaseModel::DisableSizesIfFixed() {
    // Switches controls off and leaves switching on to EnableFields, so it has to run after that.
    if (use_ != mcToolDbUse::EditOne || allowSizeEdit_) return;
    for (int id : {kDiameter, kUnits, kAngle, kAngleSpin, kSecondSize, kStepover, kStepoverPercent, kStepoverSpin,
                   kClearStepover, kClearPercent, kClearSpin, kPassDepth})
        Ctl(id).enabled = false;
}

void mcToolDatabaseModel::SetNumber(int id, double value, int decimals) {
    Ctl(id).text = FormatEditDouble(value, true, decimals);
}
// Formats by data_.InMM, so data_ must hold the tool's units before a length is written.
void mcToolDatabaseModel::SetLength(int id, double value) { Ctl(id).text = FormatEditDouble(value, data_.InMM, -1); }
double mcToolDatabaseModel::Number(int id) const { return ParseEditDouble(Control(id).text); }

// The width that a stepover percentage refers to. Engraving kinds use their tip when it has a
// size: a flat of 1 gives 1, a tip radius of 0.5 gives 2 * 0.5 = 1. Other kinds, and a tip of 0,
// use the diameter. fromFields picks what is typed now rather than what is stored.
double mcToolDatabaseModel::ReferenceWidth(bool fromFields) const {
    const int kind = currentKind_;
    const double second = fromFields ? Number(kSecondSize) : secondSize_;
    if (IsEngravingKind(kind) && second > 0) return kind == kRadEngraving ? 2 * second : second;
    return fromFields ? Number(kDiameter) : data_.ToolDia;
}

void mcToolDatabaseModel::UpdatePercents() {
    programWrite_ = true;
    const double w = ReferenceWidth(false);
    // The ids travel as doubles beside the values, hence the casts back to int. A stepover of 4 on
    // a width of 12 shows as 33.3; without a positive width the percentage is left blank.
    const double pairs[][2] = {{data_.Stepover, kStepoverPercent}, {data_.ClearStepover, kClearPercent}};
    for (const auto& [value, id] : pairs) {
        if (w > 0 && value > 0)
            SetNumber(static_cast<int>(id), value / w * 100, 1);
        else
            Ctl(static_cast<int>(id)).text.clear();
    }
    programWrite_ = false;
}

void mcToolDatabaseModel::UpdateUnitLabels() {
    const std::string text = rsGetString(Control(kUnits).selection == 1 ? kMcTextUnitsInches : kMcTextUnitsMM);
    for (int id : kUnitLabels) Ctl(id).text = text;
}

void mcToolDatabaseModel::DataToFields() {
    programWrite_ = true;
    Ctl(1161).shown = Ctl(kName).shown = true;
    SetNumber(kAngle, angle_, 1);
    SetLength(kSecondSize, secondSize_);
    SetLength(kDiameter, data_.ToolDia);
    SetLength(kStepover, data_.Stepover);
    SetLength(kClearStepover, data_.ClearStepover);
    Ctl(kKind).selection = currentKind_;
    // For a drag tool the pass depth control carries the line width. FieldsToData reads it into
    // both lineWidth_ and Stepdown, and MakeKindTool passes the line width for this kind.
    if (currentKind_ == kDrag)
        SetLength(kPassDepth, lineWidth_);
    else
        SetLength(kPassDepth, data_.Stepdown);
    UpdatePercents();
    // UpdatePercents has cleared the flag, so it is set again for the writes that follow.
    programWrite_ = true;
    SetNumber(kFeed, data_.FeedRate, 2);
    SetNumber(kPlunge, data_.PlungeRate, 2);
    Ctl(kSpindle).text = FormatEditInt(data_.SpindleSpeed);
    Ctl(kToolNumber).text = FormatEditInt(data_.ToolNumber);
    Ctl(kRateUnits).selection = static_cast<int>(data_.RateUnits);
    rateUnitsShown_ = static_cast<int>(data_.RateUnits);
    Ctl(kUnits).selection = data_.InMM ? 0 : 1;
    Ctl(kName).text = toolName_;
    UpdateUnitLabels();
    Ctl(kNotes).text = data_.Notes;
    programWrite_ = false;
}

// Reads the control texts back, shown or hidden. data_ therefore ends up with the rounded numbers
// the fields display, and the kind is renewed from GetCurrentKind.
void mcToolDatabaseModel::FieldsToData() {
    angle_ = Number(kAngle);
    secondSize_ = Number(kSecondSize);
    lineWidth_ = Number(kPassDepth);
    // A form tool's diameter follows from its profile, so a typed one is overwritten with the
    // stored value before the field is read.
    if (currentKind_ == kForm) SetLength(kDiameter, data_.ToolDia);
    data_.ToolDia = Number(kDiameter);
    data_.Stepdown = Number(kPassDepth);
    data_.Stepover = Number(kStepover);
    data_.ClearStepover = Number(kClearStepover);
    data_.FeedRate = Number(kFeed);
    data_.PlungeRate = Number(kPlunge);
    data_.SpindleSpeed = ParseEditInt(Control(kSpindle).text);
    data_.ToolNumber = ParseEditInt(Control(kToolNumber).text);
    const int rate = Control(kRateUnits).selection;
    if (rate >= 0 && rate <= 5) {
        data_.RateUnits = static_cast<mcFeedRateUnits>(rate);
        rateUnitsShown_ = rate;
    }
    data_.InMM = Control(kUnits).selection != 1;
    toolName_ = Control(kName).text;
    currentKind_ = GetCurrentKind();
    data_.Notes = Control(kNotes).text;
}

// An edited tool fixes the kind. With the kind list hidden the selected entry decides, and just a
// group start has a kind then; -1 means none. ShowKindFields must therefore have run for the right
// kind before this is asked.
int mcToolDatabaseModel::GetCurrentKind() const {
    if (editedTool_) return editedTool_->Type;
    if (!Control(kKind).shown) {
        if (selectedIndex_ < 0 || selectedIndex_ >= static_cast<int>(list_.Size())) return -1;
        return McIsGroupStart(list_.At(static_cast<std::size_t>(selectedIndex_))) ? kGroupStart : -1;
    }
    return Control(kKind).selection;
}

void mcToolDatabaseModel::EnableFields(bool enabled) {
    for (const GroupControls& g : Groups())
        for (int id : g.ids) Ctl(id).enabled = enabled;
    for (int id : {kRateUnits, kProfile}) Ctl(id).enabled = enabled;
    // The loop above has just switched the kind list and the size fields on, so both limits are
    // applied after it.
    Ctl(kKind).enabled = enabled && allowSizeEdit_ && use_ != mcToolDbUse::EditOne;
    DisableSizesIfFixed();
}

// Order matters: the values go into data_ and the loose members, DataToFields writes the texts,
// ShowKindFields shows the kind list, and only then can GetDefaultNameForFields read the fields
// back, as GetCurrentKind depends on that list being shown.
void mcToolDatabaseModel::ShowTool(const mcTool& tool) {
    currentKind_ = tool.Type;
    profilePoints_.clear();
    if (tool.Type == kForm && tool.GetProfile()) tool.GetProfile()->Polygonize(profilePoints_, McProfileTolerance());
    angle_ = 45;
    const bool inMM = tool.Data.InMM;
    if (auto* drag = dynamic_cast<const mcDiamondDragTool*>(&tool)) {
        angle_ = drag->GetToolAngle();
        lineWidth_ = drag->GetLineWidth(inMM);
    } else if (tool.Type == kVBit) {
        angle_ = tool.GetToolAngle();
    } else if (auto* drill = dynamic_cast<const mcDrillTool*>(&tool)) {
        angle_ = drill->PointAngle;
    } else if (tool.Type == kEngraving) {
        // Engraving tools keep the full angle and the field shows half: 30 appears as 15, and
        // MakeKindTool doubles it again. The second size is the flat's diameter here, so a flat
        // radius of 0.5 is shown as 1.
        angle_ = tool.GetToolAngle() / 2;
        secondSize_ = 2 * tool.GetFlatRadius(inMM);
    } else if (auto* re = dynamic_cast<const mcRadiusedEngravingTool*>(&tool)) {
        angle_ = tool.GetToolAngle() / 2;
        secondSize_ = re->GetTipRadius(inMM);
    } else if (auto* rem = dynamic_cast<const mcRadiusedEndMillTool*>(&tool)) {
        angle_ = tool.GetToolAngle() / 2;
        secondSize_ = rem->GetTipRadius(inMM);
    }
    // A group marker carries no cutting data: keeping the values shown before
    // gives New tool sensible starting values after a group was selected.
    if (McIsGroupStart(&tool)) {
        data_.Notes = tool.Data.Notes;
    } else {
        data_.CopyInUnits(tool.Data, inMM);
    }
    toolName_ = tool.GetName();
    defaultName_.clear();
    DataToFields();
    ShowKindFields(currentKind_);
    const std::string def = GetDefaultNameForFields();
    // A name equal to the computed one counts as automatic, so UpdateDefaultName keeps it in step
    // with later edits; another name is left alone.
    if (!def.empty() && def == toolName_) defaultName_ = def;
    changed_ = false;
    UpdateApplyButton();
    UpdateButtons();
    const bool locked = readOnly_ || tool.IsLocked();
    EnableFields(!locked);
    Ctl(kApply).enabled = !locked && Ctl(kApply).enabled;
    if (locked) Ctl(kDelete).enabled = false;
}

void mcToolDatabaseModel::ShowEntry() {
    if (selectedIndex_ < 0) {
        HideAllFields();
        profilePoints_.clear();
        UpdateApplyButton();
        return;
    }
    if (selectedIndex_ >= static_cast<int>(list_.Size())) {
        ShowOwnedMessageBox(nullptr, "Internal Error", kBoxStyle);
        selectedIndex_ = -1;
        return;
    }
    // Showing an entry ends an unfinished New tool, so a later apply changes this entry instead of
    // inserting one.
    adding_ = false;
    ShowTool(*list_.At(static_cast<std::size_t>(selectedIndex_)));
}

void mcToolDatabaseModel::UpdateApplyButton() {
    // NewTool on an empty list has neither an entry nor a kind, so the button stays off until a
    // kind is chosen.
    Ctl(kApply).enabled = changed_ && (selectedIndex_ >= 0 || Control(kKind).selection >= 0);
}

void mcToolDatabaseModel::UpdateButtons() {
    if (use_ == mcToolDbUse::EditOne) {
        for (int id : {kTree, kListView, kHeadingList, kMoveSpin, kNewTool, kNewGroup, kCopy, kDelete, kImport, kExport,
                       kApply})
            Ctl(id).shown = false;
        return;
    }
    const bool selected = selectedIndex_ >= 0 && selectedIndex_ < static_cast<int>(list_.Size());
    for (int id : {kCopy, kDelete, kOk, kExport}) Ctl(id).enabled = selected;
    if (selected && (readOnly_ || list_.At(static_cast<std::size_t>(selectedIndex_))->IsLocked()))
        Ctl(kDelete).enabled = false;
}

void mcToolDatabaseModel::Changed() {
    changed_ = true;
    UpdateApplyButton();
}

// ---- default name and remembered values -------------------------------------------------------

std::string mcToolDatabaseModel::GetDefaultNameForFields() {
    // Has the side effect of renewing data_ and the other values from the fields. Kinds 7 and 10,
    // the group codes and -1 give an empty name.
    FieldsToData();
    const int kind = currentKind_;
    if (kind < 0 || kind > kDrag || kind == kBradDrill) return {};
    // A form tool's name needs no profile: one without is made for its text.
    std::unique_ptr<mcTool> t = kind == kForm
                                    ? std::make_unique<mcFormTool>(static_cast<const vdBulgePolyline*>(nullptr), data_)
                                    : MakeKindTool(kind, data_);
    return t ? TrimEditText(t->GetDefaultName()) : std::string();
}

// Null for form tools, groups and kinds 7 and 10; CreateToolFromFields deals with those. Engraving
// angles are doubled from the side angle in the field, so 15 makes a 30 degree tool. The order of
// angle, size and data differs between the constructors.
std::unique_ptr<mcTool> mcToolDatabaseModel::MakeKindTool(int kind, const mcToolData& d) const {
    switch (kind) {
        case kBall: return std::make_unique<mcBallNoseTool>(d);
        case kEnd: return std::make_unique<mcEndMillTool>(d);
        case kRadEnd: return std::make_unique<mcRadiusedEndMillTool>(secondSize_, d);
        case kVBit: return std::make_unique<mcVBitTool>(angle_, d);
        case kEngraving: return std::make_unique<mcEngravingTool>(2 * angle_, secondSize_, d);
        case kRadEngraving: return std::make_unique<mcRadiusedEngravingTool>(2 * angle_, secondSize_, d);
        case kDrill: return std::make_unique<mcDrillTool>(d, angle_);
        case kDrag: return std::make_unique<mcDiamondDragTool>(lineWidth_, angle_, d);
        default: return nullptr;
    }
}

void mcToolDatabaseModel::UpdateDefaultName() {
    const std::string shown = TrimEditText(Control(kName).text);
    // A name the user typed is kept. In that case the fields are not read into data_ either, so
    // callers cannot count on this for fresh values.
    if (!shown.empty() && shown != defaultName_) return;
    const std::string name = GetDefaultNameForFields();
    if (name.empty()) return;
    Ctl(kName).text = toolName_ = defaultName_ = name;
}

void mcToolDatabaseModel::LoadKindSettings(int kind) {
    const char* section = KindSection(kind);
    if (!section) return;
    // Loaded before the switch, because fallbacks depend on it: a diameter of 12 gives a default
    // tip of 0.05 * 12 = 0.6, and InMM picks the default line width.
    data_.LoadFromProfile(section);
    switch (kind) {
        case kRadEnd: secondSize_ = ProfileDouble("RadiusedEndMillToolTipRad", 0.05 * data_.ToolDia); break;
        case kVBit: angle_ = ProfileDouble("VBitToolAngle", 90); break;
        case kEngraving:
            angle_ = ProfileDouble("EngravingToolAngle", 15);
            secondSize_ = ProfileDouble("EngravingToolFlatDia", 0.05 * data_.ToolDia);
            break;
        case kRadEngraving:
            angle_ = ProfileDouble("EngravingToolAngle", 15);
            secondSize_ = ProfileDouble("EngravingToolTipRad", 0.05 * data_.ToolDia);
            break;
        case kDrill: angle_ = ProfileDouble("DrillBitToolAngle", 119); break;
        case kDrag:
            angle_ = ProfileDouble("DiamondDragToolAngle", 120);
            lineWidth_ = ProfileDouble("DiamondDragLineWidth", data_.InMM ? 0.1 : 0.004);
            break;
        default: break;
    }
}

void mcToolDatabaseModel::SaveKindSettings(int kind) const {
    const char* section = KindSection(kind);
    if (!section) return;
    data_.SaveToProfile(section);
    switch (kind) {
        case kRadEnd: WriteProfileDouble("RadiusedEndMillToolTipRad", secondSize_); break;
        case kVBit: WriteProfileDouble("VBitToolAngle", angle_); break;
        case kEngraving:
            WriteProfileDouble("EngravingToolAngle", angle_);
            WriteProfileDouble("EngravingToolFlatDia", secondSize_);
            break;
        case kRadEngraving:
            WriteProfileDouble("EngravingToolAngle", angle_);
            WriteProfileDouble("EngravingToolTipRad", secondSize_);
            break;
        case kDrill: WriteProfileDouble("DrillBitToolAngle", angle_); break;
        case kDrag:
            WriteProfileDouble("DiamondDragToolAngle", angle_);
            WriteProfileDouble("DiamondDragLineWidth", lineWidth_);
            break;
        default: break;
    }
}

// ---- the user's edits ---------------------------------------------------------------------------

void mcToolDatabaseModel::SetFieldText(int id, const std::string& text) {
    Ctl(id).text = text;
    // While the model itself is writing, a reported text is stored and nothing more; without this,
    // setting a stepover could recompute its percentage and the percentage its stepover.
    if (programWrite_) return;
    switch (id) {
        case kStepover:
        case kClearStepover: OnStepoverEdited(id); break;
        case kStepoverPercent:
        case kClearPercent: OnPercentEdited(id); break;
        case kDiameter: OnDiameterEdited(); break;
        case kSecondSize: OnSecondSizeEdited(); break;
        case kAngle:
        case kPassDepth:
            UpdateDefaultName();
            Changed();
            break;
        default: Changed(); break;
    }
}

void mcToolDatabaseModel::Choose(int id, int selection) {
    switch (id) {
        case kKind: OnKindChosen(selection); break;
        case kRateUnits: OnRateUnitsChosen(selection); break;
        case kUnits:
            // Changes the unit and not the numbers: 12 mm becomes 12 inches.
            Ctl(kUnits).selection = selection;
            UpdateUnitLabels();
            changed_ = true;
            UpdateDefaultName();
            UpdateApplyButton();
            break;
        default: Ctl(id).selection = selection; break;
    }
}

void mcToolDatabaseModel::OnStepoverEdited(int id) {
    const double v = Number(id);
    const double stored = id == kStepover ? data_.Stepover : data_.ClearStepover;
    const double w = ReferenceWidth(true);
    // The comparison with the stored value stops an echo: 33 percent of 12 puts 3.96 in the field
    // and in data_, and if that text is reported back it differs by less than 0.001, so the typed
    // percentage is not rewritten.
    if (v > 0 && std::fabs(v - stored) >= kSameStepover && Number(kDiameter) > 0 && w > 0) {
        programWrite_ = true;
        SetNumber(id == kStepover ? kStepoverPercent : kClearPercent, v / w * 100, 1);
        programWrite_ = false;
    }
    Changed();
}

void mcToolDatabaseModel::OnPercentEdited(int id) {
    const double p = Number(id);
    const double w = ReferenceWidth(true);
    if (p > 0 && Number(kDiameter) > 0 && w > 0) {
        const int field = id == kStepoverPercent ? kStepover : kClearStepover;
        SetLength(field, w * p / 100);
        (id == kStepoverPercent ? data_.Stepover : data_.ClearStepover) = Number(field);
    }
    Changed();
}

void mcToolDatabaseModel::OnDiameterEdited() {
    UpdateDefaultName();
    const double d = Number(kDiameter), p = Number(kStepoverPercent), q = Number(kClearPercent);
    const bool secondRules = IsEngravingKind(currentKind_) && Number(kSecondSize) > 0;
    // The percentage is what stays fixed: at 25 percent, a diameter going from 12 to 10 moves the
    // stepover from 3 to 2.5. Engraving kinds with a tip size are left out, because ReferenceWidth
    // ties their percentage to the tip.
    if (d > 0 && p > 0 && !secondRules) {
        data_.Stepover = d * p / 100;
        SetLength(kStepover, data_.Stepover);
        if (q > 0) {
            data_.ClearStepover = d * q / 100;
            SetLength(kClearStepover, data_.ClearStepover);
        }
    }
    Changed();
}

void mcToolDatabaseModel::OnSecondSizeEdited() {
    const double v = Number(kSecondSize);
    // A radiused end mill's tip does not set its reference width, and a blank or zero size falls
    // back to the diameter, so both take the diameter's path. The negated test also catches NaN.
    if (currentKind_ == kRadEnd || !(v > 0)) {
        OnDiameterEdited();
        return;
    }
    // A tip radius of 0.5 is a width of 1, so 40 percent gives 0.4. ReferenceWidth has the same
    // rule; change the two together.
    const double w = currentKind_ == kRadEngraving ? 2 * v : v;
    const double p = Number(kStepoverPercent), q = Number(kClearPercent);
    if (!(p > 0)) return;
    data_.Stepover = w * p / 100;
    SetLength(kStepover, data_.Stepover);
    if (q > 0) {
        data_.ClearStepover = w * q / 100;
        SetLength(kClearStepover, data_.ClearStepover);
    }
    UpdateDefaultName();
    Changed();
}

void mcToolDatabaseModel::OnRateUnitsChosen(int code) {
    if (code < 0 || code > 5) return;
    // With the option on, 50 mm/s turns into 3000 mm/min; with it off the digits stay and just
    // their unit changes. rateUnitsShown_ may move on after both numbers are converted, not
    // before.
    if (RecalcFeedratesWhenChangeUnits()) {
        SetNumber(kFeed, ConvertRateUnits(Number(kFeed), rateUnitsShown_, code), 2);
        SetNumber(kPlunge, ConvertRateUnits(Number(kPlunge), rateUnitsShown_, code), 2);
    }
    rateUnitsShown_ = code;
    Ctl(kRateUnits).selection = code;
    Changed();
}

void mcToolDatabaseModel::OnKindChosen(int kind) {
    const int previous = currentKind_;
    // UpdateDefaultName reads the kind back through FieldsToData, so the selection and the visible
    // list must be in place first.
    Ctl(kKind).selection = kind;
    ShowKindFields(kind);
    profilePoints_.clear();
    currentKind_ = kind;
    UpdateDefaultName();
    if (kind != previous) {
        if (kind == kForm) {
            newProfile_ = hooks.selectedContour
                              ? McFormProfileFromContour(hooks.selectedContour().get(), IsAppInMM())
                              : nullptr;
            if (!newProfile_) {
                ShowOwnedMessageBox(nullptr, rsGetString(kMcTextNoProfile), kBoxStyle);
                NewTool();
                return;
            }
            ShowContourPoints(*newProfile_);
        }
        LoadKindSettings(kind);
        if (kind == kForm && newProfile_) {
            const geBox2& box = newProfile_->BoundingBox2D();
            data_.InMM = IsAppInMM();
            // Set after LoadKindSettings, which would overwrite it. The profile is half the tool's
            // outline, from axis to edge: a width of 6 gives a diameter of 12 and a pass depth of
            // 1.5.
            data_.ToolDia = 2 * (box.MaxX - box.MinX);
            data_.Stepdown = (box.MaxX - box.MinX) / 4;
        }
        // An engraving kind wants a side angle under 90, so a larger one is taken as a full angle
        // and halved: 120 becomes 60. 180 halves to 90, still too large, and 45 is used.
        if (IsEngravingKind(kind) && angle_ > 89.99) {
            angle_ /= 2;
            if (angle_ > 89.99) angle_ = 45;
        }
        DataToFields();
        Ctl(kKind).selection = kind;
        UpdateDefaultName();
    }
    Changed();
}

void mcToolDatabaseModel::Spin(int id, bool up) {
    switch (id) {
        case kStepoverSpin:
        case kClearSpin: {
            const bool stepover = id == kStepoverSpin;
            const int percentId = stepover ? kStepoverPercent : kClearPercent;
            if (!(Number(kDiameter) > 0)) return;
            const double p = McSpinPercent(Number(percentId), up, stepover);
            programWrite_ = true;
            SetNumber(percentId, p, 1);
            programWrite_ = false;
            const double w = ReferenceWidth(true);
            const int field = stepover ? kStepover : kClearStepover;
            SetLength(field, w * p / 100);
            (stepover ? data_.Stepover : data_.ClearStepover) = Number(field);
            Changed();
            break;
        }
        case kToolNumberSpin: {
            const int n = ParseEditInt(Control(kToolNumber).text) + (up ? 1 : -1);
            if (n < 0) return;
            Ctl(kToolNumber).text = FormatEditInt(n);
            Changed();
            break;
        }
        case kAngleSpin:
            SetNumber(kAngle, McSpinAngle(Number(kAngle), currentKind_, up), 1);
            UpdateDefaultName();
            Changed();
            break;
        default: break;
    }
}

// ---- checking and applying ------------------------------------------------------------------------

void mcToolDatabaseModel::Problems(const std::string& problems) const {
    ShowOwnedMessageBox(nullptr, rsGetString(mcToolData::kTextProblemsHeading) + "\n" + problems, kBoxStyle);
}

namespace {

// The fastest rate a machine runs: 100 m/s, in each rate-unit code 0 to 5
// (mm/s, mm/min, m/min, in/s, in/min, ft/min).
constexpr double kFastestRate[] = {1e5, 6e6, 6e3, 1e5 / 25.4, 6e6 / 25.4, 6e6 / 304.8};
// Spindles: at most 200,000 rpm. Tool numbers: what a machine's tool table counts.
constexpr double kFastestSpindle = 200000, kLargestToolNumber = 99999;

}  // namespace

// Checks the texts before FieldsToData turns them into numbers, and reports the first bad one.
// Hidden and disabled fields are passed over, since the user could not correct them.
bool mcToolDatabaseModel::CheckFieldValues() const {
    const double size = flSizeRange(Control(kUnits).selection != 1).max;
    const int rate = Control(kRateUnits).selection;
    // With no unit selected the mm/min limit is used, the largest number in the table, so a
    // missing unit does not narrow the check.
    const double fastest = kFastestRate[rate >= 0 && rate <= 5 ? rate : 1];
    // Takes the name from the label on screen, which varies with the kind, and strips colons and
    // spaces from its end. A blank label uses the fallback.
    const auto label = [this](int id, const char* fallback) {
        std::string text = Control(id).text;
        while (!text.empty() && (text.back() == ':' || text.back() == ' ')) text.pop_back();
        return text.empty() ? std::string(fallback) : text;
    };
    struct Rule {
        int id;
        std::string name;
        flFieldRange range;
    };
    const Rule rules[] = {
        {kDiameter, "Diameter", {0, size}},
        {kAngle, label(kLabelAngle, "Angle"), {0, 180}},
        {kSecondSize, label(kLabelSecondSize, "Second size"), {0, size}},
        {kStepover, label(kLabelStepover, "Stepover"), {0, size}},
        {kClearStepover, "Clearance stepover", {0, size}},
        {kPassDepth, label(kLabelPassDepth, "Pass depth"), {0, size}},
        {kSpindle, "Spindle speed", {0, kFastestSpindle, true}},
        {kFeed, "Feed rate", {0, fastest}},
        {kPlunge, "Plunge rate", {0, fastest}},
        {kToolNumber, "Tool number", {0, kLargestToolNumber, true}},
    };
    for (const Rule& rule : rules) {
        const mcDbControl& field = Control(rule.id);
        if (!field.shown || !field.enabled) continue;
        double value = 0;
        const flValueProblem problem = flReadFieldValue(field.text, rule.range, value);
        if (problem == flValueProblem::None) continue;
        Problems(flValueProblemText(problem, rule.name, field.text, rule.range) + "\n");
        return false;
    }
    return true;
}

bool mcToolDatabaseModel::ValidateFields(bool checkKind) {
    // currentKind_ may be out of date until FieldsToData runs, so the kind is asked for afresh.
    // Groups have no numbers to check.
    if (const int kind = GetCurrentKind(); kind != kGroupStart && kind != kGroupEnd && !CheckFieldValues()) return false;
    FieldsToData();
    const int kind = currentKind_;
    if (kind == kGroupStart) {
        if (!checkKind || IsAllowed(kGroupStart)) return true;
        Problems(wrongKindMessage_);
        return false;
    }
    const bool drill = kind == kDrill || kind == kBradDrill;
    // Drills show neither a feed rate nor a stepover field, so both are derived: feed equals
    // plunge, and a diameter of 12 gives a stepover of 1.2. Validate would otherwise judge
    // leftovers from another kind.
    if (drill) {
        data_.FeedRate = data_.PlungeRate;
        data_.Stepover = 0.1 * data_.ToolDia;
    }
    if (data_.Stepover > data_.ClearStepover) data_.ClearStepover = data_.Stepover;
    std::string problems;
    const bool valid = data_.Validate(false, !drill, false, &problems);
    // Engraving angles are side angles and stay under 90, while V-bits and drag tools give the
    // full angle, below 180. The negated comparisons here and below also catch NaN.
    if (kind == kEngraving && !(angle_ > 0 && angle_ < 90)) problems += rsGetString(kMcTextBadAngle) + "\n";
    if ((kind == kVBit || kind == kDrag) && !(angle_ > 0 && angle_ < 180)) problems += rsGetString(kMcTextBadAngle) + "\n";
    if (kind == kEngraving && !(data_.ToolDia > secondSize_)) problems += rsGetString(kMcTextFlatTooWide) + "\n";
    // The second size is a radius for these kinds, so it is compared with half the diameter: a 12
    // tool needs a tip below 6.
    if ((kind == kRadEnd || kind == kRadEngraving) && !(data_.ToolDia / 2 > secondSize_))
        problems += rsGetString(kMcTextTipTooLarge) + "\n";
    if (checkKind && !allowedKinds_.empty() && !IsAllowed(kind)) problems += wrongKindMessage_ + "\n";
    if (problems.empty()) return valid;
    Problems(problems);
    return false;
}

std::unique_ptr<mcTool> mcToolDatabaseModel::CreateToolFromFields() {
    data_.SetName(toolName_.c_str());
    const mcToolData& d = data_;
    std::unique_ptr<mcTool> t = MakeKindTool(currentKind_, d);
    switch (t ? -1 : currentKind_) {
        case kGroupStart:
        case kGroupEnd: {
            auto m = std::make_unique<mcToolGroupMarker>(static_cast<mcToolType>(currentKind_));
            m->Data.CopyInUnits(d, d.InMM);
            t = std::move(m);
            break;
        }
        case kForm: {
            // The profile is sought in order: the selected form tool, the edited one, then the
            // contour kept by OnKindChosen or the one selected now. While adding, the selected
            // entry is passed over, or a new tool would take its profile. newProfile_ is moved
            // out, so it serves once.
            const mcTool* selected = selectedIndex_ >= 0 && selectedIndex_ < static_cast<int>(list_.Size()) && !adding_
                                         ? list_.At(static_cast<std::size_t>(selectedIndex_))
                                         : nullptr;
            if (selected && selected->Type == kForm && selected->GetProfile()) {
                t = std::make_unique<mcFormTool>(selected->GetProfile(), d);
            } else if (editedTool_ && editedTool_->Type == kForm && editedTool_->GetProfile()) {
                t = std::make_unique<mcFormTool>(editedTool_->GetProfile(), d);
            } else {
                std::unique_ptr<vdContour> c = newProfile_ ? std::move(newProfile_)
                                               : hooks.selectedContour
                                                   ? McFormProfileFromContour(hooks.selectedContour().get(), IsAppInMM())
                                                   : nullptr;
                if (c) t = std::make_unique<mcFormTool>(c.get(), d);
            }
            break;
        }
        default: break;
    }
    if (!t) {
        // Kinds 7 and 10 have no tool of their own: say so rather than fail silently.
        Problems(rsGetString(kMcTextUnknownKind) + "\n");
        return nullptr;
    }
    if (currentKind_ != kGroupStart && currentKind_ != kGroupEnd && !t->HasProfile()) {
        Problems(rsGetString(kMcTextUnknownKind) + "\n");
        return nullptr;
    }
    t->SetName(toolName_.c_str());
    return t;
}

// Values, name, creation and depth are checked first. The remembered settings and the list are
// touched after those, so a tool refused there leaves the list as it was.
bool mcToolDatabaseModel::ApplyEntry(bool checkKind) {
    if (!ValidateFields(checkKind)) return false;
    if (data_.ClearStepover < data_.Stepover) data_.ClearStepover = data_.Stepover;
    std::string problems;
    toolName_ = TrimEditText(Control(kName).text);
    if (toolName_.empty()) {
        defaultName_.clear();
        UpdateDefaultName();
        toolName_ = TrimEditText(Control(kName).text);
    }
    if (toolName_.empty()) problems += rsGetString(kMcTextNameMissing) + "\n";
    if (currentKind_ == -1) problems += rsGetString(kMcTextNameMissing) + "\n";
    if (!problems.empty()) {
        Problems(problems);
        return false;
    }
    std::unique_ptr<mcTool> tool = CreateToolFromFields();
    if (!tool) return false;
    // When one tool is edited with the pass depth hidden, the user could not correct it, so it is
    // not checked.
    const bool checkDepth = use_ != mcToolDbUse::EditOne || showPassDepth_;
    const bool inMM = tool->Data.InMM;
    const double full = tool->GetFullWidthDepth(inMM);
    // A full-width depth of 10 accepts a pass depth of 10.0005 and refuses 10.002. A full depth of
    // 0 or less means no limit.
    if (checkDepth && full > 0 && tool->GetStepdown(inMM) - full > kFullWidthSlack) {
        const std::string units = rsGetString(inMM ? kMcTextUnitsMM : kMcTextUnitsInches);
        Problems(rsFormatString(kMcTextStepdownTooDeep, static_cast<double>(tool->GetStepdown(inMM)), units, full,
                                units));
        return false;
    }
    if (hooks.shiftAndCtrlHeld && hooks.shiftAndCtrlHeld()) tool->SetLocked(true);
    SaveKindSettings(currentKind_);
    if (use_ == mcToolDbUse::EditOne) {
        editedTool_ = std::move(tool);
        changed_ = false;
        UpdateApplyButton();
        return true;
    }
    if (adding_) {
        const mcTool* target = selectedIndex_ >= 0 && selectedIndex_ < static_cast<int>(list_.Size())
                                   ? list_.At(static_cast<std::size_t>(selectedIndex_))
                                   : nullptr;
        std::vector<std::unique_ptr<mcTool>> one;
        one.push_back(std::move(tool));
        // The address is noted before the entry goes into the list, since its index is not known
        // until InsertEntries has placed it.
        const mcTool* added = one[0].get();
        list_.InsertEntries(one, target, target != nullptr);
        selectedIndex_ = static_cast<int>(list_.IndexOf(added));
        ListChanged();
    } else {
        if (selectedIndex_ < 0 || selectedIndex_ >= static_cast<int>(list_.Size())) return false;
        mcTool* entry = list_.At(static_cast<std::size_t>(selectedIndex_));
        // A group marker is updated in place; replacing it would lose its Expanded state.
        if (McIsGroupStart(entry)) {
            entry->SetName(tool->GetName().c_str());
            entry->SetNotes(tool->Data.Notes);
        } else {
            list_.ReplaceAt(static_cast<std::size_t>(selectedIndex_), std::move(tool));
        }
        ListChanged();
    }
    list_.UpdateGroupPaths();
    changed_ = false;
    adding_ = false;
    UpdateApplyButton();
    UpdateButtons();
    return true;
}

// ---- selection and the list ---------------------------------------------------------------------------

bool mcToolDatabaseModel::SelectEntry(int index) {
    // Groups can be selected whatever kinds are allowed. An index outside the list skips the test,
    // and a negative one clears the form through ShowEntry. Unapplied edits are not asked about
    // here; MayLeaveEntry does that.
    if (index >= 0 && index < static_cast<int>(list_.Size())) {
        const mcTool* e = list_.At(static_cast<std::size_t>(index));
        if (!McIsGroupStart(e) && !IsAllowed(e->Type)) return false;
    }
    selectedIndex_ = index;
    ShowEntry();
    UpdateButtons();
    return true;
}

// True means the caller may move on. No drops the changed mark but leaves the field texts, Cancel
// stays, and the remaining answer applies without the allowed-kind check; a refused apply also
// stays.
bool mcToolDatabaseModel::MayLeaveEntry() {
    if (!changed_) return true;
    const int answer = ShowOwnedMessageBox(nullptr, rsGetString(kMcTextKeepChanges), 0x83);
    if (answer == utIDCANCEL) return false;
    if (answer == utIDNO) {
        changed_ = false;
        return true;
    }
    return ApplyEntry(false);
}

void mcToolDatabaseModel::SelectEntryPointer(const mcTool* entry) {
    selectedIndex_ = static_cast<int>(list_.IndexOf(entry));
    ShowEntry();
    UpdateButtons();
}

void mcToolDatabaseModel::SetExpanded(int index, bool expanded) {
    if (index < 0 || index >= static_cast<int>(list_.Size())) return;
    if (auto* m = dynamic_cast<mcToolGroupMarker*>(list_.At(static_cast<std::size_t>(index)))) m->Expanded = expanded;
}

bool mcToolDatabaseModel::RenameEntry(int index, const std::string& text) {
    if (index < 0 || index >= static_cast<int>(list_.Size()) || text.empty()) return false;
    list_.At(static_cast<std::size_t>(index))->SetName(text.c_str());
    // The name field follows, or the next apply would write the old name back.
    if (index == selectedIndex_) Ctl(kName).text = toolName_ = text;
    list_.UpdateGroupPaths();
    ListChanged();
    return true;
}

void mcToolDatabaseModel::MoveSpin(bool up) {
    if (selectedIndex_ < 0 || selectedIndex_ >= static_cast<int>(list_.Size())) return;
    const int other = selectedIndex_ + (up ? -1 : 1);
    if (other < 0 || other >= static_cast<int>(list_.Size())) return;
    // One row at a time, markers included, so a tool can leave its group: start, tool, end becomes
    // start, end, tool when the tool moves down.
    list_.Swap(static_cast<std::size_t>(selectedIndex_), static_cast<std::size_t>(other));
    selectedIndex_ = other;
    list_.UpdateGroupPaths();
    ListChanged();
}

bool mcToolDatabaseModel::Drop(int dragged, int target, bool upperHalf) {
    const int n = static_cast<int>(list_.Size());
    if (dragged < 0 || dragged >= n || target < 0 || target >= n || dragged == target) return false;
    mcTool* entry = list_.At(static_cast<std::size_t>(dragged));
    const mcTool* to = list_.At(static_cast<std::size_t>(target));
    if (McIsGroupEnd(entry)) return false;
    // The upper half of a row means before it and the lower half after it. After an expanded
    // group's start is inside the group, as its first entry.
    const bool after = !upperHalf;
    if (McIsGroupStart(to) && after && !static_cast<const mcToolGroupMarker*>(to)->Expanded) {
        // After a collapsed group means after the whole group.
        if (const mcTool* end = list_.FindGroupEnd(to)) to = end;
    }
    if (!list_.MoveEntry(entry, to, after)) return false;
    list_.UpdateGroupPaths();
    ListChanged();
    SelectEntryPointer(entry);
    return true;
}

void mcToolDatabaseModel::InsertAfterSelection(std::vector<std::unique_ptr<mcTool>>& entries, bool isCopy) {
    const mcTool* first = entries.empty() ? nullptr : entries[0].get();
    mcTool* selected = selectedIndex_ >= 0 && selectedIndex_ < static_cast<int>(list_.Size())
                           ? list_.At(static_cast<std::size_t>(selectedIndex_))
                           : nullptr;
    bool after = true;
    if (selected && McIsGroupStart(selected)) {
        const bool expanded = static_cast<mcToolGroupMarker*>(selected)->Expanded;
        const mcTool* end = list_.FindGroupEnd(selected);
        // An end directly after the start means an empty group: start at 4, end at 5. A new entry
        // goes into an empty collapsed group, while a copy goes before it.
        const bool nonEmpty = !end || list_.IndexOf(end) != selectedIndex_ + 1;
        // A collapsed group takes new entries before it; an expanded one as its
        // first entries (a new group goes into an empty one too).
        if (!expanded && (isCopy || nonEmpty)) after = false;
    }
    if (!list_.InsertEntries(entries, selected, after)) return;
    list_.UpdateGroupPaths();
    ListChanged();
    SelectEntryPointer(first);
}

// Makes no list entry yet: it blanks the kind and name and sets adding_, and ApplyEntry inserts
// the tool after the selected entry, which stays selected for that purpose. Numbers from the tool
// shown before remain as starting values.
void mcToolDatabaseModel::NewTool() {
    currentKind_ = -1;
    toolName_.clear();
    Ctl(kName).text.clear();
    showPassDepth_ = adding_ = true;
    ShowKindFields(-1);
    Ctl(kKind).selection = -1;
    Ctl(kUnits).selection = IsAppInMM() ? 0 : 1;
    UpdateUnitLabels();
    changed_ = true;
    UpdateDefaultName();
    UpdateApplyButton();
}

void mcToolDatabaseModel::NewGroup() {
    std::vector<std::unique_ptr<mcTool>> group;
    group.push_back(std::make_unique<mcToolGroupMarker>(mcToolType::GROUP_START));
    group.push_back(std::make_unique<mcToolGroupMarker>(mcToolType::GROUP_END));
    InsertAfterSelection(group, false);
    labelEditRequested_ = true;
}

void mcToolDatabaseModel::Copy() {
    if (selectedIndex_ < 0 || selectedIndex_ >= static_cast<int>(list_.Size())) return;
    std::vector<std::unique_ptr<mcTool>> copies;
    list_.CopyEntry(list_.At(static_cast<std::size_t>(selectedIndex_)), copies);
    if (!copies.empty()) InsertAfterSelection(copies, true);
}

void mcToolDatabaseModel::Delete() {
    // The control's enabled state is tested here too, so a locked tool or a read-only database is
    // left alone even when the call does not come from the button.
    if (selectedIndex_ < 0 || selectedIndex_ >= static_cast<int>(list_.Size()) || !Control(kDelete).enabled) return;
    const mcTool* entry = list_.At(static_cast<std::size_t>(selectedIndex_));
    if (McIsGroupStart(entry) &&
        ShowOwnedMessageBox(nullptr, rsGetString(kMcTextDeleteGroup), 0x81) == utIDCANCEL)
        return;
    std::vector<std::unique_ptr<mcTool>> removed;
    list_.RemoveEntry(entry, removed);
    if (removed.empty()) return;
    // The index stays where it was, so the following entry is shown next; deleting index 4 of five
    // entries gives 3, and an emptied list gives -1, which clears the form.
    selectedIndex_ = std::min(selectedIndex_, static_cast<int>(list_.Size()) - 1);
    list_.UpdateGroupPaths();
    ListChanged();
    ShowEntry();
    UpdateButtons();
}

void mcToolDatabaseModel::Import() {
    const std::string path = hooks.chooseFile ? hooks.chooseFile(false) : std::string();
    if (path.empty()) return;
    mcToolList read;
    ReadToolDatabase(read, path, nullptr, false);
    if (read.Empty()) return;
    // A file that does not begin with a group gets a new one around it. NewGroup selects the new
    // start marker, so the insertion below, after the selection, lands inside it.
    if (!McIsGroupStart(read.At(0))) NewGroup();
    std::vector<std::unique_ptr<mcTool>> entries;
    while (!read.Empty()) {
        std::unique_ptr<mcTool> e = read.TakeAt(0);
        // Imported entries get new Ids, so they do not share one with the tools they were exported
        // from, and their locks are removed.
        e->CreateNewId();
        e->SetLocked(false);
        entries.push_back(std::move(e));
    }
    mcTool* selected = selectedIndex_ >= 0 && selectedIndex_ < static_cast<int>(list_.Size())
                           ? list_.At(static_cast<std::size_t>(selectedIndex_))
                           : nullptr;
    const mcTool* first = entries[0].get();
    if (!list_.InsertEntries(entries, selected, selected != nullptr)) return;
    list_.UpdateGroupPaths();
    ListChanged();
    SelectEntryPointer(first);
}

void mcToolDatabaseModel::Export() {
    if (selectedIndex_ < 0 || selectedIndex_ >= static_cast<int>(list_.Size())) return;
    const mcTool* entry = list_.At(static_cast<std::size_t>(selectedIndex_));
    if (McIsGroupEnd(entry)) return;
    const std::string path = hooks.chooseFile ? hooks.chooseFile(true) : std::string();
    if (path.empty()) return;
    std::vector<const mcTool*> entries{entry};
    // A group is written from its start to its end marker; with the end missing, everything to the
    // end of the list goes along. Entries come from the list, so unapplied field edits are not in
    // the file.
    if (McIsGroupStart(entry)) {
        const std::ptrdiff_t end = list_.FindGroupEndIndex(static_cast<std::size_t>(selectedIndex_));
        const std::size_t last = end < 0 ? list_.Size() - 1 : static_cast<std::size_t>(end);
        for (std::size_t i = static_cast<std::size_t>(selectedIndex_) + 1; i <= last; ++i)
            entries.push_back(list_.At(i));
    }
    WriteToolEntries(entries, path);
}

// True tells Ok that the dialog may close, not that a file was written: it is also the answer when
// a newer file is left alone or the user declines to overwrite a damaged one. A failed write gives
// false.
bool mcToolDatabaseModel::SaveDatabase() {
    const std::string path = mcMachineRegistry::Get().GetToolDatabasePath();
    // A file from a newer program is never written: the dialog said so when it opened.
    if (readStatus_ == mcToolDbReadStatus::NewerVersion) return true;
    // Writing what a damaged read left would quietly drop the rest of the file.
    if (readStatus_ == mcToolDbReadStatus::Damaged &&
        ShowOwnedMessageBox(nullptr, rsFormatString(kMcTextDamagedSave, path),
                            utMB_YESNO | utMB_ICONWARNING | utMB_DEFBUTTON2) != utIDYES)
        return true;
    return WriteToolDatabase(list_, path);
}

bool mcToolDatabaseModel::Ok() {
    // Applying gives the entry a fresh Id, so an unchanged entry is only checked:
    // a caller that preselects by Id finds it again next time.
    if (changed_ || adding_) {
        if (!ApplyEntry(true)) return false;
    } else if (currentKind_ != -1 && !ValidateFields(true)) {
        return false;
    }
    if (use_ == mcToolDbUse::EditOne || readOnly_) return true;
    // A failed write keeps the dialog open, so the edits are not lost.
    return SaveDatabase();
}

// ---- results ---------------------------------------------------------------------------------------------

std::unique_ptr<mcTool> mcToolDatabaseModel::GetSelectedToolCopy() const {
    // No selection means the edited tool, if there is one. The copy belongs to the caller and does
    // not depend on the model's lifetime.
    if (selectedIndex_ == -1) return editedTool_ ? editedTool_->Clone(editedTool_->Data.InMM) : nullptr;
    if (selectedIndex_ >= 0 && selectedIndex_ < static_cast<int>(list_.Size())) {
        const mcTool* e = list_.At(static_cast<std::size_t>(selectedIndex_));
        return e->Clone(e->Data.InMM);
    }
    return nullptr;
}

std::unique_ptr<mcTool> mcToolDatabaseModel::GetToolCopyByName(const std::string& name) const {
    if (name.empty()) return nullptr;
    for (const auto& e : list_.Entries())
        if (utEqualNoCase(e->GetName(), name)) return e->Clone(e->Data.InMM);
    return nullptr;
}

// ---- the profile picture -----------------------------------------------------------------------------

std::vector<std::vector<std::pair<int, int>>> McProfilePixels(const std::vector<gePoint2>& points, int width,
                                                              int height, bool mirror, bool centreVertically) {
    // Scales a profile to fit a button of the given size and returns one polyline, or two when
    // mirrored. Points must be measured from the origin, as McFormProfileFromContour delivers
    // them, because the box sets the scale and does not shift them. Fewer than two points give an
    // empty result.
    std::vector<std::vector<std::pair<int, int>>> lines;
    if (points.size() < 2) return lines;
    const int left = 1, right = width - 1;
    const double w = width - 2, h = height - 2;
    geBox2 box;
    for (const gePoint2& p : points) box.Merge(p);
    const double bw = (box.IsInvalid() ? 0 : box.MaxX - box.MinX) * (mirror ? 2 : 1);
    const double bh = box.IsInvalid() ? 0 : box.MaxY - box.MinY;
    // An extent of zero leaves the other to set the scale; with neither there is
    // no picture to fit (an infinite scale would put every point off the button).
    double s = 0;
    if (bw > 0 && bh > 0)
        s = std::min(h / bh, w / bw);
    else if (bh > 0)
        s = h / bh;
    else if (bw > 0)
        s = w / bw;
    if (!(s > 0) || !std::isfinite(s)) return lines;
    // In a 40 by 40 button, a mirrored profile 6 wide and 12 tall spans 12 by 12, so the scale is
    // 38 / 12 and the axis is at x = (1 + 39) / 2 = 20.
    const double xo = mirror ? (left + right) / 2 : left;
    const double yo = centreVertically ? (h - bh * s) / 2 : 0;
    auto px = [&](const gePoint2& p, bool mirrored) {
        const double x = mirrored ? -p.x : p.x;
        // Pixel rows count downwards, so y is turned over: with height 40 and no centring the
        // origin lands on row 38 - 0 - 1 = 37.
        return std::pair<int, int>(static_cast<int>(std::floor(xo + s * x + 0.5)),
                                   static_cast<int>(h - std::floor(yo + s * p.y + 0.5) - 1));
    };
    for (int pass = 0; pass < (mirror ? 2 : 1); ++pass) {
        std::vector<std::pair<int, int>> line;
        for (const gePoint2& p : points) line.push_back(px(p, pass == 1));
        lines.push_back(std::move(line));
    }
    return lines;
}
