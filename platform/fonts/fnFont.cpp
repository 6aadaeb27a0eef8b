/*
 * Finds a font file for a family, weight and slant, opens it, and answers outlines, metrics and
 * kerning in design units. A request runs from Match to FromMatch and on through FromFile,
 * OpenFace and FinishFace; the finished face then serves LoadGlyph from FreeType and PairKerning
 * from HarfBuzz, which read the same font data side by side. One mutex guards the shared FreeType
 * library and another sits in each font set. Match takes the library's while holding the set's, so
 * code must not take them in the opposite order.
 */
#include "fnFont.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <mutex>
#include <set>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb.h>

namespace {

// ---- the one FreeType library ----------------------------------------------------------

// Creating and destroying faces touches the library's lists, so those calls
// hold this lock; work on one face needs none (a face belongs to one thread).
std::mutex& LibraryLock() {
    // Not recursive, and the destructor of fnFace::Impl takes it: destroying an opened face while
    // holding this lock would deadlock.
    static std::mutex lock;
    return lock;
}

FT_Library Library() {
    // Initialised once, even when threads race for it. A failed start stays null for the life of
    // the process, so callers test for null.
    static FT_Library library = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return library;
}

bool IsUsable(FT_Face face) { return face && FT_IS_SFNT(face) && FT_IS_SCALABLE(face); }

// Whether FreeType opens a file's face as a scalable sfnt, reading only what
// it needs of the file (a match checks its candidates this way).
bool OpensAsScalableSfnt(const std::string& path, int index) {
    std::lock_guard<std::mutex> lock(LibraryLock());
    FT_Face face = nullptr;
    // Library() is tested first so that FT_New_Face is not handed a null library; when opening
    // fails there is no face to release.
    if (!Library() || FT_New_Face(Library(), path.c_str(), index, &face) != 0) return false;
    const bool usable = IsUsable(face);
    FT_Done_Face(face);
    return usable;
}

// Largest design coordinate accepted from a face: the em squares of real faces
// stay far below it, and units x 65536 then stays well inside 64 bits.
constexpr double kMaxDesignUnits = 1e7;

}  // namespace

// ---- faces -----------------------------------------------------------------------------

struct fnFace::Impl {
    // Stays empty for a face opened from a file. Otherwise it must not change while the face
    // lives; being a member, it is freed only after the destructor body has released both readers.
    std::vector<std::uint8_t> bytes;  // FreeType and HarfBuzz both read from it
    FT_Face face = nullptr;
    hb_font_t* hbFont = nullptr;
    fnMetrics metrics;
    // The match's synthesis, filled in by FromMatch after opening. LoadGlyph applies this flag and
    // the matrix; the metrics and PairKerning ignore both.
    bool embolden = false;
    double matrix[4] = {1.0, 0.0, 0.0, 1.0};

    ~Impl() {
        if (hbFont) hb_font_destroy(hbFont);
        // Null when opening failed; there is then nothing to release and no need for the lock.
        if (face) {
            std::lock_guard<std::mutex> lock(LibraryLock());
            FT_Done_Face(face);
        }
    }
};

