/*
 * Builds, edits, stores and copies text whose lines share one base curve. PlacementOf gathers the
 * curve, line offset, justification and transform into one value, and drawing, hit tests, bounds
 * and contour export hand it to the lines, which do the detailed work. A usable base curve has to
 * be in place before the first line can be added, and lines and arc are told their owning block
 * when they are attached or read back. Layout edits change the lines or the curve first and
 * refresh the cached bounds last. Copies travel through the stored form, so a field left out of
 * Serialize would also be missing from a clone.
 */
#include "txtBlock.h"

#include <algorithm>
#include <cmath>

#include "arArchive.h"
#include "txtArcText.h"
#include "txtBaseCurve.h"
#include "txtFont.h"
#include "txtLayoutSettings.h"
#include "utParameterList.h"
#include "txtSupport.h"
#include "vcCadObjectList.h"
#include "vcCadView.h"
#include "vcHitTest.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourGroupList.h"

AR_IMPLEMENT_SERIAL(txtBlock, vcCadObject, 1)

namespace {
// Bytes each stored object takes at least (its class tag).
constexpr std::size_t kMinObjectBytes = 2;
// A stored inverse is kept when transform x inverse is this close to the identity.
constexpr double kInverseCheck = 1e-9;
// FitToCurve: the fraction's range, and the margin left at the curve's end.
constexpr double kMinFitFraction = 0.01;
constexpr double kFitMargin = 1.01;

// Nine values go out row by row, x, y, z within a row, which is the order ReadMatrix depends on.
void WriteMatrix(arArchive& ar, const geMatrix3& m) {
    for (int i = 0; i < 3; ++i) ar << m[i].x << m[i].y << m[i].z;
}

geMatrix3 ReadMatrix(arArchive& ar) {
    geMatrix3 m;
    for (int i = 0; i < 3; ++i) {
        // Each value gets its own local because C++ does not fix the order in which call arguments
        // are evaluated. Reading inside the Set call could swap x, y and z.
        const double x = txtSupport::ReadValue(ar, "txtBlock::Serialize");
        const double y = txtSupport::ReadValue(ar, "txtBlock::Serialize");
        const double z = txtSupport::ReadValue(ar, "txtBlock::Serialize");
        m[i].Set(x, y, z);
    }
    return m;
}
}  // namespace

txtBlock::txtBlock() = default;

// Leaves the block without curve and lines when the start or end point is not sane, so a caller
// can tell by the line count. With start (10, 5) and direction (1, 0) the base line runs to (3010,
// 5).
txtBlock::txtBlock(std::string_view text, txtFont& font, double x, double y, const geVector2& direction,
                   bool vertical)
    : vertical_(vertical) {
    const gePoint2 start{x, y};
    const gePoint2 end{x + kBaseLineLength * direction.x, y + kBaseLineLength * direction.y};
    if (!txtSupport::IsSane(x) || !txtSupport::IsSane(y) || !txtSupport::IsSane(end.x) || !txtSupport::IsSane(end.y))
        return;
    auto curve = std::make_unique<txtBaseCurve>(start, end);
    if (!curve->GetContour()) return;
    baseCurve_ = std::move(curve);
    // Empty text still gets one empty line, so the font has somewhere to live and characters can
    // be added later.
    if (text.empty()) {
        AddFirstLine(font);
        return;
    }
    // Each pass consumes one line and hands back the remainder as a view into the caller's text,
    // so nothing is copied. The loop ends when nothing follows a break or a character fails.
    for (std::optional<std::string_view> rest = text; rest;) rest = AddTextLine(*rest, font);
}

