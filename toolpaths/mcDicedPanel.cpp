/*
 * Divides the material block into a grid of panels and reduces a stream of toolpath moves to the
 * part that belongs to one panel. The manager computes the split lines, builds the panels, keeps
 * the selection and tells a linked list of monitors about changes. A panel sits between a toolpath
 * and a downstream output: Begin, StartRun or NextToolpath resets it, then OutputMove clips each
 * move against the previous input, adds lifts, rapids and plunges where the path crosses the clip
 * rectangle, and counts the result or passes it on. SetOutput must name a downstream before a run,
 * even for counting.
 */
#include "mcDicedPanel.h"

#include <cfloat>
#include <cmath>

#include "arArchive.h"
#include "geSerialize.h"
#include "mcMaterialBlock.h"

AR_IMPLEMENT_SERIAL(mcDicedBorders, arObject, 1)
AR_IMPLEMENT_SERIAL(mcDicedPanel, arObject, 1)
AR_IMPLEMENT_SERIAL(mcDicedPanelManager, arObject, 1)

namespace {

// A start point this close to the clip rectangle (job units) counts as inside:
// the split a neighbour made on the shared border must not clip again.
constexpr double kInsideStart = 1e-8;
// Plan lengths below this (job units) have no direction to interpolate along.
constexpr double kZeroLength = 1e-10;
// Fractions of a move: a clipped end this close to the move's own end is no
// entry or exit.
constexpr double kEntryFraction = 1e-7;
constexpr double kExitFraction = 0.9999999;
// The tool counts as at safe height within these (job units).
constexpr double kBelowSafeForEntry = 1e-6;
constexpr double kBelowSafe = 1e-7;
// Points further apart than this in plan (job units) need a rapid between them.
constexpr double kSamePlan = 1e-7;
// A remainder of the block above this (job units) after whole panels makes one
// more, narrower panel.
constexpr double kRemainder = 0.00001;
// The bytes of the smallest stored panel: class back-reference, version, empty
// name, rectangle, borders, offset, clip rectangle.
constexpr std::size_t kMinPanelBytes = 2 + 4 + 1 + 32 + (4 + 48 + 6) + 16 + 32;

const char* const kBordersVersionText = "mcDicedBorders::Serialize - wrong version";
// This text and the manager's are also thrown for stored data that fails a range check, not only
// for an unknown version.
const char* const kPanelVersionText = "mcDicedPanel::Serialize - wrong version";
const char* const kManagerVersionText = "mcDicedPanelManager::Serialize - wrong version";

bool Finite(const geBox2& b) {
    return std::isfinite(b.MinX) && std::isfinite(b.MinY) && std::isfinite(b.MaxX) && std::isfinite(b.MaxY);
}

double PlanDistance(const mcToolpathMove& a, const mcToolpathMove& b) { return std::hypot(b.X - a.X, b.Y - a.Y); }

// The copy keeps the other fields of `like`, so an inserted lift, rapid or plunge carries them on
// from the move it serves.
mcToolpathMove At(const mcToolpathMove& like, int kind, double x, double y, double z) {
    mcToolpathMove m = like;
    m.Kind = kind;
    m.X = x, m.Y = y, m.Z = z;
    return m;
}

// Returned by reference so that a monitor can relink the head when it adds or removes itself.
mcDicedPanelMonitor*& MonitorHead() {
    static mcDicedPanelMonitor* head = nullptr;
    return head;
}

}  // namespace

// ---- borders ------------------------------------------------------------------------

mcDicedBorders::mcDicedBorders(double left, double right, double top, double bottom)
    : Left(left), Right(right), Top(top), Bottom(bottom), LeftOn(true), RightOn(true), TopOn(true), BottomOn(true) {}

