/*
 * Exercises the start-up steps against a temporary home: finding and seeding the user's data
 * folder, loading the language's strings, and leaving a wrapped 3D view. The fixture points
 * XDG_DATA_HOME into a temporary folder and installs a recording shell, so message boxes end up in
 * a list and questions take preset answers. The app version is set before a test runs because the
 * data folder's name is built from it.
 */
#include "apDocumentHost.h"
#include "apStartup.h"
#include "apTestSupport.h"
#include "mcMaterialBlock.h"
#include "mcRotaryWrap.h"
#include "utDataFolders.h"
#include "utMessageBox.h"
#include "utRecordingShell.h"

#include "rsStringTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace unity_apStartupTest {

namespace fs = std::filesystem;

namespace {

// Creates missing parent folders and replaces the content of an existing file.
void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A file that cannot be opened reads as empty text, so a missing file shows up as a failed
// comparison.
std::string Read(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class StartupTest : public ::testing::Test {
protected:
    // Version, folders and language are state shared by the whole process. They are set or cleared
    // here and put back in TearDown, so that one test's folder or strings do not reach the next.
    void SetUp() override {
        SetAppVersion();
        ResetAppDataFolders();
    }
    void TearDown() override {
        ResetAppDataFolders();
        SetProgramVersion({});
        rsResetLanguage();
    }
    // Member order matters: temp_ and xdg_ are built from folder_, and destruction runs backwards,
    // so the shell and the variable are put back before the folder is removed.
    apTempFolder folder_{"tp-startup"};
    const fs::path temp_ = folder_.Path();
    apScopedEnv xdg_{"XDG_DATA_HOME", (temp_ / "home").string()};
    utRecordingShell shell;
    utScopedAppShell installed{shell};
};

}  // namespace

TEST_F(StartupTest, FirstStartCreatesTheDataFolderAndSeedsOnlyWhatIsMissing) {
    const fs::path shipped = temp_ / "shipped";
    Write(shipped / "PostP" / "grbl.pp", "shipped post");
    Write(shipped / "tooldatabase" / "tools.tool_db", "shipped tools");
    const fs::path data = GetAppDataFolder();
    EXPECT_EQ(data.filename(), "V6.5");
    // Spelled ToolDatabase here but tooldatabase in the shipped folder: the user's file must
    // survive although the two names differ in case.
    Write(data / "ToolDatabase" / "tools.tool_db", "the user's tools");

    ASSERT_TRUE(EnsureDataLocation(shipped.string()));
    EXPECT_EQ(Read(data / "PostP" / "grbl.pp"), "shipped post");
    EXPECT_EQ(Read(data / "ToolDatabase" / "tools.tool_db"), "the user's tools");
    for (const char* f : {"Gadgets", "ToolpathDefaults", "BitmapTextures", "VectorTextures"})
        EXPECT_TRUE(fs::is_directory(data / f)) << f;
    EXPECT_TRUE(shell.Messages().empty());

    Write(data / "PostP" / "grbl.pp", "edited");
    ASSERT_TRUE(EnsureDataLocation(shipped.string()));  // the next start changes nothing
    EXPECT_EQ(Read(data / "PostP" / "grbl.pp"), "edited");
}

TEST_F(StartupTest, DataFolderThatCannotBeMadeShowsMessage789) {
    // A plain file takes the place of the folder XDG_DATA_HOME names, so no data folder can be
    // created below it.
    Write(temp_ / "home", "a file where the folder should be");
    EXPECT_FALSE(EnsureDataLocation((temp_ / "shipped").string()));
    ASSERT_EQ(shell.Messages().size(), 1u);
    EXPECT_NE(shell.Messages()[0].text.find(GetAppDataFolder()), std::string::npos);
}

TEST_F(StartupTest, LanguageNeedsItsStringFile) {
    EXPECT_EQ(ReadDefaultLanguage(), "ENU");
    // ENU loads without a string file, while DEU below needs one. The code may be given in lower
    // case although the file's name is in capitals.
    EXPECT_TRUE(LoadLanguageResources("enu"));
    Write(temp_ / "data" / "strings" / "DEU.txt", "125\tMillimeter\n");
    EXPECT_TRUE(LoadLanguageResources("deu", (temp_ / "data").string() + "/"));
    EXPECT_EQ(rsGetString(125), "Millimeter");
    EXPECT_TRUE(shell.Messages().empty());
    EXPECT_FALSE(LoadLanguageResources("fra", (temp_ / "data").string() + "/"));
    ASSERT_EQ(shell.Messages().size(), 1u);
    EXPECT_EQ(shell.Messages()[0].text,
              "Resource DLL not found\n\nFailed to load resources for language \"fra\" \n\n"
              "Please re-install the application");
    EXPECT_EQ(shell.Messages()[0].caption, "");
    WriteProfileString("Settings", "DefaultLanguage", "FRA");
    EXPECT_EQ(ReadDefaultLanguage(), "FRA");
    EXPECT_TRUE(LoadResourceLibrary());
}

// The result tells whether the view stays wrapped: false when it was not wrapped or the user
// answers Yes, true when the answer is No.
TEST_F(StartupTest, LeavingAWrappedViewAsksAndFlattensTheView) {
    EXPECT_FALSE(LeaveWrappedView(true));  // not wrapped: nothing asked
    EXPECT_TRUE(shell.Messages().empty());
    mcMaterialBlock block;
    ASSERT_TRUE(block.Setup(true, 300, 100, 20, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP));
    ASSERT_TRUE(SetRotaryWrapMode(1, block, 0.0));
    apRecording3dViewHost view;
    view.has3dView = true;
    apScoped3dViewHost installedView(view);
    EXPECT_TRUE(IsRotaryWrapEnabled());
    EXPECT_TRUE(LeaveWrappedView(false));
    shell.PresetAnswer(utIDNO);
    EXPECT_TRUE(LeaveWrappedView(true));
    // Answering No must leave the view untouched, so the single call recorded after Yes comes from
    // that answer alone.
    EXPECT_TRUE(view.calls.empty());
    shell.PresetAnswer(utIDYES);
    EXPECT_FALSE(LeaveWrappedView(true));
    EXPECT_EQ(view.calls, std::vector<std::string>{"ApplyRotaryWrapMode(0)"});
    // The fixture's TearDown does not clear the wrap mode, so the test does it itself.
    ResetRotaryWrap();
    EXPECT_FALSE(IsRotaryWrapEnabled());
}

}  // namespace unity_apStartupTest
