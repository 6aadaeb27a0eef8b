/*
 * Prepares the string table, the language, the profile path and the user's data folder, and
 * answers a few shared queries. The language code is read from the profile, so the profile has to
 * be installed before ReadDefaultLanguage is called. The language files and the seeded folders are
 * both looked up through FindNoCase. A failing step shows its message here and answers false;
 * stopping the program is left to the caller.
 */
#include "apStartup.h"

#include "apDocumentHost.h"
#include "mcRotaryWrap.h"
#include "apVersion.h"
#include "utAppShell.h"
#include "utDataFolders.h"
#include "utFormat.h"
#include "utIniProfile.h"
#include "utMessageBox.h"
#include "utProfile.h"

#include "rsStringTable.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr unsigned kProductNameId = 128;
constexpr unsigned kDataFolderFailedId = 789;
constexpr unsigned kLeaveWrappedViewId = 863;
constexpr unsigned kPlainBox = 128;          // the style the start-up boxes use
constexpr unsigned kQuestionYesNo = 132;     // Yes and No

const char* const kSeededFolders[] = {"PostP", "ToolDatabase", "Gadgets", "ToolpathDefaults", "BitmapTextures",
                                      "VectorTextures"};

// The unsigned char parameter matters: std::toupper is undefined for negative values, which bytes
// above 127 become where char is signed.
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

// The entry of `folder` whose name matches without regard to case; empty if none.
fs::path FindNoCase(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    // A folder that cannot be opened gives an end iterator with ec set, so the loop is skipped and
    // the empty path is returned.
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (Upper(e.path().filename().string()) == Upper(name)) return e.path();
    return {};
}

bool SeedFolder(const fs::path& target, const fs::path& shipped, const std::string& name) {
    std::error_code ec;
    if (fs::exists(target / name, ec)) return true;  // the user's own stays as it is
    const fs::path source = shipped.empty() ? fs::path() : FindNoCase(shipped, name);
    // Copied beside the target and renamed, so a failed copy leaves no half folder
    // that the next start would take as seeded.
    const fs::path temp = target / (name + ".seeding");
    // Clears what an interrupted earlier start may have left, so that old files do not mix with
    // the new copy.
    fs::remove_all(temp, ec);
    if (!source.empty() && fs::is_directory(source, ec)) {
        fs::copy(source, temp, fs::copy_options::recursive, ec);
        if (ec) {
            // This call overwrites ec, so the failure is answered as a plain false and not read
            // from ec afterwards.
            fs::remove_all(temp, ec);
            return false;
        }
        fs::rename(temp, target / name, ec);
        return !ec;
    }
    // Reached when no shipped folder matches the name: an empty folder will do. create_directory
    // also answers false when the folder already exists, hence the second test.
    return fs::create_directory(target / name, ec) || fs::is_directory(target / name);
}

}  // namespace

bool LoadResourceLibrary() {
    std::string name;
    // Loading the product name is only a probe that the table has text; the name itself is not
    // used further.
    if (rsGetDataFolder().empty() || !rsLoadString(kProductNameId, name)) {
        ShowMessageBox(utFormatC("Error - Failed to load resource DLL \n%s",
                                 (GetProgramFolder() + "data/strings/en.txt").c_str()));
        return false;
    }
    return true;
}

void SetAppVersion() { SetProgramVersion({GetVersionMajor(), GetVersionMinor(), false}); }

std::string GetAppProfilePath() { return GetProfileFilePath(GetProductName(), GetVersionMajor()); }

std::string ReadDefaultLanguage() { return GetProfileString("Settings", "DefaultLanguage", "ENU"); }

bool LoadLanguageResources(const std::string& code, const std::string& dataFolder) {
    // English looks for no file: dropping the loaded language is enough.
    if (Upper(code) == "ENU") {
        rsResetLanguage();
        return true;
    }
    const std::string data = dataFolder.empty() ? rsGetDataFolder() : dataFolder;
    // With the code "DEU" a file named deu.txt is found as well, which a direct path would miss on
    // Linux.
    const fs::path strings = data.empty() ? fs::path() : FindNoCase(fs::path(data) / "strings", code + ".txt");
    if (strings.empty() || !rsLoadLanguageFile(strings.string())) {
        ShowMessageBox(utFormatC("Resource DLL not found\n\nFailed to load resources for language \"%s\" \n\n"
                                 "Please re-install the application",
                                 code.c_str()),
                       utMB_OK, "");
        return false;
    }
    return true;
}

bool EnsureDataLocation(const std::string& shippedData) {
    const std::string folder = GetAppDataFolder();
    const fs::path shipped = shippedData.empty() ? fs::path(rsGetDataFolder()) : fs::path(shippedData);
    std::error_code ec;
    bool ok = !folder.empty();
    if (ok) {
        fs::create_directories(folder, ec);
        // create_directories answers false for a folder that already exists, so its result is
        // ignored and this test decides.
        ok = fs::is_directory(folder, ec);
    }
    // The first failure ends the seeding. Folders finished before it stay, and the next start
    // passes over them because they exist.
    for (const char* name : kSeededFolders)
        if (ok) ok = SeedFolder(folder, shipped, name);
    if (!ok) ShowMessageBox(rsFormatString(kDataFolderFailedId, folder), kPlainBox);
    return ok;
}

bool IsRotaryWrapEnabled() { return IsRotaryWrapOn(); }

bool LeaveWrappedView(bool ask) {
    if (!IsRotaryWrapEnabled()) return false;
    if (!ask) return true;
    // True means the view stays wrapped, so any answer other than Yes leaves everything as it is.
    if (ShowMessageBoxId(kLeaveWrappedViewId, kQuestionYesNo) != utIDYES) return true;
    if (apGet3dViewHost().Has3dView()) apGet3dViewHost().ApplyRotaryWrapMode(0);
    return false;
}

std::string GetProfileStringValue(const std::string& section, const std::string& entry,
                                  const std::string& defaultValue) {
    return ProfileGetString(section, entry, defaultValue);
}
