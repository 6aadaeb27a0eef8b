#include "uiFileLoadSaveProgress.h"

#include <algorithm>
#include <utility>

#include "rsStringTable.h"
#include "utAppShell.h"

namespace {

// The one bar a file progress drives, and the object that made it.
std::unique_ptr<utStatusProgress> g_bar;
uiFileLoadSaveProgress* g_owner = nullptr;
int g_live = 0;

// Sweeping: each step moves the bar by the time since the last move.
constexpr int kSweep = 1;
constexpr int kSweepPeriodMs = 2000;
// The last step that went through to the bar (none yet for a new bar).
bool g_stepped = false;
std::chrono::steady_clock::time_point g_lastStep;
std::function<std::chrono::steady_clock::time_point()> g_clock;

void ShowPhase(int phase) {
    if (!g_bar || !g_owner) return;
    g_bar->SetText(g_owner->PhaseText(phase), true);
    g_bar->PumpMessages();
}

}  // namespace

uiFileLoadSaveProgress::uiFileLoadSaveProgress() {
    for (int i = 0; i < 3; ++i)
        if (!rsLoadString(860u + static_cast<unsigned>(i), phases_[i])) phases_[i].clear();
    working_ = std::make_unique<utWorkingFlag>();
    ++g_live;
    // A second object while one shows its bar reuses that bar.
    if (!g_bar) {
        g_bar = GetAppShell().CreateStatusProgress("Saving File", 0, kSweep, kSweepPeriodMs);
        if (g_bar) {
            g_stepped = false;
            g_owner = this;
            g_bar->SetPercent(0);
        }
    }
}

uiFileLoadSaveProgress::~uiFileLoadSaveProgress() {
    if (g_owner == this) {
        g_bar.reset();
        g_owner = nullptr;
    }
    --g_live;
    working_.reset();
}

int uiFileLoadSaveProgress::LiveCount() { return g_live; }

bool uiFileLoadSaveProgress::SetPercent(int percent) {
    if (g_bar) {
        g_bar->SetPercent(std::clamp(percent, 0, 100));
        g_bar->PumpMessages();
    }
    return true;
}

bool uiFileLoadSaveProgress::Step() {
    StepFileProgress();
    return true;
}

void ShowVectorDataPhase() { ShowPhase(0); }
void ShowToolpathPhase() { ShowPhase(1); }
void ShowModelPhase() { ShowPhase(2); }

void StepFileProgress() {
    if (!g_bar) return;
    const auto now = g_clock ? g_clock() : std::chrono::steady_clock::now();
    if (g_stepped && now - g_lastStep < kFileProgressInterval) return;
    g_stepped = true;
    g_lastStep = now;
    g_bar->Step();
    g_bar->PumpMessages();
}

void SetFileProgressClock(std::function<std::chrono::steady_clock::time_point()> clock) { g_clock = std::move(clock); }
