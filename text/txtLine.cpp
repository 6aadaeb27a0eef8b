/*
 * Lays out a line of text as glyph outlines along a base curve, and draws, measures, picks, kerns,
 * exports and stores it. A line owns words, a word owns characters, and a character may share its
 * outline with others, so scaling and storing check the share count first. Drawing, hit tests, box
 * tests, export and the bounds of a line with words use one walk, which steps a curve walker from
 * glyph centre to glyph centre and hands a callback each glyph's matrix. The line's length repeats
 * the walk's sums, so the two must change together.
 */
#include "txtLine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <tuple>

#include "arArchive.h"
#include "txtBaseCurve.h"
#include "txtBlock.h"
#include "txtFont.h"
#include "txtSupport.h"
#include "vcCadView.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourGroupList.h"
#include "vdContourTransform.h"
#include "vdPolygonBox.h"
#include "vdSpan.h"

AR_IMPLEMENT_SERIAL(txtChar, arObject, 1)
AR_IMPLEMENT_SERIAL(txtWord, arObject, 1)
AR_IMPLEMENT_SERIAL(txtLine, arObject, 1)

namespace {
// Tolerance of the box that centres a new glyph.
constexpr double kCentringTolerance = 0.001;
// Tolerance of the display points that bounds are taken from.
constexpr double kBoundsTolerance = 0.01;
// Drawing and box tests follow the glyphs at a sixth of the pick distance.
constexpr double kPickDivisor = 6.0;
// Probe points measuring a transform's scale: for drawing, and for hit tests.
constexpr gePoint2 kDrawProbe{0.7777, 0.777};
constexpr gePoint2 kHitProbe{0.7071, 0.7071};
// Kerning never shrinks a cell below this share of the advance.
constexpr double kMinCellShare = 0.1;
// A text on a vector is refitted past this share of the vector's length, a
// straight base line lengthened past this share of its own (to 1.1 x the line).
constexpr double kFitShare = 0.999;
constexpr double kExtendShare = 0.99;
constexpr double kExtendFactor = 1.1;
// Tolerances never go below this (drawing units), so a degenerate view or
// transform cannot ask a glyph for millions of points.
constexpr double kMinTolerance = 1e-6;
// Bytes each stored object takes at least (its class tag).
constexpr std::size_t kMinObjectBytes = 2;

gePoint2 Along(const gePoint2& p, const geVector2& n, double h) { return {p.x + h * n.x, p.y + h * n.y}; }

// A glyph's placement: the walker's point, turned to the normal when aligned,
// then mapped by the block transform.
geMatrix3 PlacementMatrix(const txtCurveWalker& w, const txtPlacement& at) {
    const gePoint2 p = w.GetPoint();
    geMatrix3 m = TranslationMatrix2D({p.x, p.y});
    if (at.alignToCurve) {
        // n = (0, 1) gives 90 - 90 = 0 degrees, an upright glyph; n = (-1, 0) gives 180 - 90 = 90,
        // a quarter turn to the left.
        const geVector2 n = w.GetNormal();
        // Counter-clockwise angle from (0, 1) to n.
        const double angle = std::atan2(n.y, n.x) * 180.0 / std::numbers::pi - 90.0;
        // The rotation is the right-hand factor, so it acts first, about the outline's own origin,
        // and the move to the curve follows. Swapped, it would swing the glyph around the
        // drawing's origin.
        m = m * RotationMatrix2D({0.0, 0.0}, angle);
    }
    if (at.transform) m = *at.transform * m;
    return m;
}

// Starts a walker for the line as the placement walk does.
txtCurveWalker StartLineWalker(const txtPlacement& at, double length) {
    // A justification other than 1 or 2 keeps the curve's start and no shift. For a text of length
    // 40, 1 starts 40 before the curve's end and 2 starts 20 before its middle, so the walk can
    // run forward from there.
    int mode = txtCurveWalker::kStart;
    double shift = 0.0;
    if (at.justification == 1) {
        mode = txtCurveWalker::kEnd;
        shift = -length;
    } else if (at.justification == 2) {
        mode = txtCurveWalker::kMiddle;
        shift = -length / 2;
    }
    txtCurveWalker w;
    w.Start(at.curve, -at.lineOffset, mode);
    if (shift != 0.0) w.MoveTo(shift, mode);
    return w;
}

// One placed glyph of the walk.
struct Placed {
    txtChar& character;
    txtWord& word;
    // The matrix is a local of the walk's loop and the walker moves on after the call, so fn must
    // copy what it wants to keep.
    const geMatrix3& matrix;
    const txtCurveWalker& walker;
};

// The placement walk shared by drawing, hit testing, bounds, box tests and
// contour export. fn returns false to stop; the walk returns false then.
template <class Fn>
bool WalkLine(const txtLine& line, const txtPlacement& at, Fn fn) {
    // Without a polyline there is nowhere to put a glyph (and no point to map).
    if (!at.curve || !at.curve->IsUsable()) return true;
    txtCurveWalker w = StartLineWalker(at, line.GetLength());
    bool first = true;
    for (const auto& word : line.Words()) {
        for (const auto& c : word->Characters()) {
            // The first glyph moves in by half its width, so that its ink and not its cell begins
            // at the line's start. Two glyphs of width 6, centre offset 4 and advance 10 get their
            // centres at 3 and 3 + 6 + 4 = 13; the ink ends at 16, which is what GetLength gives.
            w.Advance(first ? c->GetWidth() / 2 : c->GetCentreOffset(), true);
            first = false;
            const geMatrix3 m = PlacementMatrix(w, at);
            if (!fn(Placed{*c, *word, m, w})) return false;
            // The rest of the cell is walked after fn, because fn may read the walker and needs it
            // at this glyph's centre. Extra spacing thus opens the gap after a glyph, which
            // KernCharacter builds on.
            w.Advance(c->GetExtraSpacing() + c->GetAdvance() - c->GetCentreOffset(), true);
        }
    }
    return true;
}

// Each outline contour's display points at tol, mapped by m; fn(points, count).
template <class Fn>
bool ForEachPlacedPolyline(const txtChar& c, const geMatrix3& m, double tol, std::vector<gePoint2>& points,
                           Fn fn) {
    const vdContourGroup* outline = c.GetOutline();
    if (!outline) return true;
    tol = std::max(tol, kMinTolerance);
    for (auto pos = outline->GetHeadPosition(); pos;) {
        const vdContour* contour = vdContourGroup::GetNext(pos);
        if (!contour || contour->IsEmpty()) continue;
        // The contour is broken up before m is applied, so tol counts in the outline's own units.
        // The buffer is filled again for the next contour, so fn may not keep its pointer.
        const int n = contour->Polygonize(points, tol);
        for (int i = 0; i < n; ++i) points[static_cast<std::size_t>(i)] = m * points[static_cast<std::size_t>(i)];
        if (n > 0 && !fn(points.data(), n)) return false;
    }
    return true;
}

// A matrix that scales x and y by positive factors and moves: each mapped
// coordinate grows with its own coordinate alone (the other's term is exactly
// zero), so the smallest and largest mapped values are those of the smallest
// and largest points, and a box maps to the box of the mapped points exactly.
bool IsAxisScaling(const geMatrix3& m) {
    // A glyph turned by a sloping curve fails this test through its rotation terms, a mirrored one
    // through its negative factor; GetBounds then maps their points one by one.
    return m[0].y == 0.0 && m[1].x == 0.0 && m[0].x > 0.0 && m[1].y > 0.0;  // exact: only a true zero drops out
}

// The box of the outline's polygon points at the bounds tolerance, the points
// ForEachPlacedPolyline maps (invalid when there are none).
geBox2 OutlineBox(const vdContourGroup& outline) {
    geBox2 box;
    for (auto pos = outline.GetHeadPosition(); pos;) {
        const vdContour* contour = vdContourGroup::GetNext(pos);
        if (!contour || contour->IsEmpty()) continue;
        geBox2 own;
        // A contour whose polygon fails gives no points there either.
        if (MergePolygonBox(*contour, kBoundsTolerance, own)) box.Merge(own);
    }
    return box;
}

// The outline boxes of one walk: the characters that share an outline measure
// it once.
class OutlineBoxes {
public:
    // The reference points into the vector and holds until the next call, which may move the
    // entries. An address can serve as the key because the characters keep their outlines during
    // the walk.
    const geBox2& Of(const vdContourGroup& outline) {
        for (const auto& [known, box] : boxes_)
            if (known == &outline) return box;
        return boxes_.emplace_back(&outline, OutlineBox(outline)).second;
    }

private:
    std::vector<std::pair<const vdContourGroup*, geBox2>> boxes_;
};

// The view's pick distance in drawing units over six, for drawing and box tests.
double ViewTolerance(const vcCadView* view) {
    // The negated test also catches a scale that is not a number. A pick size of 6 at a scale of 2
    // gives 6 / 2 / 6 = 0.5.
    if (!view || !(view->GetScale() > 0.0)) return kBoundsTolerance;
    return view->GetPickSize() / view->GetScale() / kPickDivisor;
}

// A copy of every outline contour of the character mapped by m; null when a
// copy fails.
std::unique_ptr<vdContourGroup> PlacedCopy(const txtChar& c, const geMatrix3& m) {
    auto group = std::make_unique<vdContourGroup>(true);
    const vdContourGroup* outline = c.GetOutline();
    // A character with no outline gives an empty group, not null, so that callers can tell a blank
    // from a failed copy.
    if (!outline) return group;
    for (auto pos = outline->GetHeadPosition(); pos;) {
        const vdContour* contour = vdContourGroup::GetNext(pos);
        if (!contour || contour->IsEmpty()) continue;
        std::unique_ptr<vdContour> copy = contour->Clone();
        if (!copy || !::Transform(*copy, m)) return nullptr;
        group->AddTail(std::move(copy));
    }
    return group;
}

// Moves every contour of from into to, in order or from the last backwards.
void MoveContours(vdContourGroup& from, vdContourGroup& to, bool reversed) {
    while (vdContour* c = reversed ? from.RemoveTail() : from.RemoveHead()) to.AddTail(c);
}
}  // namespace

