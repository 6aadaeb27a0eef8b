/*
 * Runs a form that paints its own pictures, picks background colours for itself and its controls,
 * and turns key presses into commands. OnInitDialog() makes image records from the marked labels
 * and hides them; painting, clicks and anchoring then work from those records, and tooltips from
 * label bounds taken at the same time. Pictures over a group box wait for DrawGroupBoxImages(),
 * because the box covers the form there. Keys arrive through an application-wide event filter and
 * leave as commands posted to the main window. The last class is a base for filtering one other
 * widget's events.
 */
#include "utTaskPanelDlg.h"

#include "apAccelerators.h"
#include "uiCommand.h"
#include "uiPictureFiles.h"
#include "uiQtAppShell.h"
#include "utAppShell.h"
#include "utCommonControls.h"

#include "rsStringTable.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

// Set by uiMarkPicture() and read by OnInitDialog(), so a label must be marked before the form is
// initialised to become a picture.
const char* const kPictureProperty = "tpPicture";

int ControlId(const QObject* o) {
    bool ok = false;
    const int id = o->objectName().toInt(&ok);
    return ok ? id : -1;
}

const QColor kUnhostedColour(255, 0, 0);  // a form shown outside a toolbox stands out

struct KeyEntry {
    int virtualKey;
    int key;
    bool keypad;
};

// Windows virtual-key codes of the keys shortcuts use, and their toolkit keys.
const KeyEntry kKeys[] = {
    {8, Qt::Key_Backspace, false}, {9, Qt::Key_Tab, false},       {13, Qt::Key_Return, false},
    {27, Qt::Key_Escape, false},   {32, Qt::Key_Space, false},    {33, Qt::Key_PageUp, false},
    {34, Qt::Key_PageDown, false}, {35, Qt::Key_End, false},      {36, Qt::Key_Home, false},
    {37, Qt::Key_Left, false},     {38, Qt::Key_Up, false},       {39, Qt::Key_Right, false},
    {40, Qt::Key_Down, false},     {45, Qt::Key_Insert, false},   {46, Qt::Key_Delete, false},
    {106, Qt::Key_Asterisk, true}, {107, Qt::Key_Plus, true},     {108, Qt::Key_Comma, true},
    {109, Qt::Key_Minus, true},    {110, Qt::Key_Period, true},   {111, Qt::Key_Slash, true},
};

}  // namespace

bool uiQtKeyOfVirtualKey(int virtualKey, int* key, bool* keypad) {
    *keypad = false;
    if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z')) {
        *key = virtualKey;  // Qt's keys for digits and letters are their ASCII codes
        return true;
    }
    // Code 97 gives Key_0 + 1, that is Key_1, with keypad set; only the flag tells it from the 1
    // of the main keyboard, whose key is the same.
    if (virtualKey >= 96 && virtualKey <= 105) {  // keypad digits
        *key = Qt::Key_0 + (virtualKey - 96);
        *keypad = true;
        return true;
    }
    if (virtualKey >= 112 && virtualKey <= 135) {  // F1..F24
        *key = Qt::Key_F1 + (virtualKey - 112);
        return true;
    }
    for (const KeyEntry& e : kKeys) {
        if (e.virtualKey == virtualKey) {
            *key = e.key;
            *keypad = e.keypad;
            return true;
        }
    }
    return false;
}

void uiMarkPicture(QLabel* label) { label->setProperty(kPictureProperty, true); }

QPixmap uiLoadPicture(int id, int size) {
    return uiLoadDataPicture(rsGetDataFolder(), "images/" + std::to_string(id), size);
}

utTaskPanelButton::utTaskPanelButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

// ---------------------------------------------------------------------------

utTaskPanelDlg::utTaskPanelDlg(QWidget* parent, int templateId) : QWidget(parent), panelForm_(templateId == 0) {
    qApp->installEventFilter(this);
}

utTaskPanelDlg::~utTaskPanelDlg() { qApp->removeEventFilter(this); }

