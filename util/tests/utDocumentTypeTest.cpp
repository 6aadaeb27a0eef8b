/*
 * Registers document types into a throwaway data home and checks what lands on disk: the MIME
 * package, the desktop entry, the theme icon and the thumbnailer entry. Registration finds its
 * target through XDG_DATA_HOME, so the fixture points that variable at a fresh folder before each
 * of its tests and puts the old value back afterwards. The environment belongs to the whole
 * process, so these tests must not run side by side in threads. Where the desktop's own tools are
 * installed, they judge the written files too.
 */
#include "utDocumentType.h"

#include "tpTestSupport.h"
#include "tpTestRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace unity_utDocumentTypeTest {

namespace fs = std::filesystem;

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool HaveProgram(const char* path) { return ::access(path, X_OK) == 0; }

// A temporary XDG data home for the life of a test.
class DocumentTypeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "tp-xdg-XXXXXX").string();
        home = ::mkdtemp(templ.data());
        const char* old = std::getenv("XDG_DATA_HOME");
        hadOld = old != nullptr;
        // The value is copied before setenv runs, since the pointer from getenv may not survive a
        // change to the environment. hadOld keeps a variable that was unset apart from one set to
        // nothing.
        if (old) oldValue = old;
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    }
    void TearDown() override {
        // This runs after a failed assertion too. The folder is removed through home and not
        // through the variable, which a test may have pointed elsewhere.
        if (hadOld)
            ::setenv("XDG_DATA_HOME", oldValue.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        fs::remove_all(home, ec);
    }
    // A file that starts like a 48 x 48 PNG (the header is all registration reads).
    std::string WriteIcon() const {
        // The length is given because the text holds zero bytes, at which a plain literal would
        // end. The 29 bytes are 8 of signature, 4 of chunk length, 4 of chunk name, 4 each for
        // width and height (0x30 is 48) and 5 for the remaining header fields.
        std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x30\0\0\0\x30\x08\x06\0\0\0", 29);
        const std::string path = home + "/ktp_icon.png";
        std::ofstream(path, std::ios::binary) << png;
        return path;
    }

    std::string home;
    bool hadOld = false;
    std::string oldValue;
};

}  // namespace

