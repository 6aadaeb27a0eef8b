/*
 * Drives one nesting run through an engine that works by callbacks. SetPartList sends the part
 * records at once, while AddSheet only stores sheets until Nest sends the parameters and sheets
 * and starts the order. During these calls the engine reaches the free functions below, which pass
 * each callback to the connection in g_current; it asks there for outlines by name, reports
 * progress and delivers finished sheets, which OnSheetResult turns into results_. Part names tie
 * the two directions together, so they must stay unchanged from SetPartList until the run ends. A
 * failure inside a callback is kept in failed_, which Nest reads after the order returns.
 */
#include "nestConnection.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "nsEngine.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utProgressBar.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace {

// Engine messages are shown in this box style.
constexpr unsigned kEngineMessageStyle = 128;
constexpr int kMessageError = 3;
// Chord tolerance of the outlines sent, by the job's units.
constexpr double kChordMm = 0.05;
constexpr double kChordInch = 0.002;
// The walk's last point closer than this to the start point needs no closing line.
constexpr double kCloseGap = 0.00001;
constexpr double kResolutionMm = 0.5;
constexpr double kResolutionInch = 0.01968503937;
constexpr std::size_t kNameBuffer = 128;

// Set by the constructor only while it is null and cleared by the destructor of the same
// connection, so the callbacks reach at most one object. Not owned.
nestConnection* g_current = nullptr;
int g_partNumber = 0;

// Reports 1 to the engine even for an error; the error itself travels through failed_, which the
// connection's later steps test.
int OnMessage(int, int code, int, const char* text) {
    ShowMessageBox(text ? text : "", kEngineMessageStyle);
    if (code == kMessageError && g_current) g_current->Fail();
    return 1;
}
// The engine takes plain function pointers, so these functions forward to the current connection
// and answer 0 when there is none.
int OnProgress(int kind, const char* text) { return g_current ? g_current->OnProgress(kind, text) : 0; }
int OnPartGeometry(const char* name, int) { return g_current ? g_current->OnPartGeometry(name) : 0; }
int OnSheetGeometry(const char* name, int) { return g_current ? g_current->OnSheetGeometry(name) : 0; }
int OnSheetResult(int sheets) { return g_current ? g_current->OnSheetResult(sheets) : 0; }
int OnOrderResult() { return 0; }

bool Finite(double v) { return std::isfinite(v); }

// State of one contour's walk. `last` is the end of the last line sent, not the last point
// visited, and `ok` tells SendOutline that the engine refused a line.
struct OutlineWalk {
    nsEngine* engine;
    double minStepSq;
    gePoint2 last;
    int count = 0;
    bool ok = true;
};

bool WalkPoint(const gePoint3& p, int position, const vdSpan&, int, void* context) {
    OutlineWalk& w = *static_cast<OutlineWalk*>(context);
    // A point at position 0 sends no line. Only the very first one sets the starting point; on
    // later spans `last` must stay, or a gap would open where short steps were dropped.
    if (position == 0) {
        if (w.count == 0) w.last = {p.x, p.y};
    } else {
        const double dx = p.x - w.last.x, dy = p.y - w.last.y;
        // Compared as squares, which saves a root. A dropped point leaves `last` alone, so short
        // steps add up: with a minimum of 0.01, points 0.006 and 0.012 away from `last` give one
        // line, to the second.
        if (dx * dx + dy * dy > w.minStepSq) {
            if (!w.engine->NDwgAddLine(w.last.x, w.last.y, p.x, p.y)) {
                w.ok = false;
                return false;
            }
            w.last = {p.x, p.y};
        }
    }
    ++w.count;
    return true;
}

}  // namespace

// ---- records -------------------------------------------------------------------------

void nestPartData::RestartNumbering() { g_partNumber = 0; }

