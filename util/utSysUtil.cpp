#include "utSysUtil.h"

#include <array>
#include <cstdio>
#include <string.h>

std::string GetSystemErrorText(std::uint32_t code) {
    // strerrordesc_np is the C library's own English text, independent of the
    // locale and null for codes it does not know (strerror would invent one).
    const char* text = code <= 0x7FFFFFFFu ? ::strerrordesc_np(static_cast<int>(code)) : nullptr;
    if (text && *text) {
        std::string s(text);
        const std::size_t cut = s.find_first_of("\r\n");
        if (cut != std::string::npos) s.erase(cut);
        return s;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "Unknown error 0x%08x (%d)", static_cast<unsigned>(code),
                  static_cast<int>(code & 0xFFFFu));
    return buffer;
}

// ---------------------------------------------------------------------------

namespace {

// The correctly rounded square root of `n` (no ties exist for square roots), by
// Newton's iteration from `above`, any value not below the root.
std::uint64_t RoundedSqrt(std::uint64_t n, std::uint64_t above) {
    std::uint64_t x = above;
    for (;;) {  // decreases monotonically to the largest r with r * r <= n
        const std::uint64_t y = (x + n / x) / 2;
        if (y >= x) break;
        x = y;
    }
    return n - x * x > x ? x + 1 : x;
}

// Built in integers, so the table is the same on every machine whatever its
// floating point; a few iterations an entry.
std::array<std::uint32_t, 65536> MakeTable() {
    std::array<std::uint32_t, 65536> t{};
    std::uint64_t previous = 0;
    for (std::uint32_t i = 0; i < 65536; ++i) {
        // The value's 24-bit significand S (1.m scaled by 2^23); the value is S * 2^-22
        // in [2, 4) and S * 2^-23 in [1, 2). Its root scaled by 2^23 is sqrt(S * 2^24)
        // or sqrt(S * 2^23).
        const std::uint64_t s = 0x800000u | ((i & 0x7FFFu) << 8);
        // Neighbouring roots differ by less than 256: start just above the last one.
        const std::uint64_t above = (i & 0x7FFFu) == 0 ? std::uint64_t(1) << 25 : previous + 256;
        previous = RoundedSqrt(i < 32768 ? s << 24 : s << 23, above);
        t[i] = static_cast<std::uint32_t>(previous) & 0x7FFFFFu;
    }
    return t;
}

}  // namespace

// Filled when the library loads, before the code of any library or program that
// uses it runs. (Nothing in this library uses it from a static initialiser.)
const std::array<std::uint32_t, 65536> utFastSqrtTable = MakeTable();

// ---------------------------------------------------------------------------

std::vector<std::unique_ptr<utFFL_FileData>>& GetCommandFiles() {
    static std::vector<std::unique_ptr<utFFL_FileData>> files;
    return files;
}

void AddCommandFile(std::unique_ptr<utFFL_FileData> entry) {
    if (entry) GetCommandFiles().push_back(std::move(entry));
}

void ClearCommandFiles() { GetCommandFiles().clear(); }

std::string FindCommandFile(std::uint32_t commandNumber) {
    for (const auto& f : GetCommandFiles())
        if (f->commandNumber == commandNumber) return f->path;
    return std::string();
}