// Compares exactly, and includes widths whose flag is off: two records that differ only in a
// disabled border are unequal.
bool mcDicedBorders::operator==(const mcDicedBorders& o) const {
    return Left == o.Left && Right == o.Right && Top == o.Top && Bottom == o.Bottom && OverlapX == o.OverlapX &&
           OverlapY == o.OverlapY && LeftOn == o.LeftOn && RightOn == o.RightOn && TopOn == o.TopOn &&
           BottomOn == o.BottomOn && OverlapXOn == o.OverlapXOn && OverlapYOn == o.OverlapYOn;
}

void mcDicedBorders::Serialize(arArchive& ar) {
    std::int32_t version = 2;
    ar.Sync(version);
    if (ar.IsLoading() && (version < 0 || version > 2)) throw arException(kBordersVersionText);
    for (double* v : {&Left, &Right, &Top, &Bottom, &OverlapX, &OverlapY}) ar.Sync(*v);
    // Versions 0 and 1 end after the six widths; reading them leaves the flags as they were before
    // the call.
    if (version >= 2)
        for (bool* f : {&LeftOn, &RightOn, &TopOn, &BottomOn, &OverlapXOn, &OverlapYOn}) ar.Sync(*f);
}

// ---- panel ------------------------------------------------------------------------------

mcDicedPanel::mcDicedPanel(const std::string& name, const geBox2& rect, const mcDicedBorders& borders)
    : Name(name), Rect(rect), Borders(borders), Offset(0.0 - rect.MinX, 0.0 - rect.MinY), ClipRect(rect) {
    // Only the clip rectangle grows by the borders: X from 0 to 10 with Left 1 and Right 2 clips
    // at -1 and 12. Offset still takes the corner of Rect to the origin, so moves in the left or
    // bottom border come out at negative coordinates.
    if (Borders.LeftOn) ClipRect.MinX -= Borders.Left;
    if (Borders.RightOn) ClipRect.MaxX += Borders.Right;
    if (Borders.TopOn) ClipRect.MaxY += Borders.Top;
    if (Borders.BottomOn) ClipRect.MinY -= Borders.Bottom;
}

// Code 1 is refused whatever the downstream could do; other codes get the downstream's answer, or
// false without one.
bool mcDicedPanel::QueryCapability(int code) {
    if (code == 1) return false;
    return Downstream != nullptr && Downstream->QueryCapability(code);
}

// Clears what belongs to one toolpath. The counts by kind stay, so they add up over several
// toolpaths until SetCountOnly zeroes them, while MoveCount starts again.
void mcDicedPanel::ResetRun() {
    state_ = Nothing;
    ValueFault.clear();
    prevInput_ = mcToolpathMove{};
    lastOutput_ = mcToolpathMove{};
    MoveCount = 0;
}

// Must follow ResetRun, which blanks the two positions set here. The panel works from its own copy
// of the info, and a null pointer keeps the copy from the previous call.
void mcDicedPanel::TakeInfo(const ToolpathOutputInfo* info) {
    if (info) info_ = *info;
    Info = &info_;
    InMM = Downstream ? Downstream->InMM : info_.InMM;
    // The tool starts where the toolpath's home is.
    prevInput_ = Home();
    lastOutput_ = prevInput_;
}

bool mcDicedPanel::Begin(ToolpathOutputInfo* info, mcToolpath* toolpath, utParameterList* parameters) {
    ResetRun();
    if (!Downstream) return false;
    TakeInfo(info);
    if (CountOnly) return true;
    return Downstream->Begin(info, toolpath, parameters);
}

// Prepares the panel as Begin does but never calls the downstream's Begin.
bool mcDicedPanel::StartRun(const ToolpathOutputInfo* info) {
    ResetRun();
    if (!Downstream) return false;
    TakeInfo(info);
    return true;
}

// Going back to the state Nothing makes the next toolpath find its own way in from home, instead
// of continuing from where the last one ended.
void mcDicedPanel::NextToolpath(ToolpathOutputInfo* info) {
    ResetRun();
    if (!Downstream) return;
    TakeInfo(info);
    if (!CountOnly) Downstream->NextToolpath(info);
}

