/*
 * Builds the paths of the per-user data folder and its sub-folders from the environment, the
 * product name and the program version. The public getters go through Get, which computes the data
 * folder first, derives the sub-folder from it and caches both under one mutex. SetProgramVersion
 * changes the version and empties the cache under the same lock, so no path of the old version
 * outlives it. Building a path creates nothing on disk; only EnsureAppDataFolder does that.
 */
#include "utDataFolders.h"

#include "utAppShell.h"
#include "utFormat.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

// Indexes both kFolderNames and cache, so a new folder goes before Count, with its name at the
// same position in the table.
enum Folder { AppData, ToolDatabase, PostProcessor, ToolpathDefaults, Gadgets, BitmapTextures, VectorTextures, Count };

const char* const kFolderNames[Count] = {
    "", "ToolDatabase", "PostP", "ToolpathDefaults", "Gadgets", "BitmapTextures", "VectorTextures",
};

// The first computation may come from the scanner's worker thread and the
// user-interface thread at once; one mutex guards the version and the caches.
std::mutex foldersMutex;
utProgramVersion programVersion;
std::string cache[Count];

std::string AbsoluteEnv(const char* name) {
    // A relative value counts as unset, since the folder would otherwise depend on the working
    // directory.
    const char* value = std::getenv(name);
    return (value && value[0] == '/') ? std::string(value) : std::string();
}

// Get calls this with foldersMutex held, and std::mutex is not recursive: calling
// GetProgramVersion or a folder getter from here would deadlock, so the version has to come in as
// a parameter.
std::string ComputeAppDataFolder(const utProgramVersion& version) {
    const std::string common = GetCommonAppDataFolder();
    if (common.empty()) return std::string();
    std::string product = GetProductName();
    for (char& c : product)
        if (c == '/') c = '_';  // a product name never makes a sub-folder
    return common + "/Corvane/" + product + "/" + GetVersionFolderName(version);
}

std::string Get(Folder folder) {
    std::lock_guard lock(foldersMutex);
    if (!cache[folder].empty()) return cache[folder];
    if (cache[AppData].empty()) cache[AppData] = ComputeAppDataFolder(programVersion);
    if (folder == AppData) return cache[AppData];
    // Without a data folder the bare name is all there is, and it is not kept:
    // the next call tries again.
    if (cache[AppData].empty()) return kFolderNames[folder];
    cache[folder] = cache[AppData] + "/" + kFolderNames[folder];
    return cache[folder];
}

}  // namespace

utProgramVersion GetProgramVersion() {
    std::lock_guard lock(foldersMutex);
    return programVersion;
}

void SetProgramVersion(const utProgramVersion& version) {
    std::lock_guard lock(foldersMutex);
    programVersion = version;
    for (std::string& s : cache) s.clear();
}

std::string GetVersionFolderName(const utProgramVersion& version) {
    // Integer division drops the last two digits: with major 6, minors 500 to 599 all give "V6.5"
    // and share one data folder, while 50 gives "V6.0".
    std::string name = utFormatC("V%d.%01d", version.major, version.minor / 100);
    if (version.preRelease) name += "_Beta";
    return name;
}

std::string GetCommonAppDataFolder() {
    std::string folder = AbsoluteEnv("XDG_DATA_HOME");
    if (!folder.empty()) return folder;
    folder = AbsoluteEnv("HOME");
    return folder.empty() ? folder : folder + "/.local/share";
}

std::string GetAppDataFolder() { return Get(AppData); }
std::string GetToolDatabaseFolder() { return Get(ToolDatabase); }
std::string GetPostProcessorFolder() { return Get(PostProcessor); }
std::string GetToolpathDefaultsFolder() { return Get(ToolpathDefaults); }
std::string GetGadgetsFolder() { return Get(Gadgets); }
std::string GetBitmapTexturesFolder() { return Get(BitmapTextures); }
std::string GetVectorTexturesFolder() { return Get(VectorTextures); }

bool AppDataFolderExists() {
    const std::string folder = GetAppDataFolder();
    std::error_code ec;
    return !folder.empty() && std::filesystem::exists(folder, ec);
}

bool EnsureAppDataFolder() {
    const std::string folder = GetAppDataFolder();
    if (folder.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // create_directories also returns false for a folder that already exists, so the answer comes
    // from looking at the disk afterwards.
    return std::filesystem::is_directory(folder, ec);
}

void ResetAppDataFolders() {
    std::lock_guard lock(foldersMutex);
    for (std::string& s : cache) s.clear();
}

std::string PathFileName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
