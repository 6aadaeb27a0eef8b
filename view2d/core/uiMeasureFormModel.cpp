/*
 * Turns the measuring tool's state into formatted texts, group flags and image states for a form
 * to show. The tool calls OnMeasureChanged, which picks the point or the span path by the tool's
 * state, rewrites the stored texts and then tells the form that values changed. Opening and
 * changing mode empty everything first and pass the mode on only if the measuring tool is active.
 * Units and decimals are looked up at each formatting, so texts already stored keep the units they
 * were made with.
 */
#include "uiMeasureFormModel.h"

#include <cmath>
#include <numbers>

#include "CorvaneCadDoc.h"
#include "rsStringTable.h"
#include "utAppShell.h"
#include "utFormat.h"
#include "vdArcSpan.h"

namespace {

using namespace uiMeasureId;

// These two lists drive the clearing of read-outs. An id left out of its list would keep showing
// the text of an earlier measurement.
constexpr int kPointReadouts[] = {kFirstX, kFirstY, kSecondX, kSecondY, kDistance, kAngle, kDeltaX, kDeltaY};
constexpr int kVectorReadouts[] = {kSpanKind, kSpanLength, kStartX,  kStartY, kEndX,          kEndY,
                                   kCentreX,  kCentreY,    kRadius,  kArea,   kVectorLength, kSpanCount};
// The polygonising tolerance of a span's length, in job units.
constexpr double kLengthTolMM = 0.001, kLengthTolInch = 0.00004;

std::string WithUnit(const std::string& number, const std::string& unit) { return number + " " + unit; }

}  // namespace

uiMeasureFormModel::uiMeasureFormModel() : vcDrawingFormModel("vcMeasureTool", "MeasureForm") {}

uiMeasureFormModel::~uiMeasureFormModel() = default;

// ---- formats --------------------------------------------------------------------------------------

std::string uiMeasureFormModel::FormatCoordinate(double v) { return FormatDouble(v, 0, DefaultDecimals(), 1); }

std::string uiMeasureFormModel::FormatDistance(double v) {
    return WithUnit(FormatDouble(v, 0, InMM() ? 3 : 4, 1), GetAppUnitsText());
}

// atan2 gives -180 to 180 with both ends possible. Negative angles are first lifted by 360 and
// those above 180 brought back down: -90 becomes 270 and then -90 again, while -180 becomes 180
// and stays there. This leaves one form for the direction along -X.
double uiMeasureFormModel::AngleDegrees(const gePoint2& from, const gePoint2& to) {
    double a = std::atan2(to.y - from.y, to.x - from.x) * 180.0 / std::numbers::pi;
    if (a < 0.0) a += 360.0;
    if (a > 180.0) a -= 360.0;
    return a;
}

std::string uiMeasureFormModel::FormatAngle(const gePoint2& from, const gePoint2& to) {
    return WithUnit(FormatDouble(AngleDegrees(from, to), 0, 1, 1), rsGetString(uiMeasureText::kAngleUnit));
}

std::string uiMeasureFormModel::FormatArea(double v) {
    return WithUnit(FormatDouble(v, 0, InMM() ? 1 : 2, 1),
                    rsGetString(InMM() ? uiMeasureText::kAreaMM : uiMeasureText::kAreaInch));
}

std::string uiMeasureFormModel::FormatVectorLength(double v) {
    return WithUnit(FormatDouble(v, 0, InMM() ? 2 : 3, 1), GetAppUnitsText());
}

// ---- opening and modes ----------------------------------------------------------------------------

void uiMeasureFormModel::Open() {
    InitDialog();
    images_.fill(0);
    EmptyReadouts();
    EmptyVectorGroup();
    vectorMode_ = false;
    // The tool is told last, so a notification sent from within SetMode would find the read-outs
    // and the mode already reset.
    if (vcMeasureTool* tool = ActiveTool()) tool->SetMode(vcMeasureTool::kPointToPoint, CorvaneCadDoc::GetOpen()->GetCadView());
    NotifyValuesChanged();
}

// Null when no document is open or another tool is active. A non-null result therefore also means
// there is an open document, which is why the callers use GetOpen() without a check.
vcMeasureTool* uiMeasureFormModel::ActiveTool() const {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    return doc ? dynamic_cast<vcMeasureTool*>(doc->GetActiveTool()) : nullptr;
}

// The form's own mode changes even when the tool is not active and cannot be told.
void uiMeasureFormModel::ChooseMode(bool vector) {
    images_.fill(0);
    EmptyReadouts();
    EmptyVectorGroup();
    vectorMode_ = vector;
    if (vcMeasureTool* tool = ActiveTool())
        tool->SetMode(vector ? vcMeasureTool::kVector : vcMeasureTool::kPointToPoint,
                      CorvaneCadDoc::GetOpen()->GetCadView());
    NotifyValuesChanged();
}

// ---- read-outs -------------------------------------------------------------------------------------

const std::string& uiMeasureFormModel::ReadoutText(int id) const {
    // The result is a reference, so an id without a text needs an empty string that outlives the
    // call. Looking up with find also keeps unknown ids out of the map.
    static const std::string empty;
    const auto it = texts_.find(id);
    return it == texts_.end() ? empty : it->second;
}

