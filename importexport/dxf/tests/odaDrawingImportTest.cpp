#include "odaDrawingImport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "OdGiConveyorGeometryDumper.h"
#include "geBox.h"
#include "odaDxfTestDrawings.h"
#include "tpFuzzSeeds.h"
#include "tpTestSupport.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utRecordingShell.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"

namespace unity_odaDrawingImportTest {

namespace {

// ezdxf writes every fixture drawing; the same program later flattens it with
// ezdxf's own block, OCS and curve handling to compare against what we read.
const char* const kWriteFixture = R"PY(
import sys, ezdxf
from ezdxf.math import Vec3
version, out = sys.argv[1], sys.argv[2]
doc = ezdxf.new(version)
msp = doc.modelspace()
doc.layers.add("Lines", color=1)
doc.layers.add("Arcs", color=3)
doc.layers.add("White", color=7)
doc.layers.add("Blocks", color=5)
lay = doc.layers.add("Curves")
if version != "R12":
    lay.rgb = (18, 52, 86)
doc.layers.add("W\u00e4nde", color=2)
msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "Lines"})
msp.add_line((10, 0), (10, 5), dxfattribs={"layer": "Lines"})
msp.add_line((10.002, 5), (20, 5), dxfattribs={"layer": "Lines"})
msp.add_arc((20, 0), 5, 30, 120, dxfattribs={"layer": "Arcs"})
msp.add_arc((30, 0), 3, 0, 90, dxfattribs={"layer": "Arcs", "extrusion": (0, 0, -1)})
msp.add_circle((40, 0), 2, dxfattribs={"layer": "Arcs"})
msp.add_circle((50, 0, 1.5), 2, dxfattribs={"layer": "Arcs", "extrusion": (0, 0.6, 0.8)})
msp.add_line((0, 20, 3), (5, 20, 3), dxfattribs={"layer": "White"})
if version == "R12":
    p = msp.add_polyline2d([(0, 30), (10, 30), (10, 40)], close=True, dxfattribs={"layer": "W\u00e4nde"})
    p.vertices[0].dxf.bulge = 0.5
    p.vertices[2].dxf.bulge = -0.3
else:
    msp.add_lwpolyline([(0, 30, 0, 0, 0.5), (10, 30, 0, 0, 0), (10, 40, 0, 0, -0.3)], close=True,
                       dxfattribs={"layer": "W\u00e4nde"})
    msp.add_lwpolyline([(0, 50, 0, 0, 1), (4, 50, 0, 0, 0), (4, 54)],
                       dxfattribs={"layer": "W\u00e4nde", "elevation": 2, "extrusion": (0, 0, -1)})
    msp.add_lwpolyline([(20, 50, 0, 0, 0.4), (24, 50), (24, 54)],
                       dxfattribs={"layer": "W\u00e4nde", "extrusion": (0.3, 0.2, 0.9)})
    msp.add_ellipse((60, 0), major_axis=(4, 1), ratio=0.5, start_param=0.3, end_param=4.0,
                    dxfattribs={"layer": "Curves"})
    msp.add_rational_spline([(70, 0), (72, 4), (75, -2), (78, 3), (80, 0)], [1, 2, 0.5, 1, 1], degree=3,
                            dxfattribs={"layer": "Curves"})
doc.layers.add("Shells", color=4)
msp.add_3dface([(0, 60, 1), (6, 60, 1), (6, 64, 2), (0, 64, 2)], dxfattribs={"layer": "Shells"})
msp.add_3dface([(10, 60), (16, 60), (13, 65), (13, 65)], dxfattribs={"layer": "Shells"})
pf = msp.add_polyface(dxfattribs={"layer": "Shells"})
pf.append_faces([[(20, 60, 0), (26, 60, 0), (26, 66, 0), (20, 66, 0)], [(26, 60, 0), (30, 63, 0), (26, 66, 0)]])
if version != "R12":
    doc.layers.add("Notes", color=6)
    s = msp.add_spline(fit_points=[(70, 10), (73, 14), (77, 9), (82, 13), (84, 10)], dxfattribs={"layer": "Curves"})
    s.dxf.start_tangent = (0.6, 0.8, 0)
    s.dxf.end_tangent = (1, -1, 0)
    msp.add_leader([(40, 60), (45, 66), (52, 66)], dxfattribs={"layer": "Notes"})
    msp.add_linear_dim(base=(40, 80), p1=(40, 72), p2=(60, 72), text=" ", dxfattribs={"layer": "Notes"}).render()
b = doc.blocks.new("B", base_point=(1, 1))
b.add_line((1, 1), (4, 1), dxfattribs={"layer": "Blocks"})
b.add_arc((4, 3), 2, -90, 90, dxfattribs={"layer": "Blocks"})
n = doc.blocks.new("N")
n.add_blockref("B", (0, 0), dxfattribs={"rotation": 45})
msp.add_blockref("B", (100, 0), dxfattribs={"rotation": 30, "xscale": 2, "yscale": 2})
msp.add_blockref("B", (120, 0), dxfattribs={"xscale": -1})
msp.add_blockref("N", (140, 0), dxfattribs={"xscale": 0.5, "yscale": 0.5})
m = msp.add_blockref("B", (100, 40), dxfattribs={"rotation": 10})
m.grid(size=(2, 3), spacing=(8, 12))
doc.saveas(out)
)PY";

// Our contours per layer come in as "layer\tx y;x y;...\n"; ezdxf flattens the
// same drawing. Per layer: Hausdorff distance and lengths.
const char* const kCompare = R"PY(
import sys, ezdxf
from ezdxf import disassemble, path
from shapely.geometry import MultiLineString, LineString
doc = ezdxf.readfile(sys.argv[1])
theirs = {}
# Blocks unfold in place; what a block draws on layer "0" takes the layer of
# the reference (insert, dimension, leader) that draws it.
def flat_entities(entities, parent=None):
    for e in entities:
        layer = parent if parent is not None and e.dxf.layer == "0" else e.dxf.layer
        kind = e.dxftype()
        if kind == "INSERT" and e.mcount > 1:
            yield from flat_entities(e.multi_insert(), layer)
        elif kind in ("INSERT", "DIMENSION", "LEADER") or (kind == "POLYLINE" and e.is_poly_face_mesh):
            yield from flat_entities(e.virtual_entities(), layer)
        else:
            yield e, layer
