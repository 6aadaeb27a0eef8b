/*
 * Walks a toolpath's move stream, hands each record to an mcToolpathOutput consumer as a move, and
 * draws streams in a 3D view. A cursor carries the position, the consumer's capabilities, the
 * stepping mode and the status, so a paused walk goes on when Output is called again with the same
 * cursor. Simulate calls the consumer's Begin before the first walk; Output calls neither Begin
 * nor End. DrawMoves reads the records itself, except when a tiling preview panel exists: then the
 * panel is the consumer of a normal walk and passes its moves to a drawer.
 */
#include "mcToolpathOutput.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "mcDicedPanel.h"
#include "mcOutputCapability.h"
#include "mcRotaryWrap.h"
#include "mcSimulationPostProcessor.h"
#include "mcTool.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "q3dGraphicsView.h"
#include "utAppShell.h"
#include "utWorkingFlag.h"

namespace {

constexpr double kSamePlanPlace = 0.00001;   // a plunge "straight down": plan distance below this
constexpr double kSameAngle = 0.001;         // degrees
// Pending feed points are drawn once there are more than this, and the polyline then goes on from
// its last point.
constexpr std::size_t kRotaryPolylineLimit = 1000;
// Most steps one drawn rotary move takes (about 280 turns at two steps a degree);
// a longer spiral is drawn coarser, never with more points.
constexpr double kMaxRotaryDrawSteps = 2.0e5;

// Tests only that plan position and axis angle stay put; Z is not looked at, so callers compare
// the heights themselves.
bool IsStraightDown(const mcMovePoint& s, const mcMovePoint& e) {
    const double dx = static_cast<double>(e.X) - s.X, dy = static_cast<double>(e.Y) - s.Y;
    return std::fabs(static_cast<double>(e.A) - s.A) < kSameAngle && std::sqrt(dx * dx + dy * dy) < kSamePlanPlace;
}

// The start height (surface plus the start gap) and safe Z, as the stream's floats.
void Heights(const mcToolpathPosData& pos, float& startZ, float& safeZ) {
    // Rounding to float lets these heights compare exactly with stored ones. A height of 0.1 kept
    // in double is slightly below the float 0.1, so h < s.Z would hold for a plunge that starts
    // exactly at h.
    startZ = static_cast<float>(pos.GetStartZ(0.0));
    safeZ = static_cast<float>(pos.GetSafeZ());
}

// Arc and extra data records keep their kind, so clearing the rotary bit cannot turn them into
// something else.
std::int32_t PlainKind(std::int32_t kind) {
    return kind == mcMoveKind::Arc || kind == mcMoveKind::ExtraData ? kind : (kind & ~mcMoveKind::RotaryBit);
}

}  // namespace

// ---- the information record -----------------------------------------------------------

void InitToolpathOutputInfo(ToolpathOutputInfo& info) {
    info = ToolpathOutputInfo{};
    info.Size = static_cast<std::int32_t>(sizeof(ToolpathOutputInfo));
    info.InMM = true;
}

bool FillToolpathOutputInfo(ToolpathOutputInfo& info, const mcToolpath* toolpath) {
    // Resetting first means a failed fill leaves default values, not those of an earlier toolpath.
    InitToolpathOutputInfo(info);
    if (!toolpath || !toolpath->GetTool()) return false;
    info.ToolpathName = toolpath->GetName();
    info.Notes = toolpath->GetNotes();
    info.InMM = IsAppInMM();
    info.PosData = toolpath->GetPosData();
    info.ToolData = toolpath->GetTool()->Data;
    info.MaterialBlock = GetAppMaterialBlock();
    const geBox3& b = info.MaterialBlock.Box;
    // The order is all minimums, then all maximums: X, Y, Z of the lower corner followed by X, Y,
    // Z of the upper one.
    const double box[6] = {b.MinX, b.MinY, b.MinZ, b.MaxX, b.MaxY, b.MaxZ};
    std::copy(box, box + 6, info.MaterialBox);
    return true;
}

// Empties the texts, the tool data and the material block; the units, positions and the six box
// numbers keep their values.
void FreeToolpathOutputInfo(ToolpathOutputInfo& info) {
    info.FileName.clear();
    info.ToolpathName.clear();
    info.Notes.clear();
    info.ToolData = mcToolData{};
    info.MaterialBlock = mcMaterialBlock{};
}

