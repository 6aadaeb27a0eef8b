/*
 * Builds the option pages of the profile form and the tab control that hosts them. Each page
 * creates its controls under numeric ids, moves values between them and the form's model in
 * DoDataExchange, and sets enabling and pictures in OnSelectionChanged. A click usually runs the
 * page's save, then its own refresh, then the form's, because one page's rules can depend on
 * another page's values. The tab control saves the page being left and loads the page being shown,
 * and it can also exchange or refresh all its pages at once.
 */
#include "uiProfileOptionPages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "CCalcEdit.h"
#include "CorvaneCadDoc.h"
#include "mcTool.h"
#include "rsStringTable.h"
#include "uiJobFormControls.h"
#include "uiProfileMachineForm.h"
#include "utAppShell.h"
#include "vcCadContour.h"

namespace {

QString Text(const std::string& s) { return QString::fromStdString(s); }
constexpr int kPageWidth = 220;
constexpr int kPageHeight = 200;

// Does nothing when no document is open.
void Redraw2dView() {
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen()) doc->Refresh2DView(true);
}

template <class T>
T* C(QWidget* page, int id) {
    // The lookup is made within the given page, so an id need only be unique there: 1000 is the
    // tabs switch on one page and lead out on another.
    return uiJobControl<T>(page, id);
}

// Ids with no control on the page are skipped, so a list may name more than the page holds.
void EnableAll(QWidget* page, std::initializer_list<int> ids, bool on) {
    for (int id : ids)
        if (QWidget* w = C<QWidget>(page, id)) w->setEnabled(on);
}

// ---- tabs ---------------------------------------------------------------------------------------------

class TabsPage : public uiProfileOptionPage {
public:
    TabsPage(uiProfileMachineForm& form, QWidget* parent) : uiProfileOptionPage(form, 379, parent) {
        // The unit text is chosen once, when the page is built; a later change of units does not
        // alter these labels.
        const QString units = Text(rsGetString(IsAppInMM() ? 125 : 126));
        uiJobCheck(this, 1000, "Add tabs to toolpath", {8, 8, 200, 20}, true);
        uiJobLabel(this, 1233, "Length", {16, 34, 70, 20});
        uiJobEdit(this, 1186, {90, 34, 60, 20});
        uiJobLabel(this, 1328, units, {154, 34, 50, 20});
        uiJobLabel(this, 1234, "Thickness", {16, 58, 70, 20});
        uiJobEdit(this, 1189, {90, 58, 60, 20});
        uiJobLabel(this, 1201, units, {154, 58, 50, 20});
        uiJobCheck(this, 1236, "3D tabs", {16, 82, 180, 20});
        uiJobButton(this, 1235, "Edit Tabs...", {16, 108, 120, 22});
        // The exchange comes first, so UseTabs already holds the new state when the 2D view is
        // redrawn.
        connect(C<QCheckBox>(this, 1000), &QCheckBox::clicked, this, [this] {
            OnControlChanged();
            Redraw2dView();
        });
        connect(C<QCheckBox>(this, 1236), &QCheckBox::clicked, this, [this] { OnControlChanged(); });
        connect(C<QPushButton>(this, 1235), &QPushButton::clicked, this, [this] { form_.OnEditTabs(); });
    }
    // The two edits have no handler of their own: typed text reaches the record at the next save,
    // such as a click on a check box or a change of tab.
    void DoDataExchange(bool save) override {
        auto& r = Model().record;
        const bool metric = IsAppInMM();
        if (save) {
            r.UseTabs = C<QCheckBox>(this, 1000)->isChecked();
            const double length = GetEditDouble(C<QLineEdit>(this, 1186));
            const double thickness = GetEditDouble(C<QLineEdit>(this, 1189));
            // Text that gives no finite number leaves the previous length in the record; the
            // thickness below follows the same rule.
            if (std::isfinite(length)) r.TabLength = length;
            if (std::isfinite(thickness)) r.TabThickness = thickness;
            r.Use3dTabs = C<QCheckBox>(this, 1236)->isChecked();
            return;
        }
        C<QCheckBox>(this, 1000)->setChecked(r.UseTabs);
        SetEditDouble(C<QLineEdit>(this, 1186), r.TabLength, metric, -1);
        SetEditDouble(C<QLineEdit>(this, 1189), r.TabThickness, metric, -1);
        C<QCheckBox>(this, 1236)->setChecked(r.Use3dTabs);
    }
    // ProfilePagesRefresh decides what is allowed and this method only applies the answer. The
    // switch 1000 has a flag of its own, apart from the values it governs, so it can stay usable
    // while they are greyed.
    bool OnSelectionChanged() override {
        const uiProfilePagesView v = ProfilePagesRefresh(Model());
        C<QWidget>(this, 1000)->setEnabled(v.tabsCheckEnabled);
        EnableAll(this, {1186, 1233, 1189, 1234, 1236, 1235, 1328, 1201}, v.tabValuesEnabled);
        // The tab display is set through a function that takes no page or form, so each refresh of
        // this page sets it anew.
        vcContourDisplay::ShowTabs(v.showTabs);
        return true;
    }
};

