#pragma once
// The base of every modeless form (toolpath, drawing and list forms in the
// toolboxes) and of some small modal dialogs.
//
// A form is a QWidget built in code; each control's object name is its numeric id.
// The base gives every form:
// - the background of the task-panel group that hosts it (GetPanelColour; pure
//   red when it is not hosted, so a form shown outside a toolbox stands out, unless
//   an override colour was set);
// - pictures: labels marked as pictures (uiMarkPicture) become pictures drawn by
//   the form from data/images/<id>.png, shown and hidden with SetImage, moved with
//   OffsetImage and kept at a distance from another widget with AnchorImage; a
//   click on one clicks the button whose id is the picture's command;
// - tooltips over labels with a numeric id, whose text GetToolName answers;
// - form-local shortcuts (AddAccelerator) that post their command to the main
//   window (uiCommand.h), matched against the Shift and Control keys held now
//   (both must match exactly); Escape is swallowed while the application works;
// - the hooks through which toolboxes, monitors and forms talk to each other.
// Enter and Escape never close a form: the toolbox deletes it.
//
//     auto* form = new MyForm();          // builds its controls, AddGlobalAccelerators(form)
//     form->OnInitDialog();               // after the controls exist
//
// Keys reach the form before its focused child does (an application event filter
// while the form lives), as the child would otherwise keep Ctrl+Z for itself.
// User-interface thread only.
#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QWidget>

#include <memory>
#include <vector>

class QKeyEvent;
class QLabel;
class utXPGroupBox;

struct utAccelerator {
    int key = -1;  // virtual-key code
    unsigned char shift = 0;
    unsigned char ctrl = 0;
    int command = 0;
};

// Marks a label as a picture of its form (before OnInitDialog).
void uiMarkPicture(QLabel* label);
// The picture of an id: data/images/<id>.svg rendered at `size` pixels (32 when
// `size` is 0), else data/images/<id>.png (scaled to `size`, natural size at 0);
// null when there is neither (uiPictureFiles.h says what is logged).
QPixmap uiLoadPicture(int id, int size = 0);

// The push button of forms; the form's button colour applies while its flag is set.
class utTaskPanelButton : public QPushButton {
    Q_OBJECT
public:
    explicit utTaskPanelButton(const QString& text = QString(), QWidget* parent = nullptr);
    bool UsesButtonBrush() const { return useButtonBrush_; }
    void SetUseButtonBrush(bool use) { useButtonBrush_ = use; }

private:
    bool useButtonBrush_ = true;
};

class utTaskPanelDlg : public QWidget {
    Q_OBJECT
public:
    struct Image {
        int controlId = 0;
        QRect rect;
        bool visible = false;
        bool inGroupBox = false;
        int command = 0;
        QPixmap picture;
        QPointer<QWidget> anchor;
        int anchorDx = 0, anchorDy = 0;
        int anchorMode = 0;  // 0 none, 1 from the anchor's left edge, 2 from its right edge
    };
    struct StaticObjectBounds {
        int controlId = 0;
        QRect rect;
    };

    // A template id of 0 makes a panel form (the toolboxes' forms).
    explicit utTaskPanelDlg(QWidget* parent = nullptr, int templateId = 0);
    ~utTaskPanelDlg() override;

    // Collects group boxes, pictures and tooltip areas from the children.
    virtual bool OnInitDialog();

    // Hooks, in the order the forms override them.
    virtual void SetTaskPanelItem(QWidget* item);
    virtual void OnTaskPanelItemSet() {}
    virtual void RefreshForm() {}
    virtual void SetPanelColour(const QColor& colour);
    virtual bool OnSelectionChanged() { return true; }
    // The tooltip of the label with that id; empty: none.
    virtual QString GetToolName(int controlId);

    void AddAccelerator(int key, bool ctrl, bool shift, int command);
    const std::vector<utAccelerator>& Accelerators() const { return accelerators_; }

    // The previous visible flag; 0 when no picture has that id.
    int SetImage(int imageId, bool show, bool redraw);
    bool OffsetImage(int imageId, int dx, int dy);
    bool AnchorImage(int imageId, QWidget* window, int mode);
    void ResetImages();
    const Image* FindImage(int imageId) const;

    QWidget* GetTaskPanelItem() const { return item_; }
    // The hosting group's client colour, white when not hosted.
    QColor GetPanelColour() const;
    // What the form paints its background with.
    QColor GetBrushColour() const;
    void SetButtonColour(const QColor& colour) { buttonColour_ = colour; }
    // The colour a child button or label is painted on.
    QColor GetControlColour(const QWidget* control) const;
    void RefreshGroupBoxBrush(utXPGroupBox* box);
    void DrawGroupBoxImages(utXPGroupBox* box, class QPainter& painter);

    bool IsPanelForm() const { return panelForm_; }
    bool fitsSplitter = false;
    bool noErase = false;
    // Set by a form's constructor when its toolbox is to drop its other forms first.
    bool replacesOtherForms = false;

    // The key handling of the form: true when the key was consumed.
    bool PreTranslateKey(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(class QPaintEvent* event) override;
    void mousePressEvent(class QMouseEvent* event) override;
    void mouseReleaseEvent(class QMouseEvent* event) override;

private:
    Image* Find(int imageId);
    void DrawImages(QPainter& painter, bool inGroupBoxes, const QPoint& offset, const QRect& within);
    bool InGroupBox(const QPoint& point) const;
    void RepositionAnchored(Image& image);

    QPointer<QWidget> item_;
    bool panelForm_ = false;
    QColor overrideColour_;   // invalid: none
    QColor buttonColour_;     // invalid: none
    std::vector<utAccelerator> accelerators_;
    std::vector<Image> images_;
    std::vector<StaticObjectBounds> statics_;
    std::vector<QPointer<utXPGroupBox>> groupBoxes_;
    int pressedCommand_ = -1;
};

// Gives a form the program-wide shortcuts; nothing for a null form.
void AddGlobalAccelerators(utTaskPanelDlg* form);

// The toolkit key of a virtual-key code: Qt::Key in `key`, and whether it is on the
// keypad. False for a code the table does not know.
bool uiQtKeyOfVirtualKey(int virtualKey, int* key, bool* keypad);

// A hook on a widget's events. Several hooks on one widget form a chain: the last
// attached sees an event first and passes it on by calling the base WindowProc.
// When the widget is destroyed every hook detaches.
class utSubclassWnd : public QObject {
    Q_OBJECT
public:
    utSubclassWnd() = default;
    ~utSubclassWnd() override;
    // Attaches to the widget, or detaches with null. Returns true.
    virtual bool HookWindow(QWidget* window);
    QWidget* GetHookedWindow() const { return window_; }

protected:
    // True when the event was handled; the base passes it on.
    virtual bool WindowProc(QWidget* window, QEvent* event);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
};
