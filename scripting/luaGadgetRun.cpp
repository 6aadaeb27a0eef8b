/*
 * Asks the user about a gadget file, remembers a Yes and runs gadget scripts. A confirmation
 * hashes the whole file and looks the key up in the profile; an unknown key leads to the question,
 * which is built from the file's first bytes. Running is a separate step that does not look at the
 * stored answers, so the caller must confirm first.
 */
#include "luaGadgetRun.h"

#include "CorvaneScriptInterface.h"
#include "luaClipboardScript.h"
#include "luaScriptEngine.h"
#include "psChecksum.h"
#include "utAppShell.h"

#include <fstream>
#include <iterator>

namespace {

// The preview never reads more of a file than this.
constexpr std::size_t kPreviewReadBytes = 4096;

// A file that cannot be opened gives false, while an empty one gives true with no bytes.
bool ReadAll(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The buffer is cut to the bytes really read, so a short file gives its own length and an unopened
// one an empty string.
std::string ReadStart(const std::string& path, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

}  // namespace

bool IsPrecompiledScript(const std::string& path) { return ReadStart(path, 4) == "\x1bLua"; }

std::string GadgetQuestion(const std::string& path, const std::string& displayName, bool isProgram) {
    std::string what = (isProgram ? "The gadget program \"" : "The gadget script \"") + displayName + "\"\n" + path +
                       "\n\nruns with your rights: it can change your files and start programs.";
    // Reading 4096 bytes, more than the preview's limit of 600, lets ScriptPreview see that more
    // text follows and add its dots.
    if (!isProgram) what += "\n\nIts first lines:\n\n" + ScriptPreview(ReadStart(path, kPreviewReadBytes));
    return what;
}

bool ConfirmGadget(const std::string& path, const std::string& displayName, bool isProgram) {
    std::string bytes;
    if (!ReadAll(path, bytes)) return false;
    // The path goes in with its length, so no path and content can pass for another.
    const std::string key = psSha256(std::to_string(path.size()) + ":" + path + ":" + psSha256(bytes));
    // Only a stored 1 counts as agreement; a missing entry reads as 0 and leads to the question.
    if (GetProfileInt(kGadgetTrustSection, key, 0) == 1) return true;
    if (!GetAppShell().ConfirmOutsideCode(GadgetQuestion(path, displayName, isProgram), "the gadget folder"))
        return false;
    WriteProfileInt(kGadgetTrustSection, key, 1);
    return true;
}

bool RunGadgetScript(const std::string& path) {
    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
    if (!engine.OpenScriptEngine(lbProfile::Full)) return false;
    engine.BindScriptInterface(&scriptInterface);
    const bool ok = engine.RunScriptFile(path) == kScriptSucceeded;
    engine.CloseScriptEngine();
    return ok;
}
