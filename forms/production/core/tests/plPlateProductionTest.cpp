// Plate production on a real document: plate counts, the layout on sheets and
// plate layers, merged texts against Python's csv reading of the same table,
// counters, removed blocks, the stored field data, text files, and one Undo
// bringing back everything, a user's objects on an old plate layer included.
#include "plPlateProduction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "../../../document/tests/dcDocumentTestSupport.h"
#include "CorvaneCadDoc.h"
#include "mcMaterialBlock.h"
#include "rsCountText.h"
#include "rsStringTable.h"
#include "tpFuzzSeeds.h"
#include "tpTestSupport.h"
#include "txtBlock.h"
#include "txtLayoutSettings.h"
#include "vcCadContour.h"
#include "vdContour.h"
#include "vcCadLayer.h"
#include "vcSelectionList.h"
#include "tpTestRun.h"

namespace unity_plPlateProductionTest {

// Runs counter-clockwise from the lower left corner for positive sizes. The last line returns to
// the start, which closes the contour.
std::unique_ptr<vdContour> Rectangle(double x, double y, double w, double h) {
    auto c = std::make_unique<vdContour>();
    c->AppendLine({x, y}, {x + w, y});
    c->LineTo({x + w, y + h});
    c->LineTo({x, y + h});
    c->LineTo({x, y});
    return c;
}

// Gives each test a new document and a 600 x 400 material block with its corner at the origin. A
// test adds and selects a template first, then makes the plPlateProduction, which takes its plate
// size and variables from that template.
class PlateProductionTest : public dcTest::DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        doc = std::make_unique<CorvaneCadDoc>();
        doc->OnNewDocument();
        ASSERT_TRUE(GetAppMaterialBlock().Setup(true, 600, 400, 10, 0, {0, 0}, 0));
        // The expected plate positions are counted from this corner, so a material box lying
        // elsewhere must stop the test here.
        ASSERT_DOUBLE_EQ(GetAppMaterialBlock().Box.MinX, 0);
        ASSERT_DOUBLE_EQ(GetAppMaterialBlock().Box.MinY, 0);
    }
    void TearDown() override {
        // The document goes before the base class takes down the surroundings it was built in.
        doc.reset();
        DocumentTest::TearDown();
    }
    // A plate template: a 100 x 50 rectangle and a text block with `words`, selected.
    txtBlock* AddTemplate(const std::string& words) {
        vcCadLayer* layer = doc->GetCadLayerManager().GetActiveLayer();
        auto* rect = new vcCadContour(Rectangle(20, 30, 100, 50));
        layer->AddObject(rect, true);
        txtLayoutSettings s;
        s.fontName = "DejaVu Sans";
        s.anchor = {30, 45};
        s.height = 10;
        std::unique_ptr<txtBlock> text = CreateTextFromLayoutSettings(s, words);
        EXPECT_TRUE(text) << words;
        // The layer gets the block through the released pointer, and `raw` is kept for the
        // selection and the caller.
        txtBlock* raw = text.release();
        layer->AddObject(raw, true);
        // Both objects are selected because the selection is the template. The text lies inside
        // the rectangle, so the plate size comes out as the rectangle's width of 100.
        doc->GetSelection()->Add(rect, true, false);
        doc->GetSelection()->Add(raw, true, false);
        return raw;
    }
    // An object that is no text block, or whose settings cannot be read, yields a marker string,
    // so the fault shows up in the compared list instead of stopping the test.
    static std::string TextOf(vcCadObject* object) {
        txtLayoutSettings s;
        std::string text;
        auto* block = dynamic_cast<txtBlock*>(object);
        return block && ReadTextLayoutSettings(s, block, &text) ? text : std::string("<no text>");
    }
    // Null when the sheet has no layer, which the tests use to tell how many sheets were made.
    vcCadLayer* Layer(int sheet) { return doc->GetCadLayerManager().LookupLayerByName(plPlateProduction::PlateLayerName(sheet)); }
    // Texts come in the order of the layer's objects, so comparing lists also checks the order of
    // the plates. The layer must not be null.
    std::vector<std::string> TextsOn(vcCadLayer* layer) {
        std::vector<std::string> texts;
        layer->GetObjects().ForEach([&](vcCadObject* o) {
            if (dynamic_cast<txtBlock*>(o)) texts.push_back(TextOf(o));
        });
        return texts;
    }
    // The template holds one rectangle, so the number of boxes is the number of plates on the
    // layer.
    std::vector<geBox2> RectanglesOn(vcCadLayer* layer) {
        std::vector<geBox2> boxes;
        layer->GetObjects().ForEach([&](vcCadObject* o) {
            if (dynamic_cast<vcCadContour*>(o)) boxes.push_back(o->GetBoundingBox());
        });
        return boxes;
    }
    std::unique_ptr<CorvaneCadDoc> doc;
};

