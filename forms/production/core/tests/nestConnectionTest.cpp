// The nesting adapter driven by a scripted engine: the call order, the part and
// sheet records, outlines as chains of lines, sheet numbering across results,
// the sticky failure, progress and the instance transform.
#include "nestConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../../../../geometry/tests/geTestShapes.h"
#include "nsEngine.h"
#include "utProgressBar.h"
#include "utRecordingShell.h"

namespace unity_nestConnectionTest {

namespace {

using tp::testing::MakeCircle;
using tp::testing::MakeCheckedPolyline;
using tp::testing::MakeSquare;

// An engine that logs every call and answers the order from a script.
class ScriptedEngine : public nsEngine {
public:
    // Where the script puts one copy of a part. The angle is in degrees, as the transform test
    // below shows with 90, and mirror goes out as a flag of 0 or 1.
    struct Instance {
        double x, y, angle;
        int mirror;
    };
    // One call of the result callback. The same arrangement stands for `sheets` sheets, so a
    // layout of 2 sheets with one copy yields two placed parts, each with a sheet number of its
    // own.
    struct Layout {
        int sheets;
        std::vector<std::pair<std::string, std::vector<Instance>>> types;  // by part name
    };
    struct Line {
        double x1, y1, x2, y2;
    };

    std::vector<std::string> log;
    std::vector<std::string> partNames;         // as NAddPartInfo sent them
    std::vector<std::pair<int, int>> quantities;
    // Keyed by the part name asked for, then one inner list for each closed profile drawn, in
    // drawing order.
    std::map<std::string, std::vector<std::vector<Line>>> outlines;
    std::vector<std::string> ask;               // names asked for in the order (default: every part)
    std::vector<Layout> layouts;                 // reported by name; a name "#k" is the k-th part sent
    bool errorBeforeSheets = false;
    // The adapter's answer to the last geometry request; -1 means that no part was asked for.
    int askResult = -1;
    std::vector<int> progressAnswers;

