#pragma once
// The monitor arrangement the window layouts were saved on.
//
// Window positions are only worth restoring on the arrangement they were taken
// on, so the layout list stores one of these beside its states and refuses to load
// states saved on another.
//
//     q3dScreenLayout now;  now.Capture();              // through the screens seam
//     now.SaveToProfile("WindowLayout", "ScreenLayout");
//     q3dScreenLayout saved;
//     if (saved.LoadFromProfile("WindowLayout", "ScreenLayout") && saved.Equals(now)) ...
//
// Stored as one profile string: "1|" count "|" then the further rectangle (the
// virtual desktop) and each monitor as "left top right bottom|". The user
// interface installs the screens seam (its toolkit's screen list); without one
// Capture finds no monitor. User-interface thread only.
//
// Archive form (version 1): int32 version, int32 count (0 .. 99), then each
// monitor as int32 left, top, right, bottom. The desktop rectangle is not
// stored. Reading clears the layout first and throws
// "q3dScreenLayout::Serialize - wrong version" for another version or a count
// out of range or beyond the bytes left.
#include <cstdint>
#include <string>
#include <vector>

#include "arObject.h"

struct q3dRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const q3dRect&) const = default;
};

// Formats and reads "%ld %ld %ld %ld": exactly four numbers, nothing else.
std::string q3dFormatRect(const q3dRect& rect);
bool q3dParseRect(const std::string& text, q3dRect& rect);
// One whole decimal number, nothing else.
bool q3dParseInt(const std::string& text, long& value);
// The fields between '|' ("a|b|" gives a, b and an empty last field).
std::vector<std::string> q3dSplitFields(const std::string& text);

// Fills the monitors (in the toolkit's order) and the virtual desktop.
using q3dScreenSource = void (*)(std::vector<q3dRect>& monitors, q3dRect& desktop);
void q3dSetScreenSource(q3dScreenSource source);  // null: no monitors

class q3dScreenLayout : public arObject {
    AR_DECLARE_SERIAL(q3dScreenLayout)
public:
    q3dScreenLayout() = default;
    q3dScreenLayout(const q3dScreenLayout&) = default;
    q3dScreenLayout& operator=(const q3dScreenLayout&) = default;

    void Serialize(arArchive& ar) override;
    void Capture();
    bool SaveToProfile(const std::string& section, const std::string& entry) const;
    // False for a missing or malformed string; the list then holds what was read
    // before the fault (the caller discards the object).
    bool LoadFromProfile(const std::string& section, const std::string& entry);
    // The same monitors in the same order; the further rectangle is not compared.
    bool Equals(const q3dScreenLayout& other) const { return monitors_ == other.monitors_; }

    std::string Format() const;
    bool Parse(const std::string& text);

    std::vector<q3dRect> monitors_;
    q3dRect further_;
};