void SetOutputFileName(ToolpathOutputInfo& info, const std::string& name) { info.FileName = name; }

// ---- the cursor -----------------------------------------------------------------------

std::unique_ptr<ToolpathOutputCursor> OpenToolpathOutputCursor(mcToolpath* toolpath, mcToolpathOutput* consumer,
                                                               const ToolpathOutputInfo* info) {
    // The cursor is returned even on failure, with Invalid set, so callers test that flag and not
    // just the pointer.
    auto c = std::make_unique<ToolpathOutputCursor>();
    c->Toolpath = toolpath;
    c->Consumer = consumer;
    if (!toolpath || !consumer) {
        c->Invalid = true;
        return c;
    }
    // Information from the caller is copied as it stands. Only when none is given must the
    // toolpath have a tool, because the record is then filled from it.
    if (info) {
        c->Info = *info;
    } else if (!FillToolpathOutputInfo(c->Info, toolpath)) {
        c->Invalid = true;
        return c;
    }
    // A stream that cannot be walked does not make the cursor invalid; the position is simply not
    // set.
    if (CanBeginWalk(toolpath->GetMoveData(), toolpath->GetMoveDataSize())) {
        c->Current = toolpath->GetMoveData();
        c->StreamEnd = c->Current + toolpath->GetMoveDataSize();
    }
    // The capabilities are asked once and kept, so a resumed walk treats the records the same way
    // as its first part.
    c->TakesArcs = consumer->QueryCapability(mcCapability::Arcs);
    c->HasRotaryAxis = consumer->QueryCapability(mcCapability::RotaryAxis);
    c->RapidToStartZ = consumer->QueryCapability(mcCapability::RapidToStartZ);
    c->TapeSplitting = consumer->QueryCapability(mcCapability::TapeSplitting);
    if (toolpath->IsRotary()) {
        c->IsRotary = true;
        // A rotary toolpath needs its A values, so a consumer without a rotary axis cannot take it
        // at all.
        if (!c->HasRotaryAxis) c->Invalid = true;
    }
    return c;
}

namespace {

const char* OutputKindName(std::int32_t kind) {
    switch (kind) {
        case mcOutputMoveKind::Rapid: return "rapid";
        case mcOutputMoveKind::Feed: return "feed";
        case mcOutputMoveKind::ClockwiseArc: return "clockwise arc";
        case mcOutputMoveKind::CounterClockwiseArc: return "counter-clockwise arc";
        case mcOutputMoveKind::Plunge: return "plunge";
        case mcOutputMoveKind::Retract: return "retract";
        default: return "move";
    }
}

}  // namespace

// Stops at the first bad number and names it in why, for example "feed move: X " followed by the
// fault. When all numbers pass, why is left alone.
bool CheckMoveNumbers(const mcToolpathMove& m, std::string* why) {
    struct Field {
        const char* name;
        double value, limit;
    };
    // Positions are held to the coordinate limit; the angle, and below it an arc's centre, radius
    // and sweep, to a separate one. The centre of a nearly flat arc lies far beyond the points it
    // joins.
    const Field point[] = {{"X", m.X, kMaxMoveCoordinate}, {"Y", m.Y, kMaxMoveCoordinate},
                           {"Z", m.Z, kMaxMoveCoordinate}, {"A", m.A, kMaxMoveNumber}};
    const Field arc[] = {{"start X", m.StartX, kMaxMoveCoordinate}, {"start Y", m.StartY, kMaxMoveCoordinate},
                         {"mid X", m.MidX, kMaxMoveCoordinate},     {"mid Y", m.MidY, kMaxMoveCoordinate},
                         {"centre X", m.CentreX, kMaxMoveNumber},   {"centre Y", m.CentreY, kMaxMoveNumber},
                         {"radius", m.Radius, kMaxMoveNumber},      {"sweep", m.SweepDegrees, kMaxMoveNumber}};
    const bool isArc = m.Kind == mcOutputMoveKind::ClockwiseArc || m.Kind == mcOutputMoveKind::CounterClockwiseArc;
    auto check = [&](const Field& f) {
        const char* fault = MoveNumberFault(f.value, f.limit);
        if (fault && why) *why = std::string(OutputKindName(m.Kind)) + " move: " + f.name + " " + fault;
        return fault == nullptr;
    };
    for (const Field& f : point)
        if (!check(f)) return false;
    // The arc fields are checked only for arcs: the walk reuses one move object, so a feed after
    // an arc still carries that arc's numbers.
    if (isArc)
        for (const Field& f : arc)
            if (!check(f)) return false;
    return true;
}