    int NOpenNestLib(const char*, int, MessageFn m) override { message_ = m; return Log("Open"); }
    int NCloseNestLib() override { return Log("Close"); }
    int NStartSettingCallBacks() override { return Log("StartCB"); }
    int NSetProgressFunctionCB(ProgressFn f) override { progress_ = f; return Log("ProgressCB"); }
    int NSetNewPartGeomHandleCB(GeometryFn f) override { part_ = f; return Log("PartCB"); }
    int NSetNewSheetGeomHandleCB(GeometryFn f) override { sheet_ = f; return Log("SheetCB"); }
    int NSetNestedSheetResultCB(SheetResultFn f) override { result_ = f; return Log("ResultCB"); }
    // A null callback is answered with 0 and leaves no entry, so the log check also proves that a
    // real function was passed.
    int NSetNestedOrderResultCB(OrderResultFn f) override { return f ? Log("OrderCB") : 0; }
    int NEndSettingCallBacks() override { return Log("EndCB"); }
    int NStartNewPartList() override { return Log("StartParts"); }
    int NAddPartInfo(const char* name, int q, int m, int, double, double, double, char, int, int, int,
                     int) override {
        partNames.push_back(name);
        quantities.push_back({q, m});
        return Log("Part");
    }
    int NEndNewPartList() override { return Log("EndParts"); }
    int NStartSetParams() override { return Log("StartParams"); }
    int NSetResolution(double) override { return Log("Resolution"); }
    int NSetPartDistType(int) override { Log("DistType"); return 0; }  // its result is not looked at
    int NSetCutterDiameter(double c) override { cutter = c; return Log("Cutter"); }
    int NSetClearance(double) override { return Log("Clearance"); }
    int NSetFitPartInPart(int, int) override { return Log("PartInPart"); }
    int NEndSetParam() override { return Log("EndParams"); }
    int NStartNestOrder() override { return Log("StartOrder"); }
    int NAddSheetInfo(const char*, int, int, int, double, double, int, double, double, double, double, int, char,
                      char, int, double, int, int) override {
        return Log("Sheet");
    }
    // Plays the engine's whole run inside one call: an optional message, the geometry requests,
    // the scripted layouts and then three progress reports. The adapter is re-entered through its
    // callbacks here, so it must be ready for them before it gives the order.
    int NNestOrder() override {
        Log("Order");
        if (errorBeforeSheets) message_(0, 3, 0, "engine trouble");
        for (const std::string& n : ask.empty() ? partNames : ask) {
            // The drawing calls carry no part name, so this pointer tells them which outline to
            // fill while the callback runs. It is cleared afterwards, and lines drawn outside a
            // part request are then dropped.
            current_ = &outlines[n];
            askResult = part_(n.c_str(), 0);
            current_ = nullptr;
        }
        for (const Layout& l : layouts) {
            // Must be set before the callback, because the adapter asks for names, counts and
            // positions from within it. An answer of 0 ends the order as a failure and skips the
            // later layouts and the progress reports.
            reporting_ = &l;
            if (!result_(l.sheets)) return 0;
        }
        // Sends one report of kind 2 and two of kind 1, each with the text "1", and keeps the
        // answers; 0 would ask the engine to stop.
        for (int kind : {2, 1, 1}) progressAnswers.push_back(progress_(kind, "1"));
        return 1;
    }
    // The drawing and inquiry calls from here on answer without logging. They arrive from inside
    // the order's callbacks, and the log is kept to the calls around them.
    int NDwgGeomStart() override { return 1; }
    int NDwgProfsStart(int) override { return 1; }
    int NDwgClosedProfStart(int) override {
        if (current_) current_->emplace_back();
        return 1;
    }
    int NDwgAddLine(double x1, double y1, double x2, double y2) override {
        // Appends to the ring opened last, so a closed profile must have been started before the
        // first line.
        if (current_) current_->back().push_back({x1, y1, x2, y2});
        return 1;
    }
    int NDwgClosedProfEnd() override { return 1; }
    int NDwgProfsEnd() override { return 1; }
    int NDwgGeomEnd() override { return 1; }
    int NInqNestedParameters(double*) override { return 1; }
    int NInqNestedSheet(char* name, double* v) override {
        std::strcpy(name, "Sheet");
        // Slot 6 carries the number of part types on the sheet, which bounds the part type
        // inquiries that follow.
        v[6] = double(reporting_->types.size());
        return 1;
    }
    int NInqNestedPartType(int i, char* name, int* n) override {
        // The interface counts part types, and the copies below, from 1, while the script's
        // vectors count from 0. An index out of range throws from at() rather than reading past
        // the end.
        const auto& t = reporting_->types.at(std::size_t(i - 1));
        std::strcpy(name, Name(t.first).c_str());
        *n = int(t.second.size());
        return 1;
    }
    int NInqNestedInstance(int i, int k, double* v, int* f) override {
        const Instance& in = reporting_->types.at(std::size_t(i - 1)).second.at(std::size_t(k - 1));
        // Slots 2 and 3 hold the position, slot 6 the angle and flag 0 the mirror. The other slots
        // stay as the caller left them.
        v[2] = in.x, v[3] = in.y, v[6] = in.angle, f[0] = in.mirror;
        return 1;
    }

