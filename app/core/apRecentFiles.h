#pragma once
// The list of the 4 files opened last, newest first, kept in the profile
// (section "Recent File List", entries "File1" to "File4") so that the start-up
// toolbox and the next session see it. Commands 57616.. open its entries.
//
//     apAddRecentFile("/home/u/sign.ktp");      // to the head; a copy further down goes
//     apRemoveRecentFile(path);                 // it failed to open
//
// Paths compare as they stand (Linux file names are case sensitive).
// User-interface thread only.
#include <string>
#include <vector>

inline constexpr int kRecentFileCount = 4;
inline constexpr const char* kRecentFileSection = "Recent File List";

// The listed paths, newest first; empty entries are skipped.
std::vector<std::string> apRecentFiles();
// The path of command 57616 + index; empty when that entry is not set.
std::string apRecentFile(int index);
void apAddRecentFile(const std::string& path);
void apRemoveRecentFile(const std::string& path);