// The line is copied by writing it to memory and reading it back. If that fails the block stays
// empty, with no curve and no lines. The source's curve attachment is not taken over: onCurve_ and
// the source curve id keep their defaults.
txtBlock::txtBlock(const txtBlock& source, const txtLine& line) {
    std::unique_ptr<txtLine> copy;
    try {
        std::vector<std::uint8_t> bytes;
        {
            // The inner scope ends the writer before the reader takes a span over the bytes,
            // because a vector that grew afterwards would leave that span dangling.
            arArchive writer(bytes);
            writer.WriteObject(&line);
        }
        arArchive reader{std::span<const std::uint8_t>(bytes)};
        copy = reader.ReadObjectAs<txtLine>();
    } catch (const arException&) {
        return;
    }
    if (!copy) return;
    if (source.baseCurve_) baseCurve_ = std::make_unique<txtBaseCurve>(source.baseCurve_->GetContour());
    hasTransform_ = source.hasTransform_;
    transform_ = source.transform_;
    inverseTransform_ = source.inverseTransform_;
    inverseValid_ = source.inverseValid_;
    justification_ = source.justification_;
    alignToCurve_ = source.alignToCurve_;
    vertical_ = source.vertical_;
    // The arc is built anew with this block as owner, since it must not refer back to the source.
    if (source.arcText_) arcText_ = std::make_unique<txtArcText>(this, *source.arcText_);
    AppendLine(std::move(copy));

    // The line keeps its place: its baseline in the source becomes the new
    // block's first baseline. Moving by the difference of the two start points
    // (rather than only for a positive spacing) also keeps a first line that sat
    // off an attached vector, whose offset the new block no longer applies.
    txtLine& own = *lines_.front();
    const gePoint2 was = line.GetStartPoint(source.PlacementOf(&line));
    own.SetSpacing(0.0);
    const gePoint2 now = own.GetStartPoint(PlacementOf(&own));
    if (baseCurve_ && !was.IsInvalid() && !now.IsInvalid() && !(was == now))  // exact: already in place
        baseCurve_->Transform(TranslationMatrix2D({was.x - now.x, was.y - now.y}));

    // A block made from layout settings keeps them, so the line alone can be
    // made again: standing at its own anchor, at its own height, with its words.
    if (HasTextLayoutSettings(&source)) {
        utParameterList stored;
        stored.CopyFrom(source.GetParameterList());
        txtLayoutSettings settings;
        std::string text;
        // The text read here belongs to the whole source block and is dropped. The line's own
        // words are written back below.
        ReadTextLayoutSettings(settings, stored, &text);
        settings.autoLayout = false;
        settings.anchor = own.GetAnchorPoint(PlacementOf(&own));
        settings.height = own.GetNominalHeight();
        WriteTextLayoutSettings(settings, this, own.GetText());
    }
    InvalidateBounds();
}

txtBlock::~txtBlock() = default;

// ---- stored form --------------------------------------------------------------------------

void txtBlock::Serialize(arArchive& ar) {
    // The base record comes first, and the reading half below must take the fields in exactly the
    // order the writing half puts them out. A new field goes at the end, under a higher kVersion,
    // with its own version test and default.
    vcCadObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion << static_cast<std::int32_t>(lines_.size());
        for (const auto& l : lines_) ar.WriteObject(l.get());
        ar.Write(sourceCurveId_.bytes, sizeof sourceCurveId_.bytes);
        ar << sourceCurveModCount_;
        ar.WriteObject(baseCurve_.get());
        ar << justification_ << alignToCurve_ << hasTransform_;
        WriteMatrix(ar, transform_);
        WriteMatrix(ar, inverseValid_ ? inverseTransform_ : IdentityMatrix2D());
        ar.WriteObject(arcText_.get());
        ar << vertical_ << onCurve_ << curvePosition_;
        return;
    }
    std::int32_t version;
    ar >> version;
    if (version < 1 || version > kVersion) throw arException("txtBlock::Serialize - wrong version");
    const std::int32_t count = txtSupport::ReadCount(ar, kMinObjectBytes, "txtBlock::Serialize");
    lines_.clear();
    // A stored null line is skipped, so the block can end up with fewer lines than the count says.
    // AppendLine may therefore rely on getting a real line.
    for (std::int32_t i = 0; i < count; ++i)
        if (auto line = ar.ReadObjectAs<txtLine>()) AppendLine(std::move(line));
    ar.Read(sourceCurveId_.bytes, sizeof sourceCurveId_.bytes);
    ar >> sourceCurveModCount_;
    baseCurve_ = ar.ReadObjectAs<txtBaseCurve>();
    ar >> justification_ >> alignToCurve_ >> hasTransform_;
    ReadTransformPair(ar);
    arcText_ = ar.ReadObjectAs<txtArcText>();
    // The owner is not part of the arc's stored form as used here, so it is set again after
    // reading.
    if (arcText_) arcText_->SetOwner(this);
    // Older records end before these fields, so the defaults are set first and overwritten only
    // when the version has them. A version 2 record, for instance, supplies vertical_ and leaves
    // the other two at their defaults.
    vertical_ = false;
    onCurve_ = false;
    curvePosition_ = 0;
    if (version >= 2) ar >> vertical_;
    if (version >= 3) ar >> onCurve_;
    if (version >= 4) ar >> curvePosition_;
    InvalidateBounds();
}