// ---- character ------------------------------------------------------------------------

namespace {
// Each thread has its own count. Both constructors below raise it, and nothing lowers it when a
// character is destroyed.
thread_local long long tCharsMade = 0;
}  // namespace

long long txtChar::GetMadeCount() { return tCharsMade; }

// Measures the outline from its polygon points and then centres it. An outline from x = 1 to x = 7
// gives a centre offset of 4 and a width of 6, and is moved to lie from -3 to 3. The offset is
// kept because the walk needs the distance from the cell's origin to the centre. With no outline
// or no points, nothing is measured or moved.
txtChar::txtChar(std::int32_t code, std::string fontDescription, std::unique_ptr<vdContourGroup> outline,
                 double advance)
    : code_(code), fontDescription_(std::move(fontDescription)), advance_(advance), outline_(std::move(outline)) {
    ++tCharsMade;
    ReadDescriptionHeight();
    if (!outline_) return;
    geBox2 box;
    std::vector<gePoint2> points;
    for (auto pos = outline_->GetHeadPosition(); pos;) {
        const vdContour* contour = vdContourGroup::GetNext(pos);
        if (!contour || contour->IsEmpty()) continue;
        const int n = contour->Polygonize(points, kCentringTolerance);
        for (int i = 0; i < n; ++i) box.Merge(points[static_cast<std::size_t>(i)]);
    }
    if (box.IsInvalid()) return;
    centreOffset_ = (box.MinX + box.MaxX) / 2;
    width_ = box.MaxX - box.MinX;
    outline_->Transform(TranslationMatrix2D({-centreOffset_, 0.0}));
}