bool mcDicedPanel::OutputMove(const mcToolpathMove& move, bool firstRapid) {
    (void)firstRapid;
    if (!Downstream) return false;
    const bool ok = ProcessMove(move);
    // Recorded even when the move was dropped or failed: the next segment starts where the input
    // stands, which can be far from the last move sent on.
    prevInput_ = move;
    return ok;
}

bool mcDicedPanel::End() {
    if (!Downstream) return false;
    if (CountOnly) return true;
    return Downstream->End();
}

void mcDicedPanel::SetOutput(int mode, mcToolpathOutput* downstream) {
    Mode = mode;
    Downstream = downstream;
    // Modes 1, 3 and 4 shift the moves to the origin, 0 and 2 leave them in place. A mode outside
    // 0 to 4 is stored but does not change the shift.
    if (mode >= 0 && mode <= 4) MoveToOrigin = mode != 0 && mode != 2;
}

void mcDicedPanel::SetCountOnly(bool countOnly) {
    CountOnly = countOnly;
    RapidCount = FeedCount = PlungeCount = RetractCount = 0;
}

double mcDicedPanel::SafeZ() const { return info_.PosData.GetSafeZ(); }

mcToolpathMove mcDicedPanel::Home() const {
    const mcToolpathPosData& pos = info_.PosData;
    mcToolpathMove m;
    m.Kind = mcOutputMoveKind::Rapid;
    m.X = pos.HomeX, m.Y = pos.HomeY, m.Z = pos.HomeZ, m.A = pos.HomeA;
    return m;
}

bool mcDicedPanel::IsIn(const mcToolpathMove& m) const { return ClipRect.IsInsideOrOn(gePoint2(m.X, m.Y), 0.0); }

// Every move the panel produces goes through here. Counting updates the position and MoveCount
// just as real output does, so a counting run takes the same decisions as the run it predicts.
bool mcDicedPanel::Emit(const mcToolpathMove& move) {
    if (CountOnly) {
        switch (move.Kind) {
            case mcOutputMoveKind::Rapid: ++RapidCount; break;
            case mcOutputMoveKind::Feed: ++FeedCount; break;
            case mcOutputMoveKind::Plunge: ++PlungeCount; break;
            case mcOutputMoveKind::Retract: ++RetractCount; break;
            default: break;
        }
    } else {
        mcToolpathMove out = move;
        if (MoveToOrigin) {
            out.X += Offset.x, out.Y += Offset.y;
            out.StartX += Offset.x, out.StartY += Offset.y;
        }
        if (!Downstream->OutputMove(out, true)) return false;
    }
    // Kept without the offset, because it is compared with input moves and the clip rectangle,
    // which are in job coordinates. A refused move does not get here, so the last accepted
    // position stands.
    lastOutput_ = move;
    ++MoveCount;
    return true;
}

bool mcDicedPanel::RetractToSafeZ(const mcToolpathMove& p) {
    const double safe = SafeZ();
    // At or above safe height there is nothing to lift: `p` is only taken over as the tool's
    // position, and state_ keeps its value.
    if (safe <= p.Z) {
        lastOutput_ = p;
        return true;
    }
    if (!Emit(At(p, mcOutputMoveKind::Retract, p.X, p.Y, safe))) return false;
    state_ = Lifted;
    return true;
}

// Brings the tool to `t` from above, leaving out steps that are not needed. With safe Z 5, the
// tool at (0, 0, -1) and `t` at (10, 0, -2), it sends a retract to Z 5, a rapid to (10, 0, 5) and
// a plunge to Z -2. The order matters: the rapid must not run at cutting depth.
bool mcDicedPanel::MoveToEntry(const mcToolpathMove& t) {
    const double safe = SafeZ();
    if (lastOutput_.Z < safe - kBelowSafeForEntry && !RetractToSafeZ(lastOutput_)) return false;
    if (PlanDistance(lastOutput_, t) > kSamePlan && !Emit(At(t, mcOutputMoveKind::Rapid, t.X, t.Y, safe)))
        return false;
    if (safe > t.Z && !Emit(At(t, mcOutputMoveKind::Plunge, t.X, t.Y, t.Z))) return false;
    state_ = Cutting;
    return true;
}