for e, layer in flat_entities(doc.modelspace()):
    # Filled and text entities give no outline here (text is compared by its box).
    if e.dxftype() in ("INSERT", "SOLID", "TRACE", "TEXT", "MTEXT", "ATTRIB", "POINT"):
        continue
    try:
        # Curves by ezdxf's exact evaluation: its paths fit rational splines with Beziers.
        if e.dxftype() in ("SPLINE", "ELLIPSE"):
            flat = e.construction_tool().flattening(0.0005)
        else:
            flat = path.make_path(e).flattening(0.0005)
    except TypeError:
        continue
    pts = [(v.x, v.y) for v in flat]
    if len(pts) >= 2:
        theirs.setdefault(layer, []).append(pts)
ours = {}
for line in sys.stdin.read().splitlines():
    layer, data = line.split("\t")
    pts = [tuple(map(float, xy.split())) for xy in data.split(";") if xy]
    ours.setdefault(layer, []).append(pts)
for layer in sorted(set(theirs) | set(ours)):
    a = MultiLineString(theirs.get(layer, []))
    b = MultiLineString(ours.get(layer, []))
    if a.is_empty or b.is_empty:
        print(layer, "missing", len(theirs.get(layer, [])), len(ours.get(layer, [])))
        continue
    print(layer, "%.6f %.6f %.6f" % (a.hausdorff_distance(b), a.length, b.length))
)PY";

std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "/" + name;
}

// Writes `bytes` to a temporary file of that name and answers its path.
std::string TempFile(const std::string& name, const std::string& bytes) {
    const std::string path = TempPath(name);
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return path;
}

bool WriteFixture(const std::string& version, const std::string& path) {
    return tp::testing::RunPython("import sys\nsys.argv = ['x', '" + version + "', '" + path + "']\n" + kWriteFixture)
               .exitCode == 0;
}

std::string OurGeometry(vcCadLayerManager& layers) {
    std::ostringstream out;
    out.precision(17);
    for (int i = 0; i < layers.GetCount(); ++i) {
        vcCadLayer* layer = layers.GetLayerAt(i);
        for (auto p = layer->GetObjects().GetHeadPosition(); p;) {
            auto* contour = dynamic_cast<vcCadContour*>(layer->GetObjects().GetNext(p));
            if (!contour) continue;
            std::vector<gePoint2> points;
            contour->GetDisplayPoints(points, 0.0005);
            out << layer->GetName() << '\t';
            for (const gePoint2& q : points) out << q.x << ' ' << q.y << ';';
            out << '\n';
        }
    }
    return out.str();
}

class odaDrawingImportOracle : public ::testing::TestWithParam<const char*> {};

TEST_P(odaDrawingImportOracle, EveryLayerMatchesEzdxfsOwnFlattening) {
    TP_REQUIRE_PYTHON_MODULE("ezdxf");
    TP_REQUIRE_PYTHON_MODULE("shapely");
    const std::string path = TempPath(std::string("fixture_") + GetParam() + ".dxf");
    ASSERT_TRUE(WriteFixture(GetParam(), path));
    odaDrawingImport import;
    ASSERT_TRUE(import.Import(path, false, 0)) << import.GetError();
    vcCadLayerManager* layers = import.GetLayerManager();
    ASSERT_NE(layers, nullptr);
    const tp::testing::ProcessResult r =
        tp::testing::RunPython("import sys\nsys.argv = ['x', '" + path + "']\n" + kCompare, OurGeometry(*layers));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::istringstream lines(r.out);
    std::string line;
    int compared = 0;
    while (std::getline(lines, line)) {
        SCOPED_TRACE(line);
        std::istringstream fields(line);
        std::string layer, first;
        fields >> layer >> first;
        ASSERT_NE(first, "missing");
        const double hausdorff = std::stod(first);
        double theirs = 0.0, ours = 0.0;
        fields >> theirs >> ours;
        EXPECT_LE(hausdorff, 0.002);
        EXPECT_NEAR(ours, theirs, 0.001 * theirs);
        ++compared;
    }
    EXPECT_GE(compared, 4);
}

INSTANTIATE_TEST_SUITE_P(Versions, odaDrawingImportOracle, ::testing::Values("R12", "R2000", "R2018"));

// The same entities read the same whatever version wrote them: R12's POLYLINE
// and R2000's records differ, the geometry may not.
TEST(odaDrawingImport, VersionsAgreeOnTheEntitiesTheyShare) {
    TP_REQUIRE_PYTHON_MODULE("ezdxf");
    std::map<std::string, std::map<std::string, std::string>> byVersion;   // version -> layer -> geometry
    for (const char* version : {"R12", "R2000", "R2018"}) {
        const std::string path = TempPath(std::string("fixture_agree_") + version + ".dxf");
        ASSERT_TRUE(WriteFixture(version, path));
        odaDrawingImport import;
        ASSERT_TRUE(import.Import(path, false, 0)) << import.GetError();
        std::istringstream lines(OurGeometry(*import.GetLayerManager()));
        std::string line;
        while (std::getline(lines, line)) {
            const std::size_t tab = line.find('\t');
            byVersion[version][line.substr(0, tab)] += line.substr(tab + 1) + "\n";
        }
    }
    for (const char* layer : {"Lines", "Arcs", "White", "Blocks", "Shells"}) {
        SCOPED_TRACE(layer);
        ASSERT_FALSE(byVersion["R12"][layer].empty());
        EXPECT_EQ(byVersion["R12"][layer], byVersion["R2000"][layer]);
    }
    EXPECT_EQ(byVersion["R2000"], byVersion["R2018"]);
}