// Takes an outline that is already centred, together with its measures. Centring it again here
// would shift the glyphs of the other characters that share it.
txtChar::txtChar(std::int32_t code, std::string fontDescription, std::shared_ptr<vdContourGroup> centredOutline,
                 double advance, double centreOffset, double width)
    : code_(code), fontDescription_(std::move(fontDescription)), centreOffset_(centreOffset), width_(width),
      advance_(advance), outline_(std::move(centredOutline)) {
    ++tCharsMade;
    ReadDescriptionHeight();
}

void txtChar::ReadDescriptionHeight() {
    // A font makes its characters one after another with one description: the
    // last one read is kept.
    thread_local std::string lastDescription;
    thread_local double lastHeight = 0.0;
    thread_local bool lastReadable = false, anyRead = false;
    if (!anyRead || fontDescription_ != lastDescription) {
        double ascent, descent;
        // A description that cannot be read is remembered too, so it is not parsed again for each
        // character. GetHeight checks the flag before it uses the height.
        lastReadable = ReadFontDescription(fontDescription_, lastHeight, ascent, descent);
        lastDescription = fontDescription_;
        anyRead = true;
    }
    descriptionReadable_ = lastReadable;
    descriptionHeight_ = lastHeight;
}

txtChar::~txtChar() = default;

// Storing and loading go through the fields in the same order, and that order is the format. A new
// field belongs at the end behind a higher version, as the width and the value after it show.
void txtChar::Serialize(arArchive& ar) {
    constexpr const char* kWhere = "txtChar::Serialize";
    if (ar.IsStoring()) {
        ar << kVersion << code_;
        ar.WriteString(fontDescription_);
        ar << advance_;
        // The archive knows objects by address: a shared outline written by
        // another character would go out as a reference to that one.
        if (outline_ && outline_.use_count() > 1) outline_ = outline_->Clone();
        ar.WriteObject(outline_.get());
        // The closing 1.0 belongs to no member. Loading version 3 or later reads one value there
        // and drops it, so leaving it out would shift whatever follows in the archive.
        ar << centreOffset_ << extraSpacing_ << xScale_ << yScale_ << kerningScale_ << width_ << 1.0;
        return;
    }
    std::int32_t version;
    ar >> version;
    if (version < 1 || version > kVersion) throw arException("txtChar::Serialize - wrong version");
    ar >> code_;
    fontDescription_ = ar.ReadString();
    // The height and its flag are not stored, so they are worked out again as soon as the
    // description is known.
    ReadDescriptionHeight();
    advance_ = txtSupport::ReadValue(ar, kWhere);
    outline_ = ar.ReadObjectAs<vdContourGroup>();
    for (double* v : {&centreOffset_, &extraSpacing_, &xScale_, &yScale_, &kerningScale_})
        *v = txtSupport::ReadValue(ar, kWhere);
    // Version 1 holds no width, so the ink is taken to start at the cell's origin: a centre offset
    // of 3.5 gives a width of 7.
    width_ = version >= 2 ? txtSupport::ReadValue(ar, kWhere) : 2 * centreOffset_;
    if (version >= 3) {
        double ignored;
        ar >> ignored;
    }
    if (outline_) outline_->SetZHeight(0.0);
}

// ---- scaled outlines -----------------------------------------------------------------

struct txtScaledOutlines::Impl {
    // By the outline and the factors' bits (a zero's sign moves points too).
    using Key = std::tuple<const vdContourGroup*, std::uint64_t, std::uint64_t>;
    struct Made {
        std::shared_ptr<vdContourGroup> from;  // kept alive so that its address stays its own
        std::shared_ptr<vdContourGroup> scaled;
    };
    std::map<Key, Made> made;
};

txtScaledOutlines::txtScaledOutlines() : impl_(std::make_unique<Impl>()) {}
txtScaledOutlines::~txtScaledOutlines() = default;

std::shared_ptr<vdContourGroup> txtScaledOutlines::Scaled(const std::shared_ptr<vdContourGroup>& outline, double a,
                                                          double b) {
    if (!outline) return outline;
    const Impl::Key key{outline.get(), std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(b)};
    const auto found = impl_->made.find(key);
    if (found != impl_->made.end()) return found->second.scaled;
    std::shared_ptr<vdContourGroup> scaled = outline->Clone();
    if (!scaled) return outline;  // no copy to be had: the outline stays as it was
    scaled->Transform(ScalingMatrix2D(geVector2{a, b}));
    // The entry keeps the old outline alive and its share count above one. When three characters
    // share it, the third still finds a count of 2 and takes the same scaled copy; otherwise it
    // would change the old outline in place and no longer share with the other two.
    impl_->made.emplace(key, Impl::Made{outline, scaled});
    return scaled;
}

// ---- character: scaling ---------------------------------------------------------------

