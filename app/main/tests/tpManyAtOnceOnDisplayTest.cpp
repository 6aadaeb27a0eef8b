// Many layers or objects changed at once, through the running program on a real
// X server (the TapercutManyAtOnce entries run this suite under xvfb-run): every
// road that adds or removes many at once costs time growing with their count,
// with the job's windows open (the layer bar, the layer window, the toolpath
// list, the selection's size, the 3D view). Each was told of every layer or
// object one at a time and rebuilt itself over all of them each time: a
// drawing of 3,000 layers kept the program busy for six minutes.
//
// One row per road, or per step of a road (a cut, its undo, its redo), each at
// two sizes ten times apart (3,000 and 30,000 layers or objects; 6,000 and
// 60,000 objects on a layer each): the larger may take at most about fifteen
// times the smaller. The times are the main thread's CPU time (the X server's
// drawing is another process). The smaller size is run again until each step
// has taken at least a tenth of a second in all, and its mean counts: a step of
// a few milliseconds is too short to stand against a busy machine's pauses.
// The larger is run again, twice at most, while a step is over, its best time
// counting. Imports also bound the wall clock: 3,000 layers well under 5 s.
#include "CorvaneApp.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "apStartupHooks.h"
#include "tpRunningProgram.h"
#include "tpTestRun.h"
#include "uiAppCommands.h"
#include "uiDocumentWindows.h"
#include "uiGeometrySelectorDialog.h"
#include "uiLayerManagementDialog.h"
#include "uiLayerRules.h"
#include "uiLayerSelection.h"
#include "utDataFolders.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcQtCadView.h"
#include "vcSelectionList.h"
#include "vdContour.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>

namespace unity_tpManyAtOnceOnDisplayTest {

namespace {

namespace fs = std::filesystem;
using tpRunningProgram::Doc;
using tpRunningProgram::Pump;

constexpr int kNew = 57600, kOpen = 57601, kClose = 57602, kSaveAs = 57604, kImport = 32849;
constexpr int kCopy = 57634, kCut = 57635, kPaste = 57637, kUndo = 57643, kRedo = 57644, kSelectAllOnLayer = 33141;
constexpr int kSelectByFilter = 33362;
constexpr int kFirstGadget = 32000, kSelectBackwardsGadget = 32001;
constexpr int kLayerWindowCommand = 33259;
// Ten times the work may take this many times as long: linear with room for
// a busy machine, where the square took a hundred times.
constexpr double kMostGrowth = 15.0;
// The smaller size of a row is timed again until each of its steps has taken
// this many seconds in all (a step of a few milliseconds is mostly noise),
// but no more than so many times.
constexpr double kLeastTimedSeconds = 0.1;
constexpr int kMostRuns = 12;
// What the import of 3,000 layers must stay well under, in seconds.
constexpr double kImportLimitSeconds = 5.0;

// The main thread's CPU seconds.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// A drawing of `layers` layers (a table entry each) with one line on each.
std::string LayersDrawing(int layers) {
    std::ostringstream out;
    out << "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n";
    for (int i = 0; i < layers; ++i) out << "0\nLAYER\n2\nL" << i << "\n70\n0\n62\n" << 1 + i % 200 << "\n";
    out << "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < layers; ++i)
        out << "0\nLINE\n8\nL" << i << "\n10\n0\n20\n" << i % 100 << "\n30\n0\n11\n50\n21\n" << i % 100 + 0.5
            << "\n31\n0\n";
    out << "0\nENDSEC\n0\nEOF\n";
    return out.str();
}

// The gadget: adds layers by name, then takes them out from the last, as many
// as count.txt beside it says.
constexpr const char* kLayerLoopGadget = R"(
function main(folder)
    local f = io.open(folder .. "/count.txt", "r")
    local n = tonumber(f:read("*l"))
    f:close()
    local m = CadDocument().LayerManager
    for i = 1, n do m:GetLayerWithName("Gadget " .. i) end
    local out = io.open(folder .. "/peak.txt", "w")
    out:write(m.Count, "\n")
    out:close()
    for i = 1, n do
        local layer = m:GetNext(m:GetTailPosition())
        m:RemoveLayer(layer)
    end
    return true
end
)";

// The second gadget: selects the active layer's objects from its last to its
// first, a selection in another order than the layer's, as a script or a
// person's clicks make one.
constexpr const char* kSelectBackwardsScript = R"(
function main(folder)
    local doc = CadDocument()
    local layer = doc.LayerManager:GetActiveLayer()
    local selection = doc.Selection
    selection:Clear()
    local pos = layer:GetTailPosition()
    while pos do
        local object
        object, pos = layer:GetPrev(pos)
        selection:Add(object, true, true)
    end
    selection:GroupSelectionFinished()
    return true
end
)";