// A refused contour is destroyed with the argument and geometry stays null, which is what IsValid
// reports. The record still gets a number and a name.
nestPartData::nestPartData(std::unique_ptr<vdContour> contour, int quantity_, int maxQuantity_, int thirdCode_)
    : quantity(quantity_), maxQuantity(maxQuantity_), thirdCode(thirdCode_) {
    const bool ok = contour && !contour->IsEmpty() && !contour->IsSinglePoint() && contour->IsClosed() &&
                    quantity >= 1 && quantity <= maxQuantity;
    if (ok) {
        geometry = std::make_unique<vdContourGroup>(true);
        geometry->AddTail(std::move(contour));
        if (geometry->IsEmpty()) geometry.reset();
    }
    NameAndMeasure();
}

nestPartData::nestPartData(std::unique_ptr<vdContourGroup> group, int kind_, int quantity_, int maxQuantity_,
                           bool wholeObject_, int thirdCode_)
    : kind(kind_), quantity(quantity_), maxQuantity(maxQuantity_), thirdCode(thirdCode_), wholeObject(wholeObject_) {
    // Read before the next line moves the group away. A whole-object part keeps the nil source,
    // and NameAndMeasure then names it after its first contour.
    if (group && !wholeObject) source = group->Guid();
    if (group && !group->IsEmpty() && quantity >= 1 && quantity <= maxQuantity) geometry = std::move(group);
    NameAndMeasure();
}

nestPartData::~nestPartData() = default;

// Runs last in both constructors because it needs the final source and geometry. Refused parts use
// up a number too, so names repeat from run to run only if the parts are built in the same order
// after RestartNumbering.
void nestPartData::NameAndMeasure() {
    // A running number and the source's id: unique within a run and the same from
    // run to run (a memory address would be neither readable nor repeatable).
    ++g_partNumber;
    utUuid id = source;
    if (IsNilUuid(id) && geometry && geometry->GetHead()) id = geometry->GetHead()->Uuid();
    name = std::to_string(g_partNumber) + " " + UuidToText(id);
    if (!geometry) return;
    const geBox2 box = geometry->BoundingBox2D();
    // An invalid box leaves width and height at 0.
    if (box.IsInvalid()) return;
    width = box.MaxX - box.MinX;
    height = box.MaxY - box.MinY;
}

nestSheetData::nestSheetData(const std::string& name_, int quantity_, double width_, double height_,
                             double thickness_, double borderGap_, int startCorner_, char direction_)
    : name(name_), quantity(quantity_), width(width_), height(height_), thickness(thickness_),
      borderGap(borderGap_), startCorner(startCorner_), direction(direction_) {}

// The geometry is taken over even when its box is invalid; RefuseBadInput later tests such a sheet
// for being empty, not for its size.
nestSheetData::nestSheetData(const std::string& name_, int quantity_, std::unique_ptr<vdContourGroup> geometry_,
                             double thickness_, double borderGap_, int startCorner_, char direction_)
    : name(name_), quantity(quantity_), thickness(thickness_), borderGap(borderGap_), startCorner(startCorner_),
      direction(direction_), geometry(std::move(geometry_)) {
    if (!geometry) return;
    const geBox2 box = geometry->BoundingBox2D();
    if (box.IsInvalid()) return;
    width = box.MaxX - box.MinX;
    height = box.MaxY - box.MinY;
}

nestSheetData::~nestSheetData() = default;

nestParameters::nestParameters(bool millimetres) : resolution(millimetres ? kResolutionMm : kResolutionInch) {}

// The rightmost factor acts first. For x 10, y 5, angle 180 and mirrored, the point (2, 1) goes to
// (-2, 1), then (2, -1), then (12, 4); another order of the factors would give another place.
geMatrix3 nestInstanceTransform(double x, double y, double angle, bool mirrored) {
    const geMatrix3 m = mirrored ? ScalingMatrix2D(geVector2{-1.0, 1.0}) : IdentityMatrix2D();
    return TranslationMatrix2D(geVector2{x, y}) * RotationMatrix2D(gePoint2{0.0, 0.0}, angle) * m;
}

// ---- the connection ---------------------------------------------------------------------

nestConnection* nestConnection::Current() { return g_current; }

