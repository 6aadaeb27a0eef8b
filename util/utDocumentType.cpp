/*
 * Registers document types with the freedesktop desktop for the current user, by writing files
 * under the XDG data home. Each type gets a MIME package, optionally a themed icon and a desktop
 * entry; one thumbnailer entry covers all the program's types. The text is built by the Format
 * functions and goes to disk through WriteIfChanged, which records in a shared flag whether
 * anything differed, and the desktop's update tools run only if it did. File names derive from the
 * type's progId through DocumentTypeId and DocumentMimeType, and removal rebuilds the same names,
 * so both sides must stay in step.
 */
#include "utDocumentType.h"

#include "rsStringTable.h"
#include "tfRecordKinds.h"
#include "utAppShell.h"
#include "utDirRead.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The whole file beside its target, then one rename: a desktop that reads the
// folder while we write never sees half a file.
bool WriteAtomically(const std::string& path, const std::string& bytes) {
    // The folder must exist before mkstemp, which creates no folders. An existing folder sets no
    // error. The temporary file lies in the target's own folder because rename replaces atomically
    // only within one file system.
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (ec) return false;
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    // mkstemp creates the file readable by its owner only, so the mode is widened before the file
    // gets its final name.
    bool ok = ::fchmod(fd, 0644) == 0;
    std::size_t done = 0;
    // write may take fewer bytes than asked, so each round goes on from what is done. Empty input
    // skips the loop and gives an empty file.
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false; else done += static_cast<std::size_t>(n);
    }
    // The data is flushed before the rename, so that after a crash the final name does not stand
    // for unwritten content. Both calls stand left of "&&" to run even after a failure; otherwise
    // the descriptor would stay open.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    // A failure removes only the temporary file; a target that existed before keeps its old
    // content.
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// False when the file cannot be opened. An empty file is a success with empty bytes, which differs
// from a missing one.
bool ReadFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes only when the file's bytes differ: registering at every start must not
// touch the files (nor wake the desktop's file watchers) when nothing changed.
bool WriteIfChanged(const std::string& path, const std::string& bytes, bool& changed) {
    std::string existing;
    // A missing or unreadable file counts as different. The flag is set but never cleared here, so
    // a caller can pass one flag through several writes and learn whether at least one was needed.
    if (ReadFile(path, existing) && existing == bytes) return true;
    changed = true;
    return WriteAtomically(path, bytes);
}

// The program of that name in PATH, or empty.
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The "<=" lets the last entry through when the list ends there; after it, start is size + 1
    // and the loop ends. Empty entries, which a shell would take as the current folder, are
    // skipped.
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string dir = list.substr(start, end - start);
        start = end + 1;
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + name;
        struct stat st {};
        // access alone would also accept a folder, whose execute bit means search permission,
        // hence the regular-file test. stat follows links, so a link to a program counts.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

// Runs a program with an argument list (never through a shell), its output thrown
// away, and waits for it a limited time.
void RunQuietly(const std::string& program, const std::vector<std::string>& arguments) {
    // The pointers in argv refer to the texts in prog and args, so neither may change or go away
    // before execv. All of it is built before the fork, because allocating memory in the child is
    // not async-signal-safe.
    std::vector<char*> argv;
    std::string prog = program;
    argv.push_back(prog.data());
    std::vector<std::string> args = arguments;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) return;
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            ::dup2(devNull, 0);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // The steady clock keeps the limit of 60 seconds true when the system time is changed
    // meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        // waitpid gives 0 while the child still runs. An error other than EINTR means there is
        // nothing left to wait for. The exit status is dropped, so callers cannot tell whether the
        // program succeeded.
        if (r == pid || (r < 0 && errno != EINTR)) return;
        // After the kill, a blocking wait collects the child, which would otherwise remain as a
        // zombie.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Takes the data home itself, not its "mime" folder. Without the tool nothing happens, and the
