#pragma once
// Every message the program shows goes through these helpers.
// (Declarations fixed; implementation being written.)
#include <string>

// Standard message-box type bits and button ids.
enum : unsigned {
    utMB_OK = 0x0, utMB_OKCANCEL = 0x1, utMB_YESNOCANCEL = 0x3, utMB_YESNO = 0x4,
    utMB_ICONERROR = 0x10, utMB_ICONQUESTION = 0x20, utMB_ICONWARNING = 0x30,
    utMB_ICONINFORMATION = 0x40,
};
enum : int { utIDOK = 1, utIDCANCEL = 2, utIDYES = 6, utIDNO = 7 };

// Shows a message box and returns the id of the button pressed. A null caption
// means the product name.
int ShowMessageBox(const std::string& text, unsigned type = utMB_OK, const char* caption = nullptr);
