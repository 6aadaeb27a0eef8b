#include "q3dSimulationWalk.h"

#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "apCommandChecks.h"
#include "mcDicedPanel.h"
#include "mcSimulationPostProcessor.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "mcToolpathOutput.h"
#include "mcToolpathProgressMonitor.h"
#include "q3dSimulation.h"
#include "rlfDrawableRelief.h"
#include "utMessageBox.h"
#include "utWorkingFlag.h"
#include "vcAppMonitor.h"

namespace {

// The pacing of a single step: the consumer redraws at most this often.
constexpr std::int32_t kStepPacingMs = 100;

q3dSimulationWalkHost g_baseHost;
q3dSimulationWalkHost* g_host = &g_baseHost;
q3dSimulationTicker* g_ticker = nullptr;
std::unique_ptr<SimulationWalk> g_walk;
bool g_running = false, g_stopRequested = false, g_stepping = false;
// The program is busy from Run until the run pauses or ends: commands refuse
// meanwhile, while the panel keeps Pause live.
std::unique_ptr<utWorkingFlag> g_runBusy;

// a at or past b on a wrapping millisecond clock.
bool Reached(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b)) >= 0;
}

void StateChanged() { g_host->WalkStateChanged(); }
void EnableMainWindow() { g_host->EnableMainWindow(); }
bool DrawTool() { return g_host->GetDrawTool(); }

// The relief goes with its document: a walk must not outlive it.
class DocumentWatch : public vcAppMonitor {
public:
    void DocumentDestroying(vcDesignDocument* document) override {
        (void)document;
        if (!g_walk) return;
        EndSimulationWalk();
        StateChanged();
    }
};

// A walk cut through a tiling panel must not outlive the panel layout it began
// with: any change of the tiling ends it (without touching the panels, which a
// new layout has already replaced).
class TilingWatch : public mcDicedPanelMonitor {
public:
    bool OnPanelManagerDestroyed(mcDicedPanelManager*) override { return Changed(); }
    bool OnPanelsSetUp(mcDicedPanelManager*) override { return Changed(); }
    bool OnPanelSelected(mcDicedPanelManager*) override { return Changed(); }
    bool OnTilingEnabledChanged(mcDicedPanelManager*) override { return Changed(); }
    bool OnShowInPlaceChanged(mcDicedPanelManager*) override { return Changed(); }

private:
    static bool Changed() {
        if (g_walk && g_walk->IsTiled()) {
            EndSimulationWalk();
            StateChanged();
        }
        return true;
    }
};

void WatchDocuments() {
    static DocumentWatch documents;
    static TilingWatch tiling;
}

// The panel the simulation passes through and its output mode.
mcDicedPanel* CurrentTilingPanel(int& mode) {
    const mcDicedPanelManager* manager = GetToolpathManager().GetDicedPanelManager(false);
    mode = -1;
    return manager ? manager->GetPreviewPanel(mode) : nullptr;
}

void StopRunning() {
    g_running = false;
    if (g_ticker) g_ticker->StopTicks();
    g_runBusy.reset();
}

void FinishWalk() {
    if (g_walk) g_walk->Finish();
    g_walk.reset();
}

}  // namespace

// ---- the walk ------------------------------------------------------------------------------

struct SimulationWalk::Parts {
    std::unique_ptr<mcSimulationPostProcessor> consumer;
    std::unique_ptr<ToolpathOutputCursor> cursor;
    // Tiling: the panel the moves pass through (in place: mode 2, else moved to
    // the origin: mode 3), attached for each chunk and detached after it.
    mcDicedPanel* panel = nullptr;
    int panelMode = -1;
    q3dGraphicsView* view = nullptr;
};

SimulationWalk::SimulationWalk(mcToolpath& toolpath) : toolpath_(&toolpath), parts_(std::make_unique<Parts>()) {}

SimulationWalk::~SimulationWalk() {
    // The cursor refers to the consumer: it goes first.
    parts_->cursor.reset();
    parts_->consumer.reset();
}