// Converts from the tool's rate units to the consumer's length unit per minute. A rate of 10 in
// MM_SEC becomes 600 mm/min, or about 23.6 inches/min; 10 in FEET_MIN becomes 3048 mm/min, or 120
// inches/min. Without a consumer or its information, or with an unlisted unit, the rate comes back
// unchanged.
double ConvertFeedRateUnits(const mcToolpathOutput* consumer, double rate) {
    if (!consumer || !consumer->Info) return rate;
    constexpr double kInchPerMM = 0.03937007874;
    const bool mm = consumer->InMM;
    switch (consumer->Info->ToolData.RateUnits) {
        case mcFeedRateUnits::MM_SEC: return mm ? rate * 60 : rate * kInchPerMM * 60;
        case mcFeedRateUnits::MM_MIN: return mm ? rate : rate * kInchPerMM;
        case mcFeedRateUnits::METRES_MIN: return mm ? rate * 1000 : rate * 1000 * kInchPerMM;
        case mcFeedRateUnits::INCHES_SEC: return mm ? rate * 25.4 * 60 : rate * 60;
        case mcFeedRateUnits::INCHES_MIN: return mm ? rate * 25.4 : rate;
        case mcFeedRateUnits::FEET_MIN: return mm ? rate * 304.8 : rate * 12;
    }
    return rate;
}

// ---- the walk -------------------------------------------------------------------------

namespace {

struct WalkStep {
    bool refused = false;
    bool pause = false;
};

// Outputs one record; answers whether the consumer refused it.
bool OutputRecord(ToolpathOutputCursor& c, const mcMoveRecord& rec, bool& updatesLast, bool& sent) {
    // The result is false only when the consumer refused a move. A record that outputs nothing
    // returns true with sent false.
    mcToolpathOutput& out = *c.Consumer;
    const mcMovePoint s = rec.Start(), e = rec.End();
    mcToolpathMove& m = c.Move;
    m.X = e.X;
    m.Y = e.Y;
    m.Z = e.Z;
    // The angle is passed on only for a rotary toolpath; otherwise the consumer sees 0, whatever
    // the record holds.
    m.A = c.IsRotary ? e.A : 0.0;
    updatesLast = true;
    sent = false;
    auto send = [&](std::int32_t kind) {
        sent = true;
        m.Kind = kind;
        bool first = false;
        if (kind == mcOutputMoveKind::Rapid) {
            // The first-rapid flag is handed over once and cleared in the cursor, not in a local,
            // so a walk that pauses and resumes does not announce a second first rapid.
            first = c.FirstRapid;
            c.FirstRapid = false;
        }
        return out.OutputMove(m, first);
    };
    const std::int32_t kind = rec.Kind();
    // A rotary record goes out as its plain counterpart; the consumer recognises the rotation by A
    // alone.
    switch (PlainKind(kind)) {
        case mcMoveKind::SectionStart:
        case mcMoveKind::SectionEnd:
        case mcMoveKind::End:
            // Markers and the end record leave the cursor's last point where the previous move put
            // it.
            updatesLast = false;
            return true;
        case mcMoveKind::Rapid: return send(mcOutputMoveKind::Rapid);
        case mcMoveKind::Feed: return send(mcOutputMoveKind::Feed);
        case mcMoveKind::Arc: {
            if (kind != mcMoveKind::Arc) return true;
            const mcArcFields a = rec.Arc();
            m.StartX = s.X;
            m.StartY = s.Y;
            m.MidX = a.Mid[0];
            m.MidY = a.Mid[1];
            m.CentreX = a.Centre[0];
            m.CentreY = a.Centre[1];
            m.Radius = a.Radius;
            m.SweepDegrees = a.SweepDegrees;
            // The sign of the bulge gives the direction: negative is clockwise, anything else
            // counter-clockwise.
            return send(a.Bulge < 0 ? mcOutputMoveKind::ClockwiseArc : mcOutputMoveKind::CounterClockwiseArc);
        }
        case mcMoveKind::Plunge: {
            float h, safe;
            Heights(c.Info.PosData, h, safe);
            // A straight plunge from above the start height is split for consumers that can rapid
            // down to it. With h = 2, a plunge from Z 20 to Z -5 goes out as a rapid to 2 and a
            // plunge to -5. The heights come from the cursor's information, so a record given by
            // the caller decides them.
            if (safe > h && c.RapidToStartZ && IsStraightDown(s, e) && h < s.Z) {
                const double endZ = m.Z;
                m.Z = h;
                if (!send(mcOutputMoveKind::Rapid)) return false;
                // When the plunge ends at h, the rapid has already covered it and no plunge of
                // zero length follows.
                if (!(h > e.Z)) return true;
                // The same move object serves both parts, so the real end height must be put back
                // before the plunge is sent.
                m.Z = endZ;
            }
            return send(mcOutputMoveKind::Plunge);
        }
        case mcMoveKind::Retract: return send(mcOutputMoveKind::Retract);
        default: return true;
    }
}

}  // namespace