// caller is not told.
void UpdateMimeDatabase(const std::string& home) {
    const std::string updateMime = FindProgram("update-mime-database");
    if (!updateMime.empty()) RunQuietly(updateMime, {home + "/mime"});
}

std::string XmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        // Works on single input characters, so the "&" of an escape just written is not escaped
        // again. Both quote signs are covered because the result is also used inside attribute
        // values.
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// The string escapes of a desktop entry value.
std::string DesktopValue(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        // Doubling the backslash keeps a reader from joining it with the next character into an
        // escape. A raw line feed would end the value and let the rest pass as another key.
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// Where the document icon goes in the user's icon theme, or empty when the icon
// is not a file the theme can use (a PNG with its size in its header, or an SVG).
std::string IconThemeFolder(const std::string& icon) {
    const std::string ext = fs::path(icon).extension().string();
    if (utEqualNoCase(ext, ".svg")) return "scalable";
    if (!utEqualNoCase(ext, ".png")) return std::string();
    std::ifstream in(icon, std::ios::binary);
    // 24 bytes reach just far enough: signature at 0, chunk length at 8, "IHDR" at 12, width at
    // 16, height at 20. A shorter file fails the read and is refused.
    unsigned char h[24] = {};
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return std::string();
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!std::equal(sig, sig + 8, h) || std::string(reinterpret_cast<char*>(h + 12), 4) != "IHDR")
        return std::string();
    // PNG numbers are big-endian: the bytes 00 00 01 00 give 256. Each byte is widened to an
    // unsigned type first, since shifting a value of 128 or more by 24 would overflow an int.
    auto be32 = [&](int at) {
        return (std::uint32_t(h[at]) << 24) | (std::uint32_t(h[at + 1]) << 16) | (std::uint32_t(h[at + 2]) << 8) |
               std::uint32_t(h[at + 3]);
    };
    const std::uint32_t w = be32(16), ht = be32(20);
    // Only square images up to 1024 pixels are taken; 256 by 256 gives "256x256", the folder name
    // within the theme.
    if (w == 0 || w != ht || w > 1024) return std::string();
    return std::to_string(w) + "x" + std::to_string(w);
}

}  // namespace

// Empty when neither variable gives a folder, which callers must test before appending to it.
// Trailing "/" are removed, so callers append parts such as "/mime" with their own separator.
std::string GetXdgDataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative value is invalid and ignored, as the base-directory rules say.
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) return std::string();
        base = std::string(home) + "/.local/share";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

// Lowers ASCII letters, keeps digits and turns each run of other bytes into one "-", with none at
// either end: "Tapercut Pro.3D Document" becomes "tapercut-pro-3d-document". Identifiers that
// differ only in case or punctuation give the same result and would share their files.
std::string DocumentTypeId(const std::string& progId) {
    std::string id;
    for (char c : progId) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (keep)
            id += c;
        else if (!id.empty() && id.back() != '-')
            id += '-';
    }
    while (!id.empty() && id.back() == '-') id.pop_back();
    return id.empty() ? "document" : id;
}

// The result contains exactly one "/", which the code that builds icon names from it relies on.
std::string DocumentMimeType(const std::string& progId) { return "application/x-" + DocumentTypeId(progId); }

std::string FormatMimePackage(const std::string& mimeType, const std::string& description,
                              const std::string& extension, const std::string& iconName, const std::string& magic,
                              int magicOffset) {
    // Extensions are accepted with or without the leading dot: ".ktp" and "ktp" both give the
    // pattern "*.ktp".
    std::string glob = extension;
    if (!glob.empty() && glob.front() == '.') glob.erase(0, 1);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                      "  <mime-type type=\"" + XmlEscape(mimeType) + "\">\n"
                      "    <comment>" + XmlEscape(description) + "</comment>\n";
    if (!iconName.empty()) xml += "    <icon name=\"" + XmlEscape(iconName) + "\"/>\n";
    xml += "    <glob pattern=\"*." + XmlEscape(glob) + "\"/>\n";
    if (!magic.empty()) {
        static const char* const kHex = "0123456789abcdef";
        std::string value;
        // Every byte is written as a hexadecimal escape ("P" becomes \x50), so zero bytes survive
        // and no XML escaping is needed. The unsigned type keeps both table indexes within 0 to
        // 15.
        for (unsigned char c : magic) value += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
        xml += "    <magic priority=\"50\">\n"
               "      <match type=\"string\" offset=\"" + std::to_string(magicOffset) + "\" value=\"" + value + "\"/>\n"
               "    </magic>\n";
    }
    xml += "  </mime-type>\n"
           "</mime-info>\n";
    return xml;
}