mcDicedPanel::Clip mcDicedPanel::ClipSegment(const mcToolpathMove& a, const mcToolpathMove& b) const {
    Clip c;
    const gePoint2 pa(a.X, a.Y), pb(b.X, b.Y);
    if (ClipRect.IsInsideOrOn(pa, kInsideStart) && ClipRect.IsInsideOrOn(pb, 0.0)) {
        c.any = true;
        c.start = a;
        c.end = b;
        return c;
    }
    gePoint2 s, e;
    // No overlap with the rectangle: the caller sees `any` unset and drops the move.
    if (ClipRect.ClipSegment(pa, pb, s, e) == 0) return c;
    c.any = true;
    c.start = At(b, b.Kind, s.x, s.y, a.Z);
    c.end = At(b, b.Kind, e.x, e.y, b.Z);
    // Z is interpolated by plan length. From (-5, 0, 0) to (15, 0, -4) with a rectangle from X 0
    // to 10, the fractions are 0.25 and 0.75, so the piece runs from Z -1 to Z -3 and is both
    // entered and exited. A vertical move has no plan length and keeps the Z of its two ends.
    const double length = PlanDistance(a, b);
    if (length > kZeroLength) {
        const double f1 = std::hypot(s.x - a.X, s.y - a.Y) / length;
        const double f2 = std::hypot(e.x - a.X, e.y - a.Y) / length;
        c.start.Z = a.Z + f1 * (b.Z - a.Z);
        c.end.Z = a.Z + f2 * (b.Z - a.Z);
        c.entered = f1 > kEntryFraction;
        c.exited = f2 < kExitFraction;
    }
    return c;
}

// Chooses by state. Before the first cut StartFromMove decides; while cutting, a move that ends
// inside needs no clipping; anything else is clipped from the previous input point.
bool mcDicedPanel::ProcessMove(const mcToolpathMove& m) {
    if (state_ == Nothing) return StartFromMove(m);
    if (state_ == Cutting && IsIn(m)) return PassThrough(m);
    const Clip c = ClipSegment(prevInput_, m);
    if (c.any) return EmitClipped(m, c);
    // The path has left the panel, so the tool lifts from the last point sent on, not from the
    // input point outside. In the other states it has already been lifted, and no second retract
    // is sent.
    if (state_ == Cutting && !RetractToSafeZ(lastOutput_)) return false;
    state_ = Outside;
    return true;
}

// Sends nothing until a feed touches the rectangle or a plunge ends in it. Moves skipped before
// that leave the state at Nothing and survive only as prevInput_, from which the next feed is
// clipped. An unknown kind fails the run.
bool mcDicedPanel::StartFromMove(const mcToolpathMove& m) {
    switch (m.Kind) {
        case mcOutputMoveKind::Feed: {
            Clip c = ClipSegment(prevInput_, m);
            if (!c.any) return true;
            if (!RetractToSafeZ(Home())) return false;
            // A feed wholly inside (a ramp down from where the tool stood) is
            // entered at its start and cut whole, not plunged at its end.
            if (!c.entered && !c.exited) c.entered = true;
            return EmitClipped(m, c);
        }
        case mcOutputMoveKind::Plunge:
            if (!IsIn(m)) return true;
            // The output has had no moves yet, so its tool is taken to be at home: it is lifted
            // there first if home lies below safe Z.
            if (!RetractToSafeZ(Home())) return false;
            return MoveToEntry(m);
        case mcOutputMoveKind::Rapid:
        case mcOutputMoveKind::Retract: return true;
        default: return false;
    }
}

bool mcDicedPanel::PassThrough(const mcToolpathMove& m) {
    const bool ok = lastOutput_.Kind == mcOutputMoveKind::Retract ? MoveToEntry(m) : Emit(m);
    // MoveToEntry may have ended on a rapid or plunge of its own, or sent nothing. Recording the
    // input move keeps its kind, which the test above reads on the next move.
    lastOutput_ = m;
    state_ = Cutting;
    return ok;
}

