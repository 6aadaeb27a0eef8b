/*
 * Turns a contour group into the complete text of an EPS or Illustrator 3 file and hands that text
 * to an atomic file write. Write is the common path of both formats: it checks the group, takes
 * its bounding box, puts the header first, then one stroked path for each contour that is not
 * empty, and for Illustrator a trailer. Writer gathers the output in memory and holds the scale
 * and the operator names, so the geometry code is the same for both. A curve that cannot be
 * computed stops the export before any file is written.
 */
#include "psWriter.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <string_view>

#include "stAtomicFile.h"
#include "vdArcSpan.h"
#include "vdBezierSpan.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace {

constexpr double kPointsPerMm = 2.834645669291339;  // 72 / 25.4
constexpr double kPointsPerInch = 72.0;
// Arcs are cut into pieces of at most this sweep before each becomes a cubic.
constexpr double kMaxArcPiece = std::numbers::pi / 2.0;
// A sweep a hair over a quarter (rounding of a quarter arc's bulge) stays one piece.
constexpr double kPieceSlack = 1e-9;
constexpr const char* kEnd = "\r\n";

// Null means the system clock. The pointer is shared by the whole process and read once per
// export, when the header's date is made.
std::time_t (*g_clock)() = nullptr;

enum class Dialect { Eps, Ai3 };

struct Operators {
    const char* move;
    const char* line;
    const char* curve;
    const char* stroke;
};

constexpr Operators kEpsOperators{"moveto", "lineto", "curveto", "stroke"};
constexpr Operators kAiOperators{"m", "L", "c", "S"};

// printf's "%.<digits>f" in the "C" locale, whatever the process's locale.
void Fixed(std::string& out, double v, int digits) {
    // 400 characters hold any finite double: the largest has 309 digits before the point, and with
    // a sign, the point and 8 decimals that makes 319. to_chars adds no terminating zero, so the
    // text ends at r.ptr.
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, digits);
    out.append(buffer, r.ptr);
}

class Writer {
public:
    Writer(double scale, const Operators& ops) : scale_(scale), ops_(ops) {}
    std::string text;

    void Line(std::string_view s) {
        text += s;
        text += kEnd;
    }
    void Box(const char* prefix, const geBox2& box) {
        text += prefix;
        const double v[4] = {box.MinX, box.MinY, box.MaxX, box.MaxY};
        for (int i = 0; i < 4; ++i) {
            if (i > 0) text += ' ';
            Fixed(text, v[i] * scale_, 8);
        }
        text += kEnd;
    }
    // PostScript is postfix: the operands come first, each followed by a space, then the operator.
    // One point suits a moveto or lineto, three a curveto, in the order first handle, second
    // handle, end.
    void Points(std::initializer_list<gePoint2> points, const char* op) {
        for (const gePoint2& p : points) {
            Fixed(text, p.x * scale_, 6);
            text += ' ';
            Fixed(text, p.y * scale_, 6);
            text += ' ';
        }
        text += op;
        text += kEnd;
    }
    // Only the first point is written as a start; each span then adds just its end, since
    // PostScript draws from the current point. The spans must therefore follow one another without
    // gaps. On false the text holds half a path, so the caller has to drop it.
    bool Contour(const vdContour& contour) {
        Points({contour.StartPoint2D()}, ops_.move);
        for (auto pos = contour.GetHeadPosition(); pos;) {
            const vdSpan* span = contour.GetNext(pos);
            if (span->IsArcType()) {
                if (!Arc(static_cast<const vdArcSpan&>(*span))) return false;
            } else if (span->IsBezierType()) {
                const auto& b = static_cast<const vdBezierSpan&>(*span);
                Points({b.ControlPoint1(), b.ControlPoint2(), b.EndPoint2D()}, ops_.curve);
            } else {
                Points({span->EndPoint2D()}, ops_.line);
            }
        }
        Line(ops_.stroke);
        return true;
    }

private:
    // Pieces of at most a quarter circle, each the cubic whose handles run along
    // the circle's tangents with length 4/3 tan(sweep/4) r (exact at the piece's
    // ends and middle).
    bool Arc(const vdArcSpan& arc) {
        gePoint3 centre3;
        const double r = arc.RadiusAndCentre(centre3);
        const gePoint2 s = arc.StartPoint2D(), e = arc.EndPoint2D();
        if (!std::isfinite(r)) return false;
        if (r == 0.0) {  // exact: a flat arc or coinciding ends is its chord
            Points({e}, ops_.line);
            return true;
        }
        const gePoint2 c{centre3.x, centre3.y};
        double sweep = arc.CalculateArcAngleInRadians();
        if (!std::isfinite(sweep)) return false;
        if (!arc.IsAntiClockwise()) sweep = -sweep;
        // The slack is taken off before rounding up, so a ratio of 1.0000000001 still gives one
        // piece, while 100 degrees gives ceil(1.11) = 2 pieces of 50. The lower bound of 1 keeps a
        // zero sweep from dividing by zero below.
        const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / kMaxArcPiece - kPieceSlack)));
        const double step = sweep / pieces;
        // The sign of step carries over to handle, so a clockwise arc gets its handles turned the
        // other way without a separate case. For a quarter circle of radius 10 from (10,0) to
        // (0,10) about the origin, handle is 5.523 and the control points are (10,5.523) and
        // (5.523,10).
        const double handle = 4.0 / 3.0 * std::tan(step / 4.0) * r;
        double a0 = std::atan2(s.y - c.y, s.x - c.x);
        gePoint2 p0 = s;
        for (int i = 1; i <= pieces; ++i) {
            const double a1 = a0 + step;
            // The last piece ends on the arc's own end point rather than a computed one, so
            // rounding cannot open a gap before the next span.
            const gePoint2 p1 = i == pieces ? e : gePoint2{c.x + r * std::cos(a1), c.y + r * std::sin(a1)};
            const gePoint2 c1{p0.x - handle * std::sin(a0), p0.y + handle * std::cos(a0)};
            const gePoint2 c2{p1.x + handle * std::sin(a1), p1.y - handle * std::cos(a1)};
            if (!std::isfinite(c1.x) || !std::isfinite(c1.y) || !std::isfinite(c2.x) || !std::isfinite(c2.y))
                return false;
            Points({c1, c2, p1}, ops_.curve);
            a0 = a1;
            p0 = p1;
        }
        return true;
    }

    double scale_;
    Operators ops_;
};

