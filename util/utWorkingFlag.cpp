/*
 * Undoes in Cancel, which the destructor also runs, what the constructor did; clearing `armed`
 * there makes later calls do nothing.
 */
#include "utWorkingFlag.h"

#include "utAppShell.h"
#include "utMessageBox.h"

utWorkingFlag::utWorkingFlag(unsigned char* flagByte_, void* window_)
    : flagByte(flagByte_), window(window_), armed(true) {
    if (flagByte) *flagByte = 1;
    if (window) GetAppShell().EnableWindow(window, false);
    SetAppWorking(true);
}

utWorkingFlag::~utWorkingFlag() { Cancel(); }

void utWorkingFlag::Cancel() {
    if (armed) {
        if (flagByte) {
            // A byte already at 0, as after a nested flag on the same byte, passes without a
            // message.
            if (*flagByte == 1) {
                *flagByte = 0;
            } else if (*flagByte != 0) {
                ShowMessageBox("Internal Error: (utWorkingFlag::Cancel) Please Save your Work and restart the program!");
            }
        }
        if (window) GetAppShell().EnableWindow(window, true);
        SetAppWorking(false);
    }
    armed = false;
    flagByte = nullptr;
    window = nullptr;
}
