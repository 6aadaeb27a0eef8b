/*
 * Builds three modal dialogs in code, their controls named by id, with a function to run each. The
 * bitmap dialog writes every slider step straight to the bitmap. The node dialog changes nothing
 * itself and hands back two numbers after an edit and OK. The guide dialog keeps a controls_
 * record between its widgets and uiGuideDialogModel: its mode, move and copy handlers read the
 * widgets into it, call the model and load the widgets again.
 */
#include "uiPropertyDialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include "CCalcEdit.h"
#include "CorvaneCadDoc.h"
#include "rsStringTable.h"
#include "uiLayerWidgets.h"
#include "utAppShell.h"
#include "utEditField.h"
#include "utFormat.h"
#include "vcCadBitmap.h"

namespace {

// The text is fetched when a label is built, so an open dialog keeps the units it started with.
QString UnitsText() { return QString::fromStdString(rsGetString(IsAppInMM() ? 125 : 126)); }

// The doubled sign prints one percent sign: 40 gives "40 %".
QString PercentText(int percent) { return QString::fromStdString(utFormatC("%d %%", percent)); }

}  // namespace

// ---- bitmap --------------------------------------------------------------------------------

uiBitmapPropertiesDialog::uiBitmapPropertiesDialog(vcCadBitmap* bitmap, QWidget* parent)
    : QDialog(parent), bitmap_(bitmap) {
    setObjectName(QStringLiteral("542"));
    setWindowTitle(QStringLiteral("Bitmap Properties"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(uiBoldLabel(QStringLiteral("Fade the bitmap"), 1723, this), 0, 0, 1, 2);
    slider_ = uiNamed(new QSlider(Qt::Horizontal, this), 1720);
    slider_->setRange(0, 100);
    percent_ = uiNamed(new QLabel(this), 1722);
    grid->addWidget(slider_, 1, 0);
    grid->addWidget(percent_, 1, 1);
    auto* ok = uiNamed(new QPushButton(QStringLiteral("OK"), this), 1);
    grid->addWidget(ok, 2, 1);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    // Without a bitmap or an open document the dialog still appears, but its slider is not
    // connected, the percentage stays blank and only closing works.
    if (!bitmap_ || !doc) {
        bitmap_ = nullptr;
        return;
    }
    doc->ClearSelection();
    doc->Refresh2DView(true);
    const int percent = FadePercentFromLevel(bitmap_->GetBrightness());
    slider_->setValue(percent);
    percent_->setText(PercentText(percent));
    // Connected after the first setValue, so that merely opening the dialog does not write the
    // brightness back after its trip through a whole percentage.
    connect(slider_, &QSlider::valueChanged, this, &uiBitmapPropertiesDialog::OnSlider);
}

void uiBitmapPropertiesDialog::OnSlider(int percent) {
    percent_->setText(PercentText(percent));
    if (!bitmap_) return;
    bitmap_->SetBrightness(FadeLevelFromPercent(percent));  // live; no undo
    // The document is asked for again on each step instead of being kept from the constructor.
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen()) doc->Refresh2DView(true);
}

// ---- node ----------------------------------------------------------------------------------

uiNodePropertiesDialog::uiNodePropertiesDialog(double x, double y, QWidget* parent)
    : QDialog(parent), x_(x), y_(y) {
    setObjectName(QStringLiteral("456"));
    setWindowTitle(QStringLiteral("Node Properties"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(uiBoldLabel(QStringLiteral("X"), 1055, this), 0, 0);
    grid->addWidget(uiBoldLabel(QStringLiteral("Y"), 1056, this), 1, 0);
    xEdit_ = uiNamed(new CCalcEdit(this), 1511);
    yEdit_ = uiNamed(new CCalcEdit(this), 1513);
    // The fields show x and y in the application's units; x_ and y_ keep the exact numbers passed
    // in until OK reads the fields.
    SetEditDouble(xEdit_, x, IsAppInMM(), -1);
    SetEditDouble(yEdit_, y, IsAppInMM(), -1);
    grid->addWidget(xEdit_, 0, 1);
    grid->addWidget(yEdit_, 1, 1);
    grid->addWidget(uiNamed(new QLabel(UnitsText(), this), 1512), 0, 2);
    grid->addWidget(uiNamed(new QLabel(UnitsText(), this), 1514), 1, 2);
    auto* ok = uiNamed(new QPushButton(QStringLiteral("OK"), this), 1);
    auto* cancel = uiNamed(new QPushButton(QStringLiteral("Cancel"), this), 2);
    // OK stays off until something is typed.
    ok->setEnabled(false);
    ok_ = ok;
    grid->addWidget(ok, 2, 1);
    grid->addWidget(cancel, 2, 2);
    // textEdited reports the user's typing only, so text set by code does not count as a change.
    connect(xEdit_, &QLineEdit::textEdited, this, &uiNodePropertiesDialog::OnEdited);
    connect(yEdit_, &QLineEdit::textEdited, this, &uiNodePropertiesDialog::OnEdited);
    connect(ok, &QPushButton::clicked, this, &uiNodePropertiesDialog::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// There is no way back: typing the old number again still counts as a change. OK also becomes the
// default button, so Enter accepts from then on.
void uiNodePropertiesDialog::OnEdited() {
    changed_ = true;
    ok_->setEnabled(true);
    static_cast<QPushButton*>(ok_)->setDefault(true);
}

void uiNodePropertiesDialog::OnOK() {
    // Refused fields keep the dialog open with x_ and y_ as they were.
    if (!AcceptEditValues(this)) return;
    x_ = GetEditDouble(xEdit_);
    y_ = GetEditDouble(yEdit_);
    accept();
}

// ---- guide ---------------------------------------------------------------------------------

uiGuidePropertiesDialog::uiGuidePropertiesDialog(CorvaneCadDoc* doc, vcCadView* view, vcGuideLine* guide,
                                                 QWidget* parent)
    : QDialog(parent), model_(doc, view, guide) {
    setObjectName(QStringLiteral("476"));
    setWindowTitle(QStringLiteral("Guide Properties"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(uiBoldLabel(QStringLiteral("Guide position"), 1541, this), 0, 0, 1, 4);
    start_ = uiNamed(new QLabel(this), 1543);
    grid->addWidget(start_, 1, 0, 1, 4);
    position_ = uiNamed(new CCalcEdit(this), 1531);
    grid->addWidget(position_, 2, 0, 1, 2);
    grid->addWidget(uiNamed(new QLabel(UnitsText(), this), 1540), 2, 2);
    auto* move = uiNamed(new QPushButton(QStringLiteral("Move"), this), 1139);
    move_ = move;
    grid->addWidget(move, 2, 3);
    locked_ = uiNamed(new QCheckBox(QStringLiteral("Locked"), this), 1000);
    grid->addWidget(locked_, 3, 0, 1, 2);
    auto* remove = uiNamed(new QPushButton(QStringLiteral("Delete"), this), 1532);
    grid->addWidget(remove, 3, 3);
    grid->addWidget(uiBoldLabel(QStringLiteral("Copy"), 1533, this), 4, 0, 1, 4);
    absolute_ = uiNamed(new QRadioButton(QStringLiteral("To the position"), this), 1534);
    spacing_ = uiNamed(new QRadioButton(QStringLiteral("At a spacing"), this), 1535);
    grid->addWidget(absolute_, 5, 0, 1, 2);
    grid->addWidget(spacing_, 5, 2, 1, 2);
    value_ = uiNamed(new CCalcEdit(this), 1005);
    grid->addWidget(value_, 6, 0, 1, 2);
    grid->addWidget(uiNamed(new QLabel(UnitsText(), this), 1062), 6, 2);
    copiesLabel_ = uiNamed(new QLabel(QStringLiteral("Copies:"), this), 1536);
    copies_ = uiNamed(new CCalcEdit(this), 1537);
    auto* spin = uiNamed(new QSpinBox(this), 1538);
    spin->setRange(-1, 1);  // a pressed arrow shows as a step away from 0
    spin->setValue(0);
    spin->setFixedWidth(18);
    spin_ = spin;
    grid->addWidget(copiesLabel_, 7, 0);
    grid->addWidget(copies_, 7, 1);
    grid->addWidget(spin, 7, 2);
    auto* copy = uiNamed(new QPushButton(QStringLiteral("Copy"), this), 1026);
    grid->addWidget(copy, 7, 3);
    grid->addWidget(uiNamed(new QLabel(QStringLiteral("Copies go from the guide's position."), this), 1544), 8, 0, 1, 4);
    auto* close = uiNamed(new QPushButton(QStringLiteral("Close"), this), 2);
    grid->addWidget(close, 9, 3);

    // LoadControls is left out here, since it would rewrite the field while the user is typing in
    // it. The model still has to read the new position before the Move button's state is asked
    // for.
    connect(position_, &QLineEdit::textEdited, this, [this] {
        ReadControls();
        UpdateEnabled();
    });
    // The typed values are read first because LoadControls rewrites the fields from controls_
    // afterwards; without the read, unsaved typing would be lost on a change of mode.
    connect(absolute_, &QRadioButton::clicked, this, [this] {
        ReadControls();
        model_.ChooseMode(controls_, uiGuideCopyMode::Absolute);
        LoadControls();
    });
    connect(spacing_, &QRadioButton::clicked, this, [this] {
        ReadControls();
        model_.ChooseMode(controls_, uiGuideCopyMode::Spacing);
        LoadControls();
    });
    connect(spin, &QSpinBox::valueChanged, this, [this, spin](int step) {
        // Each arrow press is a step of +1 or -1 from the resting 0, and only its sign is used.
        if (step == 0) return;
        ReadControls();
        model_.Spin(controls_, step > 0);
        SetEditInt(copies_, controls_.copies);
        // The box goes back to 0 without signalling. Left at 1, the top of its range, it would
        // give no further step for the up arrow.
        const QSignalBlocker quiet(spin);
        spin->setValue(0);
    });
    // The lock acts at once and skips the read and load cycle; controls_.locked catches up at the
    // next ReadControls. clicked does not fire for the setChecked in LoadControls.
    connect(locked_, &QCheckBox::clicked, this, [this](bool on) { model_.SetLocked(on); });
    connect(move, &QPushButton::clicked, this, [this] {
        // Refused entries stop the move before controls_ or the model changes.
        if (!AcceptEditValues(this)) return;
        ReadControls();
        model_.Move(controls_);
        LoadControls();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        // No read or load follows the deletion; the dialog ends with its own result code so that
        // the caller can tell this from an ordinary close.
        model_.Delete();
        done(uiGuideDialogModel::kDeletedResult);
    });
    connect(copy, &QPushButton::clicked, this, [this] {
        if (!AcceptEditValues(this)) return;
        ReadControls();
        model_.Copy(controls_);
        LoadControls();
    });
    // Closing rejects the dialog but takes nothing back: moves, copies and the lock have already
    // been applied.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // Loaded, shown, then read back, so that controls_ and the model hold the values as the fields
    // show them, formatting included.
    controls_ = model_.Load();
    LoadControls();
    ReadControls();
}

// Expects controls_ to be current, as it overwrites every field. Checking the chosen radio is
// enough, because Qt unchecks its sibling. The enabled states come last.
void uiGuidePropertiesDialog::LoadControls() {
    const bool metric = IsAppInMM();
    start_->setText(QString::fromStdString(FormatDimension(model_.GetStartPosition())));
    SetEditDouble(position_, controls_.position, metric, -1);
    SetEditDouble(value_, controls_.value, metric, -1);
    locked_->setChecked(controls_.locked);
    (controls_.mode == uiGuideCopyMode::Absolute ? absolute_ : spacing_)->setChecked(true);
    SetEditInt(copies_, controls_.copies);
    UpdateEnabled();
}

void uiGuidePropertiesDialog::ReadControls() {
    controls_.position = GetEditDouble(position_);
    controls_.copies = GetEditInt(copies_);
    controls_.mode = absolute_->isChecked() ? uiGuideCopyMode::Absolute : uiGuideCopyMode::Spacing;
    controls_.value = GetEditDouble(value_);
    controls_.locked = locked_->isChecked();
    // model_.Read may correct the number of copies. Only a corrected number is written back;
    // otherwise the field's text is left alone and the caret stays where it is.
    const int typed = controls_.copies;
    model_.Read(controls_);
    if (controls_.copies != typed) SetEditInt(copies_, controls_.copies);
}

void uiGuidePropertiesDialog::UpdateEnabled() {
    // A braced list needs a single element type, hence the cast.
    for (QWidget* w : {copiesLabel_, static_cast<QWidget*>(copies_), spin_}) w->setEnabled(model_.AreCopiesEnabled());
    move_->setEnabled(model_.IsMoveEnabled());
}

// ---- entry points --------------------------------------------------------------------------

void ShowBitmapPropertiesDialog(vcCadBitmap& bitmap, QWidget* parent) {
    uiBitmapPropertiesDialog dialog(&bitmap, parent);
    dialog.exec();
}

bool ShowNodePropertiesDialog(double& x, double& y, QWidget* parent) {
    uiNodePropertiesDialog dialog(x, y, parent);
    // Both conditions matter: x and y are written only after OK on an edited dialog, and on false
    // they keep the caller's values.
    if (dialog.exec() != QDialog::Accepted || !dialog.IsChanged()) return false;
    x = dialog.X();
    y = dialog.Y();
    return true;
}

int ShowGuidePropertiesDialog(CorvaneCadDoc& doc, vcCadView* view, vcGuideLine& guide, QWidget* parent) {
    uiGuidePropertiesDialog dialog(&doc, view, &guide, parent);
    // The result is kDeletedResult after the Delete button, so check for it before using the guide
    // again.
    return dialog.exec();
}
