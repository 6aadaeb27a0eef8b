/*
 * Reads and writes compound files through libgsf. Opening runs the structural check first and only
 * then hands the same data to libgsf; creating sends libgsf's output into the temporary of an
 * stAtomicFile. A storage handle wraps either a libgsf directory it holds a reference to, when
 * reading, or a node in a tree owned by the file, when writing, so a writing handle must not be
 * used once its file object is gone. Writers share the file's entry count, its first failure and
 * its finished flag. Commit closes the tree from the leaves up and renames only if nothing failed.
 */
#include "stCompoundFile.h"

#include "stAtomicFile.h"
#include "stCompoundCheck.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

std::string ErrnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

void DiscardLibraryMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// Open, OpenBytes and Create call this before they use libgsf; call_once makes concurrent first
// calls wait for the one that runs.
void InitGsf() {
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        // A damaged file is refused by our own checks, and what libgsf still finds
        // wrong in a stream shows as the failing call; its notes to the terminal
        // would only puzzle the user.
        const auto levels = GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_MESSAGE);
        for (const char* domain : {"libgsf:msole", "libgsf"})
            g_log_set_handler(domain, levels, DiscardLibraryMessage, nullptr);
    });
}

// Builds the form in which names are compared, so "Data" and "DATA" give the same key. The name
// need not be valid UTF-8: a byte that starts no complete character becomes U+FFFD and the scan
// moves on by one byte.
std::u32string NameKey(std::string_view name) {
    std::u32string key;
    const char* p = name.data();
    const char* end = p + name.size();
    while (p < end) {
        // The remaining length is passed because a string_view need not end in a null byte.
        gunichar c = g_utf8_get_char_validated(p, end - p);
        if (c == gunichar(-1) || c == gunichar(-2)) {
            key.push_back(0xFFFD);
            ++p;
            continue;
        }
        // The format compares names by the Unicode simple upper case of their
        // UTF-16 units, which leaves characters beyond the BMP alone.
        if (c < 0x10000) c = g_unichar_toupper(c);
        key.push_back(c);
        p = g_utf8_next_char(p);
    }
    return key;
}

struct WNode;

// An entry of a storage being written.
struct WEntry {
    std::string name;
    // NameKey(name), kept so that a lookup folds only the name it searches for.
    std::u32string key;
    bool isStorage = false;
    bool written = false;  // streams: the bytes are in the file
    // Stays 0 for a stream that is claimed but not yet written.
    std::uint64_t size = 0;
    // Held by pointer so that a node keeps its address when the entries vector grows; open
    // stStorage handles point straight at it.
    std::unique_ptr<WNode> node;  // storages
};

struct WNode {
    GsfOutfile* dir = nullptr;  // own reference; null once the file is finished
    std::vector<WEntry> entries;

    // The result points into the vector and is valid only until the next entry is added.
    WEntry* Find(std::string_view name) {
        const std::u32string key = NameKey(name);
        for (WEntry& e : entries)
            if (e.key == key) return &e;
        return nullptr;
    }
};

// Being an infile is not enough: a negative child count marks a stream, while an empty storage has
// a count of zero and still qualifies.
bool IsStorageInput(GsfInput* input) {
    return GSF_IS_INFILE(input) && gsf_infile_num_children(GSF_INFILE(input)) >= 0;
}

}  // namespace

// Checks the name in an order that matters: the text must be valid UTF-8 before the loop below may
// step through it by character. `error` may be null.
bool stIsValidName(std::string_view name, std::string* error) {
    auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    if (name.empty()) return fail("A storage or stream needs a name.");
    // With an explicit length this also refuses a null byte inside the name, which would cut the
    // name short when it is passed on as a C string.
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
        return fail("The name " + Quoted(name) + " is not valid text.");
    std::size_t units = 0;
    // Length is counted in UTF-16 units, as the format stores names: a character beyond the BMP
    // takes two, so "a" followed by an emoji counts as three.
    for (const char* p = name.data(); p < name.data() + name.size(); p = g_utf8_next_char(p))
        units += g_utf8_get_char(p) >= 0x10000 ? 2 : 1;
    if (units > stMaxNameUnits)
        return fail("The name " + Quoted(name) + " is longer than " + std::to_string(stMaxNameUnits) + " characters.");
    if (name.find_first_of("/\\:!") != std::string_view::npos)
        return fail("The name " + Quoted(name) + " holds one of the characters / \\ : !");
    return true;
}

