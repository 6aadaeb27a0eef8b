/*
 * Carries out the three hand-overs a definition can ask for: sending to a machine, running a
 * converter after the output, and running a script. The two program routes share one path: the
 * text after the "|" is resolved to a file beside the definition, read into a program and an
 * argument pattern, confirmed by the user, and only then is the post-processor's write callback
 * called and the program started. The script route resolves, reads and confirms in the same way
 * but runs the text in its own engine. The helpers show their own messages, so a false answer from
 * them is simply passed on.
 */
#include "mcProgramHandOver.h"

#include "CorvaneScriptInterface.h"
#include "lbRun.h"
#include "luaClipboardScript.h"
#include "luaScriptEngine.h"
#include "luaTrustSections.h"
#include "mcMachineControlDriver.h"
#include "psChecksum.h"
#include "psProcess.h"
#include "psTempFolder.h"
#include "stAtomicFile.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utProgressBar.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A command file is two short lines; anything much larger is not one.
constexpr std::size_t kCommandFileMaxBytes = 64 * 1024;
// After-scripts are read whole into memory, as every script is.
constexpr std::size_t kScriptMaxBytes = 16 * 1024 * 1024;
// How long a stopped program gets to end before it is killed.
constexpr int kStopGraceMs = 1000;

// Cuts the path at its last slash: "/posts/mill.pp" gives "/posts", "/mill.pp" gives "/", and a
// bare "mill.pp" gives ".", so the result can always be joined with "/" and a name.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : path.substr(0, slash));
}

// The dot is part of the answer: "/jobs/part.tap" gives ".tap". A dot before the last slash
// belongs to a folder, so "/jobs.v2/part" gives an empty text.
std::string ExtensionOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot);
}

std::string Trim(const std::string& s) {
    const char* const blanks = " \t\r\n";
    const std::size_t b = s.find_first_not_of(blanks);
    // Text made only of blanks ends here; past this point the search from the end must find a
    // character, so the length below cannot wrap.
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

// A program line may quote a path with blanks, as it would on a command line.
std::string Unquote(const std::string& s) {
    // The length test keeps a lone quote, which is both first and last character, from counting as
    // a pair.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

// True does not mean complete: an oversized file answers true with tooLarge set and only a leading
// part in bytes, so that the caller can tell "too large" from "cannot be read".
bool ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& bytes, bool& tooLarge) {
    tooLarge = false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) return false;
    struct stat st;
    // The kind is asked of the open handle, so it describes the file that is read below. A folder
    // is refused here.
    if (::fstat(::fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    bytes.clear();
    char buf[8192];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
        // Tested before appending, so bytes never grows beyond maxBytes.
        if (bytes.size() + n > maxBytes) {
            tooLarge = true;
            return true;
        }
        bytes.append(buf, n);
    }
    // fread answers 0 at the end and on an error alike; only ferror tells a whole file from a
    // broken read.
    return !std::ferror(f.get());
}

// The file the program line starts, found as the spawn finds it: a name with a
// "/" from the definition's folder (the working folder), a bare name along PATH.
// Empty when there is none.
std::string LocateProgram(const std::string& program, const std::string& definitionPath) {
    const std::string name = Unquote(program);
    const std::string folder = FolderOf(definitionPath);
    auto runnable = [](const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
    };
    // A name with a slash is returned without a look at the disk; when nothing is there, hashing
    // it fails and ProgramSha256 answers "none".
    if (name.find('/') != std::string::npos) return name.front() == '/' ? name : folder + "/" + name;
    const char* env = std::getenv("PATH");
    const std::string path = env ? env : "/bin:/usr/bin";
    // The bound is inclusive so that an empty last entry is seen: for "/bin:" the second round
    // starts at 5, the length, and yields an empty folder. After the last entry start is the
    // length plus one, which ends the loop.
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        // An empty PATH entry means the working folder. Like other relative entries it is then
        // taken from the definition's folder, because the program is started there.
        if (dir.empty()) dir = ".";
        if (dir.front() != '/') dir = folder + "/" + dir;
        if (runnable(dir + "/" + name)) return dir + "/" + name;
        start = end + 1;
    }
    return {};
}