std::unique_ptr<SimulationWalk> SimulationWalk::Create(mcToolpath& toolpath, cmMeshModel& relief,
                                                       q3dGraphicsView& view, mcSimulationDisplay* display,
                                                       bool drawTool) {
    std::unique_ptr<SimulationWalk> walk(new SimulationWalk(toolpath));
    Parts& p = *walk->parts_;
    p.consumer = std::make_unique<mcSimulationPostProcessor>(&toolpath, &relief, &view, nullptr, 0, nullptr, drawTool,
                                                             display);
    if (p.consumer->IsFailed() || !p.consumer->IsBound()) return nullptr;
    p.view = &view;
    // The walk is cut from a timer: the monitor must neither keep the program
    // busy for the walk's life (a paused walk would lock everything) nor pump
    // messages inside a chunk (a pumped click would re-enter the walk).
    if (p.consumer->GetMonitor()) p.consumer->GetMonitor()->PaceByCaller();
    p.panel = CurrentTilingPanel(p.panelMode);
    mcToolpathOutput* walked = p.panel ? static_cast<mcToolpathOutput*>(p.panel) : p.consumer.get();
    p.cursor = OpenToolpathOutputCursor(&toolpath, walked, nullptr);
    if (!p.cursor || p.cursor->Invalid) return nullptr;
    walk->cursor_ = p.cursor.get();
    return walk;
}

bool SimulationWalk::SimulateChunk(q3dWalkMode mode, bool drawTool) {
    (void)drawTool;  // the consumer was made with the setting
    cursor_->Mode = static_cast<mcCursorMode>(mode);
    Parts& p = *parts_;
    bool walked = false;
    if (p.panel) {
        // A layout changed behind the walk's back (a failed set-up tells no
        // monitor) leaves nothing to pass through.
        int panelMode = -1;
        if (CurrentTilingPanel(panelMode) != p.panel || panelMode != p.panelMode) return false;
        p.panel->SetOutput(p.panelMode, p.consumer.get());
        walked = toolpath_->Simulate(p.panel, cursor_);
        p.panel->SetOutput(-1, nullptr);
    } else {
        walked = toolpath_->Simulate(p.consumer.get(), cursor_);
    }
    // The chunk's moves are in the material before anything shows it.
    p.consumer->CutPending();
    return walked && (cursor_->Status == mcCursorStatus::MovesRemain || cursor_->Status == mcCursorStatus::Finished);
}

bool SimulationWalk::IsAtEnd() const { return cursor_->Status == mcCursorStatus::Finished; }

// A panel's end only hands on to its downstream: the consumer ends directly.
void SimulationWalk::Finish() { parts_->consumer->End(); }

bool SimulationWalk::IsTiled() const { return parts_->panel != nullptr; }

void SimulationWalk::ShowProgress(bool drawTool) {
    mcSimulationPostProcessor& c = *parts_->consumer;
    c.Refresh();
    if (drawTool) {
        const mcToolpathMove& m = cursor_->Move;
        c.DrawToolAt(gePoint3(m.X, m.Y, m.Z));
    }
    // The tool moves even where nothing is cut: the frame goes up every time
    // (the view paces how often it reaches the screen).
    parts_->view->PresentFrame(q3dPixelRect{});
}

void SimulationWalk::SetPacing(std::int32_t milliseconds) { parts_->consumer->SetPacing(milliseconds); }

// ---- the host's base -----------------------------------------------------------------------

q3dGraphicsView* q3dSimulationWalkHost::Get3dView() { return q3dEnsureSimulationView(); }

cmMeshModel* q3dSimulationWalkHost::GetSimulationRelief() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    CorvaneModelManager* manager = doc ? doc->GetModelManager() : nullptr;
    return manager ? manager->GetSimulationModel() : nullptr;
}

mcSimulationDisplay* q3dSimulationWalkHost::GetSimulationDisplay() {
    const mcSimulationTarget& target = GetSimulationTarget();
    return target.Grid && target.Grid == GetSimulationRelief() ? target.Display : nullptr;
}

bool q3dSimulationWalkHost::GetDrawTool() const { return ::GetDrawTool(); }

void q3dSimulationWalkHost::Beep(int frequency, int milliseconds) { apBeep(frequency, milliseconds); }

// ---- the process-wide walk ---------------------------------------------------------------

void SetSimulationWalkHost(q3dSimulationWalkHost* host) { g_host = host ? host : &g_baseHost; }
q3dSimulationWalkHost& GetSimulationWalkHost() { return *g_host; }
void SetSimulationWalkTicker(q3dSimulationTicker* ticker) {
    if (g_ticker && g_running) g_ticker->StopTicks();
    g_ticker = ticker;
    if (g_ticker && g_running) g_ticker->StartTicks();
}

