/*
 * Replaces a file so that its path names either the old content or the complete new one: the bytes
 * go to a temporary in the same folder, are synced to disk, and are then renamed over the target.
 * Calls run Begin, writes to the open stream, Finish, Rename, with Commit doing the last two.
 * file_ is set from Begin to Finish, and temp_ until Rename succeeds; Abandon, also run by the
 * destructor, closes and deletes whatever these still hold. Begin also clears away temporaries of
 * processes that have died.
 */
#include "stAtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cctype>
#include <charconv>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

std::string ErrnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// TempOwnerPid checks for the length UniqueSuffix writes, so both must keep using this constant.
constexpr std::size_t kSuffixLength = 6;

// Six letters that differ between calls and between processes; the file is
// created with O_EXCL, so a clash only costs another try.
std::string UniqueSuffix() {
    static std::atomic<unsigned long long> counter{0};
    unsigned long long x = counter.fetch_add(1) * 0x9E3779B97F4A7C15ull;
    x ^= static_cast<unsigned long long>(::getpid()) << 32;
    x ^= static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string s;
    for (std::size_t i = 0; i < kSuffixLength; ++i) {
        s += letters[x % 62];
        x /= 62;
    }
    return s;
}

// The start of every temporary of `target`; the process id and the suffix follow.
std::string TempPrefix(const std::string& target) { return "." + NameOf(target) + ".tmp-"; }

bool InGroup(gid_t gid) {
    if (gid == ::getegid()) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int read = ::getgroups(count, groups.data());
    for (int i = 0; i < read; ++i)
        if (groups[static_cast<std::size_t>(i)] == gid) return true;
    return false;
}

// One class of bits decides, as in the kernel: the owner of a file of mode 0464 may not write it,
// even though the group bits would allow it.
bool ModeLetsUsWrite(const struct stat& st) {
    if (st.st_uid == ::geteuid()) return (st.st_mode & S_IWUSR) != 0;
    if (InGroup(st.st_gid)) return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

// The process id in a temporary's name ("<pid>-XXXXXX" after the prefix); 0
// when the rest is not of that form.
pid_t TempOwnerPid(std::string_view rest) {
    // "1234-aB3xYz" has its dash at 4 and 11 - 4 - 1 = 6 characters after it, so it yields 1234.
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || rest.size() - dash - 1 != kSuffixLength) return 0;
    for (char c : rest.substr(dash + 1))
        if (!std::isalnum(static_cast<unsigned char>(c))) return 0;
    long pid = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + dash, pid);
    if (ec != std::errc() || end != rest.data() + dash || pid <= 0 || pid != static_cast<pid_t>(pid)) return 0;
    return static_cast<pid_t>(pid);
}

// stIsReadOnlyFile for a file `st` describes.
bool DeniesWriting(const std::string& path, const struct stat& st) {
    // A rename needs rights on the folder only, so without this check a read-only file would be
    // replaced. The mode makes 0444 count even for root, whom faccessat lets through; faccessat
    // adds what the mode does not show, such as a read-only mount.
    return !ModeLetsUsWrite(st) || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

// Signal 0 sends nothing and only looks the process up; EPERM means it exists under another user,
// so only ESRCH counts as gone.
bool ProcessIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Removes the temporaries of `target` that this user's killed writers left.
void RemoveStaleTemporaries(const std::string& folder, const std::string& target) {
    const std::string prefix = TempPrefix(target);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix)) continue;
        const pid_t pid = TempOwnerPid(name.substr(prefix.size()));
        // Our own id is left alone, since another stAtomicFile in this process may be writing the
        // same target.
        if (pid <= 0 || pid == ::getpid() || !ProcessIsGone(pid)) continue;
        const std::string path = folder + "/" + std::string(name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            stale.push_back(path);
    }
    ::closedir(dir);
    // Deleted after the directory is closed, so the listing does not change while it is read.
    for (const std::string& path : stale) ::unlink(path.c_str());
}

