/*
 * Binds the tiling window's controls to an mcDicerModel. The tile box and the Calculate Panels
 * button store the typed sizes in the model's settings, call the model inside Quietly, then Reload
 * the controls from the result; Reload ends in Refresh, which sets the mode radios, pictures and
 * enabling. Layout events reach Changed and cause the same Reload, unless reloading_ shows that
 * the change began here. The constructor and destructor keep gInstance pointing at the one window,
 * and the overlay is painted only while that window is visible.
 */
#include "uiToolpathDicerDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "CCalcEdit.h"
#include "MainFrame.h"
#include "apDocumentHost.h"
#include "mcToolpathManager.h"
#include "rsStringTable.h"
#include "uiCommand.h"
#include "utAppShell.h"

namespace {

// The mode pictures' size in pixels.
constexpr int kModePictureSize = 24;

uiToolpathDicerDialog* gInstance = nullptr;

// The number becomes the object name, which Refresh later uses to find controls and pictures.
template <class W>
W* Named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

void RedrawViews() { apGetDocumentHost().Refresh2DView(false); }

}  // namespace

uiToolpathDicerDialog::uiToolpathDicerDialog(QWidget* parent) : QWidget(parent, Qt::Tool) {
    gInstance = this;
    setWindowTitle(QStringLiteral("Tiling"));
    model_.redraw = RedrawViews;
    const QString units = QString::fromStdString(rsGetString(IsAppInMM() ? 125 : 126));
    auto* grid = new QGridLayout(this);
    int row = 0;
    tiling_ = Named(new QCheckBox(QStringLiteral("Tile the toolpaths"), this), 1000);
    grid->addWidget(tiling_, row++, 0, 1, 3);
    // These arrays run in step, indexed by the mode number kept in the settings. The ids do not
    // follow that order: mode 0 is control 1004 and mode 1 is 1003.
    const char* modeNames[3] = {"Panels", "Strips side by side", "Strips one above another"};
    const int modeIds[3] = {1004, 1003, 2007}, imageIds[3] = {665, 666, 667};
    for (int m = 0; m < 3; ++m) {
        modes_[m] = Named(new QRadioButton(QString::fromLatin1(modeNames[m]), this), modeIds[m]);
        grid->addWidget(modes_[m], row, 0, 1, 2);
        images_[m] = Named(new QLabel(this), imageIds[m]);
        grid->addWidget(images_[m], row++, 2);
        // Uses clicked, which setChecked does not emit, so the checks made by Refresh do not run
        // this handler again.
        connect(modes_[m], &QRadioButton::clicked, this, [this, m] {
            model_.settings.mode = m;
            Refresh();
        });
    }
    // Builds one row of label, edit and unit; row is captured by reference and moves on with the
    // last of the three.
    const auto field = [&](const char* label, int labelId, int editId, int unitId) {
        grid->addWidget(Named(new QLabel(QString::fromLatin1(label), this), labelId), row, 0);
        auto* edit = Named(new CCalcEdit(this), editId);
        grid->addWidget(edit, row, 1);
        grid->addWidget(Named(new QLabel(units, this), unitId), row++, 2);
        return edit;
    };
    width_ = field("Panel width", 1926, 1928, 1069);
    height_ = field("Panel height", 1927, 1929, 1070);
    overlap_ = field("Overlap", 2010, 1936, 1071);
    auto* apply = Named(new QPushButton(QStringLiteral("Calculate Panels"), this), 1930);
    auto* reset = Named(new QPushButton(QStringLiteral("Discard"), this), 1940);
    grid->addWidget(apply, row, 0);
    grid->addWidget(reset, row++, 1);
    fault_ = new QLabel(this);
    fault_->setWordWrap(true);
    grid->addWidget(fault_, row++, 0, 1, 3);
    grid->addWidget(Named(new QLabel(QStringLiteral("Panels"), this), 1931), row, 0);
    panels_ = Named(new QComboBox(this), 1932);
    grid->addWidget(panels_, row++, 1, 1, 2);
    grid->addWidget(Named(new QLabel(QStringLiteral("The selected panel is simulated and drawn"), this), 1941), row++, 0,
                    1, 3);
    allPanels_ = Named(new QCheckBox(QStringLiteral("Preview all panels"), this), 1934);
    grid->addWidget(allPanels_, row++, 0, 1, 3);
    auto* close = Named(new QPushButton(QStringLiteral("Close"), this), 2);
    grid->addWidget(close, row++, 2);

    // Store comes first because the closing Reload rewrites the fields from the settings, and
    // sizes just typed would be lost.
    connect(tiling_, &QCheckBox::clicked, this, [this] {
        Store();
        Quietly([this] { model_.OnTileClicked(); });
        fault_->setText(QString::fromStdString(model_.Fault()));
        Reload();
    });
    connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
    // No Store here, so sizes typed but not applied are dropped when Reload rewrites the fields.
    connect(reset, &QPushButton::clicked, this, [this] {
        Quietly([this] { model_.OnResetClicked(); });
        Reload();
    });
    connect(allPanels_, &QCheckBox::clicked, this, [this] {
        Quietly([this] { model_.OnAllPanelsClicked(); });
        Reload();
    });
    // Qt emits activated only for the user's choice, so setCurrentIndex in FillPanelList and
    // SelectPanelAt does not select the panel a second time.
    connect(panels_, &QComboBox::activated, this, [this](int index) { model_.OnPanelSelected(index); });
    connect(close, &QPushButton::clicked, this, [this] { OnClose(); });
    Reload();
}

uiToolpathDicerDialog::~uiToolpathDicerDialog() {
    if (gInstance == this) gInstance = nullptr;
}

