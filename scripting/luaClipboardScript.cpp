/*
 * Recognises a script in clipboard text, shows its start for confirmation and runs it in an engine
 * that lives for one call. The marker is tested first, so ordinary text raises no question, and no
 * engine is opened before the user agrees.
 */
#include "luaClipboardScript.h"

#include "CorvaneScriptInterface.h"
#include "utAppShell.h"

#include <cstring>

namespace {

constexpr std::size_t kPreviewLines = 12;
constexpr std::size_t kPreviewBytes = 600;

}  // namespace

bool IsScriptOnClipboard(std::string_view clipboardText) {
    constexpr std::size_t n = sizeof kClipboardScriptMarker - 1;
    return clipboardText.size() >= n && std::memcmp(clipboardText.data(), kClipboardScriptMarker, n) == 0;
}

// Stops after 12 line ends or 600 bytes, whichever comes first: a single line of 2000 bytes shows
// its first 600 and then the dots.
std::string ScriptPreview(std::string_view text) {
    std::size_t end = 0, lines = 0;
    while (end < text.size() && end < kPreviewBytes && lines < kPreviewLines)
        if (text[end++] == '\n') ++lines;
    std::string preview = lbScriptTextToUtf8(text.substr(0, end));
    if (end < text.size()) preview += "\n...";
    return preview;
}

bool RunClipboardScript(std::string_view clipboardText) {
    if (!IsScriptOnClipboard(clipboardText)) return false;
    if (!GetAppShell().ConfirmOutsideCode(ScriptPreview(clipboardText), "the clipboard")) return false;
    // Declared before the engine, so it is destroyed after it.
    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
    if (!engine.OpenScriptEngine(lbProfile::Full)) return false;
    engine.BindScriptInterface(&scriptInterface);
    // The text may hold zero bytes: it runs as far as a C string reaches, as a
    // pasted text always has.
    const std::string text(clipboardText);
    engine.RunScriptCommand(text.c_str(), true);
    engine.CloseScriptEngine();
    return true;
}
