// The gadget list built from a temporary gadget folder: names, headings, order,
// programs and the command numbers.
#include "luaScriptList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace unity_luaScriptListTest {

namespace {

namespace fs = std::filesystem;

// Builds a small tree of gadget files under a temporary folder, scans it with ScanGadgets and
// compares the resulting menu with a written list or with Python's sort. File adds to the tree,
// ScanGadgets fills the list that GetScriptList returns, and Menu flattens that list into strings
// that are easy to compare. The list is shared by all callers and outlives a test, so it is
// cleared both before and after each one. The display name test needs no files, because it builds
// luaScriptInfo straight from path text.
class ScriptListTest : public ::testing::Test {
protected:
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array. root_
    // is only named here; File creates it on first use.
    void SetUp() override {
        char pattern[] = "/tmp/tp-gadgets-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base_ = pattern;
        root_ = base_ + "/Gadgets";
        ClearGadgets();
    }
    void TearDown() override {
        ClearGadgets();
        std::error_code ec;
        fs::remove_all(base_, ec);
    }
    // The path is taken relative to root_, so "../Second/c1.lua" lands beside the gadget folder.
    // An output stream does not create folders, hence the parents come first. The stream is a
    // temporary that closes at the end of its statement.
    void File(const std::string& relative, bool executable = false) {
        const fs::path path = fs::path(root_) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "-- gadget\n";
        if (executable) fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
    }
    // Each entry as "[Heading]" or "Name" with "P" (program), "B" (batch), "W" (wait).
    static std::vector<std::string> Menu() {
        std::vector<std::string> out;
        for (const auto& e : GetScriptList().entries) {
            if (e->isFolder) {
                out.push_back("[" + e->displayName + "]");
                continue;
            }
            // The letters keep a fixed order, so Clean-wait.sh gives "Clean PBW" and Export-wait
            // gives "Export PW".
            std::string flags = std::string(e->isProgram ? "P" : "") + (e->isBatch ? "B" : "") + (e->wait ? "W" : "");
            out.push_back(e->displayName + (flags.empty() ? "" : " " + flags));
        }
        return out;
    }
    std::string base_, root_;
};

TEST_F(ScriptListTest, TheFolderTreeGivesNamesHeadingsAndProgramsInMenuOrder) {
    File("My_Tool.lua");
    File("02_Layout/Nest_Parts.lua");
    // A folder's leading digits and underscores count for the order but not for the heading:
    // 01_Text shows as "Text" and comes before 02_Layout, "Layout".
    File("01_Text/Curve.lua");
    // The heading is the last folder name alone, "Sub". It follows "Tools v1.5" because a space
    // sorts before a slash.
    File("Tools/Sub/X.lua");
    File("Tools/A.CORVANEGADGET");
    // A folder without any gadget gets no heading.
    File("OnlyReadme/readme.txt");
    File("Programs/Export-wait", true);
    File("Programs/Clean-wait.sh");  // run through /bin/sh: no execute bit needed
    File("Programs/Report", true);
    File("Programs/PROG-WAIT.EXE", true);
    File("Programs/notes.txt");      // neither a script nor executable
    File("Programs/.hidden.lua");
    File(".git/hook.lua");
    File("_2D/Flat.lua");
    // Nothing is left of this name once its digits are dropped, yet the folder keeps its place
    // under an empty heading.
    File("123/Digits.lua");
    // The heading loses ".5" as if it were a file extension, giving "Tools v1".
    File("Tools v1.5/Old.lua");
    File("-waiting/Z.lua");          // "-wait" at the start of a name stays

    ASSERT_TRUE(ScanGadgets(root_, "", true));
    const std::vector<std::string> expected = {
        "My Tool",  // the folder's own gadgets come first, without a heading
        "[-waiting]", "Z",
        "[Text]", "Curve",
        "[Layout]", "Nest Parts",
        "[]", "Digits",
        "[D]", "Flat",
        "[Programs]", "Clean PBW", "Export PW", "PROG PW", "Report P",
        "[Tools]", "A",
        "[Tools v1]", "Old",
        "[Sub]", "X",
    };
    EXPECT_EQ(Menu(), expected);
    // Headings count as entries too: 10 headings and 12 gadgets make 22.
    EXPECT_EQ(GetScriptListCount(), static_cast<int>(expected.size()));
    EXPECT_EQ(GetScriptList().mainFolder, root_);

    // Without programs only the scripts are listed.
    ASSERT_TRUE(ScanGadgets(root_, "", false));
    const std::vector<std::string> scripts = Menu();
    EXPECT_EQ(std::count(scripts.begin(), scripts.end(), "[Programs]"), 0);
    EXPECT_EQ(std::count(scripts.begin(), scripts.end(), "My Tool"), 1);
}

// Folder order against Python's own case-insensitive sort of the same paths.
TEST_F(ScriptListTest, FoldersComeInPythonsCaseInsensitivePathOrder) {
    // The names differ in characters around the letters and the slash. Lower-casing matters for
    // the underscore: it sorts before "b" but after "B", so A_x must precede ab.
    const std::vector<std::string> folders = {"b", "B2", "a b", "a/c", "A_x", "a.d", "Zed", "zeta", "a-b", "ab"};
    for (const std::string& f : folders) File(f + "/g.lua");
    ASSERT_TRUE(ScanGadgets(root_, "", false));
    std::vector<std::string> ours;
    for (const auto& e : GetScriptList().entries)
        if (!e->isFolder) ours.push_back(fs::path(e->path).parent_path().string());

    // The sort key is the whole path in lower case, so the order in which os.walk finds the
    // folders does not matter. The script is saved in base_, outside the scanned root_.
    std::ostringstream script;
    script << "import os,sys\nroot=sys.argv[1]\nds=[]\n"
              "for d,_,fs in os.walk(root):\n  if 'g.lua' in fs: ds.append(d)\n"
              "print('\\n'.join(sorted(ds,key=str.lower)))\n";
    const std::string scriptPath = base_ + "/sort.py";
    std::ofstream(scriptPath) << script.str();
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(("/usr/bin/python3 " + scriptPath + " '" + root_ + "'").c_str(), "r"),
                                               ::pclose);
    ASSERT_TRUE(pipe);
    std::vector<std::string> python;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::string s(line);
        // fgets keeps the line end, which the scanned paths do not have.
        if (!s.empty() && s.back() == '\n') s.pop_back();
        python.push_back(s);
    }
    EXPECT_EQ(ours, python);
}

