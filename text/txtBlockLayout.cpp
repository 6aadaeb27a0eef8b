// The block's operations for automatic layout and variable fields.
#include <algorithm>
#include <cmath>

#include "txtBaseCurve.h"
#include "txtBlock.h"
#include "txtLayoutSettings.h"
#include "txtSupport.h"
#include "txtVariable.h"
#include "vdContour.h"

namespace {

bool IsBlankCode(std::int32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

struct PlacedCode {
    std::int32_t code;
    txtPosition at;
};

}  // namespace

// Flattens each line into codes and searches it for names between two "!!" marks, so a field may
// run across words. The result tells whether the block has any character at all, not whether a
// field was found.
bool txtBlock::CollectVariables(txtVariableList* list) const {
    if (!list) return false;
    bool anyChar = false;
    for (int li = 0; li < GetLineCount(); ++li) {
        // A field never spans lines, so each line is searched on its own.
        std::vector<PlacedCode> codes;
        const txtLine* line = lines_[static_cast<std::size_t>(li)].get();
        for (int wi = 0; wi < line->GetWordCount(); ++wi) {
            const txtWord* word = line->GetWord(wi);
            for (int ci = 0; ci < word->GetCount(); ++ci) {
                txtPosition at;
                at.line = li;
                at.word = wi;
                at.character = ci;
                codes.push_back({word->GetChar(ci)->GetCode(), at});
            }
        }
        anyChar = anyChar || !codes.empty();
        auto isPair = [&](std::size_t i) {
            return i + 1 < codes.size() && codes[i].code == '!' && codes[i + 1].code == '!';
        };
        std::size_t i = 0;
        while (i + 1 < codes.size()) {
            if (!isPair(i)) {
                ++i;
                continue;
            }
            std::size_t close = i + 2;
            while (close + 1 < codes.size() && !isPair(close)) ++close;
            if (!isPair(close)) break;  // no closing pair on this line: no further field
            std::size_t first = i + 2, last = close;
            while (first < last && IsBlankCode(codes[first].code)) ++first;
            while (last > first && IsBlankCode(codes[last - 1].code)) --last;
            // A blank name is no field. The search moves on by one code only, so the marks that
            // closed it can open the next field: in "!! !!a!!" the pair at index 3 is tried again
            // and gives "a".
            if (first == last) {
                ++i;
                continue;
            }
            std::string name;
            for (std::size_t k = first; k < last; ++k) txtSupport::AppendUtf8(name, codes[k].code);
            // The reported range includes the marks, from the first "!" of the opening pair to the
            // last "!" of the closing one, while the name is trimmed.
            list->Add(std::make_unique<txtVariable>(name, GetId(), codes[i].at, codes[close + 1].at,
                                                    txtVariable::kText));
            // Past the closing pair: a field that follows at once ("!!a!!!!b!!")
            // must not take the closing marks of the one before as its opening.
            i = close + 2;
        }
    }
    return anyChar;
}

// ---- automatic layout ------------------------------------------------------------------------------

void txtBlock::SetLineSpacing(double x, bool stretch, double available) {
    if (lines_.empty()) return;
    // Without stretching d stays 1, and each line after the first gets one and a half times its
    // own height.
    double d = 1.0;
    if (stretch && available > 0.0) {
        double heights = 0.0, halves = 0.0;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            heights += lines_[i]->GetHeight();
            if (i > 0) halves += lines_[i]->GetHeight() / 2.0;
        }
        // Solves heights + d * halves = available; halves leaves out the first line, which has no
        // line before it. Three lines of height 10 in 60 give heights 30, halves 10 and d = 3. The
        // last loop then sets 10 * (1 + 3 / 2) = 25, and 10 + 2 * 25 fills the 60.
        if (halves > 0.0) d = (available - heights) / halves;
    }
    if (baseCurve_ && baseCurve_->IsUsable() && std::isfinite(x)) {
        const gePoint2 first = baseCurve_->GetStartPoint();
        baseCurve_->Transform(TranslationMatrix2D({x - first.x, 0.0}));
    }
    for (std::size_t i = 1; i < lines_.size(); ++i)
        lines_[i]->SetSpacing(lines_[i]->GetHeight() * (1.0 + d / 2.0));
}