// Handles a collapsed transform without a stored flag. Its inverse was written as the identity, so
// the product is the transform itself and fails the test; the inversion is then tried again, fails
// too, and inverseValid_ ends up false as before saving.
void txtBlock::ReadTransformPair(arArchive& ar) {
    transform_ = ReadMatrix(ar);
    const geMatrix3 stored = ReadMatrix(ar);
    if ((transform_ * stored).IsIdentity(kInverseCheck)) {
        inverseTransform_ = stored;
        inverseValid_ = true;
        return;
    }
    inverseValid_ = txtSupport::InvertMatrix(transform_, inverseTransform_);
    if (!inverseValid_) inverseTransform_ = IdentityMatrix2D();
}

// Transform and inverse are changed together here. When there is no inverse, inverseTransform_ is
// the identity and inverseValid_ is false, so code has to test the flag before using the matrix.
void txtBlock::SetTransformPair(const geMatrix3& transform) {
    transform_ = transform;
    inverseValid_ = txtSupport::InvertMatrix(transform_, inverseTransform_);
    if (!inverseValid_) inverseTransform_ = IdentityMatrix2D();
}

// ---- structure ----------------------------------------------------------------------------

void txtBlock::AppendLine(std::unique_ptr<txtLine> line) {
    line->SetOwner(this);
    lines_.push_back(std::move(line));
}

bool txtBlock::HasUsableCurve() const {
    // The test runs on a temporary curve built from the contour, so asking the question leaves
    // baseCurve_ as it is.
    if (!baseCurve_ || !baseCurve_->GetContour()) return false;
    return txtBaseCurve(baseCurve_->GetContour()).IsUsable();
}

bool txtBlock::AddFirstLine(const txtFont& font) {
    if (!HasUsableCurve()) return false;
    AppendLine(std::make_unique<txtLine>(this, 0.0, font));
    return true;
}

// The first line starts with spacing 0; later ones get 1.5 text heights, so a font of height 10
// gives 15. Returns null only when the block has no lines and no usable curve.
txtLine* txtBlock::AddLine(const txtFont& font) {
    if (lines_.empty()) return AddFirstLine(font) ? lines_.back().get() : nullptr;
    AppendLine(std::make_unique<txtLine>(this, kLineSpacing * font.GetTextHeight(), font));
    return lines_.back().get();
}

// For "ab\r\ncd" the loop stops at index 2, the pair moves pos to 4 and "cd" is returned. A break
// at the very end, as in "ab\n", returns nothing, so it adds no empty last line, while "a\n\nb"
// does give an empty line in the middle.
std::optional<std::string_view> txtBlock::AddTextLine(std::string_view text, txtFont& font) {
    txtLine* line = AddLine(font);
    if (!line) return std::nullopt;
    std::size_t pos = 0;
    bool stopped = false;
    txtChar* previous = nullptr;
    while (pos < text.size() && text[pos] != '\0' && text[pos] != '\n' && text[pos] != '\r') {
        const std::int32_t code = txtSupport::DecodeUtf8(text, pos);
        std::unique_ptr<txtChar> c = font.GetChar(code, previous);
        // The raw pointer is taken before the move, which empties c. It is needed in the next
        // round, where GetChar receives the previous character.
        txtChar* made = c.get();
        if (!c || !c->GetOutline() || !line->AddChar(std::move(c))) {
            stopped = true;
            break;
        }
        previous = made;
    }
    // Trimming comes before the checks below, so a line that was cut short by a failed character
    // is trimmed as well.
    line->TrimBlankWords(true, true);
    if (stopped || pos >= text.size() || text[pos] == '\0') return std::nullopt;
    pos += text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
    if (pos >= text.size()) return std::nullopt;
    return text.substr(pos);
}

