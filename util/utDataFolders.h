#pragma once
// The program's data folders: tool databases, post-processors, toolpath
// defaults, gadgets and textures are all found through these getters.
//
// The data folder is
//
//     $XDG_DATA_HOME/Corvane/<product>/V<major>.<minor / 100>    ($XDG_DATA_HOME: ~/.local/share)
//
// (version 6.503 gives "V6.5"; a pre-release build appends "_Beta"), and each
// sub-folder is the data folder + "/" + its name. Paths use '/'.
//
// Every getter computes its path once and keeps it for the process, except while
// the data folder cannot be had (neither $XDG_DATA_HOME nor $HOME names an
// absolute folder): the data folder is then empty, a sub-folder is its bare name,
// and both are computed again on the next call. The post-processor scanner asks
// from its worker thread; the getters are thread-safe.
#include <string>

// The program's version as the data folder names it: 6.503 is {6, 503}.
struct utProgramVersion {
    int major = 1;
    int minor = 0;
    bool preRelease = false;
};

// The version the application set at start-up (1.0 until then). Setting it
// forgets the cached folders.
utProgramVersion GetProgramVersion();
void SetProgramVersion(const utProgramVersion& version);

// "V%d.%01d" of the major version and the minor version / 100, "_Beta" appended
// for a pre-release.
std::string GetVersionFolderName(const utProgramVersion& version);

// The system's folder for per-user application data: $XDG_DATA_HOME, else
// $HOME/.local/share; empty when neither names an absolute folder.
std::string GetCommonAppDataFolder();

std::string GetAppDataFolder();
std::string GetToolDatabaseFolder();      // "ToolDatabase"
std::string GetPostProcessorFolder();     // "PostP"
std::string GetToolpathDefaultsFolder();  // "ToolpathDefaults"
std::string GetGadgetsFolder();           // "Gadgets"
std::string GetBitmapTexturesFolder();    // "BitmapTextures"
std::string GetVectorTexturesFolder();    // "VectorTextures"

// True when the data folder exists.
bool AppDataFolderExists();
// True when the data folder exists or was created, with every missing parent.
bool EnsureAppDataFolder();

// Forgets the cached folders, so the next calls compute them again (tests, or a
// product name changed at start-up).
void ResetAppDataFolders();

// The text after the last '/' or '\\' (paths from older files use '\\'); the
// whole text when there is neither.
std::string PathFileName(const std::string& path);