void txtChar::Scale(double a, double b, double c, double d, double e, txtScaledOutlines* shared) {
    // A space takes its cell from d, a glyph its ink from a and its cell from a * e. With a = 2
    // and e = 1.5, a width of 6 becomes 12, an advance of 10 becomes 30 and a centre offset of 4
    // becomes 12, so the glyph keeps its relative place in the wider cell. The outline lies around
    // x = 0 and stays centred when scaled.
    if (IsSpace()) {
        centreOffset_ *= d;
        width_ *= d;
        advance_ *= d;
        xScale_ *= d;
        yScale_ *= b;
        extraSpacing_ *= c;
    } else {
        width_ *= a;
        xScale_ *= a;
        centreOffset_ *= a * e;
        advance_ *= a * e;
        yScale_ *= b;
        extraSpacing_ *= c;
        kerningScale_ *= c;
    }
    if (!outline_) return;
    // Scaling a shared outline in place would resize the other characters that hold it, and they
    // would scale it again in their own turn.
    if (outline_.use_count() == 1) {
        outline_->Transform(ScalingMatrix2D(geVector2{a, b}));  // its own: changed in place
    } else if (shared) {
        outline_ = shared->Scaled(outline_, a, b);
    } else {
        txtScaledOutlines own;
        outline_ = own.Scaled(outline_, a, b);
    }
}

// An outline with only empty contours counts as none, so GetTop, GetBottom and IsInBox treat such
// a character as a blank.
bool txtChar::HasContours() const {
    if (!outline_) return false;
    for (auto pos = outline_->GetHeadPosition(); pos;) {
        const vdContour* contour = vdContourGroup::GetNext(pos);
        if (contour && !contour->IsEmpty()) return true;
    }
    return false;
}

// Comes from the font description and the height factors so far, not from the ink. The 1.0 for an
// unreadable description does not follow yScale_.
double txtChar::GetHeight() const { return descriptionReadable_ ? descriptionHeight_ * yScale_ : 1.0; }

// A glyph that lies wholly below the baseline gives 0, not a negative top.
double txtChar::GetTop() const {
    if (!HasContours()) return 0.0;
    const geBox2 box = outline_->BoundingBox2D();
    return !box.IsInvalid() && box.MaxY > 0.0 ? box.MaxY : 0.0;
}

// Not held at zero as the top is: a glyph that floats above the baseline gives a positive value.
double txtChar::GetBottom() const {
    if (!HasContours()) return 0.0;
    const geBox2 box = outline_->BoundingBox2D();
    return box.IsInvalid() ? 0.0 : box.MinY;
}

// ---- word -------------------------------------------------------------------------------

txtWord::txtWord() = default;
txtWord::~txtWord() = default;

void txtWord::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersion << static_cast<std::int32_t>(characters_.size());
        for (const auto& c : characters_) ar.WriteObject(c.get());
        return;
    }
    std::int32_t version;
    ar >> version;
    if (version != kVersion) throw arException("txtWord::Serialize - wrong version");
    const std::int32_t count = txtSupport::ReadCount(ar, kMinObjectBytes, "txtWord::Serialize");
    characters_.clear();
    // Null objects are dropped, so a word can come back with fewer characters than the stored
    // count.
    for (std::int32_t i = 0; i < count; ++i)
        if (auto c = ar.ReadObjectAs<txtChar>()) characters_.push_back(std::move(c));
}

// A word holds either spaces alone or no spaces, and its first character decides which; the line's
// splitting into words builds on this. The character is taken by value, so a refused one is
// destroyed here.
bool txtWord::AddChar(std::unique_ptr<txtChar> character) {
    if (!character || !character->GetOutline()) return false;
    if (!characters_.empty() && character->IsSpace() != IsBlank()) return false;
    characters_.push_back(std::move(character));
    return true;
}

bool txtWord::IsBlank() const {
    // all_of is true for an empty range, so without this test TrimBlankWords would remove an empty
    // word as a blank one.
    if (characters_.empty()) return false;
    return std::all_of(characters_.begin(), characters_.end(), [](const auto& c) { return c->IsSpace(); });
}

double txtWord::GetAdvance() const {
    double sum = 0.0;
    for (const auto& c : characters_) sum += c->GetCellAdvance();
    return sum;
}

// An index out of range gives null. GetLength and KernCharacter rely on this when they ask an
// empty word for its last character, at index -1.
txtChar* txtWord::GetChar(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return characters_[static_cast<std::size_t>(index)].get();
}

// ---- line: structure and metrics -----------------------------------------------------------

txtLine::txtLine() = default;

// The owner is a plain back pointer, through which GrowBaseCurve reaches the base curve. Serialize
// neither writes nor restores it.
txtLine::txtLine(txtBlock* owner, double spacing, const txtFont& font)
    : owner_(owner), spacing_(spacing), fontDescription_(font.GetDescription()) {}

txtLine::~txtLine() = default;

void txtLine::Serialize(arArchive& ar) {
    constexpr const char* kWhere = "txtLine::Serialize";
    if (ar.IsStoring()) {
        ar << kVersion << static_cast<std::int32_t>(words_.size());
        for (const auto& w : words_) ar.WriteObject(w.get());
        ar << spacing_;
        ar.WriteString(fontDescription_);
        ar << xScale_ << yScale_ << kerningScale_ << spaceScale_;
        return;
    }
    std::int32_t version;
    ar >> version;
    if (version != kVersion) throw arException("txtLine::Serialize - wrong version");
    const std::int32_t count = txtSupport::ReadCount(ar, kMinObjectBytes, kWhere);
    words_.clear();
    for (std::int32_t i = 0; i < count; ++i)
        if (auto w = ar.ReadObjectAs<txtWord>()) words_.push_back(std::move(w));
    spacing_ = txtSupport::ReadValue(ar, kWhere);
    fontDescription_ = ar.ReadString();
    for (double* v : {&xScale_, &yScale_, &kerningScale_, &spaceScale_}) *v = txtSupport::ReadValue(ar, kWhere);
}

