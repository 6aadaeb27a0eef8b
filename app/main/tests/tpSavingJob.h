#pragma once
// A running program on File New whose machine files go into a folder of the
// test's own: the shipped millimetre RS274 definition is the one offered, and
// Save Toolpaths writes "job.<extension>" there without asking for a name.
#include "ToolpathSaveForm.h"
#include "luaClipboardScript.h"
#include "mcToolpathManager.h"
#include "tpRunningProgram.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <stdlib.h>

namespace tpRunningProgram {

class SavingJob : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tp-job-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        ASSERT_TRUE(UseDataFolder(folder, {"RS274_mm.pp"}));
        program = std::make_unique<Program>();
        ASSERT_TRUE(program->Ready());
        ToolpathSaveForm::SetFileDialogHook(
            [this](const mcSaveFileRequest& r) { return (folder / ("job." + r.defaultExtension)).string(); });
    }
    void TearDown() override {
        program.reset();
        ToolpathSaveForm::SetFileDialogHook(nullptr);
        ResetToolpathManager();
        ::unsetenv("XDG_DATA_HOME");
        SetProgramVersion(GetProgramVersion());
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder;
    std::unique_ptr<Program> program;
};

// Puts the script on the clipboard behind the script marker and pastes it with
// Edit > Paste, as a person does (the program answers Yes to running it).
inline void PasteScript(Program& program, const std::string& script) {
    constexpr int kPaste = 57637;
    QGuiApplication::clipboard()->setText(QString::fromStdString(std::string(kClipboardScriptMarker) + "\n" + script));
    Pump();
    ASSERT_TRUE(program.Run(kPaste));
    Pump();
}

}  // namespace tpRunningProgram