    // Stays at -1 until the adapter sends a diameter, so a call that never came cannot pass for a
    // real value.
    double cutter = -1;

private:
    // Returns 1, the engine's success answer, so that an override can log and succeed in one
    // expression.
    int Log(const char* what) {
        log.push_back(what);
        return 1;
    }
    // Part names are made at run time with a running number, so a script cannot spell them
    // beforehand. "#0" becomes the first name received; other names pass through unchanged.
    std::string Name(const std::string& n) const {
        return n.size() > 1 && n[0] == '#' ? partNames.at(std::size_t(std::stoi(n.substr(1)))) : n;
    }
    MessageFn message_ = nullptr;
    ProgressFn progress_ = nullptr;
    GeometryFn part_ = nullptr, sheet_ = nullptr;
    SheetResultFn result_ = nullptr;
    std::vector<std::vector<Line>>* current_ = nullptr;
    const Layout* reporting_ = nullptr;
};

// Keeps what the adapter shows. With `cancel` set, both SetPercent and IsCancelled report it, so
// the adapter may look at either.
class RecordingBar : public utProgressBar {
public:
    bool SetPercent(int p) override { percents.push_back(p); return !cancel; }
    bool Step() override { return true; }
    bool IsCancelled() override { return cancel; }
    bool SetText(const std::string& t, bool) override { texts.push_back(t); return true; }
    std::vector<int> percents;
    std::vector<std::string> texts;
    bool cancel = false;
};

class NestConnectionTest : public ::testing::Test {
protected:
    // The engine is installed before a test makes its connection and taken out after the test
    // body, when local connections are already gone and can no longer call it.
    void SetUp() override { nsSetEngine(&engine); }
    void TearDown() override { nsSetEngine(nullptr); }

    // One 10 x 10 square whose quantity is also its maximum, so the record is valid and its
    // quantity goes out as a pair such as (3, 3).
    std::unique_ptr<nestPartList> Parts(int quantity = 1) {
        auto list = std::make_unique<nestPartList>();
        list->push_back(std::make_unique<nestPartData>(MakeSquare(0, 0, 10), quantity, quantity, 1));
        return list;
    }
    std::unique_ptr<nestSheetData> Sheet() {
        return std::make_unique<nestSheetData>("Sheet", 999, 100.0, 100.0, 18.0, 1.0, 1, 'X');
    }

