/*
 * Exports contour groups with WriteEps, WriteAi and WriteAi3 and checks the files, from their
 * exact bytes to the geometry other programs read from them. Most tests build contours with
 * Square, Arcs or RandomDrawing, write them into a temporary Folder and then compare text,
 * evaluate the curves, ask Ghostscript for the extent or send the file back through
 * ps_test::Import. The export clock and the C locale belong to the whole process, so a test that
 * changes either has to reset it. The writers' last argument says whether coordinates are
 * millimetres (true) or inches (false).
 */
#include "psWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>

#include "psTestDrawings.h"
#include "vdArcSpan.h"
#include "vdBezierSpan.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "tpTestRun.h"

namespace unity_psWriterTest {

namespace fs = std::filesystem;

// Noon keeps the date at March 14 in time zones from twelve hours behind UTC to just under twelve
// ahead, whether the date is formed in UTC or in local time.
std::time_t FixedClock() { return 1773489600; }  // noon UTC, Saturday, March 14, 2026

// Must be alive during the write, which puts the date into the header. The destructor clears the
// hook even when an ASSERT leaves the test early.
struct Clock {
    Clock() { SetPostScriptExportClock(&FixedClock); }
    ~Clock() { SetPostScriptExportClock(nullptr); }
};

struct Folder {
    // mkdtemp replaces the six X characters inside path itself, so path names the real folder only
    // after the call.
    Folder() {
        path = (fs::temp_directory_path() / "tp-ps-write-XXXXXX").string();
        EXPECT_TRUE(::mkdtemp(path.data()));
    }
    ~Folder() { fs::remove_all(path); }
    std::string File(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// Binary mode keeps the carriage returns that the golden text includes. A file that cannot be
// opened gives an empty string, not an error.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The last LineTo goes back to the start, so there are four spans, and the exported path ends with
// a lineto to its first point.
std::unique_ptr<vdContour> Square(double side) {
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendPoint(0.0, 0.0);
    c->LineTo(side, 0.0);
    c->LineTo(side, side);
    c->LineTo(0.0, side);
    c->LineTo(0.0, 0.0);
    return c;
}

// A circle of four quarter arcs about c, or a half circle.
std::unique_ptr<vdContour> Arcs(gePoint2 c, double r, int quarters) {
    auto contour = std::make_unique<vdContour>(0.001);
    contour->AppendPoint(c.x + r, c.y);
    // A bulge is the tangent of a quarter of the arc's angle, positive for counterclockwise. A
    // half circle gives tan(45 degrees) = 1; the quarter arcs below give tan(22.5 degrees), about
    // 0.4142.
    if (quarters == 2) {
        contour->ArcTo(gePoint2{c.x - r, c.y}, 1.0);
        return contour;
    }
    const double b = std::tan(std::numbers::pi / 8.0);
    contour->ArcTo(gePoint2{c.x, c.y + r}, b);
    contour->ArcTo(gePoint2{c.x - r, c.y}, b);
    contour->ArcTo(gePoint2{c.x, c.y - r}, b);
    contour->ArcTo(gePoint2{c.x + r, c.y}, b);
    return contour;
}

// getline drops the newline but keeps the carriage return before it, so callers include that in
// the suffix. A line that consists of the suffix alone is not counted.
int CountLines(const std::string& text, const std::string& suffix) {
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.size() > suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0) ++n;
    return n;
}

TEST(PostScriptExport, TenMillimetreSquareIsTheGoldenEps) {
    Clock clock;
    Folder folder;
    vdContourGroup group(true);
    group.AddTail(Square(10.0));
    ASSERT_TRUE(WriteEps(group, folder.File("square.eps"), true));
    // 10 mm times 72 / 25.4 is 28.34645669 points, written with eight decimals in the box and six
    // in the path.
    EXPECT_EQ(Read(folder.File("square.eps")),
              "%!PS-Adobe-3.0 EPSF-3.0\r\n"
              "%%BoundingBox: 0.00000000 0.00000000 28.34645669 28.34645669\r\n"
              "%%Creator: Tapercut Pro\r\n"
              "%%Title: Exported data from Tapercut Pro\r\n"
              "%%CreationDate: Saturday, March 14, 2026\r\n"
              "%%EndComments\r\n%%BeginSetup\r\n%%EndSetup\r\n%%BeginProlog\r\n%%EndProlog\r\n\r\n"
              "0.000000 0.000000 moveto\r\n"
              "28.346457 0.000000 lineto\r\n"
              "28.346457 28.346457 lineto\r\n"
              "0.000000 28.346457 lineto\r\n"
              "0.000000 0.000000 lineto\r\n"
              "stroke\r\n");
    // In an inch job the same numbers are inches: 720 points.
    ASSERT_TRUE(WriteAi3(group, folder.File("square.ai"), false));
    const std::string ai = Read(folder.File("square.ai"));
    EXPECT_NE(ai.find("\r\n%%BoundingBox: 0.00000000 0.00000000 720.00000000 720.00000000\r\n"), std::string::npos);
    EXPECT_NE(ai.find("\r\n%AI3_ColorUsage: Color\r\n%AI3_DocumentPreview: None\r\n%%PageOrigin:0 0\r\n"),
              std::string::npos);
    EXPECT_NE(ai.find("0 J 0 j 1 w 4 M []0 d\r\n0.000000 0.000000 m\r\n720.000000 0.000000 L\r\n"), std::string::npos);
    EXPECT_NE(ai.find("S\r\n%%PageTrailer\r\n"), std::string::npos);
    EXPECT_TRUE(ai.ends_with("Adobe_packedarray /terminate get exec\r\n%%EOF\r\n"));
}

TEST(PostScriptExport, NumbersIgnoreTheProcessLocale) {
    const std::string comma = tp::testing::CommaLocale();
    // setlocale returns null for a locale that is not installed, so that case is skipped like an
    // empty name.
    if (comma.empty() || !std::setlocale(LC_NUMERIC, comma.c_str()))
        TP_SKIP_MISSING() << "no locale with a decimal comma (install locales)";
    Clock clock;
    Folder folder;
    vdContourGroup group(true);
    group.AddTail(Square(10.0));
    // The result is kept and checked only once the locale is back to C; an ASSERT here could
    // return with the decimal comma still in force for later tests.
    const bool written = WriteEps(group, folder.File("comma.eps"), true);
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_TRUE(written);
    const std::string text = Read(folder.File("comma.eps"));
    EXPECT_NE(text.find("28.34645669 28.34645669\r\n"), std::string::npos);
    EXPECT_NE(text.find("28.346457 0.000000 lineto"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), ','), 2);  // the date's: "Saturday, March 14, 2026"
}

TEST(PostScriptExport, ArcsBecomeCurvesOfAtMostAQuarterWithinTheirRadius) {
    Folder folder;
    // The half circle is the case that needs splitting: one arc of 180 degrees has to become two
    // curves. A single cubic over it, with the usual handles of 4/3 of the radius, would stray by
    // about 1.8 percent, some sixty times the bound below.
    for (int quarters : {4, 2}) {
        SCOPED_TRACE(quarters);
        vdContourGroup group(true);
        const double r = 5.0;
        group.AddTail(Arcs({0.0, 0.0}, r, quarters));
        ASSERT_TRUE(WriteEps(group, folder.File("arc.eps"), true));
        const std::string text = Read(folder.File("arc.eps"));
        EXPECT_EQ(CountLines(text, "curveto\r"), quarters == 4 ? 4 : 2);
        // Every written curve stays within 3e-4 of the radius (points back to mm).
        std::istringstream in(text);
        // The current point, in points: set by moveto, then moved to the end of each curve,
        // because the six operands of curveto leave out its start.
        double x0 = 0, y0 = 0;
        for (std::string line; std::getline(in, line);) {
            std::istringstream l(line);
            double v[6];
            if (line.find("moveto") != std::string::npos) l >> x0 >> y0;
            if (line.find("curveto") == std::string::npos) continue;
            for (double& d : v) l >> d;
            for (double t = 0.0; t <= 1.0; t += 0.05) {
                const double u = 1.0 - t;
                const double x = u * u * u * x0 + 3 * u * u * t * v[0] + 3 * u * t * t * v[2] + t * t * t * v[4];
                const double y = u * u * u * y0 + 3 * u * u * t * v[1] + 3 * u * t * t * v[3] + t * t * t * v[5];
                // Dividing by 72 / 25.4 gives millimetres. Measuring from the origin works only
                // because the arcs are centred there. The bound is 0.0015 mm for this radius,
                // slightly above the 2.7e-4 of the radius by which the standard quarter-circle
                // cubic strays.
                EXPECT_NEAR(std::hypot(x, y) / 2.834645669291339, r, 3e-4 * r);
            }
            x0 = v[4], y0 = v[5];
        }
    }
}

TEST(PostScriptExport, RefusalsWriteNothingAndAFailedExportKeepsTheOldFile) {
    Folder folder;
    vdContourGroup empty(true);
    EXPECT_FALSE(WriteEps(empty, folder.File("a.eps"), true));
    vdContourGroup hollow(true);
    // A group that holds only a contour without points has nothing to draw and is refused like an
    // empty one.
    hollow.AddTail(std::make_unique<vdContour>(0.001));
    EXPECT_FALSE(WriteEps(hollow, folder.File("a.eps"), true));
    EXPECT_FALSE(fs::exists(folder.File("a.eps")));
    vdContourGroup square(true);
    square.AddTail(Square(1.0));
    EXPECT_FALSE(WriteEps(square, "", true));
    EXPECT_FALSE(WriteEps(square, folder.File("no/such/folder.eps"), true));

    std::ofstream(folder.File("old.eps")) << "old";
    vdContourGroup broken(true);
    broken.AddTail(Square(1.0));
    std::unique_ptr<vdContour> arc = Arcs({0.0, 0.0}, 1.0, 2);
    // The cast holds because Arcs with 2 quarters makes a single arc span. The NaN sits in the
    // second contour, so the export has to fail although the first one is good.
    static_cast<vdArcSpan*>(arc->GetFirstSpan())->SetBulge(std::nan(""));
    broken.AddTail(std::move(arc));
    EXPECT_FALSE(WriteEps(broken, folder.File("old.eps"), true));
    EXPECT_EQ(Read(folder.File("old.eps")), "old");
    // The one entry is old.eps: neither the refused exports nor the failed one left a partial or
    // temporary file here.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}

TEST(PostScriptExport, GhostscriptMeasuresTheBoxWeWrite) {
    if (std::system("command -v gs >/dev/null 2>&1") != 0) TP_SKIP_MISSING() << "gs missing";
    Folder folder;
    vdContourGroup group(true);
    group.AddTail(Arcs({60.0, 80.0}, 25.0, 4));
    auto line = std::make_unique<vdContour>(0.001);
    line->AppendPoint(20.0, 30.0);
    line->LineTo(110.0, 40.0);
    group.AddTail(std::move(line));
    const std::string path = folder.File("box.eps");
    ASSERT_TRUE(WriteEps(group, path, true));
    // The bbox device prints to standard error, which popen does not capture, hence 2>&1.
    const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox " + path + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    char buffer[512];
    std::string out;
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
    const std::size_t at = out.find("%%HiResBoundingBox:");
    ASSERT_NE(at, std::string::npos) << out;
    // 19 is the length of the label, so the stream starts at the four numbers.
    std::istringstream in(out.substr(at + 19));
    double measured[4];
    for (double& v : measured) in >> v;
    const double k = 2.834645669291339;
    // The circle covers 35 to 85 by 55 to 105 and the line runs from (20, 30) to (110, 40), so the
    // line sets the left, bottom and right edges and the circle sets the top.
    const double expected[4] = {20.0 * k, 30.0 * k, 110.0 * k, 105.0 * k};
    // The export sets no line width, so the stroke has PostScript's default of 1 point and reaches
    // up to half a point beyond the path; the slack of 1 point covers that.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(measured[i], expected[i], 1.0) << i;
}

// ---- round trips through the import ----------------------------------------------------------

// Inch jobs on a 1/64-inch grid: Ghostscript keeps coordinates to 1/256 point
// and pstoedit prints six significant digits, so such points (1.125 points
// apart, under 1000 points) come back exactly; arcs come back as curves.
constexpr double kGrid = 1.0 / 64.0;

// All random values come from one generator, so adding or reordering calls changes every shape
// drawn after them.
struct RandomDrawing {
    explicit RandomDrawing(unsigned seed) : random(seed) {}
    // Draws a whole number of 1/64 steps, both ends included: Grid(2.0, 7.0) picks from 128 to
    // 448.
    double Grid(double lo, double hi) {
        return kGrid * std::uniform_int_distribution<int>(int(lo / kGrid), int(hi / kGrid))(random);
    }
    gePoint2 Point() { return {Grid(2.0, 7.0), Grid(2.0, 7.0)}; }
    std::unique_ptr<vdContour> Contour() {
        auto c = std::make_unique<vdContour>(0.0001);
        gePoint2 at = Point();
        c->AppendPoint(at);
        for (int i = 0; i < 6; ++i) {
            // An end nearer than one inch is drawn again, which also keeps the division by the
            // length in the arc case away from zero.
            gePoint2 to = Point();
            while ((to - at).Length() < 1.0) to = Point();
            switch (std::uniform_int_distribution<int>(0, 2)(random)) {
            case 0: c->LineTo(to); break;
            case 1: c->BezierTo(to, Point(), Point()); break;
            default: {
                // Arcs of about 67, 124, 180 and 168 degrees, turning both ways, so they come back
                // as one or two curves.
                static const double kBulges[] = {0.3, -0.6, 1.0, -1.0, 0.9};
                const double bulge = kBulges[std::uniform_int_distribution<int>(0, 4)(random)];
                // Keep the arc inside the frame: a short chord.
                to = at + (to - at) * (1.0 / (to - at).Length());
                // Shortening the chord to 1 leaves the grid, so the end is rounded back: from (2,
                // 2) towards (5, 6) it is (2.6, 2.8), then (2.59375, 2.796875). A bulge of 1 rises
                // about half an inch from such a chord, which stays inside the frame.
                to = {std::round(to.x / kGrid) * kGrid, std::round(to.y / kGrid) * kGrid};
                c->ArcTo(to, bulge);
            }
            }
            at = c->EndPoint2D();
        }
        return c;
    }
    std::mt19937 random;
};

// Encloses everything RandomDrawing makes. Its edges at 0.5 and 8.5 inches are 36 and 612 points,
// so no curve's approximated extent decides where the import places the drawing.
std::unique_ptr<vdContour> Frame() {
    auto c = std::make_unique<vdContour>(0.0001);
    c->AppendPoint(0.5, 0.5);
    c->LineTo(8.5, 0.5);
    c->LineTo(8.5, 8.5);
    c->LineTo(0.5, 8.5);
    c->LineTo(0.5, 0.5);
    return c;
}

// The imported contour against the written one: lines and curves to 1e-5 mm,
// each arc as the curves of its quarters within 3e-4 of its radius.
void ExpectSameContour(const vdContour& written, const vdContour& read) {
    constexpr double kExact = 1e-5 / 25.4;  // 1e-5 mm in inches
    // Index into the read spans, kept apart from the walk over the written ones because one arc
    // may come back as several curves.
    int at = 0;
    for (auto pos = written.GetHeadPosition(); pos;) {
        const vdSpan* span = written.GetNext(pos);
        SCOPED_TRACE(at);
        if (span->IsArcType()) {
            const auto& arc = static_cast<const vdArcSpan&>(*span);
            gePoint3 c3;
            const double r = arc.RadiusAndCentre(c3);
            // 124 degrees is 1.38 quarters, so 2 pieces. Taking off 1e-9 keeps a half circle that
            // computes to a hair over 2 from counting as 3.
            const int pieces = static_cast<int>(std::ceil(arc.CalculateArcAngleInRadians() / (std::numbers::pi / 2) - 1e-9));
            for (int i = 0; i < pieces; ++i) {
                const vdSpan* piece = read.GetSpanAt(at++);
                ASSERT_TRUE(piece && piece->IsBezierType());
                for (double t = 0.0; t <= 1.0; t += 0.1)
                    EXPECT_NEAR((piece->PointAtParameter(t, 1e-6) - gePoint2{c3.x, c3.y}).Length(), r, 3e-4 * r);
            }
            // The radius test alone would accept curves that run too far or not far enough round
            // the circle, so the last piece must also end where the arc does.
            EXPECT_NEAR((read.GetSpanAt(at - 1)->EndPoint2D() - arc.EndPoint2D()).Length(), 0.0, kExact);
            continue;
        }
        const vdSpan* got = read.GetSpanAt(at++);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->IsBezierType(), span->IsBezierType());
        EXPECT_NEAR((got->StartPoint2D() - span->StartPoint2D()).Length(), 0.0, kExact);
        EXPECT_NEAR((got->EndPoint2D() - span->EndPoint2D()).Length(), 0.0, kExact);
        if (span->IsBezierType() && got->IsBezierType()) {
            const auto& a = static_cast<const vdBezierSpan&>(*span);
            const auto& b = static_cast<const vdBezierSpan&>(*got);
            EXPECT_NEAR((a.ControlPoint1() - b.ControlPoint1()).Length(), 0.0, kExact);
            EXPECT_NEAR((a.ControlPoint2() - b.ControlPoint2()).Length(), 0.0, kExact);
        }
    }
    // Every read span has to be used up, so extra spans at the end fail too.
    EXPECT_EQ(at, read.Count());
}

TEST(PostScriptExport, RandomContoursComeBackThroughEpsAndIllustrator) {
    PS_REQUIRE_CONVERTERS();
    Folder folder;
    RandomDrawing drawing(93);
    vdContourGroup group(true);
    group.AddTail(Frame());  // sets the box with straight lines
    for (int i = 0; i < 3; ++i) group.AddTail(drawing.Contour());
    for (const char* name : {"round.eps", "round.ai"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.File(name);
        // Written and imported in inches, so the coordinates compare without conversion.
        ASSERT_TRUE(std::string(name).ends_with(".ai") ? WriteAi(group, path, false) : WriteEps(group, path, false));
        ps_test::Imported imported = ps_test::Import(path, false);
        ASSERT_EQ(imported.status, 0) << imported.reason;
        ASSERT_TRUE(imported.group);
        // Fatal because the walk below stops at the end of the shorter list and would hide a lost
        // contour. Contours are paired by position, so their order has to survive the trip as
        // well.
        ASSERT_EQ(imported.group->Count(), group.Count());
        auto w = group.GetHeadPosition();
        auto r = imported.group->GetHeadPosition();
        while (w && r) ExpectSameContour(*vdContourGroup::GetNext(w), *vdContourGroup::GetNext(r));
    }
}

}  // namespace unity_psWriterTest