// The largest n with n sizes and n - 1 spacings inside the available length: 5 x 100 + 4 x 20 is
// exactly 580 and fits, while 579.999 leaves room for 4. A size of zero gives 1, and values that
// are not finite give 0.
TEST(PlateCounts, LargestCountThatFits) {
    struct {
        double available, size, spacing;
        int n;
    } const cases[] = {
        {580, 100, 20, 5}, {580, 590, 20, 0}, {580, 0, 20, 1}, {579.999, 100, 20, 4}, {100, 100, 0, 1},
        {NAN, 100, 20, 0}, {580, INFINITY, 20, 0}, {-5, 10, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plPlateProduction::PlatesThatFit(c.available, c.size, c.spacing), c.n)
            << c.available << " " << c.size << " " << c.spacing;
}

TEST_F(PlateProductionTest, ElevenRowsOnTwoByTwoGiveThreeSheetsOfFourFourAndThreeShowingTheFirstOnly) {
    AddTemplate("No. !!num!!");
    plPlateProduction p(*doc);
    EXPECT_DOUBLE_EQ(p.layout.sheetWidth, 600);
    EXPECT_DOUBLE_EQ(p.layout.plateWidth, 100);
    ASSERT_EQ(p.VariableCount(), 1);
    txtVariable& num = *p.Variable(0);
    plPlateProduction::ChooseSource(num, 1);  // the counter
    // Pads the counter with zeros to three digits: 1 becomes "001" and 11 becomes "011".
    num.SetWidth(3);
    // Four, four and three plates (the example of 7 rows for these counts does not add up).
    p.ParseDataText("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n");
    // With the automatic count off, the 2 by 2 set next stands, although more plates would fit on
    // the material.
    p.autoCalculate = false;
    p.layout.numPlatesX = p.layout.numPlatesY = 2;
    // The expected boxes below show what the values do: 10 is the left margin, 15 the bottom one,
    // and the last two are the gaps, 20 across and 5 up. The unequal numbers reveal a mix-up of
    // directions.
    p.layout.margins = {10, 10, 10, 15, 20, 5};
    p.linkMargins = false;
    std::string message;
    ASSERT_TRUE(p.Produce(&message)) << message;

    // Collected sheet by sheet, so the list must follow the rows through all three sheets.
    std::vector<std::string> texts;
    for (int sheet : {1, 2, 3}) {
        ASSERT_NE(Layer(sheet), nullptr) << sheet;
        for (const std::string& t : TextsOn(Layer(sheet))) texts.push_back(t);
    }
    std::vector<std::string> counted;
    for (int i = 1; i <= 11; ++i) counted.push_back("No. " + std::string(i < 10 ? "00" : "0") + std::to_string(i));
    EXPECT_EQ(texts, counted);
    EXPECT_EQ(Layer(4), nullptr);
    EXPECT_EQ(RectanglesOn(Layer(3)).size(), 3u);
    // Sheet 1 alone is shown and becomes the active layer; the others lie on the same spot and
    // would cover it.
    EXPECT_TRUE(Layer(1)->IsVisible());
    EXPECT_FALSE(Layer(2)->IsVisible());
    EXPECT_FALSE(Layer(3)->IsVisible());
    EXPECT_EQ(doc->GetCadLayerManager().GetActiveLayer(), Layer(1));
    // Plates from the material corner plus the margins, a template box apart.
    const std::vector<geBox2> boxes = RectanglesOn(Layer(1));
    ASSERT_EQ(boxes.size(), 4u);
    const double w = 100 + 20, h = 50 + 5;
    // Plates run across first and then up: (10, 15), (130, 15), (10, 70), (130, 70). The template
    // itself stood at (20, 30), so its own position must not leak into the copies.
    const gePoint2 expected[] = {{10, 15}, {10 + w, 15}, {10, 15 + h}, {10 + w, 15 + h}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(boxes[std::size_t(i)].MinX, expected[i].x, 1e-9) << i;
        EXPECT_NEAR(boxes[std::size_t(i)].MinY, expected[i].y, 1e-9) << i;
    }
}

TEST_F(PlateProductionTest, MergedTextsEqualPythonsCsvReadingOfTheTable) {
    AddTemplate("!!first!! !!last!!: !!room!!");
    plPlateProduction p(*doc);
    const std::string table = "first;last;room\r\nAnn;Lee;12\r\nBo;;7\r\n\xC3\x89mile;Zola\r\nCy;Ek;3.5\r\n";
    int custom = 0;
    // Set before parsing, so the first of the five lines becomes headings and four data rows
    // remain.
    p.TextData().firstLineIsHeadings = true;
    p.TextData().SetSeparator(2, p.TextData().GetSeparator(custom));
    p.ParseDataText(table);
    ASSERT_EQ(p.TextData().GetDataLineCount(), 4);
    for (int i = 0; i < p.VariableCount(); ++i) {
        txtVariable& v = *p.Variable(i);
        // Source 1 is the counter and the table's columns start at 2. Choosing by name keeps the
        // test independent of the order in which the variables are listed.
        plPlateProduction::ChooseSource(v, v.name == "first" ? 2 : v.name == "last" ? 3 : 4);
    }
    ASSERT_TRUE(p.Produce(nullptr));
    std::vector<std::string> texts;
    // The plate counts are left to the automatic layout, so the number of sheets is not assumed;
    // the walk ends at the first sheet without a layer.
    for (int sheet = 1; Layer(sheet); ++sheet)
        for (const std::string& t : TextsOn(Layer(sheet))) texts.push_back(t);

    // Python drops the heading row and pads short rows with empty fields. The row with only a name
    // and "Zola" therefore ends in ": ", as the merged text must too.
    const auto r = tp::testing::RunPython(
        "import csv, io, sys\n"
        "rows = list(csv.reader(io.StringIO(sys.stdin.read(), newline=''), delimiter=';'))\n"
        "for row in rows[1:]:\n"
        "    row = row + [''] * 3\n"
        "    print(f'{row[0]} {row[1]}: {row[2]}')\n",
        table);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::string ours;
    for (const std::string& t : texts) ours += t + "\n";
    EXPECT_EQ(ours, r.out);
}

TEST_F(PlateProductionTest, ABlockOfMarkersOnlyLeavesThePlateWhenItsValuesAreEmpty) {
    AddTemplate("!!a!!");
    plPlateProduction p(*doc);
    plPlateProduction::ChooseSource(*p.Variable(0), 2);
    // The middle row is a lone comma: its first field is empty, but it is still a row and takes a
    // plate. Three rectangles remain with two texts, because the block with nothing left to show
    // is removed from that plate.
    p.ParseDataText("x\r\n,\r\nz\r\n");
    p.layout.numPlatesX = 10;
    p.autoCalculate = false;
    ASSERT_TRUE(p.Produce(nullptr));
    EXPECT_EQ(TextsOn(Layer(1)), (std::vector<std::string>{"x", "z"}));
    EXPECT_EQ(RectanglesOn(Layer(1)).size(), 3u);
}

TEST_F(PlateProductionTest, ProducingTwiceLeavesTheSecondAndOneUndoGivesEverythingBack) {
    // A user's own object on a layer that bears a plate layer's name.
    AddTemplate("No. !!num!!");
    vcCadLayer* user = doc->GetCadLayerManager().GetActiveLayer();
    auto* own = new vcCadLayer(plPlateProduction::PlateLayerName(3));
    doc->GetCadLayerManager().AddLayer(own, -1);
    own->AddObject(new vcCadContour(Rectangle(400, 300, 5, 5)), true);
    // Makes the template's layer active again before the document is recorded, so the added layer
    // does not change where production starts.
    doc->GetCadLayerManager().SetActiveLayer(user);
    // Recorded before the first production; the single Undo at the end must restore exactly these
    // bytes.
    const auto before = dcTest::DocumentLayerBytes(*doc);
    plPlateProduction p(*doc);
    plPlateProduction::ChooseSource(*p.Variable(0), 1);
    p.ParseDataText("a\r\nb\r\nc\r\nd\r\ne\r\n");
    p.autoCalculate = false;
    // One plate to a sheet, so five rows need sheets 1 to 5 and sheet 3 meets the user's layer of
    // the same name.
    p.layout.numPlatesX = p.layout.numPlatesY = 1;
    ASSERT_TRUE(p.Produce(nullptr));
    // The second production has to replace the first on the undo stack. Equal counts here are what
    // lets one Undo reach the state before both.
    const int undos = doc->GetUndoManager()->GetUndoCount();
    p.ParseDataText("a\r\nb\r\n");
    ASSERT_TRUE(p.Produce(nullptr));
    EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), undos) << "the first production was taken back";
    EXPECT_NE(Layer(2), nullptr);
    EXPECT_EQ(Layer(3), nullptr) << "the old plate layer is gone";
    // The counter starts afresh with each production, so the second sheet reads 2 and does not go
    // on from the five plates made before.
    EXPECT_EQ(TextsOn(Layer(2)), (std::vector<std::string>{"No. 2"}));
    ASSERT_TRUE(doc->OnEditUndo());
    EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), before) << "the user's layer and object are back";
}

