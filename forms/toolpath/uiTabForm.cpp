/*
 * Lets the user place holding tabs by number or by distance, with the values kept in the model and
 * the edits acting as its view. OnInitDialog fills the controls, activates the tab tool and then
 * installs a hook that closes the form when that tool is deactivated. From then on a refresh, a
 * spin step or Add Tabs first reads the controls into the model. Leaving goes through OnCancel,
 * which either passes the held dialog data to a new profile form or resets the toolbox.
 */
#include "uiTabForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "CCalcEdit.h"
#include "CorvaneCadDoc.h"
#include "rsStringTable.h"
#include "uiAppCommands.h"
#include "uiJobFormControls.h"
#include "uiProfileMachineForm.h"
#include "uiToolpathDialogData.h"
#include "utAppShell.h"
#include "vcToolpathTabTool.h"

namespace {

constexpr int kFormWidth = 236;
constexpr int kFormHeight = 300;

// A spin whose arrows report their step to the form (the model keeps the value).
class TabSpin : public QSpinBox {
public:
    // Only the direction of a step is passed on, not its size: an upward step reports -1 and a
    // downward one 1, so a page step of 10 counts as a single step.
    TabSpin(QWidget* parent, std::function<void(int)> step) : QSpinBox(parent), step_(std::move(step)) {}
    void stepBy(int steps) override { step_(steps > 0 ? -1 : 1); }

private:
    std::function<void(int)> step_;
};

}  // namespace

// The form takes over the dialog data and keeps it in the model. It is null when the form was
// opened on its own, and OnCancel uses that to decide where to return.
uiTabForm::uiTabForm(std::unique_ptr<uiToolpathDialogData> data, QWidget* parent)
    : utTaskPanelDlg(parent), model_(std::move(data)) {
    Build();
    setFixedSize(kFormWidth, kFormHeight);
}

// Clears the hook however the form goes away, so that a later tool change does not call on behalf
// of a form that is gone.
uiTabForm::~uiTabForm() { vcSetTabToolDeactivatedHook({}); }

void uiTabForm::Build() {
    uiJobGroupBox(this, 1986, "Tabs", {4, 4, kFormWidth - 8, 250});
    uiJobLabel(this, 1229, "Placing", {12, 24, 200, 16}, true);
    auto* kind = new QButtonGroup(this);
    kind->addButton(uiJobRadio(this, 1001, "Number of tabs", {20, 44, 120, 20}));
    uiJobEdit(this, 1231, {144, 44, 44, 20});
    // The spin has its own id for lookup, but what it passes to Spin is the id of the edit beside
    // it.
    auto spin = [this](int id, QRect rect, int edit) {
        auto* s = new TabSpin(this, [this, edit](int delta) { Spin(edit, delta); });
        s->setObjectName(QString::number(id));
        s->setGeometry(rect);
    };
    spin(1221, {190, 44, 18, 20}, 1231);
    kind->addButton(uiJobRadio(this, 1004, "Distance apart", {20, 70, 120, 20}));
    uiJobEdit(this, 1005, {144, 70, 44, 20});
    uiJobLabel(this, 1232, "", {190, 70, 40, 20});
    uiJobLabel(this, 1224, "Minimum", {36, 94, 100, 20});
    uiJobEdit(this, 1006, {144, 94, 44, 20});
    spin(1222, {190, 94, 18, 20}, 1006);
    uiJobLabel(this, 1226, "Maximum", {36, 118, 100, 20});
    uiJobEdit(this, 1007, {144, 118, 44, 20});
    spin(1225, {190, 118, 18, 20}, 1007);
    uiJobCheck(this, 1000, "First tab at the start", {20, 144, 200, 20});
    uiJobLabel(this, 1230, "Selected vectors", {12, 170, 200, 16}, true);
    uiJobLabel(this, 1227, "", {0, 0, 0, 0});
    uiJobLabel(this, 1228, "", {0, 0, 0, 0});
    uiJobButton(this, 1223, "Add Tabs", {20, 190, 90, 24});
    uiJobButton(this, 1220, "Remove Tabs", {118, 190, 100, 24});
    uiJobButton(this, 2, "Close", {124, 264, 100, 26});
    auto click = [this](int id, auto fn) {
        connect(uiJobControl<QAbstractButton>(this, id), &QAbstractButton::clicked, this, fn);
    };
    // The mode goes to the model first, then the refresh reads the controls and enables the rows
    // that belong to that mode.
    click(1001, [this] {
        model_.SetByNumber(true);
        OnSelectionChanged();
    });
    click(1004, [this] {
        model_.SetByNumber(false);
        OnSelectionChanged();
    });
    click(1223, [this] { OnAddTabs(); });
    click(1220, [this] { OnRemoveTabs(); });
    click(2, [this] { OnCancel(); });
}

// The order matters: OnSelectionChanged reads the controls back into the model, so they must have
// been filled before it runs. The hook is installed after ActivateTabTool, so activating the tool
// does not set off this form's own closing.
bool uiTabForm::OnInitDialog() {
    model_.Initialise();
    if (!utTaskPanelDlg::OnInitDialog()) return false;
    DoDataExchange(false);
    uiJobControl<QLabel>(this, 1232)->setText(QString::fromStdString(rsGetString(IsAppInMM() ? 125 : 126)));
    OnSelectionChanged();
    model_.ActivateTabTool();
    // Another tool taking over leaves the form as Close does. Later, from the
    // event loop: the switch may come from a handler of this very form, and
    // leaving replaces (deletes) it.
    QPointer<uiTabForm> self(this);
    // The queued call belongs to the application object and so outlives the form. The QPointer
    // turns null when the form is deleted, and the call then does nothing.
    vcSetTabToolDeactivatedHook([self] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self] { if (self) self->OnTabToolDeactivated(); }, Qt::QueuedConnection);
    });
    return true;
}