std::string QuoteDesktopExecArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        // Two layers of escaping add up: "$" becomes "\$" by the quoting and "\\$" in the file,
        // and one backslash ends up as four. "%" is doubled because a single one would start a
        // field code.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The value's own escapes come on top of the quoting.
    return DesktopValue(quoted);
}

std::string FormatDesktopEntry(const std::string& programPath, const std::string& name,
                               const std::string& description, const std::string& icon,
                               const std::string& mimeType) {
    // The "%f" stays outside the quotes, since field codes are not to be used inside a quoted
    // argument; the launcher puts the path of one file there.
    std::string entry = "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=" + DesktopValue(name) + "\n"
                        "Comment=" + DesktopValue(description) + "\n"
                        "Exec=" + QuoteDesktopExecArgument(programPath) + " %f\n";
    if (!icon.empty()) entry += "Icon=" + DesktopValue(icon) + "\n";
    entry += "MimeType=" + DesktopValue(mimeType) + ";\n"
             "Terminal=false\n"
             "Categories=Graphics;\n";
    return entry;
}

bool RegisterDocumentType(const std::string& extension, const std::string& progId, const std::string& description,
                          const std::string& icon, bool withOpenCommand, const std::string& magic, int magicOffset) {
    const std::string home = GetXdgDataHome();
    if (home.empty()) return false;
    const std::string id = DocumentTypeId(progId);
    const std::string mimeType = DocumentMimeType(progId);

    bool changed = false;
    // The icon goes into the user's theme under the type's own icon name.
    std::string iconName;
    // An icon that does not suit the theme, or cannot be read, is no failure: iconName stays empty
    // and the package is written without an icon. This has to come before the package, which
    // contains the name.
    const std::string themeFolder = icon.empty() ? std::string() : IconThemeFolder(icon);
    std::string iconBytes;
    if (!themeFolder.empty() && ReadFile(icon, iconBytes)) {
        iconName = mimeType;
        // "application/x-abc" becomes "application-x-abc"; with the "/" left in, the icon's path
        // would gain another folder level.
        iconName[iconName.find('/')] = '-';
        const std::string target = home + "/icons/hicolor/" + themeFolder + "/mimetypes/" + iconName +
                                   fs::path(icon).extension().string();
        if (!WriteIfChanged(target, iconBytes, changed)) return false;
    }
    // The first write that fails ends the registration. Files written before it stay, and the
    // update tools are not run.
    if (!WriteIfChanged(home + "/mime/packages/" + id + ".xml",
                        FormatMimePackage(mimeType, description, extension, iconName, magic, magicOffset), changed))
        return false;
    if (withOpenCommand) {
        std::error_code ec;
        // The link names the running executable, so the entry starts the very program that
        // registered it. After the program has moved, the next registration yields different text
        // and rewrites the entry.
        const std::string program = fs::read_symlink("/proc/self/exe", ec).string();
        if (ec) return false;
        if (!WriteIfChanged(home + "/applications/" + id + ".desktop",
                            FormatDesktopEntry(program, GetProductName(), description, icon, mimeType), changed))
            return false;
    }

    if (!changed) return true;  // the desktop's caches are up to date already
    UpdateMimeDatabase(home);
    if (withOpenCommand) {
        const std::string updateDesktop = FindProgram("update-desktop-database");
        if (!updateDesktop.empty()) RunQuietly(updateDesktop, {home + "/applications"});
    }
    return true;
}