// A new word starts where the text changes between spaces and other characters: a, b, two spaces
// and c make three words. An empty last word takes either kind. A new word joins the line only
// after it has accepted the character, so a refusal adds no word.
bool txtLine::AddChar(std::unique_ptr<txtChar> character) {
    if (!character) return false;
    if (!words_.empty()) {
        txtWord& last = *words_.back();
        if (last.GetCount() == 0 || character->IsSpace() == last.IsBlank()) return last.AddChar(std::move(character));
    }
    auto word = std::make_unique<txtWord>();
    if (!word->AddChar(std::move(character))) return false;
    words_.push_back(std::move(word));
    return true;
}

// Each end is trimmed up to the first word that is not blank, so a line of blanks alone loses all
// its words with either flag. An empty word is not blank and stops the trimming.
void txtLine::TrimBlankWords(bool leading, bool trailing) {
    while (leading && !words_.empty() && words_.front()->IsBlank()) words_.erase(words_.begin());
    while (trailing && !words_.empty() && words_.back()->IsBlank()) words_.pop_back();
}

txtWord* txtLine::GetWord(int index) const {
    if (index < 0 || index >= GetWordCount()) return nullptr;
    return words_[static_cast<std::size_t>(index)].get();
}

int txtLine::GetCharCount() const {
    int n = 0;
    for (const auto& w : words_) n += w->GetCount();
    return n;
}

// A line with no words counts as blank, but a word with no characters does not.
bool txtLine::IsBlank() const {
    return std::all_of(words_.begin(), words_.end(), [](const auto& w) { return w->IsBlank(); });
}

std::string txtLine::GetText() const {
    std::string text;
    for (const auto& w : words_)
        for (const auto& c : w->Characters()) txtSupport::AppendUtf8(text, c->GetCode());
    return text;
}

// Adds up the full cells, then cuts both ends back to the ink. One glyph of width 6, centre offset
// 4 and advance 10 gives 10 + (3 - 4) - (10 - 7) = 6, its own width. The last cell's extra spacing
// drops out again, so kerning after the last glyph does not lengthen the line.
double txtLine::GetLength() const {
    if (words_.empty()) return 0.0;
    double sum = 0.0;
    for (const auto& w : words_) sum += w->GetAdvance();
    if (const txtChar* first = words_.front()->GetChar(0))
        sum += first->GetWidth() / 2 - first->GetCentreOffset();
    if (const txtChar* last = words_.back()->GetChar(words_.back()->GetCount() - 1))
        sum -= last->GetCellAdvance() - (last->GetWidth() / 2 + last->GetCentreOffset());
    return sum;
}

double txtLine::GetSpaceLength() const {
    double sum = 0.0;
    for (const auto& w : words_)
        if (w->IsBlank()) sum += w->GetAdvance();
    return sum;
}

double txtLine::GetNominalHeight() const {
    double height, ascent, descent;
    if (!ReadFontDescription(fontDescription_, height, ascent, descent)) return 1.0;
    const double h = height * yScale_;
    return h == 0.0 ? 1.0 : h;  // exact: an unreadable or zero height
}

double txtLine::GetHeight() const {
    double h = 0.0;
    for (const auto& w : words_)
        for (const auto& c : w->Characters()) h = std::max(h, c->GetHeight());
    if (h == 0.0) h = GetNominalHeight();  // exact: no character gave a height
    return h == 0.0 ? 1.0 : h;
}

// The fallback gives FindKernCell cells with a height even in a line of spaces.
double txtLine::GetMaxTop() const {
    double top = 0.0;
    for (const auto& w : words_)
        for (const auto& c : w->Characters()) top = std::max(top, c->GetTop());
    return top == 0.0 ? GetHeight() : top;  // exact: no glyph rose above the baseline
}

// Both values start at zero, so the extent includes the baseline. A line with no words gives 0 to
// GetHeight, and the false result says that nothing was measured.
bool txtLine::GetVerticalExtent(double& bottom, double& top) const {
    bottom = 0.0;
    top = 0.0;
    if (words_.empty()) {
        top = GetHeight();
        return false;
    }
    for (const auto& w : words_)
        for (const auto& c : w->Characters()) {
            bottom = std::min(bottom, c->GetBottom());
            top = std::max(top, c->GetTop());
        }
    return true;
}

// ---- line: edits -----------------------------------------------------------------------------

void txtLine::Scale(double widthScale, double heightScale, double kerningScale, double spaceScale,
                    double letterScale, txtScaledOutlines* shared) {
    // The factors multiply the earlier ones, so two calls with 2 leave 4.
    xScale_ *= widthScale;
    yScale_ *= heightScale;
    kerningScale_ *= kerningScale;
    spaceScale_ *= spaceScale;
    // One cache for the whole line lets characters that share an outline go on sharing after the
    // scaling. A caller that scales several lines can pass its own cache to keep the sharing
    // across them.
    txtScaledOutlines own;
    if (!shared) shared = &own;
    for (const auto& w : words_)
        for (const auto& c : w->Characters())
            c->Scale(widthScale, heightScale, kerningScale, spaceScale, letterScale, shared);
}