// Sends the inside part of a move in up to three steps: approach the entry point, make the move up
// to its end or the border, lift at the border. For a feed entering at (0, 0, -1) and leaving at
// (10, 0, -3) that is a rapid and plunge to the first point, a feed to the second and a retract
// there.
bool mcDicedPanel::EmitClipped(const mcToolpathMove& m, const Clip& clip) {
    const double safe = SafeZ();
    if (clip.entered) {
        if (lastOutput_.Z < safe - kBelowSafe && !RetractToSafeZ(lastOutput_)) return false;
        // A rapid needs no stop at the border: after the lift it goes straight to its own end.
        if (m.Kind != mcOutputMoveKind::Rapid && !MoveToEntry(clip.start)) return false;
    }
    mcToolpathMove piece = m;
    if (clip.exited) {
        // Leaving at safe height cuts nothing, so the piece is dropped; the next entry makes its
        // own rapid.
        if (clip.end.Z >= safe - kBelowSafe) return true;
        piece.X = clip.end.X, piece.Y = clip.end.Y, piece.Z = clip.end.Z;
    }
    if (!Emit(piece)) return false;
    state_ = Cutting;
    // The lift sets the state to Lifted, so the next move is clipped and gets a proper entry
    // instead of being passed through.
    return !clip.exited || RetractToSafeZ(clip.end);
}

// Stores the geometry only; the downstream, mode and counts belong to a run. The clip rectangle is
// read back as stored, not worked out again from the borders.
void mcDicedPanel::Serialize(arArchive& ar) {
    std::int32_t version = 1;
    ar.Sync(version);
    if (ar.IsLoading() && (version < 0 || version > 1)) throw arException(kPanelVersionText);
    ar.SyncString(Name);
    SerializeBox2(Rect, ar);
    Borders.Serialize(ar);
    ar.Sync(Offset.x);
    ar.Sync(Offset.y);
    SerializeBox2(ClipRect, ar);
    if (ar.IsLoading() &&
        (!Finite(Rect) || Rect.IsInvalid() || !std::isfinite(Offset.x) || !std::isfinite(Offset.y) ||
         !Finite(ClipRect) || ClipRect.IsInvalid()))
        throw arException(kPanelVersionText);
}

// ---- manager -------------------------------------------------------------------------------

mcDicedPanelManager::mcDicedPanelManager() : materialBlock_(&GetAppMaterialBlock()) {
    NotifyPanelMonitors(0, this);
}

mcDicedPanelManager::mcDicedPanelManager(double width, double height, int mode, const mcDicedBorders& borders)
    : mcDicedPanelManager() {
    // The delegated constructor has already sent event 0, so monitors hear of the manager before
    // they hear of its panels (event 2).
    SetupTiling(width, height, mode, borders);
}

mcDicedPanelManager::~mcDicedPanelManager() {
    // Emptied and disabled before event 1, so a monitor that asks for the preview panel during the
    // call gets null.
    Clear();
    enabled_ = false;
    currentPanel_ = -1;
    NotifyPanelMonitors(1, this);
}

void mcDicedPanelManager::BlockExtent(double& x0, double& y0, double& w, double& h) const {
    // An undefined block has zero size at the origin, which leads to no panels and the fault text
    // in BuildPanels.
    x0 = y0 = w = h = 0;
    if (!materialBlock_ || !materialBlock_->IsDefined()) return;
    x0 = materialBlock_->Box.MinX;
    y0 = materialBlock_->Box.MinY;
    w = materialBlock_->GetWidth();
    h = materialBlock_->GetHeight();
}

