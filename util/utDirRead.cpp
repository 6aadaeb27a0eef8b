/*
 * Collects folders, reads their entries that match a wildcard pattern into a list and sorts it,
 * and finds files whose spelling differs in case. A utDirRead is used in steps: AddFolder gathers
 * folders, ReadFiles appends the matching entries of each, SortFiles orders them and GetFile hands
 * them out by number. Names are compared as case-folded code points, so matching, sorting and
 * lookup agree on what counts as the same letter. The only state shared between readers is the
 * pair of counters behind CounterMutex.
 */
#include "utDirRead.h"

#include "utText.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>

namespace {

// ---------------------------------------------------------------------------
// Case folding

// Bytes that are not UTF-8 become code points above Unicode, so they compare as
// themselves and never equal a real character.
constexpr char32_t kRawByteBase = 0x110000;

// Decodes UTF-8 strictly, but never fails: a byte that starts no valid sequence is stored as a raw
// value and decoding resumes at the very next byte. So C3 followed by 'A' gives 0x1100C3 and then
// 'A', and the letter is not swallowed by the broken sequence.
std::u32string Decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int len = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            len = 1;
            cp = c;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        }
        bool ok = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values above 0x10FFFF are refused, so no character has
        // two encodings that compare equal. E0 80 80, for one, would decode to 0 and becomes three
        // raw bytes instead. Two-byte overlongs are already excluded by the lead byte starting at
        // C2.
        if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                   (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            ok = false;
        if (!ok) {
            out.push_back(kRawByteBase + c);
            ++i;
        } else {
            out.push_back(cp);
            i += static_cast<std::size_t>(len);
        }
    }
    return out;
}

// Maps one code point to one code point, so folding never changes the length of a name and "?"
// still stands for one character. Covers ASCII, Latin-1, Latin Extended-A and the basic Greek and
// Cyrillic capitals; anything else, raw bytes included, is returned unchanged and matches only
// itself.
char32_t Fold(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149) return c;  // no simple pair
        if (c == 0x178) return 0xFF;
        // In this block capitals and small letters alternate, but which of them is odd changes.
        // 0x139 is a capital and folds to 0x13A, whereas 0x100 is a capital and folds to 0x101.
        // The exceptions above must be taken out first, or they would be paired with an unrelated
        // neighbour.
        const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddUpper) return (c & 1) ? c + 1 : c;
        if (c == 0x17F) return c;
        return (c & 1) ? c : c + 1;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 0x25;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 0x3F;
    if (c == 0x3C2) return 0x3C3;  // final sigma folds with sigma
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

std::u32string Folded(std::string_view s) {
    std::u32string out = Decode(s);
    for (char32_t& c : out) c = Fold(c);
    return out;
}