txtLine* txtBlock::GetLine(int index) const {
    if (index < 0 || index >= GetLineCount()) return nullptr;
    return lines_[static_cast<std::size_t>(index)].get();
}

// Gives 0 for a block without lines, which FitToCurve then refuses.
double txtBlock::GetMaxLineLength() const {
    double longest = 0.0;
    for (const auto& l : lines_) longest = std::max(longest, l->GetLength());
    return longest;
}

// With no arc and spacings 0, 15 and 15, the third line gets 0 + 15 + 15 = 30, or -30 in a
// vertical block. The first line's own spacing counts only when the text is on a curve; otherwise
// it is ignored.
double txtBlock::LineOffset(const txtLine* line) const {
    double offset = 0.0;
    if (onCurve_)
        offset = lines_.empty() ? 0.0 : lines_.front()->GetSpacing();
    else if (arcText_)
        offset = arcText_->GetFirstLineDrop();
    if (line && !lines_.empty() && line != lines_.front().get()) {
        const auto it = std::find_if(lines_.begin(), lines_.end(), [line](const auto& l) { return l.get() == line; });
        // The inner call has already applied the vertical sign, so its result is returned directly
        // and not negated twice.
        if (it == lines_.end()) return LineOffset(nullptr);  // not one of ours: the first line's
        for (auto i = lines_.begin() + 1; i != it + 1; ++i) offset += (*i)->GetSpacing();
    }
    return vertical_ ? -offset : offset;
}

// The result borrows the base curve and the transform by pointer. It must be used while both still
// exist, and made again after the curve, spacing or justification changes.
txtPlacement txtBlock::PlacementOf(const txtLine* line) const {
    txtPlacement at;
    at.curve = baseCurve_.get();
    at.lineOffset = LineOffset(line);
    at.justification = justification_;
    at.alignToCurve = alignToCurve_ != 0;
    at.transform = hasTransform_ ? &transform_ : nullptr;
    return at;
}

// A block without lines counts as blank too, since all_of is true for an empty range.
bool txtBlock::IsBlank() const {
    return std::all_of(lines_.begin(), lines_.end(), [](const auto& l) { return l->IsBlank(); });
}

void txtBlock::SetBaseCurve(std::unique_ptr<txtBaseCurve> curve) {
    if (!curve || curve == baseCurve_ || !curve->GetContour()) return;
    baseCurve_ = std::move(curve);
    UpdateCachedBounds();
}

// Leaves the cached bounds alone, unlike SetBaseCurve, so the caller refreshes them when its move
// is done.
void txtBlock::TransformBaseCurve(const geMatrix3& matrix) {
    if (baseCurve_) baseCurve_->Transform(matrix);
}

// An existing arc is kept and reported as success. A new one that failed to build is discarded, so
// arcText_ never receives a failed arc here.
bool txtBlock::CreateArcText() {
    if (!arcText_) {
        auto arc = std::make_unique<txtArcText>(this);
        if (!arc->IsFailed()) arcText_ = std::move(arc);
    }
    return HasArcText();
}

// ---- layout edits -------------------------------------------------------------------------

bool txtBlock::SetJustification(std::int32_t value) {
    if (lines_.empty() || IsBlank()) return false;
    // Vertical text accepts only justification 0. Another value is replaced, and the call still
    // succeeds.
    justification_ = vertical_ ? 0 : value;
    UpdateCachedBounds();
    return true;
}

bool txtBlock::SetAlignToCurve(bool value) {
    if (lines_.empty() || IsBlank()) return false;
    alignToCurve_ = value ? 1 : 0;
    UpdateCachedBounds();
    return true;
}

// Runs after the lines are scaled and before the bounds are refreshed, because the bounds depend
// on the arc's first-line drop and its handles.
void txtBlock::LinesScaled() {
    if (arcText_) arcText_->RefreshHeight();
}

bool txtBlock::ScaleLines(double spaceScale, double kerningScale, double widthScale, double letterScale,
                          bool growBaseLine) {
    // All factors are checked before the first line is touched, so a refused call changes nothing.
    // Note that Scale takes them in a different order from this method.
    for (const double f : {spaceScale, kerningScale, widthScale, letterScale})
        if (!txtSupport::IsSane(f)) return false;
    txtScaledOutlines shared;
    for (const auto& l : lines_) {
        l->Scale(widthScale, 1.0, kerningScale, spaceScale, letterScale, &shared);
        if (growBaseLine) l->GrowBaseCurve();
    }
    LinesScaled();
    UpdateCachedBounds();
    return true;
}