namespace {

// Prefers the spelling found on disk. If there is no such file, the expected path is returned all
// the same; copying to the theme is then skipped because the file cannot be read. Empty only
// without a data folder.
std::string DataIcon(const std::string& name) {
    const std::string data = rsGetDataFolder();
    if (data.empty()) return std::string();
    const std::string found = utFindFileNoCase(data, "icons/" + name + ".svg");
    return found.empty() ? data + "icons/" + name + ".svg" : found;
}

// Component and clipart files begin with the file identifier record: its kind
// signature follows the 10-byte record header.
std::string IdentifierMagic() {
    // Built from a range rather than as C text, so a zero byte in the signature would not cut it
    // short.
    const auto& s = tfFileIdentifierRecord::kSignature;
    return std::string(s.begin(), s.end());
}

constexpr int kIdentifierMagicOffset = 10;
constexpr const char* kThumbnailerEntry = "/thumbnailers/tapercut.thumbnailer";

bool RegisterFileType(const utFileType& type) {
    // Only ".3dclip" is also recognised by its content; the other types pass an empty magic, which
    // leaves the magic element out of the package, and go by extension alone.
    const bool byContent = std::string(type.extension) == ".3dclip";
    return RegisterDocumentType(type.extension, type.progId, type.description, DataIcon(type.icon), type.openCommand,
                                byContent ? IdentifierMagic() : std::string(), byContent ? kIdentifierMagicOffset : 0);
}

}  // namespace

// The first entry is the one RegisterDesignDocumentType uses, so the order matters. Changing a
// progId changes the names of the files derived from it, and UnregisterProgramFileTypes then no
// longer finds those written under the old one.
const std::vector<utFileType>& ProgramFileTypes() {
    static const std::vector<utFileType> kTypes = {
        {".ktp", "Tapercut Pro.Document", "Tapercut Pro file", "ktp_icon", true},
        {".ktp3d", "Tapercut Pro.3D Document", "Tapercut Pro 3D file", "ktp3d_icon", false},
        {".3dclip", "Tapercut Pro.Component", "Tapercut Pro component", "3dclip_icon", false},
        {".q3m", "Tapercut Pro.3D Model", "Tapercut Pro 3D model", "q3m_icon", false},
    };
    return kTypes;
}

// Collects the MIME types that the installed databases give to the same extension, the user's
// folder first and then the system's in list order. Each type appears once, and exceptType is left
// out. A folder without a readable globs2 file adds nothing.
std::vector<std::string> OtherTypesOfExtension(const std::string& extension, const std::string& exceptType) {
    std::vector<std::string> folders;
    const std::string home = GetXdgDataHome();
    if (!home.empty()) folders.push_back(home);
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        // Empty parts are dropped: "/a::/b" gives "/a" and "/b".
        if (end > start) folders.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    std::string ext = extension;
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    std::vector<std::string> types;
    for (const std::string& folder : folders) {
        std::ifstream in(folder + "/mime/globs2");
        std::string line;
        // Lines are "weight:type:pattern[:flags]".
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            // Without a first colon the second search must not run: npos + 1 wraps to 0 and would
            // search from the start of the line. In "50:application/x-abc:*.ktp", a is 2 and b is
            // 20, giving the type between them and the pattern "*.ktp".
            const std::size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
            if (b == std::string::npos) continue;
            const std::size_t c = line.find(':', b + 1);
            const std::string type = line.substr(a + 1, b - a - 1);
            const std::string pattern = line.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
            // The length test comes first and guarantees at least two characters, which substr(2)
            // needs. For "ktp" only patterns of five characters pass, so "*.ktp3d" is refused.
            if (pattern.size() != ext.size() + 2 || pattern.compare(0, 2, "*.") != 0 ||
                !utEqualNoCase(pattern.substr(2), ext) || type == exceptType)
                continue;
            if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
        }
    }
    return types;
}