// "*" any run, "?" exactly one character, anything else itself.
bool Glob(const std::u32string& name, const std::u32string& pat, std::size_t patEnd) {
    // Keeps only the latest "*" to return to, so no recursion is needed. On a mismatch that star
    // takes one more character and matching restarts just after it. For "abcb" against "*b" the
    // first 'b' matches too early, the pattern runs out, and the star grows until the last 'b'
    // ends both.
    std::size_t n = 0, p = 0;
    std::size_t starP = std::u32string::npos, starN = 0;
    while (n < name.size()) {
        if (p < patEnd && pat[p] == U'*') {
            starP = p++;
            starN = n;
        } else if (p < patEnd && (pat[p] == U'?' || pat[p] == name[n])) {
            ++p;
            ++n;
        } else if (starP != std::u32string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < patEnd && pat[p] == U'*') ++p;
    // The name is used up here, so what is left of the pattern may only be stars.
    return p == patEnd;
}

// ---------------------------------------------------------------------------
// File information

struct Info {
    bool isFolder = false;
    bool isLink = false;
    std::uint32_t attributes = 0;
    std::uint64_t creationTime = 0, lastWriteTime = 0, size = 0;
};

std::uint64_t FileTime(std::int64_t seconds, std::uint32_t nanoseconds) {
    // The 1601 epoch is 11644473600 s before 1970; earlier times are clamped.
    const std::int64_t s = seconds + 11644473600LL;
    if (s < 0) return 0;
    // Counts units of 100 ns, so a second is 10000000 of them and the nanoseconds are divided by
    // 100. 1970-01-01 gives 116444736000000000.
    return static_cast<std::uint64_t>(s) * 10000000ULL + nanoseconds / 100;
}

// The entry's own kind without following a link, then what it leads to.
bool GetInfo(const std::string& path, std::string_view name, Info& info) {
    struct statx lx {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &lx) != 0) return false;
    info.isLink = S_ISLNK(lx.stx_mode);
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;  // a dangling link leads nowhere anyone could read
    info.isFolder = S_ISDIR(sx.stx_mode);
    info.size = info.isFolder ? 0 : sx.stx_size;
    info.lastWriteTime = FileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    // Not every file system records a birth time; stx_mask tells whether the field was filled in,
    // and the last write time stands in when it was not.
    info.creationTime = (sx.stx_mask & STATX_BTIME) ? FileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                                                    : info.lastWriteTime;
    std::uint32_t a = 0;
    // Read-only means that no write bit is set for owner, group or others, not that the current
    // user lacks the right to write.
    if ((sx.stx_mode & 0222) == 0) a |= utFILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name.front() == '.') a |= utFILE_ATTRIBUTE_HIDDEN;
    if (info.isFolder) a |= utFILE_ATTRIBUTE_DIRECTORY;
    if (info.isLink) a |= utFILE_ATTRIBUTE_REPARSE_POINT;
    // NORMAL is used only when no other attribute applies, never together with one.
    info.attributes = a ? a : utFILE_ATTRIBUTE_NORMAL;
    return true;
}

std::string Join(const std::string& folder, std::string_view name) {
    std::string p = folder;
    if (p.empty() || p.back() != '/') p += '/';
    p += name;
    return p;
}

// Names that differ only in case fall back to byte order, so "A" and "a" have a fixed order and a
// listing does not depend on the order in which readdir returns them.
bool NameLess(const std::string& a, const std::string& b) {
    const int c = utCompareNoCase(a, b);
    return c != 0 ? c < 0 : a < b;
}

// The names in a folder (without "." and ".."), in name order. False when the
// folder cannot be opened; `interrupted` is set when reading it failed part-way.
bool ListFolder(const std::string& folder, std::vector<std::string>& names, bool& interrupted) {
    interrupted = false;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart,
        // so it must be cleared before each call. Names read before an error are kept.
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) {
            interrupted = errno != 0;
            break;
        }
        const std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), NameLess);
    return true;
}

// ---------------------------------------------------------------------------
// Process-wide reader counters

std::mutex& CounterMutex() {
    static std::mutex m;
    return m;
}
int gNextSerial = 1;
int gLiving = 0;

const std::string kEmptyText;
const utFileEntry kEmptyEntry;

// Deep trees are walked, but never without end (a bind mount can loop too).
constexpr int kMaxDepth = 256;

}  // namespace

