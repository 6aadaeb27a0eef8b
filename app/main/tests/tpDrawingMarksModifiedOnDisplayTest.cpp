// Drawn work is never thrown away without a question, on a real X server
// (the TapercutMarksModified entries run this suite under xvfb-run): every tool of
// the drawing toolbox's Create Vectors and Edit Vectors groups, and every
// command of the Edit, Design and Model menus that changes the drawing, used as
// a person uses it on a new or just saved job, leaves the job modified, and
// File Close then asks "Save changes to ...?". File Exit asks the same question
// through the same host.
//
// The tools and commands are enumerated from the running program: one that has
// no row here, and is not on the list of those that change nothing (or that
// the table does not drive yet, each with its reason), fails.
#include "CorvaneApp.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "CorvaneTaskPanel.h"
#include "MainFrame.h"
#include "apDocumentForms.h"
#include "apFrameRules.h"
#include "apResourceCatalogue.h"
#include "apStartupHooks.h"
#include "mcToolpathManager.h"
#include "rlfDrawableRelief.h"
#include "rsStringTable.h"
#include "tpFlatComponent.h"
#include "tpRunningProgram.h"
#include "tpTestRun.h"
#include "tpToolpathSteps.h"
#include "txtBlock.h"
#include "uiAppCommands.h"
#include "uiCommandRouter.h"
#include "uiFitVectorsForm.h"
#include "uiPlateProductionDialog.h"
#include "uiDocumentWindows.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcGuideLine.h"
#include "vcQtCadView.h"
#include "vcSelectionList.h"
#include "vdContour.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <stdlib.h>

namespace unity_tpDrawingMarksModifiedOnDisplayTest {

namespace {

namespace fs = std::filesystem;
using tpRunningProgram::Doc;
using tpRunningProgram::Pump;

constexpr int kNew = 57600, kOpen = 57601, kClose = 57602, kSaveAs = 57604, kExit = 57665;
constexpr int kApply = 1, kFormClose = 2;
constexpr int kCreateVectors = 132, kEditVectors = 133;

// What a row starts from, placed on a new job which is then saved, so that
// only the row's own change can mark it.
enum class Start {
    Empty,       // nothing drawn
    TwoSquares,  // two overlapping closed squares, both selected
    OneSquare,   // one closed square, selected
    Unselected,  // two overlapping squares, nothing selected
    OpenLines,   // two open lines whose ends nearly meet, both selected
    Group,       // the two squares grouped, the group selected
    Text,        // a text written with the text tool, selected
    TextAndCurve,
    OpenLine,     // one open line, selected
    GroupUndone,  // the two squares grouped, and the grouping undone
    Copied,       // two squares, selected and copied
    Bitmap,       // a picture imported with File Import Bitmap, selected
    Guide,        // a guide line dragged out of the top ruler
    Components,   // two flat components of the 3D model, both faces selected
    ComponentAndLine,  // a component's face and a line across it, selected
    Simulated,   // a profile round a square calculated and cut into the simulated material
};

class DrawingMarksModifiedOnDisplay : public ::testing::Test {
public:
    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            TP_SKIP_MISSING() << "driven on a real X server (the TapercutMarksModified entries run it under xvfb-run)";
        char pattern[] = "/tmp/tp-marks-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        uiSetSavePathChooser([this](const std::string&) { return savePath; });
        uiSetFileChooser([this](unsigned, const char*) { return openPath; });
        // The shipped tool database, for the toolpath forms' tool pickers.
        program = tpToolpathSteps::StartWithShippedTools(folder, QSize(1280, 720));
        ASSERT_TRUE(program);
        // The first row starts with File New of its own.
        ASSERT_TRUE(program->Run(kClose));
        ASSERT_EQ(Doc(), nullptr);
    }
    void TearDown() override {
        program.reset();
        uiSetSavePathChooser(nullptr);
        uiSetFileChooser(nullptr);
        tpToolpathSteps::LeaveDataFolder();
        if (!folder.empty()) fs::remove_all(folder);
    }

