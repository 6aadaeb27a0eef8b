#pragma once
// Running an outside program: a machine-control program, a converter, a gadget's
// helper.
//
//     psCommand cmd;
//     cmd.argv = {"cp", "/tmp/a b", "/tmp/c"};     // argv[0]: bare name searched on PATH
//     cmd.workingFolder = "/home/u/PostP";
//     psProcess p;
//     std::string error;
//     if (!p.Start(cmd, error)) ...                 // error: why it could not start
//     psWaitResult r = p.Wait(60000, [&] { return !bar.IsCancelled(); });
//     if (r != psWaitResult::Exited) p.Stop();      // timed out or cancelled
//     else if (p.ExitCode() != 0) ...
//
// A program is always started from an argument vector with posix_spawn, never
// through a shell: no argument is ever split, globbed or interpreted again, so a
// path with spaces, quotes or ';' reaches the program as the one argument it was.
// argv[0] without a '/' is looked up on PATH; with a '/' it is a path, relative
// ones taken from the working folder. The child runs in a process group of its
// own (so Stop also reaches the programs it started), with standard input from
// /dev/null unless told otherwise, and inherits no descriptor beyond 0, 1 and 2.
//
// A psProcess that still runs a child when destroyed leaves the child running and
// reaps it in the background (a machine-control program stays open after the
// save); call Stop first to end it. One thread uses a psProcess.
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

struct psCommand {
    std::vector<std::string> argv;         // argv[0] is the program; must not be empty
    std::string workingFolder;             // empty: the caller's
    std::string stdinPath;                 // empty: /dev/null
    std::string stdoutPath;                // empty: inherited; else created/truncated
    std::string stderrPath;                // empty: inherited; else created/truncated
    std::vector<std::string> environment;  // "NAME=value" entries added to (or replacing in) ours
};

enum class psWaitResult {
    Exited,     // the program ended by itself (ExitCode tells how)
    TimedOut,   // still running when the time was up
    Cancelled,  // the poll callback answered false; still running
    NotStarted, // nothing to wait for
};

class psProcess {
public:
    psProcess() = default;
    ~psProcess();
    psProcess(const psProcess&) = delete;
    psProcess& operator=(const psProcess&) = delete;

    // Starts the program. False, with `error` a readable reason ("No such file or
    // directory: frob"), when it could not be started: a missing program, a
    // working folder that does not exist, an empty argv.
    bool Start(const psCommand& command, std::string& error);

    // Waits up to `timeoutMs` (negative: no limit) for the program to end, calling
    // `poll` about every `pollMs` milliseconds meanwhile (the progress pump). A
    // `poll` answering false ends the wait with Cancelled. The program is not
    // stopped here: the caller decides (Stop, or let it run).
    psWaitResult Wait(int timeoutMs, const std::function<bool()>& poll = {}, int pollMs = 50);

    // Ends the program and everything in its process group: SIGTERM, then SIGKILL
    // after `graceMs` when it is still there; reaps it. Nothing when not running.
    void Stop(int graceMs = 1000);

    bool IsRunning() const { return pid_ > 0 && !exited_; }
    pid_t Pid() const { return pid_; }
    // After Exited: the exit status (0..255), or -signal when a signal ended it.
    int ExitCode() const { return exitCode_; }

private:
    bool Reap(bool block);

    pid_t pid_ = -1;
    bool exited_ = false;
    int exitCode_ = -1;
};

// Starts a program and leaves it running on its own (reaped in the background);
// for programs the user works with after the save. False with `error` as Start.
bool psStartDetached(const psCommand& command, std::string& error);