// Runs until the stream ends, a record is refused or the cursor's mode asks for a pause. True
// covers both the end and a pause; Status tells them apart. Without a cursor a temporary one is
// used and lost on return, so only a caller that passes its own can resume.
bool mcToolpath::Output(mcToolpathOutput* consumer, int flags, ToolpathOutputCursor* cursor, int nesting) {
    (void)flags;
    (void)nesting;
    std::unique_ptr<ToolpathOutputCursor> own;
    if (!cursor) {
        own = OpenToolpathOutputCursor(this, consumer, nullptr);
        cursor = own.get();
    }
    ToolpathOutputCursor& c = *cursor;
    if (c.Invalid || !c.Consumer) return false;
    // The stepping follows the consumer: one that takes arcs gets the arc records, another gets
    // the chords that stand for them.
    const mcStepOptions step{c.TakesArcs, c.WantsExtraData};
    while (c.Current) {
        const mcMoveRecord rec{c.Current};
        // A stream built in memory is not read through the validator: a number
        // no machine can take stops the walk here rather than reach the consumer.
        if (std::string why; !CheckMoveRecordNumbers(rec, &why)) {
            // The reason is left with the consumer for the caller to read. Current is not moved
            // on, so calling again with this cursor meets the same record.
            c.Consumer->ValueFault = why;
            c.Status = mcCursorStatus::Refused;
            return false;
        }
        ++c.RecordCount;
        bool updatesLast = true, sent = false;
        if (!OutputRecord(c, rec, updatesLast, sent)) {
            c.Status = mcCursorStatus::Refused;
            return false;
        }
        c.Previous = c.Current;
        // Where the stream goes on before any arc is skipped: in single-step mode the
        // chords of the next arc count as one step.
        const std::size_t span = MoveRecordSpan(rec);
        // raw is set only if a whole record still fits behind this one, which keeps the kind test
        // below inside the stream. A span of 0 gives no next position either.
        const std::uint8_t* raw =
            span != 0 && c.StreamEnd - c.Current > static_cast<std::ptrdiff_t>(span + kMoveRecordSize - 1) ? c.Current + span
                                                                                                   : nullptr;
        c.Current = NextMoveRecord(c.Current, c.StreamEnd, step);
        // Takes the record's own end point, even when the record went out as two moves.
        if (updatesLast) c.LastPoint = rec.End();
        // A step is a move handed out: records that output nothing (markers, the
        // start record) would otherwise make a step that shows nothing.
        if (c.Mode == mcCursorMode::SingleStep && sent) {
            if (!c.TakesArcs && c.Current && raw && mcMoveRecord{raw}.Kind() == mcMoveKind::Arc) {
                // Stops before the arc and allows for its chords on the next call. With 3 chords
                // the budget is 2: the first chord lowers it to 1, the second to 0, and the third
                // finds 0 and stops, so one step shows the whole arc.
                c.StepBudget = mcMoveRecord{raw}.I32(mcMoveField::ChordCount) - 1;
                break;
            }
            // With no budget left, each move handed out ends the step; this is the usual case
            // outside arcs.
            if (c.StepBudget <= 0) {
                --c.StepBudget;
                break;
            }
            --c.StepBudget;
        }
        if (c.Mode == mcCursorMode::StopPerSection && c.Current) {
            const std::int32_t next = PlainKind(mcMoveRecord{c.Current}.Kind());
            const std::int32_t done = PlainKind(rec.Kind());
            // Pauses before a rapid that follows cutting or a section marker. The rapid straight
            // after the start record does not pause, nor does a rapid after another rapid, so the
            // approach stays with the section it leads to.
            if (next == mcMoveKind::Rapid && done != mcMoveKind::Rapid && done != mcMoveKind::Start) break;
        }
    }
    // No current record means the end was reached, so a cursor without a position finishes at once
    // and still returns true.
    c.Status = c.Current ? mcCursorStatus::MovesRemain : mcCursorStatus::Finished;
    return true;
}

