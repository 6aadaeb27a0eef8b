/*
 * Runs PS_Import in two ways and checks the contours, status and reason it leaves. The drawing
 * tests need pstoedit and pdftops and send real files through ps_test::Import; the path-file tests
 * go round the converters and give short texts to ReadPathFile, mostly through Parse, which
 * records the messages shown. Either way the input is read first, and TakeContours then hands over
 * the group in the unit asked for. The converter tests share one folder of drawings per process,
 * and some change TMPDIR or the working directory, which must be put back for the tests after
 * them.
 */
#include "psImport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "psTestDrawings.h"
#include "utAppShell.h"
#include "utRecordingShell.h"
#include "vdBezierSpan.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace unity_psImportTest {

namespace fs = std::filesystem;

// Millimetres per PostScript point, 25.4 / 72. Expected values are written in points and
// multiplied by this, so 36 points become 12.7 mm.
constexpr double kMm = 0.35277777777777775;
constexpr double kClose = 1e-6;  // mm

// Flattens the group's list so that tests can index the contours in list order; GetNext returns
// the contour at pos and moves pos on. The group still owns the contours, so it must outlive the
// vector.
std::vector<const vdContour*> Contours(const vdContourGroup& g) {
    std::vector<const vdContour*> out;
    for (auto pos = g.GetHeadPosition(); pos;) out.push_back(vdContourGroup::GetNext(pos));
    return out;
}

void ExpectNear(const gePoint2& p, double x, double y) {
    EXPECT_NEAR(p.x, x, kClose);
    EXPECT_NEAR(p.y, y, kClose);
}

// The reference points into the contour, which has to stay alive while it is used.
const vdBezierSpan& BezierAt(const vdContour& c, int index) {
    const vdSpan* span = c.GetSpanAt(index);
    EXPECT_TRUE(span && span->IsBezierType());
    return static_cast<const vdBezierSpan&>(*span);
}

// ---- drawings written by Python -----------------------------------------------------------

// rect_circle.eps: a rectangle (100,100)-(300,200) and a circle of four curveto about
// (400,500), radius 50, its handles 27.625 long; box 36 36 576 756.
void ExpectRectangleAndCircle(const vdContourGroup& g, double shift) {
    // shift is how far, in points, the import moves the drawing left and down. With 64 the
    // rectangle's corner goes from 100 to 36, the corner of the bounding box: 12.7 mm. Its right
    // edge lands at 236 points, about 83.26 mm.
    const std::vector<const vdContour*> c = Contours(g);
    // Fatal because the lines below index c[0] and c[1]. In a helper, ASSERT leaves only the
    // helper, not the test that called it.
    ASSERT_EQ(c.size(), 2u);
    EXPECT_TRUE(c[0]->IsClosed());
    EXPECT_EQ(c[0]->Count(), 4);
    EXPECT_FALSE(c[0]->ContainsBeziers());
    const geBox2& box = c[0]->BoundingBox2D();
    EXPECT_NEAR(box.MinX, 12.7, kClose);
    EXPECT_NEAR(box.MinY, 12.7, kClose);
    EXPECT_NEAR(box.MaxX, (300 - shift) * kMm, kClose);
    EXPECT_TRUE(c[1]->IsClosed());
    ASSERT_EQ(c[1]->Count(), 4);
    // The Bézier handles come through exactly as the file gives them.
    const vdBezierSpan& first = BezierAt(*c[1], 0);
    ExpectNear(first.StartPoint2D(), (450 - shift) * kMm, (500 - shift) * kMm);
    ExpectNear(first.ControlPoint1(), (450 - shift) * kMm, (527.625 - shift) * kMm);
    ExpectNear(first.ControlPoint2(), (427.625 - shift) * kMm, (550 - shift) * kMm);
    ExpectNear(first.EndPoint2D(), (400 - shift) * kMm, (550 - shift) * kMm);
    EXPECT_DOUBLE_EQ(c[1]->Tolerance(), 0.01);
    EXPECT_EQ(c[0]->Id(), 1);
}