bool stSameName(std::string_view a, std::string_view b) { return NameKey(a) == NameKey(b); }

namespace {
// Unreadable is kept apart from Other so that a file that cannot be examined is not declared to be
// of another kind.
enum class HeaderKind { Unreadable, Compound, Other };

HeaderKind ReadHeaderKind(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return HeaderKind::Unreadable;
    struct stat st {};
    std::uint8_t header[0x20] = {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // Anything but a regular file is treated like a failed read.
    const ssize_t n = regular ? ::pread(fd, header, sizeof header, 0) : -1;
    ::close(fd);
    if (n < 0) return HeaderKind::Unreadable;
    // A readable file shorter than 32 bytes, even an empty one, is Other. The last two bytes
    // tested are the byte order mark that the structural check also demands.
    return n == static_cast<ssize_t>(sizeof header) && stHasCompoundSignature(header, sizeof header) &&
                   header[0x1C] == 0xFE && header[0x1D] == 0xFF
               ? HeaderKind::Compound
               : HeaderKind::Other;
}
}  // namespace

bool stIsCompoundFile(const std::string& path) { return ReadHeaderKind(path) == HeaderKind::Compound; }
// Not the negation of stIsCompoundFile: for a missing or unreadable file both return false.
bool stIsOtherKindOfFile(const std::string& path) { return ReadHeaderKind(path) == HeaderKind::Other; }

// ---------------------------------------------------------------------------

struct stCompoundFile::Impl {
    // The path as the caller gave it, used in messages; the atomic file keeps the resolved target
    // itself.
    std::string path;
    bool writing = false;
    bool finished = false;  // committed or abandoned

    // Reading.
    std::uint64_t fileSize = 0;
    // An own reference, null when writing. Storage handles take further references, so releasing
    // this one does not pull the data from under them.
    GsfInfile* infile = nullptr;

    // Writing.
    stAtomicFile atomic;
    // libgsf's output over the temporary's FILE; an own reference, null once finished. Write
    // errors are looked up here.
    GsfOutput* sink = nullptr;
    WNode root;
    // Counts the storages and streams of the whole file, at every depth, without the root.
    std::size_t entryCount = 0;
    std::string failure;  // the first write that failed: the file must not be committed

    // A file dropped without Commit is abandoned. `writing` is set as the last step of Create, so
    // a half-built object skips Finish, which needs both the sink and the root.
    ~Impl() {
        if (writing && !finished) {
            std::string ignored;
            Finish(false, ignored);
        }
        if (infile) g_object_unref(infile);
    }

    // For failures that spoil the output: once `failure` is set, Finish refuses to commit, and it
    // reports the first cause even if later calls failed differently. Refusals such as a duplicate
    // name set only `error` and leave the file usable.
    bool Fail(std::string text, std::string& error) {
        if (failure.empty()) failure = text;
        error = std::move(text);
        return false;
    }

    // A new name in `node`: sound, free, and within the file's bounds.
    bool CheckNewName(WNode& node, std::string_view name, std::string& error) {
        // The writable test comes first, since after Finish the node has no libgsf directory left
        // to create anything in.
        if (!CheckWritable(error) || !stIsValidName(name, &error)) return false;
        if (node.Find(name)) {
            error = "The name " + Quoted(name) + " is already taken in this storage.";
            return false;
        }
        if (entryCount >= stMaxEntries) {
            error = "The file " + Quoted(path) + " cannot hold more than " + std::to_string(stMaxEntries) +
                    " storages and streams.";
            return false;
        }
        return true;
    }