    MainFrame* Frame() const { return program->frame.get(); }
    QWidget* DrawingForm() const { return Frame()->DrawingToolbox()->GetCurrentForm(); }
    QWidget* EditForm() const { return Frame()->GetFormToolbox()->GetCurrentForm(); }
    QWidget* ToolpathForm() const { return Frame()->ToolpathToolbox()->GetCurrentForm(); }
    QWidget* AnyForm() const { return DrawingForm() ? DrawingForm() : EditForm(); }
    vcQtCadView* View() const { return uiOpenDesignView(); }
    QPoint Pixel(const gePoint2& world) const {
        const vcPixel p = View()->WorldToScreen(world);
        return {p.x, p.y};
    }
    void Drag(const gePoint2& from, const gePoint2& to) {
        tpRunningProgram::DragOn(View()->Canvas(), Pixel(from), Pixel(to));
    }
    void ClickAt(const gePoint2& at) { tpRunningProgram::ClickOn(View()->Canvas(), Pixel(at)); }
    int Objects() const { return Doc()->GetCadLayerManager().GetActiveLayer()->GetObjects().GetCount(); }
    long Questions() const {
        return std::count_if(program->boxes.begin(), program->boxes.end(),
                             [](const std::string& text) { return text.rfind("Save changes to ", 0) == 0; });
    }

    vcCadObject* Place(std::initializer_list<gePoint2> points, bool closed) {
        return tpRunningProgram::PlaceContour(points, closed);
    }
    // A flat component of the 3D model over the box, its face (on the active layer).
    vcCadObject* PlaceComponent(const char* name, double x0, double y0, double x1, double y1) {
        CorvaneModelManager* models = Doc()->GetModelManager();
        if (!models || !(models->GetExistingWorkingModel() || models->CreateWorkingModel(50000, false, false)))
            return nullptr;
        cmInstanceNode* node = tpTesting::AddFlatComponent(*models, name, x0, y0, x1, y1);
        return node ? Doc()->GetCadLayerManager().GetActiveLayer()->FindObjectDeep(node->GetAssociatedPreviewId())
                    : nullptr;
    }
    void Select(std::initializer_list<vcCadObject*> objects) {
        Doc()->GetSelection()->Clear();
        for (vcCadObject* o : objects) Doc()->GetSelection()->Add(o, true, false);
        Doc()->Refresh2DView(true);
    }

