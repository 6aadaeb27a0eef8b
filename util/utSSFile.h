#pragma once
// One open compound file (structured storage) and the stack of storages the
// caller has walked into.
//
// Documents, single-line fonts and the sister products' data files are
// compound files: a tree of named storages holding named streams. The document,
// font and file-reader code opens or creates a file here, walks into a storage,
// opens or creates its streams, and walks back out:
//
//     utSSFile file;
//     if (!file.Create(path)) ... file.GetLastError() ...
//     file.CreateStorage("Vectors", true);
//     utSSStream stream;
//     file.CreateStream("Data", stream);
//     { arArchive ar(stream.GetBuffer()); ... }
//     stream.Close();
//     file.CloseStorage();
//     if (!file.Close()) ... the old file is still there ...
//
// and for reading, `arArchive ar(stream.GetBytes())` over a stream from
// OpenStream.
//
// A file is either created to be written or opened to be read, never both. A
// created file is written beside the target and takes its place only when Close
// succeeds; a failed or abandoned save leaves the old file as it was. If the
// container is destroyed while an exception unwinds, the save is abandoned.
//
// Callers keep the stack balanced: every successful OpenStorage, and every
// CreateStorage with `enter`, is followed by one CloseStorage once the work
// inside it is done. Every operation returns false when it is refused and then
// changes nothing; GetLastError tells why.
//
// Names: at most 31 UTF-16 units, none of / \ : !, compared without regard to
// case; a name that differs from another of the same storage only in case is
// refused. Paths of 260 UTF-16 units or more are refused.
//
// A container and its streams belong to one thread.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class stCompoundFile;
class stStorage;
class utSSFile;

// STGM access modes. Only the combinations below are used: files are created
// to be written or opened to be read.
inline constexpr unsigned utSTGM_READ = 0x0;
inline constexpr unsigned utSTGM_WRITE = 0x1;
inline constexpr unsigned utSTGM_READWRITE = 0x2;
inline constexpr unsigned utSTGM_SHARE_EXCLUSIVE = 0x10;
inline constexpr unsigned utSTGM_CREATE = 0x1000;

inline constexpr unsigned utSSModeCreateFile = 0x1012;  // create, share exclusive, read and write
inline constexpr unsigned utSSModeOpenFile = 0x10;      // share exclusive, read
inline constexpr unsigned utSSModeCreate = 0x12;        // a storage or stream: share exclusive, read and write
inline constexpr unsigned utSSModeOpen = 0x10;          // a storage or stream: share exclusive, read

// The longest path given to the storage service, in UTF-16 units.
inline constexpr std::size_t utSSMaxPathUnits = 259;

// One stream of a compound file, handed to an archive.
//
// A stream opened for reading holds the stream's bytes (GetBytes). A stream
// created for writing collects its bytes in GetBuffer and puts them into the
// file when it is closed; a stream still open when its file closes is put into
// the file then.
class utSSStream {
public:
    utSSStream();
    ~utSSStream();  // Close
    utSSStream(const utSSStream&) = delete;
    utSSStream& operator=(const utSSStream&) = delete;

    bool IsOpen() const { return isOpen_; }
    bool IsStoring() const { return storing_; }
    const std::string& GetName() const { return name_; }

    // Reading: the content of the stream; it stays valid until the stream is closed
    // or reused.
    std::span<const std::uint8_t> GetBytes() const { return bytes_; }
    // Writing: the bytes still to go into the file, for an archive to append to.
    std::vector<std::uint8_t>& GetBuffer() { return bytes_; }

    // Writing: puts the bytes into the file; false when they could not be written
    // (the file's Close then fails too). Reading: forgets the bytes.
    bool Close();

private:
    friend class utSSFile;
    void Reset();

    std::string name_;
    std::vector<std::uint8_t> bytes_;
    bool isOpen_ = false;
    bool storing_ = false;
    utSSFile* file_ = nullptr;             // writing: the container that takes the bytes
    std::unique_ptr<stStorage> storage_;   // writing: the storage the stream belongs to
};

class utSSFile {
public:
    utSSFile();
    virtual ~utSSFile();  // Close, or abandons a save while an exception unwinds
    utSSFile(const utSSFile&) = delete;
    utSSFile& operator=(const utSSFile&) = delete;

    // True when the file is a compound file.
    static bool IsStructuredStorageFile(const std::string& path);

    // Closes any open file first, then opens `path` for reading (the mode must not
    // ask for write access). On success the root is the current storage.
    bool Open(const std::string& path, unsigned mode = utSSModeOpenFile);
    // Closes any open file first, then starts a new file at `path` (the mode must
    // ask for write access; without utSTGM_CREATE an existing file is refused).
    bool Create(const std::string& path, unsigned mode = utSSModeCreateFile);

    // Releases every storage of the stack, top down, and closes the file; a created
    // file then takes the place of the target. Returns false when a created file
    // could not be saved (the old file is then unchanged); true otherwise.
    bool Close();
    // Closes a created file without saving it: the old file stays as it was.
    void Abandon();

    // A sub-storage of the current storage; entered (pushed) when `enter` is true,
    // else released at once.
    bool CreateStorage(const std::string& name, bool enter, unsigned mode = utSSModeCreate);
    // Enters a sub-storage of the current storage. While writing, a storage created
    // earlier in this file can be entered again.
    bool OpenStorage(const std::string& name, unsigned mode = utSSModeOpen);
    // Leaves the current storage; refused (false) at the root.
    bool CloseStorage();

    // A new stream of the current storage, into `stream`.
    bool CreateStream(const std::string& name, utSSStream& stream, unsigned mode = utSSModeCreate);
    // Opens a stream of the current storage into `stream`; a stream that fails to
    // open stays closed.
    bool OpenStream(const std::string& name, utSSStream& stream, unsigned mode = utSSModeOpen);

    // Whole streams at once.
    bool ReadStream(const std::string& name, std::vector<std::uint8_t>& bytes);
    bool WriteStream(const std::string& name, std::span<const std::uint8_t> bytes);

    // The names, kinds and sizes of what the current storage holds.
    struct Entry {
        std::string name;
        bool isStorage = false;
        std::uint64_t size = 0;
    };
    std::vector<Entry> GetEntries() const;

    bool IsOpen() const { return isOpen; }
    bool IsWriting() const;
    const std::string& GetPath() const { return path; }
    // Storages on the stack, the root included (0 when no file is open).
    std::size_t GetStorageDepth() const { return storageStack.size(); }
    // Why the last refused operation was refused.
    const std::string& GetLastError() const { return lastError_; }

private:
    friend class utSSStream;
    bool Refuse(std::string text);
    bool CheckPath(const std::string& filePath);
    bool CheckOpen();
    bool FlushStream(utSSStream& stream);
    void DetachStreams(bool write);

    std::string path;
    std::unique_ptr<stCompoundFile> root;
    std::vector<std::unique_ptr<stStorage>> storageStack;  // the root at the bottom
    bool isOpen = false;

    std::vector<utSSStream*> openStreams_;  // created streams whose bytes are still to be written
    int unwindingAtOpen_ = 0;
    std::string lastError_;
};