// The amount is a length added to each character, not a share of its advance like the step in
// KernCharacter.
void txtLine::AddSpacing(double amount) {
    for (const auto& w : words_)
        for (const auto& c : w->Characters()) c->SetExtraSpacing(c->GetExtraSpacing() + amount);
}

bool txtLine::KernCharacter(const txtKernTarget& target, bool decrease, double step) {
    txtChar* c = target.character;
    txtWord* word = target.word;
    if (!c || !word) return false;
    // The gap to the left of a glyph is the extra spacing of the character before it, so a hit on
    // the left half edits that one. In a blank word either half edits the space that was hit.
    if (target.leftHalf && !word->IsBlank()) {
        const auto& chars = word->Characters();
        const auto it = std::find_if(chars.begin(), chars.end(), [c](const auto& p) { return p.get() == c; });
        if (it == chars.end()) return false;
        if (it != chars.begin()) {
            c = std::prev(it)->get();
        } else {
            const auto w = std::find_if(words_.begin(), words_.end(), [word](const auto& p) { return p.get() == word; });
            // The first character of the line has none before it, so its left half cannot be
            // kerned and nothing changes.
            if (w == words_.end() || w == words_.begin()) return false;
            const txtWord& previous = **std::prev(w);
            c = previous.GetChar(previous.GetCount() - 1);
            if (!c) return false;
        }
    }
    const double b = c->GetAdvance();
    // The step is a share of the advance: 0.05 on an advance of 10 moves the gap by 0.5. Repeated
    // decreases stop at a spacing of -0.9 x 10 = -9, which leaves a cell of 1.
    const double spacing = c->GetExtraSpacing() + (decrease ? -step : step) * b;
    // The cell advance b + spacing never drops below a tenth of b.
    c->SetExtraSpacing(std::max(spacing, (kMinCellShare - 1.0) * b));
    // Closing a gap does not lengthen the text, so the curve is looked at only after an increase.
    if (!decrease) GrowBaseCurve();
    return true;
}

// Measures the text as it is now, so it has to run after the new spacing is set. On a vector the
// text is refitted; a straight base line is lengthened instead.
void txtLine::GrowBaseCurve() {
    if (!owner_ || !owner_->GetBaseCurve()) return;
    const double length = GetLength();
    const double curve = owner_->GetBaseCurve()->GetLength();
    if (owner_->IsOnCurve()) {
        if (length > kFitShare * curve) owner_->FitToCurve(1.0);
    } else if (length > kExtendShare * curve) {
        owner_->ExtendBaseLine(kExtendFactor * length);
    }
}

// ---- line: walks -------------------------------------------------------------------------------

gePoint2 txtLine::GetStartPoint(const txtPlacement& at) const {
    // This is the curve's start at the line's offset, wherever the text lies on it. Neither this
    // method nor the next two apply at.transform.
    txtCurveWalker w;
    w.Start(at.curve, -at.lineOffset, txtCurveWalker::kStart);
    return w.GetPoint();
}

gePoint2 txtLine::GetEndPoint(const txtPlacement& at) const {
    txtCurveWalker w;
    w.Start(at.curve, -at.lineOffset, txtCurveWalker::kEnd);
    return w.GetPoint();
}

gePoint2 txtLine::GetAnchorPoint(const txtPlacement& at) const {
    const int mode = at.justification == 1   ? txtCurveWalker::kEnd
                     : at.justification == 2 ? txtCurveWalker::kMiddle
                                             : txtCurveWalker::kStart;
    txtCurveWalker w;
    w.Start(at.curve, -at.lineOffset, mode);
    return w.GetPoint();
}

void txtLine::Draw(vcCadView* view, const txtPlacement& at, bool xorMode) const {
    if (!view) return;
    double tol = ViewTolerance(view);
    if (at.transform) {
        // Outlines are broken into points before the transform enlarges them, so the tolerance is
        // divided by its scale: 0.5 under a fourfold scale becomes 0.125. A scale that is zero,
        // infinite or not a number leaves it alone.
        const double s = txtSupport::ProbeScale(*at.transform, kDrawProbe);
        if (s > 0.0 && std::isfinite(s)) tol /= s;
    }
    std::vector<gePoint2> points;
    WalkLine(*this, at, [&](const Placed& p) {
        return ForEachPlacedPolyline(p.character, p.matrix, tol, points, [&](const gePoint2* pts, int n) {
            if (n >= 2) view->DrawPolyline(pts, n, xorMode);
            return true;
        });
    });
}

