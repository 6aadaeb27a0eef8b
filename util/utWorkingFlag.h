#pragma once
// Marks the program busy for the scope of one command.
//
// While armed it holds the application's working count raised (which disables the
// main window, utAppShell.h), keeps the caller's flag byte at 1 and keeps the
// caller's window disabled. Nested flags raise and lower the count in pairs.
// User-interface thread only.

class utWorkingFlag {
public:
    // Arms: sets `*flagByte` to 1 and disables `window` when given, and raises the
    // working count. `window` is a window of the shell's, opaque here.
    explicit utWorkingFlag(unsigned char* flagByte = nullptr, void* window = nullptr);
    ~utWorkingFlag();  // Cancel
    utWorkingFlag(const utWorkingFlag&) = delete;
    utWorkingFlag& operator=(const utWorkingFlag&) = delete;

    // Ends the busy state early (later calls do nothing): the flag byte goes from 1
    // to 0 (a byte that is neither 0 nor 1 means something else wrote it, and
    // "Internal Error: (utWorkingFlag::Cancel) Please Save your Work and restart
    // the program!" is shown); the window is enabled again and the count lowered.
    void Cancel();

private:
    unsigned char* flagByte;
    void* window;
    bool armed;
};
