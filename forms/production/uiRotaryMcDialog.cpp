/*
 * Edits a private copy of the caller's rotary choice and hands it back from Run when the dialog is
 * accepted. Reload fills the controls from that copy, and Store, which OnOK calls before
 * accepting, writes them back. Each edit of the diameter recomputes the angle text and whether OK
 * is enabled, so both follow the text on screen and not the stored choice.
 */
#include "uiRotaryMcDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "CCalcEdit.h"
#include "rsStringTable.h"

namespace {

// A function-local static is built on first use, and each call returns the same object. While it
// holds an empty function, Run uses the modal loop.
std::function<bool(uiRotaryMcDialog&)>& RunHook() {
    static std::function<bool(uiRotaryMcDialog&)> hook;
    return hook;
}

QString Text(unsigned id) { return QString::fromStdString(rsGetString(id)); }

template <class W>
W* Named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

}  // namespace

uiRotaryMcDialog::uiRotaryMcDialog(const RotaryOutputChoice& choice, QWidget* parent)
    : QDialog(parent), choice_(choice) {
    setWindowTitle(QStringLiteral("Rotary Output"));
    auto* grid = new QGridLayout(this);
    auto* axis = Named(new QLabel(Text(choice.wrapsX ? 524 : 525), this), 1580);
    QFont bold = axis->font();
    bold.setBold(true);
    axis->setFont(bold);
    grid->addWidget(axis, 0, 0, 1, 3);
    auto* heading = Named(new QLabel(QStringLiteral("Cylinder diameter"), this), 1582);
    heading->setFont(bold);
    grid->addWidget(heading, 1, 0);
    diameter_ = Named(new CCalcEdit(this), 1087);
    grid->addWidget(diameter_, 1, 1);
    grid->addWidget(Named(new QLabel(Text(choice.inMM ? 125 : 126), this), 1581), 1, 2);
    angle_ = Named(new QLabel(this), 1587);
    grid->addWidget(angle_, 2, 0, 1, 3);
    auto* zHeading = Named(new QLabel(QStringLiteral("Z zero"), this), 1583);
    zHeading->setFont(bold);
    grid->addWidget(zHeading, 3, 0, 1, 3);
    onSurface_ = Named(new QRadioButton(QStringLiteral("On the material surface"), this), 1585);
    onAxis_ = Named(new QRadioButton(QStringLiteral("On the rotation axis"), this), 1586);
    onSurface_->setFont(bold);
    onAxis_->setFont(bold);
    grid->addWidget(onSurface_, 4, 0, 1, 3);
    grid->addWidget(onAxis_, 5, 0, 1, 3);
    ok_ = Named(new QPushButton(QStringLiteral("OK"), this), 1);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), 2);
    grid->addWidget(ok_, 6, 1);
    grid->addWidget(cancel, 6, 2);
    connect(diameter_, &QLineEdit::textChanged, this, [this] { OnSelectionChanged(); });
    connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The textChanged connection already exists, but Qt emits it only when the text really
    // changes. The explicit call after Reload sets the angle and OK in either case.
    Reload();
    OnSelectionChanged();
}

void uiRotaryMcDialog::Reload() {
    SetEditDouble(diameter_, choice_.diameter, choice_.inMM, -1);
    onSurface_->setChecked(choice_.zOnSurface);
    onAxis_->setChecked(!choice_.zOnSurface);
}

void uiRotaryMcDialog::Store() {
    choice_.diameter = GetEditDouble(diameter_);
    choice_.zOnSurface = onSurface_->isChecked();
}

void uiRotaryMcDialog::OnSelectionChanged() {
    // An empty or unreadable field is no diameter.
    const double d = diameter_->text().trimmed().isEmpty() ? 0.0 : GetEditDouble(diameter_);
    angle_->setText(QString::fromStdString(RotaryAngleText(choice_.wrappedLength, d)));
    ok_->setEnabled(RotaryOkEnabled(d));
}

void uiRotaryMcDialog::OnOK() {
    Store();
    accept();
}

// On any answer but OK the caller's choice stays as it was.
bool uiRotaryMcDialog::Run(RotaryOutputChoice& choice) {
    uiRotaryMcDialog dialog(choice);
    bool ok;
    if (RunHook()) {
        // The hook gets a visible dialog with no event loop running, and its return value alone
        // decides the result. Controls it edits reach Choice() only if it also calls OnOK, which
        // runs Store.
        dialog.show();
        ok = RunHook()(dialog);
    } else {
        ok = dialog.exec() == QDialog::Accepted;
    }
    if (ok) choice = dialog.Choice();
    return ok;
}

void uiRotaryMcDialog::SetRunHook(std::function<bool(uiRotaryMcDialog&)> hook) { RunHook() = std::move(hook); }