TEST(PostScriptImport, RectangleAndCircleSitOnTheBoundingBoxInMillimetres) {
    PS_REQUIRE_CONVERTERS();
    for (const char* name : {"rect_circle.eps", "rect_circle_crlf.eps", "dos.eps"}) {
        SCOPED_TRACE(name);
        ps_test::Imported imported = ps_test::Import(ps_test::Drawing(name), true);
        ASSERT_EQ(imported.status, PS_Import::kDone) << imported.reason;
        ASSERT_TRUE(imported.group);
        // Skips the shared check, which insists on two contours.
        if (std::string(name) == "dos.eps") {
            // The DOS header's PostScript section holds the rectangle alone.
            ASSERT_EQ(imported.group->Count(), 1);
            EXPECT_NEAR(imported.group->GetHead()->BoundingBox2D().MinX, 12.7, kClose);
            continue;
        }
        ExpectRectangleAndCircle(*imported.group, 64.0);
    }
}

// The box corner at 36 points is 0.5 inch, and the rectangle's 200 points add about 2.778, for a
// right edge near 3.278. The tolerance is the metric 0.01 divided by 25.4, so it is the same
// length in both units.
TEST(PostScriptImport, InchJobsScaleByASeventySecond) {
    PS_REQUIRE_CONVERTERS();
    ps_test::Imported imported = ps_test::Import(ps_test::Drawing("rect_circle.eps"), false);
    ASSERT_TRUE(imported.group);
    const geBox2 box = imported.group->GetHead()->BoundingBox2D();
    EXPECT_NEAR(box.MinX, 0.5, 1e-9);
    EXPECT_NEAR(box.MaxX, 0.5 + 200.0 / 72.0, 1e-9);
    EXPECT_DOUBLE_EQ(imported.group->GetHead()->Tolerance(), 0.0003937007874);
}

TEST(PostScriptImport, AtendBoxTakesThePageSize) {
    PS_REQUIRE_CONVERTERS();
    ps_test::Imported imported = ps_test::Import(ps_test::Drawing("atend.eps"), true);
    ASSERT_TRUE(imported.group);
    const geBox2 box = imported.group->BoundingBox2D();
    EXPECT_NEAR(box.MinX, 0.0, kClose);  // (0, 0) of the 400 x 300 page
    EXPECT_NEAR(box.MinY, 0.0, kClose);
    EXPECT_NEAR(box.MaxX, 200 * kMm, kClose);
}

// Tells apart two ways of ending without a group. A converter that fails gives kConverterFailed,
// while a drawing whose procset is missing still ends as kDone, so a caller has to test the group
// as well as the status.
TEST(PostScriptImport, MissingProcsetGivesNoContoursAndATraversingNameOrAFailingProgramStatusThree) {
    PS_REQUIRE_CONVERTERS();
    ps_test::Imported broken = ps_test::Import(ps_test::Drawing("broken.eps"), true);
    EXPECT_EQ(broken.status, PS_Import::kConverterFailed);
    EXPECT_NE(broken.reason.find("exit code"), std::string::npos) << broken.reason;
    EXPECT_FALSE(broken.group);
    ps_test::Imported missing = ps_test::Import(ps_test::Drawing("missing_procset.eps"), true);
    EXPECT_EQ(missing.status, PS_Import::kDone);
    EXPECT_FALSE(missing.group);
    ps_test::Imported traversal = ps_test::Import(ps_test::Drawing("traversal.eps"), true);
    EXPECT_EQ(traversal.status, PS_Import::kConverterFailed);
    EXPECT_FALSE(traversal.group);
}