class ManyAtOnceOnDisplay : public ::testing::Test {
public:
    using Times = std::vector<double>;

    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            TP_SKIP_MISSING() << "driven on a real X server (the TapercutManyAtOnce entries run it under xvfb-run)";
        char pattern[] = "/tmp/tp-many-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        ASSERT_TRUE(tpRunningProgram::UseDataFolder(folder, {}));
        gadgetFolder = fs::path(GetGadgetsFolder()) / "Layers";
        fs::create_directories(gadgetFolder);
        std::ofstream(gadgetFolder / "Layer_Loop.lua") << kLayerLoopGadget;
        std::ofstream(gadgetFolder / "Select_Backwards.lua") << kSelectBackwardsScript;
        ASSERT_EQ(apRunStartupHook(apStartupStep::Gadgets, ""), apHookResult::Done);
        uiSetSavePathChooser([this](const std::string&) { return savePath; });
        uiSetFileChooser([this](unsigned, const char*) { return openPath; });
        program = std::make_unique<tpRunningProgram::Program>(QSize(1280, 720));
        ASSERT_TRUE(program->Ready());
        // The windows that follow the layers, open as a person keeps them.
        if (!(uiLayerManagementDialog::Instance() && uiLayerManagementDialog::Instance()->isVisible())) {
            ASSERT_TRUE(program->Run(kLayerWindowCommand));
        }
        ASSERT_NE(uiLayerManagementDialog::Instance(), nullptr);
        ASSERT_TRUE(uiLayerManagementDialog::Instance()->isVisible());
    }
    void TearDown() override {
        program.reset();
        uiSetSavePathChooser(nullptr);
        uiSetFileChooser(nullptr);
        std::error_code ec;
        if (!gadgetFolder.empty()) {
            fs::remove_all(gadgetFolder, ec);
            apRunStartupHook(apStartupStep::Gadgets, "");  // no gadgets for the next tests
        }
        ::unsetenv("XDG_DATA_HOME");
        SetProgramVersion(GetProgramVersion());
        if (!folder.empty()) fs::remove_all(folder, ec);
    }

    MainFrame* Frame() const { return program->frame.get(); }
    int Layers() const { return Doc()->GetCadLayerManager().GetCount(); }

    // A new job, the one before closed without a question.
    void NewJob() {
        if (Doc()) {
            Doc()->SetModifiedFlag(false);
            ASSERT_TRUE(program->Run(kClose));
        }
        ASSERT_TRUE(program->Run(kNew));
        QWidget* setup = Frame()->StartupToolbox()->GetCurrentForm();
        ASSERT_TRUE(setup && setup->isVisible()) << "File New shows the job setup";
        ASSERT_TRUE(tpRunningProgram::ClickButton(setup->findChild<QAbstractButton*>("1"))) << "the job setup's OK";
        Pump();
        ASSERT_NE(uiOpenDesignView(), nullptr);
    }
    std::string Drawing(int layers) {
        const fs::path path = folder / ("layers-" + std::to_string(layers) + ".dxf");
        if (!fs::exists(path)) std::ofstream(path, std::ios::binary) << LayersDrawing(layers);
        return path.string();
    }
    // File > Import Vectors of the drawing of `layers` layers; its seconds.
    double Import(int layers) {
        openPath = Drawing(layers);
        const int before = Layers();
        const double seconds = Timed([&] { EXPECT_TRUE(program->Run(kImport)); });
        EXPECT_EQ(Layers(), before + layers) << ::testing::PrintToString(program->boxes);
        return seconds;
    }
    // `count` lines on the active layer, all selected as Select All on Layer
    // selects them.
    void PlaceSelectedLines(int count) {
        vcCadLayer* layer = Doc()->GetCadLayerManager().GetActiveLayer();
        for (int i = 0; i < count; ++i) {
            auto contour = std::make_unique<vdContour>(0.001);
            contour->StartAt(gePoint3{static_cast<double>(i % 200), static_cast<double>(i / 200) * 0.5, 0});
            contour->LineTo(gePoint3{static_cast<double>(i % 200) + 0.8, static_cast<double>(i / 200) * 0.5, 0});
            layer->AddObject(new vcCadContour(std::move(contour)), true);
        }
        ASSERT_TRUE(program->Run(kSelectAllOnLayer));
        ASSERT_EQ(Doc()->GetSelection()->GetCount(), count);
    }
    template <class Step>
    double Timed(Step step) {
        const double start = ThreadSeconds();
        step();
        return ThreadSeconds() - start;
    }

    // ---- the roads, each from a new job; the seconds of the road alone ----
    double ImportRoad(int layers) {
        NewJob();
        return Import(layers);
    }
    double UndoRedoRoad(int layers) {
        NewJob();
        const int before = Layers();
        Import(layers);
        const double seconds = Timed([&] {
            EXPECT_TRUE(program->Run(kUndo));
            EXPECT_EQ(Layers(), before);
            EXPECT_TRUE(program->Run(kRedo));
        });
        EXPECT_EQ(Layers(), before + layers);
        return seconds;
    }
    double OpenJobRoad(int layers) {
        NewJob();
        Import(layers);
        const int saved = Layers();
        savePath = (folder / ("job-" + std::to_string(layers) + ".ktp")).string();
        EXPECT_TRUE(program->Run(kSaveAs));
        EXPECT_TRUE(program->Run(kClose));
        openPath = savePath;
        const double seconds = Timed([&] { EXPECT_TRUE(program->Run(kOpen)); });
        EXPECT_NE(Doc(), nullptr);
        if (Doc()) {
            EXPECT_EQ(Layers(), saved);
        }
        return seconds;
    }
    // A drawing opened with File > Open: its layers merged into the new job.
    double OpenDrawingRoad(int layers) {
        if (Doc()) {
            Doc()->SetModifiedFlag(false);
            EXPECT_TRUE(program->Run(kClose));
        }
        openPath = Drawing(layers);
        const double seconds = Timed([&] { EXPECT_TRUE(program->Run(kOpen)); });
        EXPECT_NE(Doc(), nullptr);
        if (Doc()) {
            EXPECT_GE(Layers(), layers);
        }
        // The job setup that follows an opened drawing, answered.
        if (QWidget* setup = Frame()->StartupToolbox()->GetCurrentForm(); setup && setup->isVisible())
            tpRunningProgram::ClickButton(setup->findChild<QAbstractButton*>("1"));
        return seconds;
    }
    double PasteRoad(int objects) {
        NewJob();
        PlaceSelectedLines(objects);
        EXPECT_TRUE(program->Run(kCopy));
        const int before = Doc()->GetCadLayerManager().GetObjectCount();
        const double seconds = Timed([&] { EXPECT_TRUE(program->Run(kPaste)); });
        EXPECT_EQ(Doc()->GetCadLayerManager().GetObjectCount(), before + objects);
        EXPECT_EQ(Doc()->GetSelection()->GetCount(), objects);
        return seconds;
    }
    // The Delete key in the design view, as a person deletes a selection.
    double DeleteRoad(int objects) {
        NewJob();
        PlaceSelectedLines(objects);
        QWidget* canvas = uiOpenDesignView()->Canvas();
        canvas->setFocus();
        const double seconds = Timed([&] {
            QTest::keyClick(canvas, Qt::Key_Delete);
            Pump();
        });
        EXPECT_EQ(Doc()->GetCadLayerManager().GetObjectCount(), 0);
        return seconds;
    }
    double GadgetRoad(int layers) {
        NewJob();
        std::ofstream(gadgetFolder / "count.txt") << layers << "\n";
        const int before = Layers();
        fs::remove(gadgetFolder / "peak.txt");
        const double seconds = Timed([&] { EXPECT_TRUE(program->Run(kFirstGadget)); });
        EXPECT_EQ(Layers(), before) << ::testing::PrintToString(program->boxes);
        int peak = 0;
        std::ifstream(gadgetFolder / "peak.txt") >> peak;
        EXPECT_EQ(peak, before + layers) << "the gadget ran";
        return seconds;
    }


    // ---- each object on a layer of its own ----
    // The drawing of `layers` layers, a line on each, imported into a new job.
    void ImportOneLinePerLayer(int layers) {
        NewJob();
        before = Doc()->GetCadLayerManager().GetObjectCount();
        Import(layers);
        ASSERT_EQ(Doc()->GetCadLayerManager().GetObjectCount(), before + layers);
    }
    // Edit > Select by Filter as a person uses it: "Open vectors" ticked, then
    // OK. The seconds until the dialog stood on screen.
    double SelectOpenVectorsByFilter() {
        bool answered = false;
        double opened = 0;
        QTimer person;
        person.setInterval(0);
        const double start = ThreadSeconds();
        QObject::connect(&person, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<uiGeometrySelectorDialog*>(QApplication::activeModalWidget());
            if (!dialog || answered) return;
            answered = true;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
            Pump();
            opened = ThreadSeconds() - start;
            ExpectRowsSharePictures(tpRunningProgram::Control<QListWidget>(dialog, 1190));
            auto* open = tpRunningProgram::Control<QAbstractButton>(dialog, 1945);
            ASSERT_TRUE(open && open->isVisible() && open->isEnabled());
            QTest::mouseClick(open, Qt::LeftButton, Qt::NoModifier, QPoint(8, open->height() / 2));
            Pump();
            EXPECT_TRUE(open->isChecked());
            ExpectShownWhole(tpRunningProgram::Control<QLabel>(dialog, 1958));
            EXPECT_TRUE(tpRunningProgram::Click(dialog, 1)) << "the dialog's OK";
        });
        person.start();
        EXPECT_TRUE(program->Run(kSelectByFilter));
        person.stop();
        EXPECT_TRUE(answered) << "the filter dialog opened";
        return opened;
    }
    // The layer rows of one state show one picture, not a picture each.
    static void ExpectRowsSharePictures(const QListWidget* rows) {
        ASSERT_NE(rows, nullptr);
        ASSERT_GE(rows->count(), 2);
        const QListWidgetItem* first = rows->item(0);
        const QListWidgetItem* last = rows->item(rows->count() - 1);
        ASSERT_EQ(first->data(Qt::UserRole), last->data(Qt::UserRole)) << "two rows of one state";
        EXPECT_FALSE(first->icon().isNull());
        EXPECT_EQ(first->icon().cacheKey(), last->icon().cacheKey()) << "one picture for both";
    }
    // A label that shows its whole text: wrapped within its width, not cut at
    // the dialog's edge.
    static void ExpectShownWhole(const QLabel* label) {
        ASSERT_NE(label, nullptr);
        const QString text = label->text();
        EXPECT_FALSE(text.isEmpty());
        const QRect room = label->contentsRect();
        const QRect needed = label->fontMetrics().boundingRect(room, Qt::TextWordWrap | int(label->alignment()), text);
        EXPECT_TRUE(label->wordWrap() || needed.height() <= label->fontMetrics().height()) << text.toStdString();
        EXPECT_LE(needed.width(), room.width()) << text.toStdString();
        EXPECT_LE(needed.height(), room.height()) << text.toStdString();
        EXPECT_TRUE(label->isVisible() && label->window()->rect().contains(QRect(label->mapTo(label->window(), QPoint(0, 0)), label->size())))
            << "the result line lies within its dialog";
    }
    void SelectEachLine(int layers) {
        SelectOpenVectorsByFilter();
        ASSERT_EQ(Doc()->GetSelection()->GetCount(), layers);
    }
    Times SelectByFilterRoad(int layers) {
        ImportOneLinePerLayer(layers);
        const double seconds = SelectOpenVectorsByFilter();
        EXPECT_EQ(Doc()->GetSelection()->GetCount(), layers);
        return {seconds};
    }
    // The step, then its undo, then its redo; the seconds of each. The step
    // takes the lines away, its undo brings them back.
    Times StepUndoRedo(int layers, const std::function<void()>& step) {
        const int layersBefore = Layers();
        const int objects = Doc()->GetCadLayerManager().GetObjectCount();
        const double stepped = Timed(step);
        EXPECT_EQ(Doc()->GetCadLayerManager().GetObjectCount(), objects - layers);
        const double undone = Timed([&] { EXPECT_TRUE(program->Run(kUndo)); });
        EXPECT_EQ(Doc()->GetCadLayerManager().GetObjectCount(), objects);
        const double redone = Timed([&] { EXPECT_TRUE(program->Run(kRedo)); });
        EXPECT_EQ(Doc()->GetCadLayerManager().GetObjectCount(), objects - layers);
        EXPECT_EQ(Layers(), layersBefore) << "the layers stay";
        return {stepped, undone, redone};
    }
    // Select by Filter, then Cut.
    Times CutRoad(int layers) {
        ImportOneLinePerLayer(layers);
        SelectEachLine(layers);
        return StepUndoRedo(layers, [&] { EXPECT_TRUE(program->Run(kCut)); });
    }
    // Lines on one layer selected from the last by the gadget, then the Delete
    // key: each removal looked for its object from the layer's first.
    Times DeleteInAnotherOrderRoad(int objects) {
        NewJob();
        PlaceSelectedLines(objects);
        EXPECT_TRUE(program->Run(kSelectBackwardsGadget));
        EXPECT_EQ(Doc()->GetSelection()->GetCount(), objects) << ::testing::PrintToString(program->boxes);
        EXPECT_EQ(Doc()->GetSelection()->GetHead(), Doc()->GetCadLayerManager().GetActiveLayer()->GetObjects().GetTail())
            << "selected from the last";
        QWidget* canvas = uiOpenDesignView()->Canvas();
        canvas->setFocus();
        return StepUndoRedo(objects, [&] {
            QTest::keyClick(canvas, Qt::Key_Delete);
            Pump();
        });
    }
    // Select by Filter, then the Delete key in the design view.
    Times DeleteOnLayersRoad(int layers) {
        ImportOneLinePerLayer(layers);
        SelectEachLine(layers);
        QWidget* canvas = uiOpenDesignView()->Canvas();
        canvas->setFocus();
        return StepUndoRedo(layers, [&] {
            QTest::keyClick(canvas, Qt::Key_Delete);
            Pump();
        });
    }

    int before = 0;
    fs::path folder, gadgetFolder;
    std::string savePath, openPath;
    std::unique_ptr<tpRunningProgram::Program> program;
};

