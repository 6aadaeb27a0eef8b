// The pass depth dialog's model: picking, editing and spreading passes.
#include "uiPassDepthModel.h"

#include <algorithm>
#include <cmath>

#include "utAppShell.h"
#include "mcTool.h"
#include "rsStringTable.h"
#include "utFormat.h"

namespace {

// Two depths closer than this are the same pass (mcToolpathDepths' own rule).
constexpr double kSameDepth = 1e-5;
// Passes count as uneven when the last step differs from the one before by more
// than this share of the tool's stepdown.
constexpr double kUnevenShare = 0.01;

}  // namespace

// ---- the diagram -------------------------------------------------------------------------------

void uiPassDepthGeometry::Layout(int clientLeft, int clientTop, int clientRight, int clientBottom) {
    left = clientLeft + kMargin;
    right = clientRight - kMargin;
    top = clientTop;
    bottom = clientBottom - kBottomMargin;
}

// Scales linearly and adds the top edge: with top 0, bottom 200 and a total depth of 20, depth 5
// lands at 50. Depths outside the total are held at the diagram's edges.
double uiPassDepthGeometry::DepthToY(double depth) const {
    // Written as a negated comparison so that a NaN total is caught along with zero and negative
    // ones.
    if (!(totalDepth > 0.0)) return 0.0;
    const double share = std::clamp(depth / totalDepth, 0.0, 1.0);
    return top + share * (bottom - top);
}

// Here y counts from the diagram's top edge. The last pixel row stands for the full depth, hence h
// - 1: with a height of 101 and a total of 20, y 50 gives 10. A height of 1 or less would divide
// by zero or turn the clamp's bounds round, so it answers 0.
double uiPassDepthGeometry::DepthFromY(double y) const {
    const int h = bottom - top;
    if (h <= 1 || !std::isfinite(y)) return 0.0;
    return std::clamp(y, 0.0, static_cast<double>(h - 1)) / (h - 1) * totalDepth;
}

// Like DepthFromY, takes y from the diagram's top edge. Where passes lie so close that several are
// within reach, the first in the list wins, not the nearest.
int uiPassDepthGeometry::HitTestPass(double y, const mcToolpathDepths& passes) const {
    if (!(totalDepth > 0.0) || passes.Depths.empty()) return -1;
    const int h = bottom - top;
    for (std::size_t i = 0; i < passes.Depths.size(); ++i)
        if (std::fabs(passes.Depths[i] / totalDepth * h - y) < kHitPixels) return static_cast<int>(i);
    return -1;
}

// ---- the model -----------------------------------------------------------------------------------

uiPassDepthModel::uiPassDepthModel(double cutDepth, const mcTool* tool, mcToolpathDepthData& target)
    : cutDepth_(std::isfinite(cutDepth) ? std::fabs(cutDepth) : 0.0), tool_(tool), target_(&target) {
    // All editing happens on this copy; the target changes only in Commit and must outlive the
    // model, which keeps a pointer to it.
    work.Copy(target);
    work.Depths.StartDepth = 0.0;
    initialPassCount = work.Depths.GetNumDepths();
    // ApplyLastPass needs the thickness the passes were made with, to find the level it has to
    // replace.
    previousLastPass = target.LastPassThickness;
    unitsText_ = rsGetString(IsAppInMM() ? 125 : 126);
}

// Depths are cumulative: 3, 7 and 10 give thicknesses 3, 4 and 3.
double uiPassDepthModel::Thickness(int index) const {
    if (index < 0 || index >= PassCount()) return 0.0;
    return Depth(index) - (index > 0 ? Depth(index - 1) : 0.0);
}

// A last pass as thick as the whole cut, or thicker, leaves no room for a pass above it and counts
// as not in use.
bool uiPassDepthModel::LastPassInUse() const {
    return work.UseLastPassThickness && work.LastPassThickness > 0.0 && work.LastPassThickness < cutDepth_;
}

double uiPassDepthModel::ToolStepdown() const {
    return tool_ ? static_cast<double>(tool_->GetStepdown(IsAppInMM())) : 0.0;
}

bool uiPassDepthModel::SelectPass(int index) {
    if (index < 0 || index >= PassCount()) return false;
    selectedPass = index;
    return true;
}

// The final pass is the cut depth itself and stays fixed; with a last pass in use, the level above
// it is fixed too. Of four passes, indexes 0 to 2 can be edited, or only 0 and 1 with a last pass.
bool uiPassDepthModel::IsEditable(int index) const {
    const int last = PassCount() - 1;
    if (index < 0 || index >= last) return false;
    return !LastPassInUse() || index < last - 1;
}

// A last pass in use takes two levels even at its simplest, its own start and the cut depth, so
// only more than two can be reduced.
bool uiPassDepthModel::CanResetToSingle() const { return PassCount() > (LastPassInUse() ? 2 : 1); }