TEST(odaDrawingImport, LayersKeepTableOrderNamesAndColours) {
    TP_REQUIRE_PYTHON_MODULE("ezdxf");
    const std::string path = TempPath("fixture_layers.dxf");
    ASSERT_TRUE(WriteFixture("R2018", path));   // true colour needs R2004 or later
    odaDrawingImport import;
    ASSERT_TRUE(import.Import(path, false, 0)) << import.GetError();
    vcCadLayerManager& layers = *import.GetLayerManager();
    std::vector<std::string> names;
    for (int i = 0; i < layers.GetCount(); ++i) names.push_back(layers.GetLayerAt(i)->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"0", "Defpoints", "Lines", "Arcs", "White", "Blocks", "Curves", "W\xC3\xA4nde",
                                              "Shells", "Notes"}));
    EXPECT_EQ(layers.LookupLayerByName("Lines")->GetColour(), 0x0000FFu);        // red as COLORREF
    EXPECT_EQ(layers.LookupLayerByName("White")->GetColour(), 0u);               // white shows black
    EXPECT_EQ(layers.LookupLayerByName("Curves")->GetColour(), 18u + 256u * 52u + 65536u * 86u);   // true colour
}

// Text: ezdxf writes TEXT, ATTRIB and MTEXT in DejaVu Sans; fontTools' glyph
// boxes and advances of that face give where each layer's outlines must lie
// (the text height is the capital height). Boxes per layer: ours, expected.
const char* const kTextBoxes = R"PY(
import sys, ezdxf, subprocess
from fontTools.ttLib import TTFont
out = sys.argv[1]
doc = ezdxf.new("R2000")
doc.styles.new("DV", dxfattribs={"font": "DejaVuSans.ttf"})
msp = doc.modelspace()
for name in ("Plain", "Centred", "Turned", "Note", "Attrib"):
    doc.layers.add(name)
a = {"style": "DV", "height": 2.5}
msp.add_text("Hi", dxfattribs=dict(a, layer="Plain", insert=(10, 20)))
t = msp.add_text("Hi", dxfattribs=dict(a, layer="Centred", halign=1, insert=(0, 0), align_point=(50, 20)))
msp.add_text("Hi", dxfattribs=dict(a, layer="Turned", insert=(80, 0), rotation=90))
msp.add_mtext("Hi\\PHi", dxfattribs={"style": "DV", "char_height": 2.5, "layer": "Note", "insert": (0, 50),
                                      "attachment_point": 1})
blk = doc.blocks.new("TAG")
blk.add_line((0, 0), (1, 0))
ref = msp.add_blockref("TAG", (0, 80), dxfattribs={"layer": "Attrib"})
ref.add_attrib("T", "Hi", (30, 80), dxfattribs={"style": "DV", "height": 2.5, "layer": "Attrib"})
doc.saveas(out)
path = subprocess.run(["fc-match", "-f", "%{file}", "DejaVu Sans"], capture_output=True, text=True).stdout
font = TTFont(path)
cmap, glyf, hmtx = font.getBestCmap(), font["glyf"], font["hmtx"]
H, i = glyf[cmap[ord("H")]], glyf[cmap[ord("i")]]
s = 2.5 / H.yMax
w = (hmtx[cmap[ord("H")]][0] + i.xMax) * s
x0, y0, y1 = H.xMin * s, min(H.yMin, i.yMin) * s, max(H.yMax, i.yMax) * s
print("Plain", 10 + x0, 20 + y0, 10 + w, 20 + y1)
adv = (hmtx[cmap[ord("H")]][0] + hmtx[cmap[ord("i")]][0]) * s
print("Centred", 50 - adv / 2 + x0, 20 + y0, 50 - adv / 2 + w, 20 + y1)
print("Turned", 80 - y1, x0, 80 - y0, w)
print("Note", x0, 50 - 2.5 - 2.5 * 5 / 3 + y0, w, 50 - 2.5 + y1)
print("Attrib", 30 + x0, 80 + y0, 30 + w, 80 + y1)
)PY";

TEST(odaDrawingImport, TextLiesWhereTheFacesGlyphBoxesPutIt) {
    TP_REQUIRE_PYTHON_MODULE("ezdxf");
    TP_REQUIRE_PYTHON_MODULE("fontTools");
    const std::string path = TempPath("fixture_text.dxf");
    const tp::testing::ProcessResult expected =
        tp::testing::RunPython("import sys\nsys.argv = ['x', '" + path + "']\n" + kTextBoxes);
    ASSERT_EQ(expected.exitCode, 0) << expected.out;
    odaDrawingImport import;
    ASSERT_TRUE(import.Import(path, false, 0)) << import.GetError();
    std::istringstream lines(expected.out);
    std::string layerName;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    int compared = 0;
    while (lines >> layerName >> minX >> minY >> maxX >> maxY) {
        SCOPED_TRACE(layerName);
        vcCadLayer* layer = import.GetLayerManager()->LookupLayerByName(layerName);
        ASSERT_NE(layer, nullptr);
        geBox2 box;
        int outlines = 0;
        for (auto p = layer->GetObjects().GetHeadPosition(); p;) {
            auto* contour = dynamic_cast<vcCadContour*>(layer->GetObjects().GetNext(p));
            if (!contour) continue;
            std::vector<gePoint2> points;
            contour->GetDisplayPoints(points, 0.0005);
            if (points.size() <= 2) continue;   // the attribute's block line
            ++outlines;
            for (const gePoint2& q : points) box.Merge(q);
        }
        EXPECT_GE(outlines, 3);   // H, and i's stem and dot
        constexpr double kBoxTolerance = 0.01;
        EXPECT_NEAR(box.MinX, minX, kBoxTolerance);
        EXPECT_NEAR(box.MinY, minY, kBoxTolerance);
        EXPECT_NEAR(box.MaxX, maxX, kBoxTolerance);
        EXPECT_NEAR(box.MaxY, maxY, kBoxTolerance);
        ++compared;
    }
    EXPECT_EQ(compared, 5);
}

