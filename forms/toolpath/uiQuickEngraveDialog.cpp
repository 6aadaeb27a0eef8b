/*
 * Runs the quick engrave panel, which sets up an engraving, calculates its toolpath and saves it
 * to a machine file without leaving the panel. The controls are built first and filled from the
 * model; each change then reads them back into the record and asks the model which controls and
 * picture to show. The record's id links the steps: it is nil while there is no toolpath for the
 * current name, and saving calculates first in that case. A separate saver object keeps the
 * post-processor and output state, which is copied to the controls after each action on it. The 3D
 * view's settings are changed while the panel lives and put back when it is destroyed.
 */
#include "uiQuickEngraveDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <cmath>

#include "CCalcEdit.h"
#include "CorvaneCadDoc.h"
#include "ToolpathSaveForm.h"
#include "ToolpathSaveRules.h"
#include "apAppDefaults.h"
#include "apCommandChecks.h"
#include "mcRecordLimits.h"
#include "mcTool.h"
#include "mcToolDatabaseDialog.h"
#include "mcToolpath.h"
#include "mcToolpathSaver.h"
#include "mcToolpathSource.h"
#include "q3dGraphicsView.h"
#include "rsStringTable.h"
#include "uiAppCommands.h"
#include "uiCommand.h"
#include "uiCommandRouter.h"
#include "uiDrawingPanelDialog.h"
#include "uiGeometrySelectorModel.h"
#include "uiJobFormControls.h"
#include "uiRotaryMcDialog.h"
#include "uiToolpathFormCommon.h"
#include "utAppShell.h"
#include "utCommonControls.h"
#include "utFormat.h"
#include "utMessageBox.h"

namespace {

constexpr int kFormWidth = 236;
constexpr int kFormHeight = 860;
constexpr int kToolGroupId = 1986, kVectorsGroupId = 1983, kSaveGroupId = 1985;
// The tool database offers these kinds, in its order (diamond drag last).
const std::vector<int> kToolKinds = {1, 2, 3, 0, 4, 5, 8, 9};
// All five are placed on the same rectangle, and a refresh picks the one to show.
constexpr int kPictures[] = {448, 449, 450, 451, 452};
// The spin control stands here between steps so that both arrows always work.
constexpr int kSpinRest = 50;

QString Text(const std::string& s) { return QString::fromStdString(s); }

// The toolpaths the dialog's saver writes from: the program's list.
mcManagerToolpathSource& ProgramSource() {
    // Built at first use and shared by the savers of all dialogs, so it outlives each of them.
    static mcManagerToolpathSource source;
    return source;
}

bool EditQuickEngraveToolpath(mcToolpath& toolpath) {
    auto dialog = std::make_unique<uiQuickEngraveDialog>(true);
    // On failure the unshown dialog is destroyed on return, which also restores the 3D view that
    // its constructor changed.
    if (!dialog->Model().LoadFromToolpath(toolpath)) return false;
    // Read before the call because the dialog is moved in it, and the order in which arguments are
    // initialised is not fixed.
    const int icon = dialog->GetIconId();
    return ShowQuickEngraveDialog(std::move(dialog), icon);
}

}  // namespace

// The saver with the dialog's file dialog and the save form's rotary handling.
class uiQuickEngraveDialog::Saver : public mcToolpathSaver {
public:
    explicit Saver(utParameterList* parameters)
        : mcToolpathSaver(ProgramSource(), false, nullptr, nullptr, nullptr, parameters, false) {}
    // The saver itself holds nothing back; OnSave checks that the toolpath is this dialog's before
    // it starts the output.
    bool CanOutput() override { return true; }
    bool OnUnsupportedPostProcessor(bool wrapsX, ToolpathOutputInfo& info) override {
        return AskRotaryOutput(wrapsX, &info, CurrentRotaryOutputJob(),
                               [](RotaryOutputChoice& choice) { return uiRotaryMcDialog::Run(choice); });
    }
    std::string ChooseOutputFile(const mcSaveFileRequest& request) override {
        return ToolpathSaveForm::AskMachineFile(request);
    }
};