    bool CheckWritable(std::string& error) const {
        if (!writing) {
            error = "The file " + Quoted(path) + " is open for reading only.";
            return false;
        }
        if (finished) {
            error = "The file " + Quoted(path) + " is already closed.";
            return false;
        }
        return true;
    }

    bool WriteStream(WNode& node, WEntry& entry, std::span<const std::uint8_t> bytes, std::string& error) {
        // The format's version 3 keeps a stream's size in 32 bits.
        if (bytes.size() > 0xFFFFFFFFull)
            return Fail("The stream " + Quoted(entry.name) + " is larger than a compound file can hold.", error);
        // Streams are written whole, one after the other: libgsf appends a large
        // stream to the file as it is written and cannot interleave two.
        GsfOutput* child = gsf_outfile_new_child(node.dir, entry.name.c_str(), FALSE);
        if (!child) return Fail("Cannot create the stream " + Quoted(entry.name) + " in " + Quoted(path) + ".", error);
        // An empty stream is created and closed without a write.
        bool ok = bytes.empty() || gsf_output_write(child, bytes.size(), bytes.data());
        // The close stands on the left of && so that it runs even after a failed write.
        ok = gsf_output_close(child) && ok;
        g_object_unref(child);
        // Set even when the write failed, so the name cannot be written a second time; the file
        // can no longer be committed in that case.
        entry.written = true;
        entry.size = bytes.size();
        std::string why = "the stream cannot be written";
        // The sink is asked even when the calls above reported success, and its message, where
        // there is one, replaces the general reason.
        if (const GError* e = gsf_output_error(sink)) {
            ok = false;
            why = e->message;
        }
        if (!ok) return Fail("Cannot write the stream " + Quoted(entry.name) + " of " + Quoted(path) + ": " + why, error);
        return true;
    }

    // Streams claimed and never written become empty streams.
    bool WriteClaimed(WNode& node, std::string& error) {
        // Goes through the tree depth first and stops at the first failure, which WriteStream has
        // already recorded in `failure`.
        for (WEntry& e : node.entries) {
            if (e.isStorage) {
                if (!WriteClaimed(*e.node, error)) return false;
            } else if (!e.written && !WriteStream(node, e, {}, error)) {
                return false;
            }
        }
        return true;
    }

    // Closes children before their parent and drops the references. Results are not collected
    // here: Finish looks at the root's close and at the sink's error afterwards. The root itself
    // is left to Finish.
    static void CloseStorages(WNode& node) {
        for (WEntry& e : node.entries) {
            if (!e.node) continue;
            CloseStorages(*e.node);
            gsf_output_close(GSF_OUTPUT(e.node->dir));
            g_object_unref(e.node->dir);
            e.node->dir = nullptr;
        }
    }

    // Ends writing: with `keep`, and when every write succeeded, the file is
    // completed and renamed over the target; otherwise the temporary goes.
    bool Finish(bool keep, std::string& error) {
        std::string ignored;
        // Short-circuits, so no empty streams are added when the file is being abandoned or has
        // already failed. The text in `ignored` is not lost, because Fail stored it as well.
        keep = keep && failure.empty() && WriteClaimed(root, ignored);
        CloseStorages(root);
        // Closing the root makes libgsf write the directory and the allocation tables, so the
        // storages below it must be closed by now. This also happens on the way to abandoning,
        // where the temporary is removed afterwards.
        bool ok = gsf_output_close(GSF_OUTPUT(root.dir));
        // The error has to be read before the sink is released below.
        if (const GError* e = gsf_output_error(sink)) {
            ok = false;
            if (failure.empty()) failure = "Cannot write " + Quoted(path) + ": " + e->message;
        } else if (!ok && failure.empty()) {
            failure = "Cannot write " + Quoted(path) + ".";
        }
        g_object_unref(root.dir);
        root.dir = nullptr;
        g_object_unref(sink);
        sink = nullptr;
        // Set before the outcome is known: a failed Commit cannot be repeated, and the destructor
        // will not run Finish again on null pointers.
        finished = true;
        // Without a recorded failure this is a plain abandon, and the text is the general one.
        if (!keep || !ok) {
            atomic.Abandon();
            error = failure.empty() ? "The file " + Quoted(path) + " was not saved." : failure;
            return false;
        }
        return atomic.Commit(error);
    }
};

// Exactly one of `dir` and `node` is set, and which one tells reading from writing.
struct stStorage::Impl {
    stCompoundFile::Impl* file = nullptr;  // not owned
    // Reading: an own reference; it keeps what it needs of the file alive.
    GsfInfile* dir = nullptr;
    // A copy of the file's size, so that ReadStream can apply its limit without going through
    // `file`.
    std::uint64_t fileSize = 0;
    // Writing.
    WNode* node = nullptr;