std::string FormatThumbnailerEntry(const std::string& thumbnailer, const std::vector<std::string>& mimeTypes) {
    std::string types;
    // The ";" ends each type instead of separating them, so the last one has it too.
    for (const std::string& t : mimeTypes) types += DesktopValue(t) + ";";
    // The desktop replaces %s with the size in pixels, %u with the address of the document and %o
    // with the path of the image to write.
    return "[Thumbnailer Entry]\n"
           "TryExec=" + DesktopValue(thumbnailer) + "\n"
           "Exec=" + QuoteDesktopExecArgument(thumbnailer) + " -s %s %u %o\n"
           "MimeType=" + types + "\n";
}

std::string FindThumbnailerBesideProgram() {
    std::error_code ec;
    // The link leads to the executable's real place, so a program started through a link elsewhere
    // still finds its neighbour.
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::string();
    const std::string candidate = (program.parent_path() / "tapercut-thumbnailer").string();
    struct stat st {};
    if (::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(candidate.c_str(), X_OK) != 0)
        return std::string();
    return candidate;
}

bool RegisterProgramFileTypes(const std::string& thumbnailer) {
    bool ok = true;
    std::vector<std::string> mimeTypes;
    for (const utFileType& type : ProgramFileTypes()) {
        // The call stands left of "&&", so a type that fails does not keep the following ones from
        // being registered.
        ok = RegisterFileType(type) && ok;
        const std::string mime = DocumentMimeType(type.progId);
        mimeTypes.push_back(mime);
        // Another installed package may claim the same extension, and the desktop may then give a
        // file that type. Listing those types too lets the thumbnailer serve such files.
        for (const std::string& other : OtherTypesOfExtension(type.extension, mime))
            if (std::find(mimeTypes.begin(), mimeTypes.end(), other) == mimeTypes.end()) mimeTypes.push_back(other);
    }
    // Without a thumbnailer the types are registered all the same; an entry already on disk is
    // neither changed nor removed.
    if (thumbnailer.empty()) return ok;
    const std::string home = GetXdgDataHome();
    bool changed = false;
    // The entry is written even if a type failed before, and that failure still shows in the
    // result. The flag is not used, as no update tool is run for this file.
    return !home.empty() && WriteIfChanged(home + kThumbnailerEntry, FormatThumbnailerEntry(thumbnailer, mimeTypes), changed) &&
           ok;
}

bool UnregisterProgramFileTypes() {
    const std::string home = GetXdgDataHome();
    if (home.empty()) return false;
    std::vector<std::string> files = {home + kThumbnailerEntry};
    for (const utFileType& type : ProgramFileTypes()) {
        const std::string id = DocumentTypeId(type.progId);
        std::string iconName = DocumentMimeType(type.progId);
        iconName[iconName.find('/')] = '-';
        files.push_back(home + "/mime/packages/" + id + ".xml");
        // Only the scalable SVG has to be removed, because DataIcon asks for ".svg" names and so
        // registration of these types does not use the PNG folders.
        files.push_back(home + "/icons/hicolor/scalable/mimetypes/" + iconName + ".svg");
        if (type.openCommand) files.push_back(home + "/applications/" + id + ".desktop");
    }
    bool ok = true, removed = false;
    for (const std::string& f : files) {
        std::error_code ec;
        // remove returns false without an error when the file was not there, so unregistering
        // twice succeeds. After a real error the remaining files are still tried.
        if (fs::remove(f, ec)) removed = true;
        else if (ec) ok = false;
    }
    if (removed) {
        UpdateMimeDatabase(home);
        const std::string updateDesktop = FindProgram("update-desktop-database");
        if (!updateDesktop.empty() && fs::is_directory(home + "/applications"))
            RunQuietly(updateDesktop, {home + "/applications"});
    }
    return ok;
}

// Depends on the ".ktp" type being first in the table, the only one there with an open command.
bool RegisterDesignDocumentType() { return RegisterFileType(ProgramFileTypes().front()); }