// ---- leads --------------------------------------------------------------------------------------------

class LeadsPage : public uiProfileOptionPage {
public:
    LeadsPage(uiProfileMachineForm& form, QWidget* parent) : uiProfileOptionPage(form, 382, parent) {
        const QString units = Text(rsGetString(IsAppInMM() ? 125 : 126));
        uiJobCheck(this, 1356, "Lead in", {8, 8, 120, 20}, true);
        uiJobCheck(this, 1000, "Lead out", {130, 8, 90, 20});
        auto* group = new QButtonGroup(this);
        group->addButton(uiJobRadio(this, 1001, "Linear", {16, 32, 90, 20}));
        group->addButton(uiJobRadio(this, 1002, "Circular", {110, 32, 90, 20}));
        uiJobLabel(this, 1344, "Angle", {16, 56, 70, 20});
        uiJobEdit(this, 1345, {90, 56, 60, 20});
        uiJobLabel(this, 1346, "deg", {154, 56, 40, 20});
        uiJobLabel(this, 1347, "Radius", {16, 80, 70, 20});
        uiJobEdit(this, 1348, {90, 80, 60, 20});
        uiJobLabel(this, 1349, units, {154, 80, 40, 20});
        uiJobLabel(this, 1350, "Length", {16, 104, 70, 20});
        uiJobEdit(this, 1351, {90, 104, 60, 20});
        uiJobLabel(this, 1352, units, {154, 104, 40, 20});
        uiJobLabel(this, 1355, "Overcut", {16, 128, 70, 20});
        uiJobEdit(this, 1353, {90, 128, 60, 20});
        uiJobLabel(this, 1354, units, {154, 128, 40, 20});
        uiJobPicture(this, 393, {200, 8, 16, 16});
        // These pictures lie on the same rectangle as 393; OnSelectionChanged picks which one is
        // turned on.
        for (int id : {397, 399, 400, 401, 402, 403, 404, 405}) uiJobPicture(this, id, {200, 8, 16, 16});
        for (int id : {1356, 1000, 1001, 1002})
            connect(C<QAbstractButton>(this, id), &QAbstractButton::clicked, this, [this] { OnControlChanged(); });
        // textEdited comes from typing and not from setText, so loading the page does not start a
        // save. Each keystroke saves and refreshes, and this page's refresh does not rewrite the
        // edits, so the typing is not disturbed.
        for (int id : {1345, 1348, 1351, 1353})
            connect(C<QLineEdit>(this, id), &QLineEdit::textEdited, this, [this] { OnControlChanged(); });
    }
    void DoDataExchange(bool save) override {
        auto& l = Model().leadData;
        const bool metric = IsAppInMM();
        auto edit = [this](int id) { return C<QLineEdit>(this, id); };
        if (save) {
            l.DoLeadIn = C<QCheckBox>(this, 1356)->isChecked();
            l.DoLeadOut = C<QCheckBox>(this, 1000)->isChecked();
            // One radio decides: whenever Linear is not checked, the lead is stored as circular.
            l.LeadType = C<QRadioButton>(this, 1001)->isChecked() ? LINEAR_LEAD : CIRCULAR_LEAD;
            // Each edit id is paired with the address of its field, so one loop applies the same
            // rule to all four: a value that is not finite keeps the old one.
            for (auto [id, field] : {std::pair{1345, &l.LinearLeadAngle}, {1348, &l.CirularLeadRadius},
                                     {1351, &l.LeadLength}, {1353, &l.OvercutDistance}}) {
                const double v = GetEditDouble(edit(id));
                if (std::isfinite(v)) *field = v;
            }
            return;
        }
        C<QCheckBox>(this, 1356)->setChecked(l.DoLeadIn);
        C<QCheckBox>(this, 1000)->setChecked(l.DoLeadOut);
        C<QRadioButton>(this, 1001)->setChecked(l.LeadType == LINEAR_LEAD);
        // Written as the opposite of the line above, so one of the two radios is set even for a
        // type that is neither constant.
        C<QRadioButton>(this, 1002)->setChecked(l.LeadType != LINEAR_LEAD);
        SetEditDouble(edit(1345), l.LinearLeadAngle, metric, -1);
        SetEditDouble(edit(1348), l.CirularLeadRadius, metric, -1);
        SetEditDouble(edit(1351), l.LeadLength, metric, -1);
        SetEditDouble(edit(1353), l.OvercutDistance, metric, -1);
    }
    bool OnSelectionChanged() override {
        const uiProfilePagesView v = ProfilePagesRefresh(Model());
        // Lead in (1356) is in none of these lists, so this refresh never disables it.
        EnableAll(this, {1000, 1001, 1002, 1350, 1351, 1352, 1355, 1353, 1354}, v.leadControlsEnabled);
        EnableAll(this, {1344, 1345, 1346}, v.leadAngleEnabled);
        EnableAll(this, {1347, 1348, 1349}, v.leadRadiusEnabled);
        // 393 is turned on whatever the lead settings are; the loop below then selects among the
        // other eight.
        SetImage(393, true, false);
        // LeadPicture turns the lead code into a picture id. If that id is none of the eight, the
        // loop turns them all off.
        const unsigned lit = LeadPicture(v.leadCode);
        for (int id : {397, 399, 400, 401, 402, 403, 404, 405}) SetImage(id, static_cast<unsigned>(id) == lit, true);
        return true;
    }
};

