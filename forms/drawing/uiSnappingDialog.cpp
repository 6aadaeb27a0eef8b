/*
 * Builds a dialog of check boxes and two calculator edits from a table and keeps them in step with
 * a model that holds the rules. Load fills controls_, LoadControls shows it in the widgets, and
 * ReadControls gathers the widgets back into the same struct and hands it to the model. A click on
 * a box runs ReadControls and then UpdateEnabled, so a change reaches the model long before OK,
 * which adds only the saving. The widgets must exist before the first LoadControls, because Box
 * finds them by id.
 */
#include "uiSnappingDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "CCalcEdit.h"
#include "CorvaneCadDoc.h"
#include "apCommandChecks.h"
#include "rsStringTable.h"
#include "uiLayerWidgets.h"
#include "utAppShell.h"
#include "vcSnapManager.h"

namespace {

// The partial state is the fall-through here and in FromCheck, so the two functions are exact
// inverses for the three states.
Qt::CheckState ToCheck(uiTriState s) {
    return s == uiTriState::Checked ? Qt::Checked : s == uiTriState::Unchecked ? Qt::Unchecked : Qt::PartiallyChecked;
}
uiTriState FromCheck(Qt::CheckState s) {
    return s == Qt::Checked ? uiTriState::Checked : s == Qt::Unchecked ? uiTriState::Unchecked : uiTriState::Indeterminate;
}

// The model gets this as a callback. With no open document it does nothing, so the caller needs no
// check of its own.
void RedrawOpenDocument() {
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen()) doc->Refresh2DView(true);
}

// Column 0 holds the section heads, column 1 the indented choices below them.
struct BoxSpec {
    int id;
    const char* text;
    bool bold;
    int row, column;
};
// Rows 8 and 12 are left out because the constructor puts the spacing and angle edits there. An id
// used by LoadControls or ReadControls must have an entry here.
constexpr BoxSpec kBoxes[] = {
    {1000, "Show the cursor's coordinates", true, 0, 0}, {1547, "Show guide lines", true, 1, 0},
    {1564, "Snap to objects", true, 2, 0},               {1548, "Object centres", false, 3, 1},
    {1549, "End points", false, 4, 1},                    {1550, "Mid points", false, 5, 1},
    {1551, "Arc centres", false, 6, 1},                   {1554, "Snap grid", true, 7, 0},
    {1565, "Snap to constraints", true, 9, 0},            {1558, "Horizontal and vertical", false, 10, 1},
    {1559, "Angles", false, 11, 1},                       {1563, "Lengths", false, 13, 1},
};
// The boxes that can show a third state.
bool TriState(int id) { return id == 1554 || (id >= 1548 && id <= 1551); }

}  // namespace

