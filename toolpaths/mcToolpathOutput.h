#pragma once
// Everything that consumes a toolpath's moves (drawing, simulation, machine
// files, projection, tiling) implements mcToolpathOutput and is fed by one walk,
// mcToolpath::Output, which turns the move stream into OutputMove calls. A cursor
// keeps the state of a walk so that it can pause (single step, per cut section)
// and resume.
//
//     std::unique_ptr<ToolpathOutputCursor> c = OpenToolpathOutputCursor(&tp, &consumer, nullptr);
//     consumer.Begin(&c->Info, &tp, nullptr);
//     tp.Output(&consumer, 0, c.get(), 0);      // c->Status: 1 done, 2 paused, 3 refused
//     consumer.End();
//
// Lengths handed out are in the toolpath's units; feed rates through
// ConvertFeedRateUnits. A record with a number no machine can take (not finite,
// or out of range: CheckMoveRecordNumbers) is never handed out: the walk stops
// there as refused and the consumer's ValueFault says why. User-interface thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gePoint.h"
#include "mcMaterialBlock.h"
#include "mcMoveStream.h"
#include "mcToolData.h"
#include "mcToolpathPosData.h"

class mcToolpath;
class q3dGraphicsView;
class utParameterList;

// Kinds handed to OutputMove.
namespace mcOutputMoveKind {
inline constexpr std::int32_t Rapid = 0, Feed = 1, ClockwiseArc = 2, CounterClockwiseArc = 3, Plunge = 4,
                              Retract = 5, StartPosition = 9;
}

struct mcToolpathMove {
    std::int32_t Kind = 0;
    double X = 0, Y = 0, Z = 0, A = 0;          // end point
    // Arcs only, from the arc header.
    double StartX = 0, StartY = 0, MidX = 0, MidY = 0, CentreX = 0, CentreY = 0, Radius = 0, SweepDegrees = 0;
};

struct ToolpathOutputInfo {
    std::int32_t Size = 0;
    std::string FileName;          // set by a machine-file writer
    std::string ToolpathName;
    std::string Notes;
    bool InMM = true;
    mcToolpathPosData PosData;
    mcToolData ToolData;
    double MaterialBox[6] = {0, 0, 0, 0, 0, 0};   // min X, Y, Z, max X, Y, Z
    double Reserved[2] = {0, 0};
    mcMaterialBlock MaterialBlock;
};
void InitToolpathOutputInfo(ToolpathOutputInfo& info);
// From the toolpath: names, the job's units, position data, the tool's data in
// its units, the job's block and box. False when the toolpath has no tool.
bool FillToolpathOutputInfo(ToolpathOutputInfo& info, const mcToolpath* toolpath);
void FreeToolpathOutputInfo(ToolpathOutputInfo& info);
void SetOutputFileName(ToolpathOutputInfo& info, const std::string& name);

class mcToolpathOutput {
public:
    virtual ~mcToolpathOutput() = default;
    virtual bool QueryCapability(int code) { (void)code; return false; }
    virtual bool Begin(ToolpathOutputInfo* info, mcToolpath* toolpath, utParameterList* parameters) = 0;
    virtual void NextToolpath(ToolpathOutputInfo* info) = 0;
    // False stops the walk.
    virtual bool OutputMove(const mcToolpathMove& move, bool firstRapid) = 0;
    virtual bool End() = 0;
    virtual const char* DirectOutputText() const { return nullptr; }

    ToolpathOutputInfo* Info = nullptr;
    bool InMM = true;     // units the consumer wants lengths and rates in
    // Why the output stopped at a number no machine can take (not finite, or out
    // of range): set by the walk for a record it will not hand over, and by a
    // consumer that refused a value; empty while every number was fit.
    std::string ValueFault;

protected:
    mcToolpathOutput() = default;
};

enum class mcCursorStatus : std::int32_t { NotStarted = 0, Finished = 1, MovesRemain = 2, Refused = 3 };
enum class mcCursorMode : std::int32_t { RunToEnd = 0, StopPerSection = 1, SingleStep = 2 };

struct ToolpathOutputCursor {
    mcCursorStatus Status = mcCursorStatus::NotStarted;
    mcCursorMode Mode = mcCursorMode::RunToEnd;
    const std::uint8_t* Current = nullptr;   // next record; null when the walk is over
    const std::uint8_t* StreamEnd = nullptr;
    bool FirstRapid = true;
    mcToolpathMove Move;
    bool TakesArcs = false;
    bool WantsExtraData = false;
    bool HasRotaryAxis = false;
    bool RapidToStartZ = false;
    bool TapeSplitting = false;
    bool IsRotary = false;
    mcMovePoint LastPoint{3.402823466e+38f, 3.402823466e+38f, 3.402823466e+38f, 3.402823466e+38f};
    const std::uint8_t* Previous = nullptr;
    std::int32_t RecordCount = 0;
    ToolpathOutputInfo Info;
    bool Invalid = false;
    mcToolpath* Toolpath = nullptr;
    mcToolpathOutput* Consumer = nullptr;
    std::int32_t StepBudget = 0;
    std::array<std::size_t, 10> ChildPositions{};
};

// A cursor for the walk of `toolpath` into `consumer`, its record copied from
// `info` or filled from the toolpath. Invalid without toolpath or consumer, when
// the record cannot be filled, or for a rotary toolpath and a consumer without a
// rotary axis.
std::unique_ptr<ToolpathOutputCursor> OpenToolpathOutputCursor(mcToolpath* toolpath, mcToolpathOutput* consumer,
                                                               const ToolpathOutputInfo* info);

// Whether a move handed out can reach a machine: every number finite, its end,
// arc start and mid point within kMaxMoveCoordinate (the job's units) and the
// rest within kMaxMoveNumber; false with the move and field named in `why`.
bool CheckMoveNumbers(const mcToolpathMove& move, std::string* why = nullptr);

// A rate in the tool data's RateUnits, in the consumer's units per minute
// (millimetres when its InMM, else inches); unknown unit codes pass unchanged.
double ConvertFeedRateUnits(const mcToolpathOutput* consumer, double rate);

// Colours of the drawing (0x00BBGGRR).
namespace mcMoveColour {
inline constexpr std::uint32_t Rapid = 0x0000F0, Feed = 0xF00000, Plunge = 0xF0F000, Retract = 0x33C800;
}

// The consumer that draws moves as coloured lines into a 3D view.
class mcToolpathDrawer : public mcToolpathOutput {
public:
    explicit mcToolpathDrawer(q3dGraphicsView* view) : view_(view) {}
    bool Begin(ToolpathOutputInfo* info, mcToolpath* toolpath, utParameterList* parameters) override;
    void NextToolpath(ToolpathOutputInfo* info) override { Info = info; }
    bool OutputMove(const mcToolpathMove& move, bool firstRapid) override;
    bool End() override;

private:
    q3dGraphicsView* view_;
    gePoint3 last_{1.7976931348623157e308, 1.7976931348623157e308, 1.7976931348623157e308};
    std::vector<gePoint3> line_;
    std::int32_t lastKind_ = mcOutputMoveKind::StartPosition;
};
