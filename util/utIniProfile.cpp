/*
 * Keeps settings in memory and in an INI file, using two stores: store_ holds what reads see,
 * written_ only what was set since the last load or successful save. A write goes into both, then
 * Save reads the file afresh, lays written_ over it and replaces the file, so entries another
 * process added before that read survive. ParseIni and FormatIni convert between text and
 * sections, with Unescape and Escape as their counterparts.
 */
#include "utIniProfile.h"

#include "stAtomicFile.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

// Folds only A to Z, whatever the locale; letters outside ASCII match only when their bytes are
// equal.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Escapes what the INI syntax or a line-based file would change: see the header.
std::string Escape(const std::string& text, bool isName) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            default: break;
        }
        // ParseIni trims names and values, so a blank at either end is written as \x20 to survive.
        const bool edgeSpace = c == ' ' && (i == 0 || i + 1 == text.size());
        // In a name these characters would be taken for syntax: "a=b" is written "a\x3Db". A value
        // may hold them, since ParseIni splits at the first "=" and looks for comment and section
        // marks only at the start of a line.
        if (c < 0x20 || c == 0x7F || edgeSpace || (isName && std::strchr("=;#[]", c))) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes Escape; a backslash before anything else is kept as it stands.
std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[i + 1];
        if (next == '\\') { out += '\\'; ++i; }
        else if (next == 'n') { out += '\n'; ++i; }
        else if (next == 'r') { out += '\r'; ++i; }
        else if (next == 't') { out += '\t'; ++i; }
        else if (next == 'x' && i + 3 < text.size() && HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0) {
            // "\x3D" gives 3 * 16 + 13 = 61, the "=" sign. Adding 3 stops on the last digit, and
            // the loop's own step passes it.
            out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
            i += 3;
        } else {
            out += '\\';
        }
    }
    return out;
}

// A relative path counts as unset, so the settings file does not depend on the current folder.
std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return (value && value[0] == '/') ? std::string(value) : std::string();
}

}  // namespace

// Holds at most one section per name, compared without regard to case, as long as sections are
// added only after FindSection found none. Find relies on this: it gives up after the first
// section of that name.
struct utIniProfile::Store {
    std::vector<Section> sections;

    Section* FindSection(const std::string& name) {
        for (Section& s : sections)
            if (SameNoCase(s.name, name)) return &s;
        return nullptr;
    }
    // The pointer leads into the store and holds only until the next change, so callers copy the
    // text while they hold mutex_.
    const std::string* Find(const std::string& section, const std::string& entry) const {
        for (const Section& s : sections) {
            if (!SameNoCase(s.name, section)) continue;
            for (const auto& [key, value] : s.entries)
                if (SameNoCase(key, entry)) return &value;
            return nullptr;
        }
        return nullptr;
    }
    // With `replace` false an entry already there is kept (the first of two counts).
    void Set(const std::string& section, const std::string& entry, const std::string& value, bool replace = true) {
        Section* s = FindSection(section);
        if (!s) {
            sections.push_back({section, {}});
            s = &sections.back();
        }
        for (auto& [key, old] : s->entries) {
            if (SameNoCase(key, entry)) {
                if (replace) old = value;
                return;
            }
        }
        s->entries.emplace_back(entry, value);
    }
};

std::string utIniProfile::FormatIni(const std::vector<Section>& sections) {
    std::string text;
    for (const Section& s : sections) {
        if (!text.empty()) text += '\n';
        text += "[" + Escape(s.name, true) + "]\n";
        for (const auto& [key, value] : s.entries) text += Escape(key, true) + "=" + Escape(value, false) + "\n";
    }
    return text;
}

// Building through a Store merges a section that appears twice under its first spelling. Comments
// and lines that fit nothing are dropped, and since Save writes back only what is returned here,
// they are not in the file after a save.
std::vector<utIniProfile::Section> utIniProfile::ParseIni(const std::string& text) {
    Store store;
    std::string section;
    bool inSection = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            // This also rules out a lone "[", for which size() - 2 would wrap. Entries after a
            // skipped header go to the section before it.
            if (line.back() != ']') continue;
            section = Unescape(Trim(line.substr(1, line.size() - 2)));
            inSection = true;
            if (!store.FindSection(section)) store.sections.push_back({section, {}});
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!inSection || eq == std::string::npos) continue;
        // Trim comes before Unescape; the other way round, a blank kept as \x20 would be trimmed
        // off.
        const std::string key = Unescape(Trim(line.substr(0, eq)));
        if (key.empty()) continue;
        store.Set(section, key, Unescape(Trim(line.substr(eq + 1))), false);
    }
    return store.sections;
}

utIniProfile::utIniProfile(std::string path)
    : path_(std::move(path)), store_(std::make_unique<Store>()), written_(std::make_unique<Store>()) {
    // When the file cannot be read, the profile starts empty with the reason in lastError_.
    Reload();
}

utIniProfile::~utIniProfile() = default;