// ---- ramping ------------------------------------------------------------------------------------------

class RampingPage : public uiProfileOptionPage {
public:
    RampingPage(uiProfileMachineForm& form, QWidget* parent) : uiProfileOptionPage(form, 381, parent) {
        const QString units = Text(rsGetString(IsAppInMM() ? 125 : 126));
        uiJobCheck(this, 1000, "Ramp plunge moves", {8, 8, 200, 20}, true);
        uiJobLabel(this, 1329, "Type", {16, 32, 40, 20});
        // All the radios have the page as parent, so the type and the constraint each need a
        // group. Without them, choosing Angle would clear the chosen ramp type.
        auto* type = new QButtonGroup(this);
        type->addButton(uiJobRadio(this, 1001, "Smooth", {56, 32, 74, 20}));
        type->addButton(uiJobRadio(this, 1002, "Zig Zag", {132, 32, 74, 20}));
        type->addButton(uiJobRadio(this, 1003, "Spiral", {56, 52, 70, 20}));
        uiJobLabel(this, 1330, "", {16, 76, 10, 20});
        uiJobCheck(this, 1357, "Ramp on lead in", {28, 76, 160, 20});
        auto* constraint = new QButtonGroup(this);
        constraint->addButton(uiJobRadio(this, 1331, "Distance", {16, 100, 80, 20}));
        constraint->addButton(uiJobRadio(this, 1332, "Angle", {16, 124, 80, 20}));
        uiJobEdit(this, 1005, {100, 100, 60, 20});
        uiJobLabel(this, 1336, units, {164, 100, 40, 20});
        uiJobEdit(this, 1006, {100, 124, 60, 20});
        uiJobLabel(this, 1338, "deg", {164, 124, 40, 20});
        uiJobLabel(this, 1340, "Max length", {16, 148, 80, 20});
        uiJobEdit(this, 1007, {100, 148, 60, 20});
        uiJobLabel(this, 1337, units, {164, 148, 40, 20});
        for (int id : {383, 384, 386, 387, 388, 390, 393, 394, 395, 396}) uiJobPicture(this, id, {200, 8, 16, 16});
        // The three edits are not connected here; their text is taken when one of these buttons is
        // clicked or another save runs.
        for (int id : {1000, 1001, 1002, 1003, 1331, 1332, 1357})
            connect(C<QAbstractButton>(this, id), &QAbstractButton::clicked, this, [this] { OnControlChanged(); });
    }
    void DoDataExchange(bool save) override {
        auto& r = Model().rampData;
        const bool metric = IsAppInMM();
        auto edit = [this](int id) { return C<QLineEdit>(this, id); };
        if (save) {
            r.DoRamping = C<QCheckBox>(this, 1000)->isChecked();
            // With neither Smooth nor Zig Zag checked, the type falls through to spiral, so the
            // Spiral radio itself is not read.
            r.RampType = C<QRadioButton>(this, 1001)->isChecked() ? RAMP_LINEAR
                         : C<QRadioButton>(this, 1002)->isChecked() ? RAMP_ZIG_ZAG
                                                                    : RAMP_SPIRAL;
            r.RampConstraint = C<QRadioButton>(this, 1332)->isChecked() ? CONSTRAIN_ANGLE : CONSTRAIN_DISTANCE;
            r.RampOnLeadIn = C<QCheckBox>(this, 1357)->isChecked();
            for (auto [id, field] : {std::pair{1005, &r.RampDistance}, {1006, &r.RampAngle}, {1007, &r.RampMaxAngleDist}}) {
                const double v = GetEditDouble(edit(id));
                if (std::isfinite(v)) *field = v;
            }
        }
        // The rules run in both directions. After a save they correct what was just read, and
        // before a load they make sure the controls show values that already obey them. They also
        // need the lead settings, so those must be up to date first.
        ApplyRampRules(r, Model().leadData);
        // A save stops here, so the controls may still show values that the rules have changed,
        // until the load in OnSelectionChanged.
        if (save) return;
        C<QCheckBox>(this, 1000)->setChecked(r.DoRamping);
        // The radio id is computed from the type, which needs RAMP_LINEAR, RAMP_ZIG_ZAG and
        // RAMP_SPIRAL to be 0, 1 and 2. Type 1 checks 1002; an out-of-range 7 is clamped to 2 and
        // checks 1003. setChecked does not emit clicked, so no handler runs.
        C<QRadioButton>(this, 1001 + std::clamp(r.RampType, 0, 2))->setChecked(true);
        C<QRadioButton>(this, r.RampConstraint == CONSTRAIN_ANGLE ? 1332 : 1331)->setChecked(true);
        // A spiral shows this box cleared even if the record has the flag set, and a later save
        // stores the box as shown.
        C<QCheckBox>(this, 1357)->setChecked(r.RampOnLeadIn && r.RampType != RAMP_SPIRAL);
        SetEditDouble(edit(1005), r.RampDistance, metric, -1);
        SetEditDouble(edit(1006), r.RampAngle, metric, -1);
        SetEditDouble(edit(1007), r.RampMaxAngleDist, metric, -1);
    }
    bool OnSelectionChanged() override {
        // Reloading first brings in changes made elsewhere, such as lead in being switched on. It
        // also overwrites the edits, so typed values must have been saved before this is called;
        // OnControlChanged does so.
        DoDataExchange(false);
        const auto& r = Model().rampData;
        const bool leadIn = Model().leadData.DoLeadIn;
        const bool onLeadIn = r.RampOnLeadIn && r.RampType != RAMP_SPIRAL;
        // Ramping along the lead in sets aside both constraints, so the angle does not count there
        // even when it is the stored choice.
        const bool byAngle = r.RampConstraint == CONSTRAIN_ANGLE && !onLeadIn;
        // Everything but the main switch 1000 is disabled first, and the branches below only
        // enable. A new control must be added to this list, or it will stay enabled when ramping
        // is off.
        EnableAll(this, {1329, 1001, 1002, 1003, 1330, 1357, 1331, 1332, 1005, 1336, 1006, 1338, 1340, 1007, 1337},
                  false);
        if (r.DoRamping) {
            EnableAll(this, {1329, 1001, 1002}, true);
            // A spiral cannot be chosen while there is a lead in.
            C<QWidget>(this, 1003)->setEnabled(!leadIn);
            // For a spiral the constraint, its values and the lead-in option all stay disabled.
            if (r.RampType != RAMP_SPIRAL) {
                C<QWidget>(this, 1330)->setEnabled(true);
                C<QWidget>(this, 1357)->setEnabled(leadIn);
                EnableAll(this, {1331, 1332}, !onLeadIn);
                EnableAll(this, {1005, 1336}, !onLeadIn && !byAngle);
                EnableAll(this, {1006, 1338}, byAngle);
                // The maximum length applies to a zig zag held to an angle. For example, Zig Zag
                // by Angle with lead in on and its ramp option off enables 1006 and 1007, leaves
                // 1005 disabled and lights pictures 383 and 387.
                EnableAll(this, {1340, 1007, 1337}, byAngle && r.RampType == RAMP_ZIG_ZAG);
            }
        }
        // Up to two pictures are lit, one for the ramp type and one for the constraint or lead in.
        // The 0 matches no picture id, so a spiral lights 394 alone.
        unsigned lit[3] = {0, 0, 0};
        if (!r.DoRamping) {
            lit[0] = 393;
        } else {
            lit[0] = r.RampType == RAMP_LINEAR ? 384 : r.RampType == RAMP_ZIG_ZAG ? 383 : 394;
            // The else branch needs both a lead in and a ramp on it. A spiral always takes the
            // first branch, since onLeadIn is false for it, and sets no second picture.
            if (!leadIn || !onLeadIn) {
                if (r.RampType == RAMP_LINEAR) lit[1] = byAngle ? 390 : 388;
                if (r.RampType == RAMP_ZIG_ZAG) lit[1] = byAngle ? 387 : 386;
            } else {
                lit[1] = r.RampType == RAMP_ZIG_ZAG ? 395 : 396;
            }
        }
        // All ten are set on every refresh, so pictures lit for the previous choice go out.
        for (int id : {383, 384, 386, 387, 388, 390, 393, 394, 395, 396}) {
            const auto u = static_cast<unsigned>(id);
            SetImage(id, u == lit[0] || u == lit[1], true);
        }
        return true;
    }
};

