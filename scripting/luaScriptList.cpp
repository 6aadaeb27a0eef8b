/*
 * Finds runnable files below one or two root folders and keeps them in a single process-wide list
 * that menu commands index by position. ScanGadgets clears the previous result, walks each root
 * through ScanGadgetFolder and takes the count last. Each visible folder goes through
 * AddFolderGadgets, which classifies its files, sorts them and appends a heading and then the
 * gadgets. FindGadgetByCommand counts through that same order, so a command id and the pointer it
 * yields hold only until the list is cleared or scanned again.
 */
#include "luaScriptList.h"

#include "utDirRead.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Display names are cut to this many characters (code points).
constexpr std::size_t kMaxNameChars = 255;

luaScriptList gList;
// Set at the end of ScanGadgets and by ClearGadgets; calling ScanGadgetFolder directly leaves it
// unchanged.
int gCount = 0;

// Changes ASCII letters only, so the byte length stays the same and DisplayName can use an offset
// found in the lowered copy on the original name.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The text must already be in lower case. The strict comparison rejects a name that is nothing but
// the suffix.
bool EndsWith(const std::string& lower, const char* suffix) {
    const std::string s(suffix);
    return lower.size() > s.size() && lower.compare(lower.size() - s.size(), s.size(), s) == 0;
}

std::string LastComponent(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name without what follows its last dot (a leading dot keeps the name).
std::string Stem(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string CutToChars(const std::string& text, std::size_t chars) {
    std::size_t count = 0;
    // Only lead bytes advance the count, so the cut never splits a character: with a limit of 2,
    // "aéb" is cut before "b" and keeps three bytes.
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A UTF-8 continuation byte belongs to the character before it.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == chars) return text.substr(0, i);
    }
    return text;
}

// "Cut_Box-Wait.sh" becomes "Cut Box". A name that starts with "-wait" is left whole, since
// cutting there would leave nothing to show.
std::string DisplayName(const std::string& path) {
    std::string name = CutToChars(Stem(LastComponent(path)), kMaxNameChars);
    std::replace(name.begin(), name.end(), '_', ' ');
    const std::size_t wait = Lower(name).find("-wait");
    if (wait != std::string::npos && wait >= 1) name.resize(wait);
    return name;
}

// "01_Boxes" gives "Boxes"; a name made only of digits and "_" gives an empty text.
std::string Heading(const std::string& folder) {
    const std::string name = LastComponent(folder);
    std::size_t start = 0;
    while (start < name.size() && (name[start] == '_' || (name[start] >= '0' && name[start] <= '9'))) ++start;
    return name.substr(start);
}

bool IsHidden(const std::string& path) {
    const std::string name = LastComponent(path);
    return !name.empty() && name[0] == '.';
}

// A folder lies inside a hidden one (below the scanned root).
bool InHiddenFolder(const std::string& folder, const std::string& root) {
    // Starting at the end of the root ignores dots in the root's own path, so a root that itself
    // lies in a hidden folder can still be scanned.
    for (std::size_t at = root.size(); at < folder.size(); ++at)
        if (folder[at] == '/' && at + 1 < folder.size() && folder[at + 1] == '.') return true;
    return false;
}

enum class Kind { None, Script, Batch, Program };

// Scripts and "*.sh" files are settled by name and need no execute permission. The regular-file
// test matters for the rest, because folders usually pass X_OK too.
Kind KindOf(const std::string& path, bool includePrograms) {
    if (IsHidden(path)) return Kind::None;
    const std::string lower = Lower(LastComponent(path));
    if (EndsWith(lower, ".lua") || EndsWith(lower, ".corvanegadget")) return Kind::Script;
    if (!includePrograms) return Kind::None;
    if (EndsWith(lower, ".sh")) return Kind::Batch;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0)
        return Kind::Program;
    return Kind::None;
}

