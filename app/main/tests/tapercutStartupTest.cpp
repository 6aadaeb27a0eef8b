// Start-up of the real program, run as a child process: offscreen, with its own
// home, configuration, data and temporary folders, and the automated-run switch
// that answers message boxes at once and closes the window once start-up ends.
#include "apWindowPlacement.h"
#include "psProcess.h"
#include "utIniProfile.h"
#include "tpTestRun.h"

#include <QImage>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace unity_tapercutStartupTest {

namespace fs = std::filesystem;

namespace {

const char* const kProfileName = "Tapercut ProV6.ini";

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A home of its own for one run of the program, removed afterwards.
class ChildHome {
public:
    ChildHome() {
        std::string pattern = (fs::temp_directory_path() / "tapercut-start-XXXXXX").string();
        if (::mkdtemp(pattern.data())) root_ = pattern;
        EXPECT_FALSE(root_.empty());
        for (const char* sub : {"config", "data", "cache", "tmp", "run"}) fs::create_directories(root_ / sub);
        ::chmod((root_ / "run").c_str(), 0700);
    }
    ~ChildHome() {
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }
    ChildHome(const ChildHome&) = delete;
    ChildHome& operator=(const ChildHome&) = delete;

    const fs::path& Root() const { return root_; }
    fs::path ProfilePath() const { return root_ / "config" / "Corvane" / kProfileName; }
    fs::path DataFolder() const { return root_ / "data" / "Corvane" / "Tapercut Pro" / "V6.5"; }

private:
    fs::path root_;
};

struct ChildRun {
    bool exited = false;
    int exitCode = -1;
    std::string out, err;
};

// Runs the program with `args`; `environment` adds to (or replaces in) the
// automated-run environment below.
ChildRun RunTapercut(const ChildHome& home, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& environment = {}) {
    const fs::path& r = home.Root();
    std::map<std::string, std::string> env = {
        {"HOME", r.string()},
        {"XDG_CONFIG_HOME", (r / "config").string()},
        {"XDG_DATA_HOME", (r / "data").string()},
        {"XDG_CACHE_HOME", (r / "cache").string()},
        {"XDG_RUNTIME_DIR", (r / "run").string()},
        {"TMPDIR", (r / "tmp").string()},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"TAPERCUT_CLOSE_AFTER_STARTUP", "1"},
    };
    for (const auto& [name, value] : environment) env[name] = value;

    psCommand command;
    command.argv = {TP_TAPERCUT};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.workingFolder = r.string();
    command.stdoutPath = (r / "stdout.txt").string();
    command.stderrPath = (r / "stderr.txt").string();
    for (const auto& [name, value] : env) command.environment.push_back(name + "=" + value);

    ChildRun run;
    psProcess process;
    std::string error;
    if (!process.Start(command, error)) {
        ADD_FAILURE() << "tapercut did not start: " << error;
        return run;
    }
    // Start-up takes under a second; a minute means it waits for something.
    if (process.Wait(60000) == psWaitResult::Exited) {
        run.exited = true;
        run.exitCode = process.ExitCode();
    } else {
        process.Stop();
        ADD_FAILURE() << "tapercut did not end by itself";
    }
    run.out = ReadText(r / "stdout.txt");
    run.err = ReadText(r / "stderr.txt");
    return run;
}

// A data folder holding the shipped English table, a French one that names its
// own unit labels, and the material pictures.
fs::path MakeFrenchData(const ChildHome& home) {
    const fs::path data = home.Root() / "shipped";
    fs::create_directories(data / "strings");
    fs::copy_file(fs::path(TP_DATA_DIR) / "strings" / "en.txt", data / "strings" / "en.txt");
    WriteText(data / "strings" / "fra.txt", "125\tmm (fr)\n126\tpouces\n");
    // Start-up ends without the material pictures (fewer than two: message 791).
    fs::copy(fs::path(TP_DATA_DIR) / "BitmapTextures", data / "BitmapTextures", fs::copy_options::recursive);
    return data;
}

TEST(TapercutStartup, PlainStartOpensNoDocumentSeedsTheDataFolderAndKeepsItsSettings) {
    ChildHome home;
    const ChildRun run = RunTapercut(home, {});
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("tapercut: started, 0 documents, units \"mm\""), std::string::npos) << run.out;

    // The data folder is seeded from the shipped one.
    EXPECT_TRUE(fs::is_regular_file(home.DataFolder() / "PostP" / "RS274_mm.pp"));
    for (const char* sub : {"ToolDatabase", "Gadgets", "ToolpathDefaults", "BitmapTextures", "VectorTextures"})
        EXPECT_TRUE(fs::is_directory(home.DataFolder() / sub)) << sub;

    // The option store wrote its keys, and the window its place as it closed.
    utIniProfile profile(home.ProfilePath().string());
    EXPECT_EQ(profile.GetProfileString("AppDefaults", "3dViewUseShadedBackground", "missing"), "1");
    EXPECT_EQ(profile.GetProfileString("AppDefaults", "3dViewDrawOrigin", "missing"), "0");
    const std::string placement = profile.GetProfileString("Settings", "MainWndPos", "");
    EXPECT_TRUE(ParseWindowPlacement(placement).has_value()) << "\"" << placement << "\"";
}