// Replaces the curve by a straight segment with the same start and direction but the given length.
// From (0, 0) to (3, 4) with length 10 the span is 5 and s is 2, so the new end is (6, 8). A
// length that is NaN or not above zero leaves the curve as it is.
void txtBlock::SetStraightBaseLine(double length) {
    if (!baseCurve_ || !baseCurve_->IsUsable() || !(length > 0.0) || !txtSupport::IsSane(length)) return;
    const gePoint2 a = baseCurve_->GetStartPoint(), b = baseCurve_->GetEndPoint();
    const double span = std::hypot(b.x - a.x, b.y - a.y);
    // Ends this close together give no usable direction, and a span of zero would be a divisor of
    // zero.
    if (span <= 0.001) return;
    const double s = length / span;
    baseCurve_ = std::make_unique<txtBaseCurve>(a, gePoint2{a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s});
}

bool txtBlock::FitIntoBox(const geBox2& box, const txtConstraints& c) {
    // A box that is not finite would scale the glyphs by infinities.
    if (IsBlank() || lines_.empty() || box.IsInvalid() || !txtSupport::IsSane(box.MinX) ||
        !txtSupport::IsSane(box.MinY) || !txtSupport::IsSane(box.MaxX) || !txtSupport::IsSane(box.MaxY) ||
        !(box.XLength() > 0.0) || !(box.YLength() > 0.0))
        return false;
    justification_ = c.justification;
    const double left = c.leftMargin.Resolve(box.XLength()), right = c.rightMargin.Resolve(box.XLength());
    const double bottom = c.bottomMargin.Resolve(box.YLength()), top = c.topMargin.Resolve(box.YLength());
    // One test covers four margins, since an infinity or NaN in one carries into the sum.
    if (!std::isfinite(left + right + bottom + top)) return false;
    const double W = box.XLength() - left - right;
    const double H = box.YLength() - bottom - top;

    auto longest = [&]() -> const txtLine* {
        const txtLine* best = nullptr;
        for (const auto& l : lines_)
            if (!best || l->GetLength() > best->GetLength()) best = l.get();
        return best;
    };
    const txtLine* widest = longest();
    const double maxLength = widest ? widest->GetLength() : 0.0;
    const double sw = (W > 0.0 && maxLength > 0.0) ? W / maxLength : 1.0;

    double sh = 1.0;
    if (H > 0.0) {
        const txtLine* first = lines_.front().get();
        const txtLine* last = lines_.back().get();
        double lowest = 0.0, ignored = 0.0;
        last->GetVerticalExtent(lowest, ignored);
        const gePoint2 a = first->GetStartPoint(PlacementOf(first)), b = last->GetStartPoint(PlacementOf(last));
        // The present height of the text: the distance between the first and last line starts,
        // plus what rises above the one and hangs below the other.
        const double divisor = std::fabs(a.y - b.y) + first->GetMaxTop() + std::fabs(lowest);
        if (divisor > 0.0 && std::isfinite(divisor)) sh = H / divisor;
    }

    double l = 1.0, m = 1.0;
    bool stretchLines = false, stretchSpaces = false, letterSpacing = false;
    // The smaller factor limits the text. With sw = 2 and sh = 4 that is the width: case 0 scales
    // both ways by 2 and leaves height over, while case 2 takes 2 across and 4 upward to fill
    // both.
    if (sh > sw) {
        switch (c.verticalConstraint) {
            case 0: l = m = sw; break;
            case 1: l = m = sw; stretchLines = true; break;
            case 2: l = sw; m = sh; break;
            default: l = sw; m = 1.0; break;
        }
    } else {
        switch (c.horizontalConstraint) {
            case 0: l = m = sh; break;
            case 1: l = m = sh; stretchSpaces = true; break;
            case 2: l = m = sh; letterSpacing = true; break;
            case 3: l = sw; m = sh; break;
            default: l = 1.0; m = sh; break;
        }
    }
    txtScaledOutlines shared;
    for (const auto& line : lines_) line->Scale(l, m, l, l, 1.0, &shared);
    LinesScaled();
    // Must follow the scaling, because the spacings are computed from the line heights as they are
    // now.
    SetLineSpacing(box.MinX + left, stretchLines, H);

    if (stretchSpaces) {
        // One factor for every line, the smallest that any line with spaces
        // allows: the longest line's factor would push a line whose spaces are a
        // larger share of it past the box's edge.
        bool any = false;
        double t = 1.0;
        for (const auto& line : lines_) {
            const double space = line->GetSpaceLength();
            if (!(space > 0.0)) continue;
            // The width the letters leave, divided by the present spaces: with W = 100 and a
            // length of 80, of which 20 is spaces, this is (100 - 60) / 20 = 2.
            const double own = (W - (line->GetLength() - space)) / space;
            t = any ? std::min(t, own) : own;
            any = true;
        }
        // A line whose letters alone fill the box leaves no factor: none is applied.
        if (W > 0.0 && any && t > 0.0 && std::isfinite(t))
            for (const auto& line : lines_) line->Scale(1.0, 1.0, 1.0, t, 1.0, &shared);
    }
    if (letterSpacing) {
        widest = longest();
        const int count = widest ? widest->GetCharCount() : 0;
        // There is one gap fewer than there are characters: 10 characters with a length of 82 in a
        // width of 100 get 18 / 9 = 2 each.
        const double t = (W > 0.0 && count >= 2) ? (W - widest->GetLength()) / (count - 1) : 0.0;
        for (const auto& line : lines_) line->AddSpacing(t);
    }

    UpdateCachedBounds();
    const geBox2& bounds = CachedBounds();
    if (baseCurve_ && !bounds.IsInvalid()) {
        // Allows for the base line of 1.5 * W set below. If it runs level to the right and W is
        // 100, a shift of -50 puts its end on the right edge of the usable width, and -25 puts its
        // middle at the centre.
        const double dx = justification_ == 1 ? -W / 2.0 : justification_ == 2 ? -W / 4.0 : 0.0;
        const double dy = (box.MinY + bottom + H / 2.0) - (bounds.MaxY + bounds.MinY) / 2.0;
        baseCurve_->Transform(TranslationMatrix2D({dx, dy}));
    }
    SetStraightBaseLine(1.5 * W);
    UpdateCachedBounds();
    return true;
}