// A layer a sheet, made or cleared again, reaches the layer windows as one
// change: each rebuilds itself over every layer.
TEST_F(PlateProductionTest, ManySheetsReachTheLayerWindowsAsOneChange) {
    AddTemplate("No. !!num!!");
    // Attached after the template is in place, so its count covers production and undo alone. It
    // is set back to zero before each further step.
    dcTest::LayerWindowRebuilds window(&doc->GetCadLayerManager());
    plPlateProduction p(*doc);
    plPlateProduction::ChooseSource(*p.Variable(0), 1);
    std::string rows;
    for (int i = 0; i < 40; ++i) rows += std::to_string(i) + "\r\n";
    p.ParseDataText(rows);
    // One plate to a sheet turns the 40 rows into 40 layers; a notice for each layer would far
    // exceed the limit of 2.
    p.autoCalculate = false;
    p.layout.numPlatesX = p.layout.numPlatesY = 1;
    ASSERT_TRUE(p.Produce(nullptr));
    ASSERT_NE(Layer(40), nullptr);
    EXPECT_LE(window.rebuilds, 2) << "forty sheets made";
    window.rebuilds = 0;
    p.ParseDataText("a\r\n");
    ASSERT_TRUE(p.Produce(nullptr));
    EXPECT_EQ(Layer(2), nullptr);
    EXPECT_LE(window.rebuilds, 2) << "thirty-nine old sheets cleared";
    window.rebuilds = 0;
    ASSERT_TRUE(doc->OnEditUndo());   // back to before the first production
    EXPECT_EQ(Layer(1), nullptr);
    EXPECT_LE(window.rebuilds, 2) << "the undo";
}