    // File New with the job setup's OK, the start placed, and the job saved.
    void NewJob(Start start, int row) {
        ASSERT_TRUE(program->Run(kNew));
        QWidget* setup = Frame()->StartupToolbox()->GetCurrentForm();
        ASSERT_TRUE(setup && setup->isVisible()) << "File New shows the job setup";
        ASSERT_TRUE(tpRunningProgram::ClickButton(setup->findChild<QAbstractButton*>("1"))) << "the job setup's OK";
        Pump();
        ASSERT_NE(View(), nullptr);
        View()->View().ZoomToBox(geBox2({-10, -10}, {210, 160}), 0.02, true);
        Pump();
        switch (start) {
            case Start::Empty: break;
            case Start::TwoSquares:
            case Start::Unselected:
            case Start::Group:
            case Start::GroupUndone:
            case Start::Copied: {
                vcCadObject* a = Place({{20, 20}, {80, 20}, {80, 80}, {20, 80}}, true);
                vcCadObject* b = Place({{50, 50}, {110, 50}, {110, 110}, {50, 110}}, true);
                if (start != Start::Unselected) Select({a, b});
                if (start == Start::Group || start == Start::GroupUndone) {
                    ASSERT_TRUE(program->Run(33078));
                }
                if (start == Start::GroupUndone) {
                    ASSERT_TRUE(program->Run(57643));
                }
                if (start == Start::Copied) {
                    ASSERT_TRUE(program->Run(57634));
                }
                break;
            }
            case Start::Bitmap: {
                // A dark square on white, 100 dots an inch, written by Qt.
                QImage picture(120, 80, QImage::Format_RGB32);
                picture.fill(Qt::white);
                for (int y = 20; y < 60; ++y)
                    for (int x = 30; x < 90; ++x) picture.setPixel(x, y, qRgb(0, 0, 0));
                picture.setDotsPerMeterX(3937), picture.setDotsPerMeterY(3937);
                openPath = (folder / "picture.png").string();
                ASSERT_TRUE(picture.save(QString::fromStdString(openPath)));
                ASSERT_TRUE(program->Run(33125));
                vcCadLayer* pictures = Doc()->GetCadLayerManager().GetBitmapLayer();
                ASSERT_TRUE(pictures && pictures->GetObjects().GetCount() == 1) << ::testing::PrintToString(program->boxes);
                View()->View().ZoomToBox(pictures->GetObjects().GetHead()->GetBoundingBox(), 0.2, true);
                Pump();
                break;
            }
            case Start::Guide: {
                // Pressed on the top ruler above the point, dragged down into the canvas.
                QWidget* ruler = View()->Ruler(true);
                const QPoint to = Pixel({100, 60});
                QPoint from = ruler->mapFromGlobal(View()->Canvas()->mapToGlobal(QPoint(to.x(), 0)));
                from.setY(ruler->height() / 2);
                QTest::mousePress(ruler, Qt::LeftButton, Qt::NoModifier, from);
                QWidget* canvas = View()->Canvas();
                for (int k = 1; k <= 8; ++k)
                    tpRunningProgram::SendMouse(canvas, QEvent::MouseMove, QPoint(to.x(), to.y() * k / 8), Qt::NoButton,
                                                Qt::LeftButton);
                tpRunningProgram::SendMouse(canvas, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
                Pump();
                ASSERT_EQ(Doc()->GetGuideLineManager()->GetCount(), 1) << "the guide dragged out";
                break;
            }
            case Start::Components:
            case Start::ComponentAndLine: {
                vcCadObject* a = PlaceComponent("a", 20, 20, 60, 60);
                vcCadObject* b = start == Start::Components ? PlaceComponent("b", 80, 20, 120, 60)
                                                            : Place({{40, 0}, {40, 100}}, false);
                ASSERT_TRUE(a && b);
                Select({a, b});
                break;
            }
            case Start::Simulated: {
                // The profile's form with a tool picked from the database, and
                // the preview's Preview All Toolpaths cutting it into the material.
                Select({Place({{20, 20}, {80, 20}, {80, 80}, {20, 80}}, true)});
                ASSERT_NO_FATAL_FAILURE(tpToolpathSteps::ProfileOfSelection(*program));
                ASSERT_EQ(GetToolpathManager().GetCount(), 1) << ::testing::PrintToString(program->boxes);
                ASSERT_TRUE(program->Run(32913));
                Pump(30);
                QWidget* preview = ToolpathForm();
                ASSERT_TRUE(preview && preview->isVisible()) << "the preview panel";
                ASSERT_TRUE(tpRunningProgram::Click(preview, 1029));
                Pump(30);
                const rlfDrawableRelief* material = Doc()->GetModelManager()->GetSimulationModel();
                ASSERT_NE(material, nullptr);
                EXPECT_LT(material->GetHeightAt(20, 50), material->GetHeightAt(50, 50)) << "the square's edge is cut";
                ASSERT_TRUE(tpRunningProgram::Click(ToolpathForm(), kFormClose));
                break;
            }
            case Start::OpenLine: Select({Place({{20, 40}, {80, 40}, {80, 90}}, false)}); break;
            case Start::OneSquare: Select({Place({{20, 20}, {80, 20}, {80, 80}, {20, 80}}, true)}); break;
            case Start::OpenLines:
                Select({Place({{20, 40}, {80, 40}, {80, 90}}, false), Place({{81, 91}, {140, 91}, {140, 130}}, false)});
                break;
            case Start::Text:
            case Start::TextAndCurve: {
                vcCadObject* curve = start == Start::TextAndCurve ? Place({{20, 30}, {180, 30}}, false) : nullptr;
                ASSERT_TRUE(program->Run(32831));
                ASSERT_TRUE(tpRunningProgram::Type(DrawingForm(), 1000, "TP"));
                ASSERT_TRUE(tpRunningProgram::Type(DrawingForm(), 1074, "30"));
                ClickAt({60, 80});
                ASSERT_TRUE(tpRunningProgram::Click(DrawingForm(), kFormClose));
                ASSERT_GE(Objects(), curve ? 2 : 1) << "the text";
                vcCadObject* text = Doc()->GetCadLayerManager().GetActiveLayer()->GetObjects().GetTail();
                if (curve) Select({text, curve}); else Select({text});
                break;
            }
        }
        savePath = (folder / ("row-" + std::to_string(row) + ".crv")).string();
        if (start != Start::Empty) {
            ASSERT_TRUE(program->Run(kSaveAs));
            ASSERT_TRUE(fs::exists(savePath)) << ::testing::PrintToString(program->boxes);
        }
        ASSERT_FALSE(Doc()->IsModified()) << "the row starts from a saved job";
    }

    // File Close asks; the question answered No, as a person throws the job away.
    void CloseAsks() {
        const long before = Questions();
        const std::string question = "Save changes to " + Doc()->GetTitle() + "?";
        program->answers = {QMessageBox::No, QMessageBox::Ok};
        program->Run(kClose);
        program->answers = {};
        ASSERT_EQ(Questions(), before + 1) << ::testing::PrintToString(program->boxes);
        EXPECT_EQ(program->boxes.back(), question);
        EXPECT_EQ(Doc(), nullptr) << "No closes the job";
    }

    struct Row {
        int command;
        Start start;
        std::function<void(DrawingMarksModifiedOnDisplay&)> use;  // after the command is run
    };
    // A new job from the row's start, the command run and used, the job
    // modified, and Close asks.
    void RunRow(const Row& row, int n) {
        ASSERT_NO_FATAL_FAILURE(NewJob(row.start, n));
        const int before = Objects();
        ASSERT_TRUE(program->Run(row.command));
        // Some forms mark the job as they open (the move, size and shape forms
        // among them): saved again, as a person may with the form still open,
        // the row sees what the form's own change marks.
        const auto forms = apDocumentFormRows();
        const bool marksOnShow = std::any_of(forms.begin(), forms.end(), [&](const apDocumentFormRow& form) {
            return form.command == row.command && form.marksModified;
        });
        if (marksOnShow) {
            ASSERT_TRUE(program->Run(kSaveAs));
            ASSERT_FALSE(Doc()->IsModified()) << ::testing::PrintToString(program->boxes);
        }
        if (row.use) {
            ASSERT_NO_FATAL_FAILURE(row.use(*this));
        }
        Pump();
        EXPECT_TRUE(Doc()->IsModified()) << "objects " << before << " -> " << Objects() << ", "
                                         << ::testing::PrintToString(program->boxes);
        ASSERT_NO_FATAL_FAILURE(CloseAsks());
    }
    // Every row, each on a job of its own; the number of rows.
    template <class Rows>
    int RunRows(const Rows& rows) {
        int n = 0;
        for (const Row& row : rows) {
            SCOPED_TRACE("command " + std::to_string(row.command));
            RunRow(row, ++n);
            TakeDown();
        }
        return n;
    }
    template <class Rows>
    static std::set<int> Commands(const Rows& rows) {
        std::set<int> ids;
        for (const Row& row : rows) ids.insert(row.command);
        return ids;
    }
    // The rows of the tools of one group of the drawing toolbox (kCreateVectors
    // or kEditVectors), and every tool of the group has its row.
    void RunToolboxGroup(int group);
    // What a failed row left is taken down for the next one; not a step of the test.
    void TakeDown() {
        if (!Doc()) return;
        for (CorvaneAppToolbox* box : {Frame()->DrawingToolbox(), Frame()->GetFormToolbox()})
            if (box) box->RemoveAllForms();
        Doc()->SetModifiedFlag(false);
        uiGetCommandRouter().Execute(kClose);
        Pump();
    }

    fs::path folder;
    std::string savePath, openPath;
    std::unique_ptr<tpRunningProgram::Program> program;
};


}  // namespace

// The commands of the drawing toolbox's group (Create Vectors, Edit Vectors)
// as the program shows them.
static std::vector<int> ToolboxCommands(MainFrame& frame, int groupId) {
    std::vector<int> ids;
    CorvaneTaskPanel* panel = frame.DrawingToolbox()->GetTaskPanel();
    for (const auto& group : panel->Groups())
        if (group->GetID() == groupId)
            for (const auto& item : group->Items())
                if (item->id > 0 && !item->IsControl()) ids.push_back(item->id);
    return ids;
}

// The group of the drawing toolbox whose page offers the command, as the
// program builds its pages; 0 for none.
static int ToolboxGroupOf(int command) {
    for (const apPageEntry& page : apDrawingPages())
        if (std::count(page.commands.begin(), page.commands.end(), command)) return page.group;
    return 0;
}

// The two groups' tables run apart, each well within its entry's time limit.
TEST_F(DrawingMarksModifiedOnDisplay, EveryToolOfTheCreateVectorsGroupMarksTheJobAndCloseAsks) {
    RunToolboxGroup(kCreateVectors);
}

TEST_F(DrawingMarksModifiedOnDisplay, EveryToolOfTheEditVectorsGroupMarksTheJobAndCloseAsks) {
    RunToolboxGroup(kEditVectors);
}

void DrawingMarksModifiedOnDisplay::RunToolboxGroup(int group) {
    using T = DrawingMarksModifiedOnDisplay;
    using Row = T::Row;
    using Use = std::function<void(T&)>;
    const auto drag = [](gePoint2 a, gePoint2 b) -> Use { return [a, b](T& t) { t.Drag(a, b); }; };
    // A click on `a` (as a person picks what to work on), then a drag from it.
    const auto pickAndDrag = [](gePoint2 a, gePoint2 b) -> Use {
        return [a, b](T& t) { t.ClickAt(a), t.Drag(a, b); };
    };
    // Three clicks on the canvas, with Escape after them when `finish`.
    const auto clicks = [](bool finish) -> Use {
        return [finish](T& t) {
            t.ClickAt({30, 30}), t.ClickAt({120, 30}), t.ClickAt({75, 70});
            if (finish) QTest::keyClick(t.View()->Canvas(), Qt::Key_Escape);
            Pump();
        };
    };
    // The form's field typed, when one is named, then its Apply clicked.
    const auto apply = [](int field = 0, const char* text = "") -> Use {
        return [field, text](T& t) {
            if (field) {
                ASSERT_TRUE(tpRunningProgram::Type(t.AnyForm(), field, text));
            }
            ASSERT_TRUE(tpRunningProgram::Click(t.AnyForm(), kApply));
        };
    };
    const Row rows[] = {
        {32787, Start::Empty, drag({40, 40}, {90, 80})},      // circle
        {32829, Start::Empty, drag({40, 40}, {90, 80})},      // ellipse
        {32827, Start::Empty, drag({40, 40}, {90, 80})},      // rectangle
        {32828, Start::Empty, drag({40, 40}, {90, 80})},      // polygon
        {33155, Start::Empty, drag({40, 40}, {90, 80})},      // star
        {32826, Start::Empty, clicks(true)},   // smooth polyline
        {32830, Start::Empty, clicks(false)},  // arc: start, end, bulge
        {32848, Start::Empty, clicks(true)},   // polyline
        {32831, Start::Empty,
         [](T& t) {
             ASSERT_TRUE(tpRunningProgram::Type(t.DrawingForm(), 1000, "TP"));
             t.ClickAt({60, 80});
         }},                                        // text
        {33055, Start::Text, apply()},              // text layout
        {33077, Start::Text, nullptr},              // convert to curves
        {33134, Start::TextAndCurve, apply()},      // wrap text
        // select: the square picked, picked again for its handles, and dragged
        {32923, Start::OneSquare, [](T& t) { t.ClickAt({20, 50}), t.ClickAt({20, 50}), t.Drag({20, 50}, {40, 60}); }},
        {33142, Start::OneSquare, pickAndDrag({20, 50}, {40, 60})},  // transform
        {32924, Start::OneSquare, pickAndDrag({20, 20}, {10, 5})},   // node editing: a corner dragged
        {33161, Start::Unselected, [](T& t) { t.ClickAt({20, 20}); }},  // fillet: a corner clicked
        {33252, Start::Unselected, [](T& t) { t.ClickAt({80, 65}); }},  // trim: a span inside the other square
        {33172, Start::TwoSquares, apply()},                            // nesting
        {33078, Start::TwoSquares, nullptr},        // group
        {33370, Start::Group, nullptr},             // ungroup
        {32925, Start::OneSquare, apply(1096, "5")},
        {32926, Start::OneSquare, apply(1096, "30")},
        {32927, Start::OneSquare, apply(1107, "30")},  // rotate by 30 degrees
        {32928, Start::OneSquare, [](T& t) { ASSERT_TRUE(tpRunningProgram::Click(t.AnyForm(), 1110)); }},
        {33133, Start::OneSquare, apply()},          // block copy
        {33144, Start::TwoSquares, apply()},         // copy along vectors
        {32867, Start::OneSquare, apply()},          // offset
        {32861, Start::TwoSquares, nullptr},         // weld
        {32862, Start::TwoSquares, nullptr},         // subtract
        {32863, Start::TwoSquares, nullptr},         // intersect
        {33221, Start::OneSquare, apply()},          // curve fit
        {32994, Start::OpenLines, apply(1014, "2")},  // join, within 2 mm
        {33091, Start::OpenLines, nullptr},          // join with a line
        {33092, Start::OpenLines, nullptr},          // join with a curve
        {33093, Start::OpenLines, nullptr},          // join by moving ends
        {33265, Start::OneSquare, apply()},          // distort: the square in its box envelope
        // edit text: a click on the second letter's left half widens the gap
        // before it; the letters found along the text's middle as a person finds
        // them, by the pointer's shape
        {33058, Start::Text,
         [](T& t) {
             auto* block = dynamic_cast<txtBlock*>(Doc()->GetSelection()->GetHead());
             ASSERT_NE(block, nullptr);
             const geBox2 box = block->GetBoundingBox();
             std::vector<gePoint2> gap;  // over the second letter's left half
             const txtChar* first = nullptr;
             for (int k = 1; k < 40; ++k) {
                 const gePoint2 at(box.MinX + (box.MaxX - box.MinX) * k / 40, (box.MinY + box.MaxY) / 2);
                 txtKernTarget target;
                 if (!block->FindKernTarget(at, &target) || target.kind != txtKernTarget::kCharacter) continue;
                 if (!first) first = target.character;
                 if (target.character != first && target.leftHalf) gap.push_back(at);
             }
             ASSERT_FALSE(gap.empty()) << "no second letter in the text";
             t.ClickAt(gap[gap.size() / 2]);
         }},
        // plate production: two lines typed into the table, Produce, Close
        {33130, Start::OneSquare,
         [](T& t) {
             uiPlateProductionDialog* dialog = uiPlateProductionDialog::Instance();
             ASSERT_TRUE(dialog && dialog->isVisible());
             auto* table = tpRunningProgram::Control<QPlainTextEdit>(dialog, 1005);
             ASSERT_TRUE(table && tpRunningProgram::BringIntoSight(table));
             QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->viewport()->rect().center());
             QTest::keyClicks(table, QStringLiteral("Ann"));
             QTest::keyClick(table, Qt::Key_Return);
             QTest::keyClicks(table, QStringLiteral("Bo"));
             Pump();
             ASSERT_TRUE(tpRunningProgram::Click(dialog, 1));
             ASSERT_TRUE(dialog->Model().Produced()) << ::testing::PrintToString(t.program->boxes);
             ASSERT_TRUE(tpRunningProgram::Click(dialog, 2));
         }},
        // fit vectors: the picture picked, the dark traced (threshold mode), and
        // Trace once the form has settled on it
        {33126, Start::Bitmap,
         [](T& t) {
             auto* form = dynamic_cast<uiFitVectorsForm*>(t.DrawingForm());
             ASSERT_NE(form, nullptr);
             form->SetSettleInterval(0);  // a second's wait for the selection to rest, made none
             const geBox2 box = Doc()->GetCadLayerManager().GetBitmapLayer()->GetObjects().GetHead()->GetBoundingBox();
             t.ClickAt({box.MinX - (box.MaxX - box.MinX) / 10, box.MinY});  // nothing picked
             t.ClickAt({(box.MinX + box.MaxX) / 2, (box.MinY + box.MaxY) / 2});
             ASSERT_TRUE(tpRunningProgram::Click(form, 1002));
             const int before = t.Objects();
             ASSERT_TRUE(tpRunningProgram::Click(form, 1));
             EXPECT_GT(t.Objects(), before) << "the traced square";
         }},
    };
    // Tools that change nothing in the drawing by themselves.
    const std::map<int, const char*> changeNothing = {
        {33127, "Measure only measures"},
    };
    std::vector<Row> mine;
    for (const Row& row : rows) {
        const int of = ToolboxGroupOf(row.command);
        EXPECT_TRUE(of == kCreateVectors || of == kEditVectors) << "row " << row.command << " is of group " << of;
        if (of == group) mine.push_back(row);
    }
    const int n = RunRows(mine);