// Without a consumer the toolpath's own simulation runs. Otherwise this starts or resumes a walk;
// End is not called here, because a paused walk may still go on.
bool mcToolpath::Simulate(mcToolpathOutput* consumer, ToolpathOutputCursor* cursor) {
    if (!consumer) return RunOwnSimulation(*this, cursor);
    if (!GetTool() || IsEmpty()) return false;
    utWorkingFlag working;
    std::unique_ptr<ToolpathOutputCursor> own;
    if (!cursor) {
        own = OpenToolpathOutputCursor(this, consumer, nullptr);
        cursor = own.get();
    }
    if (cursor->Invalid) return false;
    // Begin is called only for a cursor that has not started, so resuming a paused walk does not
    // set the consumer up again.
    if (cursor->Status == mcCursorStatus::NotStarted && !consumer->Begin(&cursor->Info, this, nullptr)) return false;
    return Output(consumer, 0, cursor, 0);
}

// ---- drawing ---------------------------------------------------------------------------

bool mcToolpathDrawer::Begin(ToolpathOutputInfo* info, mcToolpath* toolpath, utParameterList* parameters) {
    (void)toolpath;
    (void)parameters;
    Info = info;
    lastKind_ = mcOutputMoveKind::StartPosition;
    // The first line is drawn from the home position. Without information the previous position is
    // kept.
    if (info) last_ = {info->PosData.HomeX, info->PosData.HomeY, info->PosData.HomeZ};
    return true;
}

// Draws a line from the last position to the move's end in the colour of its kind. Arc kinds are
// refused, which ends the walk, so arcs have to reach this consumer as chords.
bool mcToolpathDrawer::OutputMove(const mcToolpathMove& move, bool firstRapid) {
    (void)firstRapid;
    std::uint32_t colour = 0;
    switch (move.Kind) {
        case mcOutputMoveKind::Rapid: colour = mcMoveColour::Rapid; break;
        case mcOutputMoveKind::Feed: colour = mcMoveColour::Feed; break;
        case mcOutputMoveKind::Plunge: colour = mcMoveColour::Plunge; break;
        case mcOutputMoveKind::Retract: colour = mcMoveColour::Retract; break;
        case mcOutputMoveKind::StartPosition: break;
        default: return false;
    }
    const gePoint3 to{move.X, move.Y, move.Z};
    // A start position only sets where the next line begins. Without a view the position is still
    // followed, but nothing is drawn.
    if (move.Kind != mcOutputMoveKind::StartPosition && view_) {
        line_ = {last_, to};
        view_->SetDrawColour(colour);
        view_->DrawPolyline(line_, 2);
    }
    last_ = to;
    lastKind_ = move.Kind;
    return true;
}

bool mcToolpathDrawer::End() {
    // Letting go of the view means that a move arriving after End draws nothing.
    view_ = nullptr;
    Info = nullptr;
    return true;
}

bool mcToolpath::Draw(q3dGraphicsView* view) { return DrawMoves(view, nullptr); }

namespace {

// The drawing of one toolpath's stream: pending feed points drawn as one polyline.
class StreamPainter {
public:
    explicit StreamPainter(q3dGraphicsView& view) : view_(view) {}

