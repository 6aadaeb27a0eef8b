/*
 * Shows a running cut simulation: cuts widen a box of changed material, and the view is redrawn
 * from that box only when the refresh interval has passed. The tool outline is drawn over the
 * picture on a shorter interval of its own, and the pixels beneath it are put back before the next
 * one. Progress goes separately to a percentage bar, through which the user can cancel. A refresh
 * interval of 0 switches off the cut tracking and drawing but not the progress. Call Flush after
 * the last cut, or changes since the last frame wait for the destructor's redraw.
 */
#include "mcToolpathProgressMonitor.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <vector>

#include "mcTool.h"
#include "utAppShell.h"
#include "utWorkingFlag.h"
#include "vdBulgePolyline.h"

namespace {

std::int32_t SteadyMilliseconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // Wraps like a tick count; every comparison below is a difference.
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count()));
}

mcToolpathProgressMonitor::ClockFunction g_clock = nullptr;

// The heights of the profile's polygon points in the units asked, ascending and
// each once; empty for a tool without a profile.
std::vector<double> ProfileCornerHeights(const mcTool* tool, bool inMM) {
    // Flattened with a tolerance in the tool's own units; the heights are converted to the
    // caller's units afterwards.
    std::vector<gePoint2> points;
    if (!tool || !tool->GetProfile() ||
        !tool->GetProfile()->Polygonize(points, McFlatteningTolerance(tool->Data.InMM)))
        return {};
    std::vector<double> heights;
    heights.reserve(points.size());
    for (const gePoint2& p : points) heights.push_back(tool->ToUnits(static_cast<float>(p.y), inMM));
    std::sort(heights.begin(), heights.end());
    // unique drops only neighbouring duplicates, so the sort has to come first.
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    return heights;
}

// a at or past b on a wrapping millisecond clock.
bool Reached(std::int32_t a, std::int32_t b) {
    // The unsigned difference survives the wrap: a = -2147483648, one tick after b = 2147483647,
    // gives 1 and counts as reached. It holds while the two times are less than 2^31 ms (about 24
    // days) apart.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b)) >= 0;
}

}  // namespace

void mcToolpathProgressMonitor::SetClockForTests(ClockFunction clock) { g_clock = clock; }
std::int32_t mcToolpathProgressMonitor::Now() { return g_clock ? g_clock() : SteadyMilliseconds(); }

// Both timers start at the current time, so the first cut is already due for a frame. The tool is
// redrawn at a quarter of the refresh interval, 50 ms for 200. A total that is not positive and
// finite becomes 1, which keeps the division in SetProgress defined.
mcToolpathProgressMonitor::mcToolpathProgressMonitor(mcTool* tool, cmMeshModel* grid, float topZ,
                                                     q3dGraphicsView* view, std::int32_t refreshInterval,
                                                     bool showTool, const std::string& title, double total,
                                                     int barArgument, void* barParent, mcSimulationDisplay* display,
                                                     bool inMM)
    : grid_(grid),
      view_(view),
      tool_(tool),
      display_(display),
      nextRefresh_(Now()),
      refreshInterval_(refreshInterval),
      topZ_(topZ),
      showTool_(showTool),
      inMM_(inMM),
      lastToolPosition_(DBL_MAX, DBL_MAX, DBL_MAX),
      nextToolDraw_(nextRefresh_),
      toolDrawInterval_(refreshInterval / 4),
      total_(total > 0 && std::isfinite(total) ? total : 1.0) {
    (void)barParent;  // the shell places its status-bar bar itself
    bar_ = std::make_unique<uiProgressBar>(title, 1, 0, barArgument);
    working_ = std::make_unique<utWorkingFlag>();
    profileHeights_ = ProfileCornerHeights(tool_, inMM_);
    if (view_) view_->SetLiveUpdate(true);
}

// Live update, switched on by the constructor, is ended before the last full redraw; the working
// flag is held until that redraw is done.
mcToolpathProgressMonitor::~mcToolpathProgressMonitor() {
    bar_.reset();
    if (view_) {
        view_->SetLiveUpdate(false);
        view_->Redraw(false);
    }
    working_.reset();
}

// Without the bar, Refresh no longer pumps messages and SetProgress only records the position and
// returns true, so cancelling is left to the caller.
void mcToolpathProgressMonitor::PaceByCaller() {
    bar_.reset();
    working_.reset();
}

void mcToolpathProgressMonitor::SetRefreshInterval(std::int32_t milliseconds) {
    refreshInterval_ = milliseconds;
    toolDrawInterval_ = milliseconds / 4;
    // Makes the next cut due at once instead of waiting out a time set with the old interval.
    if (milliseconds != 0) nextRefresh_ = nextToolDraw_ = Now();
}

bool mcToolpathProgressMonitor::CutAt(const gePoint3& point, double radius) {
    if (refreshInterval_ == 0) return true;
    // The changed box reaches from the cut up to the top of the material: radius 3 at (10, 5, -2)
    // with the top at 0 gives (7, 2, -2) to (13, 8, 0).
    changedBox_.Merge(point.x - radius, point.y - radius, point.z);
    changedBox_.Merge(point.x + radius, point.y + radius, topZ_);
    Refresh();
    if (showTool_) {
        const std::int32_t now = Now();
        if (Reached(now, nextToolDraw_)) {
            DrawToolAt(point);
            nextToolDraw_ = now + toolDrawInterval_;
        }
    }
    return true;
}