using Times = ManyAtOnceOnDisplay::Times;

struct Road {
    const char* name;
    std::function<Times(ManyAtOnceOnDisplay&, int)> run;
    int small;  // the larger size is ten times this
    // What each of the road's times is of; none: its one time.
    std::vector<const char*> steps = {};
};

// A road that times one thing.
std::function<Times(ManyAtOnceOnDisplay&, int)> One(double (ManyAtOnceOnDisplay::*run)(int)) {
    return [run](ManyAtOnceOnDisplay& t, int size) { return Times{(t.*run)(size)}; };
}

// The gadget asks once whether it may run: asked and answered before any time
// is taken.
void TrustGadget(ManyAtOnceOnDisplay& t) { t.GadgetRoad(1); }
void TrustSelectBackwards(ManyAtOnceOnDisplay& t) { t.DeleteInAnotherOrderRoad(1); }

void ExpectLinear(ManyAtOnceOnDisplay& t, const Road& road) {
    SCOPED_TRACE(road.name);
    std::vector<const char*> steps = road.steps;
    if (steps.empty()) steps.push_back(road.name);
    const std::size_t n = steps.size();
    const auto timesOf = [&](int size) {
        Times times = road.run(t, size);
        EXPECT_EQ(times.size(), n) << "a time for each step";
        times.resize(n, 0.0);
        return times;
    };
    // The smaller size again and again until each step has taken enough time
    // that a busy machine's pauses are a small part of it; its mean.
    Times small(n, 0.0);
    int runs = 0;
    const auto shortest = [&] { return *std::min_element(small.begin(), small.end()); };
    while (runs < 2 || (shortest() < kLeastTimedSeconds && runs < kMostRuns)) {
        const Times once = timesOf(road.small);
        for (std::size_t i = 0; i < n; ++i) small[i] += once[i];
        ++runs;
    }
    for (double& s : small) s /= runs;
    // The larger once, again when a step is over, the better of each step.
    Times large = timesOf(10 * road.small);
    const auto over = [&] {
        for (std::size_t i = 0; i < n; ++i)
            if (large[i] > kMostGrowth * small[i]) return true;
        return false;
    };
    for (int again = 0; again < 2 && over(); ++again) {
        const Times more = timesOf(10 * road.small);
        for (std::size_t i = 0; i < n; ++i) large[i] = std::min(large[i], more[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        std::printf("[ many at once ] %-44s %6d: %7.3f s (%2d runs) %6d: %7.3f s  (x%.1f)\n", steps[i], road.small,
                    small[i], runs, 10 * road.small, large[i], large[i] / std::max(small[i], 1e-6));
        EXPECT_LE(large[i], kMostGrowth * small[i])
            << steps[i] << ": " << small[i] << " s, then " << large[i] << " s";
    }
}

// Layers, 3,000 and 30,000 (the larger catches what costs the square of the
// layers in one paint of the design view or one undo step): the drawing's
// import, its undo and redo, a drawing of them opened as a job.
TEST_F(ManyAtOnceOnDisplay, ImportingManyLayersTakesTimeGrowingWithTheirCount) {
    const Road roads[] = {
        {"import of vectors", One(&ManyAtOnceOnDisplay::ImportRoad), 3000},
        {"undo and redo of the import", One(&ManyAtOnceOnDisplay::UndoRedoRoad), 3000},
        {"opening a drawing (merged into a new job)", One(&ManyAtOnceOnDisplay::OpenDrawingRoad), 3000},
    };
    for (const Road& road : roads) ExpectLinear(*this, road);
}

// A saved job of many layers opened, and a gadget's loop adding and removing them.
TEST_F(ManyAtOnceOnDisplay, OpeningAJobOrAGadgetsLoopOfManyLayersTakesTimeGrowingWithTheirCount) {
    TrustGadget(*this);
    const Road roads[] = {
        {"opening a job", One(&ManyAtOnceOnDisplay::OpenJobRoad), 3000},
        {"a gadget adding and removing layers", One(&ManyAtOnceOnDisplay::GadgetRoad), 3000},
    };
    for (const Road& road : roads) ExpectLinear(*this, road);
}

// Objects: Paste and the selection deleted, in the layer's order and in
// another.
TEST_F(ManyAtOnceOnDisplay, EveryRoadOfManyObjectsTakesTimeGrowingWithTheirCount) {
    TrustSelectBackwards(*this);
    const Road roads[] = {
        {"paste", One(&ManyAtOnceOnDisplay::PasteRoad), 3000},
        {"deleting a selection", One(&ManyAtOnceOnDisplay::DeleteRoad), 3000},
        {"deleting a selection made from the last", &ManyAtOnceOnDisplay::DeleteInAnotherOrderRoad, 3000,
         {"deleting a selection made from the last", "its undo", "its redo"}},
    };
    for (const Road& road : roads) ExpectLinear(*this, road);
}

// Each line on a layer of its own, 6,000 and 60,000 of them: Edit > Select by
// Filter's dialog opening (a picture made for every layer row took 8 s at
// 60,000), then Cut (each object's layer looked up along the list: 8 s), with
// its undo and redo.
TEST_F(ManyAtOnceOnDisplay, SelectByFilterAndCutOfObjectsOnLayersOfTheirOwnTakeTimeGrowingWithTheirCount) {
    const Road roads[] = {
        {"opening Select by Filter", &ManyAtOnceOnDisplay::SelectByFilterRoad, 6000},
        {"cut", &ManyAtOnceOnDisplay::CutRoad, 6000, {"cut", "undo of the cut", "redo of the cut"}},
    };
    for (const Road& road : roads) ExpectLinear(*this, road);
}

// The same lines deleted with the Delete key, with its undo and redo.
TEST_F(ManyAtOnceOnDisplay, DeleteOfObjectsOnLayersOfTheirOwnTakesTimeGrowingWithTheirCount) {
    const Road road = {"delete", &ManyAtOnceOnDisplay::DeleteOnLayersRoad, 6000,
                       {"delete (a layer each)", "undo of the delete", "redo of the delete"}};
    ExpectLinear(*this, road);
}

// What a person waits for: 3,000 layers imported into an open job, windows and
// all, on the wall clock.
TEST_F(ManyAtOnceOnDisplay, ThreeThousandLayersImportWellUnderFiveSeconds) {
    NewJob();
    openPath = Drawing(3000);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(program->Run(kImport));
    const double seconds = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
    EXPECT_LT(seconds, kImportLimitSeconds);
    // The windows show them all.
    const int listed = static_cast<int>(ListedLayers(Doc()->GetCadLayerManager()).size());
    EXPECT_GE(listed, 3000);
    ASSERT_NE(uiLayerSelection::Instance(), nullptr);
    EXPECT_EQ(uiLayerSelection::Instance()->findChild<QComboBox*>("1399")->count(), listed);
    EXPECT_EQ(uiLayerManagementDialog::Instance()->List()->count(), listed);
}

// The layer window outlives the jobs: it lists the open job's layers, and none
// without a job. Left on none, it went on listing a closed job's layers.
TEST_F(ManyAtOnceOnDisplay, TheLayerWindowListsTheOpenJobsLayersAndNoneWithoutAJob) {
    QListWidget* rows = uiLayerManagementDialog::Instance()->List();
    auto listed = [] { return static_cast<int>(ListedLayers(Doc()->GetCadLayerManager()).size()); };
    ASSERT_NO_FATAL_FAILURE(NewJob());
    Import(30);
    EXPECT_EQ(rows->count(), listed());
    savePath = (folder / "thirty.ktp").string();
    ASSERT_TRUE(program->Run(kSaveAs));
    ASSERT_TRUE(program->Run(kClose));
    EXPECT_EQ(rows->count(), 0);
    ASSERT_NO_FATAL_FAILURE(NewJob());
    EXPECT_EQ(rows->count(), listed());
    EXPECT_FALSE(Doc()->IsModified());
    Doc()->SetModifiedFlag(false);
    ASSERT_TRUE(program->Run(kClose));
    openPath = savePath;
    ASSERT_TRUE(program->Run(kOpen));
    ASSERT_NE(Doc(), nullptr);
    EXPECT_EQ(rows->count(), listed());
    EXPECT_GT(rows->count(), 30);
    EXPECT_FALSE(Doc()->IsModified());
}

}  // namespace

}  // namespace unity_tpManyAtOnceOnDisplayTest