// What a confirmation of the program covers besides the definition and the
// command file: the program's own bytes, so a program replaced after the Yes
// asks again. A program that cannot be found (it will not start) has none.
std::string ProgramSha256(const mcCommandFile& command, const std::string& definitionPath) {
    const std::string file = LocateProgram(command.program, definitionPath);
    std::string hex;
    // "none" is deliberately not empty: it still goes into the confirmation key, so a Yes given
    // while the program was missing no longer fits once the program can be found and hashed.
    if (file.empty() || !psFileSha256(file, hex)) return "none";
    return hex;
}

void ShowFormatError(const std::string& path) {
    ShowMessageBox("File with command arguments for machine has incorrect format\n\n" + path + "\n");
}

void ShowStartFailure(const std::string& program) {
    ShowMessageBox("Failed to execute program\n\n" + program + "\n");
}

// The command file named after the first "|" of a definition's text, checked,
// read and confirmed. False (with its message shown) when the program must not run.
struct PreparedProgram {
    std::string commandFilePath;
    mcCommandFile command;
};

bool PrepareProgram(const std::string& definitionPath, const std::string& name, const char* required,
                    PreparedProgram& out) {
    // The resolver and the reader each show their own message, so callers return without adding
    // one.
    if (!mcResolveDefinitionFile(definitionPath, name, out.commandFilePath)) return false;
    return mcReadCommandFile(out.commandFilePath, required, out.command);
}

// The pattern is split before the values go in, so a path with blanks stays one argument: -i "%1"
// with /jobs/my part.tap gives -i and /jobs/my part.tap. Element 0 is the program without its
// quotes.
std::vector<std::string> BuildArgv(const mcCommandFile& command, const std::string& s, const std::string& one,
                                   const std::string& two) {
    std::vector<std::string> argv{Unquote(command.program)};
    for (const std::string& a : mcSplitArguments(command.pattern)) argv.push_back(mcSubstituteArgument(a, s, one, two));
    return argv;
}

// The pattern is shown with its markers unfilled, so the question reads the same whichever output
// file is chosen.
std::string DescribeProgram(const mcCommandFile& command) {
    return "Program: " + Unquote(command.program) + "\nArguments: " + command.pattern;
}

// Copies the program's output over the chosen file without ever leaving it half
// written.
bool CopyOver(const std::string& from, const std::string& to) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(from.c_str(), "rb"), &std::fclose);
    if (!in) return false;
    stAtomicFile out;
    std::string error;
    if (!out.Begin(to, error)) return false;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in.get())) > 0)
        if (std::fwrite(buf, 1, n, out.File()) != n) {
            out.Abandon();
            return false;
        }
    // A read error ends the loop just as the end of the file does. Without this test a shortened
    // copy would be committed over the chosen file.
    if (std::ferror(in.get())) {
        out.Abandon();
        return false;
    }
    return out.Commit(error);
}

// stat follows links, so a link to a regular file counts; a missing path or a folder does not.
bool IsRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool mcResolveDefinitionFile(const std::string& definitionPath, const std::string& name, std::string& path) {
    const std::string folder = FolderOf(definitionPath);
    // The explicit length 3 takes the NUL into the set of refused characters; as a plain literal
    // the text would end before it.
    const bool plain = !name.empty() && name != "." && name != ".." &&
                       name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
    // A name that is not plain never reaches the file system, and path is then left as the caller
    // passed it.
    bool inside = plain;
    if (plain) {
        path = folder + "/" + name;
        std::error_code ec1, ec2;
        const fs::path canonicalFolder = fs::canonical(folder, ec1);
        // A file that does not exist is left to the reader, which says so; one that
        // exists must really lie in the folder, not behind a link out of it.
        if (fs::exists(fs::symlink_status(path, ec2))) {
            // The status above does not follow links, so a dangling link counts as existing. It
            // fails to resolve here, sets ec2 and is refused. Both sides are canonical, so a
            // definition folder that is itself reached through a link still matches.
            const fs::path canonicalFile = fs::canonical(path, ec2);
            inside = !ec1 && !ec2 && canonicalFile.parent_path() == canonicalFolder;
        }
    }
    if (!inside)
        ShowMessageBox("A post processor can only run files from its own folder\n\n" + name + "\n\nin\n\n" + folder +
                       "\n");
    return inside;
}

