#pragma once
// A modal dialog (template 343) for editing a long text in a large field:
// the text form's button 1252 opens it with the form's text and takes the
// text back on OK. Line breaks are kept as CR LF, as the text form stores them.
//
//     uiLargeEditDialog d(form);  d.SetText(text);
//     if (d.exec() == QDialog::Accepted) text = d.GetText();
//
// User-interface thread only.
#include <QDialog>
#include <string>

class QPlainTextEdit;

class uiLargeEditDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 343, kEditId = 1003;
    explicit uiLargeEditDialog(QWidget* parent = nullptr);

    void SetText(const std::string& text);
    std::string GetText() const;
    QPlainTextEdit* Edit() const { return edit_; }

private:
    QPlainTextEdit* edit_ = nullptr;
};

// CR LF (or a lone CR) and LF: the stored text and the edit's text.
QString uiTextToEdit(const std::string& text);
std::string uiTextFromEdit(const QString& text);
