#pragma once
// The drawings psDrawings.py writes (once per test program), and an import of
// one of them with the shipped procsets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "psImport.h"
#include "tpTestSupport.h"
#include "vdContourGroup.h"
#include "tpTestRun.h"

namespace ps_test {

inline bool HasConverters() {
    return std::system("command -v pstoedit >/dev/null 2>&1 && command -v pdftops >/dev/null 2>&1") == 0;
}

// The folder of the written drawings; empty when Python could not write them.
inline const std::string& DrawingsFolder() {
    static const std::string folder = [] {
        std::string f = (std::filesystem::temp_directory_path() / "tp-ps-drawings-XXXXXX").string();
        if (!::mkdtemp(f.data())) return std::string();
        const std::string command = tp::testing::DebianPython() + " " + TP_PS_DRAWINGS + " " + f;
        return std::system(command.c_str()) == 0 ? f : std::string();
    }();
    return folder;
}

inline std::string Drawing(const std::string& name) { return DrawingsFolder() + "/" + name; }

struct Imported {
    int status = -1;
    int page = 0;
    std::string reason;
    std::unique_ptr<vdContourGroup> group;
};

inline Imported Import(const std::string& path, bool inMM, int timeLimitMs = 60000,
                       int tempLimitMb = kPostScriptTempLimitDefault) {
    psImportOptions options;
    options.procsetFolder = TP_PSINCLUDE_DIR;
    options.timeLimitMs = timeLimitMs;
    options.tempLimitMb = tempLimitMb;
    PS_Import import;
    import.Convert(path, options);
    Imported out;
    out.status = import.Status();
    out.reason = import.Reason();
    out.page = import.PageNumber();
    out.group = import.TakeContours(inMM);
    return out;
}

// TMPDIR pointed at a fresh folder while it lives (the converters' private
// folder is made inside), removed with all it holds afterwards.
struct ScopedTmpdir {
    ScopedTmpdir() {
        folder = (std::filesystem::temp_directory_path() / "tp-ps-tmp-XXXXXX").string();
        EXPECT_TRUE(::mkdtemp(folder.data()));
        if (const char* old = std::getenv("TMPDIR")) previous = old, hadPrevious = true;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~ScopedTmpdir() {
        if (hadPrevious) ::setenv("TMPDIR", previous.c_str(), 1); else ::unsetenv("TMPDIR");
        std::filesystem::remove_all(folder);
    }
    ScopedTmpdir(const ScopedTmpdir&) = delete;
    ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;
    bool IsEmpty() const { return std::filesystem::is_empty(folder); }
    std::string folder, previous;
    bool hadPrevious = false;
};

}  // namespace ps_test

#define PS_REQUIRE_CONVERTERS()                                                                  \
    do {                                                                                         \
        if (!ps_test::HasConverters()) TP_SKIP_MISSING() << "pstoedit or pdftops missing";       \
        ASSERT_FALSE(ps_test::DrawingsFolder().empty()) << "psDrawings.py did not run";          \
    } while (0)