bool mcReadCommandFile(const std::string& path, const char* required, mcCommandFile& out) {
    std::string bytes;
    bool tooLarge = false;
    if (!ReadWholeFile(path, kCommandFileMaxBytes, bytes, tooLarge)) {
        ShowMessageBox("Failed to open file with command arguments for machine\n\n" + path + "\n");
        return false;
    }
    const std::size_t end1 = bytes.find('\n');
    std::string line1 = bytes.substr(0, end1);
    // The CR is dropped before the length is checked, so a CRLF file may use the full 254
    // characters as well.
    if (!line1.empty() && line1.back() == '\r') line1.pop_back();
    std::string line2;
    // For "send.sh\n-f %s\n" the line ends are at 7 and 13, so 13 - 7 - 1 = 5 characters, "-f %s",
    // are taken. Without a second line end the count becomes huge and substr stops at the end of
    // the text.
    if (end1 != std::string::npos) line2 = bytes.substr(end1 + 1, bytes.find('\n', end1 + 1) - end1 - 1);
    // The program's line has a fixed size; a longer one would otherwise spill
    // into the argument line.
    const std::string program = Trim(line1), pattern = Trim(line2);
    // The length is measured on the untrimmed line, so blanks around the program count towards the
    // limit. A pattern without the required marker is refused, since the program would never be
    // told which file to use.
    if (tooLarge || bytes.find('\0') != std::string::npos || line1.size() > kCommandFileMaxLine || program.empty() ||
        pattern.empty() || pattern.find(required) == std::string::npos) {
        ShowFormatError(path);
        return false;
    }
    // The result is filled only after every check has passed, so a failure leaves the caller's
    // record untouched.
    out.program = program;
    out.pattern = pattern;
    out.bytes = std::move(bytes);
    return true;
}

// Quotes may also start inside an argument: --out="a b" "" gives two arguments, --out=a b and an
// empty one.
std::vector<std::string> mcSplitArguments(const std::string& pattern) {
    std::vector<std::string> args;
    std::string current;
    bool inToken = false, quoted = false;
    for (char c : pattern) {
        if (c == '"') {
            quoted = !quoted;
            inToken = true;  // "" is an empty argument
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inToken) args.push_back(std::move(current));
            // A moved-from string has no defined content, so it must be cleared before the next
            // argument is collected.
            current.clear();
            inToken = false;
        } else {
            current += c;
            inToken = true;
        }
    }
    // The last argument has no blank after it and is added here. With an unclosed quote it holds
    // the whole rest of the pattern.
    if (inToken) args.push_back(std::move(current));
    return args;
}

std::string mcSubstituteArgument(const std::string& argument, const std::string& s, const std::string& one,
                                 const std::string& two) {
    std::string out;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        // A "%" at the very end has no marker letter after it and is copied as it is.
        if (argument[i] == '%' && i + 1 < argument.size()) {
            const char k = argument[i + 1];
            const std::string* value = k == 's' ? &s : k == '1' ? &one : k == '2' ? &two : nullptr;
            // Unknown markers and empty values fall through, and the "%" is copied literally.
            // Values go straight to out: %1.bak with /t/a%2.tap gives /t/a%2.tap.bak, and the %2
            // in the path stays.
            if (value && !value->empty()) {
                out += *value;
                ++i;
                continue;
            }
        }
        out += argument[i];
    }
    return out;
}