bool ShowQuickEngraveDialog(std::unique_ptr<uiQuickEngraveDialog> dialog, int iconId) {
    // The plain pointer is kept because ownership passes to the toolbox on the next line. It is
    // used only after the toolbox has accepted the dialog.
    uiQuickEngraveDialog* shown = dialog.get();
    if (!uiShowInToolpathToolbox(std::move(dialog), uiQuickEngraveDialog::kTemplateId,
                                 uiQuickEngraveDialog::kCaptionId, iconId))
        return false;
    // Initialised only once it is in the toolbox, so a refused dialog never gets this far.
    shown->OnInitDialog();
    return true;
}

uiQuickEngraveDialog::uiQuickEngraveDialog(bool inTaskPanel, QWidget* parent)
    : utTaskPanelDlg(parent, 0), inTaskPanel_(inTaskPanel) {
    fitsSplitter = true;
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    // Without an open document the saver gets no parameter list, and the selection is not
    // followed.
    saver_ = std::make_unique<Saver>(doc ? &doc->GetParameters() : nullptr);
    // The 3D view shows the engraving alone while the dialog lives.
    if (q3dGraphicsView* view = q3dGetView()) {
        // The three settings are remembered before they are switched off, because the destructor
        // puts these values back.
        showRapids_ = view->ShowRapids();
        showPlunges_ = view->ShowPlunges();
        showRetracts_ = view->ShowRetracts();
        view->SetShowRapids(false);
        view->SetShowPlunges(false);
        view->SetShowRetracts(false);
    }
    if (doc) Attach(doc->GetSelection());
    // Has to come before the connections below, which look the controls up by id and use posts_.
    Build();
    setFixedSize(kFormWidth, kFormHeight);
    auto click = [this](int id, auto handler) {
        connect(uiJobControl<QAbstractButton>(this, id), &QAbstractButton::clicked, this, handler);
    };
    click(1, [this] { OnCalculate(); });
    click(1063, [this] { OnSave(); });
    // Close: the toolbox takes the dialog away (and deletes it), which restores the 3D view.
    click(2, [] { ResetToolpathToolbox(); });
    click(1496, [this] { OnSelectTool(); });
    click(1497, [this] { OnEditTool(); });
    click(1959, [this] { OnSelectVectors(); });
    // These buttons share one handler, which reads the whole form again. clicked is not emitted by
    // setChecked, so loading the form does not start it.
    for (int id : {1486, 1487, 1454, 1455, 2011, 1490}) click(id, [this] { OnSelectionChanged(); });
    // A changed name drops the link to the calculated toolpath, so the next save calculates again
    // under the new name. textChanged also fires when the program sets the text, hence the
    // loading_ test.
    connect(uiJobControl<QLineEdit>(this, 1047), &QLineEdit::textChanged, this, [this] {
        if (!loading_) model_.record.Id = utUuid{};
    });
    auto* spin = uiJobControl<QSpinBox>(this, 1495);
    // The spin box serves only as a pair of arrows. Up moves it from 50 to 51 and sends a delta of
    // -1, Down moves it to 49 and sends 1; then it returns to 50 with its signals blocked.
    connect(spin, &QSpinBox::valueChanged, this, [this, spin](int value) {
        if (value == kSpinRest) return;
        // Up adds a pass (the up-down control's negative step).
        OnNoseConeSpin(kSpinRest - value);
        const QSignalBlocker quiet(spin);
        spin->setValue(kSpinRest);
    });
    // activated reports only the user's choice, so the setCurrentIndex in SyncSaver does not come
    // back here.
    connect(posts_, &QComboBox::activated, this, [this](int row) {
        saver_->OnComboSelectionChanged(row);
        SyncSaver();
    });
    connect(uiJobControl<QCheckBox>(this, 1507), &QCheckBox::clicked, this, [this](bool on) {
        saver_->OnOutputToDeviceClicked(on);
        SyncSaver();
    });
}

uiQuickEngraveDialog::~uiQuickEngraveDialog() {
    // Stops following the selection first, so that no notice reaches a dialog being taken apart.
    Detach();
    if (q3dGraphicsView* view = q3dGetView()) {
        view->SetShowRapids(showRapids_);
        view->SetShowPlunges(showPlunges_);
        view->SetShowRetracts(showRetracts_);
        // The flags were changed without a redraw of their own here, so the view is redrawn once
        // after all three.
        view->Redraw(true);
    }
}

