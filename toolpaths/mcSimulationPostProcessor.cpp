/*
 * Cuts a toolpath's moves into a height grid with a clone of the tool, either one by one or in
 * batches shared among threads. The constructor clones and binds the tool, Begin refuses a run
 * without that binding, OutputMove decides which moves cut, and End cuts what is still held before
 * it lets go of tool and monitor. The two ways part in CutTo: while the monitor redraws, a move
 * goes straight to the grid, otherwise it waits in held_ for CutPending. File-level state keeps
 * the default target and the toolpaths under simulation.
 */
#include "mcSimulationPostProcessor.h"

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <vector>

#include "cmMeshModel.h"
#include "mcTool.h"
#include "mcToolpath.h"
#include "q3dDrawable.h"
#include "rsStringTable.h"
#include "utAppShell.h"
#include "utFormat.h"
#include "utMessageBox.h"
#include "utParallelRows.h"
#include "utWorkingFlag.h"

namespace {

constexpr float kUnset = FLT_MAX;
constexpr std::int32_t kAnimatedInterval = 100;
constexpr unsigned kSimulationTitle = 115;
constexpr unsigned kInformationBox = 0x80;
// Moves held back before a batch is cut: enough that starting the threads is
// cheap beside the cutting, few enough that progress and Cancel stay prompt.
constexpr std::size_t kHeldCuts = 16384;
// Bands per thread: moves crowd into parts of the material, and smaller bands
// let the free threads share the crowded ones.
constexpr std::int32_t kBandsPerThread = 16;

mcSimulationTarget g_target;
// One entry per living consumer, so a toolpath simulated twice at once stays listed until both
// consumers are gone.
std::vector<const mcToolpath*> g_inSimulation;

bool SameXY(const gePoint3& a, const gePoint3& b) {
    return std::hypot(a.x - b.x, a.y - b.y) < 0.0001;
}

}  // namespace

mcSimulationPostProcessor::mcSimulationPostProcessor(mcToolpath* toolpath, cmMeshModel* grid, q3dGraphicsView* view,
                                                     const mcTool* tool, int barArgument, void* barParent,
                                                     bool drawTool, mcSimulationDisplay* display)
    : lastPoint_(kUnset, kUnset, kUnset), toolpath_(toolpath) {
    // Listed before anything can fail; the destructor takes the entry out again for a failed
    // consumer too.
    if (toolpath_) g_inSimulation.push_back(toolpath_);
    const bool inMM = toolpath ? toolpath->GetPosData().InMM : true;
    const mcTool* source = tool ? tool : (toolpath ? toolpath->GetTool() : nullptr);
    if (source) tool_ = source->Clone(inMM);
    if (!tool_) {
        failed_ = true;
        return;
    }
    grid_ = grid;
    view_ = view;
    if (grid_) {
        float lo = 0, hi = 0;
        // Without a height range both Z values stay 0.
        if (grid_->GetHeightRange(lo, hi)) {
            lowestZ_ = lo;
            topZ_ = hi;
        }
        cellSize_ = grid_->GetAverageCellSize();
    }
    mcMoveStatistics stats;
    if (toolpath) toolpath->GetMoveStatistics(stats);
    // Interval 0 means no redrawing during the cut, which is also what allows HoldsCuts to batch
    // moves.
    const std::int32_t interval = GetAnimateSimulation() ? kAnimatedInterval : 0;
    monitor_ = std::make_unique<mcToolpathProgressMonitor>(tool_.get(), grid_, topZ_, view_, interval, drawTool,
                                                           rsGetString(kSimulationTitle), stats.FeedLength,
                                                           barArgument, barParent, display, inMM);
    // A grid without any height cannot be cut; Begin then refuses.
    if (grid_) bound_ = tool_->PrepareCutting(grid_, monitor_.get(), inMM, -grid_->GetOriginZ());
    timer_ = std::make_unique<utPerfTimer>();
    timer_->Start(true);
    cutLength_ = 0;
}

