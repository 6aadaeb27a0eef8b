#pragma once
// The numeric edit field of every form and dialog, and the helpers that read and
// write numbers in edit fields.
//
// A CCalcEdit is a line edit in which the user may type an expression and end it
// with "=": the text is then replaced by its value (flCalc.h). An "=" typed
// anywhere but at the end evaluates nothing; after an error the text stays as
// typed.
//
//     auto* depth = new CCalcEdit(form);   depth->setObjectName("1042");
//     SetEditDouble(depth, 12.5, true, -1);
//     double d = GetEditDouble(depth);
//
// Before a form uses its values (Calculate, OK), AcceptEditValues checks every
// calculator edit in it: text that is no expression, or a negative value in a
// field marked NotNegative, or outside a field's SetValueRange, is refused with a
// message naming the field (and the range), and that field keeps its text and
// takes the focus.
//
//     void MyForm::OnCalculate() { if (!AcceptEditValues(this)) return;  DoDataExchange(true); ... }
//
// The helpers read and write in the "C" locale, whatever the user's locale.
// User-interface thread only.
#include "flCalc.h"

#include <QLineEdit>

#include <string>

class CCalcEdit : public QLineEdit, private flEditWindow {
    Q_OBJECT
public:
    explicit CCalcEdit(QWidget* parent = nullptr);

    // What AcceptEditValues allows in this field; Any by default.
    void SetValueBound(flValueBound bound) { bound_ = bound; }
    flValueBound ValueBound() const { return bound_; }
    // The range AcceptEditValues allows, the message naming it; none by default.
    void SetValueRange(const flFieldRange& range) {
        range_ = range;
        hasRange_ = true;
    }
    const flFieldRange* ValueRange() const { return hasRange_ ? &range_ : nullptr; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string GetWindowText() const override;
    void SetWindowText(const std::string& text) override;

    FL_ControlDisp dispatcher_;
    CFL_Calc calc_;
    flValueBound bound_ = flValueBound::Any;
    flFieldRange range_;
    bool hasRange_ = false;
};

// Whether AcceptEditValues refuses a blank field; Allowed for forms whose blank
// fields have a meaning of their own (a drawing form beeps on one, or leaves an
// entry group it does not use blank).
enum class uiBlankFields { Refused, Allowed };
// False after refusing the first enabled calculator edit of `form` (its own
// tab page brought forward) whose text gives no value: see above.
bool AcceptEditValues(QWidget* form, uiBlankFields blank = uiBlankFields::Refused);
// The name a message gives the field: the text of the label (or of the radio
// button or check box) before it on its row or just above it (without "&" and a
// closing ":"), else "This field".
std::string EditFieldName(const QLineEdit* edit);

// The edit-field rules of utEditField.h over a widget, except that
// GetEditDouble reads the text as flReadFieldValue does (an expression gives its
// value); text that gives none still reads 0, so a form checks with
// AcceptEditValues before it relies on its fields.
double GetEditDouble(const QLineEdit* edit, bool* trimmedOut = nullptr);
int GetEditInt(const QLineEdit* edit);
void SetEditInt(QLineEdit* edit, int value);
void TrimEditText(QLineEdit* edit, bool caretToEnd);
// With the keyboard focus, the caret goes to the end.
void SetEditDouble(QLineEdit* edit, double value, bool metric, int decimals);
void SetEditDoubleWithUnits(QLineEdit* edit, double value, bool metric, int decimals, bool withUnits);

// The desktop's folder picker: true with the chosen folder in `folder`. Starts in
// `initialFolder`, or the current folder when it is empty. The picker always has
// a field for typing a path, so `showEditBox` changes nothing.
bool BrowseForFolder(QWidget* owner, const std::string& initialFolder, const std::string& title, std::string& folder,
                     bool showEditBox);