    // The toolbox as a new job shows it: every tool has its row.
    ASSERT_NO_FATAL_FAILURE(NewJob(Start::Empty, n + 1));
    std::set<int> covered = Commands(mine);
    const std::vector<int> tools = ToolboxCommands(*Frame(), group);
    EXPECT_TRUE(std::count(tools.begin(), tools.end(), group == kCreateVectors ? 32787 : 32923)) << "the group is found";
    for (int id : tools) EXPECT_TRUE(covered.count(id) || changeNothing.count(id)) << "tool " << id << " has no row";
}

// The commands of the Edit, Design and Model menus that change the drawing;
// those the toolbox also offers have their rows above.
TEST_F(DrawingMarksModifiedOnDisplay, EveryDrawingCommandOfTheEditDesignAndModelMenusMarksTheJobAndCloseAsks) {
    const Row rows[] = {
        {57643, Start::Group, nullptr},        // undo
        {57644, Start::GroupUndone, nullptr},  // redo
        {57635, Start::TwoSquares, nullptr},   // cut
        {57637, Start::Copied, nullptr},       // paste
        {33061, Start::TwoSquares, nullptr},   // delete
        {32948, Start::TwoSquares, nullptr},   // centre both
        {33101, Start::TwoSquares, nullptr},   // centre in X
        {33102, Start::TwoSquares, nullptr},   // centre in Y
        {32949, Start::TwoSquares, nullptr},   // align centres
        {32950, Start::TwoSquares, nullptr},   // align left
        {32945, Start::TwoSquares, nullptr},   // align right
        {32946, Start::TwoSquares, nullptr},   // align top
        {32947, Start::TwoSquares, nullptr},   // align bottom
        {32953, Start::TwoSquares, nullptr},   // align centres in X
        {32954, Start::TwoSquares, nullptr},   // align centres in Y
        {33096, Start::OpenLine, nullptr},     // close with a line
        {33095, Start::OpenLine, nullptr},     // close with a curve
        {33097, Start::OpenLine, nullptr},     // close by moving ends
        {33160, Start::Guide, nullptr},        // delete guides
        {33355, Start::Components, nullptr},   // vector boundary of components
        {33341, Start::ComponentAndLine, nullptr},  // split a component with a vector
        {33332, Start::Components, nullptr},   // merge components
        {33247, Start::Simulated,
         [](DrawingMarksModifiedOnDisplay&) {
             EXPECT_EQ(Doc()->GetModelManager()->GetRoot().GetChildren().size(), 1u) << "the component made";
         }},  // component from the simulated material
    };
    const std::map<int, const char*> changeNothing = {
        {57634, "Copy fills the clipboard"},
        {33141, "Select All on Layer only selects"},
        {33362, "Select by Filter only selects"},
        {33251, "Options are the program's, not the job's"},
        {33159, "Show Guides shows or hides them"},
        {33246, "Export Model Picture writes another file"},
        {33385, "Model Volume only tells"},
    };
    const int n = RunRows(rows);

    // The menus as the program has them: every command has its row, or the
    // toolbox's table has it.
    ASSERT_NO_FATAL_FAILURE(NewJob(Start::Empty, n + 1));
    std::set<int> covered = Commands(rows);
    for (int group : {kCreateVectors, kEditVectors})
        for (int id : ToolboxCommands(*Frame(), group)) covered.insert(id);
    std::set<int> menuCommands;
    const apMenu* menu = apFindMenu(129);
    ASSERT_NE(menu, nullptr);
    for (std::size_t p = 0; p < menu->count; ++p) {
        const std::string caption = menu->popups[p].caption;
        if (caption == "&Edit" || caption == "&Design" || caption == "&Model")
            tpRunningProgram::CollectMenuCommands(menu->popups[p], menuCommands, true);
    }
    EXPECT_TRUE(menuCommands.count(57643) && menuCommands.count(32948) && menuCommands.count(33332))
        << "the three menus are found";
    for (int id : menuCommands)
        EXPECT_TRUE(covered.count(id) || changeNothing.count(id)) << "command " << id << " has no row";
}