bool txtLine::HitTest(vcHitTestRequest& request, const txtPlacement& at) {
    // The cursor is taken back into each glyph's own coordinates, so no outline has to be placed.
    // The first match in text order ends the walk, even when a later glyph lies nearer.
    const bool nodes = (request.mode & vcHitMode::kNodes) != 0;
    const bool spans = (request.mode & vcHitMode::kSpans) != 0;
    bool hit = false;
    WalkLine(*this, at, [&](const Placed& p) {
        const vdContourGroup* outline = p.character.GetOutline();
        geMatrix3 inverse;
        // Returning true here passes over this glyph and lets the walk go on to the next.
        if (!outline || !txtSupport::InvertMatrix(p.matrix, inverse)) return true;
        const double s = txtSupport::ProbeScale(p.matrix, kHitProbe);
        if (!(s > 0.0)) return true;
        const gePoint2 point = inverse * request.cursor;
        // With a scale of 1.5, a tolerance of 3 becomes 2 and squared distances are compared with
        // 4. The test is strict, so a distance equal to the tolerance misses.
        const double tol = request.tolerance / s;
        const double tolSq = tol * tol;
        for (auto pos = outline->GetHeadPosition(); pos;) {
            const vdContour* contour = vdContourGroup::GetNext(pos);
            if (!contour) continue;
            int index = 0;
            // GetNext moves sp on at the top of the body, while index counts up only after it, so
            // index is the number of the span in hand even after a continue.
            for (auto sp = contour->GetHeadPosition(); sp; ++index) {
                const vdSpan* span = contour->GetNext(sp);
                int kind = 0;
                double distSq = 0.0, parameter = 0.0;
                gePoint2 closest;
                if (nodes) {
                    const gePoint2 a = span->StartPoint2D(), b = span->EndPoint2D();
                    const double da = (a.x - point.x) * (a.x - point.x) + (a.y - point.y) * (a.y - point.y);
                    const double db = (b.x - point.x) * (b.x - point.x) + (b.y - point.y) * (b.y - point.y);
                    // Kind 1 is an end point of a span, with parameter 0 for its start and 1 for
                    // its end; at equal distances the start wins.
                    kind = 1;
                    distSq = db < da ? db : da;
                    parameter = db < da ? 1.0 : 0.0;
                    closest = db < da ? b : a;
                }
                // End points go first: the span itself is measured only when neither end is near
                // enough. Otherwise a hit at an end could be reported as a hit on the span.
                if (spans && (!nodes || !(distSq < tolSq))) {
                    kind = 2;
                    distSq = span->ClosestDistSq(point, &parameter, &closest, tol / 10.0);
                }
                if (kind == 0 || !(distSq < tolSq)) continue;
                auto info = std::make_unique<txtCursorHitInfo>(kind, p.matrix * closest, request.cursor);
                // The hit holds plain pointers into this line, so it is usable only while these
                // objects live.
                info->character = &p.character;
                info->word = &p.word;
                info->line = this;
                info->contour = contour;
                info->parameter = parameter;
                info->span = index;
                info->placement = p.matrix;
                request.SetHit(std::move(info));
                hit = true;
                return false;
            }
        }
        return true;
    });
    return hit;
}

bool txtLine::IsInBox(const geBox2& box, bool touching, vcCadView* view, const txtPlacement& at) const {
    const double tol = ViewTolerance(view);
    std::vector<gePoint2> points;
    // Touching needs one glyph that passes and stops there; the other mode needs each glyph to
    // pass and stops at the first that fails. anyPassed makes a line without glyphs fail in both
    // modes.
    bool anyPassed = false, failed = false;
    WalkLine(*this, at, [&](const Placed& p) {
        bool passes;
        if (!p.character.HasContours()) {
            // A blank has no points, so its place on the curve stands for it. The walker knows
            // nothing of the block transform, which has to be applied here.
            gePoint2 q = p.walker.GetPoint();
            if (at.transform) q = *at.transform * q;
            passes = box.IsInsideOrOn(q, 0.0);
        } else {
            // Touching starts from false and looks for a point inside; containment starts from
            // true and looks for one outside. The two returns below set the result and, being
            // false, also stop the loop over the contours.
            bool inside = !touching;
            ForEachPlacedPolyline(p.character, p.matrix, tol, points, [&](const gePoint2* pts, int n) {
                for (int i = 0; i < n; ++i) {
                    const bool in = box.IsInsideOrOn(pts[i], 0.0);
                    if (touching && in) return !(inside = true);
                    if (!touching && !in) return inside = false;
                }
                return true;
            });
            passes = inside;
        }
        if (passes) anyPassed = true;
        if (touching && passes) return false;
        if (!touching && !passes) return !(failed = true);
        return true;
    });
    return anyPassed && !failed;
}

geBox2 txtLine::GetBounds(const txtPlacement& at) const {
    geBox2 box;
    // An empty line still has a place and a height: its box spans the anchor point and a point one
    // line height along the normal.
    if (words_.empty()) {
        txtCurveWalker w;
        const int mode = at.justification == 1   ? txtCurveWalker::kEnd
                         : at.justification == 2 ? txtCurveWalker::kMiddle
                                                 : txtCurveWalker::kStart;
        w.Start(at.curve, -at.lineOffset, mode);
        gePoint2 a = w.GetPoint();
        if (a.IsInvalid()) return box;
        gePoint2 b = Along(a, w.GetNormal(), GetHeight());
        if (at.transform) a = *at.transform * a, b = *at.transform * b;
        box.Merge(a);
        box.Merge(b);
        return box;
    }
    std::vector<gePoint2> points;
    OutlineBoxes outlines;
    WalkLine(*this, at, [&](const Placed& p) {
        // With a factor of 2 and a move of 5, an outline from -3 to 3 gives -1 to 11 from its two
        // corners alone. Under a rotation the corners of the box could reach beyond the ink, so
        // such glyphs map their points.
        if (IsAxisScaling(p.matrix)) {
            // The mapped box of the points is the mapped box of their box.
            if (const vdContourGroup* outline = p.character.GetOutline()) {
                const geBox2& own = outlines.Of(*outline);
                if (!own.IsInvalid()) {
                    box.Merge(p.matrix * own.Min());
                    box.Merge(p.matrix * own.Max());
                }
            }
            return true;
        }
        return ForEachPlacedPolyline(p.character, p.matrix, kBoundsTolerance, points, [&](const gePoint2* pts, int n) {
            for (int i = 0; i < n; ++i) box.Merge(pts[i]);
            return true;
        });
    });
    return box;
}