mcSimulationPostProcessor::~mcSimulationPostProcessor() {
    if (toolpath_) {
        const auto at = std::find(g_inSimulation.begin(), g_inSimulation.end(), toolpath_);
        if (at != g_inSimulation.end()) g_inSimulation.erase(at);
    }
    // Reached with a bound tool only when End has not run. The held moves are still cut here, so
    // the grid must be alive at this point.
    if (tool_ && bound_) {
        CutPending();
        tool_->FreeCachedGeometry();
    }
    // The tool flushes the monitor when unbound, so the monitor goes after it.
    tool_.reset();
    monitor_.reset();
}

bool mcSimulationPostProcessor::QueryCapability(int code) {
    (void)code;
    return false;
}

bool mcSimulationPostProcessor::Begin(ToolpathOutputInfo* info, mcToolpath* toolpath, utParameterList* parameters) {
    (void)toolpath;
    (void)parameters;
    // End clears all three, so a consumer that has finished its run is refused here.
    if (!grid_ || !bound_ || !tool_) return false;
    Info = info;
    // Held cuts may be cut after the caller's output info is gone (a cursor the
    // run made for itself): the units they need are kept here.
    inMM_ = info ? info->InMM : true;
    moveCount_ = 0;
    // Any kind but Feed would do: it makes a first feed cut its start.
    lastKind_ = mcOutputMoveKind::StartPosition;
    if (info) lastPoint_ = {info->PosData.HomeX, info->PosData.HomeY, info->PosData.HomeZ};
    return true;
}

void mcSimulationPostProcessor::NextToolpath(ToolpathOutputInfo* info) { (void)info; }

bool mcSimulationPostProcessor::UnitsInMM() const { return inMM_; }

// Answers false when the monitor asks to stop. The length counts held moves as well, so progress
// can run ahead of what the grid shows.
bool mcSimulationPostProcessor::Cut(bool cutStart, const gePoint3& to) {
    CutTo(cutStart, to);
    return !monitor_ || monitor_->SetProgress(cutLength_);
}

// Held back only while nothing is shown as it is cut (no redrawing monitor) and
// there is more than one thread to cut with.
bool mcSimulationPostProcessor::HoldsCuts() const {
    // Bands are made of rows, so a grid of one row leaves nothing to share out.
    return bound_ && (!monitor_ || monitor_->GetRefreshInterval() == 0) && utParallelThreadCount() > 1 &&
           grid_->GetRows() > 1;
}

void mcSimulationPostProcessor::CutTo(bool cutStart, const gePoint3& to) {
    if (!HoldsCuts()) {
        // Moves may have been held before the answer of HoldsCuts changed; cutting them first
        // keeps the order of the walk.
        CutPending();
        CutMove(cutStart, *grid_, topZ_, UnitsInMM(), *tool_, cellSize_, cutLength_, to, lastPoint_);
        return;
    }
    const gePoint3& from = lastPoint_;
    // Counted here because a held move bypasses CutMove, which adds the length for moves cut
    // directly.
    cutLength_ += std::sqrt((to.x - from.x) * (to.x - from.x) + (to.y - from.y) * (to.y - from.y) +
                            (to.z - from.z) * (to.z - from.z));
    // Rows within the tool's radius and two cells of the move: the band's own
    // clipping decides exactly, this only spares bands their far moves.
    HeldCut h{from, to, cutStart, 0, grid_->GetRows() - 1};
    // With origin 0, cells of 1 and tool radius 3 the margin is 5, so a move from Y 10 to Y 20
    // gets rows 5 to 25.
    const double cellY = grid_->GetCellY(), margin = tool_->GetRadius(UnitsInMM()) + 2.0 * cellSize_;
    const double low = (std::min(from.y, to.y) - margin - grid_->GetOriginY()) / cellY;
    const double high = (std::max(from.y, to.y) + margin - grid_->GetOriginY()) / cellY;
    // If this fails, the move keeps the full row range set above and no band skips it.
    if (std::isfinite(low) && std::isfinite(high) && cellY > 0) {
        // The limits reach one row past the grid on both sides: a move wholly outside ends with
        // lastRow -1 or firstRow equal to the row count and so matches no band. Clamping before
        // the cast also keeps huge values within the integer's range.
        h.firstRow = static_cast<std::int32_t>(std::clamp(std::floor(low), -1.0, static_cast<double>(h.lastRow + 1)));
        h.lastRow = static_cast<std::int32_t>(std::clamp(std::ceil(high), -1.0, static_cast<double>(h.lastRow + 1)));
    }
    held_.push_back(h);
    if (held_.size() >= kHeldCuts) CutPending();
}

