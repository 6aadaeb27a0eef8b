/*
 * Follows a language choice from the command line to the files it selects. ParseCommandLine fills
 * a utCommandLineInfo with language code, command and document; ResourceLocator combines the code
 * with a data folder into file paths; rsLoadLanguageFile reads the string file found there. The
 * parser is checked by a table of argument lists, the locator against a temporary folder tree with
 * planted files. The string table is shared by the whole process, so the test that loads a
 * language also resets it.
 */
#include "utCommandLine.h"

#include "rsStringTable.h"
#include "utResourceLocator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace unity_utCommandLineTest {

namespace fs = std::filesystem;

TEST(CommandLineTest, LanguageSwitchAndDocument) {
    using C = utCommandLineInfo;
    // The argument lists leave out the program name; the loop puts it in front, so the empty list
    // becomes an argc of 1.
    struct Case {
        std::vector<const char*> args;
        std::string code;
        C::ShellCommand command;
        std::string file;
    } cases[] = {
        {{}, "ENU", C::FileNew, ""},
        {{"/LANG=DEU"}, "deu", C::FileNew, ""},
        {{"-Lang=Fra"}, "fra", C::FileNew, ""},
        {{"--lang=ITA"}, "ita", C::FileNew, ""},
        {{"/lang=de"}, "=de", C::FileNew, ""},            // the last three characters, whatever they are
        {{"/lang=deutsch"}, "sch", C::FileNew, ""},
        {{"/xlang=DEU"}, "ENU", C::FileNew, ""},         // another switch: not the language
        {{"lang=DEU"}, "ENU", C::FileOpen, "lang=DEU"},  // no switch character: a document
        {{"/home/me/job.ktp"}, "ENU", C::FileOpen, "/home/me/job.ktp"},
        {{"/tmp"}, "ENU", C::FileOpen, "/tmp"},          // an existing path is no switch
        {{"job.ktp", "/lang=deu"}, "deu", C::FileOpen, "job.ktp"},
        {{"/lang=deu", "job.ktp"}, "deu", C::FileOpen, "job.ktp"},
        {{"a.ktp", "b.ktp"}, "ENU", C::FileOpen, "a.ktp"},
        {{"-register"}, "ENU", C::AppRegister, ""},
        {{"/UnregServer"}, "ENU", C::AppUnregister, ""},
        {{"-"}, "ENU", C::FileOpen, "-"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"tapercut"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Calling front() on an empty vector is undefined, hence the test for the row without
        // arguments.
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
        utCommandLineInfo info;
        ParseCommandLine(static_cast<int>(argv.size()), argv.data(), info);
        EXPECT_EQ(info.languageCode, c.code);
        EXPECT_EQ(info.shellCommand, c.command);
        EXPECT_EQ(info.fileName, c.file);
    }
    // The constructor keeps the case of its code, while a code from the switch is lowered:
    // /LANG=DEU gives "deu".
    EXPECT_EQ(utCommandLineInfo("DEU").languageCode, "DEU");
}

namespace {

// A temporary data folder, deleted with the object; root ends in a slash so that relative names
// can be appended directly.
struct DataFolder {
    DataFolder() {
        // mkdtemp writes the final name over the X characters, so it needs a writable buffer.
        std::string templ = (fs::temp_directory_path() / "tp-locator-XXXXXX").string();
        root = std::string(::mkdtemp(templ.data())) + "/";
    }
    ~DataFolder() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void File(const std::string& relative, const std::string& text = "x") const {
        fs::create_directories(fs::path(root + relative).parent_path());
        std::ofstream(root + relative) << text;
    }
    std::string root;
};

}  // namespace

// The planted names differ in case from the codes and from each other. The expected paths carry
// the spelling on disk, so the lookup has to ignore case and return the real name.
TEST(CommandLineTest, LocatorPrefersTheChosenLanguageAndFallsBackToTheDefault) {
    DataFolder d;
    d.File("strings/Fra.TXT");
    d.File("strings/enu.txt");
    d.File("Language/fra/Help/Help.pdf");
    d.File("Language/ENU/Help/Help.pdf");
    d.File("Language/ENU/help/docs/reference_manual.PDF");
    d.File("Language/ENU/Help/Docs/Getting_Started_With_Zephrel.pdf");

    ResourceLocator loc;
    EXPECT_EQ(loc.GetLanguageCode(), "ENU");
    EXPECT_TRUE(loc.Init("fra", d.root));
    EXPECT_EQ(loc.GetLanguageCode(), "fra");
    EXPECT_EQ(loc.GetLanguageRoot(), d.root + "Language/");
    EXPECT_EQ(loc.GetLanguageFolder(), d.root + "Language/ENU/");
    EXPECT_EQ(loc.GetOverrideLanguageFolder(), d.root + "Language/fra/");
    // The chosen language's string file only, never the default one's.
    EXPECT_EQ(loc.GetResourceLibraryPath(), d.root + "strings/Fra.TXT");
    // Help.pdf exists in both language folders and the chosen one wins; the two manuals below
    // exist only under ENU and come from there.
    EXPECT_EQ(loc.GetHelpPath(), d.root + "Language/fra/Help/Help.pdf");
    EXPECT_EQ(loc.GetReferenceManualPath(), d.root + "Language/ENU/help/docs/reference_manual.PDF");
    EXPECT_EQ(loc.GetGettingStartedSisterPath(), d.root + "Language/ENU/Help/Docs/Getting_Started_With_Zephrel.pdf");
    EXPECT_EQ(loc.GetWhatsNewPath(), "");
    EXPECT_EQ(loc.GetGettingStartedPath(), "");
    EXPECT_EQ(loc.GetPostProcessorGuidePath(), "");

    // Without a chosen language the default's own string file is looked for.
    EXPECT_TRUE(loc.Init("", d.root));
    EXPECT_EQ(loc.GetLanguageCode(), "ENU");
    EXPECT_EQ(loc.GetResourceLibraryPath(), d.root + "strings/enu.txt");
    EXPECT_EQ(loc.GetHelpPath(), d.root + "Language/ENU/Help/Help.pdf");

    // A language without files of its own: the help of the default, no string file.
    EXPECT_TRUE(loc.Init("deu", d.root));
    EXPECT_EQ(loc.GetResourceLibraryPath(), "");
    EXPECT_EQ(loc.GetHelpPath(), d.root + "Language/ENU/Help/Help.pdf");

    // A code is a name, never a way out of the data folder.
    d.File("Help/Help.pdf");
    // Pasted in unchecked, this code would give Language//../Help/Help.pdf, which is the file
    // planted just above.
    EXPECT_TRUE(loc.Init("/..", d.root));
    EXPECT_EQ(loc.GetHelpPath(), d.root + "Language/ENU/Help/Help.pdf");
}

TEST(CommandLineTest, LanguageFromTheCommandLineReachesTheStringTable) {
    DataFolder d;
    d.File("strings/DEU.txt", "125\tMillimeter\n");
    const char* argv[] = {"tapercut", "-lang=deu"};
    utCommandLineInfo info;
    ParseCommandLine(2, argv, info);
    ResourceLocator loc;
    loc.Init(info.languageCode, d.root);
    ASSERT_EQ(loc.GetResourceLibraryPath(), d.root + "strings/DEU.txt");
    ASSERT_TRUE(rsLoadLanguageFile(loc.GetResourceLibraryPath()));
    // An EXPECT, because an ASSERT failing here would return before the reset and leave the German
    // text to later tests.
    EXPECT_EQ(rsGetString(125), "Millimeter");
    rsResetLanguage();
    EXPECT_EQ(rsGetString(125), "mm");
}

}  // namespace unity_utCommandLineTest