// A text file named as artwork gave the converter's exit code: it is said to
// be no drawing of the kind its name promises.
TEST(PostScriptImport, ATextFileNamedAsArtworkIsNoDrawingOfThatKind) {
    PS_REQUIRE_CONVERTERS();
    // PS_REQUIRE_CONVERTERS has to run before this line, because it creates the shared drawings
    // folder under the current TMPDIR. Created afterwards, that folder would sit inside tmp and be
    // deleted with it, while DrawingsFolder went on returning its name to later tests.
    ps_test::ScopedTmpdir tmp;
    // The wording follows the extension without regard to case, as notes.AI shows, and the message
    // gives the file name without its folder.
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"notes.eps", "notes.eps is not an EPS drawing."},
                 {"notes.AI", "notes.AI is not an Illustrator drawing."},
                 {"notes.pdf", "notes.pdf is not a PDF document."},
                 {"notes.ps", "notes.ps is not a PostScript drawing."}};
    const fs::path folder = fs::path(ps_test::DrawingsFolder()) / "text";
    fs::create_directories(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / c.name;
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // Import opens the file.
        std::ofstream(path) << "Shopping list\n- glue\n- 6 mm end mill\n";
        const ps_test::Imported imported = ps_test::Import(path.string(), true);
        EXPECT_EQ(imported.status, PS_Import::kConverterFailed);
        EXPECT_EQ(imported.reason, c.reason);
        EXPECT_FALSE(imported.group);
    }
}

TEST(PostScriptImport, ThreePagePdfKeepsPagesCurvesAndFillsThatAreAlsoStroked) {
    PS_REQUIRE_CONVERTERS();
    ps_test::Imported imported = ps_test::Import(ps_test::Drawing("three_pages.pdf"), true);
    ASSERT_EQ(imported.status, PS_Import::kDone) << imported.reason;
    ASSERT_TRUE(imported.group);
    const std::vector<const vdContour*> c = Contours(*imported.group);
    ASSERT_EQ(c.size(), 4u);  // page 3's square is filled and stroked: twice
    EXPECT_EQ(c[0]->Id(), 1);
    EXPECT_EQ(c[1]->Id(), 2);
    EXPECT_EQ(c[2]->Id(), 3);
    EXPECT_EQ(c[3]->Id(), 3);
    // Counts distinct ids, not contours: the ids 1, 2, 3, 3 make 3.
    EXPECT_EQ(CountContourIds(*imported.group), 3);
    // No box in a PDF: the 200 x 200 page's corner; the drawing's corner is (10, 10).
    const vdBezierSpan& curve = BezierAt(*c[1], 0);
    ExpectNear(curve.ControlPoint1(), 20 * kMm, 80 * kMm);
    ExpectNear(curve.ControlPoint2(), 60 * kMm, 80 * kMm);
    // The end stays 10 points above the page corner; placed by its own extent, the drawing would
    // have dropped to 0.
    ExpectNear(curve.EndPoint2D(), 70 * kMm, 10 * kMm);
    EXPECT_EQ(c[2]->Count(), 4);
    ExpectNear(c[3]->BoundingBox2D().Max(), 120 * kMm, 120 * kMm);
}

// ---- process hygiene ----------------------------------------------------------------------


TEST(PostScriptImport, EndlessProgramStopsAtTheTimeLimitAndLeavesNoFiles) {
    PS_REQUIRE_CONVERTERS();
    ps_test::ScopedTmpdir tmp;
    const auto start = std::chrono::steady_clock::now();
    ps_test::Imported imported = ps_test::Import(ps_test::Drawing("loop.eps"), true, 2000);
    // Ten times the limit, so a slow machine still passes but a program that is never stopped does
    // not.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(imported.status, PS_Import::kConverterFailed);
    EXPECT_FALSE(imported.group);
    // The artwork and the limit by name, not the converter that ran out of time.
    EXPECT_EQ(imported.reason,
              "loop.eps took longer to convert than the time limit of 2 seconds (\"PostScriptTimeLimit\" in \"Settings\").");
    // Has to be checked while tmp is alive: its destructor deletes whatever the stopped converter
    // left and would hide it.
    EXPECT_TRUE(tmp.IsEmpty());
}

TEST(PostScriptImport, CancelStopsTheConverter) {
    PS_REQUIRE_CONVERTERS();
    psImportOptions options;
    options.procsetFolder = TP_PSINCLUDE_DIR;
    int polls = 0;
    // True for polls 1 to 4 and false on the fifth, which must end a program that would never end
    // by itself. ps_test::Import has no parameter for this callback, so the test calls Convert
    // directly.
    options.keepGoing = [&] { return ++polls < 5; };
    PS_Import import;
    import.Convert(ps_test::Drawing("loop.eps"), options);
    EXPECT_EQ(import.Status(), PS_Import::kConverterFailed);
    EXPECT_EQ(import.Reason(), "cancelled");
}

