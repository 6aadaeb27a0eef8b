/*
 * Routes message boxes to the application shell, or answers them without showing anything while a
 * quiet guard is alive. The id variants look up their text and, like the plain one, end in
 * ShowOwnedMessageBox, where the quiet check is made.
 */
#include "utMessageBox.h"

#include "rsStringTable.h"
#include "utAppShell.h"

#include <array>
#include <atomic>

namespace {

// A count rather than a flag, so that nested or concurrent guards end independently.
std::atomic<int> quietDepth{0};

std::string IdText(unsigned id) {
    std::string text;
    if (!rsLoadString(id, text)) text = "UNKNOWN STRING REQUESTED";
    return text;
}

}  // namespace

int ShowOwnedMessageBox(void* owner, const std::string& text, unsigned type, const char* caption) {
    // Tested before the shell is touched, so a silenced message leaves the splash screen up.
    if (quietDepth.load() > 0) return utDefaultButton(type);
    utAppShell& shell = GetAppShell();
    // A box behind the splash window would leave the program waiting on an
    // answer nobody can see.
    shell.HideSplashScreen();
    const std::string title = caption ? std::string(caption) : shell.GetProductName();
    return shell.MessageBox(text, title, type, owner);
}

int ShowMessageBox(const std::string& text, unsigned type, const char* caption) {
    return ShowOwnedMessageBox(nullptr, text, type, caption);
}

int ShowMessageBoxId(unsigned id, unsigned type) { return ShowMessageBox(IdText(id), type, nullptr); }

int ShowOwnedMessageBoxId(void* owner, unsigned id, unsigned type) {
    return ShowOwnedMessageBox(owner, IdText(id), type, nullptr);
}

int utDefaultButton(unsigned type) {
    struct Buttons {
        int count;
        std::array<int, 3> ids;
    };
    static constexpr std::array<Buttons, 6> kByKind = {{
        {1, {utIDOK, 0, 0}},
        {2, {utIDOK, utIDCANCEL, 0}},
        {3, {utIDABORT, utIDRETRY, utIDIGNORE}},
        {3, {utIDYES, utIDNO, utIDCANCEL}},
        {2, {utIDYES, utIDNO, 0}},
        {2, {utIDRETRY, utIDCANCEL, 0}},
    }};
    // Kinds beyond the table count as a plain OK box.
    const unsigned kind = type & 0xF;
    const Buttons& b = kByKind[kind < kByKind.size() ? kind : 0];
    // For 0x104 the kind is 4 and the index 1, giving utIDNO; 0x204 names a third button that kind
    // lacks, so the first, utIDYES, is returned.
    const int index = static_cast<int>((type >> 8) & 0xF);
    return b.ids[static_cast<std::size_t>(index < b.count ? index : 0)];
}

utQuietMessages::utQuietMessages(bool quiet) : quiet_(quiet) {
    if (quiet_) ++quietDepth;
}

utQuietMessages::~utQuietMessages() {
    if (quiet_) --quietDepth;
}