bool mcToolpathProgressMonitor::CutAlong(const gePoint3& from, const gePoint3& to, double radius) {
    if (refreshInterval_ == 0) return true;
    // Boxes around both ends are enough, since the merged box also encloses the straight move
    // between them. Unlike CutAt, the result tells whether a frame was presented.
    for (const gePoint3& p : {from, to}) {
        changedBox_.Merge(p.x - radius, p.y - radius, p.z);
        changedBox_.Merge(p.x + radius, p.y + radius, topZ_);
    }
    return Refresh();
}

bool mcToolpathProgressMonitor::Refresh() {
    if (bar_) bar_->PumpMessages();
    // The first call prepares the display and draws the whole view before any box is redrawn,
    // whether or not a frame is due.
    if (firstRefresh_) {
        firstRefresh_ = false;
        if (view_ && display_) display_->PrepareDisplay(*view_);
        if (view_) view_->Redraw(false);
    }
    const std::int32_t now = Now();
    // Returning here keeps the changed box, so cuts made between frames add up until one is
    // presented.
    if (!Reached(now, nextRefresh_)) return false;
    if (view_ && display_ && !changedBox_.IsInvalid()) display_->RedrawBox(*view_, changedBox_);
    if (view_) view_->PresentFrame(HasToolRect() ? toolRect_ : q3dPixelRect{});
    nextRefresh_ = now + refreshInterval_;
    changedBox_.SetInvalid();
    return true;
}

void mcToolpathProgressMonitor::RestoreToolPixels() {
    if (!HasToolRect()) return;
    // One pixel wider on each side than the recorded outline, then clamped so that it stays inside
    // the view.
    q3dPixelRect r{toolRect_.left - 1, toolRect_.top - 1, toolRect_.right + 1, toolRect_.bottom + 1};
    if (view_) {
        view_->ClampRectToView(r);
        view_->DrawSavedPixels(r);
    }
    toolRect_ = {0, 0, -1, 0};
}

void mcToolpathProgressMonitor::DrawToolAt(const gePoint3& point) {
    RestoreToolPixels();
    lastToolPosition_ = point;
    if (!view_ || !tool_) return;
    // The outline is measured from the tool's tip, so the depth below the top is the height up to
    // which the tool is drawn.
    const q3dPixelRect drawn = view_->DrawToolOutline(ToolOutline(topZ_ - point.z), point);
    if (!drawn.IsEmpty()) {
        if (HasToolRect()) {
            toolRect_.left = std::min(toolRect_.left, drawn.left);
            toolRect_.top = std::min(toolRect_.top, drawn.top);
            toolRect_.right = std::max(toolRect_.right, drawn.right);
            toolRect_.bottom = std::max(toolRect_.bottom, drawn.bottom);
        } else {
            toolRect_ = drawn;
        }
    }
    if (!view_->IsDoubleBuffered()) view_->PresentFrame(drawn);
}

double mcToolpathProgressMonitor::ToolWidthAt(double height) const {
    // Some kinds answer their profile's radius in closed form without the cap
    // (a V-bit's cone goes on widening above the profile).
    const double width = std::min(tool_->GetProfileRadius(static_cast<float>(height), inMM_),
                                  static_cast<double>(tool_->GetRadius(inMM_)));
    return width > 0.0 ? width : 0.0;  // NaN too
}

std::vector<gePoint2> mcToolpathProgressMonitor::ToolOutline(double depth) const {
    if (!tool_) return {};
    const double top = depth > 0.0 ? depth : 0.0;  // NaN too
    // Half the tool's silhouette, from the axis outwards and up. Depth 5 with corners at 0, 2 and
    // 8 gives points at heights 0, 0, 2 and 5: the corner at 0 is already there, and the ascending
    // order lets the loop stop at 8.
    std::vector<gePoint2> outline{{0.0, 0.0}, {ToolWidthAt(0.0), 0.0}};
    for (double h : profileHeights_) {
        if (h >= top) break;
        if (h > 0.0) outline.emplace_back(ToolWidthAt(h), h);
    }
    if (top > 0.0) outline.emplace_back(ToolWidthAt(top), top);
    return outline;
}

void mcToolpathProgressMonitor::EraseTool() {
    if (refreshInterval_ != 0 && showTool_ && HasToolRect()) {
        if (view_) view_->DrawSavedPixels(toolRect_);
        toolRect_ = {0, 0, -1, 0};
    }
}

void mcToolpathProgressMonitor::Flush() {
    if (refreshInterval_ != 0 && !changedBox_.IsInvalid()) {
        // Brings the due time forward so that Refresh cannot skip the remaining changes.
        nextRefresh_ = Now();
        Refresh();
    }
    EraseTool();
}

// Returns false only on a cancel, which is looked for only when the whole percentage changes.
// Position 37.9 of 50 is 75.8, shown as 75; a move to 37.95 still gives 75 and returns early.
bool mcToolpathProgressMonitor::SetProgress(double position) {
    position_ = position;
    // In double and held to 0..100 before it becomes an int: a position past a
    // total that fell back to 1 (or a NaN one) must not overflow the conversion.
    const double share = std::floor(position / total_ * 100.0);
    const auto percent = static_cast<std::int32_t>(std::isnan(share) ? 0.0 : std::clamp(share, 0.0, 100.0));
    if (percent == lastPercent_) return true;
    lastPercent_ = percent;
    if (!bar_) return true;
    bar_->SetPercent(percent);
    bar_->PumpMessages();
    if (bar_->IsCancelled()) {
        // Shows the cuts made so far and removes the tool before the caller stops.
        Flush();
        return false;
    }
    return true;
}