bool mcConfirmDefinitionProgram(const std::string& definitionPath, std::string_view fileBytes,
                                const std::string& what, const std::string& programHash) {
    std::string definitionHash;
    bool trusted = false;
    std::string key;
    // When the definition cannot be read for hashing there is no key to look up or store, so the
    // user is not asked and the answer is a refusal.
    if (psFileSha256(definitionPath, definitionHash)) {
        key = psSha256(definitionHash + ":" + psSha256(fileBytes));
        // A script passes no program hash and keeps the two-part key; a command file adds a third
        // part, so a change in any one part leads to a different key.
        if (!programHash.empty()) key = psSha256(key + ":" + programHash);
        trusted = GetProfileInt(kProgramTrustSection, key, 0) == 1;
        if (!trusted && GetAppShell().ConfirmOutsideCode(what, "the post processor " + definitionPath)) {
            WriteProfileInt(kProgramTrustSection, key, 1);
            trusted = true;
        }
    }
    if (!trusted)
        ShowMessageBox("Not run: running it was not confirmed for the post processor\n\n" + definitionPath +
                       "\n\n" + what + "\n");
    return trusted;
}

bool mcSendToMachineProgram(const std::string& path, const std::string& definitionPath,
                            const std::string& directOutput, const mcWriteOutput& write, bool& turnDeviceOutputOff) {
    // Set first, so that each early return leaves a defined answer for the caller.
    turnDeviceOutputOff = false;
    if (path.empty() || directOutput.empty()) {
        ShowMessageBox("Invalid arguments for SendToolpathToMachine()");
        return false;
    }
    const std::size_t bar = directOutput.find('|');
    const std::string target = bar == std::string::npos ? directOutput : directOutput.substr(bar + 1);
    // Looked for before the missing "|" is reported, so a text that is only a machine-control name
    // is still accepted.
    if (target.find("Mach") != std::string::npos) {
        std::unique_ptr<mcMachineControlDriver> driver = CreateMachineControlDriver(target);
        if (driver->IsConnected()) {
            // The program's current file is closed before the post-processor writes, and the new
            // one is loaded only after a successful write.
            driver->CloseCurrentFile();
            const bool ok = write(path);
            if (ok) driver->LoadFile(path);
            return ok;
        }
        ShowMessageBoxId(536);
        const bool ok = write(path);
        turnDeviceOutputOff = true;
        return ok;
    }
    if (bar == std::string::npos) {
        ShowMessageBox("Cant output to unknown machine\n" + directOutput);
        turnDeviceOutputOff = true;
        return false;
    }
    PreparedProgram p;
    // Resolving, reading and confirming all come before the write, so a bad command file refuses
    // the output before the chosen file is touched.
    if (!PrepareProgram(definitionPath, target, "%s", p)) return false;
    const std::vector<std::string> argv = BuildArgv(p.command, path, {}, {});
    const bool allowed = mcConfirmDefinitionProgram(definitionPath, p.command.bytes, DescribeProgram(p.command),
                                                    ProgramSha256(p.command, definitionPath));
    // The chosen file is the output itself: it is written even when its program
    // may not run.
    if (!write(path)) return false;
    if (!allowed) return true;
    psCommand cmd;
    cmd.argv = argv;
    cmd.workingFolder = FolderOf(definitionPath);
    std::string error;
    // By now the output is written. A failed start answers false but leaves the file in place.
    if (!psStartDetached(cmd, error)) {
        ShowStartFailure(p.command.program);
        return false;
    }
    return true;
}

