#include "txtTtfFont.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "fnFont.h"
#include "geMatrix.h"
#include "txtGlyphOutline.h"
#include "txtLine.h"
#include "vdContourGroup.h"

namespace {
// Tolerance of glyph contours (text units), as text characters use.
constexpr double kContourTolerance = 0.001;
// The two spaces a font makes without strokes.
constexpr std::int32_t kIdeographicSpace = 0x3000;
// The "H" box is trusted as the reference height only when sTypoAscender is
// within this factor of it either way.
constexpr double kReferenceRatioLow = 0.3, kReferenceRatioHigh = 3.0;

// Faces a thread keeps open at most; the least recently used one is closed.
constexpr std::size_t kCachedFaces = 8;

thread_local long long tFacesMatched = 0;
thread_local long long tGlyphsConverted = 0;

std::string MatchName(const std::string& name) { return !name.empty() && name[0] == '@' ? name.substr(1) : name; }
}  // namespace

struct txtTtfFont::Face {
    std::unique_ptr<fnFace> face;
    std::map<double, std::unordered_map<std::int32_t, Glyph>> glyphs;  // by scale; null outline: cannot be made
    std::unordered_map<std::uint64_t, int> kerning;                     // design units by (first, second)
};

namespace {

// What a match opens, down to the file as it is on disk now.
struct FaceKey {
    fnMatch match;
    std::int64_t size = 0, modified = 0;
    std::uint64_t inode = 0;

    bool operator==(const FaceKey& o) const {
        return match.file == o.match.file && match.index == o.match.index && match.embolden == o.match.embolden &&
               std::equal(std::begin(match.matrix), std::end(match.matrix), std::begin(o.match.matrix)) &&
               size == o.size && modified == o.modified && inode == o.inode;
    }
};

struct CachedFace {
    FaceKey key;
    std::shared_ptr<txtTtfFont::Face> face;
};

// Most recently used first.
std::vector<CachedFace>& FaceCache() {
    thread_local std::vector<CachedFace> cache;
    return cache;
}

// The thread's face for the match, opened when it is not open yet (or its file
// changed); null when it cannot be opened.
std::shared_ptr<txtTtfFont::Face> OpenFace(const fnMatch& match) {
    struct stat st {};
    if (stat(match.file.c_str(), &st) != 0) return nullptr;
    FaceKey key{match, static_cast<std::int64_t>(st.st_size),
                static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                static_cast<std::uint64_t>(st.st_ino)};
    std::vector<CachedFace>& cache = FaceCache();
    const auto found = std::find_if(cache.begin(), cache.end(), [&](const CachedFace& c) { return c.key == key; });
    if (found != cache.end()) {
        std::rotate(cache.begin(), found, found + 1);
        return cache.front().face;
    }
    std::string error;
    auto face = std::make_shared<txtTtfFont::Face>();
    face->face = fnFace::FromMatch(match, error);
    if (!face->face) return nullptr;
    // The file changed: what was kept of it before is stale.
    std::erase_if(cache, [&](const CachedFace& c) {
        return c.key.match.file == match.file &&
               (c.key.size != key.size || c.key.modified != key.modified || c.key.inode != key.inode);
    });
    cache.insert(cache.begin(), CachedFace{std::move(key), face});
    if (cache.size() > kCachedFaces) cache.pop_back();
    return face;
}

}  // namespace

void txtTtfFont::ClearFaceCache() { FaceCache().clear(); }
long long txtTtfFont::GetFacesMatched() { return tFacesMatched; }
long long txtTtfFont::GetGlyphsConverted() { return tGlyphsConverted; }

txtTtfFont::txtTtfFont(const std::string& faceName, std::int32_t weight, bool italic, const fnFontSet* set)
    : txtFont(0), italic_(italic) {
    name_ = faceName;
    weight_ = weight;
    const fnFontSet& fonts = set ? *set : fnFontSet::System();
    fnMatch match;
    std::string error;
    ++tFacesMatched;
    if (fonts.Match(MatchName(faceName), weight, italic, match, error)) face_ = OpenFace(match);
    invalid_ = !LoadMetrics();
}

txtTtfFont::txtTtfFont(std::unique_ptr<fnFace> face, const std::string& faceName, std::int32_t weight, bool italic)
    : txtFont(0), italic_(italic) {
    if (face) {
        face_ = std::make_shared<Face>();
        face_->face = std::move(face);
    }
    name_ = faceName;
    weight_ = weight;
    invalid_ = !LoadMetrics();
}

