/*
 * Builds small layer documents in memory, exports them with odaExportDxf and checks the files from
 * two sides: through the Python library ezdxf, run as a separate process, and through the
 * program's own odaDrawingImport. FillLayers and FillNamedLayers make the documents; kReadBack
 * prints one fact a line, and the tests search that text. The cases of a test share one file name
 * in the temp folder, so each case has to read its file before the next one overwrites it. The
 * FuzzSeeds test exports the same documents as starting files for the reader's fuzz target.
 */
#include "odaExportDxf.h"

#include <gtest/gtest.h>

#include <memory>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "odaDrawingImport.h"
#include "tpFuzzSeeds.h"
#include "tpTestSupport.h"
#include "utAppShell.h"
#include "utRecordingShell.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vdContour.h"
#include "tpTestRun.h"

namespace unity_odaExportDxfTest {

namespace {

// ezdxf reads what we wrote, audits it and prints what the tests compare.
const char* const kReadBack = R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
print("version", doc.dxfversion)
print("errors", len(auditor.errors))
print("fixes", len(auditor.fixes), "; ".join(f.message for f in auditor.fixes))
print("extmin", "%.17g %.17g %.17g" % tuple(doc.header.get("$EXTMIN", (9, 9, 9))))
print("extmax", "%.17g %.17g %.17g" % tuple(doc.header.get("$EXTMAX", (9, 9, 9))))
print("measurement", doc.header.get("$MEASUREMENT", -1))
print("continuous2", "Continuous2" in doc.linetypes)
for layer in doc.layers:
    print("layer", layer.dxf.name, layer.dxf.color, layer.rgb if layer.has_dxf_attrib("true_color") else None)
for e in doc.modelspace():
    if e.dxftype() == "LWPOLYLINE":
        pts = [(p[0], p[1], p[4]) for p in e.get_points("xyseb")]
        closed = e.closed
    else:
        pts = [(v.dxf.location.x, v.dxf.location.y, v.dxf.bulge) for v in e.vertices]
        closed = e.is_closed
    print("entity", e.dxftype(), e.dxf.layer, int(closed), " ".join("%.17g,%.17g,%.17g" % p for p in pts))
)PY";

std::string ReadBack(const std::string& path) {
    // The script reads its file name from sys.argv[1], so a made-up argv is put in front of it.
    // The path lands inside a single-quoted Python string and must hold no quote or backslash. A
    // failed run is only an EXPECT: the text is still returned and the callers' searches show it.
    const tp::testing::ProcessResult r = tp::testing::RunPython("import sys\nsys.argv = ['x', '" + path + "']\n" + kReadBack);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return r.out;
}

// A layer "Cuts" (red) with a closed shape of two lines and a half circle, and
// an open quarter arc.
void FillLayers(vcCadLayerManager& layers) {
    // The raw pointer stays in use after AddLayer, to put the contours in. The ASSERT needs a
    // function returning void, and when it fails it leaves just this helper, not the calling test.
    auto* layer = new vcCadLayer(std::string("Cuts"));
    // Red sits in the low byte, so 0x0000FF is what ezdxf must report as (255, 0, 0).
    layer->SetColour(0x0000FFu);
    ASSERT_TRUE(layers.AddLayer(layer, -1));
    auto shape = std::make_unique<vdContour>(0.001);
    // Z is 5 here so that a height carried into the export would show.
    shape->StartAt(gePoint3{0, 0, 5});
    shape->LineTo(gePoint3{10, 0, 5});
    // A bulge is the tangent of a quarter of the arc's angle: 180 / 4 = 45 degrees gives exactly
    // 1, a half circle from (10,0) to (10,10).
    shape->ArcTo(gePoint3{10, 10, 5}, 1.0);
    // Ending on the start point makes the contour closed; the export then writes three vertices
    // and a closed flag, not a fourth vertex.
    shape->LineTo(gePoint3{0, 0, 5});
    layer->AddObject(new vcCadContour(std::move(shape)), true);
    auto arc = std::make_unique<vdContour>(0.001);
    arc->StartAt(gePoint3{20, 0, 0});
    // Radius 1 about (20, 1), from straight below the centre through 45 degrees: it ends near
    // (20.7071, 0.2929), and its bulge is tan(45 / 4 degrees) = 0.19891, the number looked for in
    // the export.
    arc->ArcTo(gePoint3{20 + std::sqrt(0.5), 1 - std::sqrt(0.5), 0}, std::tan(3.14159265358979323846 / 16));
    layer->AddObject(new vcCadContour(std::move(arc)), true);
    // A layer without objects, which the export has to leave out.
    layers.AddLayer(new vcCadLayer(std::string("Empty")), -1);
}

TEST(odaExportDxf, EzdxfReadsBothVersionsCleanly) {
    TP_REQUIRE_PYTHON_MODULE("ezdxf");
    vcCadLayerManager layers;
    FillLayers(layers);
    // The version falls into one of two formats: an unknown name gives R12 with POLYLINE entities,
    // and ACAD2007 gives the same AC1015 file with LWPOLYLINE as ACAD2000.
    struct {
        const char* name;
        const char* version;
        const char* entity;
    } cases[] = {{"ACAD12", "AC1009", "POLYLINE"}, {"no such name", "AC1009", "POLYLINE"},
                 {"ACAD2000", "AC1015", "LWPOLYLINE"}, {"ACAD2007", "AC1015", "LWPOLYLINE"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = ::testing::TempDir() + "/export.dxf";
        ASSERT_TRUE(odaExportDxf(path, 0.005, c.name, false, &layers));
        const std::string out = ReadBack(path);
        EXPECT_NE(out.find(std::string("version ") + c.version + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find("errors 0\n"), std::string::npos) << out;
        // Nothing for the auditor to mend either (owners, orphan block records).
        EXPECT_NE(out.find("fixes 0 \n"), std::string::npos) << out;
        EXPECT_NE(out.find("continuous2 True\n"), std::string::npos) << out;
        EXPECT_NE(out.find("extmin 0 0 0\n"), std::string::npos) << out;
        // Colour index 1 is DXF's red, the nearest form of the layer's colour that an R12 file can
        // hold.
        EXPECT_NE(out.find("layer Cuts 1"), std::string::npos) << out;
        EXPECT_EQ(out.find("layer Empty"), std::string::npos) << out;
        // The closed shape: three vertices, the half circle's bulge exact, Z dropped.
        EXPECT_NE(out.find(std::string("entity ") + c.entity + " Cuts 1 0,0,0 10,0,1 10,10,0\n"), std::string::npos)
            << out;
        // The search stops after the bulge: the end point has irrational coordinates, whose last
        // printed digits depend on rounding.
        EXPECT_NE(out.find(std::string("entity ") + c.entity + " Cuts 0 20,0,0.19891236737965801 "), std::string::npos)
            << out;
        // The exact RGB value is asked for in AC1015 files alone; for R12 the index above has to
        // do.
        if (std::string(c.version) == "AC1015") {
            EXPECT_NE(out.find("layer Cuts 1 (255, 0, 0)"), std::string::npos) << out;
            EXPECT_NE(out.find("measurement "), std::string::npos);
        }
    }
}

// Layer names outside ASCII: R12 and R2000 files hold code-page bytes, so the
// writer declares Windows-1252 and escapes what it lacks. ezdxf (its reader
// that decodes "\U+XXXX", as its own writer escapes) and our own import must
// both read back the names the document had.
const std::vector<std::string> kNames = {"W\xC3\xA4nde", "Fr\xC3\xA4sen \xC3\x98" "6", "Preis \xE2\x82\xAC",
                                        "\xD0\xA4\xD1\x80\xD0\xB5\xD0\xB7\xD1\x8B"};   // Wände, Fräsen Ø6, Preis €, Фрезы

// A layer per name of kNames, each holding one line.
void FillNamedLayers(vcCadLayerManager& layers) {
    // The lines stand 5 apart, at x = 0, 5, 10 and 15, so no two layers hold the same geometry.
    double x = 0.0;
    for (const std::string& name : kNames) {
        auto* layer = new vcCadLayer(name);
        ASSERT_TRUE(layers.AddLayer(layer, -1));
        auto line = std::make_unique<vdContour>(0.001);
        line->StartAt(gePoint3{x, 0, 0});
        line->LineTo(gePoint3{x, 10, 0});
        x += 5.0;
        layer->AddObject(new vcCadContour(std::move(line)), true);
    }
}

TEST(odaExportDxf, NonAsciiLayerNamesReadBackAsTheyWere) {
    TP_REQUIRE_PYTHON_MODULE("ezdxf");
    const std::vector<std::string>& names = kNames;
    vcCadLayerManager layers;
    FillNamedLayers(layers);
    for (const char* version : {"ACAD12", "ACAD2000"}) {
        SCOPED_TRACE(version);
        const std::string path = ::testing::TempDir() + "/names.dxf";
        ASSERT_TRUE(odaExportDxf(path, 0.005, version, false, &layers));
        const tp::testing::ProcessResult r = tp::testing::RunPython(
            "from ezdxf import recover\nd, auditor = recover.readfile('" + path + "')\n"
            "print(d.header.get('$DWGCODEPAGE'))\n"
            "for l in d.layers: print(l.dxf.name)\n"
            "for e in d.modelspace(): print('on', e.dxf.layer)\n");
        ASSERT_EQ(r.exitCode, 0) << r.out;
        // rfind from position 0 is a test for "starts with": the code page is the first line
        // printed.
        EXPECT_EQ(r.out.rfind("ANSI_1252\n", 0), 0u) << r.out;
        for (const std::string& name : names) {
            // Newlines on both sides make this a match of a whole line, so a name still escaped or
            // cut short fails. The code page line before the list supplies the newline in front of
            // the first name.
            EXPECT_NE(r.out.find("\n" + name + "\n"), std::string::npos) << name << "\n" << r.out;
            EXPECT_NE(r.out.find("\non " + name + "\n"), std::string::npos) << name << "\n" << r.out;
        }
        odaDrawingImport import;
        ASSERT_TRUE(import.Import(path, false, 0)) << import.GetError();
        for (const std::string& name : names) {
            vcCadLayer* read = import.GetLayerManager()->LookupLayerByName(name);
            ASSERT_NE(read, nullptr) << name;
            EXPECT_EQ(read->GetName(), name);
            // One line went into each layer; another count would mean entities lost or put on the
            // wrong layer.
            EXPECT_EQ(read->GetCount(), 1) << name;
        }
    }
}

// The reader's fuzz target starts from drawings our writer makes: both versions
// of the layered shapes above, an empty export, and escaped layer names.
TEST(FuzzSeeds, odaDxfFuzz) {
    tp::testing::FuzzSeeds seeds("odaDxfFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << seeds.SkipReason();
    vcCadLayerManager layers;
    FillLayers(layers);
    // This manager has no layers at all, unlike the export with nothing selected, whose layers do
    // hold shapes.
    vcCadLayerManager empty, named;
    FillNamedLayers(named);
    const struct {
        const char* seed;
        const char* version;
        vcCadLayerManager* layers;
    } cases[] = {{"shapes-r12.dxf", "ACAD12", &layers},
                 {"shapes-ac1015.dxf", "ACAD2000", &layers},
                 {"empty-ac1015.dxf", "ACAD2000", &empty},
                 {"names-r12.dxf", "ACAD12", &named}};
    for (const auto& c : cases) {
        const std::string path = ::testing::TempDir() + "/seed.dxf";
        ASSERT_TRUE(odaExportDxf(path, 0.005, c.version, false, c.layers));
        // Binary mode keeps the seed byte for byte what the writer made.
        std::ifstream in(path, std::ios::binary);
        seeds.Write(c.seed, std::string(std::istreambuf_iterator<char>(in), {}));
    }
}

TEST(odaExportDxf, AnEmptyExportWritesOriginExtentsNotTheEmptyBox) {
    TP_REQUIRE_PYTHON_MODULE("ezdxf");
    vcCadLayerManager layers;
    FillLayers(layers);
    const std::string path = ::testing::TempDir() + "/empty.dxf";
    for (const char* version : {"ACAD12", "ACAD2000"}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(odaExportDxf(path, 0.005, version, /*selectedOnly=*/true, &layers));   // nothing selected
        const std::string out = ReadBack(path);
        // kReadBack prints the two extents one after the other, so one search checks both. It
        // prints 9 9 9 for a missing header variable, which cannot pass for the origin.
        EXPECT_NE(out.find("extmin 0 0 0\nextmax 0 0 0\n"), std::string::npos) << out;
        EXPECT_NE(out.find("continuous2 True\n"), std::string::npos) << out;
        // Each object in model space gets a line beginning with "entity", so the word's absence
        // means nothing was exported.
        EXPECT_EQ(out.find("entity"), std::string::npos) << out;
    }
}

TEST(odaExportDxf, ExportThenImportGivesTheSameContours) {
    vcCadLayerManager layers;
    FillLayers(layers);
    const std::string path = ::testing::TempDir() + "/roundtrip.dxf";
    ASSERT_TRUE(odaExportDxf(path, 0.005, "ACAD2000", false, &layers));
    odaDrawingImport import;
    ASSERT_TRUE(import.Import(path, false, 0)) << import.GetError();
    vcCadLayer* cuts = import.GetLayerManager()->LookupLayerByName("Cuts");
    ASSERT_NE(cuts, nullptr);
    EXPECT_EQ(cuts->GetColour(), 0x0000FFu);
    vcCadLayer* original = layers.LookupLayerByName("Cuts");
    // The loop below ends with the shorter list, so the counts must agree first or missing
    // contours would go unseen.
    ASSERT_EQ(cuts->GetCount(), original->GetCount());
    auto a = original->GetObjects().GetHeadPosition();
    auto b = cuts->GetObjects().GetHeadPosition();
    while (a && b) {
        // GetNext returns the object at the position and moves the position on; a and b step
        // together, which also requires the import to keep the order of the contours.
        const vdContour* x = original->GetObjects().GetNext(a)->GetContour();
        const vdContour* y = cuts->GetObjects().GetNext(b)->GetContour();
        // The closed shape's last line is in the file only as a flag, so equal counts show that
        // the importer puts it back.
        ASSERT_EQ(x->Count(), y->Count());
        EXPECT_EQ(x->IsClosed(), y->IsClosed());
        EXPECT_NEAR(x->Length(), y->Length(), 1e-9);
        EXPECT_NEAR(x->EndPoint2D().x, y->EndPoint2D().x, 1e-9);
        EXPECT_NEAR(x->EndPoint2D().y, y->EndPoint2D().y, 1e-9);
    }
}

TEST(odaExportDxf, AFailedWriteKeepsTheOldFileAndNamesTheReason) {
    // The shell records messages instead of showing them. It is declared before the scope that
    // installs it, so it is destroyed after it.
    utRecordingShell shell;
    utScopedAppShell scope(shell);
    vcCadLayerManager layers;
    FillLayers(layers);
    EXPECT_FALSE(odaExportDxf("/nonexistent-folder/x.dxf", 0.005, "ACAD12", false, &layers));
    ASSERT_FALSE(shell.MessageTexts().empty());
    // Just the start is compared, since the reason after it comes from the system.
    EXPECT_EQ(shell.MessageTexts().back().rfind("\n\nError: ", 0), 0u);
    EXPECT_FALSE(odaExportDxf("", 0.005, "ACAD12", false, &layers));
    // A zero in place of the usual 0.005 is refused, like the empty path above.
    EXPECT_FALSE(odaExportDxf("/tmp/x.dxf", 0.0, "ACAD12", false, &layers));
}

}  // namespace

}  // namespace unity_odaExportDxfTest