void mcSimulationPostProcessor::CutPending() {
    if (held_.empty()) return;
    if (!tool_ || !grid_ || !bound_) {
        held_.clear();
        return;
    }
    const std::int32_t rows = grid_->GetRows();
    const std::int32_t threads = utParallelThreadCount();
    // Never more bands than rows, so that each band has at least one row.
    const std::int32_t bands = std::clamp(threads * kBandsPerThread, 1, rows);
    const bool inMM = UnitsInMM();
    // The clones are kept from batch to batch. Binding one to all rows here only tests that it can
    // share; each band binds it anew to its own rows.
    while (bandTools_.size() < static_cast<std::size_t>(threads)) {
        std::unique_ptr<mcTool> t = tool_->Clone(inMM);
        // Leaves too few tools, which sends this batch to the single tool below; the next batch
        // tries again.
        if (!t || !t->ShareBinding(*tool_, 0, rows - 1)) break;
        bandTools_.push_back(std::move(t));
    }
    if (bandTools_.size() < static_cast<std::size_t>(threads)) {
        // No tools to spare: one tool cuts the batch on this thread.
        for (const HeldCut& h : held_) tool_->CutAlongSegment(h.from, h.to, h.cutStart, topZ_, inMM, *grid_);
        held_.clear();
        return;
    }
    utParallelRows(bands, [&](std::int32_t band, std::int32_t thread) {
        // Chosen by thread, not by band, so that two threads never cut with the same tool.
        mcTool& t = *bandTools_[static_cast<std::size_t>(thread)];
        // With 1000 rows and 128 bands, band 0 has rows 0 to 6, band 1 rows 7 to 14 and band 127
        // rows 992 to 999: no gap and no overlap. The product is taken in 64 bits because rows
        // times band may exceed 32.
        const std::int32_t first = static_cast<std::int32_t>(static_cast<std::int64_t>(rows) * band / bands);
        const std::int32_t last = static_cast<std::int32_t>(static_cast<std::int64_t>(rows) * (band + 1) / bands) - 1;
        t.ShareBinding(*tool_, first, last);
        for (const HeldCut& h : held_)
            if (h.lastRow >= first && h.firstRow <= last)
                t.CutAlongSegment(h.from, h.to, h.cutStart, topZ_, inMM, *grid_);
    });
    held_.clear();
}

bool mcSimulationPostProcessor::OutputMove(const mcToolpathMove& move, bool firstRapid) {
    (void)firstRapid;
    if (!grid_ || !tool_) return false;
    const gePoint3 p(static_cast<float>(move.X), static_cast<float>(move.Y), static_cast<float>(move.Z));
    switch (move.Kind) {
        case mcOutputMoveKind::Rapid:
            // With the top at 0, a rapid from Z -2 to Z 5 is cut because it starts below; one that
            // runs exactly at the top is not.
            if ((topZ_ > p.z || topZ_ > lastPoint_.z) && !Cut(true, p)) return false;
            break;
        case mcOutputMoveKind::StartPosition: break;
        case mcOutputMoveKind::Feed:
            if (!Cut(lastKind_ != mcOutputMoveKind::Feed, p)) return false;
            break;
        case mcOutputMoveKind::Plunge:
            // CutTo rather than Cut, since progress is reported once below for vertical and
            // slanted plunges alike.
            if (!SameXY(p, lastPoint_)) CutTo(true, p);
            if (monitor_ && !monitor_->SetProgress(cutLength_)) return false;
            break;
        case mcOutputMoveKind::Retract:
            if (lastKind_ != mcOutputMoveKind::Feed && !Cut(true, p)) return false;
            if (GetAnimateSimulation() && IsIncrementalRedrawOn() && monitor_) monitor_->Flush();
            break;
        default: return false;
    }
    // Only accepted moves get here; after a refusal or a cancel the count, last point and last
    // kind stay as they were.
    ++moveCount_;
    lastPoint_ = p;
    lastKind_ = move.Kind;
    return true;
}

