#pragma once
// UUIDs: how design objects, layers, toolpaths, tools and components are known
// across saves.
//
// The 16 bytes are kept in the memory layout that saved files use (a GUID): a
// 32-bit field, two 16-bit fields, all little-endian, then eight single bytes. The
// text form prints the first three fields as numbers: the bytes 01 02 03 ... 10
// read "04030201-0605-0807-090a-0b0c0d0e0f10", byte-swapped against libuuid's own
// text form, which prints the bytes in order.
#include <cstdint>
#include <string>
#include <string_view>

struct utUuid {
    std::uint8_t bytes[16] = {};

    std::uint32_t Data1() const;
    std::uint16_t Data2() const;
    std::uint16_t Data3() const;

    friend bool operator==(const utUuid& a, const utUuid& b);
    // The order of CompareUuids.
    friend bool operator<(const utUuid& a, const utUuid& b);
};

// A new random UUID.
void CreateUuid(utUuid& out);
// The nil UUID (all zeros).
void CreateNilUuid(utUuid& out);
bool IsNilUuid(const utUuid& uuid);
bool IsEqualUuid(const utUuid& a, const utUuid& b);
// -1, 0 or 1, ordering by the four 32-bit words of the bytes in memory order (each
// read little-endian and compared unsigned). Sorted UUID arrays rely on this order
// for binary search, so it must not change.
int CompareUuids(const utUuid& a, const utUuid& b);

// The 36-character text form, lower-case: "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
std::string UuidToText(const utUuid& uuid);
// Parses exactly the 36-character form (hex digits in either case, no braces).
// False, with `out` unchanged, for null, for a text of 9 characters or fewer, and
// for anything else that is not that form.
bool UuidFromText(const char* text, utUuid& out);
bool UuidFromText(std::string_view text, utUuid& out);
