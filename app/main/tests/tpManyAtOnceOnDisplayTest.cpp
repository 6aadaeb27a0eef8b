// Many layers or objects changed at once, through the running program on a real
// X server (the TapercutManyAtOnce entries run this suite under xvfb-run): every
// road that adds or removes many at once costs time growing with their count,
// with the job's windows open (the layer bar, the layer window, the toolpath
// list, the selection's size, the 3D view). Each was told of every layer or
// object one at a time and rebuilt itself over all of them each time: a
// drawing of 3,000 layers kept the program busy for six minutes.
//
// One row per road, each at two sizes ten times apart (3,000 and 30,000 layers
// or objects): the larger may take at most about fifteen times the smaller. The times are the main thread's CPU
// time (the X server's drawing is another process), the smaller size's the
// better of two runs, the larger run again once when over. Imports also bound
// the wall clock: 3,000 layers well under 5 s.
#include "CorvaneApp.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "apStartupHooks.h"
#include "tpRunningProgram.h"
#include "tpTestRun.h"
#include "uiAppCommands.h"
#include "uiDocumentWindows.h"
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
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <stdlib.h>

namespace unity_tpManyAtOnceOnDisplayTest {

namespace {

namespace fs = std::filesystem;
using tpRunningProgram::Doc;
using tpRunningProgram::Pump;

constexpr int kNew = 57600, kOpen = 57601, kClose = 57602, kSaveAs = 57604, kImport = 32849;
constexpr int kCopy = 57634, kPaste = 57637, kUndo = 57643, kRedo = 57644, kSelectAllOnLayer = 33141;
constexpr int kFirstGadget = 32000;
constexpr int kLayerWindowCommand = 33259;
// Ten times the work may take this many times as long: linear with room for
// a busy machine, where the square took a hundred times.
constexpr double kMostGrowth = 15.0;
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

class ManyAtOnceOnDisplay : public ::testing::Test {
public:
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

    fs::path folder, gadgetFolder;
    std::string savePath, openPath;
    std::unique_ptr<tpRunningProgram::Program> program;
};

struct Road {
    const char* name;
    double (ManyAtOnceOnDisplay::*run)(int);
    int small;  // the larger size is ten times this
};

// The gadget asks once whether it may run: asked and answered before any time
// is taken.
void TrustGadget(ManyAtOnceOnDisplay& t) { t.GadgetRoad(1); }

void ExpectLinear(ManyAtOnceOnDisplay& t, const Road& road) {
    SCOPED_TRACE(road.name);
    const double small = std::min((t.*road.run)(road.small), (t.*road.run)(road.small));
    double large = (t.*road.run)(10 * road.small);
    if (large > kMostGrowth * small) large = std::min(large, (t.*road.run)(10 * road.small));
    std::printf("[ many at once ] %-44s %6d: %7.3f s  %6d: %7.3f s  (x%.1f)\n", road.name, road.small, small,
                10 * road.small, large, large / std::max(small, 1e-6));
    EXPECT_LE(large, kMostGrowth * small) << road.name << ": " << small << " s, then " << large << " s";
}

// Layers, 3,000 and 30,000 (the larger catches what costs the square of the
// layers in one paint of the design view or one undo step): the drawing's
// import, its undo and redo, a drawing of them opened as a job.
TEST_F(ManyAtOnceOnDisplay, ImportingManyLayersTakesTimeGrowingWithTheirCount) {
    const Road roads[] = {
        {"import of vectors", &ManyAtOnceOnDisplay::ImportRoad, 3000},
        {"undo and redo of the import", &ManyAtOnceOnDisplay::UndoRedoRoad, 3000},
        {"opening a drawing (merged into a new job)", &ManyAtOnceOnDisplay::OpenDrawingRoad, 3000},
    };
    for (const Road& road : roads) ExpectLinear(*this, road);
}

// A saved job of many layers opened, and a gadget's loop adding and removing them.
TEST_F(ManyAtOnceOnDisplay, OpeningAJobOrAGadgetsLoopOfManyLayersTakesTimeGrowingWithTheirCount) {
    TrustGadget(*this);
    const Road roads[] = {
        {"opening a job", &ManyAtOnceOnDisplay::OpenJobRoad, 3000},
        {"a gadget adding and removing layers", &ManyAtOnceOnDisplay::GadgetRoad, 3000},
    };
    for (const Road& road : roads) ExpectLinear(*this, road);
}

// Objects: Paste and the selection deleted.
TEST_F(ManyAtOnceOnDisplay, EveryRoadOfManyObjectsTakesTimeGrowingWithTheirCount) {
    const Road roads[] = {
        {"paste", &ManyAtOnceOnDisplay::PasteRoad, 3000},
        {"deleting a selection", &ManyAtOnceOnDisplay::DeleteRoad, 3000},
    };
    for (const Road& road : roads) ExpectLinear(*this, road);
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