struct StartCase {
    const char* name;
    std::vector<std::string> args;
    bool frenchProfile;  // "DefaultLanguage" FRA, with a fra.txt in the data folder
    bool expectStarted;
    std::vector<std::string> inErr;  // each found on stderr
    std::string inOut;               // found on stdout
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class TapercutStartCases : public ::testing::TestWithParam<StartCase> {};

TEST_P(TapercutStartCases, EndAsExpected) {
    const StartCase& c = GetParam();
    ChildHome home;
    std::map<std::string, std::string> env;
    if (c.frenchProfile) {
        env["TP_DATA_DIR"] = MakeFrenchData(home).string();
        WriteText(home.ProfilePath(), "[Settings]\nDefaultLanguage=FRA\n");
    }
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
        if (a.rfind("HOME/", 0) == 0) a = (home.Root() / a.substr(5)).string();
    const ChildRun run = RunTapercut(home, args, env);
    ASSERT_TRUE(run.exited);
    if (c.expectStarted) {
        EXPECT_EQ(run.exitCode, 0) << run.err;
    } else {
        EXPECT_GT(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out.find("tapercut: started"), std::string::npos) << run.out;
    }
    for (std::string expected : c.inErr) {
        if (expected.find("HOME/") != std::string::npos)
            expected.replace(expected.find("HOME/"), 5, home.Root().string() + "/");
        EXPECT_NE(run.err.find(expected), std::string::npos) << "stderr lacks: " << expected << "\n" << run.err;
    }
    EXPECT_NE(run.out.find(c.inOut), std::string::npos) << run.out;
}


INSTANTIATE_TEST_SUITE_P(
    Table, TapercutStartCases,
    ::testing::Values(
        // The switch names a language whose table is not there: the message names
        // it in lower case and the program ends, English being present or not.
        StartCase{"LanguageSwitchWithoutItsTable", {"-lang=DEU"}, false, false,
                  {"Failed to load resources for language \"deu\""}, ""},
        // The profile's language is used when the command line names none.
        StartCase{"ProfileLanguageWithItsTable", {}, true, true, {}, "units \"mm (fr)\""},
        // Without the dash it is not a switch: a document to open, which fails
        // with the open's own message.
        StartCase{"LangWithoutDashIsAFile", {"lang=DEU"}, false, false,
                  {"cannot open \"lang=DEU\"", "The file lang=DEU does not exist."}, ""},
        // A path with spaces, quotes and non-ASCII letters arrives as one argument.
        StartCase{"PathWithSpacesQuotesAndUmlautsIsOneArgument", {"HOME/My \"job\" f\xC3\xBCr 'Z'.ktp"}, false,
                  false, {"cannot open \"HOME/My \"job\" f\xC3\xBCr 'Z'.ktp\""}, ""}),
    [](const ::testing::TestParamInfo<StartCase>& p) { return std::string(p.param.name); });

// A document named on the command line opens in its design frame, titled
// after the file (a name with a space and a non-ASCII letter).
TEST(TapercutStartup, ADocumentOnTheCommandLineOpensWithItsTitle) {
    ChildHome home;
    const fs::path job = home.Root() / "Tür job.ktp";
    fs::copy_file(fs::path(__FILE__).parent_path() / "../../../document/tests/data/square-and-toolpath.ktp", job);
    const ChildRun run = RunTapercut(home, {job.string()});
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("1 documents"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("view \"Tür job"), std::string::npos) << run.out;
}

// A drawing on one line, or of one point's size, named on the command line
// printed "cannot open" and ended the program: it opens as a job. A drawing
// that cannot open says why on stderr, after its box.
TEST(TapercutStartup, AFlatDrawingOnTheCommandLineOpensAndARefusalSaysWhy) {
    const auto dxf = [](const std::string& entities) {
        return "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
    };
    const std::string horizontal = "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n";
    const std::string vertical = "0\nLINE\n8\n0\n10\n4\n20\n0\n30\n0\n11\n4\n21\n9\n31\n0\n";
    const std::string point = "0\nCIRCLE\n8\n0\n10\n7\n20\n8\n30\n0\n40\n0.0001\n";
    for (const auto& [name, entities] : std::vector<std::pair<std::string, std::string>>{
             {"horizontal.dxf", horizontal}, {"vertical.dxf", vertical + vertical}, {"point.dxf", point}}) {
        SCOPED_TRACE(name);
        ChildHome home;
        WriteText(home.Root() / name, dxf(entities));
        const ChildRun run = RunTapercut(home, {(home.Root() / name).string()});
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("1 documents"), std::string::npos) << run.out << run.err;
    }
    ChildHome home;
    const fs::path empty = home.Root() / "empty.dxf";
    WriteText(empty, dxf(""));
    const ChildRun run = RunTapercut(home, {empty.string()});
    ASSERT_TRUE(run.exited);
    EXPECT_GT(run.exitCode, 0);
    EXPECT_NE(run.err.find("cannot open \"" + empty.string() + "\": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the file holds no drawing that can be read"), std::string::npos) << run.err;
}