// ---- sequence -----------------------------------------------------------------------------------------

class SequencePage : public uiProfileOptionPage {
public:
    // Pairs of check box id and sequence type. Both directions of the exchange and nothing else
    // use the table, so a new type needs a row here as well as a box in the constructor.
    static constexpr std::pair<int, int> kBoxes[] = {{1001, 10}, {1000, 0}, {1003, 2}, {1004, 6}, {1005, 8}};

    SequencePage(uiProfileMachineForm& form, QWidget* parent) : uiProfileOptionPage(form, 626, parent) {
        uiJobCheck(this, 1967, "Order", {8, 8, 170, 20}, true);
        uiJobCheck(this, 1001, "Keep the vectors' order", {16, 30, 200, 20});
        uiJobCheck(this, 1968, "Optimise", {8, 56, 200, 20}, true);
        uiJobLabel(this, 1969, "Try each and keep the shortest:", {16, 78, 200, 18});
        uiJobCheck(this, 1000, "Nearest first", {16, 98, 200, 20});
        uiJobCheck(this, 1003, "By columns", {16, 118, 200, 20});
        uiJobCheck(this, 1004, "By rows", {16, 138, 200, 20});
        uiJobCheck(this, 1005, "By grid cells", {16, 158, 200, 20});
        uiJobButton(this, 1966, "...", {184, 8, 28, 20});
        // 1001 has no handler: it is taken at the next exchange.
        for (int id : {1000, 1003, 1004, 1005})
            connect(C<QAbstractButton>(this, id), &QAbstractButton::clicked, this, [this] { DoDataExchange(true); });
    }
    // Each type is switched separately, so several can be on together, and types outside kBoxes
    // are left as they are.
    void DoDataExchange(bool save) override {
        auto& s = Model().sequencing;
        for (auto [id, type] : kBoxes) {
            if (save) s.SetSequenceType(type, C<QCheckBox>(this, id)->isChecked());
            else C<QCheckBox>(this, id)->setChecked(s.HasSequenceType(type));
        }
    }
};