bool utTaskPanelDlg::OnInitDialog() {
    groupBoxes_.clear();
    images_.clear();
    statics_.clear();
    const auto children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* w : children) {
        if (auto* box = qobject_cast<utXPGroupBox*>(w)) {
            box->SetOwningForm(this);
            groupBoxes_.emplace_back(box);
        }
    }
    // A second pass, because InGroupBox() needs the complete list of boxes whatever order the
    // children were created in.
    for (QWidget* w : children) {
        auto* label = qobject_cast<QLabel*>(w);
        if (!label || !label->property(kPictureProperty).toBool() || ControlId(label) == -1) continue;
        Image image;
        image.controlId = ControlId(label);
        image.rect = label->geometry();
        // isHidden() asks about the label itself; isVisible() would be false for all of them while
        // the form is not yet shown.
        image.visible = !label->isHidden();
        image.inGroupBox = InGroupBox(image.rect.center());
        // A drawn picture fills its label's square; a PNG keeps its own size.
        const int side = std::min(image.rect.width(), image.rect.height());
        if (side > 0)
            image.picture = uiRenderDataSvg(rsGetDataFolder(), "images/" + std::to_string(image.controlId), side);
        if (image.picture.isNull()) image.picture = uiLoadPicture(image.controlId);  // may be null: an empty picture
        images_.push_back(image);
        label->hide();
    }
    // Labels hidden just above count too, so a picture's area can have a tooltip as well.
    for (QWidget* w : children) {
        if (qobject_cast<QLabel*>(w) && ControlId(w) != -1) statics_.push_back({ControlId(w), w->geometry()});
    }
    return true;
}

void utTaskPanelDlg::SetTaskPanelItem(QWidget* item) {
    item_ = item;
    OnTaskPanelItemSet();
}

void utTaskPanelDlg::SetPanelColour(const QColor& colour) {
    overrideColour_ = colour;
    update();
}

QString utTaskPanelDlg::GetToolName(int) { return QString(); }

void utTaskPanelDlg::AddAccelerator(int key, bool ctrl, bool shift, int command) {
    accelerators_.push_back({key, static_cast<unsigned char>(shift), static_cast<unsigned char>(ctrl), command});
}

utTaskPanelDlg::Image* utTaskPanelDlg::Find(int imageId) {
    for (Image& i : images_)
        if (i.controlId == imageId) return &i;
    return nullptr;
}

const utTaskPanelDlg::Image* utTaskPanelDlg::FindImage(int imageId) const {
    return const_cast<utTaskPanelDlg*>(this)->Find(imageId);
}

int utTaskPanelDlg::SetImage(int imageId, bool show, bool redraw) {
    Image* image = Find(imageId);
    if (!image) return 0;
    const bool previous = image->visible;
    image->visible = show;
    if (redraw) update(image->rect);
    return previous ? 1 : 0;
}

bool utTaskPanelDlg::OffsetImage(int imageId, int dx, int dy) {
    Image* image = Find(imageId);
    if (!image) return false;
    image->rect.translate(dx, dy);
    return true;
}

// Stores the gap to the window's left edge (mode 1) or right edge (other non-zero modes), and
// between the two bottoms. For a window at left 10, 100 wide, right() + 1 is 110: an image at 115
// stores 5, and moves to 165 once the window is 150 wide. The window must be a direct child of the
// form, as geometry() is relative to the parent.
bool utTaskPanelDlg::AnchorImage(int imageId, QWidget* window, int mode) {
    Image* image = Find(imageId);
    if (!image) return false;
    if (!window || mode == 0) return true;
    const QRect a = window->geometry();
    image->anchor = window;
    image->anchorMode = mode;
    image->anchorDx = image->rect.left() - (mode == 1 ? a.left() : a.right() + 1);
    image->anchorDy = image->rect.bottom() - a.bottom();
    return true;
}

