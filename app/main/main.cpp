// The program's entry point: the crash handler first, then the display check,
// which must come before the Qt application (making one without a display aborts
// the process with a message about plugins instead of saying what is missing).
#include "CorvaneApp.h"

#include "apDisplayCheck.h"
#include "apxPool.h"
#include "utCrashReport.h"

#include <cstdio>

int main(int argc, char** argv) {
    InstallCrashDumpHandler(GetProductName().c_str());
    // Curve fitting makes and frees large arrays on every run: keep freed memory.
    apx::KeepFreedHeapMemory();
    if (const std::string reason = apMissingDisplayReason(); !reason.empty()) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        return 2;
    }
    CorvaneApp app(argc, argv);
    return app.Run();
}