// ---- corners ------------------------------------------------------------------------------------------

class CornersPage : public uiProfileOptionPage {
public:
    CornersPage(uiProfileMachineForm& form, QWidget* parent) : uiProfileOptionPage(form, 380, parent) {
        uiJobCheck(this, 1239, "Square corners", {8, 8, 200, 20});
        uiJobCheck(this, 1240, "Sharpen inside corners", {8, 32, 200, 20});
        uiJobLabel(this, 1241, "Reach", {16, 58, 60, 20});
        auto* reach = uiJobEdit(this, 1134, {80, 58, 60, 20});
        // The reach is worked out in OnSelectionChanged and never read back, hence read-only and
        // absent from DoDataExchange.
        reach->setReadOnly(true);
        uiJobLabel(this, 1087, Text(rsGetString(IsAppInMM() ? 125 : 126)), {144, 58, 40, 20});
        for (int id : {336, 337, 338, 339}) uiJobPicture(this, id, {200, 8, 16, 16});
        // Saves and then refreshes through the form, without calling this page's own refresh
        // directly.
        connect(C<QCheckBox>(this, 1239), &QCheckBox::clicked, this, [this] {
            DoDataExchange(true);
            form_.RefreshAll();
        });
        connect(C<QCheckBox>(this, 1240), &QCheckBox::clicked, this, [this] {
            DoDataExchange(true);
            form_.RefreshAll();
            // Only the sharpening switch redraws the 2D view, and it does so after the record has
            // been updated.
            Redraw2dView();
        });
    }
    void DoDataExchange(bool save) override {
        auto& r = Model().record;
        if (save) {
            r.CreateSquareCorners = C<QCheckBox>(this, 1239)->isChecked();
            r.CornerSharpen = C<QCheckBox>(this, 1240)->isChecked();
            return;
        }
        C<QCheckBox>(this, 1239)->setChecked(r.CreateSquareCorners);
        C<QCheckBox>(this, 1240)->setChecked(r.CornerSharpen);
    }
    bool OnSelectionChanged() override {
        const uiProfilePagesView v = ProfilePagesRefresh(Model());
        C<QWidget>(this, 1239)->setEnabled(v.squareEnabled);
        C<QWidget>(this, 1240)->setEnabled(v.sharpenEnabled);
        for (int id : {336, 337, 338, 339}) SetImage(id, static_cast<unsigned>(id) == v.cornerPicture, true);
        const uiProfileMachineFormModel& m = Model();
        const bool inMM = IsAppInMM();
        // The sign of the cut depth does not matter here, so -3 and 3 give the same reach.
        const double depth = std::fabs(m.record.CutDepth);
        QString text = " ";
        bool shown = false;
        // A reach is worked out only for a tapered tool, with sharpening on and a depth other than
        // zero. The tool is tested first because there may be none.
        if (m.tool && m.IsTaperedTool() && m.record.CornerSharpen && depth > 0.0) {
            shown = true;
            // The reach is how much wider the tool is at the cut depth than at its flat tip. With
            // a radius of 3.0 at that depth and a flat radius of 0.5 it is 2.5, shown as 2.500 in
            // mm or 2.5000 in inches.
            const double reach = m.tool->GetRadiusAtHeight(static_cast<float>(depth), inMM) - m.tool->GetFlatRadius(inMM);
            // A reach beyond the tool's own radius is left blank, while the field stays enabled
            // because the settings do call for one.
            if (reach <= m.tool->GetRadius(inMM)) text = QString::number(reach, 'f', inMM ? 3 : 4);
        }
        EnableAll(this, {1241, 1134, 1087}, shown);
        C<QLineEdit>(this, 1134)->setText(text);
        return true;
    }
};

}  // namespace

