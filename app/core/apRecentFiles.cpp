/*
 * Each change reads the whole list from the profile, edits it in memory and writes it back.
 * Nothing is cached between calls, so the profile is the only state. Adding and removing both
 * start from apRecentFiles, which closes up gaps, and end in Write, which refills the slots from
 * the first on.
 */
#include "apRecentFiles.h"

#include "utAppShell.h"
#include "utFormat.h"

#include <algorithm>

namespace {

std::string Entry(int index) { return utFormatC("File%d", index + 1); }

void Write(const std::vector<std::string>& paths) {
    // Every slot is written, the unused ones with empty text, so a list that got shorter leaves no
    // stale path behind.
    for (int i = 0; i < kRecentFileCount; ++i)
        WriteProfileString(kRecentFileSection, Entry(i),
                           i < static_cast<int>(paths.size()) ? paths[static_cast<std::size_t>(i)] : std::string());
}

}  // namespace

std::vector<std::string> apRecentFiles() {
    std::vector<std::string> paths;
    for (int i = 0; i < kRecentFileCount; ++i) {
        std::string path = GetProfileString(kRecentFileSection, Entry(i), std::string());
        if (!path.empty()) paths.push_back(std::move(path));
    }
    return paths;
}

// The index is a slot, not a position in apRecentFiles: with File1 empty and File2 set, index 1
// gives the path that the list has at 0.
std::string apRecentFile(int index) {
    if (index < 0 || index >= kRecentFileCount) return {};
    return GetProfileString(kRecentFileSection, Entry(index), std::string());
}

void apAddRecentFile(const std::string& path) {
    if (path.empty()) return;
    std::vector<std::string> paths = apRecentFiles();
    paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
    paths.insert(paths.begin(), path);
    if (paths.size() > static_cast<std::size_t>(kRecentFileCount)) paths.resize(kRecentFileCount);
    Write(paths);
}

void apRemoveRecentFile(const std::string& path) {
    std::vector<std::string> paths = apRecentFiles();
    const auto end = std::remove(paths.begin(), paths.end(), path);
    if (end == paths.end()) return;
    paths.erase(end, paths.end());
    Write(paths);
}