// The old panels go first and the new settings are kept even when the build fails;
// GetTilingSettings then returns the rejected values. Mode and borders must be stored before
// BuildPanels, which reads them for each panel. Event 2 is sent only on success.
bool mcDicedPanelManager::SetupTiling(double width, double height, int mode, const mcDicedBorders& borders) {
    Clear();
    panelWidth_ = width;
    panelHeight_ = height;
    mode_ = mode;
    borders_ = borders;
    setupFault_.clear();
    if (!SetupSplits(width, height) || !BuildPanels()) return false;
    NotifyPanelMonitors(2, this);
    return true;
}

void mcDicedPanelManager::GetTilingSettings(double& width, double& height, int& mode) const {
    width = panelWidth_;
    height = panelHeight_;
    mode = mode_;
}

bool mcDicedPanelManager::SetupSplits(double w, double h) {
    Clear();
    if (!std::isfinite(w) || !std::isfinite(h)) {
        setupFault_ = "The panel size is not a number.";
        return false;
    }
    if (w <= 0 || h <= 0) {
        setupFault_ = "The panel width and height must be above 0.";
        return false;
    }
    double x0, y0, bw, bh;
    BlockExtent(x0, y0, bw, bh);
    // Counted in doubles first: a tiny size over a large block must not allocate.
    const auto count = [](double extent, double size) {
        // An extent of 100 at size 30 gives 3 whole panels and a remainder of 10, so 4 in all. An
        // extent of 90.000005 gives 3: the tiny remainder goes to the last panel, which ends at
        // the block's edge.
        const double whole = std::floor(extent / size);
        return extent - size * whole > kRemainder ? whole + 1 : whole;
    };
    const double columns = count(bw, w), rows = count(bh, h);
    if (columns * rows > kMaxPanels) {
        setupFault_ = "More than " + std::to_string(kMaxPanels) + " panels: make the panels larger.";
        return false;
    }
    columns_ = static_cast<int>(columns);
    rows_ = static_cast<int>(rows);
    // Only inner lines are stored, one fewer than the panels. Each is computed from the block's
    // corner, so rounding does not build up across the block.
    for (int j = 1; j < columns_; ++j) splitsX_.push_back(x0 + j * w);
    for (int i = 1; i < rows_; ++i) splitsY_.push_back(y0 + i * h);
    return true;
}

// Works along each row from the left, starting with the bottom row, so a panel's index is row x
// columns + column. In a 2 by 2 grid T3 is the left panel of the upper row.
bool mcDicedPanelManager::BuildPanels() {
    panels_.clear();
    currentPanel_ = -1;
    double x0, y0, bw, bh;
    BlockExtent(x0, y0, bw, bh);
    double bottom = y0;
    for (int i = 0; i < rows_; ++i) {
        const double top = i < GetSplitYCount() ? splitsY_[static_cast<std::size_t>(i)] : y0 + bh;
        double left = x0;
        for (int j = 0; j < columns_; ++j) {
            const double right = j < GetSplitXCount() ? splitsX_[static_cast<std::size_t>(j)] : x0 + bw;
            const std::string name = "T" + std::to_string(panels_.size() + 1);
            panels_.push_back(std::make_unique<mcDicedPanel>(name, geBox2(gePoint2(left, bottom), gePoint2(right, top)),
                                                             SetPanelBorders(j, i, mode_ != 0)));
            left = right;
        }
        bottom = top;
    }
    if (panels_.empty()) {
        // A fault already noted is more exact and is kept.
        if (setupFault_.empty()) setupFault_ = "The material block is empty: there is nothing to tile.";
        return false;
    }
    currentPanel_ = 0;
    return true;
}

// An outer side gets the border width and an inner side the overlap; with `strip` every left and
// bottom side gets the border instead. With Left 5, OverlapX 2 and three columns, the middle panel
// has left 2 and right 2, or left 5 and right 2 with `strip`.
mcDicedBorders mcDicedPanelManager::SetPanelBorders(int column, int row, bool strip) const {
    const mcDicedBorders& b = borders_;
    const double overlapX = b.OverlapXOn ? b.OverlapX : 0, overlapY = b.OverlapYOn ? b.OverlapY : 0;
    mcDicedBorders out;
    out.Left = (column == 0 || strip) ? (b.LeftOn ? b.Left : 0) : overlapX;
    out.Right = column < columns_ - 1 ? overlapX : (b.RightOn ? b.Right : 0);
    out.Bottom = (row == 0 || strip) ? (b.BottomOn ? b.Bottom : 0) : overlapY;
    out.Top = row < rows_ - 1 ? overlapY : (b.TopOn ? b.Top : 0);
    // Widths that are switched off are already 0 here, so all four sides can be on.
    out.LeftOn = out.RightOn = out.TopOn = out.BottomOn = true;
    return out;
}

