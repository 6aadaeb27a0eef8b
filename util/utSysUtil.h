#pragma once
// Small process-wide utilities: the text of a system error code, the table square
// root of the tool-shape loops, and the command file entries the application keeps.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The system's text for an error code (an errno value), in English whatever the
// user's locale, cut at the first line break. A code the system has no text for
// gives "Unknown error 0x%08x (%d)" with the code and its low 16 bits.
std::string GetSystemErrorText(std::uint32_t code);

// ---------------------------------------------------------------------------
// Table square root.
//
// 65536 words, filled once at load: word i holds the 23 mantissa bits of the
// single-precision square root of the value with the bit pattern
// 0x40000000 | (i << 8) for i below 32768 (a value in [2, 4)), and
// 0x3F800000 | ((i - 32768) << 8) above (a value in [1, 2)).
extern const std::array<std::uint32_t, 65536> utFastSqrtTable;

// The square root of a non-negative float from its exponent halved and the table
// (15 mantissa bits taken into account); 0 gives 0. Negative values, infinities,
// NaN and denormals give no meaningful result: the callers pass squared distances.
inline float FastSqrt(float x) {
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    if (b == 0) return 0.0f;
    const std::uint32_t r =
        ((((b + 0xC0800000u) >> 1) + 0x3F800000u) & 0x7F800000u) | utFastSqrtTable[(b >> 8) & 0xFFFFu];
    float out;
    std::memcpy(&out, &r, sizeof out);
    return out;
}

// ---------------------------------------------------------------------------
// Command file entries: the programs that definitions start after output, each
// under a command number of the application's menus.

struct utFFL_FileData {
    std::string text1;
    std::string text2;
    std::string text3;
    std::string path;                // the command file's path
    std::uint32_t commandNumber = 0;
};

// The application's entries, from start-up until exit (or ClearCommandFiles).
// User-interface thread only.
std::vector<std::unique_ptr<utFFL_FileData>>& GetCommandFiles();
void AddCommandFile(std::unique_ptr<utFFL_FileData> entry);
void ClearCommandFiles();

// The path of the first entry with that command number; empty when no entry has it.
std::string FindCommandFile(std::uint32_t commandNumber);
