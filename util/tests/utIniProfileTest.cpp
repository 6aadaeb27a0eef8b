/*
 * Exercises an INI-backed settings store on real files in a temporary folder of each test's own:
 * text round trips, hand-written input, two open copies of one file, failed saves and the choice
 * of the file path. Several checks write through one profile object and then look through a second
 * one or at the raw bytes, so a value merely held in memory cannot pass for a saved one. The last
 * test installs the profile behind the application shell, where the core's free functions reach
 * it.
 */
#include "utIniProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace unity_utIniProfileTest {

namespace fs = std::filesystem;

namespace {

// Sets (or, with null, removes) an environment variable for a scope.
class ScopedEnv {
public:
    // The old value is copied before anything is set, because the pointer from getenv may become
    // invalid once setenv or unsetenv changes the same variable.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Guards for different variables can be nested freely; two for the same variable unwind
    // correctly because scopes end in reverse order.
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    // Empty optional means the variable was not set at all, which differs from being set to an
    // empty text: the first is undone with unsetenv, the second with setenv.
    std::optional<std::string> old_;
};

class IniProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests apart when several test processes run at
        // the same time.
        folder = fs::temp_directory_path() / ("tp-ini-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a run that died before TearDown may have left a folder of the
        // same name.
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The Corvane folder is deliberately not created here, so a successful write also shows
        // that the profile creates missing parent folders. Tests that write the file by hand must
        // create it themselves.
        path = (folder / "Corvane" / "Tapercut ProV1.ini").string();
    }
    void TearDown() override { fs::remove_all(folder); }

    // Binary mode and a raw stream copy return the bytes exactly as stored, with line ends
    // untouched.
    static std::string Read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path folder;
    std::string path;
};

}  // namespace

TEST_F(IniProfileTest, AnyTextComesBackFromTheFile) {
    const std::string values[] = {
        "",
        "plain",
        "  spaces at both ends  ",
        "\ttab first",
        "a=b=c",
        "two\nlines\r\nand CR",
        "back\\slash and \\x41 written literally",
        "; looks like a comment",
        "[looks like a section]",
        "caf\xC3\xA9 \xE2\x82\xAC",
        std::string("nul\0inside", 10),
        "\x7F\x01",
    };
    const std::string names[] = {"Plain", " Edge ", "a=b", "semi;colon", "[Bracket]", "#hash"};
    {
        // The writing profile is gone before the file is read again, so the values below can come
        // from the disk alone.
        utIniProfile profile(path);
        for (std::size_t i = 0; i < std::size(values); ++i)
            ASSERT_TRUE(profile.WriteProfileString("Values", "V" + std::to_string(i), values[i])) << profile.GetLastError();
        // Each name serves as section, key and value at once, which puts brackets, equals signs,
        // comment characters and outer spaces in all three places.
        for (const std::string& name : names) ASSERT_TRUE(profile.WriteProfileString(name, name, name));
    }
    utIniProfile reread(path);
    for (std::size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(reread.GetProfileString("Values", "V" + std::to_string(i), "missing"), values[i]) << i;
    for (const std::string& name : names) EXPECT_EQ(reread.GetProfileString(name, name, "missing"), name);
    // One line per entry, whatever the values hold.
    const std::string text = Read(path);
    // One header and 12 values make 13 lines; each of the 6 names then adds a blank separator, a
    // header and an entry, so 31 line feeds are expected. A raw line break inside a value would
    // raise the count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              1 + std::ssize(values) + 2 * std::ssize(names) + std::ssize(names));
}

TEST_F(IniProfileTest, ReadsHandWrittenIniFiles) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << "; settings\r\n"
                                             "orphan=before any section\r\n"
                                             "[AppDefaults]\r\n"
                                             "  ToolpathGeometryFixingTimeout = 15  \r\n"
                                             "Units=mm\r\n"
                                             "Units=inches\r\n"
                                             "no equals sign\r\n"
                                             "# another comment\r\n"
                                             "[appdefaults]\r\n"
                                             "Extra=1\r\n"
                                             "[Form]\n"
                                             "Width=+5\n"
                                             "Height= 7 \n"
                                             "Big=99999999999\n";
    utIniProfile profile(path);
    // Section and key are found in any case, and the spaces around the key and the number are
    // dropped.
    EXPECT_EQ(profile.GetProfileInt("APPDEFAULTS", "toolpathgeometryfixingtimeout", 60), 15);
    EXPECT_EQ(profile.GetProfileString("AppDefaults", "Units", ""), "mm");  // the first of two counts
    EXPECT_EQ(profile.GetProfileInt("AppDefaults", "Extra", 0), 1);        // sections meet case-insensitively
    EXPECT_EQ(profile.GetProfileString("AppDefaults", "orphan", "none"), "none");
    // The default comes back for "+5" because a leading plus sign is not accepted, although many
    // number parsers would take it.
    EXPECT_EQ(profile.GetProfileInt("Form", "Width", -1), -1);   // not an int as written
    EXPECT_EQ(profile.GetProfileInt("Form", "Height", -1), 7);
    EXPECT_EQ(profile.GetProfileInt("Form", "Big", -1), -1);     // beyond an int
    EXPECT_EQ(profile.GetProfileString("Form", "Height", ""), "7");
}

