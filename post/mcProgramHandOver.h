#pragma once
// Handing a written machine file to outside programs and after-output scripts
// named by a post-processor definition: the saver's device and program outputs.
//
// The saver (mcToolpathSaver) calls these with its own OutputToFile bound as
// `write`; each function decides where the post-processor writes (the chosen path,
// or a private temporary file) and calls `write` with that path exactly once, or
// not at all when it refuses before writing.
//
//     auto write = [&](const std::string& path) { return OutputToFile(path, entry, visibleOnly, record); };
//     bool deviceOff = false;
//     ok = mcSendToMachineProgram(path, entry->path, def.DirectOutput, write, deviceOff);   // DIRECT_OUTPUT
//     if (deviceOff) { clear the output-to-device flag, uncheck 1507, UpdateControls(); }
//     ok = mcOutputToFileViaProgram(path, entry->path, def.RunExeAfter, write);            // RUN_EXE_AFTER
//     mcRunScriptAfter(entry->path, def.RunScriptAfter);                                   // RUN_SCRIPT_AFTER
//
// Every failure is shown in the message box (the texts below) and answers false;
// the saver then shows its own 535 as usual.
//
// What keeps these programs safe:
//  - A command file or script is a plain file name inside the definition's folder:
//    no '/' or '\', not "." or "..", and its canonical path must lie in the
//    canonical folder (a symbolic link out of the folder is refused).
//  - A command file holds the program on its first line (at most 254 characters)
//    and the argument pattern on its second, both trimmed of spaces, tabs, CR and
//    LF. The program is started from an argument vector, never through a shell: the
//    pattern is split at blanks into arguments (double quotes group and are
//    dropped), then %s (DIRECT_OUTPUT) or %1 and %2 (RUN_EXE_AFTER) are replaced
//    inside each argument, so a path with spaces, quotes or ';' stays one argument.
//    A bare program name is looked up on PATH; a relative path is taken from the
//    definition's folder, which is also the working folder.
//  - Before a definition's program or script first runs, the user confirms it
//    (utAppShell::ConfirmOutsideCode names the program and the argument pattern,
//    or the script file). A Yes is kept in the profile (section
//    kProgramTrustSection, luaTrustSections.h) under the SHA-256 of the
//    definition, that file and the program it starts, so
//    an edited definition or file, or a replaced program, asks again. Headless,
//    or when the user says No: not run, with a message;
//    where the post-processor writes the chosen file itself (DIRECT_OUTPUT, and
//    RUN_EXE_AFTER without %2) that file is still written and the answer is the
//    write's, with %2 nothing is written and the answer is false. A No is not
//    kept: the next output asks again.
//  - RUN_EXE_AFTER waits at most `timeoutMs` (60 s) while a progress bar with Cancel
//    is pumped. With %2 the post-processor writes into a private temporary folder,
//    the program must create %2 there, and a time-out, Cancel or failing exit
//    status stops the program and copies nothing; the copy over the chosen path
//    goes through stAtomicFile. Without %2 the program is left running after the
//    wait (it may be a viewer or sender that stays open). Temporaries are always
//    removed.
//  - DIRECT_OUTPUT programs are started and not waited for.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Writes the toolpaths through the post-processor to the path; true on success.
using mcWriteOutput = std::function<bool(const std::string& path)>;

inline constexpr int kProgramWaitMs = 60000;
inline constexpr std::size_t kCommandFileMaxLine = 254;

// DIRECT_OUTPUT, with the output-to-device option on. `definitionPath` is the
// definition's file, `directOutput` its DIRECT_OUTPUT text ("description|target").
// A target with "Mach" goes to the machine-control program (mcMachineControlDriver);
// a target without "|" is an unknown machine; otherwise the target names a command
// file whose program is started (not waited for) with %s = `path`.
// `turnDeviceOutputOff` is set when the saver must switch its output-to-device
// option off (an unconnected machine-control program, an unknown machine).
bool mcSendToMachineProgram(const std::string& path, const std::string& definitionPath,
                            const std::string& directOutput, const mcWriteOutput& write, bool& turnDeviceOutputOff);

// RUN_EXE_AFTER ("description|command file"): writes, runs the program with %1 =
// the file written and %2 = the file the program must write, waits, and with %2
// copies that file over `path`.
bool mcOutputToFileViaProgram(const std::string& path, const std::string& definitionPath,
                              const std::string& runExeAfter, const mcWriteOutput& write,
                              int timeoutMs = kProgramWaitMs);

// RUN_SCRIPT_AFTER: runs the script file `scriptName` of the definition's folder
// with a fresh engine and the full library profile (after confirmation). The
// script sees the post-processor parameter list as it stands. True when it ran.
bool mcRunScriptAfter(const std::string& definitionPath, const std::string& scriptName);

// ---------------------------------------------------------------------------
// The pieces, for tests and for other callers of command files.

// The checked path of a file named by a definition: false (with a message naming
// it) unless `name` is a plain file name in the definition's folder.
bool mcResolveDefinitionFile(const std::string& definitionPath, const std::string& name, std::string& path);

struct mcCommandFile {
    std::string program;   // first line, trimmed
    std::string pattern;   // second line, trimmed
    std::string bytes;     // the whole file as read (what the confirmation covers)
};
// Reads a command file; `required` is "%s" or "%1". Shows the read or format
// message and answers false on failure.
bool mcReadCommandFile(const std::string& path, const char* required, mcCommandFile& out);

// Splits an argument pattern at blanks; double quotes group and are dropped.
std::vector<std::string> mcSplitArguments(const std::string& pattern);
// Replaces %s, %1 and %2 inside one argument in a single pass (a replacement is
// never scanned again); an empty value leaves that marker as it is.
std::string mcSubstituteArgument(const std::string& argument, const std::string& s, const std::string& one,
                                 const std::string& two);

// Asks before the first run of a definition's program or script; true when it may
// run. `fileBytes` are the command file's or script's bytes about to be used;
// `what` is shown to the user; `programHash` (the SHA-256 of the program a
// command file starts, empty for a script) is part of what a Yes covers. A refusal
// (headless: always, unless kept from an earlier Yes) shows that the program was
// not run.
bool mcConfirmDefinitionProgram(const std::string& definitionPath, std::string_view fileBytes,
                                const std::string& what, const std::string& programHash = {});
