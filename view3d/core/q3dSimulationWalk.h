#pragma once
// The step-wise preview of one toolpath: a move cursor over the toolpath and the
// simulation consumer that cuts each move into the simulation relief, driven by
// the preview panel's run, pause, step and stop buttons. At most one walk exists,
// process-wide.
//
//     SetSimulationWalkHost(&host);  SetSimulationWalkTicker(&ticker);
//     RunSimulationWalk();        // starts the ticks; each TickSimulationWalk cuts ~20 ms
//     PauseSimulationWalk();      // takes effect at the next tick; Run continues the cursor
//
// A run never nests an event loop: the ticker (a timer in the application, a
// test's hand) calls TickSimulationWalk, which cuts moves for about
// kSimulationTickBudgetMs of the monitor clock (mcToolpathProgressMonitor::Now)
// and returns. While running the program is busy (commands refuse), but the
// panel's Pause stays live and acts at the next tick; a paused walk leaves the
// program usable. The walked toolpath cannot be deleted while the walk exists
// (its consumer marks it in simulation). The walk ends at the end of the
// toolpath, on Stop or Close, when the current toolpath changes during a run, on
// a failed chunk (without finishing the consumer), when the document is
// destroyed (its relief goes with it) and, for a tiled walk, when the tiling
// changes. While the tiling manager is enabled the moves pass through its
// current panel (in place with ShowInPlace, else moved to the origin), attached
// for each chunk and detached after it.
//
// Everything the walk needs of the windows comes through q3dSimulationWalkHost;
// the base answers from the preview core (q3dSimulation.h: its view maker, the
// open document's simulation relief, the shown relief's display) and is used
// when none is installed. The finished flag is the core's
// (IsSimulationFinished). User-interface thread only.
#include <cstdint>
#include <memory>
#include <string>

class cmMeshModel;
class mcSimulationDisplay;
class mcToolpath;
class q3dGraphicsView;
struct ToolpathOutputCursor;

// What the walk asks of the application (the preview panel installs one).
class q3dSimulationWalkHost {
public:
    q3dSimulationWalkHost() = default;
    q3dSimulationWalkHost(const q3dSimulationWalkHost&) = delete;
    q3dSimulationWalkHost& operator=(const q3dSimulationWalkHost&) = delete;
    virtual ~q3dSimulationWalkHost() = default;
    // The 3D view, made when there is none; null when none can be had.
    virtual q3dGraphicsView* Get3dView();
    // The open document's simulation relief; null without one.
    virtual cmMeshModel* GetSimulationRelief();
    // What redraws the relief in the view: the shown relief's display (may be null).
    virtual mcSimulationDisplay* GetSimulationDisplay();
    // The panel's draw-tool setting.
    virtual bool GetDrawTool() const;
    virtual void Beep(int frequency, int milliseconds);
    virtual void EnableMainWindow() {}
    // Running, stepping, finished or the walk itself changed: the panel updates
    // its animation buttons.
    virtual void WalkStateChanged() {}
};

// The source of a run's ticks: started when a run begins, stopped when it pauses
// or ends; while started it calls TickSimulationWalk every few milliseconds.
class q3dSimulationTicker {
public:
    virtual ~q3dSimulationTicker() = default;
    virtual void StartTicks() = 0;
    virtual void StopTicks() = 0;

protected:
    q3dSimulationTicker() = default;
    q3dSimulationTicker(const q3dSimulationTicker&) = default;
    q3dSimulationTicker& operator=(const q3dSimulationTicker&) = default;
};

// Not owned; null puts the base back. The host must outlive its installation.
void SetSimulationWalkHost(q3dSimulationWalkHost* host);
q3dSimulationWalkHost& GetSimulationWalkHost();
void SetSimulationWalkTicker(q3dSimulationTicker* ticker);

// How long one tick cuts before it hands control back to the event loop, in
// milliseconds of the monitor clock: short enough that Pause and the view stay
// responsive, long enough that the timer's own cost stays small.
inline constexpr std::int32_t kSimulationTickBudgetMs = 20;

// How far one chunk walks: one move (a move of several segments one segment per
// chunk), or on to the next rapid that follows a non-rapid move.
enum class q3dWalkMode : std::int32_t { ToNextRapid = 1, OneMove = 2 };

// The walk itself: cursor and owned consumer over one toolpath.
class SimulationWalk {
public:
    // Null when the consumer fails (no tool, a grid that cannot be cut) or the
    // cursor cannot start.
    static std::unique_ptr<SimulationWalk> Create(mcToolpath& toolpath, cmMeshModel& relief, q3dGraphicsView& view,
                                                  mcSimulationDisplay* display, bool drawTool);
    ~SimulationWalk();
    SimulationWalk(const SimulationWalk&) = delete;
    SimulationWalk& operator=(const SimulationWalk&) = delete;

    // Cuts one chunk; false when the walk failed.
    bool SimulateChunk(q3dWalkMode mode, bool drawTool);
    bool IsAtEnd() const;
    // The consumer's end (final redraw); the walk is then spent.
    void Finish();
    // Redraws what changed and, with `drawTool`, draws the tool at the cursor.
    void ShowProgress(bool drawTool);
    void SetPacing(std::int32_t milliseconds);
    // The moves pass through a tiling panel.
    bool IsTiled() const;

    mcToolpath* GetToolpath() const { return toolpath_; }
    const ToolpathOutputCursor& GetCursor() const { return *cursor_; }

private:
    struct Parts;
    explicit SimulationWalk(mcToolpath& toolpath);

    mcToolpath* toolpath_;
    std::unique_ptr<Parts> parts_;
    ToolpathOutputCursor* cursor_ = nullptr;
};

// ---- the process-wide walk and its flags ------------------------------------------------
// Ends any walk and starts one over the current toolpath (see the header comment
// for what it needs); false, with a beep when there is no 3D view, otherwise.
bool StartSimulationWalk();
// Run (1975): continues the walk of the current toolpath or starts one, then ticks.
void RunSimulationWalk();
// Pause (1976): the run stops at its next tick, keeping the walk.
void PauseSimulationWalk();
// Step one move (1977) and to the next rapid (1978).
void StepSimulationWalk();
void StepSimulationWalkToRapid();
// Stop (1979): unless running, finishes the consumer and ends the walk. True when
// there was a walk (Close then closes nothing else).
bool StopSimulationWalk();
// Drops the walk without finishing its consumer (nothing is redrawn at its end).
void EndSimulationWalk();
// One tick of a run.
void TickSimulationWalk();

SimulationWalk* GetSimulationWalk();
bool IsSimulationRunning();
bool IsSimulationStopRequested();
bool IsSimulationStepping();
// Tests: ends any walk and clears every flag (finished too).
void ResetSimulationWalkForTests();
