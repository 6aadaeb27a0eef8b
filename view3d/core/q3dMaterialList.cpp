/*
 * Builds and serves a process-wide list of surface choices, held as two parallel vectors of names
 * and paths. Loading puts the plain colour first, lets AddFolderPictures append the pictures
 * folder by folder, then loads the simulation settings and checks the remembered index against the
 * finished list. The lookups by index or name read those vectors, so they find nothing until a
 * load has run. InstallMaterialListHooks connects loading, lookup and clearing to the rest of the
 * program.
 */
#include "q3dMaterialList.h"

#include <algorithm>

#include "apStartupHooks.h"
#include "cmModelManagerHooks.h"
#include "q3dGraphicsView.h"
#include "rsStringTable.h"
#include "utDataFolders.h"
#include "utDirRead.h"
#include "utMessageBox.h"

namespace {

constexpr unsigned kPlainColourText = 138;
constexpr unsigned kNoTexturesText = 791;
constexpr int kMissingMaterialIndex = 2;
constexpr const char* kIndent = "   ";
constexpr const char* kPictures[] = {"*.jpg", "*.bmp", "*.tif", "*.tiff"};

// Entry i of gNames belongs to entry i of gPaths, so the two must grow and be cleared together. An
// empty path marks an entry without a picture: the plain colour or a folder heading.
std::vector<std::string> gNames;
std::vector<std::string> gPaths;

std::string Trim(const std::string& text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t from = 0, to = text.size();
    while (from < to && space(text[from])) ++from;
    while (to > from && space(text[to - 1])) --to;
    return text.substr(from, to - from);
}

// The folder's last component without the digits and '_' that order folders.
std::string DisplayName(const std::string& folder) {
    std::string name = PathFileName(utDirRead::StripTrailingSeparators(folder));
    // Only the leading run is dropped: "01_Wood2" becomes "Wood2". A name made up entirely of
    // digits and '_' gives an empty string.
    const std::size_t keep = name.find_first_not_of("0123456789_");
    return keep == std::string::npos ? std::string() : name.substr(keep);
}

std::string FileTitle(const std::string& path) {
    std::string name = PathFileName(path);
    // A dot in first place does not count as the start of an extension, so ".jpg" keeps its whole
    // name instead of becoming empty.
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

void AddFolderPictures(const std::string& folder, const std::string& texturesName) {
    utDirRead reader;
    reader.AddFolder(folder, false);
    for (const char* pattern : kPictures) reader.ReadFiles(pattern, true, false);
    reader.SortFiles(utDirRead::SORT_BY_PATH, false);
    const std::string name = DisplayName(folder);
    std::string indent;
    for (int i = 1; i <= reader.GetFileCount(); ++i) {
        // The heading is added with the first picture, so a folder without pictures leaves no
        // heading behind. For the textures folder itself the indent stays empty and its pictures
        // stand at the top level.
        if (i == 1 && !utEqualNoCase(name, texturesName)) {
            gNames.push_back(name);
            gPaths.emplace_back();
            indent = kIndent;
        }
        gNames.push_back(indent + FileTitle(reader.GetFile(i).path));
        gPaths.push_back(reader.GetFile(i).path);
    }
}

}  // namespace

bool LoadMaterialTextureList() { return LoadMaterialTextureListFrom(GetBitmapTexturesFolder()); }

bool LoadMaterialTextureListFrom(const std::string& folder) {
    // Only the scan is skipped when entries exist; the settings and the index check below run on
    // every successful call. After a scan that found no pictures the plain entry remains, so a
    // later call shows the message again without rescanning until ResetMaterialTextureList.
    if (gNames.empty()) {
        gNames.push_back(rsGetString(kPlainColourText));
        gPaths.emplace_back();
        utDirRead reader;
        reader.AddFolder(folder, true);
        const std::string texturesName = PathFileName(utDirRead::StripTrailingSeparators(folder));
        for (int i = 1; i <= reader.GetFolderCount(); ++i) AddFolderPictures(reader.GetFolder(i), texturesName);
    }
    if (gNames.size() < 2) {
        ShowMessageBox(rsFormatString(kNoTexturesText, folder));
        return false;
    }
    LoadSimulationSettings();
    const int index = GetMaterialIndex();
    if (index < 0 || index >= GetMaterialCount()) SetMaterialIndex(kMissingMaterialIndex);
    LoadSimulationQuality();
    return true;
}

void ResetMaterialTextureList() {
    gNames.clear();
    gPaths.clear();
}

int GetMaterialCount() { return static_cast<int>(gNames.size()); }

// The reference points into gNames, so it must not be kept across a reset of the list.
const std::string& GetMaterialName(int index) {
    static const std::string none;
    return index >= 0 && index < GetMaterialCount() ? gNames[static_cast<std::size_t>(index)] : none;
}

int FindMaterialIndex(const std::string& name) {
    const std::string wanted = Trim(name);
    // Trimming both sides lets "Oak" match the indented "   Oak". Where two folders hold the same
    // title, the first one wins.
    for (std::size_t i = 0; i < gNames.size(); ++i)
        if (utEqualNoCase(Trim(gNames[i]), wanted)) return static_cast<int>(i);
    return -1;
}

int MaterialIndexFromStoredName(const std::string& name) {
    // Tested before the search, because a heading can itself have an empty name and would
    // otherwise be found.
    if (Trim(name).empty()) return 0;
    const int index = FindMaterialIndex(name);
    return index < 0 ? kMissingMaterialIndex : index;
}

std::string GetMaterialPath(int index) {
    if (index <= 0 || index >= GetMaterialCount()) return {};
    return gPaths[static_cast<std::size_t>(index)];
}

std::string GetSelectedMaterialPath() { return GetMaterialPath(GetMaterialIndex()); }

bool GetSelectedMaterialFile(std::string& path) {
    path = GetSelectedMaterialPath();
    return !path.empty();
}

void InstallMaterialListHooks() {
    // Static because its address is handed over and must outlive this call.
    static const cmMaterialListHooks hooks{&FindMaterialIndex, &GetMaterialPath};
    cmSetMaterialListHooks(&hooks);
    apSetStartupHook(apStartupStep::SimulationTextures, [](const std::string&) { return LoadMaterialTextureList(); });
    apSetExitHook(apExitStep::SimulationTextures, [] { ResetMaterialTextureList(); });
}
