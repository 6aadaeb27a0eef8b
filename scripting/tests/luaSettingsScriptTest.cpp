// Scripts keep settings with Registry, list folders with DirectoryReader and make
// UUIDs with luaUUID; Python's configparser, sorted and uuid check what they wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "lbState.h"
#include "luaScriptCheck.h"
#include "luaScriptEngine.h"
#include "tpTestSupport.h"
#include "utIniProfile.h"
#include "utRecordingShell.h"
#include "tpTestRun.h"

namespace unity_luaSettingsScriptTest {

namespace {

namespace fs = std::filesystem;
using namespace tp::testing;

// A recording shell whose profile is an INI file the oracle can read.
class IniShell : public utRecordingShell {
public:
    explicit IniShell(const std::string& path) : profile(path) {}
    // The four profile calls go to the INI file, so what a script stores through Registry can be
    // read back from disk. Other shell calls keep the recording behaviour.
    int GetProfileInt(const std::string& s, const std::string& e, int d) override { return profile.GetProfileInt(s, e, d); }
    bool WriteProfileInt(const std::string& s, const std::string& e, int v) override {
        return profile.WriteProfileInt(s, e, v);
    }
    std::string GetProfileString(const std::string& s, const std::string& e, const std::string& d) override {
        return profile.GetProfileString(s, e, d);
    }
    bool WriteProfileString(const std::string& s, const std::string& e, const std::string& v) override {
        return profile.WriteProfileString(s, e, v);
    }
    // Public so that tests can seed and read entries directly, without going through Registry and
    // its write rules.
    utIniProfile profile;
};

class SettingsScript : public ::testing::Test {
protected:
    // The comma expression creates the folder before the shell is given the path of its profile
    // inside it. The process number and test name keep tests that run side by side in separate
    // folders.
    SettingsScript()
        : folder_(fs::temp_directory_path() / ("tp-settings-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          shell_((fs::create_directories(folder_), (folder_ / "profile.ini").string())),
          installed_(shell_) {}
    ~SettingsScript() override { fs::remove_all(folder_); }
    // Puts a check function in front of the script; level 2 makes a failed check blame the line
    // that called it. An empty result means that the script ran without an error. The added line
    // moves the script's own line numbers up by one.
    std::string Run(const std::string& script, lbProfile profile = lbProfile::Full) {
        return RunScriptCheck("function check(ok, what) if not ok then error(what, 2) end end\n" + script, shell_,
                              profile);
    }

    // Members are built in this order and destroyed in reverse: the shell needs the folder's path,
    // and the installed shell must be withdrawn before shell_ goes away.
    fs::path folder_;
    IniShell shell_;

private:
    utScopedAppShell installed_;
};

TEST_F(SettingsScript, RegistryKeepsGadgetSettingsInTheProfile) {
    // Reading with a default must not create the entry, so Count is still absent after the first
    // GetInt. A bool is stored as an int, hence true reads back as 1. The two refused writes must
    // leave nothing behind: the key list from Python further down has neither Bad nor Big.
    ASSERT_EQ(Run(R"(
        local r = Registry("MyGadget")
        check(r:GetInt("Count", 7) == 7 and not r:IntExists("Count"), "fresh")
        r:SetBool("Count", true)
        check(r:IntExists("Count") and r:BoolExists("Count") and r:GetInt("Count", 0) == 1, "bool as int")
        r:SetDouble("Width", 1.5); check(r:DoubleExists("Width") and r:GetDouble("Width", 0) == 1.5, "double")
        r:SetString("Odd", "a=b\n[c]"); check(r:GetString("Odd", "") == "a=b\n[c]", "comes back as written")
        r:SetString("Name", "Ünïcode")
        check(not pcall(function() r:SetDouble("Bad", 0 / 0) end), "NaN refused")
        check(not pcall(function() r:SetInt("Big", 2 ^ 40) end), "out of range refused"))"),
              "");
    // The skip comes after the script's own checks, so those still run on a machine without
    // Python.
    if (!PythonHasModule("configparser")) TP_SKIP_MISSING() << "Debian's python3 is missing";
    // Setting optionxform to str keeps the case of the keys, which configparser would otherwise
    // lower. The file's path arrives on standard input.
    const ProcessResult oracle = RunPython(R"(
import configparser, sys
c = configparser.RawConfigParser(strict=False)
c.optionxform = str
c.read(sys.stdin.readline().strip(), encoding="utf-8")
s = c["MyGadget"]
print(s["Width"], s["Count"], s["Name"], sorted(c.sections()), sorted(s.keys()))
)",
                                           (folder_ / "profile.ini").string() + "\n");
    // A double is written with ten decimals, so 1.5 appears as 1.5000000000. The single section
    // shows that the "[c]" inside Odd's value did not start a section of its own.
    EXPECT_EQ(oracle.out, "1.5000000000 1 Ünïcode ['MyGadget'] ['Count', 'Name', 'Odd', 'Width']\n");
}

TEST_F(SettingsScript, RegistryOnlyReadsInRestrictedStates) {
    // Seeded directly in the profile, since the restricted script is refused the write.
    shell_.profile.WriteProfileInt("Trust", "PostProcessorPrograms", 0);
    const std::string text = Run(R"(Registry("Trust"):SetInt("PostProcessorPrograms", 1))", lbProfile::Restricted);
    EXPECT_NE(text.find("SetInt is not available to post-processor definitions"), std::string::npos) << text;
    // The default of -1 tells a kept 0 from an entry that has vanished.
    EXPECT_EQ(shell_.profile.GetProfileInt("Trust", "PostProcessorPrograms", -1), 0);
    // The stored 0 must win over the default 5, which shows that reading still works in a
    // restricted state.
    EXPECT_EQ(Run(R"(check(Registry("Trust"):GetInt("PostProcessorPrograms", 5) == 0, "reads"))", lbProfile::Restricted),
              "");
}

// A gadget the user agreed to may not agree to other gadgets or to definitions'
// programs in the user's name: every write to those sections, however the name
// is spelled, is a script error, and names carrying the profile's own syntax stay
// in a section of their own. Python's configparser reads what reached the file.
TEST_F(SettingsScript, ScriptsCannotWriteTheUsersAgreements) {
    // The spellings vary case, outer spaces and tabs. In "GadgetTrust\0x" Lua makes a zero byte
    // followed by x, so a name cut at the zero would become GadgetTrust.
    const char* const sections[] = {"'GadgetTrust'",    "'gadgettrust'",       "' GadgetTrust'",
                                    "'GADGETTRUST\\t'", "'GadgetTrust\\0x'",   "'PostProcessorPrograms'",
                                    "'postprocessorprograms '"};
    // Each setter is tried on each section, 7 times 4 runs, because a check absent from a single
    // setter would be enough to let a write through.
    const char* const writes[] = {"SetInt(key, 1)", "SetString(key, '1')", "SetDouble(key, 1)", "SetBool(key, true)"};
    for (const char* section : sections) {
        for (const char* write : writes) {
            SCOPED_TRACE(std::string(section) + ":" + write);
            // The first pair gives the script: local key = 'abc'
            // Registry('GadgetTrust'):SetInt(key, 1).
            const std::string text = Run(std::string("local key = 'abc' Registry(") + section + "):" + write);
            EXPECT_NE(text.find("Registry cannot write"), std::string::npos) << text;
        }
    }
    // These writes are allowed, but their section, key or value carries a line break and a
    // bracketed heading. Written out raw, the first would close section X and open GadgetTrust
    // with abc=1 in it.
    EXPECT_EQ(Run(R"(
        Registry("X]\n[GadgetTrust"):SetInt("abc", 1)
        Registry("MyGadget"):SetInt("x\n[GadgetTrust]\nabc", 1)
        Registry("MyGadget"):SetString("v", "1\n[PostProcessorPrograms]\nabc=1")
        check(Registry("GadgetTrust"):GetInt("abc", 0) == 0, "reads"))"),
              "");
    // Reading the file again makes the next checks judge what is on disk and not values still held
    // in memory.
    ASSERT_TRUE(shell_.profile.Reload());
    EXPECT_EQ(shell_.profile.GetProfileInt("GadgetTrust", "abc", 0), 0);
    EXPECT_EQ(shell_.profile.GetProfileInt("PostProcessorPrograms", "abc", 0), 0);
    if (!PythonHasModule("configparser")) TP_SKIP_MISSING() << "Debian's python3 is missing";
    // The names are trimmed and lowered before comparing, so a section that differs only in
    // spelling would show up as well.
    const ProcessResult oracle = RunPython(R"(
import configparser, sys
c = configparser.RawConfigParser(strict=False)
c.optionxform = str
c.read(sys.stdin.readline().strip(), encoding="utf-8")
print([s for s in c.sections() if s.strip().lower() in ("gadgettrust", "postprocessorprograms")])
)",
                                           (folder_ / "profile.ini").string() + "\n");
    EXPECT_EQ(oracle.out, "[]\n");
}

// A gadget wrote Registry("Scripting"):SetInt("DefinitionMemoryLimitMB", 4096),
// and every later definition ran with 4 GB; the time limit sits beside it, the
// PostScript converter's limits in "Settings". Every write to them, however the
// names are spelt, is a script error and the limits read stay the user's; the
// gadget still writes its own settings, other entries of those sections and
// the same names in its own section.
TEST_F(SettingsScript, AGadgetCannotLiftTheLimitsOfCodeFromElsewhere) {
    // The user's own limit, set past Registry, gives the refused writes a value they could damage.
    shell_.profile.WriteProfileInt("Scripting", "DefinitionMemoryLimitMB", 64);
    // Each text holds a section and an entry, because the refusal depends on both together. The
    // spellings vary in the same ways as for the agreements, on either name.
    const char* const settings[] = {"'Scripting', 'DefinitionMemoryLimitMB'", "'scripting', 'definitionmemorylimitmb'",
                                    "' Scripting', 'DefinitionMemoryLimitMB\\t'", "'Scripting\\0x', 'DefinitionTimeLimit'",
                                    "'SCRIPTING', 'DefinitionTimeLimit '", "'Settings', 'PostScriptTimeLimit'",
                                    "'settings', 'POSTSCRIPTTEMPLIMIT'"};
    const char* const writes[] = {"SetInt(key, 4096)", "SetString(key, '4096')", "SetDouble(key, 4096)",
                                  "SetBool(key, true)"};
    for (const char* setting : settings) {
        for (const char* write : writes) {
            SCOPED_TRACE(std::string(setting) + ":" + write);
            // Both names become Lua locals from one assignment, so the first run reads: local
            // section, key = 'Scripting', 'DefinitionMemoryLimitMB' Registry(section):SetInt(key,
            // 4096).
            const std::string text = Run(std::string("local section, key = ") + setting + " Registry(section):" + write);
            EXPECT_NE(text.find("Registry cannot write"), std::string::npos) << text;
        }
    }
    // The entry is in megabytes and the limit in bytes: 64 shifted left by 20 is 67,108,864.
    EXPECT_EQ(DefinitionScriptMemoryLimit(), std::size_t(64) << 20);
    // No time limit was stored, so the default applies; it is in seconds and is multiplied by 1000
    // for milliseconds.
    EXPECT_EQ(DefinitionScriptTimeLimit(), std::chrono::milliseconds(std::int64_t(kDefaultDefinitionTimeLimit * 1000)));
    // The defaults "none" and -1 come back only if the refused writes created no entry at all.
    EXPECT_EQ(shell_.profile.GetProfileString("Scripting", "DefinitionTimeLimit", "none"), "none");
    EXPECT_EQ(shell_.profile.GetProfileInt("Settings", "PostScriptTimeLimit", -1), -1);
    EXPECT_EQ(shell_.profile.GetProfileInt("Settings", "PostScriptTempLimit", -1), -1);
    EXPECT_EQ(Run(R"(
        Registry("MyGadget"):SetInt("DefinitionMemoryLimitMB", 4096)
        Registry("MyGadget"):SetDouble("PostScriptTimeLimit", 1e6)
        Registry("Scripting"):SetString("MyGadgetNote", "kept")
        Registry("Settings"):SetInt("MyGadgetCount", 3)
        check(Registry("Scripting"):GetInt("DefinitionMemoryLimitMB", 0) == 64, "reads"))"),
              "");
    EXPECT_EQ(shell_.profile.GetProfileInt("MyGadget", "DefinitionMemoryLimitMB", 0), 4096);
    EXPECT_EQ(shell_.profile.GetProfileString("Scripting", "MyGadgetNote", ""), "kept");
    EXPECT_EQ(shell_.profile.GetProfileInt("Settings", "MyGadgetCount", 0), 3);
    // The gadget's own entry of the same name, 4096, must not have any effect on the limit, which
    // is still read from Scripting.
    EXPECT_EQ(DefinitionScriptMemoryLimit(), std::size_t(64) << 20);
}

TEST_F(SettingsScript, DirectoryReaderListsSortsAndSizesLikePython) {
    // Two folders are expected in the listing because the starting folder counts along with Sub.
    const fs::path tree = folder_ / "tree";
    fs::create_directories(tree / "Sub");
    // A.LUA must match "*.lua" in spite of its case and c.txt must not. With big.lua that makes
    // four matches, one of them in Sub.
    const struct {
        const char* name;
        std::size_t size;
    } files[] = {{"b.lua", 30}, {"A.LUA", 10}, {"c.txt", 5}, {"Sub/d.lua", 20}};
    for (const auto& f : files) std::ofstream(tree / f.name) << std::string(f.size, 'x');
    // A size beyond 32 bits, without writing 5 GB: a sparse file.
    const fs::path big = tree / "big.lua";
    // resize_file needs an existing file, so an empty one is created and closed first.
    std::ofstream(big).close();
    // Cut to 32 bits this size would read as 705,032,704, and the script's check for the full
    // 5,000,000,000 would fail.
    fs::resize_file(big, 5'000'000'000ULL);

    // Indexes start at 1, and one outside the list gives an entry with an empty name instead of an
    // error. The sorted names are joined with "|" and stored in the profile, which carries them
    // out of the script for the comparison with Python. Looking for folders only finds Sub but not
    // the starting folder.
    const std::string script = R"(
        local d = DirectoryReader()
        check(d:BuildDirectoryList(")" + tree.string() + R"(", true) and d:NumberOfDirs() == 2, "two folders")
        check(d:GetFiles("*.lua", true, false) and d:NumberOfFiles() == 4, "four lua files")
        check(d:FileAtIndex(0).Name == "" and d:FileAtIndex(99).Name == "" and d:DirAtIndex(0).Name == "", "empty")
        d:SortFiles(DirectoryReader.SORT_ALPHA, false)
        local names = {}
        for i = 1, d:NumberOfFiles() do names[#names + 1] = d:FileAtIndex(i).Name end
        Registry("Listing"):SetString("Alpha", table.concat(names, "|"))
        d:SortFiles(DirectoryReader.SORT_SIZE, true)
        check(d:FileAtIndex(1).Size == 5000000000 and not d:FileAtIndex(1).IsDirectory, "whole size, largest first")
        d:ClearFiles(); d:GetFiles("*", false, true)
        check(d:NumberOfFiles() == 1 and d:FileAtIndex(1).IsDirectory, "folders only")
        check(DirectoryReader.SORT_NONE == 0 and DirectoryReader.SORT_WRITE_DATE == 2, "constants"))";
    ASSERT_EQ(Run(script), "");
    if (!PythonHasModule("os")) TP_SKIP_MISSING() << "Debian's python3 is missing";
    // Python sorts the full paths in lower case, so A.LUA comes before b.lua, and b.lua before
    // big.lua because a dot sorts before i.
    const ProcessResult oracle = RunPython(R"(
import os, sys
root = sys.stdin.readline().strip()
paths = [os.path.join(d, f) for d, _, fs in os.walk(root) for f in fs if f.lower().endswith(".lua")]
print("|".join(sorted(paths, key=str.lower)))
)",
                                           tree.string() + "\n");
    // print ends its output with a line break, which the stored text lacks.
    EXPECT_EQ(shell_.profile.GetProfileString("Listing", "Alpha", "") + "\n", oracle.out);
}

TEST_F(SettingsScript, UuidsPrintInTheRpcFormAndCompare) {
    // The first three groups of the text are numbers held lowest byte first: the bytes 01 02 03 04
    // print as 04030201, while the last two groups print in memory order. Text that is too short
    // must leave the old value in place, so b still equals a after Set("abc").
    ASSERT_EQ(Run(R"(
        local a, b = luaUUID(), luaUUID()
        check(not a.IsEmpty and not a:IsEqual(b) and not a:IsEqual(nil), "new and unique")
        local text = a:AsString(); b:Set(text); check(b:IsEqual(a), "Set parses AsString")
        b:Set("abc"); check(b:IsEqual(a), "a short text changes nothing")
        b:MakeNill(); check(b.IsEmpty and b:AsString() == "00000000-0000-0000-0000-000000000000", "nil")
        a:MakeEmpty(); check(a.IsEmpty, "MakeEmpty")
        a:Set("04030201-0605-0807-090a-0b0c0d0e0f10")
        Registry("Ids"):SetString("Text", a:AsString()))"),
              "");
    if (!PythonHasModule("uuid")) TP_SKIP_MISSING() << "Debian's python3 is missing";
    // Bytes 01..10 in GUID memory order are the UUID Python reads with bytes_le.
    const ProcessResult oracle = RunPython("import uuid\nprint(uuid.UUID(bytes_le=bytes(range(1, 17))))\n");
    EXPECT_EQ(shell_.profile.GetProfileString("Ids", "Text", "") + "\n", oracle.out);
}

}  // namespace

}  // namespace unity_luaSettingsScriptTest