void uiQuickEngraveDialog::Build() {
    auto edit = [this](int id, QRect r) { return uiJobEdit(this, id, r); };
    uiJobGroupBox(this, kToolGroupId, "Quick Engrave", {4, 4, kFormWidth - 8, 470});
    uiJobToolRows(this, 28, 1499, "Tool", 1498, 1496);
    uiJobLabel(this, -1, "Depth", {20, 100, 90, 20});
    edit(1500, {120, 100, 64, 20});
    uiJobLabel(this, 1184, "", {188, 100, 40, 20});
    uiJobLabel(this, 1501, "Engrave", {12, 128, 200, 16}, true);
    // The four radios have the same parent, so the two choices need a group each. Otherwise
    // choosing Raster would clear Outline or Fill.
    auto* kind = new QButtonGroup(this);
    kind->addButton(uiJobRadio(this, 1486, "Outline", {20, 148, 72, 20}));
    kind->addButton(uiJobRadio(this, 1487, "Fill", {118, 148, 48, 20}));
    for (int id : kPictures) uiJobPicture(this, id, {178, 150, 48, 48});
    uiJobLabel(this, 1502, "Fill", {12, 176, 120, 16}, true);
    uiJobLabel(this, -1, "Stepover", {20, 198, 70, 20});
    edit(1131, {80, 198, 56, 20});
    uiJobLabel(this, 1086, "", {138, 198, 30, 20});
    auto* strategy = new QButtonGroup(this);
    strategy->addButton(uiJobRadio(this, 1454, "Offset", {20, 226, 64, 20}));
    strategy->addButton(uiJobRadio(this, 1455, "Raster", {118, 226, 64, 20}));
    uiJobLabel(this, 1456, "Raster Angle", {36, 250, 80, 20});
    edit(1457, {120, 250, 64, 20});
    uiJobLabel(this, 1458, "deg", {188, 250, 30, 20});
    uiJobCheck(this, 2011, "Cross-hatch", {36, 274, 100, 20});
    uiJobCheck(this, 1490, "Nose Cone Finish", {12, 302, 140, 20}, true);
    uiJobLabel(this, 1493, "Depth", {36, 326, 80, 20});
    edit(1491, {120, 326, 64, 20});
    uiJobLabel(this, 1190, "", {188, 326, 40, 20});
    uiJobLabel(this, 1492, "Passes", {36, 350, 80, 20});
    auto* passes = new QLineEdit(this);
    // The lookup by id goes by object name, so these two hand-made controls must carry their ids
    // as text.
    passes->setObjectName("1494");
    passes->setGeometry(120, 350, 46, 20);
    auto* spin = new QSpinBox(this);
    spin->setObjectName("1495");
    spin->setGeometry(166, 350, 18, 20);
    // The range is 0 to 100 with the rest value in the middle, leaving room for a step either way.
    spin->setRange(0, 2 * kSpinRest);
    spin->setValue(kSpinRest);
    spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    uiJobPositionRows(this, 380);
    uiJobNameField(this, 430);

    // Positions from here on follow from top: the vector group covers 480 to 558, the save group
    // starts at 566 and ends at 736, and the calculate row stands at 826 in the fixed height of
    // 860.
    const int top = 480;
    uiJobGroupBox(this, kVectorsGroupId, "Vector Selection", {4, top, kFormWidth - 8, 78});
    // Caption and status each take a whole line: beside the button the caption was cut short.
    uiJobLabel(this, 1964, "Vectors to machine:", {12, top + 18, kFormWidth - 24, 16});
    status_ = uiJobLabel(this, 1960, Text(rsGetString(808)), {12, top + 35, kFormWidth - 24, 16});
    uiJobButton(this, 1959, "Select Vectors...", {kFormWidth - 132, top + 53, 120, 20});
    BuildSaverControls(top + 86);
    uiJobCalculateRow(this, kFormHeight - 34);
}