TEST_F(IniProfileTest, WritesAreAtomicAndKeepAnotherCopysSettings) {
    // Both objects are created before the file exists, so neither can have loaded the other's
    // entries at construction. Each write therefore has to take in what is on disk before it
    // replaces the file; otherwise the second write would lose the timeout.
    utIniProfile first(path);
    utIniProfile second(path);
    ASSERT_TRUE(first.WriteProfileInt("AppDefaults", "ToolpathGeometryFixingTimeout", 15));
    ASSERT_TRUE(second.WriteProfileString("Settings", "LastFile", "/home/user/a.ktp"));
    ASSERT_TRUE(first.WriteProfileInt("AppDefaults", "Other", 2));
    EXPECT_EQ(Read(path),
              "[AppDefaults]\n"
              "ToolpathGeometryFixingTimeout=15\n"
              "Other=2\n"
              "\n"
              "[Settings]\n"
              "LastFile=/home/user/a.ktp\n");
    // The writer that saved last has taken in the other's entries.
    EXPECT_EQ(first.GetProfileString("Settings", "LastFile", ""), "/home/user/a.ktp");
    // The listing must hold the profile alone: any helper file used while saving has to be gone
    // after a successful write.
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path())) files.push_back(e.path().filename());
    EXPECT_EQ(files, std::vector<std::string>{"Tapercut ProV1.ini"});
}

TEST_F(IniProfileTest, FailedWriteKeepsTheValueForTheSession) {
    // A plain file where the folder should be: the profile cannot be saved.
    const std::string blocked = (folder / "blocked").string();
    std::ofstream(blocked) << "in the way";
    utIniProfile profile(blocked + "/profile.ini");
    // Saving fails because a plain file cannot act as a parent folder. The call reports false and
    // sets an error text, yet the object goes on serving 640 from memory, and the file in the way
    // keeps its content.
    EXPECT_FALSE(profile.WriteProfileInt("Form", "Width", 640));
    EXPECT_FALSE(profile.GetLastError().empty());
    EXPECT_EQ(profile.GetProfileInt("Form", "Width", 0), 640);
    EXPECT_EQ(Read(blocked), "in the way");

    utIniProfile memoryOnly("");
    EXPECT_TRUE(memoryOnly.WriteProfileInt("Form", "Width", 1));
    EXPECT_EQ(memoryOnly.GetProfileInt("form", "WIDTH", 0), 1);
}

TEST_F(IniProfileTest, FilePathFollowsXdgConfigHome) {
    {
        ScopedEnv config("XDG_CONFIG_HOME", "/tmp/config");
        EXPECT_EQ(GetProfileFilePath("Tapercut Pro", 1), "/tmp/config/Corvane/Tapercut ProV1.ini");
    }
    {
        // A relative XDG_CONFIG_HOME counts as unset, as the XDG base directory specification
        // demands, so the path falls back to .config under HOME.
        ScopedEnv config("XDG_CONFIG_HOME", "relative/ignored");
        ScopedEnv home("HOME", "/home/user");
        EXPECT_EQ(GetProfileFilePath("Tapercut Pro", 6), "/home/user/.config/Corvane/Tapercut ProV6.ini");
    }
    {
        ScopedEnv config("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        EXPECT_EQ(GetProfileFilePath("Tapercut Pro", 1), "");
    }
}

TEST_F(IniProfileTest, ShellGivesTheCoreTheFileProfile) {
    {
        utIniProfile profile(path);
        utIniProfileShell shell(profile);
        utScopedAppShell installed(shell);
        // The file has no entry yet, so this is the built-in default of 60. Writing 25 afterwards
        // differs from it, which lets the second half tell a stored value from the default.
        EXPECT_EQ(GetToolpathGeometryFixingTimeout(), 60);
        ASSERT_TRUE(WriteProfileInt("AppDefaults", "ToolpathGeometryFixingTimeout", 25));
        EXPECT_EQ(GetProductName(), "Tapercut Pro");
    }
    utIniProfile reread(path);
    utIniProfileShell shell(reread);
    // Declared after the shell and the profile it depends on, so it is destroyed first and the
    // shell is uninstalled while both still exist.
    utScopedAppShell installed(shell);
    EXPECT_EQ(GetToolpathGeometryFixingTimeout(), 25);
}

}  // namespace unity_utIniProfileTest
