#pragma once
// Building the job setup and material setup forms' controls in code: each
// control a direct child of the form (the task-panel base finds pictures, group
// boxes and labels among the direct children), named by its numeric id, placed
// at a fixed spot as in a dialog template.
//
//     QLineEdit* width = uiJobEdit(form, 1073, {100, 40, 70, 20});
//     auto* top = uiJobControl<QRadioButton>(form, 1048);
//
// User-interface thread only.
#include <QRect>
#include <QString>
#include <QWidget>

#include <initializer_list>

#include "flCalc.h"

class CCalcEdit;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class utXPGroupBox;

QLabel* uiJobLabel(QWidget* form, int id, const QString& text, const QRect& rect, bool bold = false);
CCalcEdit* uiJobEdit(QWidget* form, int id, const QRect& rect);
QRadioButton* uiJobRadio(QWidget* form, int id, const QString& text, const QRect& rect);
QCheckBox* uiJobCheck(QWidget* form, int id, const QString& text, const QRect& rect, bool bold = false);
// Ids 1 and 2 become the task panel's OK and Cancel buttons.
QPushButton* uiJobButton(QWidget* form, int id, const QString& text, const QRect& rect);
// The toolpath forms' "Name" row at height y: its label and the name edit (id 1047).
QLineEdit* uiJobNameField(QWidget* form, int y);
// The toolpath forms' "Cutting Depths" heading (1185) at height y, then the start
// row (edit 1182, units label 1085) and the cut row captioned `cutCaption` (edit
// 1183, units label 1184), both edits bound by `bound`.
void uiJobDepthRows(QWidget* form, int y, const QString& cutCaption = "Cut Depth (C)",
                    flValueBound bound = flValueBound::NotNegative);
// A tool row at height y: the bold heading `headingId`, the tool's name label
// `nameId` under it and under that the "Select..." and "Edit..." buttons
// (`selectId` and selectId + 1).
void uiJobToolRows(QWidget* form, int y, int headingId, const QString& heading, int nameId, int selectId);
// The toolpath forms' "Safe Z" (caption 2009) and "Home" rows from height y,
// `rowPitch` apart, with the value labels (ids 1058 and 1054) the forms fill in.
void uiJobPositionRows(QWidget* form, int y, int rowPitch = 20);
// Fills those rows' value labels.
void uiJobPositionTexts(QWidget* form, const QString& safeZ, const QString& home);
// The toolpath forms' bottom row at height y: the button `first` (id 1, "Calculate"
// or "Apply") and "Close" (id 2).
void uiJobCalculateRow(QWidget* form, int y, const QString& first = "Calculate");
// A picture of the form (data/images/<id>.png), hidden until SetImage shows it.
QLabel* uiJobPicture(QWidget* form, int id, const QRect& rect);
utXPGroupBox* uiJobGroupBox(QWidget* form, int id, const QString& caption, const QRect& rect);

// What a form's calculator edits `ids` allow when it accepts its values
// (AcceptEditValues refuses the rest, naming the field and the range).
void uiJobRanges(QWidget* form, std::initializer_list<int> ids, const flFieldRange& range);
// An allowance or offset that grows or shrinks a shape: at most the material's
// larger side either way (1 m when no block is set), in the job's units.
flFieldRange uiJobAllowanceRange();
// An angle in degrees: within a turn either way.
inline flFieldRange uiJobAngleRange() { return {-360, 360, false}; }
// A length the job's units measure (depth, distance, stepover): 0 up to the
// largest size a form takes, or from minus it for a signed shift.
flFieldRange uiJobSizeRange(bool signedValue = false);

// The child with that id, or null.
template <class T>
T* uiJobControl(const QWidget* form, int id) {
    return form->findChild<T*>(QString::number(id), Qt::FindDirectChildrenOnly);
}