bool txtBlock::FitToCurve(double fraction) {
    // NaN has to be caught here because std::clamp would let it through: both of its comparisons
    // are false for NaN.
    if (lines_.empty() || IsBlank() || !baseCurve_ || std::isnan(fraction)) return false;
    const double f = std::clamp(fraction, kMinFitFraction, 1.0);
    const double longest = GetMaxLineLength();
    if (!(longest > 0.0)) return false;  // nothing to fit: the factor would divide by zero
    // With a curve of 3000, a longest line of 1000 and a fraction of 0.5 the factor is 1500 /
    // 1010, about 1.485. The longest line sets the factor for the whole block, so the lines keep
    // their proportions to one another.
    const double factor = f * baseCurve_->GetLength() / (longest * kFitMargin);
    if (!txtSupport::IsSane(factor) || !(factor > 0.0)) return false;
    txtScaledOutlines shared;
    for (const auto& l : lines_) l->Scale(factor, factor, factor, factor, 1.0, &shared);
    LinesScaled();
    UpdateCachedBounds();
    return true;
}

// Only ever lengthens the curve. A length at or below the current one leaves it as it is, but the
// bounds are still refreshed and the call succeeds.
bool txtBlock::ExtendBaseLine(double length) {
    if (!baseCurve_ || !txtSupport::IsSane(length)) return false;
    const double current = baseCurve_->GetLength();
    if (length > current && current > 0.0) {
        txtCurveWalker w;
        // The curve grows away from the point the text is justified to, so that point stays put. A
        // straight line from 0 to 1000 extended to 1500 with justification 2 is scaled by 1.5
        // about 500 and then runs from -250 to 1250.
        const int mode = justification_ == 1   ? txtCurveWalker::kEnd
                         : justification_ == 2 ? txtCurveWalker::kMiddle
                                               : txtCurveWalker::kStart;
        w.Start(baseCurve_.get(), 0.0, mode);
        const gePoint2 anchor = w.GetPoint();
        const double s = length / current;
        baseCurve_->Transform(ScalingMatrix2D(anchor, geVector2{s, s}));
        // Text on a curve takes its offset from the first line's spacing and not from the arc, so
        // the arc is rebuilt only for other text.
        if (arcText_ && !onCurve_) arcText_->Rebuild();
    }
    UpdateCachedBounds();
    return true;
}

bool txtBlock::AttachToCurve(const vcCadObject* contourObject, bool fitToLength, double fitFraction, bool reverse,
                             std::int32_t position, double distance) {
    if (lines_.empty() || IsBlank() || !contourObject || !txtSupport::IsSane(distance)) return false;
    // Without a transform the layout uses the contour's coordinates as they are, so the text lands
    // on the object itself.
    hasTransform_ = false;
    transform_ = inverseTransform_ = IdentityMatrix2D();
    inverseValid_ = true;

    const vdContour* contour = contourObject->GetContour();
    if (!contour || contour->IsEmpty()) return false;
    // Holds the reversed clone for as long as contour points to it. The object's own contour is
    // not turned round.
    std::unique_ptr<vdContour> reversed;
    if (reverse) {
        reversed = contour->Clone();
        if (!reversed || !reversed->Reverse()) return false;
        contour = reversed.get();
    }
    auto curve = std::make_unique<txtBaseCurve>(contour);
    if (!curve->IsUsable()) return false;
    baseCurve_ = std::move(curve);
    // Records which object the text lies on and the modification count it had at that moment.
    sourceCurveId_ = contourObject->GetId();
    sourceCurveModCount_ = contourObject->GetModificationCount();

    // Has to come before the heights are measured below, because fitting scales the lines and the
    // spacing must suit their final size. If the fit is refused, the text is attached at its
    // present size.
    if (fitToLength) FitToCurve(fitFraction);
    onCurve_ = true;
    curvePosition_ = position;

    txtLine& first = *lines_.front();
    const double e = first.GetNominalHeight();
    const double f = first.GetMaxTop();
    double spacing;
    // A positive spacing puts the baseline to the right of the curve, a negative one to the left;
    // vertical text is the other way round. With distance 2, e = 10 and f = 8, positions 0 to 4
    // give -2, 3, 2, 12 and 10.
    switch (position) {
    case 0: spacing = -distance; break;
    case 1: spacing = -distance + e / 2; break;
    case 2: spacing = -distance + f / 2; break;
    case 3: spacing = distance + e; break;
    case 4: spacing = distance + f; break;
    default: spacing = distance; break;
    }
    first.SetSpacing(spacing);
    if (!fitToLength) first.GrowBaseCurve();
    UpdateCachedBounds();
    return true;
}