void mcDicedPanelManager::SetEnabled(bool on) {
    enabled_ = on;
    NotifyPanelMonitors(4, this);
}

void mcDicedPanelManager::SetShowInPlace(bool on) {
    showInPlace_ = on;
    NotifyPanelMonitors(5, this);
}

bool mcDicedPanelManager::SelectPanel(int index) {
    // A negative index clears the selection and sends no event; an index past the end leaves the
    // selection alone.
    if (index < 0) {
        currentPanel_ = -1;
        return true;
    }
    if (panels_.empty() || index >= GetPanelCount()) return false;
    currentPanel_ = index;
    NotifyPanelMonitors(3, this);
    return true;
}

// The manager keeps ownership. The pointer is good only until Clear destroys the panels, which a
// new tiling or a load does.
mcDicedPanel* mcDicedPanelManager::GetPanel(int index) const {
    if (index < 0 || index >= GetPanelCount()) return nullptr;
    return panels_[static_cast<std::size_t>(index)].get();
}

mcDicedPanel* mcDicedPanelManager::GetPreviewPanel(int& mode) const {
    mcDicedPanel* panel = enabled_ ? GetPanel(currentPanel_) : nullptr;
    // The values match SetOutput: 2 leaves the moves in place, 3 shifts them to the origin, and -1
    // means there is no panel to show.
    mode = panel ? (showInPlace_ ? 2 : 3) : -1;
    return panel;
}

// An index without a split line gives the block's far edge, so the right side of the last column
// can be asked for like any other.
double mcDicedPanelManager::GetSplitX(int index) const {
    if (index >= 0 && index < GetSplitXCount()) return splitsX_[static_cast<std::size_t>(index)];
    double x0, y0, w, h;
    BlockExtent(x0, y0, w, h);
    return x0 + w;
}

double mcDicedPanelManager::GetSplitY(int index) const {
    if (index >= 0 && index < GetSplitYCount()) return splitsY_[static_cast<std::size_t>(index)];
    double x0, y0, w, h;
    BlockExtent(x0, y0, w, h);
    return y0 + h;
}

// Tests the panel's own rectangle, not the clip rectangle, so overlaps do not make neighbours
// compete.
int mcDicedPanelManager::FindPanelAt(const gePoint2& point) const {
    for (int i = 0; i < GetPanelCount(); ++i)
        if (panels_[static_cast<std::size_t>(i)]->Rect.IsInside(point, 0.0)) return i;
    return -1;
}

// Leaves currentPanel_ as it is; until a caller sets it again, GetPanel's range check turns the
// old index into null.
void mcDicedPanelManager::Clear() {
    panels_.clear();
    splitsX_.clear();
    splitsY_.clear();
    columns_ = rows_ = 0;
}