    // Declared before `installed`, which refers to it: members are destroyed in reverse order, so
    // the shell outlives its installation.
    utRecordingShell shell;
    utScopedAppShell installed{shell};
    ScriptedEngine engine;
    nestParameters params{true};
};

}  // namespace

TEST_F(NestConnectionTest, PartRecordsNeedAClosedContourAndAQuantityWithinTheMaximum) {
    // The numbering is shared between parts, so without the restart the names below would depend
    // on which tests ran before.
    nestPartData::RestartNumbering();
    nestPartData open(MakeCheckedPolyline({{0, 0}, {10, 0}, {10, 10}}), 1, 1, 1);
    nestPartData closed(MakeSquare(0, 0, 10), 3, 3, 1);
    nestPartData tooMany(MakeSquare(0, 0, 10), 4, 3, 1);
    EXPECT_FALSE(open.IsValid());
    EXPECT_TRUE(closed.IsValid());
    EXPECT_FALSE(tooMany.IsValid());
    EXPECT_DOUBLE_EQ(closed.width, 10.0);
    // Names carry a running number and the source id, never a memory address.
    EXPECT_EQ(open.name.substr(0, 2), "1 ");
    EXPECT_EQ(closed.name.substr(0, 2), "2 ");
    EXPECT_NE(open.name, closed.name);

    // An empty list is deleted at once and nothing is sent.
    nestConnection c(nullptr, nullptr);
    EXPECT_FALSE(c.SetPartList(std::make_unique<nestPartList>()));
    EXPECT_TRUE(engine.partNames.empty());
    // Quantity (3, 3) goes out as such and makes the total.
    EXPECT_TRUE(c.SetPartList(Parts(3)));
    EXPECT_EQ(engine.quantities, (std::vector<std::pair<int, int>>{{3, 3}}));
    EXPECT_EQ(c.TotalQuantity(), 3);
}

TEST_F(NestConnectionTest, CallsGoOutInTheOrderTheEngineExpectsAndACircleArrivesAsAClosedChainOfShortLines) {
    auto list = std::make_unique<nestPartList>();
    list->push_back(std::make_unique<nestPartData>(MakeCircle(50, 50, 20), 1, 1, 1));
    {
        nestConnection c("Placing", nullptr);
        ASSERT_TRUE(c.SetPartList(std::move(list)));
        ASSERT_TRUE(c.AddSheet(Sheet()));
        // One circle placed once is enough for Nest to return a list; with no layout it would
        // return null, as the failure test shows.
        engine.layouts = {{1, {{"#0", {{10, 10, 0, 0}}}}}};
        params.toolDiameter = 6.0;
        ASSERT_NE(c.Nest(&params), nullptr);
        EXPECT_DOUBLE_EQ(engine.cutter, 3.0);  // half the tool
    }
    // The log is compared after the connection's scope has closed, so what it sends while being
    // destroyed counts too. With one part and one sheet, "Part" and "Sheet" each appear once.
    const std::vector<std::string> order = {"Open", "StartCB", "ProgressCB", "PartCB", "SheetCB", "ResultCB",
                                            "OrderCB", "EndCB", "StartParts", "Part", "EndParts", "StartParams",
                                            "Resolution", "DistType", "Cutter", "Clearance", "PartInPart",
                                            "EndParams", "StartOrder", "Sheet", "Order", "Close"};
    EXPECT_EQ(engine.log, order);

    const auto& rings = engine.outlines.at(engine.partNames.at(0));
    ASSERT_EQ(rings.size(), 1u);
    const auto& lines = rings[0];
    // A chord of sag 0.05 on radius 20 is at most 2 sqrt(2 r s - s^2) long.
    const double longest = 2.0 * std::sqrt(2 * 20 * 0.05 - 0.05 * 0.05);
    // The longest chord is 2 sqrt(1.9975), about 2.83, against a circumference of about 125.7, so
    // a correct outline needs at least 45 lines. The bound of 20 catches an outline that is far
    // too coarse.
    ASSERT_GT(lines.size(), 20u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& l = lines[i];
        const double length = std::hypot(l.x2 - l.x1, l.y2 - l.y1);
        EXPECT_LE(length, longest + 1e-9) << i;
        EXPECT_GT(length, 0.01) << i;  // steps below 10 x the units tolerance are dropped
        // The modulo pairs the last line with the first, so the check covers the closing joint as
        // well.
        const auto& next = lines[(i + 1) % lines.size()];
        EXPECT_NEAR(l.x2, next.x1, 1e-12);
        EXPECT_NEAR(l.y2, next.y1, 1e-12);
    }
    // The chain starts at the circle's rightmost point, 50 + 20.
    EXPECT_NEAR(lines.front().x1, 70.0, 1e-9);
}

TEST_F(NestConnectionTest, SheetNumbersRunAcrossResultsAndTheTransformIsTranslateRotateMirror) {
    nestConnection c(nullptr, nullptr);
    ASSERT_TRUE(c.SetPartList(Parts(3)));
    ASSERT_TRUE(c.AddSheet(Sheet()));
    // The first result covers one sheet and becomes sheet 1; the second covers two and becomes
    // sheets 2 and 3. Its single copy is therefore placed twice, which gives three parts from two
    // scripted instances.
    engine.layouts = {{1, {{"#0", {{100, 50, 90, 1}}}}}, {2, {{"#0", {{5, 5, 0, 0}}}}}};
    const nestNestedPartList* placed = c.Nest(&params);
    ASSERT_NE(placed, nullptr);
    ASSERT_EQ(placed->size(), 3u);
    EXPECT_EQ((*placed)[0]->sheet, 1);
    EXPECT_EQ((*placed)[1]->sheet, 2);
    EXPECT_EQ((*placed)[2]->sheet, 3);
    EXPECT_EQ(c.HighestSheet(), 3);
    // Traced: (1, 0) turned by 90 degrees is (0, 1), mirrored it is (0, -1), and moved by (100,
    // 50) it is (100, 49). Mirroring in the x axis before turning would end at (100, 51), so the
    // point tells the two orders apart.
    const gePoint2 p = (*placed)[0]->transform * gePoint2{1.0, 0.0};
    EXPECT_NEAR(p.x, 100.0, 1e-12);
    EXPECT_NEAR(p.y, 49.0, 1e-12);
}

TEST_F(NestConnectionTest, FailuresAreStickyAndNestGivesNothing) {
    struct Case {
        const char* what;
        bool errorBeforeSheets;
        std::vector<std::string> ask;
        bool placeNothing;
        double toolDiameter;
    } cases[] = {
        {"a code-3 message before any sheet", true, {}, false, 6.0},
        {"an unknown part name", false, {"no such part"}, false, 6.0},
        {"nothing placed", false, {}, true, 6.0},
        {"a tool diameter that is not a number", false, {}, false, std::nan("")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Assigning a fresh engine clears the log and script of the last case but keeps the
        // address, so the pointer installed in SetUp remains valid.
        engine = ScriptedEngine();
        engine.errorBeforeSheets = k.errorBeforeSheets;
        engine.ask = k.ask;
        if (!k.placeNothing) engine.layouts = {{1, {{"#0", {{0, 0, 0, 0}}}}}};
        nestConnection c(nullptr, nullptr);
        // Setting up succeeds in each case; the failure has to come out of Nest itself.
        ASSERT_TRUE(c.SetPartList(Parts()));
        ASSERT_TRUE(c.AddSheet(Sheet()));
        params.toolDiameter = k.toolDiameter;
        EXPECT_EQ(c.Nest(&params), nullptr);
        EXPECT_TRUE(c.Failed());
        if (!k.ask.empty()) {
            // The adapter refuses a name it did not send by answering the geometry request with 0.
            EXPECT_EQ(engine.askResult, 0);
        }
        const std::size_t calls = engine.log.size();
        EXPECT_FALSE(c.AddSheet(Sheet()));
        EXPECT_EQ(c.Nest(&params), nullptr);
        EXPECT_EQ(engine.log.size(), calls);  // failed: the engine is not called again
        if (std::isnan(k.toolDiameter)) {  // refused before the engine runs
            EXPECT_EQ(std::count(engine.log.begin(), engine.log.end(), "Order"), 0);
        }
    }
    EXPECT_FALSE(shell.Messages().empty());  // the engine's words are shown
}

TEST_F(NestConnectionTest, OneConnectionAtATimeAndProgressFollowsThePlacedCopies) {
    RecordingBar bar;
    nestConnection c("Placing parts", &bar);
    {
        // A second connection made while the first lives fails, and neither its construction nor
        // its end may displace the current one.
        nestConnection second(nullptr, nullptr);
        EXPECT_TRUE(second.Failed());
        EXPECT_EQ(nestConnection::Current(), &c);
    }
    EXPECT_EQ(nestConnection::Current(), &c);
    ASSERT_TRUE(c.SetPartList(Parts(2)));
    ASSERT_TRUE(c.AddSheet(Sheet()));
    // One copy is placed although two are wanted. The percentages below are measured against the
    // quantity of 2 in the part list, not against this layout.
    engine.layouts = {{1, {{"#0", {{0, 0, 0, 0}}}}}};
    ASSERT_NE(c.Nest(&params), nullptr);
    // Kind 2 "1" of one part type: 100 %; then the two copies, 50 % and 100 %, with the title once.
    EXPECT_EQ(bar.percents, (std::vector<int>{100, 50, 100}));
    EXPECT_EQ(bar.texts, (std::vector<std::string>{"Placing parts"}));
    EXPECT_EQ(engine.progressAnswers, (std::vector<int>{1, 1, 1}));
    bar.cancel = true;
    EXPECT_EQ(c.OnProgress(1, ""), 0);  // a cancel asks the engine to stop
}

}  // namespace unity_nestConnectionTest