TEST(PostScriptImport, FileNameWithShellCharactersRunsNothing) {
    PS_REQUIRE_CONVERTERS();
    ps_test::ScopedTmpdir tmp;
    const fs::path folder = fs::path(ps_test::DrawingsFolder()) / "shell";
    fs::create_directories(folder);
    // Pasted unquoted into a shell command, this name would split at the semicolon and run touch,
    // leaving X.eps in the working directory.
    const fs::path odd = folder / "a; touch X.eps";
    // The drawings folder lasts as long as the process, so a repeated run finds the earlier copy,
    // and copy_file would throw without overwrite_existing.
    fs::copy_file(ps_test::Drawing("rect_circle.eps"), odd, fs::copy_options::overwrite_existing);
    const fs::path cwd = fs::current_path();
    // Lets the import be given a bare relative name, and makes this folder the place where a stray
    // touch would write.
    fs::current_path(folder);
    ps_test::Imported imported = ps_test::Import("a; touch X.eps", true);
    // Restored ahead of the assertions: a failing ASSERT returns at once and would leave later
    // tests in this folder.
    fs::current_path(cwd);
    EXPECT_EQ(imported.status, PS_Import::kDone) << imported.reason;
    ASSERT_TRUE(imported.group);
    EXPECT_EQ(imported.group->Count(), 2);
    for (const char* made : {"X", "X.eps"}) {
        EXPECT_FALSE(fs::exists(folder / made));
        EXPECT_FALSE(fs::exists(fs::path(tmp.folder) / made));
    }
}

// ---- the path file ---------------------------------------------------------------------------

struct PathFile {
    // The file exists only as long as the object, so the object must outlive the ReadPathFile
    // call.
    explicit PathFile(const std::string& text) : path(tp::testing::WriteTempFile(text, ".txt")) {}
    ~PathFile() { fs::remove(path); }
    std::string path;
};

struct Parsed {
    int status = -1;
    std::unique_ptr<vdContourGroup> group;
    std::vector<std::string> messages;
};

// Runs the reader alone, without a converter. The recording shell must be installed before
// ReadPathFile, since the reader's messages go to the installed shell; being declared first, it is
// also destroyed after the scope that installed it.
Parsed Parse(const std::string& text) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    PathFile file(text);
    PS_Import import;
    import.ReadPathFile(file.path);
    Parsed out;
    out.status = import.Status();
    out.group = import.TakeContours(true);
    out.messages = shell.MessageTexts();
    return out;
}

// Opens a path at (0, 0). Inside a stroke, a lineto without it is an error, as the table shows.
const std::string kMove = "<Path Type=\"Moveto\" Value=\"0,0\"/>\n";