void mcDicedPanelManager::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << std::int32_t{3} << static_cast<std::int32_t>(columns_) << static_cast<std::int32_t>(rows_);
        ar << static_cast<std::int32_t>(panels_.size());
        for (const auto& p : panels_) ar.WriteObject(p.get());
        for (const std::vector<double>* splits : {&splitsX_, &splitsY_}) {
            ar << static_cast<std::int32_t>(splits->size());
            for (double v : *splits) ar << v;
        }
        borders_.Serialize(ar);
        ar << static_cast<std::int32_t>(currentPanel_) << panelWidth_ << panelHeight_ << enabled_
           << static_cast<std::int32_t>(mode_);
        return;
    }
    // Loading reads into locals and changes the manager only after the last value, so an exception
    // leaves the existing tiling intact.
    std::int32_t version = 0, columns = 0, rows = 0, count = 0;
    ar >> version;
    if (version < 0 || version > 3) throw arException(kManagerVersionText);
    ar >> columns >> rows >> count;
    // The product is taken in 64 bits because two large 32-bit counts would overflow. The count is
    // also held against the bytes left before any panel is read.
    if (columns < 0 || rows < 0 || count < 0 || static_cast<std::int64_t>(columns) * rows != count ||
        static_cast<std::uint64_t>(count) > ar.Remaining() / kMinPanelBytes)
        throw arException(kManagerVersionText);
    std::vector<std::unique_ptr<mcDicedPanel>> panels;
    for (std::int32_t i = 0; i < count; ++i) {
        std::unique_ptr<mcDicedPanel> p = ar.ReadObjectAs<mcDicedPanel>();
        // Later code uses the stored panels without a null check, so an empty entry is refused
        // here.
        if (!p) throw arException(kManagerVersionText);
        panels.push_back(std::move(p));
    }
    std::vector<double> splits[2];
    for (std::vector<double>& s : splits) {
        std::int32_t n = 0;
        ar >> n;
        // Checked before resize, so a damaged count cannot ask for a huge allocation.
        if (n < 0 || static_cast<std::uint64_t>(n) > ar.Remaining() / sizeof(double))
            throw arException(kManagerVersionText);
        s.resize(static_cast<std::size_t>(n));
        for (double& v : s) ar >> v;
    }
    mcDicedBorders borders;
    borders.Serialize(ar);
    std::int32_t current = -1, mode = 0;
    double width = 0, height = 0;
    bool enabled = false;
    ar >> current >> width >> height;
    // Older records lack these fields: before version 2 tiling loads as disabled, before version 3
    // the mode is 0.
    if (version >= 2) ar >> enabled;
    if (version >= 3) ar >> mode;
    Clear();
    columns_ = columns;
    rows_ = rows;
    panels_ = std::move(panels);
    splitsX_ = std::move(splits[0]);
    splitsY_ = std::move(splits[1]);
    borders_ = borders;
    // A stored selection outside the panels just read becomes no selection.
    currentPanel_ = current >= 0 && current < count ? current : -1;
    panelWidth_ = width;
    panelHeight_ = height;
    enabled_ = enabled;
    mode_ = mode;
}

// ---- monitors ---------------------------------------------------------------------------------

mcDicedPanelMonitor::mcDicedPanelMonitor() {
    // Added at the front, so the newest monitor is called first.
    next_ = MonitorHead();
    MonitorHead() = this;
}

mcDicedPanelMonitor::~mcDicedPanelMonitor() {
    // Walks the links rather than the monitors, so removing the head works like removing any other
    // entry.
    for (mcDicedPanelMonitor** p = &MonitorHead(); *p; p = &(*p)->next_) {
        if (*p == this) {
            *p = next_;
            return;
        }
    }
}

// Each monitor's answer replaces the one before, so the result is that of the longest-registered
// monitor, or true when there is none. An unknown event calls nobody and answers true.
bool NotifyPanelMonitors(int event, mcDicedPanelManager* manager) {
    bool answer = true;
    for (mcDicedPanelMonitor* m = MonitorHead(); m;) {
        mcDicedPanelMonitor* next = m->next_;   // a handler may delete its own monitor
        switch (event) {
            case 0: answer = m->OnPanelManagerCreated(manager); break;
            case 1: answer = m->OnPanelManagerDestroyed(manager); break;
            case 2: answer = m->OnPanelsSetUp(manager); break;
            case 3: answer = m->OnPanelSelected(manager); break;
            case 4: answer = m->OnTilingEnabledChanged(manager); break;
            case 5: answer = m->OnShowInPlaceChanged(manager); break;
            default: return true;
        }
        m = next;
    }
    return answer;
}