nestConnection::nestConnection(const char* title, utProgressBar* progress)
    : title_(title ? title : ""), progress_(progress) {
    const bool mm = IsAppInMM();
    chordTolerance_ = mm ? kChordMm : kChordInch;
    minimumStep_ = 10.0 * GetUnitsTolerance();
    // current_ stays false here, and that keeps the destructor from closing the engine under the
    // connection that is using it.
    if (g_current) {
        failed_ = true;
        return;
    }
    // Set before Open, so that an error message raised while the engine opens already finds this
    // connection and marks it failed.
    g_current = this;
    current_ = true;
    Open();
}

nestConnection::~nestConnection() {
    if (!current_) return;  // a refused connection leaves the engine and the current one alone
    // Closed while g_current is still set, so a callback made during closing still finds its
    // object.
    nsCurrentEngine().NCloseNestLib();
    g_current = nullptr;
}

void nestConnection::Open() {
    sheetCounter_ = 0;
    if (failed_) return;
    std::error_code ec;
    // The error_code overload does not throw for a missing folder; it yields an empty path.
    const std::string folder = std::filesystem::temp_directory_path(ec).string();
    nsEngine& e = nsCurrentEngine();
    // The chain stops at the first refused call. The `::` is needed where a member function has
    // the same name, because inside this method the member would hide the free function.
    const bool ok = e.NOpenNestLib(folder.c_str(), 1, OnMessage) && e.NStartSettingCallBacks() &&
                    e.NSetProgressFunctionCB(::OnProgress) && e.NSetNewPartGeomHandleCB(::OnPartGeometry) &&
                    e.NSetNewSheetGeomHandleCB(::OnSheetGeometry) && e.NSetNestedSheetResultCB(::OnSheetResult) &&
                    e.NSetNestedOrderResultCB(OnOrderResult) && e.NEndSettingCallBacks();
    if (!ok) failed_ = true;
}

// A null or empty list returns false without marking the connection failed, whereas a refused
// engine call marks it for good. Any earlier list is dropped first.
bool nestConnection::SetPartList(std::unique_ptr<nestPartList> list) {
    parts_.reset();
    total_ = 0;
    placed_ = 0;
    if (failed_ || !list || list->empty()) return false;
    parts_ = std::move(list);
    nsEngine& e = nsCurrentEngine();
    // The comma expression sets the flag and returns the value after it; the same form is used for
    // every engine failure below.
    if (!e.NStartNewPartList()) return failed_ = true, false;
    for (const std::unique_ptr<nestPartData>& p : *parts_) {
        if (!e.NAddPartInfo(p->name.c_str(), p->quantity, p->maxQuantity, p->flag ? 1 : 0, p->width, p->height,
                            p->rotationStep, p->code, p->thirdCode, p->secondCode, 0, p->mirrorAllowed))
            return failed_ = true, false;
        total_ += p->quantity;
    }
    if (!e.NEndNewPartList()) return failed_ = true, false;
    return true;
}

// Only stored here, because sheets must go out between NStartNestOrder and NNestOrder in Nest.
bool nestConnection::AddSheet(std::unique_ptr<nestSheetData> sheet) {
    if (failed_ || !sheet) return false;
    sheets_.push_back(std::move(sheet));
    return true;
}

// Marks the connection failed as well as answering true. The comparisons are written as !(x > 0)
// so that a NaN is refused too. A shaped sheet may have size 0, since its outline counts, but a
// plain rectangle needs both sides above 0.
bool nestConnection::RefuseBadInput(const nestParameters& p) {
    bool bad = !Finite(p.toolDiameter) || !Finite(p.clearanceGap) || !Finite(p.resolution) ||
               !Finite(p.rotationStepAngle) || p.toolDiameter < 0.0 || p.clearanceGap < 0.0;
    for (const std::unique_ptr<nestSheetData>& s : sheets_) {
        bad = bad || !Finite(s->borderGap) || s->borderGap < 0.0 || !Finite(s->width) || !Finite(s->height);
        if (!s->geometry) bad = bad || !(s->width > 0.0) || !(s->height > 0.0);
        else bad = bad || s->geometry->IsEmpty();
    }
    if (parts_)
        for (const std::unique_ptr<nestPartData>& part : *parts_)
            bad = bad || !Finite(part->rotationStep) || !Finite(part->width) || !Finite(part->height);
    if (bad) failed_ = true;
    return bad;
}

