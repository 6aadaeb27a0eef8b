#pragma once
// The default tool file of a toolpath form kind: the tools a new form of that
// kind starts with, written after every successful Calculate.
//
//     std::vector<std::unique_ptr<mcTool>> tools;
//     ReadDefaultToolFile("Drilling.default", 1, 1, tools);    // messages itself
//     WriteDefaultToolFile("Drilling.default", 1, toolPointers);
//
// The file lives in the "ToolpathDefaults" data folder. Bytes: the framework
// archive's i32 version, i32 tool count, then each tool as an object with its
// class (a kind of mcTool). A form reads only the version and count it writes:
// anything else (another version, another count, truncation, trailing garbage
// is tolerated, a class that is no tool, a bad back reference) is refused whole
// with "Error loading default tools\n%s" and the form has no tool. A missing file
// is no error.
//
// Writing goes through a temporary file and an atomic rename: a failed save
// shows "Error saving default tools\n%s" and leaves the old file as it was.
// User-interface thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class mcTool;

// The full path of a kind's file in the data folder.
std::string DefaultToolFilePath(const std::string& fileName);

// The file's bytes: version, count and tools (nulls are written as null objects).
std::vector<std::uint8_t> DefaultToolFileBytes(std::int32_t version, std::span<const mcTool* const> tools);

// Reads bytes written by DefaultToolFileBytes; throws arException with the
// archive's text, or "wrong version"/"wrong tool count", for anything else.
std::vector<std::unique_ptr<mcTool>> ParseDefaultToolFile(std::span<const std::uint8_t> bytes, std::int32_t version,
                                                          std::int32_t count);

// The kind's tools into `tools` (emptied first). False when the file is missing
// (silently) or refused (with the message); `tools` then stays empty.
bool ReadDefaultToolFile(const std::string& fileName, std::int32_t version, std::int32_t count,
                         std::vector<std::unique_ptr<mcTool>>& tools);

// The kind's file read whole and handed to `parse`, which throws (arException or
// another std::exception) to refuse it. False when the file is missing
// (silently) or refused (with the message).
bool ReadDefaultToolFileWith(const std::string& fileName,
                             const std::function<void(std::span<const std::uint8_t> bytes)>& parse);

// A two-tool form's file (a cutting tool and a clearance tool): on a read both
// are replaced by what `parse` gives; a file that exists but was refused (the
// message shown) leaves the form without tools; a missing file keeps both.
using uiTwoToolParser = std::function<void(std::span<const std::uint8_t> bytes, std::unique_ptr<mcTool>& first,
                                           std::unique_ptr<mcTool>& second)>;
void ReadTwoToolDefaultFile(const std::string& fileName, const uiTwoToolParser& parse, std::unique_ptr<mcTool>& first,
                            std::unique_ptr<mcTool>& second);

// Writes the kind's file atomically; false, with the message, when it failed.
bool WriteDefaultToolFile(const std::string& fileName, std::int32_t version, std::span<const mcTool* const> tools);