// ---- kerning ----------------------------------------------------------------------------------

bool txtBlock::FindKernTarget(const gePoint2& point, txtKernTarget* target) {
    if (point.IsInvalid() || !target) return false;
    target->Clear();
    const geBox2& box = GetBoundingBox();
    if (box.IsInvalid() || !box.IsInsideOrOn(point, 0.0)) return false;
    gePoint2 p = point;
    if (hasTransform_) {
        if (!inverseValid_) return false;  // a collapsed transform: no way back into the block
        p = inverseTransform_ * point;
    }
    for (const auto& l : lines_) {
        txtPlacement at = PlacementOf(l.get());
        // The point is already in block space, so the transform must be left out of the placement
        // or it would be applied on one side only.
        at.transform = nullptr;
        if (l->FindKernCell(p, at, *target)) {
            target->block = this;
            return true;
        }
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        txtPlacement at = PlacementOf(lines_[i].get());
        at.transform = nullptr;
        // Takes the first line whose baseline has the point on its left. The gap belongs to that
        // line, because its spacing is what separates it from the line before. Beyond the first
        // line there is no gap to adjust, hence the failure for index 0.
        if (!txtSupport::IsLeftOf(lines_[i]->GetStartPoint(at), lines_[i]->GetEndPoint(at), p)) continue;
        if (i == 0) return false;
        target->kind = txtKernTarget::kLineGap;
        target->line = lines_[i].get();
        target->block = this;
        return true;
    }
    return false;
}

bool txtBlock::ApplyKern(const txtKernTarget* target, bool decrease, double charStep, double lineStep) {
    if (!target || target->kind == txtKernTarget::kNothing || target->block != this || !target->line) return false;
    // The target's line pointer is only compared, not followed, until it is found among the
    // current lines, so a target left over from a removed line is refused.
    const auto it = std::find_if(lines_.begin(), lines_.end(), [&](const auto& l) { return l.get() == target->line; });
    if (it == lines_.end()) return false;
    txtLine& line = **it;
    if (target->kind == txtKernTarget::kLineGap) {
        // The first line has no line before it, so it has no gap to change.
        if (it == lines_.begin() || !txtSupport::IsSane(lineStep)) return false;
        const double h = line.GetHeight();
        const double s = line.GetSpacing() + (decrease ? -lineStep : lineStep) * h;
        // The spacing never drops below the line's height. With height 10, spacing 10.5 and a step
        // of 0.1, a decrease would give 9.5 and is held at 10.
        line.SetSpacing(std::max(s, h));
    } else if (target->kind == txtKernTarget::kSpaceWord || target->kind == txtKernTarget::kCharacter) {
        if (!target->word || !target->character || !txtSupport::IsSane(charStep)) return false;
        if (!line.KernCharacter(*target, decrease, charStep)) return false;
    }
    UpdateCachedBounds();
    return true;
}

// ---- copies and export --------------------------------------------------------------------------

std::unique_ptr<vcCadObjectList> txtBlock::SplitIntoLines() const {
    auto list = std::make_unique<vcCadObjectList>(true);
    for (const auto& l : lines_)
        if (l->GetWordCount() > 0) list->AdoptTail(std::make_unique<txtBlock>(*this, *l));
    if (list->IsEmpty()) return nullptr;
    return list;
}

// On failure the groups of earlier lines may already be in the list, so a caller should treat it
// as incomplete.
bool txtBlock::GetContours(vdContourGroupList* listOfGroups) const {
    if (!listOfGroups) return false;
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (!lines_[i]->GetCharacterGroups(*listOfGroups, PlacementOf(lines_[i].get()), i % 2 == 1)) return false;
    return true;
}

