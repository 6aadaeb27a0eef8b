#pragma once
// The bookkeeping of a simulation run: the tool tells it where it removed
// material, it gathers the changed area and has the material redraw that area at
// a fixed interval, draws the tool's outline more often (erased again by putting
// back the view's saved pixels, never by redrawing the scene), and turns the
// running cut length into a progress bar with Cancel.
//
//     mcToolpathProgressMonitor monitor(&tool, &grid, topZ, &view, 100, true, title, total, 1, nullptr);
//     tool.PrepareCutting(&grid, &monitor, true, base);   // the tool reports its cuts
//     if (!monitor.SetProgress(length)) ...               // the user cancelled
//
// The program is marked busy (utWorkingFlag) for the monitor's whole lifetime:
// Refresh and SetProgress pump window messages, and every command that arrives
// in such a pump must find the program busy and return at once, so that nothing
// the run uses (grid, view, toolpath, consumer) goes away under it. A walk paced
// by a timer (the preview panel's) switches that off with PaceByCaller: it holds
// the busy state per chunk itself, and a paused walk leaves the program usable.
// User-interface thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geBox.h"
#include "mcToolCutListener.h"
#include "q3dGraphicsView.h"

class cmMeshModel;
class mcTool;
class uiProgressBar;
class utWorkingFlag;

// What the monitor asks of whatever shows the material in the 3D view (its
// relief drawable): set itself up once, then redraw a changed box.
class mcSimulationDisplay {
public:
    virtual ~mcSimulationDisplay() = default;
    virtual void PrepareDisplay(q3dGraphicsView& view) = 0;
    virtual void RedrawBox(q3dGraphicsView& view, const geBox3& box) = 0;

protected:
    mcSimulationDisplay() = default;
    mcSimulationDisplay(const mcSimulationDisplay&) = default;
    mcSimulationDisplay& operator=(const mcSimulationDisplay&) = default;
};

class mcToolpathProgressMonitor : public mcToolCutListener {
public:
    // Milliseconds of a monotonic clock; the steady clock unless a test sets one.
    using ClockFunction = std::int32_t (*)();
    static void SetClockForTests(ClockFunction clock);   // nullptr: the steady clock
    static std::int32_t Now();

    // `refreshInterval` 0 means no live display (only the bar moves); a total of 0
    // or less (or not finite) counts as 1. The bar's percentage stays within 0..100. `display` may be null (nothing to redraw), as may `view`.
    mcToolpathProgressMonitor(mcTool* tool, cmMeshModel* grid, float topZ, q3dGraphicsView* view,
                              std::int32_t refreshInterval, bool showTool, const std::string& title, double total,
                              int barArgument, void* barParent, mcSimulationDisplay* display = nullptr,
                              bool inMM = true);
    ~mcToolpathProgressMonitor() override;
    mcToolpathProgressMonitor(const mcToolpathProgressMonitor&) = delete;
    mcToolpathProgressMonitor& operator=(const mcToolpathProgressMonitor&) = delete;

    void SetRefreshInterval(std::int32_t milliseconds);
    // For a walk cut in chunks from a timer: drops the lifetime busy state and the
    // progress bar, so nothing here pumps window messages any more (no command
    // can re-enter the walk from inside a chunk) and no Cancel is offered (the
    // caller's own pause and stop serve instead). The caller keeps the program
    // busy while it cuts a chunk (mcToolpath::Simulate does). Cannot be undone.
    void PaceByCaller();
    bool IsPacedByCaller() const { return !working_; }
    bool CutAt(const gePoint3& point, double radius) override;
    bool CutAlong(const gePoint3& from, const gePoint3& to, double radius) override;
    // Redraws the changed box when a redraw is due; true when it did.
    bool Refresh();
    // Draws the tool with its tip at `point`: its side outline from the tip up to
    // the depth of the cut below `topZ` (nothing of the tool above the material),
    // so the outline's top is as wide as the tool cuts at that depth.
    void DrawToolAt(const gePoint3& point);
    // That outline in the job's units: (radius, height above the tip) points from
    // the axis at the tip, through the tool's width at every corner height of its
    // profile below `depth`, to its width at `depth` (at the tip for a depth that
    // is not above 0). The tool's width is its profile's radius at that height,
    // never more than its radius; no more points than its profile has corners.
    std::vector<gePoint2> ToolOutline(double depth) const;
    void EraseTool();
    void Flush() override;
    // False when the user cancelled.
    bool SetProgress(double position);

    const geBox3& GetChangedBox() const { return changedBox_; }
    std::int32_t GetRefreshInterval() const { return refreshInterval_; }
    const q3dPixelRect& GetToolRect() const { return toolRect_; }
    bool HasToolRect() const { return toolRect_.right != -1; }

private:
    void RestoreToolPixels();
    double ToolWidthAt(double height) const;

    cmMeshModel* grid_;
    q3dGraphicsView* view_;
    mcTool* tool_;
    mcSimulationDisplay* display_;
    std::int32_t nextRefresh_;
    std::int32_t refreshInterval_;
    geBox3 changedBox_;
    float topZ_;
    bool showTool_;
    bool inMM_;
    gePoint3 lastToolPosition_;
    q3dPixelRect toolRect_{0, 0, -1, 0};
    std::int32_t nextToolDraw_;
    std::int32_t toolDrawInterval_;
    bool firstRefresh_ = true;
    std::unique_ptr<uiProgressBar> bar_;
    double total_;
    double position_ = 0;
    std::int32_t lastPercent_ = -1;
    std::unique_ptr<utWorkingFlag> working_;
    // The heights of the tool profile's corners in the job's units, ascending,
    // each once (taken once: the outline is drawn many times a second).
    std::vector<double> profileHeights_;
};
