#pragma once
// Test helpers: running Debian's own Python as an independent oracle.
//
// Debian's interpreter is the one in /usr/bin; another python3 may come first on
// PATH without Debian's packages. A test that needs an oracle calls
// TP_REQUIRE_PYTHON_MODULE, which skips with a clear message when the module is
// missing on a developer's machine (CI installs it).
#include <string>

#include "tpTestRun.h"  // the skips of the macros below

namespace tp::testing {

// How many times slower the libraries run in this build: under the sanitizers
// their instrumented code and allocator take several times as long, so a bound
// on how soon something ends (not a measure of speed) is scaled by it.
#ifdef TP_SANITIZED_BUILD
inline constexpr int kBuildSlowdown = 4;
#else
inline constexpr int kBuildSlowdown = 1;
#endif

struct ProcessResult {
    int exitCode = -1;
    std::string out;   // standard output
};

// The path of Debian's python3, or empty when there is none.
const std::string& DebianPython();

// True when Debian's python3 imports the module (a dotted name: the module the
// test uses, "scipy.sparse.csgraph") as code it can use: a folder of that name
// with no module in it, which Python imports as an empty namespace, is no
// oracle (its tests failed where they should skip). Asked of the interpreter
// once a module.
bool PythonHasModule(const std::string& module);
// The same question with `searchPath` searched before the interpreter's own
// folders, asked afresh.
bool PythonHasModuleOnPath(const std::string& module, const std::string& searchPath);

// Runs a Python program with the given text on its standard input.
ProcessResult RunPython(const std::string& program, const std::string& input = {});

// Writes bytes to a fresh file in the temporary folder and returns its path.
std::string WriteTempFile(const std::string& bytes, const std::string& suffix = ".bin");

// A locale whose decimal separator is a comma, for checking that numbers are
// written the same whatever the user's locale. Built into a shared temporary
// folder when the machine has none installed; empty when neither is possible.
std::string CommaLocale();

// LinuxCNC's G-code interpreter (`rs274 -g`, package linuxcnc-uspace) on a file:
// its exit code and its canonical moves (STRAIGHT_TRAVERSE, STRAIGHT_FEED,
// ARC_FEED ..., one a line). Each run gets the file's folder as HOME, since the
// interpreter truncates a tool file there. exitCode -1 when rs274 is missing.
ProcessResult RunGcodeInterpreter(const std::string& ngcPath);
bool HasGcodeInterpreter();

// The dynamic section of a shared library as `readelf -d` prints it (its NEEDED
// lines name the libraries it links): exitCode -1 when readelf (binutils) is missing.
ProcessResult ReadDynamicSection(const std::string& library);
// The folder of the running test program, with a trailing '/': a folder's
// shared library is built beside its tests.
std::string TestProgramFolder();

}  // namespace tp::testing

#define TP_REQUIRE_PYTHON_MODULE(mod)                                                    \
    do {                                                                                 \
        if (!::tp::testing::PythonHasModule(mod))                                        \
            TP_SKIP_MISSING() << "oracle missing: Debian python3 module '" << (mod)      \
                         << "' (install python3-" << (mod) << ")";                       \
    } while (0)

// A headless library (the file name of one built beside the test program) links
// no Qt library: the interface's headless halves must load where no display
// library exists. Skips without readelf.
#define TP_EXPECT_LIBRARY_NEEDS_NO_QT(file)                                                     \
    do {                                                                                         \
        const std::string lib_ = ::tp::testing::TestProgramFolder() + (file);                    \
        const ::tp::testing::ProcessResult elf_ = ::tp::testing::ReadDynamicSection(lib_);       \
        if (elf_.exitCode < 0) TP_SKIP_MISSING() << "readelf missing (binutils)";                \
        ASSERT_EQ(elf_.exitCode, 0) << lib_;                                                     \
        EXPECT_NE(elf_.out.find("NEEDED"), std::string::npos) << elf_.out;                       \
        EXPECT_EQ(elf_.out.find("Qt"), std::string::npos) << elf_.out;                           \
    } while (0)