// An X display number that no server on this machine answers.
std::string UnservedDisplay() {
    for (int n = 4242;; ++n)
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) && !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            return ":" + std::to_string(n);
}

// No display named, or one that cannot be reached (nothing serves it, and the
// authority file is missing): either way the program says why and ends with 2.
// Nothing crashed, so no crash report is left for the next start to offer.
TEST(TapercutStartup, WithoutADisplayItSaysWhyAndEndsWith2) {
    const struct {
        const char* name;
        std::string display;
        const char* reason;
    } cases[] = {
        {"none named", "", "no display"},
        {"none answering", UnservedDisplay(), "the display could not be opened (DISPLAY=\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChildHome home;
        const ChildRun run =
            RunTapercut(home, {}, {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", c.display}, {"WAYLAND_DISPLAY", ""},
                                   {"XAUTHORITY", (home.Root() / "no-authority").string()}});
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("QT_QPA_PLATFORM=offscreen"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("dump"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_FALSE(fs::exists(home.ProfilePath()));
        EXPECT_TRUE(fs::is_empty(home.Root() / "tmp")) << "a crash report was left";
    }
}

TEST(TapercutStartup, RegisterSwitchRegistersTheFileTypeAndEndsWithoutTheWindow) {
    ChildHome home;
    const ChildRun run = RunTapercut(home, {"-register"});
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.find("tapercut: started"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::is_regular_file(home.Root() / "data" / "mime" / "packages" / "tapercut-pro-document.xml"));
    utIniProfile profile(home.ProfilePath().string());
    EXPECT_EQ(profile.GetProfileString("Settings", "MainWndPos", "none"), "none");
}

TEST(TapercutStartup, ACrashReportOfAnEarlierRunIsOfferedOnceTheWindowIsUp) {
    ChildHome home;
    const fs::path report = home.Root() / "tmp" / "Tapercut Pro.dmp";
    WriteText(report, "signal 11\n");
    const ChildRun run = RunTapercut(home, {});
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The automated run answers Yes, the default: the report is kept under a dated name.
    EXPECT_FALSE(fs::exists(report));
    int kept = 0;
    for (const auto& e : fs::directory_iterator(home.Root() / "tmp"))
        if (e.path().filename().string().rfind("Tapercut Pro ", 0) == 0 && e.path().extension() == ".dmp") ++kept;
    EXPECT_EQ(kept, 1);
    EXPECT_NE(run.err.find("Saved dump file to"), std::string::npos) << run.err;
}

// Under xvfb-run only: the program as `./build.sh run` starts it (no platform
// chosen, the data folder found beside the sources), its window kept as a picture.
TEST(TapercutOnDisplay, ScreenshotOfTheProgramAsBuildShRunStartsIt) {
    if (!std::getenv("TP_SCREENSHOTS")) TP_SKIP_MISSING() << "screenshots are taken under xvfb-run (TP_SCREENSHOTS=1)";
    ChildHome home;
    const fs::path shot = fs::path(TP_ARTIFACT_DIR) / "tapercut-startup.png";
    fs::create_directories(shot.parent_path());
    fs::remove(shot);
    const ChildRun run = RunTapercut(home, {}, {{"QT_QPA_PLATFORM", ""}, {"TP_DATA_DIR", ""},
                                                {"TAPERCUT_SCREENSHOT", shot.string()}});
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    QImage image(QString::fromStdString(shot.string()));
    ASSERT_FALSE(image.isNull()) << shot;
    EXPECT_GT(image.width(), 200);
    EXPECT_GT(image.height(), 200);
}

}  // namespace

}  // namespace unity_tapercutStartupTest
