#pragma once
// Every message the program shows goes through these helpers, so that the splash
// screen never hides a message box and every box carries the product name unless
// the caller gives another caption. The box itself is drawn by the installed
// application shell (utAppShell.h); without one, the headless shell answers with
// the box's default button at once.
//
// Callable from the user-interface thread and from worker threads.
#include <string>

// Standard message-box type bits and button ids.
enum : unsigned {
    utMB_OK = 0x0, utMB_OKCANCEL = 0x1, utMB_ABORTRETRYIGNORE = 0x2, utMB_YESNOCANCEL = 0x3, utMB_YESNO = 0x4,
    utMB_RETRYCANCEL = 0x5,
    utMB_ICONERROR = 0x10, utMB_ICONQUESTION = 0x20, utMB_ICONWARNING = 0x30,
    utMB_ICONINFORMATION = 0x40,
    utMB_DEFBUTTON2 = 0x100, utMB_DEFBUTTON3 = 0x200,
};
enum : int { utIDOK = 1, utIDCANCEL = 2, utIDABORT = 3, utIDRETRY = 4, utIDIGNORE = 5, utIDYES = 6, utIDNO = 7 };

// Shows a message box and returns the id of the button pressed. A null caption
// means the product name.
int ShowMessageBox(const std::string& text, unsigned type = utMB_OK, const char* caption = nullptr);

// As ShowMessageBox, owned by the given window (an opaque window of the shell's);
// a null owner, or one without a window, means the main window.
int ShowOwnedMessageBox(void* owner, const std::string& text, unsigned type = utMB_OK,
                        const char* caption = nullptr);

// Shows the string-table text with that id (the fixed text "UNKNOWN STRING
// REQUESTED" when there is none) with the product name as caption.
int ShowMessageBoxId(unsigned id, unsigned type = utMB_OK);
int ShowOwnedMessageBoxId(void* owner, unsigned id, unsigned type = utMB_OK);

// The button a box of this type answers with when the user just presses Enter: the
// button that utMB_DEFBUTTON2/3 names, else the first (utIDOK for utMB_OK and
// utMB_OKCANCEL, utIDYES for utMB_YESNO and utMB_YESNOCANCEL).
int utDefaultButton(unsigned type);

// While one is alive (made with true), no box is shown from any thread: every
// ShowMessageBox above answers at once with utDefaultButton(type). A script that
// asks a calculation for no messages holds one around it, so that the
// calculation's questions take their default answers. Guards nest.
class utQuietMessages {
public:
    explicit utQuietMessages(bool quiet = true);
    ~utQuietMessages();
    utQuietMessages(const utQuietMessages&) = delete;
    utQuietMessages& operator=(const utQuietMessages&) = delete;

private:
    bool quiet_;
};