TEST_F(PlateProductionTest, FieldDataComesBackByNameAndBrokenLinesAreIgnored) {
    AddTemplate("!!num!! !!who!!");
    plPlateProduction p(*doc);
    p.ApplyFieldData("1|num|-1|2|3|0|1.00000|1.00000|\n"
                     "1|who|4|0|0|0|1.0|nan|\n"         // not finite: ignored
                     "1|who|x|0|0|0|1.0|1.0|\n"         // not a number: ignored
                     "1|who|2|0|0|0|1.0|\n"             // a field missing: ignored
                     "1|nobody|1|0|0|0|1.0|1.0|\n");
    txtVariable* num = p.Variables()->FindByName("num");
    txtVariable* who = p.Variables()->FindByName("who");
    ASSERT_TRUE(num && who);
    EXPECT_EQ(num->type, txtVariable::kCounter);
    EXPECT_EQ(num->column, -1);
    EXPECT_EQ(num->width, 3);
    // Still at its default: each of the three lines for this variable was refused as a whole, and
    // no part of a broken line was taken over.
    EXPECT_EQ(who->column, -1);
    who->column = 1;
    who->startValue = 2.5;
    EXPECT_EQ(p.FormatFieldData(), "1|num|-1|2|3|0|1.00000|1.00000|\n1|who|1|0|0|0|2.50000|1.00000|\n");
    // A name that holds the separator is not written.
    who->name = "a|b";
    EXPECT_EQ(p.FormatFieldData(), "1|num|-1|2|3|0|1.00000|1.00000|\n");
    // The settings go with the document and come back when it opens again.
    who->name = "who";
    p.SaveDocumentSettings();
    // A second object on the same document starts from the saved settings, without ApplyFieldData
    // being called.
    plPlateProduction again(*doc);
    EXPECT_EQ(again.Variables()->FindByName("who")->column, 1);
    EXPECT_FLOAT_EQ(static_cast<float>(again.Variables()->FindByName("who")->startValue), 2.5f);
}