TEST(odaDrawingImport, JoinsTouchingLinesAndKeepsConstantHeight) {
    TP_REQUIRE_PYTHON_MODULE("ezdxf");
    const std::string path = TempPath("fixture_join.dxf");
    ASSERT_TRUE(WriteFixture("R2000", path));
    odaDrawingImport import;
    ASSERT_TRUE(import.Import(path, false, 0));
    vcCadLayer* lines = import.GetLayerManager()->LookupLayerByName("Lines");
    // Two lines sharing an end make one contour; the third starts 0.002 away.
    EXPECT_EQ(lines->GetCount(), 2);
    vcCadLayer* white = import.GetLayerManager()->LookupLayerByName("White");
    ASSERT_EQ(white->GetCount(), 1);
    vcCadObject* raised = white->GetObjects().GetHead();
    EXPECT_DOUBLE_EQ(raised->GetDoubleParameter("DXF_Z", -1.0, false), 3.0);
    EXPECT_DOUBLE_EQ(raised->GetContour()->StartPoint3D().z, 0.0);
}

TEST(odaDrawingImport, RefusedAndBrokenFilesFailWithoutLayers) {
    TP_REQUIRE_PYTHON_MODULE("ezdxf");
    utRecordingShell shell;
    utScopedAppShell scope(shell);
    // Binary DXF, as ezdxf writes it: refused with its message and no question.
    const std::string binary = TempPath("fixture_binary.dxf");
    ASSERT_EQ(tp::testing::RunPython("import ezdxf\nd = ezdxf.new('R2000')\nd.modelspace().add_line((0,0),(1,1))\n"
                                     "d.saveas('" + binary + "', fmt='bin')\n").exitCode, 0);
    odaDrawingImport import;
    EXPECT_FALSE(import.Import(binary, false, 714));
    EXPECT_EQ(import.GetLayerManager(), nullptr);
    EXPECT_EQ(import.GetScanStatus(), odaDxfScanStatus::BinaryDxf);

    // A truncated drawing fails strictly; declining the retry keeps nothing,
    // and the recovery read keeps what came before the cut.
    const std::string whole = TempPath("fixture_whole.dxf");
    ASSERT_TRUE(WriteFixture("R2000", whole));
    std::ifstream in(whole, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t cut = bytes.find("\nENTITIES\n");
    ASSERT_NE(cut, std::string::npos);
    bytes.resize(bytes.find("ARC", cut) + 4);
    EXPECT_FALSE(import.ImportBytes(bytes, "cut.dxf", false));
    EXPECT_EQ(import.GetLayerManager(), nullptr);
    ASSERT_TRUE(import.ImportBytes(bytes, "cut.dxf", true)) << import.GetError();
    EXPECT_FALSE(import.GetReports().empty());
    EXPECT_EQ(import.GetLayerManager()->LookupLayerByName("Lines")->GetCount(), 2);
}

TEST(odaDrawingImport, SolidsAndProxiesWarnOncePerKindAndNoStopsTheRead) {
    const std::string drawing = "0\nSECTION\n2\nENTITIES\n0\n3DSOLID\n8\n0\n0\n3DSOLID\n8\n0\n"
                                "0\nACAD_PROXY_ENTITY\n8\n0\n"
                                "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n0\nENDSEC\n0\nEOF\n";
    utRecordingShell shell;
    utScopedAppShell scope(shell);
    odaDrawingImport import;
    ASSERT_TRUE(import.ImportBytes(drawing, "s.dxf", false));   // Yes to both
    ASSERT_EQ(shell.MessageTexts().size(), 2u);
    EXPECT_NE(shell.MessageTexts()[0].find("3DSOLID"), std::string::npos);
    EXPECT_TRUE(shell.MessageTexts()[1].ends_with("\n\nDo you want to continue processing the file ?"));
    EXPECT_EQ(import.GetLayerManager()->GetLayerAt(0)->GetCount(), 1);
    shell.PresetAnswer(utIDYES);
    shell.PresetAnswer(utIDNO);
    EXPECT_FALSE(import.ImportBytes(drawing, "s.dxf", false));
    EXPECT_EQ(import.GetLayerManager(), nullptr);
}

TEST(odaDrawingImport, SelfInsertingBlocksAndDeepNestingStop) {
    // Block A inserts itself; block C nests 40 deep through its own chain.
    std::string blocks = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nA\n70\n0\n10\n0\n20\n0\n30\n0\n"
                         "0\nLINE\n8\nL\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n"
                         "0\nINSERT\n8\n0\n2\nA\n10\n1\n20\n0\n30\n0\n0\nENDBLK\n";
    for (int i = 0; i < 40; ++i) {
        blocks += "0\nBLOCK\n8\n0\n2\nC" + std::to_string(i) + "\n70\n0\n10\n0\n20\n0\n30\n0\n"
                  "0\nLINE\n8\nL\n10\n0\n20\n" + std::to_string(i) + "\n30\n0\n11\n1\n21\n" + std::to_string(i) +
                  "\n31\n0\n0\nINSERT\n8\n0\n2\nC" + std::to_string(i + 1) + "\n10\n0\n20\n0\n30\n0\n0\nENDBLK\n";
    }
    blocks += "0\nENDSEC\n";
    const std::string drawing = blocks + "0\nSECTION\n2\nENTITIES\n0\nINSERT\n8\n0\n2\nA\n10\n0\n20\n0\n30\n0\n"
                                         "0\nINSERT\n8\n0\n2\nC0\n10\n0\n20\n100\n30\n0\n0\nENDSEC\n0\nEOF\n";
    odaDrawingImport import;
    ASSERT_TRUE(import.ImportBytes(drawing, "self.dxf", false)) << import.GetError();
    int lines = 0;
    vcCadLayerManager& layers = *import.GetLayerManager();
    for (int i = 0; i < layers.GetCount(); ++i) lines += layers.GetLayerAt(i)->GetCount();
    // A's line once (the self-insert refused), C0 to C31 within the depth.
    EXPECT_EQ(lines, 1 + odaDrawingImport::kMaxInsertDepth);
}

// MTEXT turned by group 50 (degrees, as the file stores it) lands where the
// same MTEXT turned by its direction vector does.
TEST(odaDrawingImport, MTextAtAnAngleMatchesMTextAlongItsDirection) {
    TP_REQUIRE_PYTHON_MODULE("ezdxf");
    const std::string path = TempPath("fixture_mtext_angle.dxf");
    ASSERT_EQ(tp::testing::RunPython(
                  "import ezdxf, math\nd = ezdxf.new('R2000')\nm = d.modelspace()\n"
                  "for a in (30, 90):\n"
                  "    d.layers.add('A%d' % a)\n    d.layers.add('V%d' % a)\n"
                  "    m.add_mtext('Hi', dxfattribs={'layer': 'A%d' % a, 'insert': (10, 20), 'char_height': 2.5,"
                  " 'rotation': a})\n"
                  "    r = math.radians(a)\n"
                  "    m.add_mtext('Hi', dxfattribs={'layer': 'V%d' % a, 'insert': (10, 20), 'char_height': 2.5,"
                  " 'text_direction': (math.cos(r), math.sin(r), 0)})\n"
                  "d.saveas('" + path + "')\n")
                  .exitCode,
              0);
    odaDrawingImport import;
    ASSERT_TRUE(import.Import(path, false, 0)) << import.GetError();
    for (const char* angle : {"30", "90"}) {
        SCOPED_TRACE(angle);
        vcCadLayer* byAngle = import.GetLayerManager()->LookupLayerByName(std::string("A") + angle);
        vcCadLayer* byVector = import.GetLayerManager()->LookupLayerByName(std::string("V") + angle);
        ASSERT_NE(byAngle, nullptr);
        ASSERT_NE(byVector, nullptr);
        ASSERT_GT(byAngle->GetCount(), 0);
        ASSERT_EQ(byAngle->GetCount(), byVector->GetCount());
        geBox2 a, v;
        byAngle->GetObjects().ForEach([&](vcCadObject* o) { a.Merge(o->GetBoundingBox()); });
        byVector->GetObjects().ForEach([&](vcCadObject* o) { v.Merge(o->GetBoundingBox()); });
        EXPECT_NEAR(a.MinX, v.MinX, 1e-6);
        EXPECT_NEAR(a.MinY, v.MinY, 1e-6);
        EXPECT_NEAR(a.MaxX, v.MaxX, 1e-6);
        EXPECT_NEAR(a.MaxY, v.MaxY, 1e-6);
    }
}

std::string Entities(const std::string& body, const std::string& blocks = std::string()) {
    return (blocks.empty() ? std::string() : "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n") +
           "0\nSECTION\n2\nENTITIES\n" + body + "0\nENDSEC\n0\nEOF\n";
}
const char* const kLine = "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n";

// Nothing is left out in silence: every entity that gives no vector is counted
// with its reason, and a file that gives nothing fails saying why, without the
// retry question (a recovery read would find no more).
TEST(odaDrawingImport, EntitiesLeftOutAreCountedWithTheirReasons) {
    const std::string spline3of4 = "0\nSPLINE\n8\n0\n70\n8\n71\n1\n72\n4\n73\n3\n74\n0\n40\n0\n40\n0\n40\n1\n40\n1\n"
                                   "10\n0\n20\n0\n30\n0\n10\n1\n20\n0\n30\n0\n10\n2\n20\n1\n30\n0\n10\n3\n20\n1\n30\n0\n";
    const struct {
        const char* name;
        std::string drawing;
        bool ok;
        const char* reason;   // in the summary or the error
    } cases[] = {
        {"only points", Entities("0\nPOINT\n8\n0\n10\n1\n20\n2\n30\n0\n0\nPOINT\n8\n0\n10\n3\n20\n4\n30\n0\n"), false,
         "2 POINT: points carry no outline"},
        {"only a hatch",
         Entities("0\nHATCH\n8\n0\n10\n0\n20\n0\n30\n0\n2\nSOLID\n70\n1\n71\n0\n91\n0\n75\n0\n76\n1\n98\n0\n"), false,
         "1 HATCH: hatch fills are not read"},
        {"an empty drawing", Entities(""), false, "no drawing that can be read"},
        {"a huge circle", Entities(std::string(kLine) + "0\nCIRCLE\n8\n0\n10\n0\n20\n0\n30\n0\n40\n1e8\n"), true,
         "1 CIRCLE: its radius is larger than a contour can hold"},
        {"a missing block", Entities(std::string(kLine) + "0\nINSERT\n8\n0\n2\nNONE\n10\n0\n20\n0\n30\n0\n"), true,
         "1 INSERT: the block NONE is not defined"},
        {"a mesh and an unknown kind",
         Entities(std::string(kLine) + "0\nMLINE\n8\n0\n0\nPOLYLINE\n8\n0\n66\n1\n70\n16\n0\nSEQEND\n"), true,
         "1 MLINE: entities of this kind are not read"},
        // The parser reads both without a word.
        {"an attribute definition in a block",
         Entities(kLine, "0\nBLOCK\n8\n0\n2\nB\n70\n2\n10\n0\n20\n0\n30\n0\n0\nATTDEF\n5\n2A\n8\n0\n10\n0\n20\n0\n"
                         "30\n0\n40\n1\n1\nX\n3\nTag?\n2\nTAG\n70\n0\n0\nENDBLK\n"),
         true, "1 ATTDEF: attribute definitions are not read (the attributes of inserts are)"},
        {"a viewport in model space",
         Entities(std::string(kLine) + "0\nVIEWPORT\n8\n0\n10\n0\n20\n0\n30\n0\n40\n10\n41\n10\n69\n2\n"), true,
         "1 VIEWPORT: viewports are views of the drawing, not outlines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        utRecordingShell shell;
        utScopedAppShell scope(shell);
        odaDrawingImport import;
        const std::string path = TempFile("skipped.dxf", c.drawing);
        EXPECT_EQ(import.Import(path, false, 714), c.ok) << import.GetError();
        const std::string said = c.ok ? import.SkippedSummary() : import.GetError();
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        EXPECT_TRUE(shell.MessageTexts().empty());   // no retry question
        EXPECT_EQ(import.GetLayerManager() != nullptr, c.ok);
    }
    // A spline whose counts are smaller than its data: the strict read names
    // the fault, the recovery read leaves it out with a report.
    odaDrawingImport import;
    EXPECT_FALSE(import.ImportBytes(Entities(kLine + spline3of4), "s.dxf", false));
    EXPECT_NE(import.GetError().find("the count of group 73 (3) is smaller than the 4 groups 10"), std::string::npos)
        << import.GetError();
    ASSERT_TRUE(import.ImportBytes(Entities(kLine + spline3of4), "s.dxf", true)) << import.GetError();
    ASSERT_EQ(import.GetReports().size(), 1u);
    EXPECT_EQ(import.GetReports()[0].name, "SPLINE");
}

// A MINSERT of 10,000 x 10,000 and thirty blocks each inserting the next twice
// (2^30 lines) are refused from their counts, before anything is built, and
// without the retry question that would unfold them again.
TEST(odaDrawingImport, InsertBombsAreRefusedBeforeAnythingIsBuilt) {
    std::string nested = "0\nBLOCK\n8\n0\n2\nB30\n70\n0\n10\n0\n20\n0\n30\n0\n" + std::string(kLine) + "0\nENDBLK\n";
    for (int i = 29; i >= 0; --i) {
        const std::string inner = "0\nINSERT\n8\n0\n2\nB" + std::to_string(i + 1) + "\n10\n0\n20\n0\n30\n0\n";
        nested += "0\nBLOCK\n8\n0\n2\nB" + std::to_string(i) + "\n70\n0\n10\n0\n20\n0\n30\n0\n" + inner + inner +
                  "0\nENDBLK\n";
    }
    const struct {
        const char* name;
        std::string drawing;
    } cases[] = {
        {"minsert", Entities("0\nINSERT\n8\n0\n2\nL\n10\n0\n20\n0\n30\n0\n70\n10000\n71\n10000\n44\n1\n45\n1\n",
                             "0\nBLOCK\n8\n0\n2\nL\n70\n0\n10\n0\n20\n0\n30\n0\n" + std::string(kLine) +
                                 "0\nENDBLK\n")},
        {"nested", Entities("0\nINSERT\n8\n0\n2\nB0\n10\n0\n20\n0\n30\n0\n", nested)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TempFile("bomb.dxf", c.drawing);
        utRecordingShell shell;
        utScopedAppShell scope(shell);
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = std::chrono::steady_clock::now();
        odaDrawingImport import;
        EXPECT_FALSE(import.Import(path, false, 714));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        EXPECT_NE(import.GetError().find("more than 10 million entities"), std::string::npos) << import.GetError();
        EXPECT_TRUE(shell.MessageTexts().empty());
        // Generous bounds for a loaded machine: the unfolded drawing took 42 s and 7.4 GB.
        EXPECT_LT(seconds, 5.0);
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100L * 1024);   // kilobytes
    }
}

using odaDxfTest::OneALine;

const char* const kEmptyBlock = "0 BLOCK 8 0 2 E 70 0 10 0 20 0 30 0 0 ENDBLK ";
const char* const kArrayedEmpty = "0 INSERT 8 0 2 E 10 0 20 0 30 0 70 32767 71 32767 ";

// Drawings whose inserts array a block that draws nothing, 32767 x 32767 times:
// the cells were walked one by one (26 s for one insert) to draw nothing.
struct EmptyInsertCase {
    const char* name;
    std::string drawing;
    bool recover;
    const char* error;   // what the failed read says; null when it reads
    long long cells;     // insert cells walked
    const char* seed = nullptr;   // the fuzz seed it is kept as
};

std::vector<EmptyInsertCase> EmptyInsertCases() {
    std::string eight;
    for (int i = 0; i < 8; ++i) eight += kArrayedEmpty;
    // N holds the arrayed empty block; model space inserts N once (2 x 2), or
    // arrays N 32767 x 32767 itself (a billion inserts: refused by count).
    const std::string nested = std::string(kEmptyBlock) + "0 BLOCK 8 0 2 N 70 0 10 0 20 0 30 0 " + kArrayedEmpty +
                               "0 ENDBLK ";
    const std::string lineBlock = "0 BLOCK 8 0 2 E 70 0 10 0 20 0 30 0 0 LINE 8 0 10 0 20 0 30 0 11 1 21 0 31 0 "
                                  "0 ENDBLK ";
    const std::string badLineBlock = "0 BLOCK 8 0 2 E 70 0 10 0 20 0 30 0 0 LINE 8 0 10 x 20 0 30 0 11 1 21 0 31 0 "
                                     "0 ENDBLK ";
    auto drawing = [](const std::string& blocks, const std::string& entities) {
        return OneALine("0 SECTION 2 BLOCKS " + blocks + "0 ENDSEC 0 SECTION 2 ENTITIES " + entities +
                        "0 ENDSEC 0 EOF");
    };
    // Blocks whose entities are all left out when drawn: a circle of radius 0,
    // an insert of a block that does not exist, an insert of an empty block.
    const std::string zeroCircleBlock = "0 BLOCK 8 0 2 C 70 0 10 0 20 0 30 0 0 CIRCLE 8 0 10 0 20 0 30 0 40 0 "
                                        "0 ENDBLK ";
    const std::string undefinedBlock = "0 BLOCK 8 0 2 U 70 0 10 0 20 0 30 0 0 INSERT 8 0 2 MISSING 10 0 20 0 30 0 "
                                       "0 ENDBLK ";
    const char* const nothing = "the file holds no drawing that can be read";
    return {
        {"one insert", drawing(kEmptyBlock, kArrayedEmpty), false, nothing, 0, "empty-insert.dxf"},
        {"eight inserts", drawing(kEmptyBlock, eight), false, nothing, 0, "empty-insert-x8.dxf"},
        // N's first cell draws nothing, so its other three are not walked.
        {"nested once", drawing(nested, "0 INSERT 8 0 2 N 10 0 20 0 30 0 70 2 71 2 "), false, nothing, 1,
         "empty-insert-nested.dxf"},
        {"nested, arrayed below the limit", drawing(nested, "0 INSERT 8 0 2 N 10 0 20 0 30 0 70 3100 71 3100 "),
         false, nothing, 1, "empty-insert-nested-below-limit.dxf"},
        {"a circle of radius 0", drawing(zeroCircleBlock, "0 INSERT 8 0 2 C 10 0 20 0 30 0 70 3100 71 3100 "), false,
         nothing, 1, "zero-circle-insert.dxf"},
        {"an insert of an undefined block",
         drawing(undefinedBlock, "0 INSERT 8 0 2 U 10 0 20 0 30 0 70 3100 71 3100 "), false, nothing, 1,
         "undefined-block-insert.dxf"},
        {"nested and arrayed", drawing(nested, "0 INSERT 8 0 2 N 10 0 20 0 30 0 70 32767 71 32767 "), false,
         "more than 10 million entities", 0, "empty-insert-nested-arrayed.dxf"},
        {"a malformed line, recovering", drawing(badLineBlock, kArrayedEmpty), true, nothing, 0,
         "malformed-line-insert.dxf"},
        {"a malformed line, strict", drawing(badLineBlock, kArrayedEmpty), false, "group 10 is no finite number", 0},
        {"a line arrayed 3 x 2 is drawn", drawing(lineBlock, "0 INSERT 8 0 2 E 10 0 20 0 30 0 70 3 71 2 44 2 45 2 "),
         false, nullptr, 6},
    };
}

// A block that draws nothing is not walked, however many cells its insert
// arrays, and what is walked is bounded by the refused count.
TEST(odaDrawingImport, InsertsOfABlockThatDrawsNothingWalkNoCells) {
    const std::vector<EmptyInsertCase> cases = EmptyInsertCases();
    EXPECT_EQ(cases[0].drawing.size(), 159u);   // the file as reported
    for (const EmptyInsertCase& c : cases) {
        SCOPED_TRACE(c.name);
        odaDrawingImport import;
        EXPECT_EQ(import.ImportBytes(c.drawing, "empty.dxf", c.recover), c.error == nullptr) << import.GetError();
        if (c.error) {
            EXPECT_NE(import.GetError().find(c.error), std::string::npos) << import.GetError();
        }
        EXPECT_EQ(import.GetInsertCellsWalked(), c.cells);
    }
    odaDrawingImport import;
    ASSERT_TRUE(import.ImportBytes(cases.back().drawing, "lines.dxf", false));
    EXPECT_EQ(import.GetLayerManager()->GetLayerAt(0)->GetCount(), 6);
}

TEST(FuzzSeeds, odaDxfFuzzEmptyInserts) {
    tp::testing::FuzzSeeds seeds("odaDxfFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << seeds.SkipReason();
    for (const EmptyInsertCase& c : EmptyInsertCases())
        if (c.seed) seeds.Write(c.seed, c.drawing);
}

// Block B arrayed rows x columns 1000 apart by the one insert of model space.
// `brokenHeader` opens a section inside another: the strict read fails at once.
std::string ArrayedBlock(const std::string& blocks, int rows, int columns, bool brokenHeader = false) {
    return OneALine(std::string(brokenHeader ? "0 SECTION " : "") + "0 SECTION 2 BLOCKS " + blocks +
                    "0 ENDSEC 0 SECTION 2 ENTITIES 0 INSERT 8 0 2 B 10 0 20 0 30 0 70 " + std::to_string(columns) +
                    " 71 " + std::to_string(rows) + " 44 1000 45 1000 0 ENDSEC 0 EOF");
}

std::string Block(const std::string& name, const std::string& entities) {
    return "0 BLOCK 8 0 2 " + name + " 70 0 10 0 20 0 30 0 " + entities + "0 ENDBLK ";
}

// An ellipse of a million units: about 80,000 chords at the import's tolerance.
const char* const kHugeEllipse = "0 ELLIPSE 8 0 10 0 20 0 30 0 11 1000000 21 0 31 0 40 0.5 41 0 42 6.283185307 ";
const char* const kUnitLine = "0 LINE 8 0 10 0 20 0 30 0 11 1 21 0 31 0 ";
const char* const kUnitCircle = "0 CIRCLE 8 0 10 0 20 0 30 0 40 1 ";

struct ArrayedCurveCase {
    const char* name;
    std::string drawing;
    bool broken;                 // the strict read fails, the recovering read is asked for
    long long cells;             // insert cells walked before the refusal
    const char* seed = nullptr;  // the fuzz seed it is kept as
};

// Files of a few hundred bytes whose one insert multiplies a block's curves
// past any memory: each refused from its first cell, before the others.
std::vector<ArrayedCurveCase> ArrayedCurveCases() {
    std::string text = "0 TEXT 8 0 10 0 20 0 30 0 40 1 1 ";
    text += std::string(1000, 'O') + " ";
    // Each span more than a half circle: built as two arcs, charged as two.
    std::string bulges = "0 LWPOLYLINE 8 0 90 10000 70 0 ";
    for (int i = 0; i < 10000; ++i) bulges += "10 " + std::to_string(i) + " 20 0 42 5 ";
    return {
        {"an ellipse 40 x 40", ArrayedBlock(Block("B", kHugeEllipse), 40, 40), false, 1, "arrayed-ellipse.dxf"},
        {"a line 3162 x 3162", ArrayedBlock(Block("B", kUnitLine), 3162, 3162), false, 1, "arrayed-line.dxf"},
        {"a circle 3100 x 3100", ArrayedBlock(Block("B", kUnitCircle), 3100, 3100), false, 1, "arrayed-circle.dxf"},
        {"a circle 3100 x 3100, behind a broken section", ArrayedBlock(Block("B", kUnitCircle), 3100, 3100, true),
         true, 1, "arrayed-circle-broken-section.dxf"},
        // 40 x 40 of 40 ellipses each, and refused in the inner array's first
        // cell: that it repeats for the outer array is known before its second.
        {"an array of arrays", ArrayedBlock(Block("A", kHugeEllipse) +
                                                Block("B", "0 INSERT 8 0 2 A 10 0 20 0 30 0 70 40 44 1000 "), 40, 40),
         false, 2, "arrayed-arrays.dxf"},
        {"a text of 1000 characters 40 x 40", ArrayedBlock(Block("B", text), 40, 40), false, 1, "arrayed-text.dxf"},
        {"a polyline of 10,000 arcs over a half circle 2230 x 1", ArrayedBlock(Block("B", bulges), 2230, 1), false, 1,
         "arrayed-bulges.dxf"},
    };
}

// One budget of contours holds for the whole read, strict or recovering, and
// is not asked to unfold a refused drawing again.
TEST(odaDrawingImport, ArrayedCurvesAreRefusedFromTheirFirstCell) {
    for (const ArrayedCurveCase& c : ArrayedCurveCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = TempFile("arrayed.dxf", c.drawing);
        utRecordingShell shell;
        utScopedAppShell scope(shell);
        shell.PresetAnswer(utIDYES);
        odaDrawingImport import;
        EXPECT_FALSE(import.Import(path, false, 714));
        EXPECT_NE(import.GetError().find("the drawing unfolds into more than 2 GiB of contours"), std::string::npos) << import.GetError();
        EXPECT_EQ(import.GetInsertCellsWalked(), c.cells);
        // Only a strict read that failed for another reason asks to recover.
        EXPECT_EQ(shell.MessageTexts().size(), c.broken ? 1u : 0u);
        EXPECT_EQ(import.GetLayerManager(), nullptr);
    }
}

// Under the budget an arrayed block reads whole, and joined pieces are charged
// as the spans they add.
TEST(odaDrawingImport, ArrayedCurvesUnderTheBudgetReadWhole) {
    const std::string ellipse = "0 ELLIPSE 8 0 10 300 20 0 30 0 11 100 21 0 31 0 40 0.5 41 0 42 6.283185307 ";
    const std::string chain = "0 LINE 8 0 10 0 20 0 30 0 11 1 21 0 31 0 0 LINE 8 0 10 1 20 0 30 0 11 1 21 1 31 0 ";
    odaDrawingImport import;
    ASSERT_TRUE(import.ImportBytes(ArrayedBlock(Block("B", ellipse + chain + kUnitCircle), 20, 30), "a.dxf", false))
        << import.GetError();
    EXPECT_EQ(import.GetInsertCellsWalked(), 600);
    EXPECT_EQ(import.GetLayerManager()->GetLayerAt(0)->GetCount(), 3 * 600);
}

// Every kind of piece is charged before it is built: one that would pass the
// budget throws and leaves nothing of itself, and a piece that continues the
// pending contour costs its spans alone.
TEST(odaDrawingImport, APieceOverTheContourBudgetBuildsNothing) {
    using Sink = OdGiConveyorGeometryDumper;
    vcCadLayerManager layers;
    Sink sink(layers, 0.001);
    sink.SetBudget(Sink::kContourBytes + 6 * Sink::kSpanBytes, "over the budget");
    sink.PointList({{0, 0, 0}, {1, 0, 0}});
    sink.PolylineWithBulges({{1, 0, 0, 0.5}, {2, 0, 0, 0}}, false);
    EXPECT_EQ(sink.GetSpentBytes(), Sink::kContourBytes + Sink::kSpanBytes + Sink::kArcSpanBytes);
    EXPECT_THROW(sink.Circle(5, 5, 0, 1), odaDxfLimitExceeded);
    EXPECT_THROW(sink.PointList({{2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}}),
                 odaDxfLimitExceeded);
    EXPECT_THROW(sink.PolylineWithBulges({{9, 9, 0, 0}, {10, 9, 0, 0}}, false), odaDxfLimitExceeded);
    EXPECT_EQ(sink.GetDrawnCount(), 2);
    sink.FlushContour();
    EXPECT_EQ(layers.GetLayerAt(0)->GetCount(), 1);
}

TEST(FuzzSeeds, odaDxfFuzzArrayedCurves) {
    tp::testing::FuzzSeeds seeds("odaDxfFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << seeds.SkipReason();
    for (const ArrayedCurveCase& c : ArrayedCurveCases())
        if (c.seed) seeds.Write(c.seed, c.drawing);
}

// A spline of many sharp pieces: each piece alone would take the whole chord
// budget, so the budget belongs to the curve, not to each piece (degree 4:
// those of 3 and less become exact spans).
TEST(odaDrawingImport, ASplineOfManyPiecesSharesOneChordBudget) {
    constexpr int kControls = 20;
    std::string spline = "0\nSPLINE\n8\nS\n70\n8\n71\n4\n72\n" + std::to_string(kControls + 5) + "\n73\n" +
                         std::to_string(kControls) + "\n74\n0\n";
    for (int i = 0; i < kControls + 5; ++i)
        spline += "40\n" + std::to_string(std::clamp(i - 4, 0, kControls - 4)) + "\n";
    for (int i = 0; i < kControls; ++i)
        spline += "10\n" + std::to_string(4 * i) + "e7\n20\n" + (i % 2 ? "4e8" : "-4e8") + "\n30\n0\n";
    const std::string drawing = "0\nSECTION\n2\nENTITIES\n" + spline + "0\nENDSEC\n0\nEOF\n";
    odaDrawingImport import;
    ASSERT_TRUE(import.ImportBytes(drawing, "zigzag.dxf", false)) << import.GetError();
    vcCadLayer* layer = import.GetLayerManager()->GetLayerAt(0);
    ASSERT_EQ(layer->GetCount(), 1);
    auto* contour = dynamic_cast<vcCadContour*>(layer->GetObjects().GetHead());
    ASSERT_NE(contour, nullptr);
    std::vector<gePoint2> points;
    contour->GetDisplayPoints(points, 1.0);
    // The budget, and the few points each piece starts with once it is spent.
    EXPECT_LE(points.size(), static_cast<std::size_t>(odaDrawingImport::kMaxChordsPerCurve + 4 * kControls + 1));
}

}  // namespace

}  // namespace unity_odaDrawingImportTest