// The returned list belongs to the connection and its items point into parts_, so both end with
// the connection. Once there are results a further call answers null, so a connection gives one
// successful run.
const nestNestedPartList* nestConnection::Nest(const nestParameters* parameters) {
    sheetCounter_ = 0;
    placed_ = 0;
    placing_ = false;
    if (failed_ || !parameters || sheets_.empty() || !results_.empty()) return nullptr;
    if (RefuseBadInput(*parameters)) return nullptr;
    nsEngine& e = nsCurrentEngine();
    // The answer of NSetPartDistType is discarded by the comma with true; any other refusal ends
    // the chain.
    const bool sent = e.NStartSetParams() && e.NSetResolution(parameters->resolution) &&
                      (e.NSetPartDistType(0), true) && e.NSetCutterDiameter(parameters->toolDiameter * 0.5) &&
                      e.NSetClearance(parameters->clearanceGap) &&
                      e.NSetFitPartInPart(parameters->partInPart ? 1 : 0, parameters->partInPart2 ? 1 : 0) &&
                      e.NEndSetParam();
    if (!sent) return failed_ = true, nullptr;
    if (!e.NStartNestOrder()) return failed_ = true, nullptr;
    for (const std::unique_ptr<nestSheetData>& s : sheets_)
        if (!e.NAddSheetInfo(s->name.c_str(), s->quantity, 1, s->geometry ? 0 : 1, s->width, s->height, 0, 0.0, 0.0,
                             0.0, 0.0, s->startCorner, s->direction, s->code, 1, s->borderGap, 0, 0))
            return failed_ = true, nullptr;
    // The callbacks run inside NNestOrder. Testing failed_ afterwards catches a failure they met
    // even when the engine itself reports success.
    if (!e.NNestOrder() || failed_) return failed_ = true, nullptr;
    if (results_.empty()) return failed_ = true, nullptr;
    return &results_;
}

// The start and end calls nest as geometry, profiles, closed profile. Open or empty contours are
// skipped rather than refused. A false return may leave a level open, so callers must report the
// failure to the engine.
bool nestConnection::SendOutline(const vdContourGroup& geometry) {
    nsEngine& e = nsCurrentEngine();
    if (!e.NDwgGeomStart() || !e.NDwgProfsStart(0)) return false;
    for (vdContourGroup::Position pos = geometry.GetHeadPosition(); pos;) {
        const vdContour* c = vdContourGroup::GetNext(pos);
        if (!c || c->IsEmpty() || !c->IsClosed()) continue;
        if (!e.NDwgClosedProfStart(-1)) return false;
        const gePoint2 start = c->StartPoint2D();
        OutlineWalk walk{&e, minimumStep_ * minimumStep_, start};
        c->ForEachPolygonPoint(WalkPoint, &walk, false, chordTolerance_);
        if (!walk.ok) return false;
        // Measured from the last point sent. If the walk's final point was dropped for being 0.004
        // away, the gap to the start is still 0.004 and gets a line here, although it is shorter
        // than the minimum step.
        if (std::hypot(walk.last.x - start.x, walk.last.y - start.y) > kCloseGap &&
            !e.NDwgAddLine(walk.last.x, walk.last.y, start.x, start.y))
            return false;
        if (!e.NDwgClosedProfEnd()) return false;
    }
    return e.NDwgProfsEnd() && e.NDwgGeomEnd();
}

// The engine asks for a part by the name sent in SetPartList. An unknown name, a part without
// geometry and a refused outline all end at the common failure below the loop.
int nestConnection::OnPartGeometry(const char* name) {
    if (failed_ || !parts_ || !name) return failed_ = true, 0;
    for (const std::unique_ptr<nestPartData>& p : *parts_) {
        if (std::strcmp(p->name.c_str(), name) != 0) continue;
        if (!p->geometry || !SendOutline(*p->geometry)) break;
        return 1;
    }
    failed_ = true;
    return 0;
}