// Orders by folded code point, not by the rules of a language. A result of 0 means equal apart
// from case, not identical bytes.
int utCompareNoCase(std::string_view a, std::string_view b) {
    const std::u32string fa = Folded(a), fb = Folded(b);
    const int c = fa.compare(fb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool utMatchPattern(std::string_view name, std::string_view pattern) {
    const std::u32string n = Folded(name), p = Folded(pattern);
    if (Glob(n, p, p.size())) return true;
    // "x.*" also takes the name "x": the dot and what follows may be absent.
    const std::size_t s = p.size();
    // For "x.*" the length is 3, so the second try matches against "x" alone. In the same way
    // "*.*" is cut to "*" and takes names without a dot.
    return s >= 2 && p[s - 2] == U'.' && p[s - 1] == U'*' && Glob(n, p, s - 2);
}

bool MatchesExtension(std::string_view name, std::string_view pattern) {
    if (name.empty() || pattern.empty()) return false;
    const std::size_t pd = pattern.rfind('.');
    const std::size_t nd = name.rfind('.');
    if (pd == std::string_view::npos || nd == std::string_view::npos) return true;
    if (pattern.find('*', pd) != std::string_view::npos) return true;
    // Lengths in characters, as the names are text.
    return Decode(name.substr(nd + 1)).size() == Decode(pattern.substr(pd + 1)).size();
}

namespace {

// Tries the exact spelling first, then every other spelling of the part in name
// order: two folders may differ only in case, and the file may be in either.
std::string FindNoCase(const std::string& path, const std::vector<std::string_view>& parts, std::size_t index,
                       int depth) {
    // All parts are resolved. Only a regular file, or a link to one, counts, so a folder of that
    // name sends the search back to try other spellings.
    if (index == parts.size()) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? path : std::string();
    }
    if (depth > kMaxDepth) return std::string();
    const std::string_view part = parts[index];
    std::string exact = Join(path, part);
    struct stat st {};
    if (::stat(exact.c_str(), &st) == 0) {
        // An existing exact folder does not settle the matter: if the rest is not found below it,
        // the search goes on with its other spellings. With "Data" and "data" side by side,
        // "Data/a.txt" may be found in "data".
        std::string found = FindNoCase(exact, parts, index + 1, depth + 1);
        if (!found.empty()) return found;
    }
    std::vector<std::string> names;
    bool interrupted = false;
    if (!ListFolder(path, names, interrupted)) return std::string();
    for (const std::string& n : names) {
        if (n == part || !utEqualNoCase(n, part)) continue;
        std::string found = FindNoCase(Join(path, n), parts, index + 1, depth + 1);
        if (!found.empty()) return found;
    }
    return std::string();
}

}  // namespace

std::string utFindFileNoCase(const std::string& folder, std::string_view relative) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Splits at '/' and drops empty parts, so "/a//b/" gives "a" and "b". The views point into
    // `relative` and are valid only during this call. When the last part ends at size(), start
    // becomes size() + 1 and the loop stops.
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        if (end > start) parts.push_back(relative.substr(start, end - start));
        start = end + 1;
    }
    if (parts.empty()) return std::string();
    return FindNoCase(folder, parts, 0, 0);
}

// ---------------------------------------------------------------------------

utDirRead::utDirRead() {
    std::lock_guard<std::mutex> lock(CounterMutex());
    serialNumber = gNextSerial++;
    ++gLiving;
}

utDirRead::~utDirRead() {
    std::lock_guard<std::mutex> lock(CounterMutex());
    // Serial numbers start again at 1 once no reader is left, so a number is unique only among
    // readers whose lifetimes overlap such a run.
    if (--gLiving == 0) gNextSerial = 1;
}

int utDirRead::GetLivingCount() {
    std::lock_guard<std::mutex> lock(CounterMutex());
    return gLiving;
}

std::string utDirRead::StripTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool utDirRead::AddFolder(const std::string& path, bool recurse) {
    // currentFolder keeps the path exactly as given, while the list gets it without trailing
    // separators. The folder is not checked here: one that cannot be opened is listed all the same
    // and simply yields no entries in ReadFolder.
    currentFolder = path;
    ++addedCount;
    const std::string folder = StripTrailingSeparators(path);
    if (recurse && !folder.empty()) AddSubFolders(folders, folder, 0);
    folders.push_back(folder);
    return true;
}

bool utDirRead::AddFolderA(const char* ansiPath, bool recurse) { return AddFolder(utChar_LPCTSTR(ansiPath), recurse); }

void utDirRead::AddSubFolders(std::vector<std::string>& list, const std::string& folder, int depth) {
    // Reaching the limit ends only this branch; its siblings are still walked.
    if (depth >= kMaxDepth) return;
    std::vector<std::string> names;
    bool interrupted = false;
    if (!ListFolder(folder, names, interrupted)) return;
    for (const std::string& name : names) {
        const std::string path = Join(folder, name);
        struct stat st {};
        // lstat: a link to a folder is not a folder of this tree.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        // Children are listed before their parent, and AddFolder likewise appends the top folder
        // last. For "a" holding "a/b" holding "a/b/c" the order is "a/b/c", "a/b", "a".
        AddSubFolders(list, path, depth + 1);
        list.push_back(path);
    }
}

