// Default tool files: read whole or not at all, written through a temporary.
#include "uiDefaultToolFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "arArchive.h"
#include "mcTool.h"
#include "rsStringTable.h"
#include "stAtomicFile.h"
#include "utDataFolders.h"
#include "utMessageBox.h"

namespace {

// A default tool file holds one or two tools, a few kilobytes; anything far
// larger is not ours and is refused before it is read into memory.
constexpr std::uintmax_t kMaxFileBytes = 16u << 20;

// When the format cannot be filled with the path, the raw format text is shown instead, so a
// failed load or save still reaches the user.
void ShowToolFileError(const char* format, const std::string& path) {
    std::string text;
    const rsFormatArg arg{rsFormatArg::Text, false, 0, 0, 0, path};
    if (!rsFormatChecked(format, &arg, 1, text)) text = format;
    ShowMessageBox(text, utMB_OK);
}

}  // namespace

std::string DefaultToolFilePath(const std::string& fileName) { return GetToolpathDefaultsFolder() + "/" + fileName; }

// The count is the span's size, so a null entry still counts as a tool. The order written here is
// the order ParseDefaultToolFile takes back; the two must change together.
std::vector<std::uint8_t> DefaultToolFileBytes(std::int32_t version, std::span<const mcTool* const> tools) {
    std::vector<std::uint8_t> bytes;
    arArchive ar(bytes);
    ar << version << static_cast<std::int32_t>(tools.size());
    for (const mcTool* tool : tools) ar.WriteObject(tool);
    return bytes;
}

// Both header numbers are checked before any object is read, and the tools gather in a local
// vector, so an exception from a later object frees the earlier ones and the caller gets nothing
// partial.
std::vector<std::unique_ptr<mcTool>> ParseDefaultToolFile(std::span<const std::uint8_t> bytes, std::int32_t version,
                                                          std::int32_t count) {
    arArchive ar(bytes);
    std::int32_t storedVersion = 0, storedCount = 0;
    ar >> storedVersion >> storedCount;
    if (storedVersion != version) throw arException("Default tool file - wrong version");
    if (storedCount != count) throw arException("Default tool file - wrong tool count");
    std::vector<std::unique_ptr<mcTool>> tools;
    for (std::int32_t i = 0; i < count; ++i) tools.push_back(ar.ReadObjectAs<mcTool>());
    return tools;
}

// parse runs inside the try block, so a std::exception it throws ends in the same message and
// false as an unreadable file. It must not keep the span, whose bytes go away when this call
// returns.
bool ReadDefaultToolFileWith(const std::string& fileName,
                             const std::function<void(std::span<const std::uint8_t> bytes)>& parse) {
    const std::string path = DefaultToolFilePath(fileName);
    std::error_code ec;
    // The error code overload does not throw; a path whose state cannot be determined answers
    // false and is treated as missing, without a message.
    if (!std::filesystem::exists(path, ec)) return false;
    try {
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        // A file of exactly 16777216 bytes still passes; one byte more is refused.
        if (ec || size > kMaxFileBytes) throw arException("Default tool file - unreadable");
        std::ifstream in(path, std::ios::binary);
        if (!in) throw arException("Default tool file - cannot open");
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        parse(bytes);
        return true;
    } catch (const std::exception&) {  // archive, file and tool-kind errors alike: the form goes on without a tool
        ShowToolFileError("Error loading default tools\n%s", path);
        return false;
    }
}

bool ReadDefaultToolFile(const std::string& fileName, std::int32_t version, std::int32_t count,
                         std::vector<std::unique_ptr<mcTool>>& tools) {
    tools.clear();
    const bool read = ReadDefaultToolFileWith(
        fileName, [&](std::span<const std::uint8_t> bytes) { tools = ParseDefaultToolFile(bytes, version, count); });
    if (!read) tools.clear();
    return read;
}

bool WriteDefaultToolFile(const std::string& fileName, std::int32_t version, std::span<const mcTool* const> tools) {
    const std::string path = DefaultToolFilePath(fileName);
    std::string error;
    try {
        std::error_code ec;
        std::filesystem::create_directories(GetToolpathDefaultsFolder(), ec);
        // The lambda is called while the arguments are evaluated, so the tools are fully
        // serialized before the write function is entered. A tool that throws here has not touched
        // the file on disk.
        if (stWriteFileAtomically(path, [&] {
                const std::vector<std::uint8_t> b = DefaultToolFileBytes(version, tools);
                return std::string(b.begin(), b.end());
            }(), error))
            return true;
    } catch (const arException&) {  // a tool that cannot be stored: the old file stays
    }
    ShowToolFileError("Error saving default tools\n%s", path);
    return false;
}

void ReadTwoToolDefaultFile(const std::string& fileName, const uiTwoToolParser& parse, std::unique_ptr<mcTool>& first,
                            std::unique_ptr<mcTool>& second) {
    std::unique_ptr<mcTool> a, b;
    // parse fills two locals, so if it throws after making only one tool, neither of the caller's
    // pointers has changed yet.
    if (ReadDefaultToolFileWith(fileName, [&](std::span<const std::uint8_t> bytes) { parse(bytes, a, b); })) {
        first = std::move(a);
        second = std::move(b);
    } else if (std::filesystem::exists(DefaultToolFilePath(fileName))) {
        first.reset();
        second.reset();
    }
}