TEST_F(ScriptListTest, CommandsCountGadgetsOnlyAndAnEmptyFolderTextScansNothing) {
    File("A/a1.lua");
    File("A/a2.lua");
    File("B/b1.lua");
    ASSERT_TRUE(ScanGadgets(root_, "", false));
    ASSERT_EQ(GetScriptListCount(), 5);  // [A, a1, a2, B, b1]
    // A command is the first number plus the gadget's index with headings left out: 32000 is a1,
    // 32001 is a2 and 32002 is b1, although b1 is the fifth entry.
    ASSERT_NE(FindGadgetByCommand(32000, 32000), nullptr);
    EXPECT_EQ(FindGadgetByCommand(32000, 32000)->displayName, "a1");
    ASSERT_NE(FindGadgetByCommand(32000, 32002), nullptr);
    EXPECT_EQ(FindGadgetByCommand(32000, 32002)->displayName, "b1");
    EXPECT_EQ(FindGadgetByCommand(32000, 32003), nullptr);
    EXPECT_EQ(FindGadgetByCommand(32000, 31999), nullptr);

    // A second folder adds after the first; a new scan starts over.
    File("../Second/c1.lua");
    // The second folder's own gadget has no heading, so it adds one entry to the five.
    ASSERT_TRUE(ScanGadgets(root_, base_ + "/Second", false));
    EXPECT_EQ(GetScriptListCount(), 6);
    EXPECT_EQ(GetScriptList().entries.back()->displayName, "c1");
    EXPECT_FALSE(ScanGadgets("", "", true));
    EXPECT_EQ(GetScriptListCount(), 0);
    EXPECT_TRUE(GetScriptList().entries.empty());
    // A missing folder lists nothing.
    EXPECT_TRUE(ScanGadgets(base_ + "/none", "", true));
    EXPECT_EQ(GetScriptListCount(), 0);
}

TEST_F(ScriptListTest, DisplayNamesDropTheExtensionUnderscoresAndWait) {
    struct Case { const char* path; const char* name; };
    // Only the last extension goes, so a.b.c.lua keeps "a.b.c". The lone byte E9 is not valid
    // UTF-8 and must pass through unchanged.
    const Case cases[] = {
        {"/g/My_Tool.lua", "My Tool"}, {"/g/Export-wait.exe", "Export"}, {"/g/PROG-WAIT.EXE", "PROG"},
        {"/g/a.b.c.lua", "a.b.c"}, {"/g/-wait.lua", "-wait"}, {"/g/Quote \"x\".lua", "Quote \"x\""},
        {"/g/caf\xe9_bad.lua", "caf\xe9 bad"}, {"Tools v1.5", "Tools v1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(luaScriptInfo(c.path, false).displayName, c.name);
    }
    // Names are cut to 255 characters, here from 300.
    EXPECT_EQ(luaScriptInfo("/g/" + std::string(300, 'x') + ".lua", false).displayName, std::string(255, 'x'));
}

}  // namespace

}  // namespace unity_luaScriptListTest