uiToolpathDicerDialog* uiToolpathDicerDialog::Instance() { return gInstance; }

void uiToolpathDicerDialog::Toggle() {
    if (gInstance && gInstance->isVisible()) {
        gInstance->HideDialog();
        return;
    }
    // A tool window of the main window stays above it; it lives as long as that
    // window (for the program's life).
    if (!gInstance) new uiToolpathDicerDialog(MainFrame::Get());
    // The constructor has set gInstance, so it is valid here even on first use.
    gInstance->ShowDialog();
}

void uiToolpathDicerDialog::ShowDialog() {
    // Hiding does not undo this registration; OnDrawDocument returns early for a hidden window
    // instead.
    vcdDrawDocEventCB::Register();
    show();
    raise();
    activateWindow();
    if (mcDicerModel::Layout()) {
        Reload();
        RedrawViews();
    }
}

void uiToolpathDicerDialog::HideDialog() {
    // Hidden first, so a redraw during the model's close finds the window invisible and paints no
    // panels.
    hide();
    Quietly([this] { model_.OnClose(false); });
    Reload();
}

void uiToolpathDicerDialog::OnClose() {
    if (uiKeyboardModifiers() & Qt::ControlModifier) {
        hide();
        return;
    }
    HideDialog();
}

bool uiToolpathDicerDialog::SelectPanelAt(const gePoint2& point) {
    if (!model_.SelectPanelAt(point, isVisible())) return false;
    if (const mcDicedPanelManager* m = mcDicerModel::Layout()) panels_->setCurrentIndex(m->GetCurrentPanel());
    return true;
}

void uiToolpathDicerDialog::Store() {
    model_.settings.width = GetEditDouble(width_);
    model_.settings.height = GetEditDouble(height_);
    model_.settings.overlap = GetEditDouble(overlap_);
}

// Runs a change with Changed silenced, then restores the earlier flag, so a nested call does not
// end the outer one's silence.
void uiToolpathDicerDialog::Quietly(const std::function<void()>& change) {
    // The layout's events would reload the settings being applied.
    const bool was = reloading_;
    reloading_ = true;
    change();
    reloading_ = was;
}

void uiToolpathDicerDialog::Apply() {
    for (CCalcEdit* edit : {width_, height_}) edit->SetValueRange(flSizeRange(IsAppInMM()));
    overlap_->SetValueRange(flSizeRange(IsAppInMM(), true));  // its sign means nothing
    // A refused value stops here, before Store, so the settings and the layout stay as they were.
    if (!AcceptEditValues(this)) return;
    Store();
    Quietly([this] { model_.Apply(); });
    fault_->setText(QString::fromStdString(model_.Fault()));
    Reload();
}

// Blocks re-entry through Changed while the model and controls are refilled. The flag ends false
// whatever it was before, so call this after a Quietly block, not within one.
void uiToolpathDicerDialog::Reload() {
    reloading_ = true;
    model_.Reload();
    const bool mm = IsAppInMM();
    SetEditDouble(width_, model_.settings.width, mm, -1);
    SetEditDouble(height_, model_.settings.height, mm, -1);
    SetEditDouble(overlap_, model_.settings.overlap, mm, -1);
    tiling_->setChecked(model_.tilingChecked);
    allPanels_->setChecked(model_.allPanelsChecked);
    FillPanelList();
    reloading_ = false;
    Refresh();
}

// Qt selects the first item added to an empty box, so when the layout's current panel is out of
// range, such as -1, the first name stays shown.
void uiToolpathDicerDialog::FillPanelList() {
    panels_->clear();
    for (const std::string& name : model_.PanelNames()) panels_->addItem(QString::fromStdString(name));
    if (const mcDicedPanelManager* m = mcDicerModel::Layout())
        if (m->GetCurrentPanel() >= 0 && m->GetCurrentPanel() < panels_->count()) panels_->setCurrentIndex(m->GetCurrentPanel());
}

void uiToolpathDicerDialog::Refresh() {
    // A mode outside 0 to 2 is shown as 0, while the setting itself keeps its value.
    const int mode = model_.settings.mode >= 0 && model_.settings.mode <= 2 ? model_.settings.mode : 0;
    for (int m = 0; m < 3; ++m) modes_[m]->setChecked(m == mode);
    const mcDicerControls c = DicerControls(mcDicerModel::Layout(), mode);
    // Each mode's picture; the chosen mode's lit, the others greyed.
    for (int m = 0; m < 3; ++m) {
        // The picture number is read back from the label's name, 665 to 667, and each picture is
        // loaded once, while its label is still empty.
        const int picture = images_[m]->objectName().toInt();
        if (images_[m]->pixmap().isNull()) images_[m]->setPixmap(uiLoadPicture(picture, kModePictureSize));
        images_[m]->setEnabled(c.image == picture);
    }
    // Ids without a matching control are skipped.
    for (const auto& [id, enabled] : c.enabled)
        if (QWidget* w = findChild<QWidget*>(QString::number(id))) w->setEnabled(enabled);
}

bool uiToolpathDicerDialog::Changed() {
    if (!reloading_) Reload();
    return true;
}

bool uiToolpathDicerDialog::OnDrawDocument(CorvaneCadDoc*, vcCadView* view, bool before) {
    const mcDicedPanelManager* m = mcDicerModel::Layout();
    if (!view || !m || !isVisible()) return false;
    const QFontMetrics metrics(font());
    // The measuring function refers to the local metrics, so it must not be kept beyond this call.
    DrawDicerOverlay(*m, *view, before, [&metrics](const std::string& text) {
        const QRect r = metrics.boundingRect(QString::fromStdString(text));
        return std::pair<int, int>{r.width(), r.height()};
    });
    return false;   // the document's drawing goes on
}
