#pragma once
// The header of a PostScript file as the import reads it before converting:
// the bounding box, the line ending, and the procedure sets ("procsets") the
// file names but may not carry, which are then inserted from the program's
// PSInclude folder into a copy of the file.
//
//     psHeaderInfo info;
//     if (ScanPostScriptHeader(bytes, info) == psHeaderScan::Read && !info.procsets.empty())
//         CopyWithIncludes(in, out, info.procsets, info.lineEnding, procsetFolder);
//
// The box is in PostScript points, as the file gives it. Procset names become
// file names, so only [A-Za-z0-9_.-] is accepted: any other name (a path, a
// "..") makes the scan answer BadName and the import refuses the file.
// Headers are untrusted bytes: at most kHeaderScanBytes are looked at, lines
// count only when a line ending follows them inside those bytes.
// Any thread; no state.
#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "geBox.h"

// How much of a file the header scan reads, and the least it needs.
inline constexpr std::size_t kHeaderScanBytes = 32000;
inline constexpr std::size_t kHeaderMinimumBytes = 20;

enum class psHeaderScan {
    Failed,   // not a PostScript header we read (too short, no "%!PS-Adobe-2./3.", no line ending)
    Read,     // read: box, line ending and names filled
    BadName,  // a procset name that cannot be a file name: the file is refused
};

struct psHeaderInfo {
    std::vector<std::string> procsets;  // in the file's order
    geBox2 box;                          // merged "%%BoundingBox:" lines; invalid when none read
    std::string lineEnding;              // "\n", "\r" or "\r\n"
};

// Scans the first bytes of a file (the caller passes at most kHeaderScanBytes;
// more are ignored). `info.box` is merged into, not reset.
psHeaderScan ScanPostScriptHeader(std::span<const char> bytes, psHeaderInfo& info);
// The same over the first kHeaderScanBytes of a file; Failed when it cannot be read.
psHeaderScan ScanPostScriptHeaderFile(const std::string& path, psHeaderInfo& info);

// Whether a procset name may become a file name.
bool IsSafeProcsetName(const std::string& name);

// Copies `in` to `out` with the procsets inserted after the first line. False
// when `in` does not begin with "%!PS", a procset file is missing, or a write
// falls short. Both streams binary; neither closed here.
bool CopyWithIncludes(std::FILE* in, std::FILE* out, const std::vector<std::string>& names,
                      const std::string& lineEnding, const std::string& procsetFolder);
// Writes each procset's file (the name without a leading "Adobe_", then
// ".ps_inc", in `procsetFolder`) line by line, each line ended by `lineEnding`.
bool WriteProcsetIncludes(std::FILE* out, const std::vector<std::string>& names, const std::string& lineEnding,
                          const std::string& procsetFolder);