void uiQuickEngraveDialog::BuildSaverControls(int top) {
    uiJobGroupBox(this, kSaveGroupId, "Save Toolpath", {4, top, kFormWidth - 8, 170});
    uiJobLabel(this, -1, "Post-processor", {12, top + 24, 200, 16});
    posts_ = new QComboBox(this);
    posts_->setObjectName("1505");
    posts_->setGeometry(12, top + 44, kFormWidth - 24, 22);
    uiJobCheck(this, 1507, "Output to device", {12, top + 72, 200, 20});
    uiJobLabel(this, 1508, "Device", {12, top + 94, 60, 18});
    uiJobLabel(this, 1509, "", {72, top + 94, 150, 18});
    uiJobCheck(this, 1000, "Output tiled toolpaths", {12, top + 114, 200, 20})->setVisible(false);
    uiJobButton(this, 1063, "Save Toolpath...", {12, top + 136, kFormWidth - 24, 26});
}

bool uiQuickEngraveDialog::OnInitDialog() {
    // A nil id means a new engraving, which starts from the last used values. A record that
    // already has an id keeps what was loaded from its toolpath.
    if (IsNilUuid(model_.record.Id)) model_.LoadLastUsedValues();
    saver_->OnInitDialog();
    posts_->clear();
    const mcSaverShared& shared = GetSaverShared();
    // The rows are the saver's indexes into the shared list, so the saver must be initialised
    // first; the range test keeps an index outside the list from being read.
    for (int index : saver_->ComboRows())
        if (index >= 0 && index < static_cast<int>(shared.list.size()))
            posts_->addItem(Text(shared.list[static_cast<std::size_t>(index)].Name));
    utTaskPanelDlg::OnInitDialog();
    if (inTaskPanel_) {
        for (int id : {kToolGroupId, kVectorsGroupId, kSaveGroupId})
            uiStyleDrawingGroupBox(uiJobControl<utXPGroupBox>(this, id));
    }
    // The load must come before the refresh, which begins by saving: controls not yet filled would
    // overwrite the record.
    DoDataExchange(false);
    OnSelectionChanged();
    saver_->UpdateControls();
    SyncSaver();
    return true;
}

void uiQuickEngraveDialog::DoDataExchange(bool save) {
    const bool metric = IsAppInMM();
    auto edit = [this](int id) { return uiJobControl<QLineEdit>(this, id); };
    auto ticked = [this](int id) { return uiJobControl<QAbstractButton>(this, id)->isChecked(); };
    mcPocketParameterData& rec = model_.record;
    if (save) {
        // A value that is no usable number keeps the one before.
        auto length = [&](int id, double& value) {
            // The sign is dropped only after the number has passed the length test for the current
            // units.
            const double v = GetEditDouble(edit(id));
            if (IsRecordLength(v, metric)) value = std::fabs(v);
        };
        length(1500, rec.CutDepth);
        model_.doOutline = ticked(1486);
        length(1131, rec.EngravingStepover);
        rec.DoRasterClearance = ticked(1455);
        const double angle = GetEditDouble(edit(1457));
        // Unlike the lengths, the angle keeps its sign.
        if (IsRecordNumber(angle)) rec.RasterAngle = angle;
        rec.Do2ndRaster = ticked(2011);
        rec.UseNoseCone = ticked(1490);
        length(1491, rec.NoseConeDepth);
        bool ok = false;
        const int passes = edit(1494)->text().trimmed().toInt(&ok);
        // An entry of 0 becomes 1 and one above the maximum becomes the maximum. Text that is no
        // whole number, such as 2.5 or nothing, leaves the count as it was.
        if (ok) rec.NumNoseConePasses = std::clamp(passes, 1, uiQuickEngraveModel::kMaxNoseConePasses);
        rec.ToolpathName = edit(1047)->text().toStdString();
        return;
    }
    // Setting the name below emits textChanged, whose handler would clear the record's id if
    // loading_ were not set.
    loading_ = true;
    SetEditDouble(edit(1500), rec.CutDepth, metric, -1);
    // Checking one radio clears its partner through their button group, so only the chosen one
    // need be named.
    uiJobControl<QAbstractButton>(this, model_.doOutline ? 1486 : 1487)->setChecked(true);
    SetEditDouble(edit(1131), rec.EngravingStepover, metric, -1);
    uiJobControl<QAbstractButton>(this, rec.DoRasterClearance ? 1455 : 1454)->setChecked(true);
    // One decimal is what the next save reads back, so 33.333 is shown and then stored as 33.3.
    edit(1457)->setText(QString::number(rec.RasterAngle, 'f', 1));
    uiJobControl<QAbstractButton>(this, 2011)->setChecked(rec.Do2ndRaster);
    uiJobControl<QAbstractButton>(this, 1490)->setChecked(rec.UseNoseCone);
    SetEditDouble(edit(1491), rec.NoseConeDepth, metric, -1);
    edit(1494)->setText(QString::number(rec.NumNoseConePasses));
    // Display only: the save branch does not read these texts.
    uiJobPositionTexts(this, Text(FormSafeZText(model_.posData)), Text(FormHomeText(model_.posData)));
    edit(1047)->setText(Text(rec.ToolpathName));
    loading_ = false;
}