fnFace::fnFace(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
fnFace::~fnFace() = default;

namespace {
// Reads metrics and sets up shaping over a face FreeType has opened; false with the reason.
bool FinishFace(fnFace::Impl& impl, hb_blob_t* blob, int index, std::string& error);

// Opens impl.face under the library lock with `open` (FT_New_Face or
// FT_New_Memory_Face); false with the reason.
template <class Open>
bool OpenFace(fnFace::Impl& impl, int index, Open open, std::string& error) {
    // FreeType gives a negative index a meaning of its own, a probe that does not open a usable
    // face, so it is refused here.
    if (index < 0) {
        error = "not a font";
        return false;
    }
    // Released on return, before a caller can drop a failed Impl, whose destructor may need the
    // same lock.
    std::lock_guard<std::mutex> lock(LibraryLock());
    if (!Library()) {
        error = "FreeType could not start";
        return false;
    }
    if (open(Library(), &impl.face) != 0) {
        // Keeps the destructor from releasing a face that was not opened.
        impl.face = nullptr;
        error = "FreeType cannot open the face";
        return false;
    }
    return true;
}
}  // namespace

std::unique_ptr<fnFace> fnFace::FromMemory(std::vector<std::uint8_t> bytes, int index, std::string& error) {
    auto impl = std::make_unique<Impl>();
    impl->bytes = std::move(bytes);
    // Refers to the member, not to the moved-from parameter: both libraries keep pointers into
    // this buffer instead of copying it.
    const std::vector<std::uint8_t>& b = impl->bytes;
    if (b.empty()) {
        error = "not a font";
        return nullptr;
    }
    if (!OpenFace(*impl, index, [&](FT_Library library, FT_Face* face) {
            return FT_New_Memory_Face(library, b.data(), static_cast<FT_Long>(b.size()), index, face);
        }, error))
        return nullptr;
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(b.data()), static_cast<unsigned>(b.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    // FinishFace takes over the blob whether it succeeds or not, so it is not destroyed here.
    if (!FinishFace(*impl, blob, index, error)) return nullptr;
    // The constructor is private, which rules out make_unique.
    return std::unique_ptr<fnFace>(new fnFace(std::move(impl)));
}

std::unique_ptr<fnFace> fnFace::FromFile(const std::string& path, int index, std::string& error) {
    // FreeType reads the file as it needs it and HarfBuzz maps it: a face costs
    // no copy of a file that may be megabytes long.
    auto impl = std::make_unique<Impl>();
    if (!OpenFace(*impl, index, [&](FT_Library library, FT_Face* face) {
            return FT_New_Face(library, path.c_str(), index, face);
        }, error)) {
        error += " in " + path;
        return nullptr;
    }
    // HarfBuzz gets its own view of the file, separate from FreeType's. If that fails, impl goes
    // out of scope and closes the FreeType face.
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
    if (!blob) {
        error = "cannot read the font file " + path;
        return nullptr;
    }
    if (!FinishFace(*impl, blob, index, error)) return nullptr;
    return std::unique_ptr<fnFace>(new fnFace(std::move(impl)));
}

namespace {
// Owns `blob` from entry: each failing return must destroy it, and success passes it on to the
// HarfBuzz face.
bool FinishFace(fnFace::Impl& impl, hb_blob_t* blob, int index, std::string& error) {
    FT_Face f = impl.face;
    if (!IsUsable(f)) {
        hb_blob_destroy(blob);
        error = "not a scalable TrueType or OpenType face";
        return false;
    }
    // The map selected here is the one GlyphIndex later looks code points up in. A zero em is
    // refused because it would leave the shaping below without a scale.
    if (f->units_per_EM == 0 || FT_Select_Charmap(f, FT_ENCODING_UNICODE) != 0) {
        hb_blob_destroy(blob);
        error = "the face has no em square or no Unicode character map";
        return false;
    }
    fnMetrics& m = impl.metrics;
    m.unitsPerEm = f->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    // FreeType marks a missing OS/2 table with version 0xFFFF.
    if (os2 && os2->version != 0xFFFF) {
        m.winAscent = os2->usWinAscent;
        m.winDescent = os2->usWinDescent;
        m.typoAscender = os2->sTypoAscender;
    } else {
        const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA));
        if (!hhea) {
            hb_blob_destroy(blob);
            error = "the face has neither OS/2 nor hhea metrics";
            return false;
        }
        m.winAscent = hhea->Ascender;
        // hhea counts descent as negative below the baseline, winDescent as positive: -500 becomes
        // 500.
        m.winDescent = -hhea->Descender;
        m.typoAscender = hhea->Ascender;
    }
    // The font holds a reference to the face and the face one to the blob. The two destroy calls
    // below therefore only drop local references, and destroying hbFont later frees the chain.
    hb_face_t* hbFace = hb_face_create(blob, static_cast<unsigned>(index));
    impl.hbFont = hb_font_create(hbFace);
    hb_face_destroy(hbFace);
    hb_blob_destroy(blob);
    // Design units in, design units out: no scale and no hinting.
    hb_font_set_scale(impl.hbFont, m.unitsPerEm, m.unitsPerEm);
    // Glyph lookups and advances then come from HarfBuzz's own reading of the font tables, not
    // from FreeType.
    hb_ot_font_set_funcs(impl.hbFont);
    return true;
}
}  // namespace