std::time_t Now() { return g_clock ? g_clock() : std::time(nullptr); }

void EpsHeader(Writer& w, const geBox2& box, const std::string& date) {
    w.Line("%!PS-Adobe-3.0 EPSF-3.0");
    w.Box("%%BoundingBox: ", box);
    w.Line("%%Creator: Tapercut Pro");
    w.Line("%%Title: Exported data from Tapercut Pro");
    w.Line("%%CreationDate: " + date);
    for (const char* line : {"%%EndComments", "%%BeginSetup", "%%EndSetup", "%%BeginProlog", "%%EndProlog", ""})
        w.Line(line);
}

// The four procsets are named as needed, included, and then initialised; AiTrailer terminates them
// in the reverse order, so a change to the list has to be made in both.
void AiHeader(Writer& w, const geBox2& box, const std::string& date) {
    w.Line("%!PS-Adobe-3.0");
    w.Line("%%Creator: Adobe Illustrator(TM) 3.2");
    w.Line("%%Title: Exported data from Tapercut Pro");
    w.Line("%%CreationDate: " + date);
    w.Box("%%BoundingBox: ", box);
    for (const char* line : {"%%DocumentProcessColors: Black",
                             "%%DocumentNeededResources: procset Adobe_packedarray 2.0 0",
                             "%%+ procset Adobe_cshow 1.1 0",
                             "%%+ procset Adobe_customcolor 1.0 0",
                             "%%+ procset Adobe_Illustrator_AI3 1.0 1",
                             // Illustrator's own comments, one percent sign: not structuring comments.
                             "%AI3_ColorUsage: Color",
                             "%AI3_DocumentPreview: None",
                             "%%PageOrigin:0 0",
                             "%%EndComments",
                             "%%BeginProlog",
                             "%%IncludeResource: procset Adobe_packedarray 2.0 0",
                             "Adobe_packedarray /initialize get exec",
                             "%%IncludeResource: procset Adobe_cshow 1.1 0",
                             "%%IncludeResource: procset Adobe_customcolor 1.0 0",
                             "%%IncludeResource: procset Adobe_Illustrator_AI3 1.0 1",
                             "%%EndProlog",
                             "%%BeginSetup",
                             "Adobe_cshow /initialize get exec",
                             "Adobe_customcolor /initialize get exec",
                             "Adobe_Illustrator_AI3 /initialize get exec",
                             "%%EndSetup",
                             "0 A",
                             "0 R",
                             "0 0 0 1 K",
                             "0 J 0 j 1 w 4 M []0 d"})
        w.Line(line);
}

void AiTrailer(Writer& w) {
    for (const char* line : {"%%PageTrailer", "gsave annotatepage grestore showpage", "%%Trailer",
                             "Adobe_Illustrator_AI3 /terminate get exec", "Adobe_customcolor /terminate get exec",
                             "Adobe_cshow /terminate get exec", "Adobe_packedarray /terminate get exec", "%%EOF"})
        w.Line(line);
}

bool Write(const vdContourGroup& group, const std::string& path, bool inMM, Dialect dialect) {
    if (path.empty() || group.IsEmpty()) return false;
    geBox2 box;
    group.MergeBoundingBoxes(box);
    if (box.IsInvalid()) return false;
    Writer w(inMM ? kPointsPerMm : kPointsPerInch, dialect == Dialect::Eps ? kEpsOperators : kAiOperators);
    const std::string date = PostScriptExportDate(Now());
    if (dialect == Dialect::Eps) EpsHeader(w, box, date); else AiHeader(w, box, date);
    for (auto pos = group.GetHeadPosition(); pos;) {
        const vdContour* contour = vdContourGroup::GetNext(pos);
        // An empty contour has no start point to move to, so it is skipped rather than failing the
        // export.
        if (!contour->IsEmpty() && !w.Contour(*contour)) return false;
    }
    if (dialect == Dialect::Ai3) AiTrailer(w);
    std::string error;
    return stWriteFileAtomically(path, w.text, error);
}

}  // namespace

void SetPostScriptExportClock(std::time_t (*now)()) { g_clock = now; }

// Day and month names come from fixed tables because strftime would follow the process's locale.
// The day has two digits, so time 0 in UTC reads "Thursday, January 01, 1970".
std::string PostScriptExportDate(std::time_t t) {
    static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    std::tm local{};
    // A time that cannot be converted gives an empty date, and the header line is then written
    // without one.
    if (!localtime_r(&t, &local)) return {};
    char day[8];
    std::snprintf(day, sizeof day, "%02d", local.tm_mday);
    return std::string(kDays[local.tm_wday % 7]) + ", " + kMonths[local.tm_mon % 12] + " " + day + ", " +
           std::to_string(local.tm_year + 1900);
}

bool WriteEps(const vdContourGroup& group, const std::string& path, bool inMM) {
    return Write(group, path, inMM, Dialect::Eps);
}

bool WriteAi3(const vdContourGroup& group, const std::string& path, bool inMM) {
    return Write(group, path, inMM, Dialect::Ai3);
}