TEST_F(DocumentTypeTest, WritesTheTypeTheIconAndTheDesktopEntry) {
    const std::string icon = WriteIcon();
    ASSERT_TRUE(RegisterDocumentType(".ktp", "Tapercut Pro.Document", "Tapercut Pro file", icon, true));

    const std::string xml = home + "/mime/packages/tapercut-pro-document.xml";
    const std::string desktop = home + "/applications/tapercut-pro-document.desktop";
    // The size folder follows the 48 x 48 in the icon's header, and the MIME type's slash becomes
    // a hyphen, since a file name cannot hold one.
    const std::string themeIcon = home + "/icons/hicolor/48x48/mimetypes/application-x-tapercut-pro-document.png";
    ASSERT_TRUE(fs::exists(xml));
    ASSERT_TRUE(fs::exists(desktop));
    EXPECT_EQ(Read(themeIcon), Read(icon));
    EXPECT_EQ(Read(xml), FormatMimePackage("application/x-tapercut-pro-document", "Tapercut Pro file", ".ktp",
                                           "application-x-tapercut-pro-document"));
    const std::string entry = Read(desktop);
    const std::string program = fs::read_symlink("/proc/self/exe").string();
    EXPECT_NE(entry.find("\nExec=\"" + program + "\" %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=application/x-tapercut-pro-document;\n"), std::string::npos);
    EXPECT_NE(entry.find("\nIcon=" + icon + "\n"), std::string::npos);
    EXPECT_EQ(fs::status(desktop).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    // shared-mime-info itself reads our type and its glob.
    if (HaveProgram("/usr/bin/update-mime-database")) {
        // The test does not run update-mime-database itself, so this file exists only if
        // registration did.
        const std::string globs = Read(home + "/mime/globs2");
        EXPECT_NE(globs.find("application/x-tapercut-pro-document:*.ktp"), std::string::npos) << globs;
        EXPECT_TRUE(fs::exists(home + "/mime/application/x-tapercut-pro-document.xml"));
    }
    if (HaveProgram("/usr/bin/desktop-file-validate")) {
        const auto r = tp::testing::RunPython(
            "import subprocess, sys\n"
            "p = subprocess.run(['/usr/bin/desktop-file-validate', '" + desktop +
            "'], capture_output=True, text=True)\n"
            "print(p.returncode, p.stdout + p.stderr)\n");
        EXPECT_EQ(r.out, "0 \n");
    } else {
        std::cout << "desktop-file-validate not installed (desktop-file-utils): entry not validated\n";
    }
}

TEST_F(DocumentTypeTest, RegisteringAgainGivesTheSameFilesAndDropsStaleContent) {
    const std::string icon = WriteIcon();
    const std::string desktop = home + "/applications/tapercut-pro-document.desktop";
    fs::create_directories(home + "/applications");
    // An older entry with an extra group is put in place first; registration must replace the file
    // whole, as merging would keep that group.
    std::ofstream(desktop) << "[Desktop Entry]\nExec=old %f\n[Desktop Action Dde]\nExec=stale\n";
    ASSERT_TRUE(RegisterDocumentType(".ktp", "Tapercut Pro.Document", "Tapercut Pro file", icon, true));
    const std::string first = Read(desktop);
    const std::string firstXml = Read(home + "/mime/packages/tapercut-pro-document.xml");
    EXPECT_EQ(first.find("stale"), std::string::npos);
    ASSERT_TRUE(RegisterDocumentType(".ktp", "Tapercut Pro.Document", "Tapercut Pro file", icon, true));
    EXPECT_EQ(Read(desktop), first);
    EXPECT_EQ(Read(home + "/mime/packages/tapercut-pro-document.xml"), firstXml);
    // No temporary files left behind (they are named after their target plus a suffix).
    for (const auto& e : fs::recursive_directory_iterator(home)) {
        const std::string name = e.path().filename().string();
        // The trailing dot matters: "x.desktop.abc" is caught as a leftover, while the finished
        // "x.desktop" is not.
        for (const char* ext : {".desktop.", ".xml.", ".png."}) EXPECT_EQ(name.find(ext), std::string::npos) << name;
    }
}

TEST_F(DocumentTypeTest, WithoutOpenCommandOnlyTheType) {
    ASSERT_TRUE(RegisterDocumentType("ktx", "Other & <Kind>", "Odd \"kind\" & co", home + "/missing.ico", false));
    EXPECT_FALSE(fs::exists(home + "/applications"));
    EXPECT_FALSE(fs::exists(home + "/icons"));  // no usable icon: none installed, none named
    const std::string xml = Read(home + "/mime/packages/other-kind.xml");
    EXPECT_EQ(xml, FormatMimePackage("application/x-other-kind", "Odd \"kind\" & co", "ktx", ""));
    EXPECT_NE(xml.find("<comment>Odd &quot;kind&quot; &amp; co</comment>"), std::string::npos);
    EXPECT_EQ(xml.find("<icon"), std::string::npos);
    if (HaveProgram("/usr/bin/update-mime-database")) {
        EXPECT_NE(Read(home + "/mime/globs2").find("application/x-other-kind:*.ktx"), std::string::npos);
    }

    // An unwritable data home: registration fails without a crash.
    ::setenv("XDG_DATA_HOME", "/proc/tp-no-such-folder", 1);
    // Not even root can create folders in /proc, so the failure does not depend on who runs the
    // test.
    EXPECT_FALSE(RegisterDocumentType(".ktp", "X", "X", "", true));
}

TEST(DocumentTypeNames, IdsAndDataHome) {
    EXPECT_EQ(DocumentTypeId("Tapercut Pro.Document"), "tapercut-pro-document");
    // Outer separators vanish and a run of them becomes one hyphen; the next case shows the
    // fallback when no letter or digit is left.
    EXPECT_EQ(DocumentTypeId("--A__b--"), "a-b");
    EXPECT_EQ(DocumentTypeId("???"), "document");
    EXPECT_EQ(DocumentMimeType("Tapercut Pro.Document"), "application/x-tapercut-pro-document");
    EXPECT_EQ(QuoteDesktopExecArgument("/a b/c"), "\"/a b/c\"");
    // Two layers of escaping add up. Quoting puts a backslash before the dollar sign, backtick,
    // quote and backslash, then the entry file's string rule doubles each backslash, so a dollar
    // sign gets two in front and a backslash turns into four. The percent sign is doubled, as it
    // would otherwise start a field code.
    EXPECT_EQ(QuoteDesktopExecArgument("%$`\"\\"), "\"%%\\\\$\\\\`\\\\\"\\\\\\\\\"");
}

// The desktop's own launcher (GLib, through gio) starts the program our entry
// names, with the document's path as one argument, however odd the paths are.
TEST_F(DocumentTypeTest, TheDesktopLauncherRunsTheQuotedCommand) {
    if (!HaveProgram("/usr/bin/gio")) TP_SKIP_MISSING() << "oracle missing: gio (libglib2.0-bin)";
    if (tp::testing::DebianPython().empty()) TP_SKIP_MISSING() << "oracle missing: Debian python3";
    // GLib looks for the program before expanding "%%", so the program's own path
    // here holds no "%" (the document's path does).
    const std::string folder = home + "/d \"q\" $HOME `x` b\\s 'y'";
    fs::create_directories(folder);
    const std::string program = folder + "/open me.sh";
    const std::string out = home + "/args.txt";
    // The script writes its own path and each argument on a line of its own, so a document path
    // split at its space would show as extra lines.
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + "'\n";
    fs::permissions(program, fs::perms::owner_all);
    const std::string entry = home + "/test.desktop";
    std::ofstream(entry) << FormatDesktopEntry(program, "Test", "Test", "", "application/x-test");
    const std::string document = home + "/a b%1 \"c\".ktp";

    // The paths go in through standard input with zero bytes between them, so their quotes and
    // backslashes never pass through Python source. gio may return before the program has written,
    // so the script polls for two lines, 100 times at 0.05 seconds, about five seconds at most.
    const auto r = tp::testing::RunPython(
        "import subprocess, sys, time, os\n"
        "args = sys.stdin.read().split('\\0')\n"
        "p = subprocess.run(['/usr/bin/gio', 'launch', args[0], args[1]], capture_output=True, text=True)\n"
        "for _ in range(100):\n"
        "    if os.path.exists(args[2]) and open(args[2]).read().count('\\n') >= 2: break\n"
        "    time.sleep(0.05)\n"
        "print(p.returncode)\n",
        entry + std::string(1, '\0') + document + std::string(1, '\0') + out);
    ASSERT_EQ(r.out, "0\n");
    EXPECT_EQ(Read(out), program + "\n" + document + "\n");
}


// Every type with a preview is registered with its icon and the thumbnailer entry;
// types other programs gave our extensions are listed too, so their files get
// pictures; unregistering takes exactly that away, twice over.
TEST_F(DocumentTypeTest, TheFileTypesAndTheThumbnailerComeAndGoTogether) {
    const std::string system = home + "/system";
    fs::create_directories(system + "/mime");
    // Each entry holds a weight, a type and a glob. The other programs' types for our extensions,
    // one glob in capitals and one with a flag at the end, must reach the thumbnailer entry;
    // text/plain must not.
    std::ofstream(system + "/mime/globs2") << "# comment\n50:application/x-other-ktp:*.KTP\n"
                                               "50:text/plain:*.txt\n40:application/x-q3:*.q3m:cs\n";
    const char* oldDirs = std::getenv("XDG_DATA_DIRS");
    const std::string keptDirs = oldDirs ? oldDirs : "";
    ::setenv("XDG_DATA_DIRS", system.c_str(), 1);
    ASSERT_TRUE(RegisterProgramFileTypes("/opt/tapercut pro/bin/tapercut-thumbnailer"));
    const std::string entry = Read(home + "/thumbnailers/tapercut.thumbnailer");
    // Exec needs quotes because of the space in the path; TryExec is a bare path with no
    // arguments.
    EXPECT_EQ(entry, "[Thumbnailer Entry]\nTryExec=/opt/tapercut pro/bin/tapercut-thumbnailer\n"
                     "Exec=\"/opt/tapercut pro/bin/tapercut-thumbnailer\" -s %s %u %o\n"
                     "MimeType=application/x-tapercut-pro-document;application/x-other-ktp;"
                     "application/x-tapercut-pro-3d-document;application/x-tapercut-pro-component;"
                     "application/x-tapercut-pro-3d-model;application/x-q3;\n");
    for (const utFileType& type : ProgramFileTypes()) {
        std::string icon = DocumentMimeType(type.progId);
        icon[icon.find('/')] = '-';
        EXPECT_TRUE(fs::exists(home + "/icons/hicolor/scalable/mimetypes/" + icon + ".svg")) << icon;
        EXPECT_TRUE(fs::exists(home + "/mime/packages/" + DocumentTypeId(type.progId) + ".xml"));
    }
    if (keptDirs.empty()) ::unsetenv("XDG_DATA_DIRS"); else ::setenv("XDG_DATA_DIRS", keptDirs.c_str(), 1);

    // The package installed with the program holds the same type definitions.
    const std::string installed = Read(std::string(TP_DATA_DIR) + "/mime/tapercut-pro.xml");
    for (const utFileType& type : ProgramFileTypes()) {
        const std::string package = Read(home + "/mime/packages/" + DocumentTypeId(type.progId) + ".xml");
        // Only the mime-type element is compared, since the installed file holds several of them
        // in one package.
        const std::size_t from = package.find("  <mime-type"), to = package.find("</mime-type>");
        ASSERT_NE(to, std::string::npos);
        EXPECT_NE(installed.find(package.substr(from, to - from)), std::string::npos) << package;
    }

    // The second round finds nothing left to remove and still has to report success.
    for (int attempt = 0; attempt < 2; ++attempt) EXPECT_TRUE(UnregisterProgramFileTypes());
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(home))
        if (e.is_regular_file() && e.path().string().find("tapercut") != std::string::npos) left.push_back(e.path());
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace unity_utDocumentTypeTest