bool uiPassDepthModel::CanSetDepth(double value) const {
    if (!std::isfinite(value)) return false;
    // A new depth must stay above the last pass: a cut of 10 with a last pass of 1 leaves room
    // below 9. The limit itself is excluded here, while SetSelectedDepth accepts it.
    const double limit = LastPassInUse() ? cutDepth_ - work.LastPassThickness : cutDepth_;
    return value > 0.0 && value < limit && !work.Depths.ContainsDepth(value, kDistinctDepth + 0.0);
}

// Sorting can change a pass's index, so the selection is found again by depth after each edit; an
// empty list selects 0.
void uiPassDepthModel::SelectNearest(double depth) {
    const int nearest = work.Depths.FindNearestDepth(depth);
    selectedPass = nearest < 0 ? 0 : nearest;
}

bool uiPassDepthModel::SetSelectedDepth(double value) {
    const double limit = LastPassInUse() ? cutDepth_ - work.LastPassThickness : cutDepth_;
    if (!std::isfinite(value) || value < 0.0 || value > limit) return false;
    if (!work.Depths.SetPassDepth(selectedPass, value)) return false;
    work.Depths.Sort();
    SelectNearest(value);
    return true;
}

bool uiPassDepthModel::DeleteSelected() {
    // The final pass is refused because it carries the full cut depth.
    if (selectedPass < 0 || selectedPass >= PassCount() - 1) return false;
    work.Depths.Depths.erase(work.Depths.Depths.begin() + selectedPass);
    // After the erase the same index names the next deeper pass, which becomes the selected one.
    selectedPass = std::min(selectedPass, PassCount() - 1);
    return true;
}

// On a pass this deletes it, elsewhere it adds one at that depth. A double click on the final pass
// selects it but answers false, since DeleteSelected refuses it.
bool uiPassDepthModel::DoubleClick(double y, const uiPassDepthGeometry& geometry) {
    const int hit = geometry.HitTestPass(y, work.Depths);
    if (hit >= 0) {
        selectedPass = hit;
        return DeleteSelected();
    }
    const double depth = geometry.DepthFromY(y);
    if (!work.Depths.AddDepth(depth)) return false;
    work.Depths.Sort();
    SelectNearest(depth);
    return true;
}

// The count includes the last pass. A cut of 10 in 4 passes gives 2.5, 5, 7.5, 10; with a last
// pass of 1, the 9 above it is shared by three and gives 3, 6, 9, 10.
void uiPassDepthModel::SetEvenPasses(int count) {
    const int n = std::max(count, 1);
    work.Depths.Clear();
    double step = cutDepth_ / n;
    int spread = n;
    const bool lastPass = LastPassInUse();
    if (lastPass) {
        spread = n - 1;
        // With a count of 1 there is nothing to divide by; the list then becomes just the
        // last-pass level and the cut depth, two entries.
        if (n > 1) step = (cutDepth_ - work.LastPassThickness) / (n - 1);
    }
    for (int i = 1; i < spread; ++i) work.Depths.Depths.push_back(step * i);
    if (lastPass) work.Depths.Depths.push_back(cutDepth_ - work.LastPassThickness);
    // Stored as the exact cut depth rather than step times n, so rounding cannot leave the final
    // pass short or too deep.
    work.Depths.Depths.push_back(cutDepth_);
}

void uiPassDepthModel::ResetToSingle() {
    SetEvenPasses(1);
    selectedPass = 0;
}

bool uiPassDepthModel::ApplyCount(int count) {
    if (count < 1 || count > kMaxAppliedPasses) return false;
    // A count chosen by hand replaces the spacing taken from the tool's stepdown.
    work.KeepToolStepdown = false;
    SetEvenPasses(count);
    selectedPass = 0;
    return true;
}

std::optional<int> uiPassDepthModel::Spin(int shownCount, int delta) {
    // Zero or a negative delta raises the count, a positive one lowers it. The wider type keeps
    // the step from overflowing at the ends of the int range.
    const long long next = static_cast<long long>(shownCount) + (delta <= 0 ? 1 : -1);
    if (next < 1 || next > kMaxShownPasses) return std::nullopt;
    // ApplyCount has its own upper limit; where it refuses, the passes stay as they are but the
    // new number is still returned.
    ApplyCount(static_cast<int>(next));
    return static_cast<int>(next);
}

bool uiPassDepthModel::PassesFromToolStepdown() {
    const bool made = work.CalculatePassDepths(cutDepth_, ToolStepdown());
    selectedPass = 0;
    return made;
}

