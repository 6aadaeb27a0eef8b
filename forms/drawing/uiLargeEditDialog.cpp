/*
 * Shows a text in a modal multi-line editor and converts its line breaks on the way in and out.
 */
#include "uiLargeEditDialog.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QString uiTextToEdit(const std::string& text) {
    QString s = QString::fromStdString(text);
    // Pairs go first; otherwise CR LF would become two line breaks. "a\r\nb\rc" ends as "a\nb\nc".
    s.replace("\r\n", "\n");
    s.replace('\r', '\n');
    return s;
}

std::string uiTextFromEdit(const QString& text) {
    QString s = text;
    // Existing pairs are reduced first, so that the next step cannot turn CR LF into CR CR LF.
    s.replace("\r\n", "\n");
    s.replace("\n", "\r\n");
    return s.toStdString();
}

uiLargeEditDialog::uiLargeEditDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(kTemplate));
    setModal(true);
    setWindowTitle("Edit Text");
    auto* layout = new QVBoxLayout(this);
    edit_ = new QPlainTextEdit(this);
    edit_->setObjectName(QString::number(kEditId));
    layout->addWidget(edit_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The buttons are named "1" for OK and "2" for Cancel.
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(420, 300);
}

void uiLargeEditDialog::SetText(const std::string& text) { edit_->setPlainText(uiTextToEdit(text)); }

std::string uiLargeEditDialog::GetText() const { return uiTextFromEdit(edit_->toPlainText()); }