// Unlike for parts, a 0 from here does not itself mark the connection failed. A rectangle has no
// outline to send and answers 0.
int nestConnection::OnSheetGeometry(const char* name) {
    if (!name) return 0;
    for (const std::unique_ptr<nestSheetData>& s : sheets_) {
        if (std::strcmp(s->name.c_str(), name) != 0) continue;
        return s->geometry && SendOutline(*s->geometry) ? 1 : 0;
    }
    return 0;
}

// Answering 0 asks the engine to stop after the user cancels. Kind 1 counts placed instances
// against total_; the remaining kinds carry a part number in their text, shown against the number
// of part types until the first instance is placed.
int nestConnection::OnProgress(int kind, const char* text) {
    if (kind == 0 || kind == 3) return 1;
    if (kind == 1) {
        ++placed_;
        if (!progress_ || total_ <= 0) return 1;
        if (!placing_) {
            placing_ = true;
            if (!title_.empty()) progress_->SetText(title_, true);
        }
        // The cast avoids integer division: 3 of 8 placed gives 37, where 3 / 8 would give 0.
        progress_->SetPercent(int(double(placed_) / total_ * 100.0));
        return progress_->IsCancelled() ? 0 : 1;
    }
    if (placing_ || !progress_ || total_ <= 0 || !text || !*text) return 1;
    // Text that does not start with a number reads as 0 and leaves the bar alone.
    const int n = std::atoi(text);
    if (n > 0 && parts_ && !parts_->empty()) {
        progress_->SetPercent(int(double(n) / double(parts_->size()) * 100.0));
        if (progress_->IsCancelled()) return 0;
    }
    return 1;
}

// One call describes one layout that is used on `sheets` equal sheets. With two sheets done and
// `sheets` 3, the counter goes to 3, each instance is stored for sheets 3, 4 and 5, and the last
// step brings the counter to 5.
int nestConnection::OnSheetResult(int sheets) {
    if (failed_ || !parts_) return failed_ = true, 0;
    ++sheetCounter_;
    nsEngine& e = nsCurrentEngine();
    double parameters[5] = {};
    char name[kNameBuffer] = {};
    double sheetValues[11] = {};
    if (!e.NInqNestedParameters(parameters) || !e.NInqNestedSheet(name, sheetValues)) return failed_ = true, 0;
    const int types = int(sheetValues[6]);
    // A failed allocation becomes a failed connection here instead of an exception passing through
    // the engine that called.
    try {
        // The engine numbers part types and instances from 1.
        for (int i = 1; i <= types; ++i) {
            char partName[kNameBuffer] = {};
            int instances = 0;
            if (!e.NInqNestedPartType(i, partName, &instances)) return failed_ = true, 0;
            // Ensures that the strcmp below ends inside the buffer.
            partName[kNameBuffer - 1] = '\0';
            const nestPartData* part = nullptr;
            for (const std::unique_ptr<nestPartData>& p : *parts_)
                if (std::strcmp(p->name.c_str(), partName) == 0) part = p.get();
            if (!part) return failed_ = true, 0;
            for (int k = 1; k <= instances; ++k) {
                double values[7] = {};
                int flags[2] = {};
                if (!e.NInqNestedInstance(i, k, values, flags)) return failed_ = true, 0;
                for (int j = 0; j < sheets; ++j) {
                    auto placed = std::make_unique<nestNestedPart>();
                    placed->part = part;
                    std::memcpy(placed->values, values, sizeof values);
                    std::memcpy(placed->flags, flags, sizeof flags);
                    placed->sheet = sheetCounter_ + j;
                    placed->transform = nestInstanceTransform(values[2], values[3], values[6], flags[0] != 0);
                    results_.push_back(std::move(placed));
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return failed_ = true, 0;
    }
    sheetCounter_ += sheets - 1;
    return 1;
}
