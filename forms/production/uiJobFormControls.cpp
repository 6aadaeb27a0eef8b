/*
 * Creates the controls of the job forms and places them by fixed coordinates. Each builder makes a
 * child of the form and passes it through Place, which stores the numeric id as the object name;
 * uiJobControl later finds the control by that name. The row functions put these builders together
 * from a given height, and uiJobPositionTexts and uiJobRanges then work on controls that already
 * exist. The range functions read the application's material block when called, so a range has to
 * be fetched again after the units or the block change.
 */
#include "uiJobFormControls.h"

#include <algorithm>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "CCalcEdit.h"
#include "mcMaterialBlock.h"
#include "utCommonControls.h"
#include "utTaskPanelDlg.h"

namespace {

// Returns the pointer in its own type, so a builder can create, place and return in one line.
// Captions that are never looked up share the id -1, so a search for "-1" would find only one of
// them.
template <class T>
T* Place(T* widget, int id, const QRect& rect) {
    widget->setObjectName(QString::number(id));
    widget->setGeometry(rect);
    return widget;
}

void SetBold(QWidget* w, bool bold) {
    // font() gives a copy, so the change takes effect only through setFont.
    QFont f = w->font();
    f.setBold(bold);
    w->setFont(f);
}

}  // namespace

QLabel* uiJobLabel(QWidget* form, int id, const QString& text, const QRect& rect, bool bold) {
    auto* label = Place(new QLabel(text, form), id, rect);
    SetBold(label, bold);
    return label;
}

CCalcEdit* uiJobEdit(QWidget* form, int id, const QRect& rect) { return Place(new CCalcEdit(form), id, rect); }

QRadioButton* uiJobRadio(QWidget* form, int id, const QString& text, const QRect& rect) {
    return Place(new QRadioButton(text, form), id, rect);
}

QCheckBox* uiJobCheck(QWidget* form, int id, const QString& text, const QRect& rect, bool bold) {
    auto* check = Place(new QCheckBox(text, form), id, rect);
    SetBold(check, bold);
    return check;
}

QPushButton* uiJobButton(QWidget* form, int id, const QString& text, const QRect& rect) {
    if (id == 1 || id == 2) return Place(new utTaskPanelButton(text, form), id, rect);
    return Place(new QPushButton(text, form), id, rect);
}

QLineEdit* uiJobNameField(QWidget* form, int y) {
    uiJobLabel(form, -1, "Name", {12, y, 40, 20});
    return Place(new QLineEdit(form), 1047, {56, y, 172, 20});
}

// The rows sit at fixed steps below y: with y = 100 the heading is at 100, the start row at 122
// and the cut row at 146. The units labels start empty for the form to fill.
void uiJobDepthRows(QWidget* form, int y, const QString& cutCaption, flValueBound bound) {
    uiJobLabel(form, 1185, "Cutting Depths", {12, y, 200, 16}, true);
    uiJobLabel(form, -1, "Start Depth (D)", {20, y + 22, 96, 20});
    uiJobEdit(form, 1182, {120, y + 22, 64, 20})->SetValueBound(bound);
    uiJobLabel(form, 1085, "", {188, y + 22, 40, 20});
    uiJobLabel(form, -1, cutCaption, {20, y + 46, 96, 20});
    uiJobEdit(form, 1183, {120, y + 46, 64, 20})->SetValueBound(bound);
    uiJobLabel(form, 1184, "", {188, y + 46, 40, 20});
}

void uiJobToolRows(QWidget* form, int y, int headingId, const QString& heading, int nameId, int selectId) {
    uiJobLabel(form, headingId, heading, {12, y, 200, 16}, true);
    uiJobLabel(form, nameId, "", {20, y + 20, 200, 18});
    uiJobButton(form, selectId, "Select...", {20, y + 42, 90, 22});
    // The id after selectId is used too, so callers must keep it free: 500 for "Select..." makes
    // "Edit..." 501.
    uiJobButton(form, selectId + 1, "Edit...", {118, y + 42, 90, 22});
}

void uiJobPositionRows(QWidget* form, int y, int rowPitch) {
    uiJobLabel(form, 2009, "Safe Z", {20, y, 60, 18});
    uiJobLabel(form, 1058, "", {84, y, 140, 18});
    uiJobLabel(form, -1, "Home", {20, y + rowPitch, 60, 18});
    uiJobLabel(form, 1054, "", {84, y + rowPitch, 140, 18});
}

// Call it after uiJobPositionRows on the same form, as both labels must exist.
void uiJobPositionTexts(QWidget* form, const QString& safeZ, const QString& home) {
    uiJobControl<QLabel>(form, 1058)->setText(safeZ);
    uiJobControl<QLabel>(form, 1054)->setText(home);
}

void uiJobCalculateRow(QWidget* form, int y, const QString& first) {
    uiJobButton(form, 1, first, {12, y, 100, 26});
    uiJobButton(form, 2, "Close", {124, y, 100, 26});
}

QLabel* uiJobPicture(QWidget* form, int id, const QRect& rect) {
    auto* label = Place(new QLabel(form), id, rect);
    uiMarkPicture(label);
    return label;
}

utXPGroupBox* uiJobGroupBox(QWidget* form, int id, const QString& caption, const QRect& rect) {
    auto* box = Place(new utXPGroupBox(form), id, rect);
    box->SetText(caption);
    return box;
}

// Ids without a calculator edit on this form are skipped, so forms with different fields can pass
// the same list.
void uiJobRanges(QWidget* form, std::initializer_list<int> ids, const flFieldRange& range) {
    for (const int id : ids)
        if (auto* edit = uiJobControl<CCalcEdit>(form, id)) edit->SetValueRange(range);
}

flFieldRange uiJobSizeRange(bool signedValue) { return flSizeRange(GetAppMaterialBlock().InMM, signedValue); }

// A 1000 by 500 block in mm gives -1000 to 1000.
flFieldRange uiJobAllowanceRange() {
    const mcMaterialBlock& block = GetAppMaterialBlock();
    double side = std::max(block.GetWidth(), block.GetHeight());
    // Written as a negation so that NaN also takes the default. In inches 1000 mm becomes about
    // 39.37.
    if (!(side > 0)) side = block.InMM ? 1000.0 : 1000.0 / 25.4;
    // A very large block can't widen the range beyond the biggest size a form takes.
    side = std::min(side, flSizeRange(block.InMM).max);
    return {-side, side, false};
}