// ReadTableBytes turns either encoding into UTF-8 rows ending in CR LF; the Windows-1252 byte E9
// comes out as C3 A9. Input with blank lines only, or with one line that is too long, is refused
// and leaves no rows behind, not even the good line before the long one.
TEST(PlateTableFiles, WholeLinesInEitherEncodingUpToTheCaps) {
    struct {
        const char* name;
        std::string bytes;
        bool ok;
        int lines;
        std::string first;
    } cases[] = {
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFRen\xC3\xA9\r\nB\n", true, 2, "Ren\xC3\xA9"},
        {"Windows-1252", "Ren\xE9\r\n", true, 1, "Ren\xC3\xA9"},
        {"a 2,000-byte line is one row", std::string(2000, 'x') + "\n" + "y\n", true, 2, std::string(2000, 'x')},
        {"empty", "\r\n  \r\n", false, 0, ""},
        {"a line over 64 KiB", "a\n" + std::string(70000, 'z') + "\n", false, 0, ""},
    };
    for (auto& c : cases) {
        std::string text, message;
        EXPECT_EQ(plPlateProduction::ReadTableBytes(c.bytes, text, message), c.ok) << c.name << ": " << message;
        plTextData data;
        // Relies on CR LF closing each row, the last one included; `end + 2` steps over that pair
        // to the next row.
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find("\r\n", start);
            data.AddLine(text.substr(start, end - start));
            start = end + 2;
        }
        EXPECT_EQ(data.GetLineCount(), c.lines) << c.name;
        if (c.lines) {
            EXPECT_EQ(data.GetField(0, 0), c.first) << c.name;
        }
    }
    std::string many;
    for (int i = 0; i < 5000; ++i) many += std::to_string(i) + "\n";
    std::string text, message;
    ASSERT_TRUE(plPlateProduction::ReadTableBytes(many, text, message));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5000);
    std::string tooMany;
    // Too many rows are not an error: the call succeeds, keeps kMaxDataLines + 1 of them and tells
    // the user through the message.
    for (int i = 0; i < plPlateProduction::kMaxDataLines + 10; ++i) tooMany += "r\n";
    ASSERT_TRUE(plPlateProduction::ReadTableBytes(tooMany, text, message));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), plPlateProduction::kMaxDataLines + 1);
    EXPECT_NE(message.find(rsCountText(100001)), std::string::npos) << message;
    EXPECT_FALSE(plPlateProduction::ReadTableFile("/nonexistent/plates.txt", text, message));
}

TEST_F(PlateProductionTest, LayoutFaultsAreNamedAndNothingIsProducedWithoutRows) {
    AddTemplate("x");
    plPlateProduction p(*doc);
    p.layout.sheetWidth = 0;
    p.layout.plateHeight = NAN;
    // Both faults are reported together, one to a line and in a fixed order, and a height that is
    // not a number counts as a fault like a width of zero.
    EXPECT_EQ(p.ValidateLayout(), rsGetString(441) + "\r\n" + rsGetString(442));
    // Both values are now proper numbers, but the sheet is narrower than the 100 wide plate, which
    // is a fault of its own.
    p.layout.sheetWidth = 50;
    p.layout.plateHeight = 10;
    EXPECT_EQ(p.ValidateLayout(), rsGetString(443));
    std::string message;
    // No table was parsed. The missing rows are reported although the layout fault still stands,
    // so that check comes first.
    EXPECT_FALSE(p.Produce(&message));
    EXPECT_EQ(message, rsGetString(452));
    EXPECT_FALSE(p.Produced());
}

// Writes one well-formed example of each text format as a starting input for the fuzzer, and skips
// when no seeds are to be written.
TEST(FuzzSeeds, plFieldDataFuzz) {
    tp::testing::FuzzSeeds seeds("plFieldDataFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << seeds.SkipReason();
    seeds.Write("field-data", std::string_view("1|num|-1|2|3|0|1.00000|1.00000|\n1|who|1|0|0|0|2.50000|1.00000|\n"));
    seeds.Write("table", std::string_view("first;last\r\nAnn;Lee\r\n\xC3\x89mile;Zola\r\n"));
}

}  // namespace unity_plPlateProductionTest