// Appends to `files` without clearing it, so a second call adds its matches after those of the
// first. A folder whose reading breaks off ends the whole run with false, and the entries gathered
// up to then stay in the list.
bool utDirRead::ReadFiles(const std::string& pattern, bool includeFiles, bool includeFolders) {
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        if (!ReadFolder(folder, pattern, includeFiles, includeFolders)) return false;
    }
    return true;
}

bool utDirRead::ReadFilesA(const char* ansiPattern, bool includeFiles, bool includeFolders) {
    return ReadFiles(utChar_LPCTSTR(ansiPattern), includeFiles, includeFolders);
}

bool utDirRead::ReadFolder(const std::string& folder, const std::string& pattern, bool includeFiles,
                           bool includeFolders) {
    std::vector<std::string> names;
    bool interrupted = false;
    // A folder that cannot be opened is passed over as if empty, so one unreadable folder does not
    // stop ReadFiles from reading the others.
    if (!ListFolder(folder, names, interrupted)) return true;
    for (const std::string& name : names) {
        if (!utMatchPattern(name, pattern)) continue;
        const std::string path = Join(folder, name);
        Info info;
        if (!GetInfo(path, name, info)) continue;
        // The extension test applies to files alone; a folder needs only the wildcard match and
        // includeFolders.
        if (info.isFolder ? !includeFolders : (!includeFiles || !MatchesExtension(name, pattern))) continue;
        utFileEntry e;
        e.path = path;
        e.isFolder = info.isFolder;
        e.attributes = info.attributes;
        e.creationTime = info.creationTime;
        e.lastWriteTime = info.lastWriteTime;
        e.size = info.size;
        files.push_back(std::move(e));
    }
    return !interrupted;
}

bool utDirRead::SortFiles(int kind, bool descending) {
    // Descending order swaps the arguments instead of reversing the result, so equal entries keep
    // their earlier order in both directions. Sorting by path and then by size therefore leaves
    // files of equal size in path order.
    auto sortBy = [&](auto key) {
        std::stable_sort(files.begin(), files.end(), [&](const utFileEntry& a, const utFileEntry& b) {
            return descending ? key(b, a) : key(a, b);
        });
    };
    switch (kind) {
    case SORT_BY_PATH:
        sortBy([](const utFileEntry& a, const utFileEntry& b) { return utCompareNoCase(a.path, b.path) < 0; });
        break;
    case SORT_BY_TIME:
        sortBy([](const utFileEntry& a, const utFileEntry& b) { return a.lastWriteTime < b.lastWriteTime; });
        break;
    case SORT_BY_SIZE:
        sortBy([](const utFileEntry& a, const utFileEntry& b) { return a.size < b.size; });
        break;
    // An unknown kind leaves the order as it is, and the result is still true.
    default:
        break;
    }
    return true;
}

void utDirRead::SortFolders() {
    std::stable_sort(folders.begin(), folders.end(),
                     [](const std::string& a, const std::string& b) { return utCompareNoCase(a, b) < 0; });
}

// Numbers run from 1 to GetFolderCount(); anything else gives a shared empty text instead of
// failing. The reference points into the list, so adding or sorting folders may invalidate it or
// change what it shows.
const std::string& utDirRead::GetFolder(int index) const {
    if (index < 1 || index > GetFolderCount()) return kEmptyText;
    return folders[static_cast<std::size_t>(index - 1)];
}

// Numbered from 1 like GetFolder, with a shared default entry when out of range. Copy the entry if
// it must outlast another ReadFiles or SortFiles.
const utFileEntry& utDirRead::GetFile(int index) const {
    if (index < 1 || index > GetFileCount()) return kEmptyEntry;
    return files[static_cast<std::size_t>(index - 1)];
}
