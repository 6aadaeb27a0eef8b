#pragma once
// Commands as the windows pass them on, and the keyboard state they consult.
//
// A form forwards a shortcut's command to the main window by posting a
// uiCommandEvent; the main window (or a test's stand-in) handles it in
// QObject::event. Posting returns at once; the command runs when the event loop
// next runs.
//
//     uiPostCommand(mainWindow, 57643);      // undo, later
//
// Modifier keys are read through uiKeyboardModifiers(), which tests may preset:
// an offscreen test has no keyboard to hold Ctrl down on.
// User-interface thread only.
#include <QEvent>
#include <Qt>

class QObject;
class QPixmap;

class uiCommandEvent : public QEvent {
public:
    explicit uiCommandEvent(int command) : QEvent(EventType()), command_(command) {}
    int Command() const { return command_; }
    static QEvent::Type EventType();

private:
    int command_;
};

// Nothing when target is null.
void uiPostCommand(QObject* target, int command);

// The modifier keys held now (Shift, Control, ...).
Qt::KeyboardModifiers uiKeyboardModifiers();
// Presets the answer of uiKeyboardModifiers (tests); uiClearKeyboardModifiers goes
// back to the real keyboard.
void uiSetKeyboardModifiers(Qt::KeyboardModifiers modifiers);
void uiClearKeyboardModifiers();

// The picture of a command (apResourceCatalogue.h) at `size` pixels (times the
// device pixel ratio): data/icons/<command>.svg, else its picture's file
// (uiLoadPicture), else a tile showing the caption's first letter.
QPixmap uiCommandPicture(int command, int size = 20);