TEST(PostScriptPathFile, ElementsMakeContoursOrFailAsTheTableSays) {
    struct Case {
        const char* name;
        std::string text;
        int contours;  // -1: the parse fails ("Error processing file")
    };
    // Among the failing texts are a curveto with five numbers where six are needed, 1e999, which
    // is beyond a double's range of about 1.8e308, and a value with 1,048,576 digits after the
    // comma, which takes its line past 1 MiB.
    const std::vector<Case> cases = {
        {"a lone moveto adds nothing", "<Stroke>\n" + kMove + "</Stroke>\n", 0},
        {"moveto lineto close: closed", "<Fill>\n" + kMove + "<Path Type=\"Lineto\" Value=\"10,0\"/>\n"
                                          "<Path Type=\"Close\"/>\n</Fill>\n", 1},
        {"steps outside a fill or stroke are ignored", kMove + "<Path Type=\"Lineto\" Value=\"10,0\"/>\n", 0},
        {"case of element and type is free", "<STROKE>\n<path type=\"MOVETO\" Value=\"0,0\"/>\n"
                                             "<Path TYPE=\"lineto\" Value=\"5,5\"/>\n</stroke>\n", 1},
        {"lineto without a path", "<Stroke>\n<Path Type=\"Lineto\" Value=\"1,1\"/>\n", -1},
        {"too few numbers", "<Stroke>\n" + kMove + "<Path Type=\"Curveto\" Value=\"1,1,2,2,3\"/>\n", -1},
        {"too many numbers", "<Stroke>\n<Path Type=\"Moveto\" Value=\"1,1,2\"/>\n", -1},
        {"not finite", "<Stroke>\n<Path Type=\"Moveto\" Value=\"nan,1\"/>\n", -1},
        {"overflowing", "<Stroke>\n<Path Type=\"Moveto\" Value=\"1e999,1\"/>\n", -1},
        {"value prefix is exact", "<Stroke>\n<Path Type=\"Moveto\" value=\"1,1\"/>\n", -1},
        {"unclosed quote", "<Stroke>\n<Path Type=\"Moveto\" Value=\"1,1\n", -1},
        {"line over 1 MiB", "<Stroke>\n<Path Type=\"Moveto\" Value=\"1," + std::string(std::size_t{1} << 20, '1') +
                                "\"/>\n", -1},
        {"other elements are ignored", "<ImageData>\n<EndImageData>\n<Whatever a=\"b\">\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed parsed = Parse(c.text);
        // A parse error does not change the status, so the messages alone tell failing cases from
        // good ones.
        EXPECT_EQ(parsed.status, PS_Import::kDone);
        // A null group counts as zero contours, the same as an empty one.
        const int count = parsed.group ? parsed.group->Count() : 0;
        if (c.contours < 0) {
            ASSERT_FALSE(parsed.messages.empty());
            // rfind from position 0 can match only at the start, so this is a starts-with test.
            // The last message is taken because a more specific one may come before it, as the
            // next test shows.
            EXPECT_EQ(parsed.messages.back().rfind("Error processing file\nOn line ", 0), 0u) << parsed.messages.back();
        } else {
            EXPECT_TRUE(parsed.messages.empty()) << parsed.messages.front();
            EXPECT_EQ(count, c.contours);
        }
    }
}

TEST(PostScriptPathFile, PagesPageSizeAndMessagesFollowTheFormat) {
    // The Spiral step is the ninth line of this text, which the message must name; the page number
    // 7 is read from the file, not counted.
    Parsed parsed = Parse("<ExtraJobInfo PageSize=\"100,50\">\n<Page Number=\"7\">\n<Stroke>\n"
                          "<Path Type=\"Moveto\" Value=\"20,10\"/>\n<Path Type=\"Lineto\" Value=\"30,10\"/>\n"
                          "</Stroke>\n<Stroke>\n<Path Type=\"Moveto\" Value=\"20,10\"/>\n"
                          "<Path Type=\"Spiral\" Value=\"1,2\"/>\n");
    ASSERT_TRUE(parsed.group);
    ASSERT_EQ(parsed.group->Count(), 1);  // read before the bad line: kept
    EXPECT_EQ(parsed.group->GetHead()->Id(), 7);
    // Aligned to the page's (0, 0).
    EXPECT_NEAR(parsed.group->GetHead()->StartPoint2D().x, 0.0, 1e-12);
    // The specific message comes first and quotes the bad line; a second one follows for the
    // failed parse.
    ASSERT_EQ(parsed.messages.size(), 2u);
    EXPECT_EQ(parsed.messages[0].rfind("Unknown move type\nOn line 9 of file\n", 0), 0u) << parsed.messages[0];
    EXPECT_NE(parsed.messages[0].find("\n<Path Type=\"Spiral\" Value=\"1,2\"/>"), std::string::npos);
}

TEST(PostScriptPathFile, MissingFileIsStatusOne) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    PS_Import import;
    import.ReadPathFile("/nonexistent/QPS.txt");
    EXPECT_EQ(import.Status(), PS_Import::kPathFileFailed);
    ASSERT_EQ(shell.MessageTexts().size(), 1u);
    EXPECT_EQ(shell.MessageTexts()[0].rfind("Failed to open file\nOn line 0 of file\n", 0), 0u);
    EXPECT_EQ(shell.Messages()[0].type, 128u);
}

}  // namespace unity_psImportTest
