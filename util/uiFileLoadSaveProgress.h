#pragma once
// The progress of writing a document: one status-bar bar, sweeping, that the
// writers of the document's parts label with their phase and step for each item
// they write (StepGlobalProgress), so the window keeps repainting during a long
// save. The application counts as working while one exists, so the main
// window takes no input; the save cannot be cancelled.
//
//     uiFileLoadSaveProgress progress;   // before writing
//     ShowVectorDataPhase(); ... StepGlobalProgress(); ...
//     ShowToolpathPhase(); ... ShowModelPhase(); ...
//
// User-interface thread only.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "utProgressBar.h"

class uiFileLoadSaveProgress : public utProgressBar {
public:
    uiFileLoadSaveProgress();
    ~uiFileLoadSaveProgress() override;
    uiFileLoadSaveProgress(const uiFileLoadSaveProgress&) = delete;
    uiFileLoadSaveProgress& operator=(const uiFileLoadSaveProgress&) = delete;

    bool SetPercent(int percent) override;
    bool Step() override;
    bool IsCancelled() override { return false; }
    bool SetText(const std::string&, bool) override { return true; }

    // The phase texts (strings 860, 861, 862; empty when missing).
    const std::string& PhaseText(int phase) const { return phases_[phase]; }
    // How many exist now.
    static int LiveCount();

private:
    std::string phases_[3];
    std::unique_ptr<utWorkingFlag> working_;
};

// Label the shown file bar with a phase; nothing without one.
void ShowVectorDataPhase();
void ShowToolpathPhase();
void ShowModelPhase();
// Steps the shown file bar and lets the window repaint; nothing without one,
// and nothing within kFileProgressInterval of the last step that did: the bar
// sweeps by the time gone, and a repaint of the window for every item written
// (each layer of a job of thousands, each a few milliseconds where the 3D view
// composes the window in software) made a save take half a minute.
void StepFileProgress();
inline constexpr std::chrono::milliseconds kFileProgressInterval{40};
// The clock that paces the steps; null puts the steady clock back (tests).
void SetFileProgressClock(std::function<std::chrono::steady_clock::time_point()> clock);