// ---- the page base and the tab control ------------------------------------------------------------------

uiProfileOptionPage::uiProfileOptionPage(uiProfileMachineForm& form, int templateId, QWidget* parent)
    : utTaskPanelDlg(parent), form_(form), templateId_(templateId) {
    // The object name is the template number as text, for instance "379".
    setObjectName(QString::number(templateId));
    setFixedSize(kPageWidth, kPageHeight);
}

// The model is asked from the form at each call, and form_ is a reference, so the form must
// outlive its pages.
uiProfileMachineFormModel& uiProfileOptionPage::Model() { return form_.ProfileModel(); }

void uiProfileOptionPage::OnControlChanged() {
    // Saving must come first: a refresh may reload the controls from the record, as the ramping
    // page does, and would otherwise undo the user's change.
    DoDataExchange(true);
    OnSelectionChanged();
    form_.RefreshAll();
}

uiProfileAdvancedTabs::uiProfileAdvancedTabs(QWidget* parent) : QTabWidget(parent) {
    setObjectName("1327");
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        // The page left takes its values; the page shown loads the form's and refreshes.
        if (current_ >= 0 && current_ < static_cast<int>(pages_.size())) pages_[current_]->DoDataExchange(true);
        // Updated before the range check below, so that when no tab is current the next change
        // does not save a page that was already left.
        current_ = index;
        if (index < 0 || index >= static_cast<int>(pages_.size())) return;
        // The values are loaded before the refresh, since another page may have changed the
        // records while this one was hidden.
        pages_[index]->DoDataExchange(false);
        pages_[index]->OnSelectionChanged();
    });
}

