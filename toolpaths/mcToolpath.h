#pragma once
// One calculated toolpath: identity, name and number, its own tool, its position
// data, the design vectors it came from, the form's parameters and the move
// stream (mcMoveStream.h) that holds every move.
//
//     mcToolpath tp("Drill", tool.Clone(true), posData, nullptr);
//     tp.SetMoveData(mcBuildMoveStream(builder));
//     tp.Output(consumer, 0, nullptr, 0);          // mcToolpathOutput.h
//
// The toolpath manager (mcToolpathManager.h) owns listed toolpaths, numbers them
// (top byte of the colour word) and puts them into the 3D scene. Coordinates are
// absolute, in the job's units (the position data's `InMM`).
//
// Stored form (class "mcToolpath", schema 1), version 5: i32 version; 16-byte Id;
// archive text Name; the tool as an archive object; the position data's record;
// u8 source vectors present, then the group as an archive object; i32 move-data
// size and that many bytes; u8 CalcFlag (v2); the parameter list (v3); 16-byte
// GroupId (v3); u8 visible (v4); i32 PreviewColourMode, u32 ColourWord (v5).
// Reading throws arException "mcToolpath::Serialize - wrong version" above 5,
// "mcToolpath::Serialize - out of memory" for a size the input cannot hold and
// "mcToolpath::Serialize - damaged move data" for a stream that cannot be walked.
//
// Every walk follows the stepping rule with arcs expanded, except where said.
// Operations that change coordinates keep arc headers in step with their chords.
// User-interface thread only.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geBox.h"
#include "mcMoveStream.h"
#include "mcToolpathPosData.h"
#include "q3dDrawable.h"
#include "utParameterObject.h"
#include "utUuid.h"
#include "veEntityGroup.h"  // callers hand over groups, often a null one

class mcTool;
class mcToolpathOutput;
class q3dGraphicsView;
struct ToolpathOutputCursor;

// Lengths of a walk by kind, in the job's units. A rotary stream whose moves turn
// further than its size can account for is not measured: Valid stays false, Error
// says why, and the totals are not to be used; a record that already carries an
// error is left as it is, so that a part failing fails the whole.
struct mcMoveStatistics {
    bool Valid = false;
    double FeedLength = 0;
    double PlungeLength = 0;
    double RetractLength = 0;
    double RapidLength = 0;
    double LowestZ = 0;
    std::string Error;
};

class mcToolpath : public q3dDrawable, public utParameterObject {
    AR_DECLARE_SERIAL(mcToolpath)
public:
    static constexpr std::uint32_t kDefaultColourWord = 0x00020100;

    mcToolpath();
    // Takes the tool and the source vectors; copies the position data.
    mcToolpath(const std::string& name, std::unique_ptr<mcTool> tool, const mcToolpathPosData& posData,
               std::unique_ptr<veEntityGroup> sourceVectors);
    ~mcToolpath() override;

    void Serialize(arArchive& ar) override;

    // ---- the toolpath's virtual operations ----------------------------------------
    bool Draw(q3dGraphicsView* view) override;
    // The second display layer: what a toolpath kind shows beside its moves (a
    // composite draws its children's when its second display flag is set). A
    // plain toolpath has none and answers true.
    virtual bool DrawSecondLayer(q3dGraphicsView* view) {
        (void)view;
        return true;
    }
    // The box of the moves, wrapped onto the cylinder while rotary wrapping is on:
    // a move is split into pieces of 0.05 circumference, at most 1000; a longer
    // move of whole turns adds the band of its ends' circles instead.
    void CalculateBoundingBox() override;
    virtual bool Edit() { return false; }
    // 3x3 row-major matrix; its first two rows move X and Y.
    virtual void Transform(const double m[9]);
    // Moves the cutting moves by dz and the safe-height moves to the new safe Z;
    // a dz that is not finite is refused (nothing changes).
    virtual void OffsetZ(const mcToolpathPosData& newPosData, double dz);
    // Runs the moves into `consumer`, resuming `cursor` when given; without a
    // consumer, one simulation run of its own into the 3D view's material
    // (RunOwnSimulation, mcSimulationPostProcessor.h). False without a tool or
    // moves, or when Begin or the walk fails.
    virtual bool Simulate(mcToolpathOutput* consumer, ToolpathOutputCursor* cursor);
    virtual void GetMoveStatistics(mcMoveStatistics& stats);
    virtual bool IsEmpty() const { return moveData_.empty(); }
    virtual const std::uint8_t* GetMoveData() const { return moveData_.empty() ? nullptr : moveData_.data(); }
    virtual bool SetHomePosition(const mcMovePoint& home);
    virtual mcMovePoint GetEndPosition() const;
    virtual mcMovePoint GetFirstCutPosition() const;
    virtual void SetMoveData(std::vector<std::uint8_t> data);
    virtual bool Output(mcToolpathOutput* consumer, int flags, ToolpathOutputCursor* cursor, int nesting);
    virtual void GetCutBounds2d(geBox2& box) const;
    virtual void Scale(double factor);
    virtual void ClampMinZ(double z);