SimulationWalk* GetSimulationWalk() { return g_walk.get(); }
bool IsSimulationRunning() { return g_running; }
bool IsSimulationStopRequested() { return g_stopRequested; }
bool IsSimulationStepping() { return g_stepping; }

void EndSimulationWalk() {
    if (g_running) StopRunning();
    g_walk.reset();
}

bool StartSimulationWalk() {
    EndSimulationWalk();
    WatchDocuments();
    q3dGraphicsView* view = g_host->Get3dView();
    if (!view) {
        g_host->Beep(kNoViewBeepHz, kNoViewBeepMs);
        return false;
    }
    cmMeshModel* relief = g_host->GetSimulationRelief();
    if (!relief) return false;
    mcToolpathManager& manager = GetToolpathManager();
    manager.RedrawToolpaths();
    mcToolpath* toolpath = manager.Current();
    if (!toolpath) return false;
    g_walk = SimulationWalk::Create(*toolpath, *relief, *view, g_host->GetSimulationDisplay(), DrawTool());
    return g_walk != nullptr;
}

void RunSimulationWalk() {
    if (g_running || g_stepping) return;
    const bool reuse = g_walk && g_walk->GetToolpath() == GetToolpathManager().Current();
    if (!reuse && !StartSimulationWalk()) {
        StateChanged();
        return;
    }
    g_stopRequested = false;
    g_running = true;
    g_runBusy = std::make_unique<utWorkingFlag>();
    StateChanged();
    EnableMainWindow();
    if (g_ticker) g_ticker->StartTicks();
}

void TickSimulationWalk() {
    if (!g_running) {
        if (g_ticker) g_ticker->StopTicks();
        return;
    }
    if (g_stopRequested || !g_walk) {
        // Paused: the walk stays for Run or a step to continue.
        StopRunning();
        StateChanged();
        return;
    }
    if (g_walk->GetToolpath() != GetToolpathManager().Current()) {
        EndSimulationWalk();
        StateChanged();
        return;
    }
    const std::int32_t deadline = mcToolpathProgressMonitor::Now() + kSimulationTickBudgetMs;
    const bool drawTool = DrawTool();
    do {
        if (!g_walk->SimulateChunk(q3dWalkMode::OneMove, drawTool)) {
            EndSimulationWalk();
            StateChanged();
            return;
        }
        if (g_walk->IsAtEnd()) {
            StopRunning();
            FinishWalk();
            StateChanged();
            return;
        }
    } while (!Reached(mcToolpathProgressMonitor::Now(), deadline));
    g_walk->ShowProgress(drawTool);
}

void PauseSimulationWalk() {
    if (!g_running) return;
    g_stopRequested = true;
    StateChanged();
}

namespace {

void Step(q3dWalkMode mode) {
    if (!g_walk) StartSimulationWalk();
    if (!g_walk) {
        ShowMessageBox("Internal Error");
        StateChanged();
        return;
    }
    EnableMainWindow();
    g_stopRequested = false;
    g_walk->SetPacing(kStepPacingMs);
    const bool drawTool = DrawTool();
    if (g_walk->SimulateChunk(mode, drawTool))
        g_walk->ShowProgress(drawTool);
    else
        g_walk.reset();
    if (g_walk && g_walk->IsAtEnd()) {
        FinishWalk();
        SetSimulationFinished(true);
    }
    StateChanged();
    EnableMainWindow();
}

}  // namespace

void StepSimulationWalk() {
    if (g_running || g_stepping) return;
    g_stepping = true;
    Step(q3dWalkMode::OneMove);
    g_stepping = false;
    StateChanged();
}

void StepSimulationWalkToRapid() {
    if (g_running) return;
    Step(q3dWalkMode::ToNextRapid);
}

bool StopSimulationWalk() {
    if (!g_walk) return false;
    if (g_running) return true;
    FinishWalk();
    StateChanged();
    return true;
}

void ResetSimulationWalkForTests() {
    EndSimulationWalk();
    g_stopRequested = g_stepping = false;
    SetSimulationFinished(false);
}