// Takes the panel image's number, not an index: 375 is entry 2, the arc. Numbers outside the range
// give 0.
int uiMeasureFormModel::ImageState(int image) const {
    const int i = image - kFirstImage;
    return i >= 0 && i < kImageCount ? images_[i] : 0;
}

void uiMeasureFormModel::EmptyReadouts() {
    for (int id : kPointReadouts) texts_[id].clear();
    for (int id : kVectorReadouts) texts_[id].clear();
}

// Leaves images_ alone, so callers clear the images themselves.
void uiMeasureFormModel::EmptyVectorGroup() {
    groups_.fill(false);
    for (int id : kVectorReadouts) texts_[id].clear();
}

void uiMeasureFormModel::OnMeasureChanged(vcMeasureTool& tool) {
    // The tool's state decides here, not vectorMode_.
    if (tool.GetState() == vcMeasureTool::kVectorState) ShowSpan(tool);
    else ShowPoints(tool);
    NotifyValuesChanged();
}

bool uiMeasureFormModel::OnMeasureRightButtonUp(vcMeasureTool&) {
    Close();
    return true;
}

void uiMeasureFormModel::ShowPoints(const vcMeasureTool& tool) {
    const gePoint2& a = tool.GetFirstPoint();
    const gePoint2& b = tool.GetSecondPoint();
    if (tool.GetState() == vcMeasureTool::kFirstPoint) {
        // Only the first point is set so far, so the distance, angle and differences of the
        // previous measurement are dropped before the new first point is written below.
        if (!vcMeasureTool::IsSet(b)) {
            for (int id : kPointReadouts) texts_[id].clear();
        } else {
            texts_[kSecondX] = FormatCoordinate(b.x);
            texts_[kSecondY] = FormatCoordinate(b.y);
            texts_[kDistance] = FormatDistance(std::hypot(b.x - a.x, b.y - a.y));
            // The differences lose their sign and only the angle tells the direction. From (10, 5)
            // to (4, 13) they are 6 and 8, the distance is 10 and the angle 126.9.
            texts_[kDeltaX] = FormatCoordinate(std::fabs(b.x - a.x));
            texts_[kDeltaY] = FormatCoordinate(std::fabs(b.y - a.y));
            texts_[kAngle] = FormatAngle(a, b);
        }
        texts_[kFirstX] = FormatCoordinate(a.x);
        texts_[kFirstY] = FormatCoordinate(a.y);
        return;
    }
    // No measurement under way: a finished one stays, but for the cursor.
    if (!vcMeasureTool::IsSet(a))
        for (int id : kPointReadouts) texts_[id].clear();
    // Only the second point's fields follow the cursor; the distance, angle and differences still
    // belong to the points that were clicked.
    const gePoint2& c = tool.GetCursorPosition();
    if (vcMeasureTool::IsSet(c)) {
        texts_[kSecondX] = FormatCoordinate(c.x);
        texts_[kSecondY] = FormatCoordinate(c.y);
    }
}

void uiMeasureFormModel::ShowSpan(const vcMeasureTool& tool) {
    // Everything is cleared before the span is looked at, so the early return below leaves an
    // empty panel and not the previous span.
    images_.fill(0);
    EmptyVectorGroup();
    const vdSpan* span = tool.GetSpan();
    // A single point or an unknown kind has nothing to show.
    if (!span || !(span->IsLineType() || span->IsArcType() || span->IsBezierType())) return;
    images_[3] = 1;
    groups_[kSpanGroup] = groups_[kVectorGroup] = true;
    if (span->IsArcType()) {
        images_[2] = 1;
        groups_[kCentreGroup] = groups_[kRadiusGroup] = true;
        texts_[kSpanKind] = rsGetString(uiMeasureText::kArc);
        gePoint3 centre;
        const auto* arc = dynamic_cast<const vdArcSpan*>(span);
        // A span that reports an arc type but is not a vdArcSpan shows radius 0.
        const double radius = arc ? arc->RadiusAndCentre(centre) : 0.0;
        texts_[kCentreX] = FormatCoordinate(centre.x);
        texts_[kCentreY] = FormatCoordinate(centre.y);
        texts_[kRadius] = FormatDistance(radius);
    } else if (span->IsBezierType()) {
        images_[1] = 1;
        texts_[kSpanKind] = rsGetString(uiMeasureText::kBezier);
    } else {
        images_[0] = 1;
        texts_[kSpanKind] = rsGetString(uiMeasureText::kLine);
    }
    const gePoint2 start = span->StartPoint2D(), end = span->EndPoint2D();
    texts_[kStartX] = FormatCoordinate(start.x);
    texts_[kStartY] = FormatCoordinate(start.y);
    texts_[kEndX] = FormatCoordinate(end.x);
    texts_[kEndY] = FormatCoordinate(end.y);
    // Without contour figures the area, length and count stay empty, though their group is shown.
    // An open contour gets a text in place of its area.
    if (tool.HasContourFigures()) {
        texts_[kArea] = tool.IsContourOpen() ? rsGetString(uiMeasureText::kOpenVector) : FormatArea(tool.GetContourArea());
        texts_[kVectorLength] = FormatVectorLength(tool.GetContourLength());
        texts_[kSpanCount] = std::to_string(tool.GetSpanCount());
    }
    // The tolerance has to match the job units; 0.001 mm is about 0.00004 inch.
    texts_[kSpanLength] = FormatDistance(span->GetLength(InMM() ? kLengthTolMM : kLengthTolInch));
}
