// Drawings written by hand to break the reader: follower records in places
// they cannot belong, scales that nest past the range of a contour, text past
// a small contour budget; and the fuzz seeds made of them.
#include "odaDrawingImport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "OdGiConveyorGeometryDumper.h"
#include "odaDxfTestDrawings.h"
#include "rsCountText.h"
#include "tpFuzzSeeds.h"
#include "tpTestRun.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"

namespace unity_odaDrawingImportHazardsTest {

namespace {

using odaDxfTest::OneALine;

const char* const kStrayVertex = "VERTEX: it follows no POLYLINE";

// How often `line` ("3 VERTEX: ...") begins a line of the summary: its count.
long long SkippedCount(const odaDrawingImport& import, const std::string& reason) {
    const std::string summary = "\n" + import.SkippedSummary() + "\n";
    const std::size_t at = summary.find(" " + reason + "\n");
    if (at == std::string::npos) return 0;
    const std::size_t start = summary.rfind('\n', at) + 1;
    return std::stoll(summary.substr(start, at - start));
}

// The contours of a layer and their display points.
struct LayerShape {
    int contours = 0;
    std::size_t points = 0;
};
LayerShape ShapeOf(const odaDrawingImport& import, const std::string& name) {
    LayerShape shape;
    vcCadLayer* layer = import.GetLayerManager() ? import.GetLayerManager()->LookupLayerByName(name) : nullptr;
    if (!layer) return shape;
    for (auto p = layer->GetObjects().GetHeadPosition(); p;) {
        auto* contour = dynamic_cast<vcCadContour*>(layer->GetObjects().GetNext(p));
        if (!contour) continue;
        std::vector<gePoint2> points;
        contour->GetDisplayPoints(points, 0.001);
        ++shape.contours;
        shape.points += points.size();
    }
    return shape;
}

// ---- follower records ---------------------------------------------------------

// The records that belong to the one before them, each after its owner.
struct Follower {
    const char* name;
    std::string owner;      // the record and a follower of its own
    std::string follower;   // one more follower
};

std::vector<Follower> Followers() {
    const std::string polyline = "0 POLYLINE 8 P 66 1 70 0 0 VERTEX 8 P 10 0 20 0 30 0 0 VERTEX 8 P 10 1 20 0 30 0 ";
    return {
        {"a VERTEX", polyline, "0 VERTEX 8 P 10 5 20 5 30 0 "},
        {"a polyface's face record",
         "0 POLYLINE 8 P 66 1 70 64 71 3 72 1 0 VERTEX 8 P 70 192 10 0 20 0 30 0 "
         "0 VERTEX 8 P 70 192 10 1 20 0 30 0 0 VERTEX 8 P 70 192 10 1 20 1 30 0 ",
         "0 VERTEX 8 P 70 128 10 0 20 0 30 0 71 1 72 2 73 3 "},
        {"an ATTRIB", "0 INSERT 8 0 66 1 2 E 10 0 20 0 30 0 ",
         "0 ATTRIB 8 T 10 0 20 0 30 0 40 1 1 I 2 TAG 70 0 "},
        {"a SEQEND", polyline, "0 SEQEND 8 P "},
    };
}

struct FollowerCase {
    std::string name;
    std::string drawing;
    bool recover = false;
    long long strays = 0;       // VERTEX records that follow no POLYLINE
    LayerShape polyline;        // layer P: the owner's polyline or mesh
    bool text = false;          // layer T: the ATTRIB drawn
    std::string seed;           // the fuzz seed's name, or empty for none
};

const char* const kLayers = "0 SECTION 2 TABLES 0 TABLE 2 LAYER 0 LAYER 2 P 70 0 62 1 0 LAYER 2 L 70 0 62 2 "
                           "0 LAYER 2 T 70 0 62 3 0 ENDTAB 0 ENDSEC ";
const char* const kBlockE = "0 BLOCK 8 0 2 E 70 0 10 0 20 0 30 0 0 LINE 8 L 10 0 20 -5 30 0 11 1 21 -5 31 0 0 ENDBLK ";
const char* const kLineL = "0 LINE 8 L 10 0 20 10 30 0 11 1 21 10 31 0 ";

// Records the reader keeps nothing of, by kind.
const std::pair<const char*, const char*> kUnkeptRecords[] = {
    {"a record of a kind not read", "0 K1 8 0 "},
    {"an ATTDEF", "0 ATTDEF 8 0 10 0 20 0 30 0 40 1 1 x 2 TAG 3 P 70 0 "},
    {"a VIEWPORT", "0 VIEWPORT 8 0 10 0 20 0 30 0 40 1 41 1 "},
    {"a POINT (left out)", "0 POINT 8 0 10 0 20 0 30 0 "},
};

// Each follower after a block defined again (the owner's block), after ENDBLK,
// after ENDSEC, after a record the reader keeps nothing of, and as the last
// record of a file that ends in the sequence.
std::vector<FollowerCase> FollowerCases() {
    auto blocks = [](const std::string& definitions, const std::string& entities) {
        return OneALine(std::string(kLayers) + "0 SECTION 2 BLOCKS " + kBlockE + definitions +
                        "0 ENDSEC 0 SECTION 2 ENTITIES " + entities + "0 ENDSEC 0 EOF");
    };
    const std::string insertB = "0 INSERT 8 0 2 B 10 0 20 0 30 0 ";
    std::vector<FollowerCase> cases;
    int n = 0;
    for (const Follower& f : Followers()) {
        const bool vertex = f.follower.starts_with("0 VERTEX");
        const bool face = f.follower.find(" 71 1 ") != std::string::npos;
        const bool attrib = f.follower.starts_with("0 ATTRIB");
        // What the owner draws on layer P by itself: the polyline's two
        // vertices (a line), or a mesh of no face.
        const LayerShape alone = attrib || face ? LayerShape{} : LayerShape{1, 2};
        const std::string tag = std::to_string(++n);
        cases.push_back({std::string(f.name) + " after its block is defined again",
                         blocks("0 BLOCK 8 0 2 B 70 0 10 0 20 0 30 0 " + f.owner +
                                    "0 ENDBLK 0 BLOCK 8 0 2 B 70 0 10 0 20 0 30 0 " + f.follower + "0 ENDBLK ",
                                insertB + kLineL),
                         false, vertex ? 1 : 0, LayerShape{}, attrib, "follower-redefined-" + tag + ".dxf"});
        cases.push_back({std::string(f.name) + " after ENDBLK",
                         blocks("0 BLOCK 8 0 2 B 70 0 10 0 20 0 30 0 " + f.owner + "0 ENDBLK " + f.follower,
                                insertB + kLineL),
                         false, vertex ? 1 : 0, alone, attrib, "follower-after-endblk-" + tag + ".dxf"});
        cases.push_back({std::string(f.name) + " after ENDSEC",
                         OneALine(std::string(kLayers) + "0 SECTION 2 BLOCKS " + kBlockE + "0 ENDSEC 0 SECTION 2 ENTITIES " +
                                  kLineL + f.owner + "0 ENDSEC " + f.follower + "0 EOF"),
                         false, vertex ? 1 : 0, alone, attrib, "follower-after-endsec-" + tag + ".dxf"});
        // A record between that the reader keeps nothing of (a kind not read,
        // one the parser hands over to no one, an entity left out) ends the
        // sequence as well; no seeds of their own (those after ENDSEC serve).
        for (const auto& [kind, between] : kUnkeptRecords)
            cases.push_back({std::string(f.name) + " after " + kind,
                             OneALine(std::string(kLayers) + "0 SECTION 2 BLOCKS " + kBlockE +
                                      "0 ENDSEC 0 SECTION 2 ENTITIES " + kLineL + f.owner + between + f.follower +
                                      "0 ENDSEC 0 EOF"),
                             false, vertex ? 1 : 0, alone, attrib, ""});
        // Here the follower is in its place: the sequence is read with it.
        cases.push_back({std::string(f.name) + " last in a file that ends in the sequence",
                         OneALine(std::string(kLayers) + "0 SECTION 2 BLOCKS " + kBlockE + "0 ENDSEC 0 SECTION 2 ENTITIES " +
                                  kLineL + f.owner + f.follower),
                         true, 0, face ? LayerShape{1, 4} : vertex ? LayerShape{1, 3} : alone, attrib,
                         "follower-at-end-" + tag + ".dxf"});
    }
    return cases;
}

// The drawing of the report: a block B whose POLYLINE's VERTEX records are cut
// by a second definition of B; the VERTEX after it went into the first
// definition's polyline, destroyed by then (105 bytes).
std::string RedefinedMidPolyline() {
    return OneALine("0 SECTION 2 BLOCKS 0 BLOCK 2 B 0 POLYLINE 0 VERTEX 0 ENDBLK 0 BLOCK 2 B 0 VERTEX 0 ENDBLK "
                    "0 ENDSEC 0 EOF");
}

// The reader holds no entity whose follower records are still to come past a
// record that may destroy it or end its sequence: a follower out of its place
// is left out (a VERTEX reported), one in its place is read, and nothing of
// the parser's state outlives the entity it was for.
TEST(odaDrawingImport, FollowerRecordsOutOfTheirPlaceAreLeftOut) {
    const std::string reported = RedefinedMidPolyline();
    EXPECT_EQ(reported.size(), 105u);
    for (bool recover : {false, true}) {
        odaDrawingImport import;
        EXPECT_FALSE(import.ImportBytes(reported, "redefined.dxf", recover));
        EXPECT_NE(import.GetError().find("the file holds no drawing that can be read"), std::string::npos)
            << import.GetError();
        EXPECT_NE(import.GetError().find(kStrayVertex), std::string::npos) << import.GetError();
    }
    for (const FollowerCase& c : FollowerCases()) {
        SCOPED_TRACE(c.name);
        odaDrawingImport import;
        ASSERT_TRUE(import.ImportBytes(c.drawing, "followers.dxf", c.recover)) << import.GetError();
        EXPECT_EQ(SkippedCount(import, kStrayVertex), c.strays) << import.SkippedSummary();
        const LayerShape polyline = ShapeOf(import, "P");
        EXPECT_EQ(polyline.contours, c.polyline.contours);
        EXPECT_EQ(polyline.points, c.polyline.points);
        EXPECT_EQ(ShapeOf(import, "T").contours > 0, c.text);
        EXPECT_GE(ShapeOf(import, "L").contours, 1);   // the rest of the drawing is read
    }
}

// ---- coordinates past the range -------------------------------------------------

// Blocks N0..N{levels-1}: N0 holds `inner`, each other inserts the one before
// with `insert` (its groups after the name); model space inserts the last so
// too, beside a line of its own.
std::string Nested(int levels, const std::string& insert, const std::string& inner, bool plainLine = true) {
    std::string blocks;
    for (int i = 0; i < levels; ++i) {
        const std::string body =
            i == 0 ? inner : "0 INSERT 8 0 2 N" + std::to_string(i - 1) + " 10 0 20 0 30 0 " + insert;
        blocks += "0 BLOCK 8 0 2 N" + std::to_string(i) + " 70 0 10 0 20 0 30 0 " + body + "0 ENDBLK ";
    }
    return OneALine("0 SECTION 2 BLOCKS " + blocks + "0 ENDSEC 0 SECTION 2 ENTITIES 0 INSERT 8 0 2 N" +
                    std::to_string(levels - 1) + " 10 0 20 0 30 0 " + insert + (plainLine ? kLineL : "") +
                    "0 ENDSEC 0 EOF");
}

// Every kind that draws, each with a handle its report names.
std::string EveryDrawnKind(const std::string& layer) {
    const std::string l = " 8 " + layer + " ";
    return "0 LINE 5 A1" + l + "10 0 20 0 30 0 11 1 21 0 31 0 "
           "0 ARC 5 A2" + l + "10 0 20 0 30 0 40 1 50 0 51 90 "
           "0 CIRCLE 5 A3" + l + "10 3 20 0 30 0 40 1 "
           "0 ELLIPSE 5 A4" + l + "10 6 20 0 30 0 11 2 21 0 31 0 40 0.5 41 0 42 6.283185307 "
           "0 LWPOLYLINE 5 A5" + l + "90 3 70 0 10 0 20 2 42 0.5 10 1 20 2 10 1 20 3 "
           "0 POLYLINE 5 A6" + l + "66 1 70 0 0 VERTEX" + l + "10 0 20 4 30 0 42 -0.3 0 VERTEX" + l +
           "10 2 20 4 30 0 0 SEQEND" + l +
           "0 POLYLINE 5 A7" + l + "66 1 70 8 0 VERTEX" + l + "70 32 10 0 20 5 30 1 0 VERTEX" + l +
           "70 32 10 2 20 5 30 2 0 SEQEND" + l +
           "0 POLYLINE 5 A8" + l + "66 1 70 64 71 3 72 1 0 VERTEX" + l + "70 192 10 0 20 6 30 0 0 VERTEX" + l +
           "70 192 10 1 20 6 30 0 0 VERTEX" + l + "70 192 10 1 20 7 30 0 0 VERTEX" + l +
           "70 128 10 0 20 0 30 0 71 1 72 2 73 3 0 SEQEND" + l +
           "0 SPLINE 5 A9" + l + "70 8 71 2 72 6 73 3 74 0 40 0 40 0 40 0 40 1 40 1 40 1 "
           "10 0 20 8 30 0 10 1 20 9 30 0 10 2 20 8 30 0 "
           "0 SPLINE 5 AA" + l + "70 8 71 3 72 0 73 0 74 3 11 0 21 10 31 0 11 1 21 11 31 0 11 2 21 10 31 0 "
           "0 3DFACE 5 AB" + l + "10 4 20 4 30 0 11 5 21 4 31 0 12 5 22 5 32 0 13 4 23 5 33 0 "
           "0 LEADER 5 AC" + l + "76 3 10 6 20 4 30 0 10 7 20 5 30 0 10 8 20 5 30 0 "
           "0 TEXT 5 AD" + l + "10 0 20 12 30 0 40 1 1 I "
           "0 MTEXT 5 AE" + l + "10 0 20 14 30 0 40 1 71 1 3 I 1 I ";
}

struct RangeCase {
    const char* name;
    std::string drawing;
    int placed;                                              // contours placed
    std::vector<std::pair<std::string, int>> skipped;        // entities out of range by kind
    const char* seed = nullptr;
};

const char* const kOutOfRange = "a coordinate of it, once placed, is not finite or passes";

std::vector<RangeCase> RangeCases() {
    const std::string line = "0 LINE 8 0 10 0 20 0 30 0 11 1 21 0 31 0 ";
    const std::string raisedLine = "0 LINE 8 0 10 0 20 0 30 1 11 1 21 0 31 1 ";
    const std::string circle = "0 CIRCLE 8 0 10 0 20 0 30 0 40 1 ";
    return {
        // 1e15 to the 25th overflows: infinite columns, and NaN where they meet 0.
        {"25 nested scales of 1e15", Nested(25, "41 1e15 42 1e15 43 1e15 ", line), 1, {{"LINE", 1}},
         "nested-scales-nan.dxf"},
        {"nested scales with a rotation", Nested(25, "41 1e15 42 1e15 43 1e15 50 45 ", circle), 1,
         {{"CIRCLE", 1}}, "nested-scales-rotated.dxf"},
        {"one finite scale past the range", Nested(1, "41 1e12 42 1e12 ", line), 1, {{"LINE", 1}}},
        {"a scale that keeps within the range", Nested(1, "41 9e8 42 9e8 ", line), 2, {}},
        {"three nested scales of 1e4", Nested(3, "41 1e4 42 1e4 ", line), 1, {{"LINE", 1}}},
        // An extrusion along X turns the block's heights into plan distances.
        {"a height scaled by 1e15 and turned into the plan by an extrusion",
         Nested(1, "43 1e15 210 1 220 0 230 0 ", raisedLine), 1, {{"LINE", 1}}, "extruded-height.dxf"},
        {"a height scaled by 1e15 and left a height", Nested(1, "43 1e15 ", raisedLine), 1, {{"LINE", 1}}},
        // Vertices in range whose arc is not: bulge 1e15 over a chord of 1 is
        // a circle of radius 2.5e14; bulge 1e-12 is all but the chord.
        {"a bulge whose arc passes the range",
         OneALine("0 SECTION 2 ENTITIES 0 LWPOLYLINE 8 0 90 2 70 0 10 0 20 0 42 1e15 10 1 20 0 " +
                  std::string(kLineL) + "0 ENDSEC 0 EOF"),
         1, {{"POLYLINE", 1}}},
        {"a bulge whose arc is all but its chord",
         OneALine("0 SECTION 2 ENTITIES 0 LWPOLYLINE 8 0 90 2 70 0 10 0 20 0 42 1e-12 10 1 20 0 " +
                  std::string(kLineL) + "0 ENDSEC 0 EOF"),
         2, {}},
        {"every kind scaled 1e12", Nested(1, "41 1e12 42 1e12 43 1e12 ", EveryDrawnKind("0")), 1,
         {{"LINE", 1}, {"ARC", 1}, {"CIRCLE", 1}, {"ELLIPSE", 1}, {"POLYLINE", 4}, {"SPLINE", 2},
          {"3DFACE", 1}, {"LEADER", 1}, {"TEXT", 2}},
         "every-kind-out-of-range.dxf"},
    };
}

// Every point placed is finite and within the range, the whole transform
// applied; an entity that would pass it is left out and reported by its kind
// and handle, however its transform got there.
TEST(odaDrawingImport, EntitiesPlacedPastTheRangeAreLeftOutAndReported) {
    for (const RangeCase& c : RangeCases()) {
        SCOPED_TRACE(c.name);
        odaDrawingImport import;
        ASSERT_TRUE(import.ImportBytes(c.drawing, "range.dxf", false)) << import.GetError();
        int placed = 0, strays = 0;   // contours, and points of them out of range (or NaN)
        vcCadLayerManager& layers = *import.GetLayerManager();
        for (int i = 0; i < layers.GetCount(); ++i) {
            for (auto p = layers.GetLayerAt(i)->GetObjects().GetHeadPosition(); p;) {
                auto* contour = dynamic_cast<vcCadContour*>(layers.GetLayerAt(i)->GetObjects().GetNext(p));
                ASSERT_NE(contour, nullptr);
                ++placed;
                std::vector<gePoint2> points;
                contour->GetDisplayPoints(points, 0.001);
                for (const gePoint2& q : points)
                    if (!(std::fabs(q.x) <= odaDrawingImport::kMaxCoordinate &&
                          std::fabs(q.y) <= odaDrawingImport::kMaxCoordinate))
                        ++strays;
            }
        }
        EXPECT_EQ(placed, c.placed);
        EXPECT_EQ(strays, 0);
        int expected = 0;
        for (const auto& [kind, count] : c.skipped) {
            expected += count;
            int reported = 0;
            for (const odaAuditReport& r : import.GetReports())
                if ((r.name == kind || r.name.starts_with(kind + " ")) && r.value.starts_with(kOutOfRange))
                    ++reported;
            EXPECT_EQ(reported, count) << kind;
        }
        EXPECT_EQ(import.GetSkippedCount(), expected) << import.SkippedSummary();
    }
    // Alone, the overflowing line leaves no drawing, and the failure says why
    // (a file of 2.7 KB).
    odaDrawingImport import;
    const std::string alone = Nested(25, "41 1e15 42 1e15 43 1e15 ", "0 LINE 8 0 10 0 20 0 30 0 11 1 21 0 31 0 ", false);
    EXPECT_FALSE(import.ImportBytes(alone, "nan.dxf", false));
    EXPECT_NE(import.GetError().find(std::string("LINE: ") + kOutOfRange), std::string::npos) << import.GetError();
}

// ---- text past a small budget ---------------------------------------------------

// A text's outlines are charged as the layout makes them: one whose outlines
// pass the budget is refused before the rest of it is laid out. (No insert
// arrays it: nothing but that charge refuses it before its outlines are placed.)
TEST(odaDrawingImport, TextPastTheBudgetIsRefusedBeforeItIsLaidOut) {
    const std::string os(1000, 'O');
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"TEXT", "0 TEXT 8 0 10 0 20 0 30 0 40 1 1 " + os + " "},
        {"MTEXT", "0 MTEXT 8 0 10 0 20 0 30 0 40 1 71 1 3 " + os + " 3 " + os + " 1 " + os + " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string drawing = OneALine("0 SECTION 2 ENTITIES " + c.text + "0 ENDSEC 0 EOF");
        odaDrawingImport whole;
        ASSERT_TRUE(whole.ImportBytes(drawing, "text.dxf", false)) << whole.GetError();
        const long long all = whole.GetTextPointsLaidOut();
        ASSERT_GT(all, 0);
        // A tenth of what the spans of its outlines take.
        const long long budget = all * OdGiConveyorGeometryDumper::kSpanBytes / 10;
        odaDrawingImport small;
        small.SetContourBudget(budget);
        EXPECT_FALSE(small.ImportBytes(drawing, "text.dxf", false));
        EXPECT_NE(small.GetError().find("more than " + rsCountText(budget) + " bytes of contours"),
                  std::string::npos)
            << small.GetError();
        EXPECT_GT(small.GetTextPointsLaidOut(), 0);
        EXPECT_LE(small.GetTextPointsLaidOut(), all / 10);
    }
}

// ---- fuzz seeds -------------------------------------------------------------------

// Every kind the reader knows, in a block inserted into model space and in
// model space itself: with the follower and range drawings above, the orders
// of records a fuzzer should build on.
std::string EveryKind(bool inBlock = true, bool inModel = true) {
    const std::string unread =
        "0 POINT 8 0 10 0 20 0 30 0 0 XLINE 8 0 10 0 20 0 30 0 11 1 21 0 31 0 "
        "0 RAY 8 0 10 0 20 0 30 0 11 1 21 0 31 0 0 SOLID 8 0 10 0 20 0 30 0 11 1 21 0 31 0 12 1 22 1 32 0 "
        "0 TRACE 8 0 10 0 20 0 30 0 11 1 21 0 31 0 12 1 22 1 32 0 "
        "0 HATCH 8 0 10 0 20 0 30 0 2 SOLID 70 1 71 0 91 0 75 0 76 1 98 0 "
        "0 POLYLINE 8 0 66 1 70 16 71 2 72 2 0 VERTEX 8 0 70 64 10 0 20 0 30 0 0 SEQEND 8 0 ";
    const std::string kinds = EveryDrawnKind("K") + unread +
                              "0 INSERT 8 0 66 1 2 E 10 0 20 0 30 0 70 2 71 2 44 3 45 3 "
                              "0 ATTRIB 8 K 10 0 20 0 30 0 40 1 1 I 2 TAG 70 0 0 SEQEND 8 0 "
                              "0 DIMENSION 8 0 2 E 70 0 ";
    return OneALine("0 SECTION 2 HEADER 9 $ACADVER 1 AC1015 0 ENDSEC "
                    "0 SECTION 2 TABLES 0 TABLE 2 LAYER 0 LAYER 2 K 70 0 62 3 0 ENDTAB "
                    "0 TABLE 2 STYLE 0 STYLE 2 STANDARD 70 0 3 txt.shx 0 ENDTAB 0 ENDSEC "
                    "0 SECTION 2 BLOCKS " + std::string(kBlockE) + "0 BLOCK 8 0 2 KINDS 70 0 10 0 20 0 30 0 " +
                    kinds + "0 ENDBLK 0 ENDSEC 0 SECTION 2 ENTITIES " + (inModel ? kinds : "") +
                    (inBlock ? "0 INSERT 8 0 2 KINDS 10 100 20 0 30 0 " : "") + "0 ENDSEC 0 EOF");
}

// The drawing of every kind reads whole, the block's copy as the model's.
TEST(odaDrawingImport, EveryKindReadsInABlockAsInModelSpace) {
    struct Read {
        LayerShape shape;
        long long skipped = 0;
    };
    auto read = [](bool inBlock, bool inModel) {
        odaDrawingImport import;
        EXPECT_TRUE(import.ImportBytes(EveryKind(inBlock, inModel), "kinds.dxf", false)) << import.GetError();
        for (const odaAuditReport& r : import.GetReports()) EXPECT_FALSE(r.value.starts_with(kOutOfRange)) << r.name;
        EXPECT_EQ(SkippedCount(import, kStrayVertex), 0);
        return Read{ShapeOf(import, "K"), import.GetSkippedCount()};
    };
    const Read model = read(false, true), block = read(true, false), both = read(true, true);
    EXPECT_GE(model.shape.contours, 10);
    EXPECT_EQ(block.shape.contours, model.shape.contours);
    EXPECT_EQ(block.shape.points, model.shape.points);
    EXPECT_EQ(both.shape.contours, 2 * model.shape.contours);
    // POINT, XLINE, RAY, SOLID, TRACE, HATCH and the polygon mesh, of each copy.
    EXPECT_GE(model.skipped, 7);
    EXPECT_GE(block.skipped, 7);
}

TEST(FuzzSeeds, odaDxfFuzzReadOrder) {
    tp::testing::FuzzSeeds seeds("odaDxfFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << seeds.SkipReason();
    seeds.Write("redefined-mid-polyline.dxf", RedefinedMidPolyline());
    seeds.Write("every-kind.dxf", EveryKind());
    for (const FollowerCase& c : FollowerCases())
        if (!c.seed.empty()) seeds.Write(c.seed, c.drawing);
    for (const RangeCase& c : RangeCases())
        if (c.seed) seeds.Write(c.seed, c.drawing);
}

}  // namespace

}  // namespace unity_odaDrawingImportHazardsTest