    // ---- fields ----------------------------------------------------------------------
    const utUuid& GetId() const { return id_; }
    void SetId(const utUuid& id) { id_ = id; }
    const utUuid& GetGroupId() const { return groupId_; }
    void SetGroupId(const utUuid& id) { groupId_ = id; }
    bool HasGroupId() const { return !IsNilUuid(groupId_); }
    bool IsInGroup(const utUuid& id) const { return !IsNilUuid(id) && id == groupId_; }
    const std::string& GetName() const { return name_; }
    void SetName(const std::string& name) { if (!name.empty()) name_ = name; }
    mcTool* GetTool() const { return tool_.get(); }
    const mcToolpathPosData& GetPosData() const { return posData_; }
    mcToolpathPosData& PosData() { return posData_; }
    veEntityGroup* GetSourceVectors() const { return sourceVectors_.get(); }
    void SetSourceVectors(std::unique_ptr<veEntityGroup> group);
    std::size_t GetMoveDataSize() const { return moveData_.size(); }
    std::uint8_t GetCalcFlag() const { return calcFlag_; }
    void SetCalcFlag(std::uint8_t flag) { calcFlag_ = flag; }
    std::int32_t GetPreviewColourMode() const { return previewColourMode_; }
    void SetPreviewColourMode(std::int32_t mode) { previewColourMode_ = mode; }
    std::uint32_t GetColourWord() const { return colourWord_; }
    std::uint32_t GetPreviewColour() const { return colourWord_ & 0x00FFFFFFu; }
    void SetPreviewColour(std::uint32_t rgb) { colourWord_ = (colourWord_ & 0xFF000000u) | (rgb & 0x00FFFFFFu); }
    int GetNumber() const { return static_cast<int>(colourWord_ >> 24); }
    void SetNumber(int n) { colourWord_ = (colourWord_ & 0x00FFFFFFu) | (static_cast<std::uint32_t>(n & 0xFF) << 24); }
    // The parameter "IsRotaryToolpath".
    bool IsRotary() const;

    void SetNotes(const std::string& text);
    std::string GetNotes() const;
    // Keeps a clone of the tool in its own units; false for none or a failed clone.
    bool ReplaceTool(const mcTool* tool);
    bool CopySettingsFrom(const mcToolpath* other, bool copySourceVectors, bool copyParameters, bool mergeParameters,
                          bool copyIds);
    // The cache, or fresh statistics (lowest Z 0 when nothing was visited). A
    // failure (Error set) is cached too, until the moves change.
    mcMoveStatistics GetCachedMoveStatistics();
    // The cached estimate unless it is -1 or `force`; then the installed estimator's
    // answer (see SetMachiningTimeEstimator), cached. -1 while none is installed.
    std::int32_t GetMachiningTime(bool force);

    // ---- stream writers that need the position data ---------------------------------
    // A retract to safe Z unless already there; returns the new offset.
    template <class Sink>
    std::size_t WriteRetractToSafeZ(Sink& sink, mcMovePoint& current, std::size_t offset) const;
    // Brings the tool from `current` to `target` (retract, rapid at safe Z, plunge as
    // needed); returns the new offset.
    template <class Sink>
    std::size_t WriteMoveTo(Sink& sink, mcMovePoint& current, const mcMovePoint& target, std::size_t offset) const;
    // Rewrites the stream as one cut section (imported toolpaths). False, changing
    // nothing, without moves, section start or section end.
    bool MergeImportedSegments();

