/*
 * Checks how the application data folder is put together from the XDG data home, the product name
 * and the program version, and when a computed path is kept. The fixture points XDG_DATA_HOME to a
 * folder of its own. The cached paths and the program version belong to the whole process, so they
 * are reset or restored around each fixture test.
 */
#include "utDataFolders.h"

#include "utRecordingShell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace unity_utDataFoldersTest {

namespace fs = std::filesystem;

namespace {

// Sets (or, with null, removes) an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied before Set changes the variable, as the pointer may not survive that. An empty
        // optional means the variable was unset.
        if (const char* old = std::getenv(name)) old_ = old;
        Set(value);
    }
    ~ScopedEnv() { Set(old_ ? old_->c_str() : nullptr); }
    // Leaves old_ alone, so after several calls the destructor still restores the value from
    // before the scope.
    void Set(const char* value) {
        if (value)
            ::setenv(name_.c_str(), value, 1);
        else
            ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

class DataFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("tp-xdg-" + std::to_string(::getpid()));
        // The folder is only cleared, not created: the Ensure test relies on it being absent at
        // first.
        fs::remove_all(root);
        dataHome.emplace("XDG_DATA_HOME", root.c_str());
        ResetAppDataFolders();
        savedVersion = GetProgramVersion();
    }
    void TearDown() override {
        SetProgramVersion(savedVersion);
        // The variable is restored before the cache is dropped, so that later tests compute their
        // paths from the real environment.
        dataHome.reset();
        ResetAppDataFolders();
        fs::remove_all(root);
    }

    fs::path root;
    std::optional<ScopedEnv> dataHome;
    utProgramVersion savedVersion;
};

}  // namespace

TEST_F(DataFoldersTest, FoldersUnderTheDataHome) {
    // The minor version is the second number divided by 100 without remainder: 503 gives 5 and the
    // folder V6.5.
    SetProgramVersion({6, 503, false});
    const std::string base = root.string() + "/Corvane/Tapercut Pro/V6.5";
    EXPECT_EQ(GetAppDataFolder(), base);
    EXPECT_EQ(GetToolDatabaseFolder(), base + "/ToolDatabase");
    EXPECT_EQ(GetPostProcessorFolder(), base + "/PostP");
    EXPECT_EQ(GetToolpathDefaultsFolder(), base + "/ToolpathDefaults");
    EXPECT_EQ(GetGadgetsFolder(), base + "/Gadgets");
    EXPECT_EQ(GetBitmapTexturesFolder(), base + "/BitmapTextures");
    EXPECT_EQ(GetVectorTexturesFolder(), base + "/VectorTextures");

    // Kept for the process: a changed environment is not seen until a reset.
    dataHome->Set("/elsewhere");
    EXPECT_EQ(GetToolDatabaseFolder(), base + "/ToolDatabase");

    utRecordingShell shell;
    shell.productName = "Other Name";
    utScopedAppShell installed(shell);
    // Here 99 / 100 gives 0, hence V2.0. The changed data home and product name show up together
    // with the new version.
    SetProgramVersion({2, 99, true});  // a new version forgets the cached folders
    EXPECT_EQ(GetAppDataFolder(), "/elsewhere/Corvane/Other Name/V2.0_Beta");
}

TEST_F(DataFoldersTest, VersionFolderNames) {
    EXPECT_EQ(GetVersionFolderName({6, 503, false}), "V6.5");
    EXPECT_EQ(GetVersionFolderName({6, 99, false}), "V6.0");
    EXPECT_EQ(GetVersionFolderName({10, 1200, false}), "V10.12");
    EXPECT_EQ(GetVersionFolderName({1, 0, true}), "V1.0_Beta");
}

TEST_F(DataFoldersTest, EnsureCreatesTheFolderWithItsParents) {
    EXPECT_FALSE(AppDataFolderExists());
    EXPECT_TRUE(EnsureAppDataFolder());
    EXPECT_TRUE(AppDataFolderExists());
    EXPECT_TRUE(fs::is_directory(GetAppDataFolder()));
    EXPECT_TRUE(EnsureAppDataFolder());  // already there

    // A plain file where a parent folder should be.
    ResetAppDataFolders();
    // The first part of the test has already created root, so the file can be written there.
    // Folders cannot be made below a plain file, and the failure comes back as false.
    const fs::path blocked = root / "blocked";
    std::ofstream(blocked.string()) << "x";
    dataHome->Set(blocked.c_str());
    EXPECT_FALSE(EnsureAppDataFolder());
}

TEST_F(DataFoldersTest, WithoutADataHomeFoldersAreComputedAgain) {
    dataHome->Set(nullptr);
    ScopedEnv home("HOME", nullptr);
    EXPECT_EQ(GetCommonAppDataFolder(), "");
    EXPECT_EQ(GetAppDataFolder(), "");
    // With no base folder the result is the bare name, without a leading slash.
    EXPECT_EQ(GetToolDatabaseFolder(), "ToolDatabase");
    EXPECT_FALSE(AppDataFolderExists());
    EXPECT_FALSE(EnsureAppDataFolder());

    home.Set("/home/user");
    const std::string version = GetVersionFolderName(GetProgramVersion());
    // No reset was needed after HOME appeared: the result computed without a base folder was not
    // kept.
    EXPECT_EQ(GetToolDatabaseFolder(), "/home/user/.local/share/Corvane/Tapercut Pro/" + version + "/ToolDatabase");

    dataHome->Set("relative/not/used");  // XDG folders must be absolute
    EXPECT_EQ(GetCommonAppDataFolder(), "/home/user/.local/share");
}

// Both slash and backslash separate parts, and a path ending in a separator has an empty last
// part.
TEST(PathFileName, LastPartOfAPath) {
    EXPECT_EQ(PathFileName("/home/user/tools.tool_db"), "tools.tool_db");
    EXPECT_EQ(PathFileName("C:\\Data\\PostP\\grbl.pp"), "grbl.pp");
    EXPECT_EQ(PathFileName("no separator"), "no separator");
    EXPECT_EQ(PathFileName("folder/"), "");
    EXPECT_EQ(PathFileName(""), "");
}

}  // namespace unity_utDataFoldersTest