// The mark must end the stem, while DisplayName cuts at its first occurrence: "a-wait-b.sh" is
// shown as "a" but is not waited for.
bool WaitsFor(const std::string& path) {
    const std::string lower = Lower(Stem(LastComponent(path)));
    return lower.size() > 5 && lower.compare(lower.size() - 5, 5, "-wait") == 0;
}

void AddFolderGadgets(const std::string& folder, const std::string& rootName, bool includePrograms) {
    utDirRead reader;
    reader.AddFolder(folder, false);
    reader.ReadFiles("*", true, false);
    std::vector<std::pair<std::string, Kind>> gadgets;
    for (int i = 1; i <= reader.GetFileCount(); ++i) {
        const std::string& path = reader.GetFile(i).path;
        if (const Kind kind = KindOf(path, includePrograms); kind != Kind::None) gadgets.emplace_back(path, kind);
    }
    std::stable_sort(gadgets.begin(), gadgets.end(), [](const auto& a, const auto& b) {
        return utCompareNoCase(LastComponent(a.first), LastComponent(b.first)) < 0;
    });
    // Must come before the heading is added, or folders without gadgets would leave bare headings
    // in the menu.
    if (gadgets.empty()) return;
    const std::string heading = Heading(folder);
    if (!utEqualNoCase(heading, rootName)) gList.entries.push_back(std::make_unique<luaScriptInfo>(heading, true));
    for (const auto& [path, kind] : gadgets) {
        // Batch files count as programs as well; a script never gets the wait flag, whatever its
        // name.
        const bool program = kind != Kind::Script;
        gList.entries.push_back(
            std::make_unique<luaScriptInfo>(path, false, program, program && WaitsFor(path), kind == Kind::Batch));
    }
}

}  // namespace

luaScriptInfo::luaScriptInfo(const std::string& entryPath, bool folder, bool program, bool waitFor, bool batch)
    : path(entryPath), displayName(DisplayName(entryPath)), isFolder(folder), isProgram(program), isBatch(batch),
      wait(waitFor) {}

luaScriptList& GetScriptList() { return gList; }
int GetScriptListCount() { return gCount; }

void ClearGadgets() {
    gList.entries.clear();
    gList.mainFolder.clear();
    gList.secondFolder.clear();
    gCount = 0;
}

bool ScanGadgets(const std::string& mainFolder, const std::string& secondFolder, bool includePrograms) {
    if (!gList.mainFolder.empty() || !gList.secondFolder.empty()) ClearGadgets();
    // Checked after the clearing, so an empty main folder also discards the previous scan.
    if (mainFolder.empty()) return false;
    gList.mainFolder = mainFolder;
    ScanGadgetFolder(mainFolder, includePrograms);
    if (!secondFolder.empty()) {
        gList.secondFolder = secondFolder;
        ScanGadgetFolder(secondFolder, includePrograms);
    }
    gCount = static_cast<int>(gList.entries.size());
    return true;
}

bool ScanGadgetFolder(const std::string& folder, bool includePrograms) {
    // InHiddenFolder starts looking at the root's length, which has to be the position of the
    // slash that follows the root.
    const std::string root = utDirRead::StripTrailingSeparators(folder);
    const std::string rootName = LastComponent(root);
    utDirRead reader;
    reader.AddFolder(root, true);
    reader.SortFolders();
    for (int i = 1; i <= reader.GetFolderCount(); ++i) {
        const std::string& sub = reader.GetFolder(i);
        if (InHiddenFolder(sub, root)) continue;
        AddFolderGadgets(sub, rootName, includePrograms);
    }
    return true;
}

// With base 32000 and the entries heading, A, heading, B, command 32001 finds B. An id below the
// base or past the last gadget gives null.
const luaScriptInfo* FindGadgetByCommand(int baseId, int commandId) {
    int id = baseId;
    for (const auto& entry : gList.entries) {
        if (entry->isFolder) continue;
        if (id++ == commandId) return entry.get();
    }
    return nullptr;
}
