#include "luaTrustSections.h"

#include "utDirRead.h"

namespace {

bool Blank(char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; }

}  // namespace

bool IsTrustSection(std::string_view section) {
    section = section.substr(0, section.find('\0'));
    while (!section.empty() && Blank(section.front())) section.remove_prefix(1);
    while (!section.empty() && Blank(section.back())) section.remove_suffix(1);
    for (std::string_view trusted : kTrustSections)
        if (utEqualNoCase(section, trusted)) return true;
    return false;
}