std::unique_ptr<fnFace> fnFace::FromMatch(const fnMatch& match, std::string& error) {
    std::unique_ptr<fnFace> face = FromFile(match.file, match.index, error);
    if (!face) return nullptr;
    face->impl_->embolden = match.embolden;
    std::copy(std::begin(match.matrix), std::end(match.matrix), face->impl_->matrix);
    return face;
}

const fnMetrics& fnFace::GetMetrics() const { return impl_->metrics; }

std::string fnFace::GetFamily() const { return impl_->face->family_name ? impl_->face->family_name : ""; }

unsigned fnFace::GlyphIndex(std::uint32_t code) const { return FT_Get_Char_Index(impl_->face, code); }

bool fnFace::LoadGlyph(unsigned glyph, fnGlyph& out, std::string& error) const {
    // Starts from an empty glyph, so one object can be reused. After a failure it may hold part of
    // an outline, so its contents count only when true is returned.
    out = fnGlyph{};
    FT_Face f = impl_->face;
    // With FT_LOAD_NO_SCALE the points and the advance come back in whole design units, so no
    // pixel size has to be set first.
    if (FT_Load_Glyph(f, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        f->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        error = "the glyph cannot be loaded";
        return false;
    }
    FT_Outline& o = f->glyph->outline;
    double advance = static_cast<double>(f->glyph->metrics.horiAdvance);
    if (impl_->embolden) {
        // The strength FreeType's own synthetic bold uses: a 24th of the em.
        const FT_Pos strength = f->units_per_EM / 24;
        // Changes the outline in the glyph slot, which the next load refills, so the bolding does
        // not build up. An em of 2048 gives a strength of 2048 / 24 = 85 units, added to the
        // advance as well.
        FT_Outline_EmboldenXY(&o, strength, strength);
        advance += static_cast<double>(strength);
    }
    // Contour ends must rise and stay inside the points before any is used.
    int previous = -1;
    for (int c = 0; c < o.n_contours; ++c) {
        const int end = o.contours[c];
        if (end <= previous || end >= o.n_points) {
            error = "the glyph's contour ends do not fit its points";
            return false;
        }
        previous = end;
    }
    // The last contour has to end on the last point, or trailing points would belong to no
    // contour. With 8 points, ends 3 and 7 pass, while 3 and 6 fail here and 3 and 8 fail in the
    // loop.
    if (o.n_contours > 0 && previous != o.n_points - 1) {
        error = "the glyph's contour ends do not fit its points";
        return false;
    }
    const double* mx = impl_->matrix;
    out.points.resize(static_cast<std::size_t>(o.n_points));
    out.tags.resize(out.points.size());
    for (int i = 0; i < o.n_points; ++i) {
        const double x = static_cast<double>(o.points[i].x), y = static_cast<double>(o.points[i].y);
        // A slant matrix of {1, 0.2, 0, 1} moves the point (100, 1000) to (300, 1000), whose x is
        // stored as 300 x 65536 = 19660800. The matrix acts on points only, not on the advance.
        const double tx = mx[0] * x + mx[1] * y, ty = mx[2] * x + mx[3] * y;
        // Written as a negated <= so that a NaN, which fails the comparison, is rejected as well
        // before llround sees it.
        if (!(std::fabs(tx) <= kMaxDesignUnits && std::fabs(ty) <= kMaxDesignUnits)) {
            error = "the glyph's points are out of range";
            return false;
        }
        out.points[i] = {static_cast<std::int64_t>(std::llround(tx * 65536.0)),
                         static_cast<std::int64_t>(std::llround(ty * 65536.0))};
        const int tag = FT_CURVE_TAG(o.tags[i]);
        out.tags[i] = tag == FT_CURVE_TAG_ON ? fnTag::On : tag == FT_CURVE_TAG_CUBIC ? fnTag::Cubic : fnTag::Quadratic;
        const double px = tx, py = ty;
        // The first point seeds the box; starting from the zeros would pull the origin into it.
        // Control points count too, so the box can be larger than the curve itself.
        if (i == 0) {
            out.xMin = out.xMax = px;
            out.yMin = out.yMax = py;
        } else {
            out.xMin = std::min(out.xMin, px);
            out.xMax = std::max(out.xMax, px);
            out.yMin = std::min(out.yMin, py);
            out.yMax = std::max(out.yMax, py);
        }
    }
    // Stays empty for a glyph without contours, which can still succeed and carry an advance.
    out.contourEnds.assign(o.contours, o.contours + o.n_contours);
    if (!(std::fabs(advance) <= kMaxDesignUnits)) {
        error = "the glyph's advance is out of range";
        return false;
    }
    out.advance = advance;
    return true;
}

int fnFace::PairKerning(std::uint32_t first, std::uint32_t second) const {
    hb_font_t* font = impl_->hbFont;
    hb_codepoint_t g1 = 0, g2 = 0;
    // A code point the face does not map means no kerning. This returns before the buffer exists,
    // so nothing has to be freed.
    if (!hb_font_get_nominal_glyph(font, first, &g1) || !hb_font_get_nominal_glyph(font, second, &g2)) return 0;
    hb_buffer_t* buffer = hb_buffer_create();
    const hb_codepoint_t text[2] = {first, second};
    hb_buffer_add_codepoints(buffer, text, 2, 0, 2);
    hb_buffer_guess_segment_properties(buffer);
    // Left to right whatever the script: the pair is measured in the order a
    // text line lays it.
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
    int kerning = 0;
    if (count == 2 && info[0].codepoint == g1 && info[1].codepoint == g2) {
        const hb_position_t nominal = hb_font_get_glyph_h_advance(font, g1);
        // Offsets count too, because a font may kern by shifting glyphs and not only by changing
        // the first advance. A nominal advance of 1000 shaped to 920 without offsets gives -80.
        kerning = static_cast<int>(pos[0].x_advance + pos[1].x_offset - pos[0].x_offset - nominal);
    }
    hb_buffer_destroy(buffer);
    return kerning;
}

// ---- font sets -------------------------------------------------------------------------

struct fnFontSet::Impl {
    // Owned by the set. Null when fontconfig could not load it, which Match and ListFamilies test
    // for.
    FcConfig* config = nullptr;
    // Guards `matches` and the queries on `config`; mutable because those queries are const.
    mutable std::mutex lock;
    // Answers by (family, weight, italic): a set's fonts and rules do not change
    // while it lives, and text creation asks for the same face again and again.
    mutable std::map<std::tuple<std::string, int, bool>, fnMatch> matches;
    ~Impl() {
        if (config) FcConfigDestroy(config);
    }
};

fnFontSet::fnFontSet(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
fnFontSet::~fnFontSet() = default;

fnFontSet& fnFontSet::System() {
    static fnFontSet set = [] {
        auto impl = std::make_unique<Impl>();
        impl->config = FcInitLoadConfigAndFonts();
        // Has to be returned as a temporary, which is built in place: the class can be neither
        // copied nor moved, so a named local would not compile.
        return fnFontSet(std::move(impl));
    }();
    return set;
}

std::unique_ptr<fnFontSet> fnFontSet::FromFiles(const std::vector<std::string>& files) {
    auto impl = std::make_unique<Impl>();
    // The configuration's rules without its font folders: only these files are faces.
    impl->config = FcInitLoadConfig();
    if (!impl->config) return nullptr;
    // One file that cannot be added fails the whole set; impl then destroys the configuration.
    for (const std::string& f : files)
        if (!FcConfigAppFontAddFile(impl->config, reinterpret_cast<const FcChar8*>(f.c_str()))) return nullptr;
    return std::unique_ptr<fnFontSet>(new fnFontSet(std::move(impl)));
}

namespace {
std::string GetString(FcPattern* p, const char* object, int n = 0) {
    FcChar8* s = nullptr;
    // The string belongs to the pattern, so it is copied before the pattern goes. A missing value
    // gives an empty string, which is what ends the name loop in ListFamilies.
    return FcPatternGetString(p, object, n, &s) == FcResultMatch && s ? reinterpret_cast<const char*>(s) : "";
}

// Formats fontconfig reports for sfnt faces with outlines.
bool IsSfntFormat(const std::string& format) { return format == "TrueType" || format == "CFF"; }
}  // namespace

bool fnFontSet::Match(const std::string& family, int weight, bool italic, fnMatch& match, std::string& error) const {
    if (!impl_->config) {
        error = "fontconfig could not start";
        return false;
    }
    std::lock_guard<std::mutex> lock(impl_->lock);
    // The weight is keyed as asked, before clamping: 1000 and 1200 make two entries for the same
    // search.
    const auto key = std::make_tuple(family, weight, italic);
    if (const auto known = impl_->matches.find(key); known != impl_->matches.end()) {
        match = known->second;
        return true;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // The order matters: the configuration's rules edit the request first, then defaults fill what
    // is still unset, and sorting expects both to be done.
    FcConfigSubstitute(impl_->config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(impl_->config, pattern, FcTrue, nullptr, &result);
    bool found = false;
    for (int i = 0; sorted && i < sorted->nfont && !found; ++i) {
        // Combines the request with the candidate and applies the font rules, which is where the
        // embolden flag and matrix read below can come from. The result is a new pattern, so each
        // pass has to destroy it.
        FcPattern* font = FcFontRenderPrepare(impl_->config, pattern, sorted->fonts[i]);
        if (!font) continue;
        FcBool outline = FcFalse;
        const std::string file = GetString(font, FC_FILE);
        int index = 0;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        if (!file.empty() && IsSfntFormat(GetString(font, FC_FONTFORMAT)) &&
            FcPatternGetBool(font, FC_OUTLINE, 0, &outline) == FcResultMatch && outline) {
            // The face must open as a scalable sfnt, not just be listed as one.
            if (OpensAsScalableSfnt(file, index & 0xFFFF)) {
                // Written only once a candidate has passed, so a failed search leaves the caller's
                // object as it was.
                match = fnMatch{};
                match.file = file;
                // fontconfig keeps the face number in the low 16 bits and a variable font's named
                // instance above them: 0x20001 gives face 1.
                match.index = index & 0xFFFF;
                match.family = GetString(font, FC_FAMILY);
                FcBool embolden = FcFalse;
                if (FcPatternGetBool(font, FC_EMBOLDEN, 0, &embolden) == FcResultMatch) match.embolden = embolden;
                FcMatrix* m = nullptr;
                if (FcPatternGetMatrix(font, FC_MATRIX, 0, &m) == FcResultMatch && m) {
                    match.matrix[0] = m->xx;
                    match.matrix[1] = m->xy;
                    match.matrix[2] = m->yx;
                    match.matrix[3] = m->yy;
                }
                found = true;
            }
        }
        FcPatternDestroy(font);
    }
    if (sorted) FcFontSetDestroy(sorted);
    FcPatternDestroy(pattern);
    if (!found) {
        error = "no usable face matches \"" + family + "\"";
        return false;
    }
    // Only successes are remembered; a failing request runs the whole search again each time.
    impl_->matches.emplace(key, match);
    return true;
}

std::vector<std::string> fnFontSet::ListFamilies() const {
    std::set<std::string> names;
    if (!impl_->config) return {};
    std::lock_guard<std::mutex> lock(impl_->lock);
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FONTFORMAT, FC_OUTLINE, nullptr);
    FcFontSet* list = FcFontList(impl_->config, pattern, objects);
    for (int i = 0; list && i < list->nfont; ++i) {
        // Belongs to `list`, so unlike the prepared patterns in Match it is not destroyed here.
        FcPattern* font = list->fonts[i];
        FcBool outline = FcFalse;
        // Judged from fontconfig's listing alone; unlike in Match, no file is opened.
        if (!IsSfntFormat(GetString(font, FC_FONTFORMAT)) ||
            FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline)
            continue;
        // A face can carry several family names, for instance in different languages, and each one
        // is listed.
        for (int n = 0;; ++n) {
            const std::string name = GetString(font, FC_FAMILY, n);
            if (name.empty()) break;
            names.insert(name);
        }
    }
    if (list) FcFontSetDestroy(list);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return {names.begin(), names.end()};
}
