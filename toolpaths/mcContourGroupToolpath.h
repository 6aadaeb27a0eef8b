#pragma once
// The general toolpath that follows a prepared group of contours at a list of
// pass depths: pocket passes, engraving and projected passes, and whatever the
// carving, fluting and roughing calculations and scripts prepare.
//
//     mcToolpathDepths depths;  depths.Depths = {1.0, 2.0};
//     mcContourGroupToolpath tp("Pocket", tool.Clone(true), depths, true, true, posData, ramp, &group, nullptr);
//     if (tp.IsEmpty()) ...                       // nothing to cut
//
// Heights: a contour may carry its own Z (3D passes); every pass adds the stream
// Z of its depth (DepthToStreamZ: depth below the job's surface) to it. Lengths
// are in the position data's units; arcs go into the stream as arc headers and
// chords at 0.01 x the tool radius.
//
// Pass order:
//   level order off    contour by contour, every depth of a contour before the next;
//   level order on,    depth by depth over the whole group (whole level), or chain
//   whole level on/off by chain of linked contours, every depth of a chain first.
// A contour's link flag (vdContour::CanJoinToParent) asks the tool to feed on to
// the next contour without retracting. The group's last contour ends its chain
// whatever its flag says: there is nothing to feed on to.
//
// A pass into material from above ramps down (zig-zag along the first
// RampDistance of the contour) when the ramp settings ask for it and there is
// room; otherwise the tool plunges.
//
// Stored form (class "mcContourGroupToolpath", schema 1): the toolpath's record,
// i32 version 2, the depth list's record, u8 level order (version 2). The
// whole-level flag is not stored (the moves are). Reading throws
// "mcContourGroupToolpath::Serialize - wrong version" above 2; a depth count the
// bytes left cannot hold throws the depth list's error.
//
// The helpers below prepare groups for it: one depth below a start depth, copies
// for the outline of a pocket, projection onto a height grid.
// User-interface thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "mcRampingData.h"
#include "mcToolpath.h"
#include "mcToolpathDepths.h"

class cmMeshModel;
class vdContour;
class vdContourGroup;
enum class vdArcSide : std::int32_t;

class mcContourGroupToolpath : public mcToolpath {
    AR_DECLARE_SERIAL(mcContourGroupToolpath)
public:
    mcContourGroupToolpath() = default;
    // Takes the tool and the source vectors; copies the depths. The group stays the
    // caller's; a missing or empty group (or a failed build) leaves no moves.
    // `wasteSide`: the side of every contour (as travelled) where the tool may cut,
    // which the chords of its arcs keep to (PlanArcSpan); the default lays them
    // between each arc and its centre.
    mcContourGroupToolpath(const std::string& name, std::unique_ptr<mcTool> tool, const mcToolpathDepths& depths,
                           bool levelOrder, bool wholeLevel, const mcToolpathPosData& posData,
                           const mcRampingData& ramp, const vdContourGroup* group,
                           std::unique_ptr<veEntityGroup> sourceVectors, vdArcSide wasteSide = vdArcSide{});
    ~mcContourGroupToolpath() override;

    void Serialize(arArchive& ar) override;
    // Selects the source vectors in the design document; false without source
    // vectors or a document.
    bool Edit() override;

    const mcToolpathDepths& GetDepths() const { return depths_; }
    bool GetLevelOrder() const { return levelOrder_; }
    bool GetWholeLevel() const { return wholeLevel_; }

    // The chain that starts at `first`: the following contours (empty ones
    // skipped) up to and including the first whose link flag is clear, or the
    // group's last non-empty contour. Null for a null position.
    static const vdContour* FindChainEnd(const vdContourGroup& group, const vdContour* first);

private:
    struct BuildState;

    template <class Sink>
    std::size_t BuildMoves(Sink& sink, const vdContourGroup& group, BuildState& state) const;
    template <class Sink>
    std::size_t AddPassesContourFirst(Sink& sink, BuildState& state, std::size_t offset) const;
    template <class Sink>
    std::size_t AddPassesAtDepth(Sink& sink, BuildState& state, std::size_t offset) const;
    template <class Sink>
    std::size_t AddPassesPerGroup(Sink& sink, const vdContourGroup& group, BuildState& state,
                                  std::size_t offset) const;
    template <class Sink>
    std::size_t AddContourPass(Sink& sink, BuildState& state, float passZ, const vdContour& contour,
                               float previousPassZ, std::size_t offset) const;
    template <class Sink>
    std::size_t AddRampedContourPass(Sink& sink, BuildState& state, float passZ, const vdContour& contour,
                                     float previousPassZ, std::size_t offset) const;
    template <class Sink>
    std::size_t EndSection(Sink& sink, BuildState& state, std::size_t offset) const;

    mcToolpathDepths depths_;
    bool levelOrder_ = false;
    bool wholeLevel_ = true;
};

// A toolpath that cuts the group once, at the contours' own Z below a start depth
// of |depth| (level order on). With a model the group is first projected onto it
// (ProjectGroupOntoModel); a failed projection gives null. With `copyGroup` a
// copy of the unprojected group is appended to it (AppendContourGroupCopy). Null
// for a missing or empty group, no tool, a tool that cannot be cloned or a depth
// that is not finite. `wasteSide` as for the constructor.
std::unique_ptr<mcContourGroupToolpath> CreateContourGroupToolpathAtDepth(
    const vdContourGroup* group, const std::string& name, const mcTool* tool, double depth,
    const mcRampingData& ramp, const mcToolpathPosData& posData, std::unique_ptr<vdContourGroup>* copyGroup,
    const cmMeshModel* model, bool wholeLevel, vdArcSide wasteSide = vdArcSide{});

// Appends a copy of the group (reversed when asked) to *copyGroup, or makes the
// copy *copyGroup when that is empty. Nothing for a missing or empty group or a
// null copyGroup.
void AppendContourGroupCopy(const vdContourGroup* group, std::unique_ptr<vdContourGroup>* copyGroup, bool reverse);

// A new owning group of the contours projected onto the model at a step of 1.2 x
// its average cell size. Null for a missing or empty group or model, and as soon
// as one contour cannot be projected.
std::unique_ptr<vdContourGroup> ProjectGroupOntoModel(const vdContourGroup* group, const cmMeshModel* model,
                                                      const mcToolpathPosData& posData);

// The contour's polygon (at its own tolerance) with points added so that no
// segment is much longer than `step`, each point at the model's height there plus
// its Z origin, or at the position data's safe Z where the model has no data.
// Null for a missing or empty contour, no model, a step that is not above 0, or
// a segment of more than a million steps.
std::unique_ptr<vdContour> ProjectContourOntoModel(const vdContour* contour, const cmMeshModel* model, double step,
                                                   const mcToolpathPosData& posData);