uiSnappingDialog::uiSnappingDialog(QWidget* parent)
    : QDialog(parent),
      model_(vcSnapManager::Get(), GetAppSnapGrid(), GetDocumentGuideLines(), IsAppInMM(), &RedrawOpenDocument) {
    setObjectName(QStringLiteral("477"));
    setWindowTitle(QStringLiteral("Snap Settings"));
    auto* grid = new QGridLayout(this);
    for (const BoxSpec& spec : kBoxes) {
        auto* box = uiNamed(new QCheckBox(QString::fromLatin1(spec.text), this), spec.id);
        // The ids that TriState accepts are the ones LoadControls fills through ToCheck; the
        // others carry a plain bool.
        box->setTristate(TriState(spec.id));
        if (spec.bold) {
            QFont f = box->font();
            f.setBold(true);
            box->setFont(f);
        }
        boxes_[spec.id] = box;
        // The grid is four columns wide: a head spans all 4, an indented box the remaining 3.
        grid->addWidget(box, spec.row, spec.column, 1, spec.column ? 3 : 4);
        // The clicked signal comes from the user only, so the setChecked calls in LoadControls
        // don't trigger a read of half-loaded controls. Qt steps a three-state box from unchecked
        // to partial to checked, so a click on an unchecked box lands on partial and is pushed on
        // to checked here.
        connect(box, &QCheckBox::clicked, this, [this, box] {
            // A click never leaves a box indeterminate.
            if (box->checkState() == Qt::PartiallyChecked) box->setCheckState(Qt::Checked);
            ReadControls();
            UpdateEnabled();
        });
    }
    grid->addWidget(uiNamed(new QLabel(QStringLiteral("Spacing:"), this), 1555), 8, 1);
    spacing_ = uiNamed(new CCalcEdit(this), 1556);
    spacing_->SetValueBound(flValueBound::NotNegative);
    grid->addWidget(spacing_, 8, 2);
    grid->addWidget(uiNamed(new QLabel(QString::fromStdString(rsGetString(IsAppInMM() ? 125 : 126)), this), 1061),
                    8, 3);
    grid->addWidget(uiNamed(new QLabel(QStringLiteral("Angle:"), this), 1560), 12, 1);
    angle_ = uiNamed(new CCalcEdit(this), 1561);
    grid->addWidget(angle_, 12, 2);
    grid->addWidget(uiNamed(new QLabel(QStringLiteral("degrees"), this), 1562), 12, 3);
    auto* buttons = new QDialogButtonBox(this);
    uiNamed(buttons->addButton(QDialogButtonBox::Ok), 1);
    uiNamed(buttons->addButton(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &uiSnappingDialog::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(buttons, 14, 0, 1, 4);

    // The order matters: the widgets are filled before ReadControls collects them, and the model
    // has read them before UpdateEnabled asks it what to enable. The model therefore gets one Read
    // even if the user touches nothing.
    controls_ = model_.Load();
    LoadControls();
    ReadControls();
    UpdateEnabled();
}

// Throws std::out_of_range for an id that kBoxes lacks.
QCheckBox* uiSnappingDialog::Box(int id) { return boxes_.at(id); }

void uiSnappingDialog::LoadControls() {
    const uiSnapControls& c = controls_;
    Box(1000)->setChecked(c.cursorText);
    Box(1547)->setChecked(c.guidesVisible);
    Box(1564)->setChecked(c.snapGeometry);
    Box(1548)->setCheckState(ToCheck(c.objCentres));
    Box(1549)->setCheckState(ToCheck(c.ends));
    Box(1550)->setCheckState(ToCheck(c.midPoints));
    Box(1551)->setCheckState(ToCheck(c.arcCentres));
    Box(1554)->setCheckState(ToCheck(c.grid));
    Box(1565)->setChecked(c.snapConstraints);
    Box(1558)->setChecked(c.vertHoriz);
    Box(1559)->setChecked(c.angular);
    Box(1563)->setChecked(c.lengths);
    spacing_->setText(QString::fromStdString(c.spacing));
    angle_->setText(QString::fromStdString(c.angle));
}

void uiSnappingDialog::ReadControls() {
    uiSnapControls& c = controls_;
    c.cursorText = Box(1000)->isChecked();
    c.guidesVisible = Box(1547)->isChecked();
    c.snapGeometry = Box(1564)->isChecked();
    c.objCentres = FromCheck(Box(1548)->checkState());
    c.ends = FromCheck(Box(1549)->checkState());
    c.midPoints = FromCheck(Box(1550)->checkState());
    c.arcCentres = FromCheck(Box(1551)->checkState());
    c.grid = FromCheck(Box(1554)->checkState());
    c.spacing = spacing_->text().toStdString();
    c.snapConstraints = Box(1565)->isChecked();
    c.vertHoriz = Box(1558)->isChecked();
    c.angular = Box(1559)->isChecked();
    c.angle = angle_->text().toStdString();
    c.lengths = Box(1563)->isChecked();
    // The call may change c, which refers to controls_; that is why the angle is shown again
    // afterwards.
    model_.Read(c);
    angle_->setText(QString::fromStdString(c.angle));  // a refused angle shows the old one again
}

void uiSnappingDialog::UpdateEnabled() {
    const uiSnapEnabled e = model_.Enabled();
    for (int id : {1548, 1549, 1550, 1551}) Box(id)->setEnabled(e.points);
    // The captions are not kept as members, so they are found by object name, which is the id in
    // decimal. A name that isn't found is skipped, whereas Box would throw.
    for (const char* name : {"1555", "1556", "1061"})
        if (auto* w = findChild<QWidget*>(QString::fromLatin1(name))) w->setEnabled(e.spacing);
    for (int id : {1558, 1559, 1563}) Box(id)->setEnabled(e.constraintKinds);
    for (const char* name : {"1560", "1561", "1562"})
        if (auto* w = findChild<QWidget*>(QString::fromLatin1(name))) w->setEnabled(e.angle);
}

// Typing in the two edits has no handler, so text entered after the last box click reaches the
// model only through the ReadControls here. If the edits are not accepted, the dialog stays open
// and nothing is saved.
void uiSnappingDialog::OnOK() {
    if (!AcceptEditValues(this)) return;
    ReadControls();
    model_.SaveSettings();
    accept();
}

// The document check runs only when the busy check lets the command through. The dialog lives on
// the stack, and its model with it, until exec returns.
void RunSnappingDialog() {
    if (apStopWhenBusy() || apStopWithoutDocument()) return;
    uiSnappingDialog dialog(QApplication::activeWindow());
    dialog.exec();
}