    // Draws the moves (mcToolpathOutput.cpp); `lastPoint` replaces the start record's
    // point when valid.
    bool DrawMoves(q3dGraphicsView* view, const mcMovePoint* lastPoint);

protected:
    // Invalidates the drawable's box and the statistics after a change of moves.
    void MovesChanged();
    // Forgets the statistics only (a composite whose box is kept up to date).
    void ForgetStatistics() { statistics_ = mcMoveStatistics{}; }
    std::vector<std::uint8_t>& MoveBytes() { return moveData_; }

private:
    double SafeZ() const { return posData_.GetSafeZ(); }
    void OffsetZByDelta(double dz);
    void MoveSafeHeights(const mcToolpathPosData& newPosData);

    utUuid id_;
    utUuid groupId_;
    std::string name_;
    std::unique_ptr<mcTool> tool_;
    mcToolpathPosData posData_;
    mcMoveStatistics statistics_;
    std::unique_ptr<veEntityGroup> sourceVectors_;
    std::vector<std::uint8_t> moveData_;
    std::uint8_t calcFlag_ = 0;
    std::int32_t machiningTime_ = -1;
    std::int32_t previewColourMode_ = 0;
    std::uint32_t colourWord_ = kDefaultColourWord;
};

// The machining-time estimate in seconds; the production subsystem installs it.
using mcMachiningTimeEstimator = std::int32_t (*)(mcToolpath& toolpath);
void SetMachiningTimeEstimator(mcMachiningTimeEstimator estimator);

// Squared distances at or below this are "already there" for the writers.
inline constexpr double kMoveWriterSamePointSq = 1e-11;
// Z differences below this need no plunge after a rapid.
inline constexpr double kMoveWriterPlungeZ = 1e-5;

template <class Sink>
std::size_t mcToolpath::WriteRetractToSafeZ(Sink& sink, mcMovePoint& current, std::size_t offset) const {
    const float safe = static_cast<float>(SafeZ());
    const double dz = static_cast<double>(current.Z) - safe;
    if (dz * dz <= kMoveWriterSamePointSq) return offset;
    const mcMovePoint to{current.X, current.Y, safe, current.A};
    offset += WriteLineMove(sink, mcMoveKind::Retract, current, to, offset);
    current = to;
    return offset;
}

template <class Sink>
std::size_t mcToolpath::WriteMoveTo(Sink& sink, mcMovePoint& current, const mcMovePoint& target,
                                    std::size_t offset) const {
    const double tol = GetStreamTolerance();
    const float safe = static_cast<float>(SafeZ());
    if (safe > current.Z) {
        const double dx = static_cast<double>(target.X) - current.X, dy = static_cast<double>(target.Y) - current.Y;
        const bool samePlace = std::abs(static_cast<double>(target.A) - current.A) < 0.001 && dx * dx + dy * dy < tol * tol;
        if (samePlace) {
            if (std::abs(static_cast<double>(target.Z) - current.Z) > tol) {
                offset += WriteLineMove(sink, mcMoveKind::Plunge, current, target, offset);
                current = target;
            }
            return offset;
        }
        offset = WriteRetractToSafeZ(sink, current, offset);
    }
    const mcMovePoint above{target.X, target.Y, safe, posData_.HomeA};
    const double rx = static_cast<double>(above.X) - current.X, ry = static_cast<double>(above.Y) - current.Y,
                 rz = static_cast<double>(above.Z) - current.Z;
    if (rx * rx + ry * ry + rz * rz > kMoveWriterSamePointSq) {
        offset += WriteLineMove(sink, mcMoveKind::Rapid, current, above, offset);
        current = above;
    }
    if (std::abs(static_cast<double>(current.Z) - target.Z) > kMoveWriterPlungeZ) {
        offset += WriteLineMove(sink, mcMoveKind::Plunge, current, target, offset);
        current = target;
    }
    return offset;
}

// One toolpath and the listed design objects it was made from.
class mcToolpathAssociationData {
public:
    // Records the UUID of every object in `objects` that belongs to the toolpath's
    // source vectors (none when it has no members).
    mcToolpathAssociationData(const mcToolpath* toolpath, const std::vector<utUuid>& objects);
    bool HasObjects() const { return !objects_.empty(); }
    const mcToolpath* GetToolpath() const { return toolpath_; }
    const std::vector<utUuid>& Objects() const { return objects_; }

private:
    const mcToolpath* toolpath_;
    std::vector<utUuid> objects_;
};
using mcToolpathAssociationList = std::vector<std::unique_ptr<mcToolpathAssociationData>>;
inline void DeleteAllAssociations(mcToolpathAssociationList& list) { list.clear(); }
bool AnyAssociationInGroup(const mcToolpathAssociationList& list, const utUuid& groupId);