bool mcOutputToFileViaProgram(const std::string& path, const std::string& definitionPath,
                              const std::string& runExeAfter, const mcWriteOutput& write, int timeoutMs) {
    if (path.empty() || runExeAfter.empty()) {
        ShowMessageBox("Invalid arguments for OutputToFileViaExe()");
        return false;
    }
    const std::size_t bar = runExeAfter.find('|');
    if (bar == std::string::npos) {
        ShowMessageBox("Invalid format for RUN_EXE_AFTER statement - no | after description");
        return false;
    }
    PreparedProgram p;
    if (!PrepareProgram(definitionPath, runExeAfter.substr(bar + 1), "%1", p)) return false;
    // This flag decides the rest: with %2 the program's file is the result, without it the chosen
    // file is written directly.
    const bool viaSecondFile = p.command.pattern.find("%2") != std::string::npos;
    const bool allowed = mcConfirmDefinitionProgram(definitionPath, p.command.bytes, DescribeProgram(p.command),
                                                    ProgramSha256(p.command, definitionPath));
    if (!allowed) return viaSecondFile ? false : write(path);

    // With %2 the program's output is the result: the post-processor writes into a
    // private folder and the program must create %2 there.
    std::unique_ptr<psTempFolder> temp;
    // Without %2, first stays the chosen path and second stays empty, so no temporary folder is
    // made.
    std::string first = path, second;
    if (viaSecondFile) {
        temp = std::make_unique<psTempFolder>("tapercut-pp");
        const std::string ext = ExtensionOf(path);
        if (!temp->MakeFile("pp", ext, first) || !temp->MakeName("pp", ext, second)) {
            ShowMessageBox("Failed to create a temporary file for the program's output\n\n" + path + "\n");
            return false;
        }
    }
    if (!write(first)) return false;

    psCommand cmd;
    // The empty first value leaves a %s in this kind of pattern as literal text.
    cmd.argv = BuildArgv(p.command, {}, first, second);
    cmd.workingFolder = FolderOf(definitionPath);
    psProcess process;
    std::string error;
    if (!process.Start(cmd, error)) {
        ShowStartFailure(p.command.program);
        return false;
    }
    psWaitResult waited;
    {
        uiProgressBar progress("Waiting for " + Unquote(p.command.program), true, true);
        // The callback keeps the window alive while waiting; its false answer on Cancel ends the
        // wait early.
        waited = process.Wait(timeoutMs, [&] {
            progress.Step();
            progress.PumpMessages();
            return !progress.IsCancelled();
        });
    }
    // Without %2 the program works on the chosen file on its own time (it may stay
    // open); the wait only gave it a head start.
    if (!viaSecondFile) return true;
    // Only a time-out is reported here, as a Cancel was the user's own choice. In both cases the
    // program is stopped first, and the temporary folder is released on return.
    if (waited != psWaitResult::Exited) {
        process.Stop(kStopGraceMs);
        if (waited == psWaitResult::TimedOut)
            ShowMessageBox("The program did not finish in time and was stopped; its output was not used\n\n" +
                           p.command.program + "\n");
        return false;
    }
    if (process.ExitCode() != 0) {
        ShowMessageBox("The program failed (exit status " + std::to_string(process.ExitCode()) +
                       "); its output was not used\n\n" + p.command.program + "\n");
        return false;
    }
    // A zero exit status alone is not enough: the program must also have left a regular file under
    // the second name.
    if (!IsRegularFile(second)) {
        ShowMessageBox("Failed to read ouptut from program in file\n\n" + second + "\n");
        return false;
    }
    if (!CopyOver(second, path)) {
        ShowMessageBox("Failed to copy output from program\n" + p.command.program + "\nin file\n\n" + second +
                       "\nto\n" + path + "\n");
        return false;
    }
    return true;
}

bool mcRunScriptAfter(const std::string& definitionPath, const std::string& scriptName) {
    std::string path;
    if (!mcResolveDefinitionFile(definitionPath, scriptName, path)) return false;
    std::string text;
    if (!lbReadScriptFile(path, text, kScriptMaxBytes)) {
        ShowMessageBox("cannot open " + path, kScriptMessageType);
        return false;
    }
    if (!mcConfirmDefinitionProgram(definitionPath, text, "Script: " + path + "\n\n" + ScriptPreview(text)))
        return false;
    // The interface is declared before the engine, so the engine, which is bound to it, is
    // destroyed first.
    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
    if (!engine.OpenScriptEngine(lbProfile::Full)) return false;
    engine.BindScriptInterface(&scriptInterface);
    // The bytes that were confirmed are the bytes that run.
    engine.RunScriptText(text, "@" + path, ScriptFolderOf(path));
    engine.CloseScriptEngine();
    // True says that the script was handed to the engine; an error inside the script does not
    // change the answer.
    return true;
}
