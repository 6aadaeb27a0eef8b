#pragma once
// Running a gadget safely: a gadget is code from elsewhere that runs with the
// user's rights, so it runs only once the user agreed to that very file.
//
//     if (IsPrecompiledScript(path)) { ShowMessageBox(kPrecompiledGadgetText); return; }
//     if (!ConfirmGadget(path, name, isProgram)) return;    // asks once per file content
//     RunGadgetScript(path);                                 // fresh engine, main(folder)
//
// ConfirmGadget asks through utAppShell::ConfirmOutsideCode, naming the gadget,
// its path and what it may do, with a script's first lines. A Yes is kept in the
// profile (section kGadgetTrustSection) under the SHA-256 of the path and the
// file's bytes, so an edited or moved file asks again; a No is not kept, and
// headless shells answer No. A file that cannot be read is never trusted.
// User-interface thread only.
#include "luaTrustSections.h"

#include <string>

inline constexpr const char* kPrecompiledGadgetText =
    "This gadget is precompiled, which this program does not run.";

// The file starts with the Lua bytecode signature (ESC "Lua").
bool IsPrecompiledScript(const std::string& path);

// True when the file is trusted already or the user agreed now.
bool ConfirmGadget(const std::string& path, const std::string& displayName, bool isProgram);

// The question ConfirmGadget puts (for tests and the dialog's text).
std::string GadgetQuestion(const std::string& path, const std::string& displayName, bool isProgram);

// A fresh engine with the full profile and the program's script interface runs
// the file; its `main` receives the gadget's folder. False when no engine could
// be made or the script failed (its failure has been shown).
bool RunGadgetScript(const std::string& path);
