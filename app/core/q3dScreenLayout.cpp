/*
 * Moves a list of monitor rectangles between the installed screen source, a binary archive and a
 * '|'-separated profile string. Format and Parse are the text pair behind the profile calls and
 * rest on the number, field and rectangle helpers here, which refuse malformed text. Serialize
 * serves both archive directions, so its writes and reads have to keep the same order. The screen
 * source is one pointer shared by all layouts and must be installed before Capture can find
 * anything.
 */
#include "q3dScreenLayout.h"

#include "arArchive.h"
#include "utAppShell.h"
#include "utFormat.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

AR_IMPLEMENT_SERIAL(q3dScreenLayout, arObject, 1)

namespace {

q3dScreenSource gScreenSource = nullptr;

constexpr std::int32_t kLayoutVersion = 1;
constexpr const char* kLayoutWrongVersion = "q3dScreenLayout::Serialize - wrong version";
// No desktop has more monitors; the profile form holds the same limit.
constexpr std::int32_t kMaxMonitors = 99;
constexpr std::size_t kRectBytes = 16;

// strtol reports an overflow only through errno, so errno is cleared first; the end pointer rules
// out text without digits and text with anything after them. "12" reads, "12x" does not.
bool ParseLong(const std::string& text, long& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && *end == '\0' && errno == 0;
}

}  // namespace

bool q3dParseInt(const std::string& text, long& value) { return ParseLong(text, value); }

std::vector<std::string> q3dSplitFields(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('|', from)) != std::string::npos; from = at + 1)
        fields.push_back(text.substr(from, at - from));
    fields.push_back(text.substr(from));
    return fields;
}

std::string q3dFormatRect(const q3dRect& rect) {
    return utFormatC("%ld %ld %ld %ld", static_cast<long>(rect.left), static_cast<long>(rect.top),
                     static_cast<long>(rect.right), static_cast<long>(rect.bottom));
}

// strtol skips the blanks before a number, so each read starts where the last one stopped; "0 0
// 1920" fails on the fourth, where nothing is left. rect is assigned only after all four have
// passed.
bool q3dParseRect(const std::string& text, q3dRect& rect) {
    long v[4];
    const char* p = text.c_str();
    for (long& n : v) {
        char* end = nullptr;
        errno = 0;
        n = std::strtol(p, &end, 10);
        if (end == p || errno != 0 || n < INT32_MIN || n > INT32_MAX) return false;
        p = end;
    }
    while (*p == ' ') ++p;
    if (*p != '\0') return false;
    rect = {static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]), static_cast<std::int32_t>(v[2]),
            static_cast<std::int32_t>(v[3])};
    return true;
}

void q3dSetScreenSource(q3dScreenSource source) { gScreenSource = source; }

void q3dScreenLayout::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kLayoutVersion << static_cast<std::int32_t>(monitors_.size());
        for (const q3dRect& m : monitors_) ar << m.left << m.top << m.right << m.bottom;
        return;
    }
    monitors_.clear();
    further_ = {};
    std::int32_t version = 0, count = 0;
    ar >> version;
    if (version != kLayoutVersion) throw arException(kLayoutWrongVersion);
    ar >> count;
    // Checked before the resize, so a damaged count cannot ask for more monitors than the archive
    // has bytes for. The negative test comes first because the cast would turn a negative count
    // into a huge one.
    if (count < 0 || count > kMaxMonitors || static_cast<std::size_t>(count) * kRectBytes > ar.Remaining())
        throw arException(kLayoutWrongVersion);
    monitors_.resize(static_cast<std::size_t>(count));
    for (q3dRect& m : monitors_) ar >> m.left >> m.top >> m.right >> m.bottom;
}

void q3dScreenLayout::Capture() {
    monitors_.clear();
    further_ = {};
    if (gScreenSource) gScreenSource(monitors_, further_);
}

std::string q3dScreenLayout::Format() const {
    // One 1920 x 1080 monitor on a desktop of the same size gives "1|1|0 0 1920 1080|0 0 1920
    // 1080|". Parse splits that into five fields, the last one empty, and needs at least 3 + 1 =
    // 4.
    std::string text = utFormatC("1|%d|", static_cast<int>(monitors_.size())) + q3dFormatRect(further_) + "|";
    for (const q3dRect& m : monitors_) text += q3dFormatRect(m) + "|";
    return text;
}

bool q3dScreenLayout::Parse(const std::string& text) {
    if (text.empty()) return false;
    const std::vector<std::string> f = q3dSplitFields(text);
    long version = 0, count = 0;
    if (f.size() < 3 || !ParseLong(f[0], version) || version >= 2) return false;
    // A layout without monitors formats with count 0 and is refused here, although the archive
    // form accepts it.
    if (!ParseLong(f[1], count) || count < 1 || count > kMaxMonitors) return false;
    if (!q3dParseRect(f[2], further_)) return false;
    if (f.size() < 3 + static_cast<std::size_t>(count)) return false;
    for (long i = 0; i < count; ++i) {
        q3dRect r;
        if (!q3dParseRect(f[3 + static_cast<std::size_t>(i)], r)) return false;
        monitors_.push_back(r);
    }
    return true;
}

bool q3dScreenLayout::SaveToProfile(const std::string& section, const std::string& entry) const {
    if (section.empty() || entry.empty()) return false;
    return WriteProfileString(section, entry, Format());
}

bool q3dScreenLayout::LoadFromProfile(const std::string& section, const std::string& entry) {
    if (section.empty() || entry.empty()) return false;
    return Parse(GetProfileString(section, entry, std::string()));
}
