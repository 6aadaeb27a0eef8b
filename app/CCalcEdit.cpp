#include "CCalcEdit.h"

#include "utEditField.h"

#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>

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
    return ParseEditDouble(edit->text().toStdString(), trimmedOut);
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
