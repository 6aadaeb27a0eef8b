#include "uiFileLoadSaveProgress.h"

#include <algorithm>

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
    g_bar->Step();
    g_bar->PumpMessages();
}