// A saved job opened again with File Open is unmodified, stays so while a
// person only looks at it and picks things, and File Close closes it without a
// question: whatever the job holds that the open rebuilds (text, guides,
// components, a picture, a calculated toolpath and its simulated material).
TEST_F(DrawingMarksModifiedOnDisplay, AJobJustOpenedIsNotModifiedAndCloseDoesNotAsk) {
    const Start starts[] = {Start::OneSquare, Start::Group, Start::Text, Start::Guide,
                            Start::Components, Start::Bitmap, Start::Simulated};
    int n = 0;
    for (Start start : starts) {
        SCOPED_TRACE("start " + std::to_string(static_cast<int>(start)));
        ASSERT_NO_FATAL_FAILURE(NewJob(start, ++n));
        const long before = Questions();
        ASSERT_TRUE(program->Run(kClose));
        ASSERT_EQ(Doc(), nullptr);
        openPath = savePath;
        ASSERT_TRUE(program->Run(kOpen));
        Pump(30);
        ASSERT_NE(Doc(), nullptr) << ::testing::PrintToString(program->boxes);
        EXPECT_FALSE(Doc()->IsModified()) << "just opened";
        ClickAt({20, 50});
        ClickAt({150, 140});
        Pump();
        EXPECT_FALSE(Doc()->IsModified()) << "after picking";
        program->answers = {QMessageBox::Cancel};
        program->Run(kClose);
        program->answers = {};
        EXPECT_EQ(Questions(), before) << ::testing::PrintToString(program->boxes);
        TakeDown();
    }
}

