#pragma once
// The consumer that cuts a toolpath into the simulated material: every move the
// walk hands it becomes a cut of (a clone of) the toolpath's tool along the move
// into a height grid, the cut length drives a progress monitor that paces the
// view's redrawing and offers Cancel, and at the end the run's time can be shown.
//
//     mcSimulationPostProcessor sim(&tp, &grid, &view, nullptr, 0, nullptr, true);
//     tp.Simulate(&sim, nullptr);          // Begin, the walk, End
//
// Rules per move kind: a rapid is cut only when it is below the material top at
// either end; a feed cuts its start only after a move that was not a feed; a
// vertical plunge is not cut (progress still reported); a retract is cut unless
// it follows a feed; arcs are refused (the consumer asks for chords).
// Grid and view belong to the caller and must outlive the consumer. Made for one
// run; User-interface thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "mcToolpathOutput.h"
#include "mcToolpathProgressMonitor.h"
#include "utPerfTimer.h"

class cmMeshModel;
class mcTool;

class mcSimulationPostProcessor : public mcToolpathOutput {
public:
    // `tool` null: the toolpath's tool. The tool is cloned in the units of the
    // toolpath's position data; when that fails IsFailed() answers true and the
    // consumer holds nothing. `display` is what redraws the material (may be null).
    mcSimulationPostProcessor(mcToolpath* toolpath, cmMeshModel* grid, q3dGraphicsView* view, const mcTool* tool,
                              int barArgument, void* barParent, bool drawTool, mcSimulationDisplay* display = nullptr);
    ~mcSimulationPostProcessor() override;
    mcSimulationPostProcessor(const mcSimulationPostProcessor&) = delete;
    mcSimulationPostProcessor& operator=(const mcSimulationPostProcessor&) = delete;

    bool QueryCapability(int code) override;
    bool Begin(ToolpathOutputInfo* info, mcToolpath* toolpath, utParameterList* parameters) override;
    void NextToolpath(ToolpathOutputInfo* info) override;
    bool OutputMove(const mcToolpathMove& move, bool firstRapid) override;
    bool End() override;

    void Refresh();
    void DrawToolAt(const gePoint3& point);
    void SetPacing(std::int32_t milliseconds);

    // Adds the 3D length from -> to to `runningLength` and cuts the tool along it.
    static bool CutMove(bool cutStart, cmMeshModel& grid, float materialTop, bool inMM, mcTool& tool,
                        double cellSize, double& runningLength, const gePoint3& to, const gePoint3& from);

    // Cuts the moves held back for cutting on several threads (see Cut). End,
    // Refresh and SetPacing do it too; a caller that reads the grid part way
    // through a walk calls it first.
    void CutPending();

    bool IsFailed() const { return failed_; }
    bool IsBound() const { return bound_; }
    float GetTopZ() const { return topZ_; }
    float GetLowestZ() const { return lowestZ_; }
    double GetCutLength() const { return cutLength_; }
    std::int32_t GetMoveCount() const { return moveCount_; }
    mcTool* GetTool() const { return tool_.get(); }
    mcToolpathProgressMonitor* GetMonitor() const { return monitor_.get(); }

private:
    // A move held back: without animation the moves are cut in batches, the grid's
    // rows split into bands that threads cut at once, each band walking every move
    // of the batch in order, so each cell is lowered exactly as by one tool.
    struct HeldCut {
        gePoint3 from, to;
        bool cutStart;
        std::int32_t firstRow, lastRow;  // the rows the tool can reach along it
    };
    bool Cut(bool cutStart, const gePoint3& to);
    void CutTo(bool cutStart, const gePoint3& to);
    bool HoldsCuts() const;
    bool UnitsInMM() const;

    bool failed_ = false;
    bool bound_ = false;
    bool inMM_ = true;
    std::unique_ptr<mcTool> tool_;
    cmMeshModel* grid_ = nullptr;
    q3dGraphicsView* view_ = nullptr;
    double cellSize_ = 0;
    float lowestZ_ = 0, topZ_ = 0;
    std::unique_ptr<mcToolpathProgressMonitor> monitor_;
    std::unique_ptr<utPerfTimer> timer_;
    double cutLength_ = 0;
    gePoint3 lastPoint_;
    std::int32_t lastKind_ = mcOutputMoveKind::StartPosition;
    std::int32_t moveCount_ = 0;
    const mcToolpath* toolpath_ = nullptr;
    std::vector<HeldCut> held_;
    std::vector<std::unique_ptr<mcTool>> bandTools_;  // one per thread, bound as tool_ is to a band
};

// Where a simulation cuts when the caller names no consumer (mcToolpath::Simulate
// with none): the material grid and the view of the 3D view's side, which sets
// them when it shows the material and clears them when it drops it.
struct mcSimulationTarget {
    cmMeshModel* Grid = nullptr;
    q3dGraphicsView* View = nullptr;
    mcSimulationDisplay* Display = nullptr;
    bool DrawTool = true;
};
void SetSimulationTarget(const mcSimulationTarget& target);
const mcSimulationTarget& GetSimulationTarget();

// True while a simulation consumer made for this toolpath exists: the moves it
// walks must not go away, so deleting the toolpath is refused meanwhile.
bool IsToolpathInSimulation(const mcToolpath* toolpath);

// One simulation run of `toolpath` into the target's grid with a consumer of its
// own, Begin to End. False at once while the program is busy (a run already
// going, reached again through a window message pumped by its progress bar),
// without a target grid, for a toolpath without tool or moves, when the grid
// cannot be cut, or when the user cancelled.
bool RunOwnSimulation(mcToolpath& toolpath, ToolpathOutputCursor* cursor);