bool txtLine::AddContours(vdContourGroup& group, const txtPlacement& at, bool reversed) const {
    // The copies gather in a group of their own, so a failure halfway leaves the caller's group
    // untouched.
    vdContourGroup placed(true);
    const bool ok = WalkLine(*this, at, [&](const Placed& p) {
        std::unique_ptr<vdContourGroup> copy = PlacedCopy(p.character, p.matrix);
        if (!copy) return false;
        placed.AppendGroup(std::move(copy));
        return true;
    });
    if (!ok) return false;
    MoveContours(placed, group, reversed);
    return true;
}

bool txtLine::GetCharacterGroups(vdContourGroupList& list, const txtPlacement& at, bool reversed) const {
    std::vector<std::unique_ptr<vdContourGroup>> groups;
    const bool ok = WalkLine(*this, at, [&](const Placed& p) {
        std::unique_ptr<vdContourGroup> copy = PlacedCopy(p.character, p.matrix);
        if (!copy) return false;
        // Blanks add no group, so positions in the list need not match character indices.
        if (!copy->IsEmpty()) groups.push_back(std::move(copy));
        return true;
    });
    if (!ok) return false;
    // Only the order of the characters turns round; the contours inside each group keep theirs,
    // whereas AddContours reverses the whole run.
    if (reversed) std::reverse(groups.begin(), groups.end());
    for (auto& g : groups) list.AddTail(std::move(g));
    return true;
}

// Takes the first cell in text order that holds the point, and writes target only then.
// at.transform is not applied, so the point has to be in the curve's coordinates.
bool txtLine::FindKernCell(const gePoint2& point, const txtPlacement& at, txtKernTarget& target) {
    if (!at.curve || !at.curve->IsUsable()) return false;
    const double h = GetMaxTop();
    txtCurveWalker w = StartLineWalker(at, GetLength());
    for (const auto& word : words_) {
        for (const auto& c : word->Characters()) {
            const gePoint2 o = w.GetPoint();
            const geVector2 no = w.GetNormal();
            // A copy goes to the centre while w moves by whole cells; moving w itself would put
            // the next cell's origin in the wrong place.
            txtCurveWalker wc = w;
            wc.Advance(c->GetCentreOffset(), true);
            const gePoint2 centre = wc.GetPoint();
            const geVector2 nc = wc.GetNormal();
            w.Advance(c->GetCellAdvance(), true);
            const gePoint2 e = w.GetPoint();
            const geVector2 ne = w.GetNormal();
            // Six corners let the cell follow a bend: the base runs through its start, centre and
            // end, and each has a top at h along its own normal. The corners go round in order,
            // and % 6 joins the last to the first.
            const gePoint2 cell[6] = {o, centre, e, Along(e, ne, h), Along(centre, nc, h), Along(o, no, h)};
            bool inside = false;
            for (int i = 0; i < 6; ++i) ToggleRayCrossing(point, cell[i], cell[(i + 1) % 6], inside);
            if (!inside) continue;
            const gePoint2 top = cell[4];
            // Positive when the point lies left of the line from the centre to its top. With the
            // centre at (5, 0), the top at (5, 10) and the point at (3, 4) it is 0 x 4 - 10 x (3 -
            // 5) = 20.
            const double cross =
                (top.x - centre.x) * (point.y - centre.y) - (top.y - centre.y) * (point.x - centre.x);
            target.character = c.get();
            target.word = word.get();
            target.line = this;
            target.leftHalf = cross > 0.0;
            target.kind = word->IsBlank() ? txtKernTarget::kSpaceWord : txtKernTarget::kCharacter;
            return true;
        }
    }
    return false;
}

// ---- position ------------------------------------------------------------------------------------

bool txtPosition::First(const txtBlock& block) {
    for (int i = 0; i < block.GetLineCount(); ++i) {
        const txtLine* l = block.GetLine(i);
        if (l->GetWordCount() == 0) continue;
        if (l->GetWord(0)->GetCount() == 0) break;
        line = i, word = 0, character = 0;
        return true;
    }
    Reset();
    return false;
}

// When no character follows, the position stays on the last one and the result is false. Start
// with First, then call this until it fails.
bool txtPosition::Next(const txtBlock& block) {
    if (IsInvalid()) return false;
    const txtLine* l = block.GetLine(line);
    if (!l) return false;
    const txtWord* w = l->GetWord(word);
    if (!w) return false;
    if (character + 1 < w->GetCount()) {
        ++character;
        return true;
    }
    for (int nw = word + 1; nw < l->GetWordCount(); ++nw)
        if (l->GetWord(nw)->GetCount() > 0) {
            word = nw, character = 0;
            return true;
        }
    for (int nl = line + 1; nl < block.GetLineCount(); ++nl) {
        const txtLine* next = block.GetLine(nl);
        if (next->GetWordCount() == 0 || next->GetWord(0)->GetCount() == 0) continue;
        line = nl, word = 0, character = 0;
        return true;
    }
    return false;
}

// Indices can outlive an edit of the block, so a line, word or character that is no longer there
// gives null.
txtChar* txtPosition::GetChar(const txtBlock& block) const {
    if (IsInvalid()) return nullptr;
    const txtLine* l = block.GetLine(line);
    const txtWord* w = l ? l->GetWord(word) : nullptr;
    return w ? w->GetChar(character) : nullptr;
}

// Indices are stored, not pointers, so a loaded position has meaning only with the block it was
// taken from.
void txtPosition::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersion << line << word << character;
        return;
    }
    std::int32_t version;
    ar >> version;
    if (version != kVersion) throw arException("txtPosition::Serialize - wrong version");
    ar >> line >> word >> character;
}