// A guide moved or locked in its properties dialog marks the job: guide edits
// record no undo, so only the guides' own telling marks it. The dialog is
// reached as a person reaches it, with a right-click on the guide dragged out
// of the ruler, and driven while it is shown.
TEST_F(DrawingMarksModifiedOnDisplay, AGuideMovedOrLockedInItsPropertiesDialogMarksTheJobAndCloseAsks) {
    using T = DrawingMarksModifiedOnDisplay;
    struct Case {
        const char* what;
        std::function<void(T&, QDialog&)> use;  // in the dialog, before its Close
        std::function<void(const vcGuideLine&)> check;
    };
    const Case cases[] = {
        {"moved",
         [](T&, QDialog& dialog) {
             ASSERT_TRUE(tpRunningProgram::Type(&dialog, 1531, "40"));
             ASSERT_TRUE(tpRunningProgram::Click(&dialog, 1139));
         },
         [](const vcGuideLine& guide) {
             const gePoint2 p = guide.GetPoint();
             EXPECT_TRUE(p.x == 40 || p.y == 40) << p.x << ", " << p.y;
         }},
        {"locked",
         [](T&, QDialog& dialog) {
             // Clicked on its box, as a person ticks it.
             auto* locked = tpRunningProgram::Control<QCheckBox>(&dialog, 1000);
             ASSERT_TRUE(locked && !locked->isChecked() && locked->isEnabled() &&
                         tpRunningProgram::BringIntoSight(locked));
             QStyleOptionButton option;
             option.initFrom(locked);
             const QRect box = locked->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, locked);
             QTest::mouseClick(locked, Qt::LeftButton, Qt::NoModifier, box.center());
             Pump();
             EXPECT_TRUE(locked->isChecked());
         },
         [](const vcGuideLine& guide) { EXPECT_TRUE(guide.IsLocked()); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(NewJob(Start::Guide, ++n));
        // The dialog is modal: it is driven from the event loop its exec runs.
        bool shown = false;
        QTimer driver;
        driver.setInterval(5);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (shown || !dialog || !dialog->isVisible() || qobject_cast<QMessageBox*>(dialog)) return;
            if (dialog->objectName() != QStringLiteral("476")) {
                ADD_FAILURE() << "dialog " << dialog->objectName().toStdString() << " instead of the guide's";
                dialog->reject();
                return;
            }
            shown = true;
            c.use(*this, *dialog);
            tpRunningProgram::Click(dialog, kFormClose);
        });
        driver.start();
        const QPoint on = Pixel({100, 60});
        QWidget* canvas = View()->Canvas();
        tpRunningProgram::SendMouse(canvas, QEvent::MouseMove, on, Qt::NoButton, Qt::NoButton);
        tpRunningProgram::SendMouse(canvas, QEvent::MouseButtonPress, on, Qt::RightButton, Qt::RightButton);
        tpRunningProgram::SendMouse(canvas, QEvent::MouseButtonRelease, on, Qt::RightButton, Qt::NoButton);
        Pump();
        driver.stop();
        ASSERT_TRUE(shown) << "a right-click on the guide shows its properties";
        ASSERT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog closed";
        ASSERT_EQ(Doc()->GetGuideLineManager()->GetCount(), 1);
        c.check(*Doc()->GetGuideLineManager()->GetGuide(0));
        EXPECT_TRUE(Doc()->IsModified());
        EXPECT_NO_FATAL_FAILURE(CloseAsks());  // the other case still runs
        TakeDown();
    }
}

// Exit asks the same question through the same document host as Close; Cancel
// keeps the program and the drawing.
TEST_F(DrawingMarksModifiedOnDisplay, ExitAsksAboutADrawnCircleAndCancelKeepsIt) {
    ASSERT_NO_FATAL_FAILURE(NewJob(Start::Empty, 1));
    ASSERT_TRUE(program->Run(32787));
    Drag({40, 40}, {90, 80});
    ASSERT_EQ(Objects(), 1);
    ASSERT_TRUE(Doc()->IsModified());
    program->answers = {QMessageBox::Cancel};
    program->Run(kExit);
    program->answers = {};
    ASSERT_EQ(Questions(), 1) << ::testing::PrintToString(program->boxes);
    EXPECT_EQ(program->boxes.back(), "Save changes to " + Doc()->GetTitle() + "?");
    EXPECT_TRUE(Frame()->isVisible()) << "Cancel keeps the program";
    ASSERT_NE(Doc(), nullptr);
    EXPECT_EQ(Objects(), 1);
    ASSERT_NO_FATAL_FAILURE(CloseAsks());
}

}  // namespace unity_tpDrawingMarksModifiedOnDisplayTest
