#include "vdProgress.h"

#include "utAppShell.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kVoronoiReportPeriod = 300;

int activeCount = 0;
bool suppressBar = false;
// Every bar a live object made, oldest first; the newest is the one on screen.
// Keeping them all means a nested object's bar never orphans the outer one.
std::vector<std::unique_ptr<uiProgressBar>> bars;
uiProgressBar* sharedBar = nullptr;  // bars.back(), or null

vdVoronoiProgressHook voronoiHook;

void InstallHook() {
    voronoiHook.report = &vdProgress::ReportProgress;
    voronoiHook.context = &sharedBar;
    voronoiHook.period = kVoronoiReportPeriod;
    voronoiHook.counter = 0;
}

void ClearHook() { voronoiHook = vdVoronoiProgressHook{}; }

// Deletes the bar an object made. The hook points at the shared bar pointer, so it
// stays valid while any bar remains.
void ReleaseBar(uiProgressBar* bar) {
    auto it = std::find_if(bars.begin(), bars.end(), [bar](const auto& b) { return b.get() == bar; });
    if (it != bars.end()) bars.erase(it);
    sharedBar = bars.empty() ? nullptr : bars.back().get();
    if (!sharedBar) ClearHook();
}

}  // namespace

vdProgress::vdProgress(const std::string& caption) {
    ++activeCount;
    if (!suppressBar) {
        bars.push_back(std::make_unique<uiProgressBar>(caption, 1, 1, 2000));
        bar_ = bars.back().get();
        sharedBar = bar_;
        InstallHook();
    }
}

vdProgress::~vdProgress() {
    --activeCount;
    EndProgress();
}

void vdProgress::EndProgress() {
    if (ended_) return;
    ended_ = true;
    working_.Cancel();
    if (bar_) ReleaseBar(bar_);
    bar_ = nullptr;
}

bool vdProgress::SetPercent(int percent) {
    if (ended_) return true;
    return ReportProgress(&bar_, percent) != 0;
}

bool vdProgress::Step() {
    if (ended_) return true;
    return ReportProgress(&bar_, -1) != 0;
}

bool vdProgress::IsCancelled() {
    if (ended_ || activeCount <= 0) return false;
    // An object under a suppressed bar still sees the Cancel of the bar on screen.
    const uiProgressBar* bar = bar_ ? bar_ : sharedBar;
    return bar && bar->IsCancelled();
}

bool vdProgress::SetText(const std::string&, bool) { return false; }

int vdProgress::ReportProgress(void* context, int value) {
    uiProgressBar* bar = context ? *static_cast<uiProgressBar**>(context) : nullptr;
    if (suppressBar || !bar) return 1;
    if (value < 0) {
        bar->Step();
    } else {
        bar->SetPercent(std::min(value, 100));
    }
    bar->PumpMessages();
    return bar->IsCancelled() ? 0 : 1;
}

int vdProgress::GetActiveCount() { return activeCount; }
bool vdProgress::IsBarSuppressed() { return suppressBar; }
void vdProgress::SetBarSuppressed(bool suppress) { suppressBar = suppress; }
uiProgressBar* vdProgress::GetSharedBar() { return sharedBar; }

void vdProgress::ResetProcessState() {
    activeCount = 0;
    suppressBar = false;
    bars.clear();
    sharedBar = nullptr;
    ClearHook();
}

vdSuppressProgressBar::vdSuppressProgressBar() : previous_(vdProgress::IsBarSuppressed()) {
    vdProgress::SetBarSuppressed(true);
}

vdSuppressProgressBar::~vdSuppressProgressBar() { vdProgress::SetBarSuppressed(previous_); }

vdVoronoiProgressHook& vdGetVoronoiProgressHook() { return voronoiHook; }

bool vdVoronoiProgressTick() {
    vdVoronoiProgressHook& hook = voronoiHook;
    if (!hook.report) return true;
    if (++hook.counter < hook.period) return true;
    hook.counter = 0;
    return hook.report(hook.context, -1) != 0;
}