bool mcSimulationPostProcessor::End() {
    // Comes before the timer stops, so that the time shown includes the held moves, and before the
    // band tools go.
    CutPending();
    if (timer_) timer_->Stop();
    bandTools_.clear();
    if (tool_ && bound_) tool_->FreeCachedGeometry();
    // Keeps the destructor from freeing the geometry a second time.
    bound_ = false;
    // An animated run has been drawn along the way and only needs the tool removed; otherwise the
    // whole scene is redrawn once.
    if (monitor_ && GetAnimateSimulation() && IsIncrementalRedrawOn())
        monitor_->EraseTool();
    else
        DrawableListRedrawView(SceneList());
    if (IsTimingOutputOn() && timer_)
        ShowMessageBox(utFormatC(" Time taken = %4.2f seconds\n", timer_->GetElapsedSeconds()), kInformationBox);
    timer_.reset();
    monitor_.reset();
    tool_.reset();
    grid_ = nullptr;
    view_ = nullptr;
    Info = nullptr;
    return true;
}

void mcSimulationPostProcessor::Refresh() {
    // Held moves are cut first, or the flush would show a grid without them.
    CutPending();
    if (monitor_) monitor_->Flush();
}

void mcSimulationPostProcessor::DrawToolAt(const gePoint3& point) {
    if (monitor_) monitor_->DrawToolAt(point);
}

void mcSimulationPostProcessor::SetPacing(std::int32_t milliseconds) {
    // Done before the interval changes, since the interval decides whether moves are held at all.
    CutPending();
    if (monitor_) monitor_->SetRefreshInterval(milliseconds);
}

bool mcSimulationPostProcessor::CutMove(bool cutStart, cmMeshModel& grid, float materialTop, bool inMM, mcTool& tool,
                                        double cellSize, double& runningLength, const gePoint3& to,
                                        const gePoint3& from) {
    (void)cellSize;
    runningLength += std::sqrt((to.x - from.x) * (to.x - from.x) + (to.y - from.y) * (to.y - from.y) +
                               (to.z - from.z) * (to.z - from.z));
    tool.CutAlongSegment(from, to, cutStart, materialTop, inMM, grid);
    return true;
}

void SetSimulationTarget(const mcSimulationTarget& target) { g_target = target; }
const mcSimulationTarget& GetSimulationTarget() { return g_target; }

bool IsToolpathInSimulation(const mcToolpath* toolpath) {
    return toolpath && std::find(g_inSimulation.begin(), g_inSimulation.end(), toolpath) != g_inSimulation.end();
}

bool RunOwnSimulation(mcToolpath& toolpath, ToolpathOutputCursor* cursor) {
    // The busy count has to be tested before the flag below is raised, or the run would be refused
    // by its own flag.
    if (GetAppWorkingCount() > 0 || !g_target.Grid || !toolpath.GetTool() || toolpath.IsEmpty()) return false;
    // Busy from here on, so that a command reaching us through a pumped message
    // returns at once instead of changing what this run uses.
    utWorkingFlag working;
    mcSimulationPostProcessor sim(&toolpath, g_target.Grid, g_target.View, nullptr, 0, nullptr, g_target.DrawTool,
                                  g_target.Display);
    if (sim.IsFailed()) return false;
    // Declared after sim and so destroyed before it, while the consumer the cursor was opened for
    // still exists.
    std::unique_ptr<ToolpathOutputCursor> own;
    if (!cursor) {
        own = OpenToolpathOutputCursor(&toolpath, &sim, nullptr);
        cursor = own.get();
    }
    if (cursor->Invalid || !sim.Begin(&cursor->Info, &toolpath, nullptr)) return false;
    const bool walked = toolpath.Output(&sim, 0, cursor, 0);
    // Runs after a cancelled walk too, so that moves already accepted are cut and the view is
    // brought up to date.
    sim.End();
    // The walk's own answer is not enough: the cursor must also have reached the end.
    return walked && cursor->Status == mcCursorStatus::Finished;
}
