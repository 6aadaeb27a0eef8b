/*
 * Wraps a compound file as a stack of storages whose top is the current one, on which the storage
 * and stream calls act. A created stream collects its bytes in memory and is listed in
 * openStreams_ until FlushStream hands them to its storage; a stream opened for reading gets a
 * copy of the content at once. Close works in a fixed order: streams, then storages from the top
 * down, then the commit, then the root. Refusals go through Refuse, which keeps the reason for
 * GetLastError.
 */
#include "utSSFile.h"

#include "stCompoundFile.h"
#include "tpEncoding.h"

#include <algorithm>
#include <exception>

namespace {

// Either bit counts as write access. Reading is the value 0 and cannot be tested for: 0x1012 & 0x3
// gives 2, while 0x10 & 0x3 gives 0.
constexpr unsigned kWriteAccess = utSTGM_WRITE | utSTGM_READWRITE;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

// ---------------------------------------------------------------------------

utSSStream::utSSStream() = default;
utSSStream::~utSSStream() { Close(); }

// Only a created stream that is still attached has anything to flush; for a reading or closed
// stream this just resets and returns true. The bytes are dropped even when the flush fails.
bool utSSStream::Close() {
    bool ok = true;
    if (isOpen_ && storing_ && file_) ok = file_->FlushStream(*this);
    Reset();
    return ok;
}

void utSSStream::Reset() {
    name_.clear();
    bytes_.clear();
    // clear() alone keeps the capacity, so this asks for the memory of a large stream to be given
    // back.
    bytes_.shrink_to_fit();
    isOpen_ = false;
    storing_ = false;
    file_ = nullptr;
    storage_.reset();
}

// ---------------------------------------------------------------------------

utSSFile::utSSFile() = default;

// The count is compared with the one taken in Create, not with 0, so a save begun and finished by
// cleanup code during an unwind is still committed: 1 against 1 closes, 1 against 0 abandons.
utSSFile::~utSSFile() {
    // A save interrupted by an exception must not replace the old file with a
    // half-written one.
    if (std::uncaught_exceptions() > unwindingAtOpen_)
        Abandon();
    else
        Close();
}

bool utSSFile::IsStructuredStorageFile(const std::string& filePath) { return stIsCompoundFile(filePath); }

// Always returns false, so callers can write "return Refuse(...)" or "ok || Refuse(...)". A
// success does not clear the text, so it is meaningful only right after a refusal.
bool utSSFile::Refuse(std::string text) {
    lastError_ = std::move(text);
    return false;
}

bool utSSFile::CheckPath(const std::string& filePath) {
    if (filePath.empty()) return Refuse("No file name was given.");
    // The storage service takes at most 259 characters and the terminator.
    if (tp::enc::Utf8ToUtf16(filePath).size() > utSSMaxPathUnits)
        return Refuse("The path " + Quoted(filePath) + " is too long (260 characters or more).");
    return true;
}

bool utSSFile::CheckOpen() { return isOpen || Refuse("No compound file is open."); }

// Also false when no file is open, which is why the operations call CheckOpen first and so give
// the right reason.
bool utSSFile::IsWriting() const { return root && root->IsWriting(); }

bool utSSFile::Open(const std::string& filePath, unsigned mode) {
    Close();
    if (!CheckPath(filePath)) return false;
    if (mode & (kWriteAccess | utSTGM_CREATE))
        return Refuse("Compound files are opened for reading only; a file to be written is created new.");
    std::string error;
    std::unique_ptr<stCompoundFile> file = stCompoundFile::Open(filePath, error);
    if (!file) return Refuse(error);
    // The root storage is taken before the move on the next line, which leaves file empty. The
    // members change only after the open has succeeded, so a refusal leaves the container closed.
    storageStack.push_back(file->Root());
    root = std::move(file);
    path = filePath;
    isOpen = true;
    return true;
}

bool utSSFile::Create(const std::string& filePath, unsigned mode) {
    Close();
    if (!CheckPath(filePath)) return false;
    if (!(mode & kWriteAccess)) return Refuse("A compound file is created to be written: the mode needs write access.");
    std::string error;
    std::unique_ptr<stCompoundFile> file = stCompoundFile::Create(filePath, (mode & utSTGM_CREATE) != 0, error);
    if (!file) return Refuse(error);
    storageStack.push_back(file->Root());
    root = std::move(file);
    path = filePath;
    isOpen = true;
    // The destructor compares against this to tell an exception thrown during the save from one
    // already under way.
    unwindingAtOpen_ = std::uncaught_exceptions();
    return true;
}

// Each round must remove the front entry or the loop would not end: FlushStream does so itself,
// the other branch erases it here. Reset then clears the stream's pointer to this file, so closing
// the stream later does not reach back into it.
void utSSFile::DetachStreams(bool write) {
    // Streams still open put their bytes into the file first (or lose them when
    // the save is abandoned); every handle into the file goes before the file.
    while (!openStreams_.empty()) {
        utSSStream* stream = openStreams_.front();
        if (write)
            FlushStream(*stream);
        else
            openStreams_.erase(openStreams_.begin());
        stream->Reset();
    }
}

bool utSSFile::FlushStream(utSSStream& stream) {
    // Delisted first, so the stream is gone from the list whether or not the write succeeds. The
    // name and bytes are left for the caller's Reset, as the message below still needs the name.
    openStreams_.erase(std::remove(openStreams_.begin(), openStreams_.end(), &stream), openStreams_.end());
    std::string error;
    const bool ok = stream.storage_ && stream.storage_->WriteStream(stream.name_, stream.bytes_, error);
    stream.storage_.reset();
    stream.file_ = nullptr;
    if (!ok) lastError_ = error.empty() ? "The stream " + Quoted(stream.name_) + " could not be written." : error;
    return ok;
}

// With no file open this does nothing and returns true. After a failed commit the container is
// closed all the same, and only the result and GetLastError tell of it.
bool utSSFile::Close() {
    bool ok = true;
    if (isOpen) {
        DetachStreams(true);
        while (!storageStack.empty()) storageStack.pop_back();  // top down to the root
        if (root->IsWriting()) {
            // Commit refuses when any stream failed to go in, and the old file stays.
            std::string error;
            if (!root->Commit(error)) ok = Refuse(error);
        }
    }
    root.reset();
    storageStack.clear();
    isOpen = false;
    path.clear();
    return ok;
}

// Drops the bytes of streams still open instead of flushing them, and otherwise releases things in
// the same order as Close.
void utSSFile::Abandon() {
    if (isOpen) {
        DetachStreams(false);
        while (!storageStack.empty()) storageStack.pop_back();
        root->Abandon();
    }
    root.reset();
    storageStack.clear();
    isOpen = false;
    path.clear();
}

bool utSSFile::CreateStorage(const std::string& name, bool enter, unsigned mode) {
    if (!CheckOpen()) return false;
    if (!IsWriting()) return Refuse("The file " + Quoted(path) + " is open for reading only.");
    if (!(mode & kWriteAccess)) return Refuse("A storage is created with write access.");
    std::string error;
    std::unique_ptr<stStorage> storage = storageStack.back()->CreateStorage(name, error);
    if (!storage) return Refuse(error);
    // When not entered, the handle is released on return and the current storage stays as it was.
    if (enter) storageStack.push_back(std::move(storage));
    return true;
}

bool utSSFile::OpenStorage(const std::string& name, unsigned mode) {
    if (!CheckOpen()) return false;
    // The default mode asks for reading and is accepted while writing too, so a storage created
    // earlier can be entered again. Only a file opened for reading refuses the write bits.
    if (!IsWriting() && (mode & (kWriteAccess | utSTGM_CREATE)))
        return Refuse("The file " + Quoted(path) + " is open for reading only.");
    std::string error;
    std::unique_ptr<stStorage> storage = storageStack.back()->OpenStorage(name, error);
    if (!storage) return Refuse(error);
    storageStack.push_back(std::move(storage));
    return true;
}

bool utSSFile::CloseStorage() {
    if (!CheckOpen()) return false;
    // The root sits at the bottom of the stack, so a depth of 2 may drop to 1, but 1 is refused.
    // The other operations rely on this when they use back().
    if (storageStack.size() <= 1) return Refuse("The root storage cannot be left.");
    storageStack.pop_back();
    return true;
}

bool utSSFile::CreateStream(const std::string& name, utSSStream& stream, unsigned mode) {
    // Whatever the stream still held is flushed to its own container before the object is reused.
    stream.Close();
    if (!CheckOpen()) return false;
    if (!IsWriting()) return Refuse("The file " + Quoted(path) + " is open for reading only.");
    if (!(mode & kWriteAccess)) return Refuse("A stream is created with write access.");
    std::string error;
    // The stream is entered in the storage now, so a bad name is refused here and not when the
    // bytes are flushed.
    if (!storageStack.back()->CreateStream(name, error)) return Refuse(error);
    stream.name_ = name;
    stream.isOpen_ = true;
    stream.storing_ = true;
    stream.file_ = this;
    // The stream gets a storage handle of its own, so the caller may leave the current storage
    // before closing the stream and the bytes still go to the right place.
    stream.storage_ = storageStack.back()->Clone();
    // A plain pointer, not ownership: the stream's Close, also run by its destructor, takes it off
    // the list again.
    openStreams_.push_back(&stream);
    return true;
}

bool utSSFile::OpenStream(const std::string& name, utSSStream& stream, unsigned mode) {
    stream.Close();
    if (!CheckOpen()) return false;
    if (IsWriting()) return Refuse("The stream " + Quoted(name) + " cannot be read back from a file being written.");
    if (mode & (kWriteAccess | utSTGM_CREATE)) return Refuse("The file " + Quoted(path) + " is open for reading only.");
    std::string error;
    // The content is copied and file_ stays null, so a stream opened for reading remains usable
    // after the container closes.
    if (!storageStack.back()->ReadStream(name, stream.bytes_, error)) return Refuse(error);
    stream.name_ = name;
    stream.isOpen_ = true;
    stream.storing_ = false;
    return true;
}

bool utSSFile::ReadStream(const std::string& name, std::vector<std::uint8_t>& bytes) {
    // Cleared before the checks, so a refusal by them does not leave the caller with old content.
    bytes.clear();
    if (!CheckOpen()) return false;
    if (IsWriting()) return Refuse("The stream " + Quoted(name) + " cannot be read back from a file being written.");
    std::string error;
    return storageStack.back()->ReadStream(name, bytes, error) || Refuse(error);
}

bool utSSFile::WriteStream(const std::string& name, std::span<const std::uint8_t> bytes) {
    if (!CheckOpen()) return false;
    if (!IsWriting()) return Refuse("The file " + Quoted(path) + " is open for reading only.");
    std::string error;
    // Goes straight to the storage without passing through openStreams_, so a failure is reported
    // here.
    return storageStack.back()->WriteStream(name, bytes, error) || Refuse(error);
}

std::vector<utSSFile::Entry> utSSFile::GetEntries() const {
    std::vector<Entry> entries;
    // A closed file and an empty storage both give an empty list, and no reason is recorded;
    // IsOpen tells them apart.
    if (!isOpen) return entries;
    for (const stEntry& e : storageStack.back()->Entries()) entries.push_back({e.name, e.isStorage, e.size});
    return entries;
}