bool txtBlock::FitAtPoint(double height, const gePoint2& point, std::int32_t justification) {
    if (IsBlank() || lines_.empty() || !(height > 0.0) || !txtSupport::IsSane(height) || point.IsInvalid() ||
        !txtSupport::IsSane(point.x) || !txtSupport::IsSane(point.y))
        return false;
    justification_ = vertical_ ? 0 : justification;
    const double first = lines_.front()->GetHeight();
    if (!(first > 0.0)) return false;
    // The first line alone decides the factor, so it gets exactly the wanted height and the others
    // keep their proportion to it.
    const double s = height / first;
    txtScaledOutlines shared;
    for (const auto& line : lines_) line->Scale(s, s, s, s, 1.0, &shared);
    LinesScaled();
    SetLineSpacing(0.0, false, 0.0);
    UpdateCachedBounds();
    const geBox2& bounds = CachedBounds();
    const double e = vertical_ ? bounds.YLength() : bounds.XLength();
    // Matches the base line of 1.1 * e set below: for e = 100 a level one ends at the point with
    // -110 and has its middle there with -55. SetLineSpacing has moved the start to x = 0, so
    // point.x + dx is where it begins.
    const double dx = justification_ == 1 ? -1.1 * e : justification_ == 2 ? -0.55 * e : 0.0;
    if (baseCurve_) baseCurve_->Transform(TranslationMatrix2D({point.x + dx, point.y}));
    SetStraightBaseLine(1.1 * e);
    UpdateCachedBounds();
    return true;
}
