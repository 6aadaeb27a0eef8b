#pragma once
// Tiling: a job larger than the machine's bed is cut in panels. The manager
// holds the layout (a grid of rectangles over the job's material block, grown by
// borders and overlaps); each panel is a move consumer that sits in front of
// another one (the machine-file post-processor, the simulation, the drawing) and
// passes on only what falls inside its clip rectangle, split where a move
// crosses the border, with a retract to safe Z at each exit and a rapid and a
// plunge at each entry.
//
//     mcDicedPanelManager m(300, 200, 0, mcDicedBorders());   // over the job's block
//     mcDicedPanel* p = m.GetPanel(0);
//     p->SetOutput(4, &post);            // moved to the origin, for a machine file
//     p->Begin(&info, &tp, nullptr); tp.Output(p, 0, nullptr, 0); p->End();
//     p->SetOutput(-1, nullptr);
//
// Panels start at the block's minimum corner (a block at the origin gives the
// coordinates panels always had); splits are absolute X and Y in the job's plan.
// Lengths are in the job's units. Plan tests: a point is "inside" a panel when it
// is inside or on its clip rectangle; `FindPanelAt` wants it strictly inside the
// rectangle itself.
//
// A set-up refuses sizes that are not finite and positive and layouts of more
// than kMaxPanels panels (`GetSetupFault` says why). Records read from files are
// checked before anything is allocated: counts against the bytes left, panels
// against columns x rows, rectangles finite; a bad record throws the class's
// "wrong version" text. Monitors hear of every change through one process-wide
// list. User-interface thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arObject.h"
#include "geBox.h"
#include "gePoint.h"
#include "mcToolpathOutput.h"

class mcMaterialBlock;

class mcDicedBorders : public arObject {
    AR_DECLARE_SERIAL(mcDicedBorders)
public:
    mcDicedBorders() = default;
    // The four widths, each switched on; no overlaps.
    mcDicedBorders(double left, double right, double top, double bottom);

    double Left = 0, Right = 0, Top = 0, Bottom = 0, OverlapX = 0, OverlapY = 0;
    bool LeftOn = false, RightOn = false, TopOn = false, BottomOn = false, OverlapXOn = false, OverlapYOn = false;

    // Version 2: six doubles, six flag bytes. Throws
    // "mcDicedBorders::Serialize - wrong version" above 2.
    void Serialize(arArchive& ar) override;
    bool operator==(const mcDicedBorders& o) const;
};

class mcDicedPanel : public mcToolpathOutput, public arObject {
    AR_DECLARE_SERIAL(mcDicedPanel)
public:
    enum State : int { Nothing = 0, Lifted = 1, Cutting = 2, Outside = 3 };

    mcDicedPanel() = default;
    mcDicedPanel(const std::string& name, const geBox2& rect, const mcDicedBorders& borders);

    // ---- consumer operations ------------------------------------------------------
    // Arcs (1) never: the panel splits lines only. Others as the downstream says.
    bool QueryCapability(int code) override;
    bool Begin(ToolpathOutputInfo* info, mcToolpath* toolpath, utParameterList* parameters) override;
    void NextToolpath(ToolpathOutputInfo* info) override;
    bool OutputMove(const mcToolpathMove& move, bool firstRapid) override;
    bool End() override;

    // Begin for a downstream the caller has begun already (a machine file that
    // takes several toolpaths): resets the run and takes the info, telling the
    // downstream nothing. False without a downstream.
    bool StartRun(const ToolpathOutputInfo* info);

    // Mode 2 (in place), 3 (moved to the origin) for the simulation and the
    // drawing, 4 for machine files (moved to the origin), -1 with no downstream
    // to detach. Modes 0 to 4 move to the origin unless 0 or 2.
    void SetOutput(int mode, mcToolpathOutput* downstream);
    // Counting instead of passing on; zeroes the four counts.
    void SetCountOnly(bool countOnly);
    bool HasCuttingMoves() const { return FeedCount > 0 || PlungeCount > 0; }

    // Version 1. Throws "mcDicedPanel::Serialize - wrong version" above 1 and
    // for a rectangle, offset or clip rectangle that is not finite.
    void Serialize(arArchive& ar) override;

    // ---- layout (stored) ----------------------------------------------------------------
    std::string Name;
    geBox2 Rect;
    mcDicedBorders Borders;
    gePoint2 Offset;
    geBox2 ClipRect;

    // ---- run state ------------------------------------------------------------------------
    int Mode = -1;
    mcToolpathOutput* Downstream = nullptr;
    int MoveCount = 0;
    bool MoveToOrigin = true;
    bool CountOnly = false;
    int RapidCount = 0, FeedCount = 0, PlungeCount = 0, RetractCount = 0;
    int GetState() const { return state_; }

private:
    struct Clip {
        bool any = false, entered = false, exited = false;
        mcToolpathMove start, end;
    };
    void ResetRun();
    void TakeInfo(const ToolpathOutputInfo* info);
    double SafeZ() const;
    bool IsIn(const mcToolpathMove& m) const;
    bool Emit(const mcToolpathMove& move);
    bool RetractToSafeZ(const mcToolpathMove& p);
    bool MoveToEntry(const mcToolpathMove& t);
    Clip ClipSegment(const mcToolpathMove& a, const mcToolpathMove& b) const;
    bool ProcessMove(const mcToolpathMove& m);
    bool StartFromMove(const mcToolpathMove& m);
    bool PassThrough(const mcToolpathMove& m);
    bool EmitClipped(const mcToolpathMove& m, const Clip& clip);
    mcToolpathMove Home() const;

    mcToolpathMove prevInput_;
    mcToolpathMove lastOutput_;
    int state_ = Nothing;
    ToolpathOutputInfo info_;
};

