#pragma once
// V-groove carving, the calculation: from closed vectors, a carving toolpath in
// which a tapered tool follows the middle of the shapes, deeper where they are
// wider, and with a flat bottom a clearance toolpath in which a larger tool
// clears what lies deeper than the flat depth.
//
//     mcTapercutJob job;  job.name = "V-Carve";  job.groups = &list;  ...
//     mcTapercutResult r = CalculateTapercutToolpath(job);
//     if (r.outcome == mcTapercutOutcome::Built) { register r.clearance (if any), then r.carving }
//
// This is the headless half: it takes contour groups, records and tools and never
// the document. The form adds the selection, the text blocks, the messages (the
// nothing-cleared, depth and failure texts), naming, colours, registration and
// the previews in the document.
//
// The shapes are carved group by group, one Voronoi diagram each, when there are
// several outer groups or the sequencing data asks for the given order (kind 10);
// otherwise one diagram takes every contour. Per diagram, the level planner
// (mcTapercutLevelPlanner.h) gives the levels; each level's tool offset, side
// passes and remainder passes become one contour-group toolpath, a child of the
// carving composite; with a clearance composite the two-tool pocket on the same
// diagram adds a child to it.
//
// The clearance tool reaches the levels only when a clearance toolpath is made
// (flat bottom on, a clearance tool, a flat depth above 0): otherwise the carving
// would leave areas for a tool that cuts nothing.
//
// Units: every length in the job's units (the position data's InMM); the tools
// are asked in those units. Failure: outcome Failed (a diagram that fails, a
// value of a record that is not finite, a composite that cannot be made) or
// Cancelled (the progress object's cancel), with nothing built; Nothing when
// there was nothing to carve. Carving group by group, the diagrams report no
// progress: the progress object moves, and hears a cancel, once per group.
// User-interface thread only.
#include <memory>
#include <string>
#include <vector>

class mcCompositeToolpath;
class mcContourGroupToolpath;
class mcPocketParameterData;
class mcRampingData;
class mcSequencingData;
class mcTapercutParameterData;
class mcTool;
class mcToolpathPosData;
class vdContourGroup;
class vdContourGroupList;
class vdProgress;
class vdVoronoiDiagram;
class veEntityGroup;

// What a carving reads; everything is borrowed.
struct mcTapercutJob {
    std::string name;                          // the carving toolpath's name
    vdContourGroupList* groups = nullptr;      // one group per outer boundary (sorted when carved one by one)
    int outerGroupCount = 0;
    vdContourGroup* allContours = nullptr;     // every contour, for the single diagram
    const veEntityGroup* selection = nullptr;  // cloned into both composites when given
    bool selectionFlag = false;                // the contour gathering's flag, kept as both composites' CalcFlag
    const mcTapercutParameterData* record = nullptr;
    const mcPocketParameterData* clearanceRecord = nullptr;
    const mcSequencingData* sequencing = nullptr;
    const mcToolpathPosData* posData = nullptr;
    const mcTool* carvingTool = nullptr;
    const mcTool* clearanceTool = nullptr;     // may be null
    vdProgress* progress = nullptr;            // may be null
    bool previews = false;                     // collect preview contours
    bool pocketMode = false;                   // no last-level carving (the pocket form's inlays)
    std::string clearanceSuffix;               // appended to the name for the clearance toolpath
};

enum class mcTapercutOutcome { Built, Nothing, Cancelled, Failed };

struct mcTapercutResult {
    mcTapercutOutcome outcome = mcTapercutOutcome::Nothing;
    std::unique_ptr<mcCompositeToolpath> carving;
    // Null when no clearance was asked for or nothing was cleared (clearanceAsked
    // tells the two apart: the form then says why nothing was cleared).
    std::unique_ptr<mcCompositeToolpath> clearance;
    bool clearanceAsked = false;
    std::unique_ptr<vdContourGroup> carvingPreview;    // the deepest level's passes
    std::unique_ptr<vdContourGroup> clearancePreview;  // the last clearance pass
    double clearancePreviewWidth = 0.0;  // the clearance tool's diameter at the flat depth, at most its diameter
    double diagramSeconds = 0.0;         // processor time spent building diagrams
    int diagramCount = 0;
};

mcTapercutResult CalculateTapercutToolpath(const mcTapercutJob& job);

// The carving of one diagram: every level's passes in one contour-group toolpath;
// null when the diagram failed, nothing was made or the progress was cancelled
// (the caller tells those apart through the progress). With `preview`, the
// deepest level's passes are appended to *preview (a new group when it is null).
std::unique_ptr<mcContourGroupToolpath> BuildTapercutLevels(
    vdVoronoiDiagram& diagram, const mcTapercutParameterData& record, const mcRampingData& ramp,
    const mcSequencingData& sequencing, const mcToolpathPosData& posData, const mcTool& carvingTool,
    const mcTool* clearanceTool, vdProgress* progress, std::unique_ptr<vdContourGroup>* preview, bool pocketMode,
    bool reverse, const std::string& name);

// The toolpath of a group whose contours carry their own heights: one pass depth
// 0 below |StartDepth|. Null for an empty group or a tool that cannot be cloned.
std::unique_ptr<mcContourGroupToolpath> MakeTapercutPassToolpath(const vdContourGroup& group, const std::string& name,
                                                                 const mcTapercutParameterData& record,
                                                                 const mcRampingData& ramp,
                                                                 const mcToolpathPosData& posData, const mcTool& tool);

// Frees every group of a per-level array and empties it.
void DeleteContourGroups(std::vector<std::unique_ptr<vdContourGroup>>& groups);
