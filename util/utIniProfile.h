#pragma once
// The user's profile settings in an INI file.
//
// The program keeps every option, start-up state and form's last-used values in
// the profile: sections holding entries, each entry an int or a string. On this
// system they live in
//
//     $XDG_CONFIG_HOME/Corvane/<product>V<major>.ini    ($XDG_CONFIG_HOME: ~/.config)
//
// one INI section per profile section:
//
//     [AppDefaults]
//     ToolpathGeometryFixingTimeout=60
//
// Section and entry names compare without regard to ASCII case. Ints are kept as
// their decimal text, so an entry written as one kind reads as the other.
// Values are written so that any text comes back as it went in: a backslash,
// line breaks, tabs and other control characters, and spaces at either end are
// escaped (\\, \n, \r, \t, \xHH); in names also = ; # [ ].
//
// Every write goes to the file at once, atomically (a temporary file and a
// rename), merged with what is on the disk then, so that two running copies of
// the program do not undo each other's settings. A write that cannot reach the
// disk returns false; the value is still kept for this session.
//
// The application installs the profile into the application shell (utAppShell.h)
// by forwarding its four profile functions here; command-line tools use
// utIniProfileShell. All functions are thread-safe.
#include "utAppShell.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class utIniProfile {
public:
    // A profile kept in `path`; the file is read now when it exists. An empty path
    // gives a profile that lives in memory only (writes return true).
    explicit utIniProfile(std::string path);
    ~utIniProfile();
    utIniProfile(const utIniProfile&) = delete;
    utIniProfile& operator=(const utIniProfile&) = delete;

    const std::string& GetPath() const { return path_; }

    int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) const;
    bool WriteProfileInt(const std::string& section, const std::string& entry, int value);
    std::string GetProfileString(const std::string& section, const std::string& entry,
                                 const std::string& defaultValue) const;
    bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value);

    // Reads the file again, dropping what this session has not written.
    bool Reload();
    // Why the last read or write of the file failed.
    std::string GetLastError() const;

    // The INI text of a profile, and back (used by the file functions; exposed for
    // tests). Parsing skips blank lines, comments (; or #), lines before the first
    // section and lines without '='; the first of two equal entries counts.
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    static std::string FormatIni(const std::vector<Section>& sections);
    static std::vector<Section> ParseIni(const std::string& text);

private:
    struct Store;
    bool Save();  // with the mutex held

    std::string path_;
    mutable std::mutex mutex_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Store> written_;  // what this session wrote and has not yet saved
    std::string lastError_;
};

// The profile file of a product and major version:
// $XDG_CONFIG_HOME (or ~/.config) + "/Corvane/" + product + "V" + major + ".ini".
// Empty when neither $XDG_CONFIG_HOME nor $HOME names an absolute folder.
std::string GetProfileFilePath(const std::string& productName, int majorVersion);

// A headless application shell whose profile is an INI file, for command-line
// tools: everything else answers as the headless shell does.
class utIniProfileShell : public utAppShell {
public:
    explicit utIniProfileShell(utIniProfile& profile);  // not owned; must outlive the shell

    int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) override;
    bool WriteProfileInt(const std::string& section, const std::string& entry, int value) override;
    std::string GetProfileString(const std::string& section, const std::string& entry,
                                 const std::string& defaultValue) override;
    bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value) override;

private:
    utIniProfile& profile_;
};