void utTaskPanelDlg::RepositionAnchored(Image& image) {
    if (!image.anchor || image.anchorMode == 0) return;
    const QRect a = image.anchor->geometry();
    const int left = (image.anchorMode == 1 ? a.left() : a.right() + 1) + image.anchorDx;
    const int bottom = a.bottom() + image.anchorDy;
    // QRect::bottom() is top + height - 1, so the top comes back as bottom - height + 1: bottom 59
    // and height 20 give top 40.
    image.rect.moveTo(left, bottom - image.rect.height() + 1);
}

void utTaskPanelDlg::ResetImages() {
    for (Image& image : images_) {
        if (!image.anchor) continue;
        update(image.rect);
        RepositionAnchored(image);
        update(image.rect);
    }
}

QColor utTaskPanelDlg::GetPanelColour() const {
    return item_ ? item_->palette().color(QPalette::Window) : QColor(Qt::white);
}

QColor utTaskPanelDlg::GetBrushColour() const {
    if (overrideColour_.isValid()) return overrideColour_;
    return item_ ? GetPanelColour() : kUnhostedColour;
}

// A group box under the control's centre decides first, then the button colour, which counts only
// with noErase set, then the form's brush. The boxes are in form coordinates, so the control has
// to be a direct child.
QColor utTaskPanelDlg::GetControlColour(const QWidget* control) const {
    if (!panelForm_) return palette().color(QPalette::Window);
    const QPoint centre = control->geometry().center();
    for (const auto& box : groupBoxes_)
        if (box && box->geometry().contains(centre)) return box->ClientBackground();
    const auto* button = qobject_cast<const utTaskPanelButton*>(control);
    if (button && button->UsesButtonBrush() && noErase && buttonColour_.isValid()) return buttonColour_;
    return GetBrushColour();
}

void utTaskPanelDlg::RefreshGroupBoxBrush(utXPGroupBox* box) {
    if (box) update(box->geometry());
}

bool utTaskPanelDlg::InGroupBox(const QPoint& point) const {
    return std::any_of(groupBoxes_.begin(), groupBoxes_.end(),
                       [&](const auto& b) { return b && b->geometry().contains(point); });
}

// The rectangle within is in form coordinates and limits drawing to one box; an invalid one, as
// paintEvent() passes, switches that test off. The offset turns form coordinates into the
// painter's.
void utTaskPanelDlg::DrawImages(QPainter& painter, bool inGroupBoxes, const QPoint& offset, const QRect& within) {
    for (Image& image : images_) {
        if (!image.visible || image.inGroupBox != inGroupBoxes) continue;
        // Anchors are followed before the overlap test, so a picture whose window has moved is
        // judged by its new place.
        RepositionAnchored(image);
        if (within.isValid() && !within.intersects(image.rect)) continue;
        if (!image.picture.isNull()) painter.drawPixmap(image.rect.topLeft() + offset, image.picture);
    }
}

// The painter works in the box's coordinates: for a box at (20, 30), an image at (25, 50) is drawn
// at (5, 20).
void utTaskPanelDlg::DrawGroupBoxImages(utXPGroupBox* box, QPainter& painter) {
    DrawImages(painter, true, -box->geometry().topLeft(), box->geometry());
}

void utTaskPanelDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!noErase) painter.fillRect(rect(), panelForm_ ? GetBrushColour() : palette().color(QPalette::Window));
    DrawImages(painter, false, QPoint(), QRect());
}

void utTaskPanelDlg::mousePressEvent(QMouseEvent* e) {
    pressedCommand_ = -1;
    // There is no break: where images overlap the last in the list wins, matching the order in
    // which DrawImages() paints them.
    for (const Image& image : images_)
        if (image.visible && image.rect.contains(e->position().toPoint())) pressedCommand_ = image.command;
    if (pressedCommand_ == -1) QWidget::mousePressEvent(e);
}

