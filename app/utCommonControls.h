#pragma once
// Small controls of the forms and dialogs: a hyperlink label, a painted group box,
// a slider that jumps to the click, a colour swatch, a folder field with a browse
// button, an edit that keeps every key, and the job notes dialog.
//
// Each control's object name is its numeric id where a form addresses it. Colours
// of the painted controls follow the forms' look, not the desktop theme.
// User-interface thread only.
#include <QColor>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QSlider>
#include <QToolButton>

#include <string>

class QPlainTextEdit;
class utTaskPanelDlg;

// ---------------------------------------------------------------------------
// A label that opens its URL when clicked. An empty URL takes the label's text and
// an empty text the URL. Blue, purple once visited, red while the mouse is over
// it (underlined then).
class utHyperLink : public QLabel {
    Q_OBJECT
public:
    explicit utHyperLink(const QString& text = QString(), const QString& url = QString(), QWidget* parent = nullptr);
    void SetURL(const QString& url);
    QString GetURL() const { return url_; }
    bool IsVisited() const { return visited_; }
    bool IsHovering() const { return hovering_; }
    QColor CurrentColour() const;

    // Opens a web address or a local document with the desktop's handler. Answers
    // above 32 on success; 2 when a local file does not exist; 31 when nothing
    // could open it.
    static int GotoURL(const QString& url);
    // "Unable to open hyperlink:\n\n" and the code's text, with the exclamation icon.
    static void ReportError(int code);
    static std::string ErrorText(int code);
    // Replaces the desktop's opener (tests); null restores it.
    static void SetOpenerForTests(bool (*opener)(const QString& url));

    static constexpr QRgb kLinkColour = qRgb(0, 0, 238);
    static constexpr QRgb kVisitedColour = qRgb(85, 26, 139);
    static constexpr QRgb kHoverColour = qRgb(255, 0, 0);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ApplyLook();
    QString url_;
    bool hovering_ = false;
    bool visited_ = false;
};

// ---------------------------------------------------------------------------
// A group box painted in one of three styles: 0 a frame with the caption set into
// its top edge, 1 a rounded window with a title band, 2 the same with square upper
// corners of the client part. Setters answer the box and repaint it.
class utXPGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit utXPGroupBox(QWidget* parent = nullptr);

    utXPGroupBox& SetBorderColour(const QColor& colour);
    utXPGroupBox& SetCaptionTextColour(const QColor& colour);
    // Also tells the owning form to repaint this box's area.
    utXPGroupBox& SetBackgroundColours(const QColor& title, const QColor& client);
    utXPGroupBox& SetBackgroundColour(const QColor& colour);
    utXPGroupBox& SetStyle(int style);
    utXPGroupBox& SetText(const QString& text);
    utXPGroupBox& SetFontBold(bool bold);
    utXPGroupBox& SetFontName(const QString& face);
    utXPGroupBox& SetFontUnderline(bool underline);
    utXPGroupBox& SetFontItalic(bool italic);
    utXPGroupBox& SetFontSize(int points);
    utXPGroupBox& SetCaptionFont(const QFont& font);
    // 1 centre, 2 right, anything else left.
    utXPGroupBox& SetAlignment(int alignment);

    void SetOwningForm(utTaskPanelDlg* form) { form_ = form; }
    QColor ClientBackground() const { return client_; }
    QString Caption() const;

    // Where the parts are drawn, in the box's coordinates.
    struct Layout {
        QRect frame;     // the outline
        QRect caption;   // empty without a caption
        QRect client;    // the client part below the title band (styles 1, 2)
        bool titleBand;  // the frame is filled with the title colour
    };
    Layout ComputeLayout() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    utXPGroupBox& Redraw();
    QString caption_;
    QColor border_, title_, client_, text_;
    int style_ = 0;
    int alignment_ = 0;
    QFont font_;
    utTaskPanelDlg* form_ = nullptr;  // the form holding the box as a child outlives it
};

// ---------------------------------------------------------------------------
// A slider whose thumb jumps to the click and follows the drag.
class utNiceSlider : public QSlider {
    Q_OBJECT
public:
    enum Notification { TB_THUMBPOSITION = 4, TB_THUMBTRACK = 5 };
    explicit utNiceSlider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
    // Moves the thumb under the point; true when it moved.
    bool SetThumbFromPoint(const QPoint& point);

signals:
    void ThumbNotify(int code, int position);
    void ReleasedCapture();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool dragging_ = false;
    bool moved_ = false;
};

// ---------------------------------------------------------------------------
// A button showing a colour, framed dark at the upper left and black at the lower right.
class utColourButton : public QPushButton {
    Q_OBJECT
public:
    explicit utColourButton(QWidget* parent = nullptr);
    void SetColour(const QColor& colour);
    QColor GetColour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_{50, 100, 150};
};

// ---------------------------------------------------------------------------
// A folder field with a browse button at its right.
class CChooseDirDlg {
public:
    // The desktop's folder picker, starting in `start`. True with the folder chosen.
    static bool Browse(const QString& start, QWidget* owner, const QString& title, QString& folder);
    // Replaces the picker (tests); null restores it.
    static void SetPickerForTests(bool (*picker)(const QString& start, const QString& title, QString& folder));
};

class CGetFolderControl;

class CModifyButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr int kControlId = 100;
    CModifyButton(CGetFolderControl* owner, QWidget* parent);
};

class CGetFolderControl : public QLineEdit {
    Q_OBJECT
public:
    enum Flags { kMustExist = 1 };
    explicit CGetFolderControl(QWidget* parent = nullptr);
    // Puts the browse button beside the field, in the field's parent.
    bool AddButton();
    void SetFlags(int flags) { flags_ = flags; }
    void SetTitle(const QString& title) { title_ = title; }
    CModifyButton* Button() const { return button_; }

    void Browse();
    // The text without one trailing '/'; a lone "/" stays as it is.
    QString GetFolder() const;
    void SetFolder(const QString& folder);
    // With the must-exist flag, a folder that is no directory shows message 913 and
    // answers false.
    bool Validate();

private:
    CModifyButton* button_ = nullptr;
    int flags_ = 0;
    QString title_;
};

// ---------------------------------------------------------------------------
// An edit that keeps Enter, Escape and Tab instead of passing them to its dialog.
class uiAllKeysDialogEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// ---------------------------------------------------------------------------
// The job notes: the text, the dialog's last rectangle and whether the user typed.
class uiNotesDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kNotesEditId = 1891;
    uiNotesDialog(const QString& text, const QRect& rect, QWidget* parent = nullptr);
    QString notes;
    QRect rectangle;
    bool modified = false;
    QPlainTextEdit* NotesEdit() const { return edit_; }

    void accept() override;

private:
    QPlainTextEdit* edit_ = nullptr;
};