// Reads the controls into the record, then applies the view that the model derives from it. The
// edits are not rewritten, so what the user typed stands as typed. Returns whether a calculation
// is possible.
bool uiQuickEngraveDialog::OnSelectionChanged() {
    DoDataExchange(true);
    const uiQuickEngraveView v = QuickEngraveRefresh(model_);
    for (int id : kPictures) SetImage(id, id == v.picture, false);
    SetImage(v.picture, true, true);
    auto enable = [this](std::initializer_list<int> ids, bool on) {
        for (int id : ids) uiJobControl<QWidget>(this, id)->setEnabled(on);
    };
    enable({1502, 1131, 1086, 1454, 1455}, v.fillEnabled);
    enable({1456, 1457, 1458, 2011}, v.rasterEnabled);
    enable({1493, 1491, 1190, 1492, 1494, 1495}, v.noseConeEnabled);
    auto* tool = uiJobControl<QLabel>(this, 1498);
    tool->setText(Text(v.toolName));
    tool->setEnabled(v.toolNameEnabled);
    // The label shows the view's text, while the tip takes the name from the tool itself and is
    // empty when there is none.
    tool->setToolTip(GetToolName(1498));
    enable({1497}, v.editToolEnabled);
    // These labels are built empty and get their units here.
    for (int id : {1184, 1086, 1190}) uiJobControl<QLabel>(this, id)->setText(Text(v.unitsText));
    SetStatusText(SelectionStatusTextId(model_.filter));
    enable({1}, v.calculateEnabled);
    return v.calculateEnabled;
}

QString uiQuickEngraveDialog::GetToolName(int controlId) {
    return controlId == 1498 && model_.tool ? Text(model_.tool->GetName()) : QString();
}

// Copies one way, from the saver to the controls, so it must follow every action that may change
// the saver's state.
void uiQuickEngraveDialog::SyncSaver() {
    const mcSaverPanelView& view = saver_->View();
    posts_->setCurrentIndex(saver_->ComboSelection());
    auto apply = [this](int id, const mcSaverControl& c) {
        QWidget* w = uiJobControl<QWidget>(this, id);
        w->setVisible(c.shown);
        w->setEnabled(c.enabled);
        // The checked state matters only for 1507; the button and the labels fail the cast and
        // skip it.
        if (auto* box = qobject_cast<QCheckBox*>(w)) box->setChecked(c.checked);
    };
    apply(1063, view.output);
    apply(1507, view.toDevice);
    apply(1508, view.deviceLabel);
    apply(1509, view.deviceName);
    uiJobControl<QLabel>(this, 1509)->setText(Text(view.deviceName.text));
}

void uiQuickEngraveDialog::SetStatusText(unsigned id) {
    // The dialog is attached to the selection before Build has made this label, so the pointer is
    // tested.
    if (status_) status_->setText(Text(rsGetString(id)));
}