    ~Impl() {
        if (dir) g_object_unref(dir);
    }

    // Folds the name of each child on every call and returns the first match, or -1.
    int FindIndex(std::string_view name) const {
        const std::u32string key = NameKey(name);
        const int n = gsf_infile_num_children(dir);
        for (int i = 0; i < n; ++i) {
            const char* childName = gsf_infile_name_by_index(dir, i);
            if (childName && NameKey(childName) == key) return i;
        }
        return -1;
    }

    // Opens the child just to learn its kind and size. If it cannot be opened, the entry carries
    // only its name.
    stEntry EntryAt(int index) const {
        stEntry entry;
        const char* name = gsf_infile_name_by_index(dir, index);
        entry.name = name ? name : "";
        if (GsfInput* child = gsf_infile_child_by_index(dir, index)) {
            entry.isStorage = IsStorageInput(child);
            // A negative size from libgsf is shown as 0.
            if (!entry.isStorage) entry.size = static_cast<std::uint64_t>(std::max<gsf_off_t>(0, gsf_input_size(child)));
            g_object_unref(child);
        }
        return entry;
    }
};

stStorage::stStorage(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
stStorage::~stStorage() = default;

bool stStorage::IsWriting() const { return impl_->node != nullptr; }

// Makes a second handle on the same storage, not a copy of its contents: when writing, both see
// the entries either one adds.
std::unique_ptr<stStorage> stStorage::Clone() const {
    auto impl = std::make_unique<Impl>();
    impl->file = impl_->file;
    impl->node = impl_->node;
    impl->fileSize = impl_->fileSize;
    if (impl_->dir) {
        g_object_ref(impl_->dir);
        impl->dir = impl_->dir;
    }
    return std::unique_ptr<stStorage>(new stStorage(std::move(impl)));
}

// When writing, this lists what has been created so far, in that order, including streams only
// claimed.
std::vector<stEntry> stStorage::Entries() const {
    std::vector<stEntry> entries;
    if (impl_->node) {
        for (const WEntry& e : impl_->node->entries) entries.push_back({e.name, e.isStorage, e.size});
    } else {
        const int n = gsf_infile_num_children(impl_->dir);
        for (int i = 0; i < n; ++i) entries.push_back(impl_->EntryAt(i));
    }
    return entries;
}

// `entry` may be null, and is left alone when the name is not found.
bool stStorage::Find(std::string_view name, stEntry* entry) const {
    if (impl_->node) {
        const WEntry* e = impl_->node->Find(name);
        if (e && entry) *entry = {e->name, e->isStorage, e->size};
        return e != nullptr;
    }
    const int index = impl_->FindIndex(name);
    if (index >= 0 && entry) *entry = impl_->EntryAt(index);
    return index >= 0;
}

std::unique_ptr<stStorage> stStorage::OpenStorage(std::string_view name, std::string& error) {
    if (impl_->node) {
        WEntry* e = impl_->node->Find(name);
        // After the file is finished the nodes still exist but their libgsf directories are gone,
        // so no new handle is given out.
        if (!e || !e->isStorage || impl_->file->finished) {
            error = "There is no storage " + Quoted(name) + ".";
            return nullptr;
        }
        auto impl = std::make_unique<Impl>();
        impl->file = impl_->file;
        impl->node = e->node.get();
        return std::unique_ptr<stStorage>(new stStorage(std::move(impl)));
    }
    const int index = impl_->FindIndex(name);
    if (index < 0) {
        error = "There is no storage " + Quoted(name) + ".";
        return nullptr;
    }
    // The child comes with a reference of its own: it is released when it turns out to be a
    // stream, and otherwise passes to the new handle.
    GsfInput* child = gsf_infile_child_by_index(impl_->dir, index);
    if (!child) {
        error = "The storage " + Quoted(name) + " is damaged.";
        return nullptr;
    }
    if (!IsStorageInput(child)) {
        g_object_unref(child);
        error = Quoted(name) + " is a stream, not a storage.";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->file = impl_->file;
    impl->dir = GSF_INFILE(child);
    impl->fileSize = impl_->fileSize;
    return std::unique_ptr<stStorage>(new stStorage(std::move(impl)));
}

bool stStorage::ReadStream(std::string_view name, std::vector<std::uint8_t>& bytes, std::string& error) {
    // Cleared first, so the caller never finds old contents after a failure.
    bytes.clear();
    if (impl_->node) {
        error = "The stream " + Quoted(name) + " cannot be read back from a file being written.";
        return false;
    }
    const int index = impl_->FindIndex(name);
    if (index < 0) {
        error = "There is no stream " + Quoted(name) + ".";
        return false;
    }
    GsfInput* child = gsf_infile_child_by_index(impl_->dir, index);
    if (!child) {
        error = "The stream " + Quoted(name) + " is damaged.";
        return false;
    }
    bool ok = true;
    if (IsStorageInput(child)) {
        error = Quoted(name) + " is a storage, not a stream.";
        ok = false;
    } else {
        // The size comes from the file; no stream is larger than the file holding it.
        const gsf_off_t size = gsf_input_size(child);
        // Tested before the resize, so a false size cannot ask for more memory than the file's own
        // length.
        if (size < 0 || static_cast<std::uint64_t>(size) > impl_->fileSize) {
            ok = false;
        } else {
            bytes.resize(static_cast<std::size_t>(size));
            // An empty stream succeeds without a read; data() of an empty vector may be null.
            ok = size == 0 || gsf_input_read(child, bytes.size(), bytes.data()) != nullptr;
        }
        if (!ok) {
            bytes.clear();
            error = "The stream " + Quoted(name) + " is damaged.";
        }
    }
    g_object_unref(child);
    return ok;
}

std::unique_ptr<stStorage> stStorage::CreateStorage(std::string_view name, std::string& error) {
    stCompoundFile::Impl* file = impl_->file;
    if (!impl_->node) {
        error = "The file " + Quoted(file->path) + " is open for reading only.";
        return nullptr;
    }
    if (!file->CheckNewName(*impl_->node, name, error)) return nullptr;
    // Copied into a std::string because a string_view need not be null-terminated.
    GsfOutput* child = gsf_outfile_new_child(impl_->node->dir, std::string(name).c_str(), TRUE);
    if (!child) {
        // Goes through Fail, unlike the checks above, so the file cannot be committed without the
        // storage.
        file->Fail("Cannot create the storage " + Quoted(name) + " in " + Quoted(file->path) + ".", error);
        return nullptr;
    }
    WEntry entry;
    entry.name = std::string(name);
    entry.key = NameKey(name);
    entry.isStorage = true;
    entry.node = std::make_unique<WNode>();
    entry.node->dir = GSF_OUTFILE(child);
    // Taken before the entry is moved into the vector; the move hands over the unique_ptr but
    // leaves the node where it is.
    WNode* node = entry.node.get();
    impl_->node->entries.push_back(std::move(entry));
    ++file->entryCount;

    auto impl = std::make_unique<Impl>();
    impl->file = file;
    impl->node = node;
    return std::unique_ptr<stStorage>(new stStorage(std::move(impl)));
}

// Only claims the name. Nothing reaches libgsf until WriteStream supplies the bytes, or Commit
// writes the stream empty.
bool stStorage::CreateStream(std::string_view name, std::string& error) {
    if (!impl_->node) {
        error = "The file " + Quoted(impl_->file->path) + " is open for reading only.";
        return false;
    }
    if (!impl_->file->CheckNewName(*impl_->node, name, error)) return false;
    WEntry entry;
    entry.name = std::string(name);
    entry.key = NameKey(name);
    impl_->node->entries.push_back(std::move(entry));
    ++impl_->file->entryCount;
    return true;
}

// Accepts a new name, which it claims first, or one claimed by CreateStream. A storage or a stream
// already written is refused, so each stream is written at most once.
bool stStorage::WriteStream(std::string_view name, std::span<const std::uint8_t> bytes, std::string& error) {
    if (!impl_->node) {
        error = "The file " + Quoted(impl_->file->path) + " is open for reading only.";
        return false;
    }
    if (!impl_->file->CheckWritable(error)) return false;
    WEntry* entry = impl_->node->Find(name);
    if (!entry) {
        if (!CreateStream(name, error)) return false;
        // CreateStream appended the entry, so it is the last one.
        entry = &impl_->node->entries.back();
    } else if (entry->isStorage || entry->written) {
        error = "The name " + Quoted(name) + " is already taken in this storage.";
        return false;
    }
    return impl_->file->WriteStream(*impl_->node, *entry, bytes, error);
}

// ---------------------------------------------------------------------------

stCompoundFile::stCompoundFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
stCompoundFile::~stCompoundFile() = default;

namespace {

// Takes over the caller's reference to `input` whether it succeeds or not; the infile keeps what
// it needs. The data must have passed stCheckCompoundStructure already.
std::unique_ptr<stCompoundFile::Impl> OpenInput(GsfInput* input, const std::string& path, std::uint64_t size,
                                                std::string& error) {
    GError* gerror = nullptr;
    GsfInfile* infile = gsf_infile_msole_new(input, &gerror);
    g_object_unref(input);
    if (!infile) {
        // libgsf may fail without filling in an error, hence the fallback text.
        error = "Cannot read " + Quoted(path) + ": " + (gerror ? gerror->message : "it is not a compound file");
        g_clear_error(&gerror);
        return nullptr;
    }
    auto impl = std::make_unique<stCompoundFile::Impl>();
    impl->path = path;
    impl->fileSize = size;
    impl->infile = infile;
    return impl;
}

}  // namespace

// Ownership of the open file moves along the way, from the descriptor to the FILE, then to the
// GsfInput and last to the infile; each failure exit releases whichever holds it at that point.
std::unique_ptr<stCompoundFile> stCompoundFile::Open(const std::string& path, std::string& error) {
    InitGsf();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "Cannot open " + Quoted(path) + ": " + ErrnoText(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "Cannot open " + Quoted(path) + ": it is not a regular file";
        return nullptr;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    // Repeats short reads and interrupted ones until all bytes are there; reaching the end of the
    // file first counts as failure. pread leaves the file position alone, so the FILE made from
    // this descriptor still starts at 0.
    const stReadAt readAt = [fd](std::uint64_t offset, void* buffer, std::size_t n) {
        auto* p = static_cast<std::uint8_t*>(buffer);
        while (n > 0) {
            const ssize_t got = ::pread(fd, p, n, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            p += got;
            n -= static_cast<std::size_t>(got);
            offset += static_cast<std::uint64_t>(got);
        }
        return true;
    };
    std::string why;
    // The check reads through the descriptor that libgsf gets later, so both look at the same file
    // even if the path is renamed in between.
    if (!stCheckCompoundStructure(readAt, size, why)) {
        ::close(fd);
        error = "Cannot read " + Quoted(path) + ": " + why;
        return nullptr;
    }
    std::FILE* fp = ::fdopen(fd, "rb");
    if (!fp) {
        ::close(fd);
        error = "Cannot open " + Quoted(path) + ": " + ErrnoText(errno);
        return nullptr;
    }
    // FALSE means the FILE is not kept open: the input closes it when it goes.
    GsfInput* input = gsf_input_stdio_new_FILE(path.c_str(), fp, FALSE);
    if (!input) {
        std::fclose(fp);
        error = "Cannot open " + Quoted(path) + ".";
        return nullptr;
    }
    std::unique_ptr<Impl> impl = OpenInput(input, path, size, error);
    return impl ? std::unique_ptr<stCompoundFile>(new stCompoundFile(std::move(impl))) : nullptr;
}

std::unique_ptr<stCompoundFile> stCompoundFile::OpenBytes(std::span<const std::uint8_t> bytes, std::string& error) {
    InitGsf();
    const stReadAt readAt = [bytes](std::uint64_t offset, void* buffer, std::size_t n) {
        // Written as a subtraction so that a huge offset or length cannot wrap around: for 1000
        // bytes, offset 900 allows n up to 100.
        if (offset > bytes.size() || n > bytes.size() - offset) return false;
        if (n > 0) std::memcpy(buffer, bytes.data() + offset, n);
        return true;
    };
    std::string why;
    if (!stCheckCompoundStructure(readAt, bytes.size(), why)) {
        error = "Cannot read the data: " + why;
        return nullptr;
    }
    // FALSE leaves the memory with the caller and nothing is copied, so the bytes must outlive the
    // file and the storages opened from it.
    GsfInput* input = gsf_input_memory_new(bytes.data(), static_cast<gsf_off_t>(bytes.size()), FALSE);
    if (!input) {
        error = "Cannot read the data.";
        return nullptr;
    }
    std::unique_ptr<Impl> impl = OpenInput(input, "(memory)", bytes.size(), error);
    return impl ? std::unique_ptr<stCompoundFile>(new stCompoundFile(std::move(impl))) : nullptr;
}

std::unique_ptr<stCompoundFile> stCompoundFile::Create(const std::string& path, bool replace, std::string& error) {
    InitGsf();
    struct stat st {};
    if (!replace && ::stat(path.c_str(), &st) == 0) {
        error = "The file " + Quoted(path) + " already exists.";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    // From here on an early return destroys `impl`, and with it the stAtomicFile, which removes
    // the temporary.
    if (!impl->atomic.Begin(path, error)) return nullptr;
    // The sink leaves the file to stAtomicFile, which flushes and renames it.
    impl->sink = gsf_output_stdio_new_FILE(path.c_str(), impl->atomic.File(), TRUE);
    if (!impl->sink) {
        error = "Cannot write " + Quoted(path) + ".";
        return nullptr;
    }
    impl->root.dir = gsf_outfile_msole_new(impl->sink);
    if (!impl->root.dir) {
        // Released by hand, because the destructor leaves the sink alone while `writing` is false.
        g_object_unref(impl->sink);
        impl->sink = nullptr;
        error = "Cannot write " + Quoted(path) + ".";
        return nullptr;
    }
    impl->writing = true;
    return std::unique_ptr<stCompoundFile>(new stCompoundFile(std::move(impl)));
}

// Stays true after Commit or Abandon; it tells how the file was opened, not whether it can still
// be written.
bool stCompoundFile::IsWriting() const { return impl_->writing; }
const std::string& stCompoundFile::Path() const { return impl_->path; }

// May be called repeatedly. A writing handle points into this object, while a reading one takes
// its own reference to the infile.
std::unique_ptr<stStorage> stCompoundFile::Root() {
    auto impl = std::make_unique<stStorage::Impl>();
    impl->file = impl_.get();
    if (impl_->writing) {
        impl->node = &impl_->root;
    } else {
        g_object_ref(impl_->infile);
        impl->dir = impl_->infile;
        impl->fileSize = impl_->fileSize;
    }
    return std::unique_ptr<stStorage>(new stStorage(std::move(impl)));
}

// A second call, or one after Abandon, fails with the message that the file is already closed.
bool stCompoundFile::Commit(std::string& error) {
    if (!impl_->CheckWritable(error)) return false;
    return impl_->Finish(true, error);
}

// Does nothing for a file opened for reading or already finished, so it may follow a Commit.
void stCompoundFile::Abandon() {
    if (impl_->writing && !impl_->finished) {
        std::string ignored;
        impl_->Finish(false, ignored);
    }
}
