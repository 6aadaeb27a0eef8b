/*
 * Creates the preview panel's controls in code, names them after their numeric ids, and finds them
 * again by those names to connect, fill and enable them. Clicks go to the simulation core, and the
 * panel sets its controls from what the core reports instead of keeping its own copy of the
 * settings. Two small adapters tie it to the core's walk: one hears of state changes, the other
 * supplies timer ticks. The constructor loads the settings and makes widgets and connections;
 * OnInitDialog installs the adapters and fills in values, and until then refreshes do nothing. The
 * destructor undoes this only while its panel is still the installed host.
 */
#include "uiSimulationForm.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <array>
#include <string>

#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "apCommandChecks.h"
#include "dcDocumentShell.h"
#include "q3dGraphicsView.h"
#include "q3dMaterialList.h"
#include "q3dSimulation.h"
#include "q3dSimulationBuild.h"
#include "q3dSimulationPanelRules.h"
#include "q3dSimulationStream.h"
#include "q3dSimulationWalk.h"
#include "q3dViewCommands.h"
#include "q3dViewWidget.h"
#include "rsStringTable.h"
#include "uiAppCommands.h"
#include "uiDocumentWindows.h"
#include "utAppShell.h"
#include "utCommonControls.h"

namespace {

constexpr int kFormWidth = 236;
constexpr int kFormHeight = 600;
// The shown help items stack from here, one under the other.
constexpr int kHelpTop = 424, kHelpHeight = 40;
// Control ids of the panel.
constexpr int kGroupBox = 1986, kHeading = 1866, kMaterialCombo = 1019, kMaterialLabel = 1865,
              kMaterialPicker = 1018, kFillMaterial = 1861, kFillInlay = 1862, kFillToolpath = 1863,
              kInlayPicker = 1015, kToolpathPicker = 1860, kApplyToAll = 1864, kAnimate = 1021, kDrawTool = 1030,
              kSimulateCurrent = 1027, kSimulateAll = 1029, kSimulateVisible = 1032, kReset = 1025,
              kCutOut = 1031, kSaveImage = 1026, kRun = 1975, kPause = 1976, kStepMove = 1977,
              kStepRapid = 1978, kStop = 1979, kClose = 2;
// Enabled as a group from the optional `actions` rule in UpdateAnimationButtons.
constexpr std::array<int, 6> kActionButtons = {kSimulateCurrent, kSimulateAll, kSimulateVisible,
                                               kReset,           kCutOut,      kSaveImage};
// The order must match the `enabled` array in UpdateAnimationButtons, which is paired with this
// one by index.
constexpr std::array<int, 5> kAnimationButtons = {kRun, kPause, kStepMove, kStepRapid, kStop};
// The controls a run leaves alone: only the animation buttons answer then.
constexpr std::array<int, 7> kSettingControls = {kMaterialCombo, kFillMaterial, kFillInlay, kFillToolpath,
                                                 kAnimate,       kDrawTool,     kClose};
// Picture and tooltip of each animation button.
struct AnimationButton {
    // `picture` is the number ButtonPicture loads by; `tooltip` is a string table id.
    int id, picture, tooltip;
};
// The order here is the order of the buttons on the panel, left to right.
constexpr std::array<AnimationButton, 5> kAnimationPictures = {{
    {kRun, 632, 824}, {kPause, 631, 825}, {kStepMove, 634, 826}, {kStepRapid, 633, 827}, {kStop, 630, 828}}};
// The toolpath picker's custom colours: dark red, green and blue.
constexpr std::array<QRgb, 3> kCustomColours = {qRgb(150, 0, 0), qRgb(0, 150, 0), qRgb(0, 0, 150)};

// Empty unless a chooser has been set; AskColour then falls back to the desktop dialog.
uiSimulationColourChooser gChooser;

QString Text(unsigned id) { return QString::fromStdString(rsGetString(id)); }

// Packs red into the lowest byte, the reverse of QRgb, so the two must not be mixed: (150, 0, 0)
// gives 0x000096 and (0, 0, 150) gives 0x960000. Alpha is dropped.
std::uint32_t ToColourRef(const QColor& c) {
    return static_cast<std::uint32_t>(c.red()) | static_cast<std::uint32_t>(c.green()) << 8 |
           static_cast<std::uint32_t>(c.blue()) << 16;
}
// Inverse of ToColourRef; the top byte is ignored and the colour comes out opaque.
QColor FromColourRef(std::uint32_t v) {
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

// The button pictures are SVG drawings; a PNG of the same id wins when present.
QPixmap ButtonPicture(int id) {
    QPixmap p = uiLoadPicture(id);
    // The path is joined without a separator, so the data folder text has to end in one; id 632
    // gives images/632.svg below it. If this load fails too, the pixmap stays null and the button
    // simply has no picture.
    if (p.isNull()) p.load(QString::fromStdString(rsGetDataFolder() + "images/" + std::to_string(id) + ".svg"));
    return p;
}

// Returns the widget with its own type, so that a caller can go on setting it up in the same
// expression.
template <class T>
T* Place(QWidget* parent, int id, const QRect& rect, T* widget) {
    // The decimal id becomes the object name, which is what Control searches for. A widget placed
    // without this could not be found again.
    widget->setObjectName(QString::number(id));
    widget->setGeometry(rect);
    (void)parent;
    return widget;
}

std::optional<QColor> AskColour(int id, const QColor& current) {
    // An installed chooser replaces the dialog completely, and its nullopt counts as a cancel.
    if (gChooser) return gChooser(id, current);
    // Qt keeps custom colours for the whole application, so the first three slots are written
    // again each time this picker opens, before the dialog is shown.
    if (id == kToolpathPicker)
        for (int i = 0; i < static_cast<int>(kCustomColours.size()); ++i)
            QColorDialog::setCustomColor(i, QColor(kCustomColours[static_cast<std::size_t>(i)]));
    const QColor chosen = QColorDialog::getColor(current, MainFrame::Get());
    // QColorDialog reports a cancel as an invalid colour.
    if (!chosen.isValid()) return std::nullopt;
    return chosen;
}

}  // namespace

// ---- the walk's view of the panel -----------------------------------------------------------

class CSimulationForm::WalkHost : public q3dSimulationWalkHost {
public:
    // Holding a reference is enough, because the form owns this object and so outlives it.
    explicit WalkHost(CSimulationForm& form) : form_(form) {}
    void WalkStateChanged() override { form_.UpdateAnimationButtons(); }

private:
    CSimulationForm& form_;
};

// Lets the core start and stop the ticks itself; the panel never touches the timer directly.
class CSimulationForm::Ticker : public q3dSimulationTicker {
public:
    Ticker() {
        // Interval 0: a tick whenever the event loop is idle; each tick cuts for
        // about 20 ms, so input and painting are handled between ticks.
        timer_.setInterval(0);
        // The timer is also the context object, so the connection ends with it. The slot captures
        // nothing and calls a free function, so no tick can reach a deleted panel through it.
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [] { TickSimulationWalk(); });
    }
    void StartTicks() override { timer_.start(); }
    void StopTicks() override { timer_.stop(); }

private:
    QTimer timer_;
};

