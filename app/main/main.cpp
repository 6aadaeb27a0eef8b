// The program's entry point: the crash handler first, then the display check,
// which must come before the Qt application (making one without a display aborts
// the process with a message about plugins instead of saying what is missing).
#include "CorvaneApp.h"

#include "apDisplayCheck.h"
#include "apxPool.h"
#include "utCrashReport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

QtMessageHandler gMessagesBefore = nullptr;
std::string gPlatformSaid;  // the window system plugin's warnings while it starts

// A display that is named but cannot be reached (no server there, or one that
// refuses this user without its authority file) makes the application object
// report a fatal message and abort. Nothing crashed: the program says why and
// ends with 2, as without a display, leaving no crash report for the next start
// to offer. Every message still reaches the handler that was there before.
void StartupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
        std::fprintf(stderr, "%s\n", apRefusedDisplayReason(gPlatformSaid).c_str());
        std::fflush(nullptr);
        std::_Exit(2);
    }
    const bool fromPlatform = context.category && std::strncmp(context.category, "qt.qpa", 6) == 0;
    if (fromPlatform && type != QtDebugMsg && type != QtInfoMsg && gPlatformSaid.size() < 1000)
        gPlatformSaid += (gPlatformSaid.empty() ? "" : "; ") + message.trimmed().toStdString();
    gMessagesBefore(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    InstallCrashDumpHandler(GetProductName().c_str());
    // Curve fitting makes and frees large arrays on every run: keep freed memory.
    apx::KeepFreedHeapMemory();
    if (const std::string reason = apMissingDisplayReason(); !reason.empty()) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        return 2;
    }
    gMessagesBefore = qInstallMessageHandler(StartupMessages);
    CorvaneApp app(argc, argv);
    // Connected: a fatal message from here on is a real failure.
    qInstallMessageHandler(gMessagesBefore);
    return app.Run();
}