void uiQuickEngraveDialog::RunToolDialog(bool edit) {
    const mcTool* current = model_.tool.get();
    // There is nothing to edit without a tool, whereas selecting works with none.
    if (edit && !current) return;
    // The present tool is passed as the first argument for editing and as the third for selecting,
    // with null in the other place.
    mcToolDatabaseDialog dialog(edit ? current : nullptr, kToolKinds, edit ? nullptr : current, "", !edit, true, this);
    // Any result but 1 leaves the present tool and the form untouched.
    if (dialog.DoModal() != 1) return;
    std::unique_ptr<mcTool> chosen = dialog.GetSelectedToolCopy();
    if (!chosen) return;
    // The model takes ownership of the copy and the old tool is destroyed, so current must not be
    // used after this.
    model_.tool = std::move(chosen);
    OnSelectionChanged();
}

void uiQuickEngraveDialog::OnSelectTool() { RunToolDialog(false); }
void uiQuickEngraveDialog::OnEditTool() { RunToolDialog(true); }

void uiQuickEngraveDialog::OnSelectVectors() {
    // The filter's tool diameter is always 0 here: engraving follows the vectors.
    const bool ctrl = (uiKeyboardModifiers() & Qt::ControlModifier) != 0;
    // An id of 0 means there is no new status, and the text stays as it is.
    if (const unsigned id = SelectVectorsWithFilter(model_.filter, nullptr, 0.0, ctrl)) SetStatusText(id);
}

void uiQuickEngraveDialog::SelectionChanged() {
    if (const unsigned id = FormSelectionChanged(model_.filter)) SetStatusText(id);
}

void uiQuickEngraveDialog::OnNoseConeSpin(int delta) {
    // Saves first, so a count typed but not yet taken is the one that is stepped. Only the count
    // is written back, leaving the other edits as typed.
    DoDataExchange(true);
    model_.StepNoseConePasses(delta);
    uiJobControl<QLineEdit>(this, 1494)->setText(QString::number(model_.record.NumNoseConePasses));
}

void uiQuickEngraveDialog::OnCalculate() {
    // The depths and the stepover are read as their absolute values: a depth
    // typed as a negative Z (-1.5) is the same depth.
    uiJobRanges(this, {1500, 1131, 1491}, uiJobSizeRange(true));
    uiJobRanges(this, {1457}, uiJobAngleRange());
    // The ranges must be set before this check, which uses them. If an entry is refused, the
    // record is not touched and nothing is calculated.
    if (!AcceptEditValues(this)) return;
    DoDataExchange(true);
    const mcToolpath* made = model_.Calculate(GetCreate2dToolpathPreviews());
    // Refreshes whether or not a toolpath was made.
    OnSelectionChanged();
    // The panel stays open and hides the toolpath list, and an outline's preview
    // lies on the vectors: the status bar says that the toolpath was made.
    if (made) GetAppShell().SetStatusPaneText(0, utFormatC("Calculated %s", made->GetName().c_str()));
}

void uiQuickEngraveDialog::OnSave() {
    // Without a calculated toolpath, or after its name was edited, this calculates first. If the
    // id is still nil afterwards, the entries were refused or nothing was made, and saving stops.
    if (IsNilUuid(model_.record.Id)) OnCalculate();
    if (IsNilUuid(model_.record.Id)) return;
    mcToolpath* first = saver_->GetFirstToolpath(false);
    if (!first) return;
    // The saver works on the program's list, so its first toolpath may be another one. Only the
    // toolpath whose id matches this record is written; otherwise a message is shown.
    if (first->GetId() != model_.record.Id) {
        ShowMessageBoxId(kNotOwnToolpathId, utMB_OK);
        return;
    }
    saver_->OnOutput();
    // The output may have changed the saver's state, so the controls are brought into line again.
    SyncSaver();
}

// Connects the two ways into the dialog: editing an existing toolpath, which fills the model
// before the dialog is shown, and the command, which opens a fresh one.
void uiRegisterQuickEngraveDialog() {
    RegisterQuickEngraveEditingDialog(&EditQuickEngraveToolpath);
    uiGetCommandRouter().Routes().Register(
        apCommandLevel::MainFrame, uiQuickEngraveDialog::kCommand, apToolpathCommandHandler([](int) {
            ShowQuickEngraveDialog(std::make_unique<uiQuickEngraveDialog>(true), uiQuickEngraveDialog::kCommandIconId);
        }));
}