void uiTabForm::DoDataExchange(bool save) {
    auto edit = [this](int id) { return uiJobControl<QLineEdit>(this, id); };
    mcTabFormData& t = model_.tabData;
    if (save) {
        t.AutoTabTypeIndex = uiJobControl<QRadioButton>(this, 1004)->isChecked() ? 1 : 0;
        const double distance = GetEditDouble(edit(1005));
        // A distance that is not finite keeps the previous one; the tab counts are taken as read.
        if (std::isfinite(distance)) t.TabDistance = distance;
        t.NumTabs = GetEditInt(edit(1231));
        t.MinNumTabs = GetEditInt(edit(1006));
        t.MaxNumTabs = GetEditInt(edit(1007));
        t.TabAtStart = uiJobControl<QCheckBox>(this, 1000)->isChecked();
        return;
    }
    uiJobControl<QRadioButton>(this, t.AutoTabTypeIndex == 0 ? 1001 : 1004)->setChecked(true);
    SetEditDouble(edit(1005), t.TabDistance, IsAppInMM(), -1);
    SetEditInt(edit(1231), t.NumTabs);
    SetEditInt(edit(1006), t.MinNumTabs);
    SetEditInt(edit(1007), t.MaxNumTabs);
    uiJobControl<QCheckBox>(this, 1000)->setChecked(t.TabAtStart);
}

// Reads the controls even when no document is open, then returns false with Add Tabs disabled. The
// distance row and the minimum and maximum counts are enabled together, as the opposite of the
// number row.
bool uiTabForm::OnSelectionChanged() {
    DoDataExchange(true);
    if (!CorvaneCadDoc::GetOpen()) {
        uiJobControl<QWidget>(this, 1223)->setEnabled(false);
        return false;
    }
    const bool byNumber = model_.ByNumber();
    for (int id : {1231, 1221}) uiJobControl<QWidget>(this, id)->setEnabled(byNumber);
    for (int id : {1005, 1232, 1006, 1222, 1007, 1225}) uiJobControl<QWidget>(this, id)->setEnabled(!byNumber);
    uiJobControl<QWidget>(this, 1000)->setEnabled(true);
    return true;
}

// Typed text is stored first, so the step starts from what the user sees: 6 typed over 4 is
// stepped from 6. The edit's id selects the model's counter, and only that edit is rewritten with
// the result.
void uiTabForm::Spin(int id, int delta) {
    DoDataExchange(true);
    const int value = id == 1231 ? model_.SpinNumTabs(delta) : id == 1006 ? model_.SpinMinTabs(delta)
                                                                          : model_.SpinMaxTabs(delta);
    SetEditInt(uiJobControl<QLineEdit>(this, id), value);
}

// The ranges are set before AcceptEditValues checks them, and the model is updated only once they
// pass. The number of tabs must be at least 1, whereas the minimum and maximum may be 0.
void uiTabForm::OnAddTabs() {
    if (!CorvaneCadDoc::GetOpen()) {
        uiJobControl<QWidget>(this, 1223)->setEnabled(false);
        return;
    }
    uiJobRanges(this, {1005}, uiJobSizeRange());
    uiJobRanges(this, {1231}, {1, uiTabFormModel::kMaxTabs, true});
    uiJobRanges(this, {1006, 1007}, {0, uiTabFormModel::kMaxTabs, true});
    if (!AcceptEditValues(this)) return;
    DoDataExchange(true);
    model_.AddTabs();
}

// Uses no values from the edits, so a bad entry does not stop tabs from being removed.
void uiTabForm::OnRemoveTabs() {
    if (!CorvaneCadDoc::GetOpen()) {
        uiJobControl<QWidget>(this, 1220)->setEnabled(false);
        return;
    }
    model_.RemoveTabs();
}

void uiTabForm::OnCancel() {
    vcSetTabToolDeactivatedHook({});  // leaving switches the tool: no second leave
    std::unique_ptr<uiToolpathDialogData> data = model_.TakeDialogData();
    if (!data) {
        ResetToolpathToolbox();
        return;
    }
    // Read now, because the data is moved into the profile form in the next statement.
    const int mode = data->Mode();
    // Showing the profile form replaces (and so deletes) this form: nothing after it.
    ShowProfileForm(std::make_unique<uiProfileMachineForm>(std::move(data), mode, true));
}

// The raw pointer is taken before ownership moves into the toolbox and is used only if showing
// succeeded. OnInitDialog runs after that, so the tab tool is not activated for a form that was
// never shown.
bool ShowTabForm(std::unique_ptr<uiTabForm> form) {
    uiTabForm* shown = form.get();
    if (!uiShowInToolpathToolbox(std::move(form), uiTabForm::kTemplateId, uiTabForm::kCaptionId, uiTabForm::kIconId))
        return false;
    shown->OnInitDialog();
    return true;
}