    void Line(std::uint32_t colour, const gePoint3& a, const gePoint3& b) {
        view_.SetDrawColour(colour);
        view_.DrawPolyline({a, b}, 2);
    }
    // Feeds become visible only here, so this must run before another kind of move interrupts them
    // and once at the end. A single pending point makes no line and is dropped.
    void FlushFeeds() {
        if (feeds_.size() >= 2) {
            view_.SetDrawColour(mcMoveColour::Feed);
            view_.DrawPolyline(feeds_, 0);
        }
        feeds_.clear();
    }
    void AddFeed(const gePoint3& from, const gePoint3& to) {
        // from is stored only for the first feed of a run; later feeds are taken to start where
        // the previous one ended.
        if (feeds_.empty()) feeds_.push_back(from);
        feeds_.push_back(to);
        if (feeds_.size() > kRotaryPolylineLimit) {
            // Point 1001 triggers the drawing and is kept as the first point of the next polyline,
            // so the line shows no gap.
            const gePoint3 last = feeds_.back();
            FlushFeeds();
            feeds_.push_back(last);
        }
    }
    // A rotary move drawn along the cylinder in steps of equal axis, Z and A.
    void Rotary(std::int32_t plainKind, const mcMovePoint& s, const mcMovePoint& e) {
        // Two steps a degree, counted in double and capped: a stored A may be huge
        // (a spiral of many turns), and one move must not draw a billion points.
        const double steps = std::floor(2.0 * std::fabs(static_cast<double>(e.A) - s.A) + 0.5) + 1.0;
        // A turn of 90 degrees gives 181 steps. A move without rotation gives 1, so n is at least
        // 1 and the division by it below is defined.
        const int n = static_cast<int>(std::min(steps, kMaxRotaryDrawSteps));
        std::vector<gePoint3> pts;
        pts.reserve(static_cast<std::size_t>(n) + 1);
        for (int i = 0; i <= n; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(n);
            // The stored coordinates are interpolated first and each point is wrapped afterwards,
            // so the line follows the cylinder; wrapping only the ends would cut straight through
            // it.
            mcMovePoint p{s.X + (e.X - s.X) * t, s.Y + (e.Y - s.Y) * t, s.Z + (e.Z - s.Z) * t, s.A + (e.A - s.A) * t};
            WrapPointToCylinder(&p);
            pts.push_back({p.X, p.Y, p.Z});
        }
        if (plainKind == mcMoveKind::Feed) {
            // Rotary feeds join the pending polyline, so they connect with the feeds before and
            // after them.
            for (std::size_t i = 1; i < pts.size(); ++i) AddFeed(pts[i - 1], pts[i]);
            return;
        }
        std::uint32_t colour = mcMoveColour::Rapid;
        bool show = view_.ShowRapids();
        if (plainKind == mcMoveKind::Plunge) colour = mcMoveColour::Plunge, show = view_.ShowPlunges();
        if (plainKind == mcMoveKind::Retract) colour = mcMoveColour::Retract, show = view_.ShowRetracts();
        if (plainKind != mcMoveKind::Rapid) FlushFeeds();
        // A hidden plunge or retract draws nothing, but it has already closed the pending feeds
        // above, so the feeds on either side of it are not joined by a line.
        if (show) {
            view_.SetDrawColour(colour);
            view_.DrawPolyline(pts, 0);
        }
    }

private:
    q3dGraphicsView& view_;
    std::vector<gePoint3> feeds_;
};

gePoint3 G(const mcMovePoint& p) { return {p.X, p.Y, p.Z}; }

}  // namespace

// While tiling is on, the 3D view shows what the simulation cuts: the current
// panel's part of the toolpath, in place or moved to the origin. Null without.
static mcDicedPanel* PreviewPanel(int& mode) {
    const mcDicedPanelManager* tiling = GetToolpathManager().GetDicedPanelManager(false);
    return tiling ? tiling->GetPreviewPanel(mode) : nullptr;
}

