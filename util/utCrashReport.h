#pragma once
// Crash reports.
//
// InstallCrashDumpHandler, called once early in main() with the product name, sets
// a handler for the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT). When
// one arrives the handler writes a report, the signal, the faulting address and a
// backtrace, to "<temporary folder>/<application name>.dmp" (the temporary folder is
// $TMPDIR when that is an absolute path, else /tmp), says on stderr where it went,
// and lets the signal take its default course, so the process still dies of it and
// a debugger or core dump sees the real cause.
//
// A crashed process cannot be trusted to run a dialog, so the handler asks nothing.
// Instead, at the next start the application calls utOfferPendingCrashReport (or
// utPendingCrashReport and its own dialog): the user is asked whether to keep the
// report for support, and it is kept under a dated name or deleted.
//
// Limits: the handler runs on an alternate signal stack only on the thread that
// installed it, so a stack overflow in another thread dies without a report. The
// handler replaces any fatal-signal handler installed before it (a sanitizer's, for
// one); a handler installed after it replaces it in turn.
#include <string>

// The string-table id of the support e-mail address named in the crash prompt
// (data/strings/en.txt): the address is a setting of the build that ships, and a
// language file may name a regional address.
enum : unsigned { utID_CRASH_SUPPORT_ADDRESS = 30001 };

// Installs the fatal-signal handler with a copy of the name ("Application" for
// null). The report path is fixed now, as the handler may not allocate: '/' and
// control characters in the name become '_', and a name too long for a file name is
// cut (at a character boundary) so that the report still has one. Calling it again
// only changes the name. False when the handler could not be installed.
bool InstallCrashDumpHandler(const char* appName);

// The report file for that application name under the current temporary folder.
std::string utCrashReportPath(const char* appName);

// The path of a report left by an earlier crash, or empty when there is none. The
// name is the one given to InstallCrashDumpHandler, or the product name when it was
// not called. Only a regular file of the current user counts: the temporary folder
// is shared, and a file planted there is not ours to offer.
std::string utPendingCrashReport();
std::string utPendingCrashReport(const char* appName);

// At start-up: when an earlier crash left a report, asks the user (a Yes/No box
// captioned with the application name, utCrashPromptText) whether to keep it. Yes
// renames it to "<name> <date> <time>.dmp" beside it, which the next start no longer
// offers, and says where it is ("Saved dump file to '%s'"); any other answer deletes
// it. Returns 1 when a report was kept, else 0.
int utOfferPendingCrashReport();

// The texts of the crash dialogs, for an application that shows its own.
std::string utCrashSupportAddress();  // the string-table text, or a built-in one
std::string utCrashPromptText(const std::string& supportAddress);
std::string utCrashSavedText(const std::string& path);
std::string utCrashCreateFailedText(const std::string& path, int error);
std::string utCrashSaveFailedText(const std::string& path, int error);