std::unique_ptr<vcCadObject> txtBlock::Clone() const {
    try {
        std::vector<std::uint8_t> bytes;
        {
            arArchive writer(bytes);
            writer.WriteObject(this);
        }
        arArchive reader{std::span<const std::uint8_t>(bytes)};
        std::unique_ptr<txtBlock> copy = reader.ReadObjectAs<txtBlock>();
        if (!copy) return nullptr;
        // The copy was read from the original's record, so it gets an id of its own here.
        copy->CreateNewId();
        return copy;
    } catch (const arException&) {
        return nullptr;
    }
}

// ---- object operations ----------------------------------------------------------------------------

void txtBlock::Transform(const geMatrix3& matrix) {
    // The new matrix stands on the left and so acts after the transform gathered so far. Moving by
    // 5 and then scaling by 2 takes x = 1 to 6 and then to 12. A product that is not finite is
    // refused before anything changes.
    const geMatrix3 product = matrix * transform_;
    if (!txtSupport::IsFiniteMatrix(product)) return;
    hasTransform_ = true;
    SetTransformPair(product);
    IncrementModificationCount();
    InvalidateBounds();
}

// Shows the block as it would look under a further matrix while its stored transform stays
// unchanged. The placements point at the local m, which outlives the loop.
void txtBlock::DrawTransformed(vcCadView* view, const geMatrix3& matrix, std::uint32_t colour) {
    if (!view) return;
    view->SetDrawColour(colour, false, false);
    const geMatrix3 m = hasTransform_ ? matrix * transform_ : matrix;
    for (const auto& l : lines_) {
        txtPlacement at = PlacementOf(l.get());
        at.transform = &m;
        l->Draw(view, at, true);
    }
}

void txtBlock::Draw(vcCadView* view, vcCadLayer* layer, vcCadObjectGroup* group) {
    if (!view) return;
    // Inside a group the view's current colour is used; only a block drawn on its own sets one.
    if (!group) {
        ApplyDrawColour(view, layer);
        view->SetDrawColour(view->GetDrawColour(), false, false);
    }
    for (const auto& l : lines_) l->Draw(view, PlacementOf(l.get()), false);
}

// The first line that reports a hit wins, so later lines are not asked. A cursor hit is also told
// which block it belongs to.
bool txtBlock::HitTest(vcHitTestRequest& request) {
    for (const auto& l : lines_) {
        if (!l->HitTest(request, PlacementOf(l.get()))) continue;
        if (auto* info = dynamic_cast<txtCursorHitInfo*>(request.hit.get())) info->SetObject(this);
        return true;
    }
    return false;
}

// A crossing box needs just one line inside. Otherwise every line with words must be inside: with
// "ab", an empty line and "cd", the empty one is passed over, and a block without words is not
// selected.
bool txtBlock::IsInSelectionBox(const geBox2& box, bool crossing, vcCadView* view) {
    bool passed = false;
    for (const auto& l : lines_) {
        const bool in = l->IsInBox(box, crossing, view, PlacementOf(l.get()));
        if (crossing) {
            if (in) return true;
            continue;
        }
        if (l->GetWordCount() == 0) continue;
        if (!in) return false;
        passed = true;
    }
    return passed;
}

bool txtBlock::AddContourCopy(vdContourGroup* group, double, bool* exact) {
    if (!group) return false;
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (!lines_[i]->AddContours(*group, PlacementOf(lines_[i].get()), i % 2 == 1)) return false;
    // The flag is only ever lowered, so the caller sets it to true first and can collect the
    // answer over several objects.
    if (exact && !IsCopyExact()) *exact = false;
    return true;
}

void txtBlock::UpdateCachedBounds() {
    geBox2 box;
    for (const auto& l : lines_) {
        const geBox2 b = l->GetBounds(PlacementOf(l.get()));
        if (!b.IsInvalid()) box.Merge(b);
    }
    // The arc's handles count only while the block is selected, so the box depends on the
    // selection and needs a refresh when that changes.
    if (IsSelected() && arcText_) {
        const geBox2 handles = arcText_->GetHandleBounds();
        if (!handles.IsInvalid()) box.Merge(handles);
    }
    CachedBounds() = box;
}
