#pragma once
// Listing folders and the files in them: the post-processor definitions, gadgets,
// fonts, textures, tool databases and toolpath defaults are all found this way.
//
//     utDirRead reader;
//     reader.AddFolder(folder, true);          // the folder and every folder below it
//     reader.ReadFiles("*.pp", true, false);  // files only
//     reader.SortFiles(utDirRead::SORT_BY_PATH, false);
//     for (int i = 1; i <= reader.GetFileCount(); ++i) use(reader.GetFile(i).path);
//
// Patterns and names compare as users of the program's data folders expect from
// the original platform: letters without regard to case, "*" for any run of
// characters, "?" for one character, every other character (also "[") itself, and
// a pattern ending in ".*" also matches a name that ends where the ".*" starts, so
// "*.*" lists every file, with or without a dot. A folder is read in name order
// (without regard to case), so the order of a listing never depends on the file
// system. Recursion never follows a symbolic link to a folder: a link could lead
// into a cycle or out of the tree the caller chose.
//
// Paths use "/". A folder that does not exist or cannot be read contributes
// nothing and is no failure.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Attribute bits of a file entry (the values other parts of the program know).
enum : std::uint32_t {
    utFILE_ATTRIBUTE_READONLY = 0x1,       // no write permission for anyone
    utFILE_ATTRIBUTE_HIDDEN = 0x2,         // the name starts with "."
    utFILE_ATTRIBUTE_DIRECTORY = 0x10,
    utFILE_ATTRIBUTE_NORMAL = 0x80,        // none of the others
    utFILE_ATTRIBUTE_REPARSE_POINT = 0x400,  // a symbolic link
};

struct utFileEntry {
    std::string path;                 // the folder, "/" and the name
    bool isFolder = false;
    std::uint32_t attributes = 0;
    std::uint64_t creationTime = 0;   // 100-nanosecond units since 1601-01-01 UTC
    std::uint64_t lastWriteTime = 0;  // the same units
    std::uint64_t size = 0;           // bytes
};

class utDirRead {
public:
    enum SortKind { SORT_BY_PATH = 1, SORT_BY_TIME = 2, SORT_BY_SIZE = 3 };

    utDirRead();
    virtual ~utDirRead();
    utDirRead(const utDirRead&) = delete;
    utDirRead& operator=(const utDirRead&) = delete;

    // Makes the path the current folder, strips its trailing "/" (not the root's),
    // and with `recurse` first appends every folder below it (each after the
    // folders below it, deepest first), then the folder itself. Returns true.
    bool AddFolder(const std::string& path, bool recurse);
    // The same with an ANSI path.
    bool AddFolderA(const char* ansiPath, bool recurse);

    // Reads, folder by folder in list order, the entries that match the pattern:
    // files with `includeFiles`, folders with `includeFolders`. False as soon as
    // reading a folder was interrupted by a failure (the entries read so far stay).
    bool ReadFiles(const std::string& pattern, bool includeFiles, bool includeFolders);
    bool ReadFilesA(const char* ansiPattern, bool includeFiles, bool includeFolders);

    // Stable sort of the files: by path without regard to case, by last-write time
    // or by size, ascending unless `descending`. Any other kind changes nothing.
    // Returns true.
    bool SortFiles(int kind, bool descending);
    // The folders by path without regard to case, ascending.
    void SortFolders();

    void ClearFiles() { files.clear(); }
    void ClearFolders() { folders.clear(); }

    int GetFolderCount() const { return static_cast<int>(folders.size()); }
    // 1-based; 0 or beyond the count gives an empty text.
    const std::string& GetFolder(int index) const;
    int GetFileCount() const { return static_cast<int>(files.size()); }
    // 1-based; 0 or beyond the count gives an empty entry.
    const utFileEntry& GetFile(int index) const;

    const std::string& GetCurrentFolder() const { return currentFolder; }
    int GetAddedCount() const { return addedCount; }
    // Taken from a process-wide counter at construction: 1, 2, 3 ... while readers
    // live; the counter starts again at 1 once the last reader is gone.
    int GetSerialNumber() const { return serialNumber; }
    // How many readers live now.
    static int GetLivingCount();

    // Removes trailing "/" (keeping "/" itself).
    static std::string StripTrailingSeparators(std::string path);

private:
    static void AddSubFolders(std::vector<std::string>& list, const std::string& folder, int depth);
    bool ReadFolder(const std::string& folder, const std::string& pattern, bool includeFiles, bool includeFolders);

    std::vector<std::string> folders;
    std::vector<utFileEntry> files;
    std::string currentFolder;
    int serialNumber = 0;
    int addedCount = 0;
};

// False when the name or the pattern is empty; true when either has no dot or the
// pattern has a "*" at or after its last dot; otherwise true exactly when the text
// after the last dot has the same length in both. Keeps a pattern such as "*.pp"
// from taking files whose extension only begins with "pp".
bool MatchesExtension(std::string_view name, std::string_view pattern);

// The wildcard match described above ("*", "?", case ignored, trailing ".*").
bool utMatchPattern(std::string_view name, std::string_view pattern);

// Text comparison without regard to case: ASCII, Latin-1, Latin Extended-A, Greek
// and Cyrillic letters fold to lower case; everything else compares by code point.
// Bytes that are not UTF-8 compare as themselves.
int utCompareNoCase(std::string_view a, std::string_view b);
inline bool utEqualNoCase(std::string_view a, std::string_view b) { return utCompareNoCase(a, b) == 0; }

// The path of `relative` ("Help/Docs/Guide.pdf") under `folder`, each part found
// without regard to case where the exact spelling does not exist (data folders
// copied from another system keep their own spelling). Empty when no such regular
// file exists.
std::string utFindFileNoCase(const std::string& folder, std::string_view relative);
