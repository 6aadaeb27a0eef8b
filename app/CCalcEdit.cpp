#include "CCalcEdit.h"

#include "utEditField.h"

#include "utMessageBox.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>

#include <algorithm>
#include <climits>

CCalcEdit::CCalcEdit(QWidget* parent) : QLineEdit(parent) {
    dispatcher_.Bind(this);
    dispatcher_.AddController(&calc_);
}

void CCalcEdit::keyPressEvent(QKeyEvent* event) {
    QLineEdit::keyPressEvent(event);  // the character goes in as usual first
    const QString typed = event->text();
    if (typed.size() == 1) flOnCalcEditChar(dispatcher_, typed.at(0).unicode(), text().toStdString());
}

std::string CCalcEdit::GetWindowText() const { return text().toStdString(); }
void CCalcEdit::SetWindowText(const std::string& t) { setText(QString::fromStdString(t)); }

double GetEditDouble(const QLineEdit* edit, bool* trimmedOut) {
    const std::string text = edit->text().toStdString();
    if (trimmedOut) *trimmedOut = TrimEditText(text).size() != text.size();
    double value = 0;
    flReadFieldValue(text, flValueBound::Any, value);
    return value;
}

namespace {

// The caption a widget gives the field beside it: a label's text, or a radio
// button's or check box's (one that switches the field on, "Ramp length").
QString CaptionText(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    if (qobject_cast<const QRadioButton*>(w) || qobject_cast<const QCheckBox*>(w))
        return static_cast<const QAbstractButton*>(w)->text();
    return {};
}

}  // namespace

std::string EditFieldName(const QLineEdit* edit) {
    // Forms place a caption to the left of its edit on the same row, or just
    // above it; of the captions there, the nearest.
    constexpr int kAboveReach = 30;  // pixels between a caption above and its edit
    const QRect field = edit->geometry();
    const QWidget* beside = nullptr;
    const QWidget* above = nullptr;
    int besideGap = INT_MAX, aboveGap = INT_MAX;
    if (QWidget* parent = edit->parentWidget()) {
        for (const QWidget* label : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (label->isHidden() || CaptionText(label).trimmed().isEmpty()) continue;
            const QRect r = label->geometry();
            // A radio button's box may grow past its text into the field it captions.
            const int gap = r.left() < field.left() ? field.left() - std::min(r.right(), field.left() - 1) : -1;
            const bool sameRow = r.top() <= field.center().y() && field.center().y() <= r.bottom();
            if (sameRow && gap >= 0 && gap < besideGap) beside = label, besideGap = gap;
            const int rise = field.top() - r.bottom();
            const bool overlaps = r.left() < field.right() && field.left() < r.right();
            if (overlaps && rise >= 0 && rise <= kAboveReach && rise < aboveGap) above = label, aboveGap = rise;
        }
    }
    const QWidget* best = beside ? beside : above;
    if (!best) return "This field";
    QString name = CaptionText(best).trimmed().remove('&');
    if (name.endsWith(':')) name.chop(1);
    return name.trimmed().toStdString();
}

namespace {

// Brings forward the tab or stacked page that holds `w`, so that it can take
// the focus.
void ShowPagesHolding(QWidget* w) {
    for (QWidget* child = w; child && child->parentWidget(); child = child->parentWidget())
        if (auto* stack = qobject_cast<QStackedWidget*>(child->parentWidget())) stack->setCurrentWidget(child);
}

// Whether the user can reach `w` in `form`: enabled, and shown but for pages of
// a tab or stack that are merely not in front.
bool Reachable(QWidget* w, QWidget* form) {
    if (!w->isEnabledTo(form)) return false;
    for (QWidget* at = w; at && at != form; at = at->parentWidget())
        if (at->isHidden() && !qobject_cast<QStackedWidget*>(at->parentWidget())) return false;
    return true;
}

}  // namespace

bool AcceptEditValues(QWidget* form, uiBlankFields blank) {
    for (CCalcEdit* edit : form->findChildren<CCalcEdit*>()) {
        if (!Reachable(edit, form)) continue;
        const std::string text = edit->text().toStdString();
        double value = 0;
        flValueProblem problem = flReadFieldValue(text, edit->ValueBound(), value);
        const flFieldRange* range = edit->ValueRange();
        if (problem == flValueProblem::None && range) problem = flCheckFieldRange(value, *range);
        if (problem == flValueProblem::None) continue;
        if (problem == flValueProblem::Empty && blank == uiBlankFields::Allowed) continue;
        const std::string field = EditFieldName(edit);
        ShowMessageBox(range ? flValueProblemText(problem, field, text, *range) : flValueProblemText(problem, field, text),
                       utMB_OK | utMB_ICONWARNING);
        ShowPagesHolding(edit);
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    return true;
}

int GetEditInt(const QLineEdit* edit) { return ParseEditInt(edit->text().toStdString()); }

void SetEditInt(QLineEdit* edit, int value) { edit->setText(QString::fromStdString(FormatEditInt(value))); }

void TrimEditText(QLineEdit* edit, bool caretToEnd) {
    edit->setText(QString::fromStdString(TrimEditText(edit->text().toStdString())));
    if (caretToEnd) edit->end(false);
}

void SetEditDouble(QLineEdit* edit, double value, bool metric, int decimals) {
    edit->setText(QString::fromStdString(FormatEditDouble(value, metric, decimals)));
    if (edit->hasFocus()) edit->end(false);
}

void SetEditDoubleWithUnits(QLineEdit* edit, double value, bool metric, int decimals, bool withUnits) {
    edit->setText(QString::fromStdString(FormatEditDoubleWithUnits(value, metric, decimals, withUnits)));
}

bool BrowseForFolder(QWidget* owner, const std::string& initialFolder, const std::string& title, std::string& folder,
                     bool /*showEditBox*/) {
    folder.clear();
    QFileDialog dialog(owner, QString::fromStdString(title),
                       initialFolder.empty() ? QDir::currentPath() : QString::fromStdString(initialFolder));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    folder = dialog.selectedFiles().first().toStdString();
    return true;
}
