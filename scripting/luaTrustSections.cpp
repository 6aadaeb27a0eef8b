#include "luaTrustSections.h"

#include "utDirRead.h"

namespace {

bool Blank(char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; }

// A name as a profile may find it: up to a zero byte, without blanks at either end.
std::string_view AsFound(std::string_view name) {
    name = name.substr(0, name.find('\0'));
    while (!name.empty() && Blank(name.front())) name.remove_prefix(1);
    while (!name.empty() && Blank(name.back())) name.remove_suffix(1);
    return name;
}

}  // namespace

bool IsTrustSection(std::string_view section) {
    section = AsFound(section);
    for (std::string_view trusted : kTrustSections)
        if (utEqualNoCase(section, trusted)) return true;
    return false;
}

bool IsGuardedSetting(std::string_view section, std::string_view entry) {
    section = AsFound(section);
    entry = AsFound(entry);
    for (const luaGuardedSetting& guarded : kGuardedSettings)
        if (utEqualNoCase(section, guarded.section) && utEqualNoCase(entry, guarded.entry)) return true;
    return false;
}