// Makes the rename itself durable; a failure here no longer endangers the data.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

stAtomicFile::~stAtomicFile() { Abandon(); }

bool stAtomicFile::Begin(const std::string& path, std::string& error) {
    Abandon();
    if (path.empty()) {
        error = "No file name was given.";
        return false;
    }
    target_ = path;

    // Replace the file a symbolic link names, not the link.
    struct stat st {};
    bool exists = false;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const std::filesystem::path real = std::filesystem::canonical(path, ec);
        if (!ec) target_ = real.string();
    }
    if (::stat(target_.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            error = "\"" + path + "\" is not a regular file.";
            target_.clear();
            return false;
        }
        if (DeniesWriting(target_, st)) {
            error = "\"" + path + "\" is read-only.";
            target_.clear();
            return false;
        }
        exists = true;
    }

    const std::string folder = FolderOf(target_);
    RemoveStaleTemporaries(folder, target_);
    // For "/x/a.txt" and process 1234 this gives "/x/.a.txt.tmp-1234-", the form
    // RemoveStaleTemporaries looks for; staying in the target's folder keeps the rename within one
    // file system.
    const std::string prefix = folder + "/" + TempPrefix(target_) + std::to_string(::getpid()) + "-";
    int fd = -1;
    int lastError = 0;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp_ = prefix + UniqueSuffix();
        fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        lastError = errno;
        if (fd < 0 && lastError != EEXIST) break;
    }
    if (fd < 0) {
        error = "Cannot create a file in \"" + folder + "\": " + ErrnoText(lastError);
        temp_.clear();
        target_.clear();
        return false;
    }
    // Gives the new file the old one's permissions, which st still holds; open's 0666 less the
    // umask stands only for a new target.
    if (exists) (void)::fchmod(fd, st.st_mode & 07777);

    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        // Saved first, as close and unlink may change errno. file_ is null here, so Abandon
        // deletes the temporary but leaves fd to the close.
        lastError = errno;
        ::close(fd);
        Abandon();
        error = "Cannot write \"" + path + "\": " + ErrnoText(lastError);
        return false;
    }
    return true;
}

bool stAtomicFile::Commit(std::string& error) { return Finish(error) && Rename(error); }

bool stAtomicFile::Finish(std::string& error) {
    if (!file_) {
        error = "No file is being written.";
        return false;
    }
    int failure = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_)) failure = errno ? errno : EIO;
    // Must come before the rename: otherwise a crash could leave the new name on data that never
    // reached the disk.
    if (!failure && ::fsync(::fileno(file_)) != 0) failure = errno;
    if (std::fclose(file_) != 0 && !failure) failure = errno ? errno : EIO;
    // fclose ends the stream even when it fails; cleared here so Abandon does not close it twice.
    file_ = nullptr;
    if (failure) {
        error = "Cannot write \"" + target_ + "\": " + ErrnoText(failure);
        Abandon();
        return false;
    }
    return true;
}

bool stAtomicFile::Rename(std::string& error) {
    if (file_ || temp_.empty()) {
        error = "No finished file is waiting.";
        return false;
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        error = "Cannot write \"" + target_ + "\": " + ErrnoText(errno);
        Abandon();
        return false;
    }
    // The temporary's name is gone; clearing it keeps a later Abandon from unlinking it.
    temp_.clear();
    SyncFolder(FolderOf(target_));
    return true;
}

void stAtomicFile::Abandon() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

// Follows symbolic links, and gives false for a path that cannot be looked up, such as a file not
// yet there.
bool stIsReadOnlyFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && DeniesWriting(path, st);
}

bool stWriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
    stAtomicFile file;
    if (!file.Begin(path, error)) return false;
    // The result goes unchecked because Finish sees a failed write through ferror; empty input
    // still yields an empty file.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file.File());
    return file.Commit(error);
}