void utTaskPanelDlg::mouseReleaseEvent(QMouseEvent* e) {
    if (pressedCommand_ == -1) return QWidget::mouseReleaseEvent(e);
    for (const Image& image : images_) {
        if (image.visible && image.command == pressedCommand_ && image.rect.contains(e->position().toPoint())) {
            // The button is found by its object name, the command number in decimal. The click is
            // queued so that it runs after this handler has returned, even if it closes the form.
            if (auto* target = findChild<QAbstractButton*>(QString::number(pressedCommand_)))
                QMetaObject::invokeMethod(target, "click", Qt::QueuedConnection);
            return;  // the recorded command stays
        }
    }
    pressedCommand_ = -1;
}

bool utTaskPanelDlg::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        const QPoint p = static_cast<QHelpEvent*>(e)->pos();
        // The first label under the point settles it: with an empty tool name the tip is hidden
        // and the event still counts as handled.
        for (const StaticObjectBounds& s : statics_) {
            if (!s.rect.contains(p)) continue;
            const QString text = GetToolName(s.controlId);
            if (text.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text, this, s.rect);
            return true;
        }
    }
    return QWidget::event(e);
}

// Entries are tried in the order they were added and the first match wins, so a form's own
// shortcut added before AddGlobalAccelerators() takes precedence over a global one.
bool utTaskPanelDlg::PreTranslateKey(const QKeyEvent& e) {
    const Qt::KeyboardModifiers held = uiKeyboardModifiers();
    const bool shift = held & Qt::ShiftModifier, ctrl = held & Qt::ControlModifier;
    const bool onKeypad = e.modifiers() & Qt::KeypadModifier;
    for (const utAccelerator& a : accelerators_) {
        int key = 0;
        bool keypad = false;
        // A keypad entry needs the keypad modifier, so code 107 answers only to the keypad's plus.
        // The reverse is not tested: an entry for '5' also fires on the keypad's 5.
        if (!uiQtKeyOfVirtualKey(a.key, &key, &keypad) || key != e.key() || (keypad && !onKeypad)) continue;
        // Both modifiers must match exactly: an entry for Ctrl+S stays quiet on Ctrl+Shift+S.
        if (bool(a.shift) != shift || bool(a.ctrl) != ctrl) continue;
        QMainWindow* main = uiGetMainWindow();
        if (!main) break;
        uiPostCommand(main, a.command);
        return true;
    }
    // While GetAppWorkingCount() is above zero Escape is swallowed, so it cannot close a dialog
    // around the form.
    return e.key() == Qt::Key_Escape && GetAppWorkingCount() > 0;
}

bool utTaskPanelDlg::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        // isAncestorOf() stops at window borders, so keys typed in a separate dialog owned by the
        // form are left alone.
        if ((w == this || isAncestorOf(w)) && PreTranslateKey(*static_cast<QKeyEvent*>(e))) return true;
    }
    return QWidget::eventFilter(watched, e);
}

void AddGlobalAccelerators(utTaskPanelDlg* form) {
    if (!form) return;
    std::size_t n = 0;
    const apAccelerator* table = apGlobalAccelerators(&n);
    for (std::size_t i = 0; i < n; ++i) form->AddAccelerator(table[i].key, table[i].ctrl, table[i].shift, table[i].command);
}

// ---------------------------------------------------------------------------

utSubclassWnd::~utSubclassWnd() { HookWindow(nullptr); }

// Holds one window at a time: the former one is released first, and null only releases.
bool utSubclassWnd::HookWindow(QWidget* window) {
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    if (window_) {
        // Qt asks the filter installed last first: the newest hook heads the chain.
        // A destroyed window drops out of the pointer, and so out of the chain.
        window_->installEventFilter(this);
    }
    return true;
}

// An override answers true to keep the event from the window; this base lets everything through.
bool utSubclassWnd::WindowProc(QWidget*, QEvent*) { return false; }

bool utSubclassWnd::eventFilter(QObject* watched, QEvent* e) {
    if (watched != window_) return false;
    return WindowProc(window_, e);
}