// ---- the form ---------------------------------------------------------------------------------

CSimulationForm::CSimulationForm(bool groupBox, QWidget* parent)
    : utTaskPanelDlg(parent, 185), mcToolpathMonitor(&GetToolpathManager()), groupBox_(groupBox),
      host_(std::make_unique<WalkHost>(*this)), ticker_(std::make_unique<Ticker>()) {
    // The order matters: Connect looks up the controls that Build creates and does not test for
    // null. The walk adapters exist by now but are not installed until OnInitDialog.
    LoadSimulationSettings();
    Build();
    Connect();
    setFixedSize(kFormWidth, kFormHeight);
}

CSimulationForm::~CSimulationForm() {
    // A panel that replaced this one is the walk's now: leave it be.
    if (&GetSimulationWalkHost() != host_.get()) return;
    // Ends the walk while the widgets, host_ and ticker_ still exist, as a state change reported
    // from here would reach the controls. The core's pointers are cleared next, because both
    // adapters are destroyed right after this body.
    EndSimulationWalk();
    SetSimulationWalkTicker(nullptr);
    SetSimulationWalkHost(nullptr);
    SaveSimulationSettings();
    HideSimulationRelief();
    SetSimulationPanelOpen(false);
}

// Searches direct children only, so controls must be parented to the form itself, not to the group
// box. Returns null for an unknown id, and most callers cast and use the result without a test.
QWidget* CSimulationForm::Control(int id) const {
    return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void CSimulationForm::Build() {
    // Created first so that it lies beneath its siblings: Qt stacks later children on top.
    if (groupBox_) Place(this, kGroupBox, {4, 4, kFormWidth - 8, kFormHeight - 8}, new utXPGroupBox(this));
    auto label = [this](int id, const QString& text, const QRect& r) { return Place(this, id, r, new QLabel(text, this)); };
    auto button = [this](int id, const QString& text, const QRect& r) {
        return Place(this, id, r, new QPushButton(text, this));
    };
    auto colour = [this](int id, const QRect& r) { return Place(this, id, r, new utColourButton(this)); };
    QLabel* heading = label(kHeading, "Material", {12, 12, 200, 18});
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    Place(this, kMaterialCombo, {12, 32, 212, 22}, new QComboBox(this));
    label(kMaterialLabel, "Colour", {20, 60, 80, 20});
    colour(kMaterialPicker, {104, 60, 40, 20});
    label(-1, "Cut areas", {12, 88, 200, 18})->setFont(bold);
    Place(this, kFillMaterial, {20, 108, 200, 20}, new QRadioButton("Material", this));
    Place(this, kFillInlay, {20, 130, 120, 20}, new QRadioButton("Inlay colour", this));
    colour(kInlayPicker, {150, 130, 40, 20});
    Place(this, kFillToolpath, {20, 152, 120, 20}, new QRadioButton("Toolpath colours", this));
    colour(kToolpathPicker, {150, 152, 40, 20});
    button(kApplyToAll, "Apply to all", {150, 176, 74, 22});
    Place(this, kAnimate, {12, 206, 100, 20}, new QCheckBox("Animate", this));
    Place(this, kDrawTool, {120, 206, 100, 20}, new QCheckBox("Draw tool", this));
    // A pitch of 43 puts the five buttons at 12, 55, 98, 141 and 184; the last ends at 224, level
    // with the right edge of the wide controls.
    int x = 12;
    for (const AnimationButton& a : kAnimationPictures) {
        QPushButton* b = button(a.id, QString(), {x, 232, 40, 32});
        b->setIcon(QIcon(ButtonPicture(a.picture)));
        b->setIconSize({24, 24});
        b->setToolTip(Text(static_cast<unsigned>(a.tooltip)));
        x += 43;
    }
    button(kSimulateCurrent, "Preview Selected Toolpath", {12, 274, 212, 24});
    button(kSimulateAll, "Preview All Toolpaths", {12, 302, 212, 24});
    button(kSimulateVisible, "Preview Visible Toolpaths", {12, 330, 212, 24});
    button(kReset, "Reset Preview", {12, 362, 104, 24});
    button(kSaveImage, "Save Image...", {120, 362, 104, 24});
    button(kCutOut, "Show Cut Out Parts", {12, 390, 212, 24});
    // The control id is also the string id of the text. All items start at the same place;
    // UpdateControls shows and stacks the ones that apply.
    for (int i = 0; i < kPanelHelpItemCount; ++i) {
        QLabel* help = label(kFirstPanelHelpItem + i, Text(static_cast<unsigned>(kFirstPanelHelpItem + i)),
                             {12, kHelpTop, 212, kHelpHeight});
        help->setWordWrap(true);
    }
    // Sits at y 560. Three shown help items end at 424 + 3 * 40 = 544 and clear it; a fourth would
    // overlap.
    button(kClose, "Close", {124, kFormHeight - 40, 100, 26});
}

void CSimulationForm::Connect() {
    // Every id passed here must belong to a button. The `clicked` signal comes from a click and
    // not from setChecked, so PushSettingsToControls can set the boxes without setting off these
    // handlers.
    auto clicked = [this](int id, auto handler) {
        connect(static_cast<QAbstractButton*>(Control(id)), &QAbstractButton::clicked, this, handler);
    };
    clicked(kRun, [] { RunSimulationWalk(); });
    clicked(kPause, [] { PauseSimulationWalk(); });
    clicked(kStepMove, [] { StepSimulationWalk(); });
    clicked(kStepRapid, [] { StepSimulationWalkToRapid(); });
    clicked(kStop, [] { StopSimulationWalk(); });
    clicked(kClose, [this] { OnClose(); });
    clicked(kSimulateCurrent, [this] { SimulateAtOnce(&SimulateCurrentToolpath); });
    clicked(kSimulateAll, [this] { SimulateAtOnce(&SimulateAllToolpaths); });
    clicked(kSimulateVisible, [this] { SimulateAtOnce(&SimulateVisibleToolpaths); });
    // The refresh clears the finished flag, so the buttons are worked out afresh for the reset
    // block.
    clicked(kReset, [this] {
        ResetSimulationModel();
        RefreshFromToolpaths();
    });
    clicked(kCutOut, [] { ShowCutOutParts(); });
    clicked(kSaveImage, [] {
        // The cast gives null when there is no view or it is of another kind, and then nothing is
        // saved.
        if (auto* view = dynamic_cast<q3dViewWidget*>(q3dEnsureSimulationView())) q3dSaveImage(*view);
    });
    // The fill mode is the offset from the first id: 1861 gives 0, 1862 gives 1, 1863 gives 2. The
    // three ids must stay consecutive, since PushSettingsToControls adds the mode back to find the
    // button.
    for (int id : {kFillMaterial, kFillInlay, kFillToolpath})
        clicked(id, [this, id] {
            OnFillModeChanged(id - kFillMaterial);
            UpdateControls();
        });
    clicked(kAnimate, [this] {
        SetAnimateSimulation(static_cast<QCheckBox*>(Control(kAnimate))->isChecked());
        UpdateControls();
    });
    clicked(kDrawTool, [this] { SetDrawTool(static_cast<QCheckBox*>(Control(kDrawTool))->isChecked()); });
    for (int id : {kMaterialPicker, kInlayPicker, kToolpathPicker}) clicked(id, [this, id] { ChooseColour(id); });
    clicked(kApplyToAll, [] { ApplyToolpathColourToAll(); });
    auto* combo = static_cast<QComboBox*>(Control(kMaterialCombo));
    // `activated` fires for a user's choice only, so filling the list or calling setCurrentIndex
    // does not come back here. OnMaterialChanged returns the index to show, which may differ from
    // the one chosen; the list is then moved to it.
    connect(combo, QOverload<int>::of(&QComboBox::activated), this, [this, combo](int chosen) {
        const int index = OnMaterialChanged(chosen);
        if (index != combo->currentIndex()) combo->setCurrentIndex(index);
        UpdateControls();
    });
}

bool CSimulationForm::OnInitDialog() {
    utTaskPanelDlg::OnInitDialog();
    // Ends any walk in progress before its host and ticker are replaced. Once this panel is the
    // host, the destructor of an earlier panel sees that and leaves the core alone.
    EndSimulationWalk();
    SetSimulationWalkHost(host_.get());
    SetSimulationWalkTicker(ticker_.get());
    // Null when the form was made without a group box.
    if (auto* box = qobject_cast<utXPGroupBox*>(Control(kGroupBox)))
        box->SetBackgroundColours(QColor(0xF0, 0xF0, 0xF0), Qt::white);
    auto* combo = static_cast<QComboBox*>(Control(kMaterialCombo));
    // Emptied first so that a second call does not list the materials twice.
    combo->clear();
    for (int i = 0; i < GetMaterialCount(); ++i) combo->addItem(QString::fromStdString(GetMaterialName(i)));
    PushSettingsToControls();
    UpdateControls();
    UpdateAnimationButtons();
    // Set only once the list is filled, because RefreshFromToolpaths returns at once without it.
    // The call that follows is the first to take effect.
    initialised_ = true;
    RefreshFromToolpaths();
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    // A document that already has a simulation keeps it; only one without is given a new one.
    if (doc && !doc->HasSimulation()) GetDocumentShell().SimulateToolpath(*doc);
    if (!GetSimulationTexture()) CreateSimulationTexture();
    q3dGraphicsView* view = q3dEnsureSimulationView();
    ShowSimulationRelief();
    SetSimulationPanelOpen(true);
    if (view) view->ActivateView();
    return true;
}

void CSimulationForm::PushSettingsToControls() {
    const q3dSimulationSettings s = GetSimulationPanelSettings();
    auto* combo = static_cast<QComboBox*>(Control(kMaterialCombo));
    // An index outside the list leaves the selection as it is.
    if (s.materialIndex >= 0 && s.materialIndex < combo->count()) combo->setCurrentIndex(s.materialIndex);
    static_cast<utColourButton*>(Control(kMaterialPicker))->SetColour(FromColourRef(s.materialColour));
    static_cast<utColourButton*>(Control(kInlayPicker))->SetColour(FromColourRef(s.inlayColour));
    static_cast<utColourButton*>(Control(kToolpathPicker))->SetColour(FromColourRef(s.toolpathColour));
    // Relies on fillMode being 0 to 2. Radio buttons with the same parent exclude each other, so
    // checking one clears the other two.
    static_cast<QRadioButton*>(Control(kFillMaterial + s.fillMode))->setChecked(true);
    static_cast<QCheckBox*>(Control(kAnimate))->setChecked(GetAnimateSimulation());
    static_cast<QCheckBox*>(Control(kDrawTool))->setChecked(GetDrawTool());
}

void CSimulationForm::RefreshFromToolpaths() {
    // Toolpath notices and RefreshForm can arrive before OnInitDialog, when the material list is
    // still empty.
    if (!initialised_) return;
    SetSimulationFinished(false);
    // Stored before the push below, so that the picker shows the current toolpath's colour. With
    // no current toolpath the last colour stays.
    if (const mcToolpath* current = GetToolpathManager().Current()) SetToolpathColour(current->GetPreviewColour());
    PushSettingsToControls();
    UpdateControls();
    // During a run the walk host reports changes to the buttons, so they are left alone here.
    if (!IsSimulationRunning()) UpdateAnimationButtons();
}

void CSimulationForm::UpdateControls() {
    const q3dSimulationSettings s = GetSimulationPanelSettings();
    const q3dPanelControlRules r = SimulationControlRules({s.fillMode, s.materialIndex, GetAnimateSimulation()});
    // While a run goes on only its buttons answer.
    const bool live = !IsSimulationRunning();
    // Draw tool is in this list too, but its rule further down has the last word.
    for (int id : kSettingControls) Control(id)->setEnabled(live);
    Control(kInlayPicker)->setEnabled(live && r.inlayPicker);
    Control(kToolpathPicker)->setEnabled(live && r.toolpathPicker);
    Control(kApplyToAll)->setEnabled(live && r.applyToAll);
    Control(kMaterialPicker)->setEnabled(live && r.materialPicker);
    // While a walk exists, UpdateAnimationButtons decides this label's state and it must not be
    // overwritten here.
    if (!GetSimulationWalk()) Control(kMaterialLabel)->setEnabled(r.materialLabel);
    Control(kDrawTool)->setEnabled(live && r.drawTool);
    int helpY = kHelpTop;
    for (int i = 0; i < kPanelHelpItemCount; ++i) {
        QWidget* help = Control(kFirstPanelHelpItem + i);
        // Hidden items take up no room: two shown items land at y 424 and 464, whichever two they
        // are.
        help->setVisible(r.helpShown[i]);
        if (!r.helpShown[i]) continue;
        help->move(12, helpY);
        helpY += kHelpHeight;
    }
    update();
}

// Gathers the state, lets SimulationButtonRules decide, and applies the answer. It ends in
// UpdateControls, so callers need not call both.
void CSimulationForm::UpdateAnimationButtons() {
    q3dWalkButtonState state;
    state.busy = GetAppWorkingCount() > 0;
    state.walkExists = GetSimulationWalk() != nullptr;
    state.running = IsSimulationRunning();
    state.finished = IsSimulationFinished();
    state.hasCurrentToolpath = GetToolpathManager().Current() != nullptr;
    const q3dWalkButtonRules r = SimulationButtonRules(state);
    const std::array<bool, 5> enabled = {r.run, r.pause, r.stepMove, r.stepRapid, r.stop};
    for (std::size_t i = 0; i < kAnimationButtons.size(); ++i) Control(kAnimationButtons[i])->setEnabled(enabled[i]);
    // An empty optional means the rules have no say, and the buttons keep their present state.
    if (r.actions)
        for (int id : kActionButtons) Control(id)->setEnabled(*r.actions);
    if (r.materialLabel) Control(kMaterialLabel)->setEnabled(*r.materialLabel);
    // Works outward from the nearest parent, since a widget cannot be enabled while one above it
    // is disabled. The loop stops short of the top-level window, whose state is not changed.
    if (state.running) {
        // The run keeps the program busy, which disables the toolbox holding
        // this panel: its Pause must stay reachable.
        for (QWidget* w = parentWidget(); w && w->parentWidget(); w = w->parentWidget())
            if (!w->isEnabled()) w->setEnabled(true);
    }
    UpdateControls();
}

void CSimulationForm::SimulateAtOnce(const std::function<bool()>& simulate) {
    // Blocked for the length of the cut, which runs inside the call below. Afterwards the buttons
    // are worked out from the state, whatever the cut returned.
    for (int id : kAnimationButtons) Control(id)->setEnabled(false);
    simulate();
    UpdateAnimationButtons();
}

void CSimulationForm::ChooseColour(int id) {
    auto* picker = static_cast<utColourButton*>(Control(id));
    const std::optional<QColor> chosen = AskColour(id, picker->GetColour());
    // A cancel leaves both the picker and the stored setting untouched.
    if (!chosen) return;
    const std::uint32_t colour = ToColourRef(*chosen);
    picker->SetColour(*chosen);
    if (id == kMaterialPicker)
        OnMaterialColourChosen(colour);
    else if (id == kInlayPicker)
        OnInlayColourChosen(colour);
    else
        OnToolpathColourChosen(colour);
}

void CSimulationForm::OnClose() {
    // If there was a walk to stop, this click is spent on that and the panel stays open; a second
    // click closes it. Close is disabled during a run, so this mainly concerns a paused walk.
    if (StopSimulationWalk()) return;
    if (GetAppWorkingCount() > 0) return;
    // Through the application, as every toolpath form closes: the preview may have
    // been shown without the operation pages, which this builds again.
    if (MainFrame* frame = MainFrame::Get()) frame->ResetToolpathToolbox();
}

void CSimulationForm::CurrentToolpathChanged(mcToolpath* toolpath) {
    (void)toolpath;
    // The argument is not needed, as the refresh asks the toolpath manager for the current
    // toolpath.
    RefreshFromToolpaths();
}

void CSimulationForm::ToolpathListChanged() { RefreshFromToolpaths(); }

// The settings live in the simulation core, so the form has nothing of its own to add.
void CSimulationForm::Serialize(arArchive& ar) { SerializeSimulationSettings(ar); }

// Passing an empty function brings the desktop dialog back.
void uiSetSimulationColourChooser(uiSimulationColourChooser chooser) { gChooser = std::move(chooser); }

// ---- start-up --------------------------------------------------------------------------------

void uiRegisterSimulationForm() {
    // Nothing is created at this point: the lambdas only run when a panel, a view or a simulation
    // is asked for. This form is made without the group box.
    uiSetToolpathPreviewFormMaker([] { return std::make_unique<CSimulationForm>(false); });
    q3dSetSimulationViewMaker([] { return Get3dView(true); });
    uiAppDocumentShell& shell = uiGetAppDocumentShell();
    shell.simulateToolpath = [](CorvaneCadDoc& doc) { BuildDocumentSimulation(doc); };
    shell.isPreviewPanelOpen = [] { return IsSimulationPanelOpen(); };
    shell.showSimulationRelief = [] { ShowSimulationRelief(); };
}