// Fails only without a view or when the preview walk fails; an empty toolpath counts as drawn.
// lastPoint, if given, replaces the stream's start point as the place where the first line begins.
bool mcToolpath::DrawMoves(q3dGraphicsView* view, const mcMovePoint* lastPoint) {
    if (!view) return false;
    if (IsEmpty()) return true;
    int mode = -1;
    if (mcDicedPanel* panel = PreviewPanel(mode)) {
        mcToolpathDrawer drawer(view);
        panel->SetOutput(mode, &drawer);
        bool drawn = false;
        std::unique_ptr<ToolpathOutputCursor> cursor = OpenToolpathOutputCursor(this, panel, nullptr);
        if (cursor && !cursor->Invalid && panel->Begin(&cursor->Info, this, nullptr)) {
            drawn = Output(panel, 0, cursor.get(), 0);
            // End stands on the left so that it runs even when the walk failed; each successful
            // Begin is matched by an End.
            drawn = panel->End() && drawn;
        }
        // The panel still points at the local drawer, so it must be detached on success and
        // failure alike, before the drawer goes out of scope.
        panel->SetOutput(-1, nullptr);
        return drawn;
    }
    // Switched back on at the end of the function; a return placed between the two would leave the
    // view without its depth test.
    view->SetDepthTest(false);
    StreamPainter paint(*view);
    const bool wrap = IsRotaryWrapOn();
    float h, safe;
    Heights(GetPosData(), h, safe);
    // p is the point where the last line ended, already wrapped when wrapping is on; previous is
    // the last kind without its rotary bit.
    mcMovePoint p{};
    std::int32_t previous = -1;
    ForEachMoveRecord(GetMoveData(), GetMoveDataSize(), mcStepOptions{}, [&](mcMoveRecord rec) {
        std::int32_t kind = rec.Kind();
        const mcMovePoint s = rec.Start(), e = rec.End();
        // With wrapping on, flat moves are marked as rotary so that they are drawn in small steps
        // along the cylinder instead of as one straight line.
        if (wrap && kind != mcMoveKind::Start && (kind == mcMoveKind::Rapid || kind == mcMoveKind::Feed ||
                                                   kind == mcMoveKind::Plunge || kind == mcMoveKind::Retract))
            kind |= mcMoveKind::RotaryBit;
        switch (kind) {
            case mcMoveKind::SectionStart:
            case mcMoveKind::SectionEnd: paint.FlushFeeds(); break;
            case mcMoveKind::Rapid:
                if (previous == mcMoveKind::Feed) paint.FlushFeeds();
                if (view->ShowRapids()) paint.Line(mcMoveColour::Rapid, G(p), G(e));
                break;
            case mcMoveKind::Feed: paint.AddFeed(G(p), G(e)); break;
            case mcMoveKind::Plunge: {
                paint.FlushFeeds();
                mcMovePoint from = p;
                // The same split as in OutputRecord, but without asking any consumer. With h = 2,
                // a plunge from 20 to -5 shows a rapid line down to 2 and a plunge line from
                // there; with rapids hidden, only the lower part appears.
                if (safe > h && IsStraightDown(s, e) && h < s.Z) {
                    from.Z = h;
                    if (view->ShowRapids()) paint.Line(mcMoveColour::Rapid, G(p), G(from));
                }
                if (view->ShowPlunges()) paint.Line(mcMoveColour::Plunge, G(from), G(e));
                break;
            }
            case mcMoveKind::Retract:
                paint.FlushFeeds();
                if (view->ShowRetracts()) paint.Line(mcMoveColour::Retract, G(p), G(e));
                break;
            case mcMoveKind::Start: {
                mcMovePoint at = e;
                // An X of FLT_MAX marks a last point that was never set, and the stream's own
                // start is used instead.
                if (lastPoint && lastPoint->X != FLT_MAX) at = *lastPoint;
                if (wrap) WrapPointToCylinder(&at);
                p = at;
                previous = kind;
                // Returns early, because the common end of the handler would overwrite p with the
                // record's own point.
                return true;
            }
            case mcMoveKind::RotaryRapid:
            case mcMoveKind::RotaryFeed:
            case mcMoveKind::RotaryPlunge:
            // Gets the stored points and not p: Rotary wraps each point itself, and p has been
            // wrapped already.
            case mcMoveKind::RotaryRetract: paint.Rotary(kind & ~mcMoveKind::RotaryBit, s, e); break;
            default: break;
        }
        p = e;
        // The next flat line starts from p, so it has to lie on the cylinder where the wrapped
        // move ended.
        if (wrap) WrapPointToCylinder(&p);
        previous = kind & ~mcMoveKind::RotaryBit;
        return true;
    });
    // A stream may end while feeds are still pending; without this call they would not appear.
    paint.FlushFeeds();
    view->SetDepthTest(true);
    return true;
}
