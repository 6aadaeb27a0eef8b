#pragma once
// Writing a file the user owns without ever leaving it half-written.
//
// The new content goes into a temporary file in the same folder (so that the
// rename below never crosses file systems); Commit flushes it to the disk and
// renames it over the target in one step. Until then the old file stays as it
// was, and a save that fails at any point, or is abandoned, removes the
// temporary and leaves the old file untouched.
//
// The new file keeps the permissions of the file it replaces; a new file gets
// the usual 0666 less the umask. A target that is a symbolic link is followed,
// so the link stays and the file it names is replaced. A target the user may
// not write (stIsReadOnlyFile) is never replaced, although the rename would be
// allowed wherever the folder is writable.
//
// The temporary is ".<name>.tmp-<pid>-XXXXXX" beside the target. A writer that
// was killed before its rename leaves one behind: Begin removes the ones of its
// target that belong to the user and carry the id of a process that is gone,
// and nothing else.
//
// One writer per target at a time; an stAtomicFile is used by one thread.
#include <cstdio>
#include <string>
#include <string_view>

class stAtomicFile {
public:
    stAtomicFile() = default;
    ~stAtomicFile();  // abandons a temporary that was not committed
    stAtomicFile(const stAtomicFile&) = delete;
    stAtomicFile& operator=(const stAtomicFile&) = delete;

    // Creates the temporary file beside `path`. False, with `error` set, when the
    // folder cannot take it, the target is not a regular file or is read-only.
    bool Begin(const std::string& path, std::string& error);

    // The temporary file, open for binary writing; null before Begin and after
    // Commit or Abandon. Write errors are caught by Commit.
    std::FILE* File() const { return file_; }

    // Flushes the temporary to the disk and renames it over the target. False,
    // with `error` set, when anything failed; the target is then unchanged and
    // the temporary removed.
    bool Commit(std::string& error);

    // Commit in two halves, for a set of files that must all be replaced or none:
    // Finish flushes and closes the temporary, keeping it (false, with `error`
    // set and the temporary removed, when a write failed); Rename then puts the
    // finished temporary over the target. Abandon still removes a finished one.
    bool Finish(std::string& error);
    bool Rename(std::string& error);

    // Removes the temporary; the target stays as it was.
    void Abandon();

    // The file that Commit replaces (the target of a symbolic link), and the
    // temporary while it exists.
    const std::string& TargetPath() const { return target_; }
    const std::string& TempPath() const { return temp_; }

private:
    std::FILE* file_ = nullptr;
    std::string target_;
    std::string temp_;
};

// True when `path` names an existing file the user may not write: its mode
// bits deny the class the user falls in (owner, group, others), as they would
// deny a plain write, and also for root, to whom the system denies nothing;
// or the system refuses writing it (a read-only file system, an access list).
bool stIsReadOnlyFile(const std::string& path);

// Writes `bytes` to `path` through an stAtomicFile.
bool stWriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error);