uiProfileAdvancedTabs::~uiProfileAdvancedTabs() = default;

// The tab order is fixed by the calls below, not by the order of the parameters. Call it once: the
// loop at the end initialises everything in pages_, so a second call would initialise the earlier
// pages again.
void uiProfileAdvancedTabs::AddPages(uiProfileMachineForm& form, bool corners, bool tabs, bool leads, bool ramping,
                                     bool sequence) {
    // The page list and the tabs grow together, so a tab's index is also its index in pages_; the
    // currentChanged handler relies on this.
    auto add = [&](uiProfileOptionPage* page, unsigned text) {
        pages_.push_back(page);
        templateIds_.push_back(page->TemplateId());
        addTab(page, Text(rsGetString(text)));
    };
    // Adding the first tab to an empty control makes it current and would emit currentChanged
    // before the page is initialised. The block lasts to the end of the method, so setCurrentIndex
    // does not start the handler either.
    const QSignalBlocker quiet(this);
    if (tabs) add(new TabsPage(form, this), 436);
    if (leads) add(new LeadsPage(form, this), 439);
    if (ramping) add(new RampingPage(form, this), 438);
    if (sequence) add(new SequencePage(form, this), 811);
    if (corners) add(new CornersPage(form, this), 437);
    // The pages are hosted by the tab control, not a toolbox: they take the
    // form's background rather than the colour of an unhosted form.
    for (uiProfileOptionPage* page : pages_) {
        page->OnInitDialog();
        page->SetPanelColour(form.palette().color(QPalette::Window));
    }
    current_ = pages_.empty() ? -1 : 0;
    setCurrentIndex(current_);
}

// Takes the pages in tab order, which puts leads before ramping. On a save the ramp rules
// therefore see the lead settings just read.
void uiProfileAdvancedTabs::ExchangeAll(bool save) {
    for (uiProfileOptionPage* page : pages_) page->DoDataExchange(save);
}

bool uiProfileAdvancedTabs::RefreshAll() {
    bool all = true;
    // The page is called on the left of the &&, so every page is refreshed even after one has
    // returned false. With no pages the result is true.
    for (uiProfileOptionPage* page : pages_) all = page->OnSelectionChanged() && all;
    return all;
}

void uiProfileAdvancedTabs::SetTaskPanelItemAll(QWidget* item) {
    for (uiProfileOptionPage* page : pages_) page->SetTaskPanelItem(item);
}

// Returns null when the page was not among those asked for in AddPages.
uiProfileOptionPage* uiProfileAdvancedTabs::PageByTemplate(int templateId) const {
    for (uiProfileOptionPage* page : pages_)
        if (page->TemplateId() == templateId) return page;
    return nullptr;
}