namespace {

// Reads the whole file; a missing file is an empty one.
bool ReadText(const std::string& path, std::string& text, std::string& error) {
    text.clear();
    std::error_code ec;
    // An empty path makes a profile that lives in memory only; Save matches this by succeeding
    // without a file.
    if (path.empty() || !std::filesystem::exists(path, ec)) return true;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    if (in) s << in.rdbuf();
    // Tests the input stream, not s: copying an empty file inserts nothing, which sets the failbit
    // on s although the read went well.
    if (!in || in.bad()) {
        error = "Cannot read \"" + path + "\": " + std::error_code(errno, std::generic_category()).message();
        return false;
    }
    text = s.str();
    return true;
}

}  // namespace

// On failure the former settings stay. On success written_ is emptied too, so a value not yet
// saved gives way to the file's.
bool utIniProfile::Reload() {
    std::lock_guard lock(mutex_);
    std::string text, error;
    if (!ReadText(path_, text, error)) {
        lastError_ = error;
        return false;
    }
    store_->sections = ParseIni(text);
    written_->sections.clear();
    return true;
}

std::string utIniProfile::GetLastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

// Takes no lock itself; WriteProfileString calls it with mutex_ already held. After a failure
// written_ keeps its entries, so the next write tries them again.
bool utIniProfile::Save() {
    if (path_.empty()) {
        written_->sections.clear();
        return true;
    }
    // Another copy of the program may have written since we read: start from the
    // file as it is now and lay this session's writes over it.
    std::string text, error;
    if (!ReadText(path_, text, error)) {
        lastError_ = error;
        return false;
    }
    Store merged;
    merged.sections = ParseIni(text);
    for (const Section& s : written_->sections)
        for (const auto& [key, value] : s.entries) merged.Set(s.name, key, value);

    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    // A bare file name has no parent folder to create, and a folder that already exists sets no
    // error.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec) {
        lastError_ = "Cannot create the folder \"" + folder.string() + "\": " + ec.message();
        return false;
    }
    if (!stWriteFileAtomically(path_, FormatIni(merged.sections), error)) {
        lastError_ = error;
        return false;
    }
    // Reached only once the file is written. From here on reads also see what other processes had
    // stored.
    store_->sections = std::move(merged.sections);
    written_->sections.clear();
    return true;
}

int utIniProfile::GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) const {
    std::lock_guard lock(mutex_);
    const std::string* text = store_->Find(section, entry);
    if (!text) return defaultValue;
    const std::string t = Trim(*text);
    int value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // The whole text must be a number that fits an int: "12px", "+5" and "3000000000" all give the
    // default.
    return (ec == std::errc() && end == t.data() + t.size() && !t.empty()) ? value : defaultValue;
}

bool utIniProfile::WriteProfileInt(const std::string& section, const std::string& entry, int value) {
    return WriteProfileString(section, entry, std::to_string(value));
}

std::string utIniProfile::GetProfileString(const std::string& section, const std::string& entry,
                                           const std::string& defaultValue) const {
    std::lock_guard lock(mutex_);
    const std::string* text = store_->Find(section, entry);
    return text ? *text : defaultValue;
}

// With a path set, each call reads and rewrites the whole file. When that fails, the new value
// still shows in later reads.
bool utIniProfile::WriteProfileString(const std::string& section, const std::string& entry,
                                      const std::string& value) {
    std::lock_guard lock(mutex_);
    store_->Set(section, entry, value);
    written_->Set(section, entry, value);
    return Save();
}

std::string GetProfileFilePath(const std::string& productName, int majorVersion) {
    std::string base = AbsoluteEnv("XDG_CONFIG_HOME");
    if (base.empty()) {
        const std::string home = AbsoluteEnv("HOME");
        // An empty result, given to utIniProfile as its path, keeps the settings in memory only.
        if (home.empty()) return std::string();
        base = home + "/.config";
    }
    std::string product = productName;
    for (char& c : product)
        if (c == '/') c = '_';  // a product name never makes a sub-folder
    // Product "A/B" with version 2 gives the file name "A_BV2.ini".
    return base + "/Corvane/" + product + "V" + std::to_string(majorVersion) + ".ini";
}

// Keeps a reference, so the profile must outlive the shell. The methods pass straight through and
// leave locking to the profile.
utIniProfileShell::utIniProfileShell(utIniProfile& profile) : profile_(profile) {}

int utIniProfileShell::GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) {
    return profile_.GetProfileInt(section, entry, defaultValue);
}
bool utIniProfileShell::WriteProfileInt(const std::string& section, const std::string& entry, int value) {
    return profile_.WriteProfileInt(section, entry, value);
}
std::string utIniProfileShell::GetProfileString(const std::string& section, const std::string& entry,
                                                const std::string& defaultValue) {
    return profile_.GetProfileString(section, entry, defaultValue);
}
bool utIniProfileShell::WriteProfileString(const std::string& section, const std::string& entry,
                                           const std::string& value) {
    return profile_.WriteProfileString(section, entry, value);
}
