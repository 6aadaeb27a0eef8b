#include "psProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// The environment of the child: ours with the command's entries added, an entry
// of the same name replaced.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    for (const std::string& x : extra) {
        const std::size_t eq = x.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        const std::string key = x.substr(0, eq + 1);
        bool replaced = false;
        for (std::string& y : env)
            if (y.compare(0, key.size(), key) == 0) {
                y = x;
                replaced = true;
            }
        if (!replaced) env.push_back(x);
    }
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    p.reserve(strings.size() + 1);
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

class FileActions {
public:
    FileActions() { ok_ = posix_spawn_file_actions_init(&fa_) == 0; }
    ~FileActions() {
        if (ok_) posix_spawn_file_actions_destroy(&fa_);
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &fa_; }
    bool ok_;

private:
    posix_spawn_file_actions_t fa_;
};

class Attributes {
public:
    Attributes() { ok_ = posix_spawnattr_init(&a_) == 0; }
    ~Attributes() {
        if (ok_) posix_spawnattr_destroy(&a_);
    }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    posix_spawnattr_t* Get() { return &a_; }
    bool ok_;

private:
    posix_spawnattr_t a_;
};

// posix_spawn reports a failing chdir or open of the child only through its
// result, and a bad working folder would read as a missing program: check it here
// for a clear message.
bool CheckFolder(const std::string& folder, std::string& error) {
    if (folder.empty()) return true;
    if (::access(folder.c_str(), X_OK) == 0) return true;
    error = std::string(std::strerror(errno)) + ": " + folder;
    return false;
}

pid_t Spawn(const psCommand& command, std::string& error) {
    if (command.argv.empty() || command.argv[0].empty()) {
        error = "No program to run";
        return -1;
    }
    if (!CheckFolder(command.workingFolder, error)) return -1;
    FileActions fa;
    Attributes attr;
    if (!fa.ok_ || !attr.ok_) {
        error = "Out of memory";
        return -1;
    }
    int rc = posix_spawn_file_actions_addopen(fa.Get(), 0,
                                              command.stdinPath.empty() ? "/dev/null" : command.stdinPath.c_str(),
                                              O_RDONLY, 0);
    if (rc == 0 && !command.stdoutPath.empty())
        rc = posix_spawn_file_actions_addopen(fa.Get(), 1, command.stdoutPath.c_str(),
                                              O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (rc == 0 && !command.stderrPath.empty())
        rc = posix_spawn_file_actions_addopen(fa.Get(), 2, command.stderrPath.c_str(),
                                              O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // The child keeps no descriptor of ours (sockets, the files being saved).
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(fa.Get(), 3);
    if (rc == 0 && !command.workingFolder.empty())
        rc = posix_spawn_file_actions_addchdir_np(fa.Get(), command.workingFolder.c_str());
    // A process group of its own, so that Stop reaches what the program starts;
    // default signal handling, whatever the program's own handlers are.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    if (rc == 0) rc = posix_spawnattr_setflags(attr.Get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                                               POSIX_SPAWN_SETSIGMASK);
    if (rc == 0) rc = posix_spawnattr_setpgroup(attr.Get(), 0);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(attr.Get(), &all);
    if (rc == 0) rc = posix_spawnattr_setsigmask(attr.Get(), &none);
    if (rc != 0) {
        error = std::strerror(rc);
        return -1;
    }
    std::vector<std::string> args = command.argv;
    std::vector<std::string> env = ChildEnvironment(command.environment);
    std::vector<char*> argp = Pointers(args), envp = Pointers(env);
    pid_t pid = -1;
    rc = posix_spawnp(&pid, argp[0], fa.Get(), attr.Get(), argp.data(), envp.data());
    if (rc != 0) {
        error = std::string(std::strerror(rc)) + ": " + command.argv[0];
        return -1;
    }
    return pid;
}

void ReapInBackground(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

psProcess::~psProcess() {
    if (IsRunning()) ReapInBackground(pid_);
}

bool psProcess::Start(const psCommand& command, std::string& error) {
    if (IsRunning()) {
        error = "A program is already running";
        return false;
    }
    pid_ = Spawn(command, error);
    exited_ = false;
    exitCode_ = -1;
    return pid_ > 0;
}

bool psProcess::Reap(bool block) {
    if (!IsRunning()) return true;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    exited_ = true;
    if (r < 0)
        exitCode_ = -1;  // already reaped elsewhere: nothing more to learn
    else if (WIFEXITED(status))
        exitCode_ = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        exitCode_ = -WTERMSIG(status);
    return true;
}

psWaitResult psProcess::Wait(int timeoutMs, const std::function<bool()>& poll, int pollMs) {
    if (pid_ <= 0) return psWaitResult::NotStarted;
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const auto pollEvery = std::chrono::milliseconds(pollMs > 0 ? pollMs : 50);
    auto nextPoll = start;
    for (;;) {
        if (Reap(false)) return psWaitResult::Exited;
        const auto now = clock::now();
        if (timeoutMs >= 0 && now - start >= std::chrono::milliseconds(timeoutMs)) return psWaitResult::TimedOut;
        if (poll && now >= nextPoll) {
            if (!poll()) return psWaitResult::Cancelled;
            nextPoll = now + pollEvery;
        }
        // Short sleeps: a quick program is seen ending at once, and the poll still
        // runs often enough to keep a progress bar alive.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void psProcess::Stop(int graceMs) {
    if (!IsRunning()) return;
    ::kill(-pid_, SIGTERM);
    ::kill(pid_, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    while (std::chrono::steady_clock::now() < end) {
        if (Reap(false)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Whatever of the group is left (the program itself, or what it started and
    // that ignored SIGTERM) goes now.
    ::kill(-pid_, SIGKILL);
    if (!exited_) {
        ::kill(pid_, SIGKILL);
        Reap(true);
    }
}

bool psStartDetached(const psCommand& command, std::string& error) {
    const pid_t pid = Spawn(command, error);
    if (pid <= 0) return false;
    ReapInBackground(pid);
    return true;
}
