#include "utCrashReport.h"

#include "rsStringTable.h"
#include "utAppShell.h"
#include "utFormat.h"
#include "utMessageBox.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kDefaultName = "Application";
// Used when the string table has no address (a stripped-down data folder).
const char* const kBuiltInSupportAddress = "support@corvane.example";
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// What the handler needs, fixed at installation: it may not allocate or format.
// Two slots, so that a second installation never rewrites the one a crashing
// thread may be reading.
struct HandlerSlot {
    char path[PATH_MAX];
    char name[NAME_MAX + 1];
};
HandlerSlot slots[2];
std::atomic<int> activeSlot{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slot index");

// The handler's own stack, so that a stack overflow can still be reported.
alignas(16) char alternateStack[128 * 1024];

volatile std::sig_atomic_t inHandler = 0;

std::mutex installMutex;
bool handlersInstalled = false;
std::string installedName;  // the cleaned name, empty before installation
std::string installedPath;

// ---------------------------------------------------------------------------
// Outside the handler: names and paths.

std::string CleanName(const char* appName, std::size_t maxBytes) {
    std::string name = (appName && *appName) ? appName : kDefaultName;
    for (char& c : name) {
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    }
    if (name.size() > maxBytes) {
        std::size_t cut = maxBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return name;
}

// Room for the folder in a PATH_MAX buffer after a '/', a whole file name and the
// terminating zero.
constexpr std::size_t kMaxFolderBytes = PATH_MAX - 2 - NAME_MAX;
constexpr std::size_t kMaxNameBytes = NAME_MAX - 4;  // leaves room for ".dmp"

std::string TemporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = (tmp && tmp[0] == '/') ? tmp : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.size() > kMaxFolderBytes) folder = "/tmp";
    return folder;
}

std::string JoinPath(const std::string& folder, const std::string& file) {
    return folder == "/" ? "/" + file : folder + "/" + file;
}

std::string CurrentName() {
    std::lock_guard lock(installMutex);
    return installedName.empty() ? CleanName(GetProductName().c_str(), kMaxNameBytes) : installedName;
}

bool IsOwnRegularFile(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// ---------------------------------------------------------------------------
// Inside the handler: only async-signal-safe calls from here on.

std::size_t Length(const char* s) {
    std::size_t n = 0;
    while (s[n]) ++n;
    return n;
}

struct Writer {
    int fd;
    bool ok = true;

    void Bytes(const char* p, std::size_t n) {
        while (n > 0) {
            const ssize_t w = ::write(fd, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                return;
            }
            p += w;
            n -= static_cast<std::size_t>(w);
        }
    }
    void Text(const char* s) { Bytes(s, Length(s)); }
    void Decimal(long long value) {
        char digits[24];
        std::size_t at = sizeof digits;
        const bool negative = value < 0;
        unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value)
                                        : static_cast<unsigned long long>(value);
        do {
            digits[--at] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        if (negative) digits[--at] = '-';
        Bytes(digits + at, sizeof digits - at);
    }
    void Hex(std::uintptr_t value) {
        char digits[2 + 2 * sizeof value];
        digits[0] = '0';
        digits[1] = 'x';
        for (std::size_t i = 0; i < 2 * sizeof value; ++i) {
            const unsigned nibble = (value >> (4 * (2 * sizeof value - 1 - i))) & 0xF;
            digits[2 + i] = "0123456789abcdef"[nibble];
        }
        Bytes(digits, sizeof digits);
    }
};

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "?";
    }
}

void WriteReport(const HandlerSlot& slot, int sig, const siginfo_t* info) {
    Writer err{STDERR_FILENO};
    // Always a fresh file of our own: the temporary folder is shared, and an
    // existing file or link there may belong to someone else.
    ::unlink(slot.path);
    const int fd = ::open(slot.path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        err.Text("Failed to create dump file '");
        err.Text(slot.path);
        err.Text("' (error ");
        err.Decimal(error);
        err.Text(")\n");
        return;
    }

    Writer out{fd};
    out.Text(slot.name);
    out.Text(" crashed.\nSignal: ");
    out.Decimal(sig);
    out.Text(" (");
    out.Text(SignalName(sig));
    out.Text("), code ");
    out.Decimal(info ? info->si_code : 0);
    out.Text("\n");
    if (info && sig != SIGABRT) {
        out.Text("Address: ");
        out.Hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
        out.Text("\n");
    }
    out.Text("Process: ");
    out.Decimal(::getpid());
    out.Text("\nTime: ");
    out.Decimal(static_cast<long long>(std::time(nullptr)));
    out.Text(" (seconds since 1970-01-01 UTC)\nBacktrace:\n");
    void* frames[128];
    const int count = ::backtrace(frames, 128);
    ::backtrace_symbols_fd(frames, count, fd);
    const int saveError = out.ok ? 0 : errno;
    const bool closed = ::close(fd) == 0;

    if (out.ok && closed) {
        err.Text("Saved dump file to '");
        err.Text(slot.path);
        err.Text("'\n");
    } else {
        err.Text("Failed to save dump file to '");
        err.Text(slot.path);
        err.Text("' (error ");
        err.Decimal(saveError ? saveError : errno);
        err.Text(")\n");
    }
}

