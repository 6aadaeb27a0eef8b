#pragma once
// A toolpath that drills a list of holes: over each hole the tool comes down at
// safe height and goes straight to the hole's bottom, in one plunge or in equal
// pecks with retracts to the retract height between them.
//
//     std::vector<gePoint3> holes = {{10, 10, -10}};   // centre X, Y, absolute bottom Z
//     mcDrillingToolpath drill("Drill", tool.Clone(true), holes, posData, 0.0, 3.0, 2.0, nullptr);
//
// Top Z, peck depth and retract Z are absolute stream values in the job's units;
// retract Z is held at or below the position data's safe Z. A peck depth of 0 or
// less drills each hole in one plunge.
//
// Failure: a hole that would need more than kMaxPecks pecks (a peck tiny against
// the depth, or a depth that is not a finite number) leaves the toolpath without
// moves (IsEmpty) and GetBuildError says why.
//
// Stored form (class "mcDrillingToolpath", schema 1): the toolpath's record, then
// i32 version 2, f64 top Z, f64 peck depth, f64 retract Z (version 2). Reading
// throws "mcDrillingToolpath::Serialize - wrong version" above 2.
// User-interface thread only.
#include <string>
#include <vector>

#include "gePoint.h"
#include "mcToolpath.h"

class mcDrillingToolpath : public mcToolpath {
    AR_DECLARE_SERIAL(mcDrillingToolpath)
public:
    mcDrillingToolpath() = default;
    mcDrillingToolpath(const std::string& name, std::unique_ptr<mcTool> tool, const std::vector<gePoint3>& holes,
                       const mcToolpathPosData& posData, double topZ, double peckDepth, double retractZ,
                       std::unique_ptr<veEntityGroup> sourceVectors);

    void Serialize(arArchive& ar) override;

    double GetTopZ() const { return topZ_; }
    double GetPeckDepth() const { return peckDepth_; }
    double GetRetractZ() const { return retractZ_; }
    // Why the constructor made no moves; empty when it made them.
    const std::string& GetBuildError() const { return buildError_; }

    // More pecks per hole than any machine would drill: a stray peck depth.
    static constexpr int kMaxPecks = 100000;
    // The number of pecks for a hole `depth` deep: depth / peck rounded, at least 1,
    // and one more when the rest is over 1% of a peck. 0 when that is more than
    // kMaxPecks or the ratio is not a finite number.
    static int PeckCount(double depth, double peckDepth);

private:
    // 0, with `why` set, when a hole needs too many pecks.
    template <class Sink>
    std::size_t BuildMoves(Sink& sink, const std::vector<gePoint3>& holes, std::string& why) const;
    template <class Sink>
    std::size_t PeckDrill(Sink& sink, mcMovePoint& current, const mcMovePoint& bottom, int pecks,
                          std::size_t offset) const;

    double topZ_ = 0;
    double peckDepth_ = 0;
    double retractZ_ = 0;
    std::string buildError_;  // not stored: a read toolpath has its moves
};