txtTtfFont::~txtTtfFont() = default;

std::string txtTtfFont::GetFamilyFound() const { return face_ ? face_->face->GetFamily() : std::string(); }

bool txtTtfFont::LoadMetrics() {
    vertical_ = !name_.empty() && name_[0] == '@';
    if (!face_) return false;
    const fnFace& face = *face_->face;
    const fnMetrics& m = face.GetMetrics();
    em_ = m.unitsPerEm;
    ascent_ = m.winAscent;
    descent_ = m.winDescent;
    referenceHeight_ = m.typoAscender;
    fnGlyph h;
    std::string error;
    if (face.LoadGlyph(face.GlyphIndex('H'), h, error) && !h.points.empty()) {
        const double box = h.yMax - h.yMin;
        const double ratio = referenceHeight_ / box;
        if (box > 0.0 && ratio > kReferenceRatioLow && ratio < kReferenceRatioHigh) referenceHeight_ = box;
    }
    // Without a usable reference height every glyph would come out in design
    // units, a thousand times too large: no font rather than a wrong one.
    if (!SetTextHeight(textHeight_)) return false;
    ascent_ *= scale_;
    descent_ *= scale_;
    description_ = GetDescription();
    return true;
}

std::string txtTtfFont::GetDescription() const {
    // The logical font's thirteen fields: height (the negative em square),
    // width, escapement, orientation, weight, italic, underline, strike-out,
    // character set (default), output and clip precision, quality, pitch and family.
    return GetSharedDescription() + "1," + std::to_string(-em_) + ",0,0,0," + std::to_string(weight_) + "," +
           (italic_ ? "1" : "0") + ",0,0,1,0,0,4,0";
}

const txtTtfFont::Glyph* txtTtfFont::FindGlyph(std::int32_t code) {
    // Exact: a glyph is kept for the very scale it was converted at.
    if (!glyphs_ || glyphsScale_ != scale_) {
        glyphs_ = &face_->glyphs[scale_];
        glyphsScale_ = scale_;
    }
    const auto found = glyphs_->find(code);
    if (found != glyphs_->end()) return &found->second;
    Glyph& glyph = (*glyphs_)[code];
    ++tGlyphsConverted;
    const fnFace& face = *face_->face;
    fnGlyph outline;
    std::string error;
    std::vector<std::uint8_t> records;
    if (code < 0 || !face.LoadGlyph(face.GlyphIndex(static_cast<std::uint32_t>(code)), outline, error) ||
        !txtGlyphToRecords(outline, records))
        return &glyph;
    std::unique_ptr<vdContourGroup> group = GlyphOutlineToContours(records, kContourTolerance);
    if (!group) return &glyph;
    if (group->IsEmpty() && code != txtChar::kSpace && code != kIdeographicSpace) return &glyph;
    group->Transform(ScalingMatrix2D(geVector2{scale_, scale_}));
    glyph.advance = outline.advance * scale_;
    // The first character of a glyph measures its centring; later ones copy it.
    txtChar centred(code, std::string(), std::move(group), glyph.advance);
    glyph.centreOffset = centred.GetCentreOffset();
    glyph.width = centred.GetWidth();
    glyph.outline = centred.GetOutline()->Clone();
    // Measured once here, so that the characters sharing the outline only read
    // its boxes (and copies made of it start with them).
    if (glyph.outline) glyph.outline->BoundingBox2D();
    return &glyph;
}

std::unique_ptr<txtChar> txtTtfFont::GetChar(std::int32_t code, txtChar* previous) {
    if (invalid_) return nullptr;
    const Glyph* glyph = FindGlyph(code);
    if (!glyph->outline) return nullptr;
    // The characters share the glyph's outline until one of them changes it.
    auto character = std::make_unique<txtChar>(code, description_, glyph->outline, glyph->advance,
                                               glyph->centreOffset, glyph->width);
    if (previous && previous->GetFontDescription() == description_ && previous->GetCode() >= 0 && code >= 0) {
        const std::uint64_t key = static_cast<std::uint64_t>(previous->GetCode()) << 32 | static_cast<std::uint32_t>(code);
        std::unordered_map<std::uint64_t, int>& kerning = face_->kerning;
        auto k = kerning.find(key);
        if (k == kerning.end())
            k = kerning.emplace(key, face_->face->PairKerning(static_cast<std::uint32_t>(previous->GetCode()),
                                                              static_cast<std::uint32_t>(code))).first;
        previous->SetExtraSpacing(k->second * scale_);
    }
    return character;
}