void CrashHandler(int sig, siginfo_t* info, void*) {
    // SA_RESETHAND has already put the default action back for this signal. A
    // second fatal signal (the report itself crashing, or another thread) just dies.
    if (inHandler) {
        std::raise(sig);
        return;
    }
    inHandler = 1;
    const int savedErrno = errno;
    const int slot = activeSlot.load(std::memory_order_acquire);
    if (slot >= 0) WriteReport(slots[slot], sig, info);
    errno = savedErrno;
    // The signal stays blocked until the handler returns; then the default action
    // ends the process. A fault that recurs on return would do the same, but a
    // raised or sent signal would not.
    std::raise(sig);
}

void CopyInto(char* target, std::size_t capacity, const std::string& text) {
    const std::size_t n = text.size() < capacity ? text.size() : capacity - 1;
    text.copy(target, n);
    target[n] = '\0';
}

}  // namespace

bool InstallCrashDumpHandler(const char* appName) {
    std::lock_guard lock(installMutex);
    installedName = CleanName(appName, kMaxNameBytes);
    installedPath = JoinPath(TemporaryFolder(), installedName + ".dmp");

    const int next = activeSlot.load() == 0 ? 1 : 0;
    CopyInto(slots[next].path, sizeof slots[next].path, installedPath);
    CopyInto(slots[next].name, sizeof slots[next].name, installedName);
    activeSlot.store(next, std::memory_order_release);
    if (handlersInstalled) return true;

    // backtrace() loads the unwinder on its first call, which is no thing to do
    // inside a signal handler.
    void* frames[4];
    ::backtrace(frames, 4);

    // Keep an alternate stack someone installed before us when it is big enough.
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) ||
        current.ss_size < sizeof alternateStack) {
        stack_t stack{};
        stack.ss_sp = alternateStack;
        stack.ss_size = sizeof alternateStack;
        // Without it the handler still runs, on the faulting thread's own stack.
        ::sigaltstack(&stack, nullptr);
    }

    struct sigaction action{};
    action.sa_sigaction = &CrashHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    bool ok = true;
    for (const int sig : kFatalSignals) {
        if (::sigaction(sig, &action, nullptr) != 0) ok = false;
    }
    handlersInstalled = ok;
    return ok;
}

std::string utCrashReportPath(const char* appName) {
    return JoinPath(TemporaryFolder(), CleanName(appName, kMaxNameBytes) + ".dmp");
}

std::string utPendingCrashReport() {
    std::string path;
    {
        std::lock_guard lock(installMutex);
        path = installedPath;
    }
    if (path.empty()) path = utCrashReportPath(GetProductName().c_str());
    return IsOwnRegularFile(path) ? path : std::string();
}

std::string utPendingCrashReport(const char* appName) {
    const std::string path = utCrashReportPath(appName);
    return IsOwnRegularFile(path) ? path : std::string();
}

int utOfferPendingCrashReport() {
    const std::string path = utPendingCrashReport();
    if (path.empty()) return 0;
    const std::string name = CurrentName();
    const int answer = ShowMessageBox(utCrashPromptText(utCrashSupportAddress()), utMB_YESNO, name.c_str());
    if (answer != utIDYES) {
        ::unlink(path.c_str());
        return 0;
    }

    // Dated after the crash, so that several kept reports do not overwrite each other.
    struct stat st{};
    std::time_t when = ::lstat(path.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
    std::tm local{};
    ::localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H%M%S", &local);
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::string base = CleanName(name.c_str(), kMaxNameBytes - 24) + " " + stamp;
    std::string kept;
    int error = EEXIST;
    for (int n = 1; n < 100 && error == EEXIST; ++n) {
        kept = JoinPath(folder.empty() ? "/" : folder, base + (n > 1 ? utFormatC(" (%d)", n) : "") + ".dmp");
        struct stat existing{};
        if (::lstat(kept.c_str(), &existing) == 0) continue;
        error = std::rename(path.c_str(), kept.c_str()) == 0 ? 0 : errno;
    }
    if (error != 0) {
        ShowMessageBox(utCrashSaveFailedText(kept, error), utMB_OK, name.c_str());
        return 0;
    }
    ShowMessageBox(utCrashSavedText(kept), utMB_OK, name.c_str());
    return 1;
}

std::string utCrashSupportAddress() {
    std::string address;
    if (!rsLoadString(utID_CRASH_SUPPORT_ADDRESS, address) || address.empty()) address = kBuiltInSupportAddress;
    return address;
}

std::string utCrashPromptText(const std::string& supportAddress) {
    return "We're sorry but a fatal error has occurred in the program\n\nTo help Corvane identify this problem, "
           "please save a diagnostic 'dump' file\n and send it to us at " +
           supportAddress + "\n\nwould you like to save a diagnostic file?";
}

std::string utCrashSavedText(const std::string& path) { return utFormatC("Saved dump file to '%s'", path.c_str()); }

std::string utCrashCreateFailedText(const std::string& path, int error) {
    return utFormatC("Failed to create dump file '%s' (error %d)", path.c_str(), error);
}

std::string utCrashSaveFailedText(const std::string& path, int error) {
    return utFormatC("Failed to save dump file to '%s' (error %d)", path.c_str(), error);
}