class mcDicedPanelManager : public arObject {
    AR_DECLARE_SERIAL(mcDicedPanelManager)
public:
    // More panels than this are no layout anyone machines; a stray size would
    // otherwise make millions.
    static constexpr int kMaxPanels = 10000;

    // Over the job's material block; tiling off, shown in place, no panel
    // selected; monitors hear event 0. The archive constructor does no set-up.
    mcDicedPanelManager();
    mcDicedPanelManager(double width, double height, int mode, const mcDicedBorders& borders);
    // Event 1.
    ~mcDicedPanelManager() override;
    mcDicedPanelManager(const mcDicedPanelManager&) = delete;
    mcDicedPanelManager& operator=(const mcDicedPanelManager&) = delete;

    // Mode 0 panels in both directions, 1 strips along X, 2 strips along Y.
    // False, with no panels, for sizes that are not finite and positive or a
    // layout of more than kMaxPanels; event 2 on success.
    bool SetupTiling(double width, double height, int mode, const mcDicedBorders& borders);
    void GetTilingSettings(double& width, double& height, int& mode) const;
    // Why the last set-up made no panels; empty after one that did.
    const std::string& GetSetupFault() const { return setupFault_; }

    bool IsEnabled() const { return enabled_; }
    void SetEnabled(bool on);          // event 4
    bool GetShowInPlace() const { return showInPlace_; }
    void SetShowInPlace(bool on);      // event 5
    // Negative: none, true, no event. Else false out of range, or event 3.
    bool SelectPanel(int index);
    int GetCurrentPanel() const { return currentPanel_; }

    int GetPanelCount() const { return static_cast<int>(panels_.size()); }
    mcDicedPanel* GetPanel(int index) const;
    // What simulation and 3D drawing pass through: the current panel while
    // tiling is on, with the output mode to attach it in (2 in place with
    // ShowInPlace, else 3, moved to the origin); null otherwise.
    mcDicedPanel* GetPreviewPanel(int& mode) const;
    int GetColumns() const { return columns_; }
    int GetRows() const { return rows_; }
    int GetMode() const { return mode_; }
    const mcDicedBorders& GetBorders() const { return borders_; }
    // The inner edge at the index, or the block's far side for any other index.
    double GetSplitX(int index) const;
    double GetSplitY(int index) const;
    int GetSplitXCount() const { return static_cast<int>(splitsX_.size()); }
    int GetSplitYCount() const { return static_cast<int>(splitsY_.size()); }
    // The first panel whose rectangle holds the point strictly; -1 for none.
    int FindPanelAt(const gePoint2& point) const;

    void Clear();

    // The names the forms know these operations by.
    bool CalculatePanels(double width, double height, int mode, const mcDicedBorders& borders) {
        return SetupTiling(width, height, mode, borders);
    }
    void GetTileSettings(double& width, double& height, int& mode) const { GetTilingSettings(width, height, mode); }
    void SetPreviewAllPanels(bool on) { SetShowInPlace(on); }
    double GetPanelBoundaryX(int index) const { return GetSplitX(index); }
    double GetPanelBoundaryY(int index) const { return GetSplitY(index); }

    // Version 3. Throws "mcDicedPanelManager::Serialize - wrong version" above 3
    // and for counts the bytes cannot hold or panels other than columns x rows.
    // Versions 1 and 2 read with mode 0; version 1 with tiling off.
    void Serialize(arArchive& ar) override;

private:
    bool SetupSplits(double w, double h);
    bool BuildPanels();
    mcDicedBorders SetPanelBorders(int column, int row, bool strip) const;
    // The block's minimum corner and size (zeros without a block).
    void BlockExtent(double& x0, double& y0, double& w, double& h) const;

    const mcMaterialBlock* materialBlock_ = nullptr;
    bool enabled_ = false;
    bool showInPlace_ = true;
    int columns_ = 0, rows_ = 0;
    std::vector<std::unique_ptr<mcDicedPanel>> panels_;
    std::vector<double> splitsX_, splitsY_;
    mcDicedBorders borders_;
    int currentPanel_ = -1;
    double panelWidth_ = 0, panelHeight_ = 0;
    int mode_ = 0;
    std::string setupFault_;
};

// Events: 0 created, 1 destroyed, 2 set up, 3 panel selected, 4 enabled
// changed, 5 shown-in-place changed.
class mcDicedPanelMonitor {
public:
    mcDicedPanelMonitor();
    virtual ~mcDicedPanelMonitor();
    mcDicedPanelMonitor(const mcDicedPanelMonitor&) = delete;
    mcDicedPanelMonitor& operator=(const mcDicedPanelMonitor&) = delete;

    virtual bool OnPanelManagerCreated(mcDicedPanelManager* manager) { (void)manager; return true; }
    virtual bool OnPanelManagerDestroyed(mcDicedPanelManager* manager) { (void)manager; return true; }
    virtual bool OnPanelsSetUp(mcDicedPanelManager* manager) { (void)manager; return true; }
    virtual bool OnPanelSelected(mcDicedPanelManager* manager) { (void)manager; return true; }
    virtual bool OnTilingEnabledChanged(mcDicedPanelManager* manager) { (void)manager; return true; }
    virtual bool OnShowInPlaceChanged(mcDicedPanelManager* manager) { (void)manager; return true; }

private:
    friend bool NotifyPanelMonitors(int event, mcDicedPanelManager* manager);
    mcDicedPanelMonitor* next_ = nullptr;
};

// Calls handler `event` of every monitor, newest first; the last one's answer
// (true without monitors or for an unknown event).
bool NotifyPanelMonitors(int event, mcDicedPanelManager* manager);
