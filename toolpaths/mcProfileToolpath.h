#pragma once
// The profile toolpath: cuts along prepared contours (outside or inside shapes,
// or on the line) at a schedule of pass depths, with leads, ramped entries,
// holding tabs the tool rides over and arcs kept whole.
//
// The caller (the profile form) offsets, sorts and tabs the contours and fills
// the pass data; the constructor orients the contours for the cut direction,
// adds the leads and builds the move stream:
//
//     mcProfileToolpathData pass;  pass.Side = PROFILE_OUTSIDE;  pass.SetDepths(depths);
//     bool skipped = false;
//     mcProfileToolpath tp("Profile 1", tool.Clone(true), pass, ramp, leads, posData, &group,
//                          nullptr, moveStart, GetUnitsTolerance(), &skipped, false, nullptr);
//     if (tp.IsEmpty()) ...   // nothing to cut, or the calculation failed
//
// The constructor works on the caller's group in place (reversals); callers rely
// on nothing of its state afterwards. Building sizes the stream, then writes it
// into a buffer of exactly that size; each of the later passes walks its own
// copy of the contours as the first pass left them (restarts at the nearest
// point and at ramp ends), and a writing pass that would not end exactly at the
// size leaves the toolpath without a stream.
//
// Stored forms (little-endian):
//  - mcProfileToolpath (class "mcProfileToolpath", schema 1): the toolpath's
//    record; int32 version 2; the pass data; f64 chord tolerance (version 2).
//    Above 2: "mcProfileToolpath::Serialize - wrong version".
//  - mcProfileToolpathData: int32 version 2; int32 side; int32 direction; f64
//    (kept, not used); int32 count; count f64 depths; u8 orientation flag
//    (version 2). Above 2: "mcProfileToolpathData::Serialize - wrong version".
// User-interface thread only (job units).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mcLeadInOutData.h"
#include "mcProfileParameterData.h"  // mcProfileSide
#include "mcRampingData.h"
#include "mcToolpath.h"

class arArchive;
class mcToolpathDepths;
class vdContour;
class vdContourGroup;

enum mcCutDirection : std::int32_t { CLIMB_DIRECTION = 0, CONVENTIONAL_DIRECTION = 1 };

// The passes of a profile toolpath: side, direction and the depths.
class mcProfileToolpathData {
public:
    static constexpr std::int32_t kVersion = 2;

    virtual ~mcProfileToolpathData() = default;

    std::int32_t Side = PROFILE_OUTSIDE;
    std::int32_t Direction = CLIMB_DIRECTION;
    double Spare = 0.0;                // copied and stored, never read
    double DepthOffset = 0.0;          // start depth below the surface; not stored
    std::vector<double> PassDepths;    // below the surface, offset included, in cutting order
    // Set when the contours arrive anticlockwise (as offsetting delivers them).
    bool ContoursAnticlockwise = true;
    std::string Text;                  // never used

    void CopyFrom(const mcProfileToolpathData& other);
    // The list's start depth becomes the offset; every depth with the offset.
    void SetDepths(const mcToolpathDepths& depths);
    // Whether the contours must be turned round to cut in the asked direction.
    bool NeedsReversal() const;

    virtual void Serialize(arArchive& ar);
};

class mcProfileToolpath : public mcToolpath {
    AR_DECLARE_SERIAL(mcProfileToolpath)
public:
    static constexpr std::int32_t kVersion = 2;

    mcProfileToolpath() = default;
    // Calculates the moves of `group` (see above). `leadsSkipped` (optional) is set
    // when a lead was trimmed or dropped; `cutContours` (optional) receives a copy
    // of the contours as cut, leads included. `fluting` cuts the ramps only.
    mcProfileToolpath(const std::string& name, std::unique_ptr<mcTool> tool, const mcProfileToolpathData& passData,
                      const mcRampingData& ramp, const mcLeadInOutData& leads, const mcToolpathPosData& posData,
                      vdContourGroup* group, std::unique_ptr<veEntityGroup> sourceVectors, bool moveStart,
                      double chordTolerance, bool* leadsSkipped, bool fluting,
                      std::unique_ptr<vdContourGroup>* cutContours);
    ~mcProfileToolpath() override;

    void Serialize(arArchive& ar) override;

    const mcProfileToolpathData& PassData() const { return passData_; }
    double ChordTolerance() const { return chordTolerance_; }

    // One run over the group: the bytes the moves take, written into `buffer` when
    // given (a bounded buffer: an overrun writes nothing and marks it). Changes the
    // group: closed contours restarted at the nearest point (moveStart) and where
    // continuous ramps end (exactly with exactRestart, else at the nearest span end).
    std::size_t BuildMoves(vdContourGroup& group, mcBufferSink* buffer, bool moveStart, mcRampingData& ramp,
                           bool exactRestart, bool fluting) const;

private:
    mcProfileToolpathData passData_;
    double chordTolerance_ = 0.001;
};