bool uiPassDepthModel::CanApplyLastPass(double thickness) const {
    if (!work.UseLastPassThickness || !std::isfinite(thickness) || !(thickness > 0.0)) return false;
    // The next-to-last depth is where a last pass starts. With a cut of 10 and a depth at 9
    // already, a thickness of 1 would change nothing.
    if (PassCount() > 1 && std::fabs(Depth(PassCount() - 2) - (cutDepth_ - thickness)) <= kLastPassSlack)
        return false;
    return true;
}

bool uiPassDepthModel::ApplyLastPass(double thickness) {
    if (!std::isfinite(thickness) || !(thickness > 0.0) || !(thickness < cutDepth_)) return false;
    const double level = cutDepth_ - thickness;
    // Matters when the last pass gets thinner. Take 4, 8, 10 with an old thickness of 2 and a new
    // one of 1: the old level 8 moves to 9.00001, so the loop below drops it and the result is 4,
    // 9, 10. Left alone, 8 would stay as an ordinary pass.
    if (previousLastPass > 0.0) {
        // The old last-pass level moves just below the new one, so that it drops out.
        const double oldLevel = cutDepth_ - previousLastPass;
        const int nearest = work.Depths.FindNearestDepth(oldLevel);
        if (nearest >= 0 && std::fabs(Depth(nearest) - oldLevel) <= kLastPassSlack) {
            work.Depths.Depths[static_cast<std::size_t>(nearest)] = level + 0.00001;
            work.Depths.Sort();
        }
    }
    std::vector<double> kept;
    for (double d : work.Depths.Depths) {
        // Stopping at the first depth that reaches the new level relies on ascending order. The
        // small margin also drops a pass already at that level, so it is not listed twice.
        if (!(d < level - kSameDepth)) break;
        kept.push_back(d);
    }
    kept.push_back(level);
    kept.push_back(cutDepth_);
    work.Depths.Depths = std::move(kept);
    previousLastPass = work.LastPassThickness = thickness;
    // The list may have become shorter, so the selection is pulled back into it.
    if (selectedPass >= PassCount()) selectedPass = PassCount() - 1;
    return true;
}

std::string uiPassDepthModel::FormatDepth(double depth) { return FormatDimension(depth); }

uiPassDepthModel::Description uiPassDepthModel::Describe(const mcToolpathDepths& passes, double tolerance,
                                                         unsigned manyId, unsigned oneId, bool withStepdown) const {
    Description out;
    const int n = passes.GetNumDepths();
    if (n == 0) return out;
    const double last = passes.Depths[static_cast<std::size_t>(n - 1)];
    double count = n;
    // Spread passes name their first depth (which a thinner last pass makes
    // differ from an even share); stepdown passes name the even share.
    double step = withStepdown ? cutDepth_ / n : passes.Depths.front();
    if (n >= 2) {
        const double before = passes.Depths[static_cast<std::size_t>(n - 2)];
        const double lastStep = last - before;
        // With only two passes the earlier step is the first depth itself, measured from 0.
        const double earlier = before - (n >= 3 ? passes.Depths[static_cast<std::size_t>(n - 3)] : 0.0);
        // For 4, 8, 10 the last step is 2 against 4 before it, so the text names two passes of 4
        // and the last step gets its own message.
        if (std::fabs(lastStep - earlier) > tolerance) {
            out.uneven = true;
            count = n - 1;
            step = earlier;
            out.lastStep = rsFormatMessage(897, FormatDepth(lastStep), unitsText_);
        }
    }
    const unsigned id = count < 2 ? oneId : manyId;
    const int shown = static_cast<int>(count);
    out.text = withStepdown
                   ? rsFormatMessage(id, FormatDepth(ToolStepdown()), unitsText_, shown, FormatDepth(step), unitsText_)
                   : rsFormatMessage(id, shown, FormatDepth(step), unitsText_);
    return out;
}

uiPassDepthModel::Description uiPassDepthModel::ToolStepdownDescription() const {
    // Works on a copy, so describing what the stepdown would give leaves the edited passes alone.
    mcToolpathDepthData scratch = work;
    scratch.KeepToolStepdown = work.KeepToolStepdown && !LastPassInUse();
    scratch.UseLastPassThickness = LastPassInUse();
    scratch.CalculatePassDepths(cutDepth_, ToolStepdown());
    return Describe(scratch.Depths, kUnevenShare * ToolStepdown(), 894, 895, true);
}

uiPassDepthModel::Description uiPassDepthModel::CountDescription(int count) const {
    if (count < 1 || count > kMaxShownPasses) return {};
    // The copied model shares the target pointer, which is harmless because only its own work data
    // is changed and it is never committed.
    uiPassDepthModel scratch = *this;
    scratch.SetEvenPasses(count);
    return Describe(scratch.work.Depths, kUnevenShare * ToolStepdown(), 900, 901, false);
}

// Writes the edited passes back; until this runs, dropping the model discards every change.
void uiPassDepthModel::Commit() {
    target_->Copy(work);
    target_->Depths.StartDepth = 0.0;
}
