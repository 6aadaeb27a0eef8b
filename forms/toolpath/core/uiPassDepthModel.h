#pragma once
// The pass depth dialog without its window: the passes of a profile cut drawn
// across a section of the material, picked, moved, added and deleted, spread
// evenly, taken from the tool's stepdown, with an optional thinner last pass.
// The Qt dialog (forms/toolpath/uiPassDepthDialog) binds its controls to this
// model and draws the diagram through uiPassDepthGeometry.
//
//     uiPassDepthModel m(10.0, tool, form.depthData);   // works on a copy
//     m.SetLastPassThickness(1.0);  m.ApplyCount(4);     // 3, 6, 9, 10
//     m.Commit();                                        // OK: the form's record takes it
//
// Depths are measured down from the start depth in the job's units; the work
// list's offset is 0 and the last pass is always the cut depth. Nothing reaches
// the form's record before Commit, so Cancel is simply not calling it. Values
// outside their limits are ignored (the buttons that would apply them stay
// disabled). User-interface thread only.
#include <optional>
#include <string>

#include "mcToolpathDepths.h"

class mcTool;

// The diagram's plot area and its mapping between depths and pixel rows.
struct uiPassDepthGeometry {
    static constexpr int kMargin = 8;         // pixels left and right of the block
    static constexpr int kBottomMargin = 4;   // pixels below it, for the shadow
    static constexpr double kHitPixels = 3.0; // a click this near a pass line picks it

    double totalDepth = 0.0;
    int left = 0, top = 0, right = 0, bottom = 0;

    // The plot area inside a client rectangle (its corners, in pixels).
    void Layout(int clientLeft, int clientTop, int clientRight, int clientBottom);
    // The row of a depth: top + its share of the total (clamped to 0..1) of the
    // plot's height; 0 when the total is not positive.
    double DepthToY(double depth) const;
    // The depth at a row measured from the control's top (clamped to the plot).
    double DepthFromY(double y) const;
    // The first pass whose line lies less than 3 pixels from y (measured from the
    // control's top); -1 for none, no passes or a total that is not positive.
    int HitTestPass(double y, const mcToolpathDepths& passes) const;
};

class uiPassDepthModel {
public:
    static constexpr int kMaxAppliedPasses = 999;  // the count edit applies 1..999
    static constexpr int kMaxShownPasses = 1000;   // the spin may show one more
    static constexpr double kLastPassSlack = 0.001;
    static constexpr double kDistinctDepth = 0.0001;

    // Copies the target (offset 0), notes its pass count and last-pass thickness.
    // `tool` (may be null) gives the stepdown; it is not owned.
    uiPassDepthModel(double cutDepth, const mcTool* tool, mcToolpathDepthData& target);

    mcToolpathDepthData work;
    int selectedPass = 0;
    int initialPassCount = 0;
    double previousLastPass = 0.0;

    double CutDepth() const { return cutDepth_; }
    int PassCount() const { return work.Depths.GetNumDepths(); }
    double Depth(int index) const { return work.Depths.Depths[static_cast<std::size_t>(index)]; }
    // The depth minus the one above (or minus 0 for the first).
    double Thickness(int index) const;
    // UseLastPassThickness with 0 < LastPassThickness < the cut depth.
    bool LastPassInUse() const;
    // The tool's stepdown in the job's units (single precision as tools keep it); 0 without a tool.
    double ToolStepdown() const;

    // ---- picking and single passes ----------------------------------------------------------
    // Selects pass i; false (nothing changes) outside the list.
    bool SelectPass(int index);
    // Below the last index and, with the last pass in use, below the last-but-one.
    bool IsEditable(int index) const;
    // More passes than the fixed ones (1, or 2 with the last pass in use).
    bool CanResetToSingle() const;
    // Whether a typed depth may be set: above 0, below the limit (the cut depth,
    // less the last pass when it is in use) and more than 0.0001 from every pass.
    bool CanSetDepth(double value) const;
    // The selected pass moved to the value (ignored outside 0..limit or when
    // refused by the list); the list sorted and the nearest pass selected.
    bool SetSelectedDepth(double value);
    // Deletes the selected pass unless it is the last one.
    bool DeleteSelected();
    // A double-click on the diagram at row y: on a pass line selects and deletes
    // it (not the last); elsewhere adds a pass at that depth (refused within 1e-5
    // of a pass) and selects the nearest. False when nothing changed.
    bool DoubleClick(double y, const uiPassDepthGeometry& geometry);

    // ---- whole lists ------------------------------------------------------------------------
    // n passes spread evenly (n below 1 taken as 1), the last pass honoured.
    void SetEvenPasses(int count);
    // Back to one pass (two with the last pass in use); pass 0 selected.
    void ResetToSingle();
    // The count edit's value applied when it lies in 1..999 (KeepToolStepdown
    // cleared); other values are ignored (false).
    bool ApplyCount(int count);
    // A spin step from the count shown: up (delta <= 0) adds 1, down subtracts 1.
    // A result within 1..1000 is returned to be shown and applied as ApplyCount
    // (so 1000 is shown, never applied); none otherwise.
    std::optional<int> Spin(int shownCount, int delta);
    // Passes from the tool's stepdown with the record's settings; pass 0 selected.
    bool PassesFromToolStepdown();

    // ---- the last pass ----------------------------------------------------------------------
    void ToggleLastPass() { work.UseLastPassThickness = !work.UseLastPassThickness; }
    // Whether Apply is offered for the typed thickness (see the .cpp).
    bool CanApplyLastPass(double thickness) const;
    // Applies a last pass of that thickness (0 < v < cut depth); false otherwise.
    bool ApplyLastPass(double thickness);

    // ---- descriptions -----------------------------------------------------------------------
    struct Description {
        std::string text;      // strings 894/895 or 900/901
        std::string lastStep;  // string 897 when the passes are uneven
        bool uneven = false;
    };
    Description ToolStepdownDescription() const;
    // Empty texts for a count outside 1..1000.
    Description CountDescription(int count) const;
    // The units text: string 125 or 126.
    const std::string& UnitsText() const { return unitsText_; }
    // A depth as the dialog shows it (a dimension in the job's units).
    static std::string FormatDepth(double depth);

    // OK: the target takes the work record, with its list offset 0.
    void Commit();

private:
    double cutDepth_;
    const mcTool* tool_;
    mcToolpathDepthData* target_;
    std::string unitsText_;

    void SelectNearest(double depth);
    Description Describe(const mcToolpathDepths& passes, double tolerance, unsigned manyId, unsigned oneId,
                         bool withStepdown) const;
};
