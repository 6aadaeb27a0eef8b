// The document's component commands run by command id in the running program,
// offscreen: their messages come up as the program's message boxes, with the
// buttons their types ask for.
#include "CorvaneApp.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "MainFrame.h"
#include "cmGroupNode.h"
#include "cmInstanceNode.h"
#include "cmMeshModel.h"
#include "rlfDrawableRelief.h"
#include "rsStringTable.h"
#include "uiCommandRouter.h"
#include "uiDocumentWindows.h"
#include "umVectorUndoRedoState.h"
#include "vcCadContour.h"
#include "tpFlatComponent.h"
#include "vcCadLayer.h"
#include "../../../design/tests/vcDesignTestSupport.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace unity_uiModelCommandsTest {

namespace {

// One box as it came up: its text, the buttons it offered.
struct ShownBox {
    std::string text;
    QMessageBox::StandardButtons buttons;
};

// Notes every message box and presses `answer` (OK when the box has no such
// button). The offscreen platform makes no 3D view, and the box saying so is
// left out.
class BoxWatcher {
public:
    BoxWatcher() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            const std::string text = box->text().toStdString();
            if (text.rfind("Create3dView", 0) != 0) shown.push_back({text, box->standardButtons()});
            QAbstractButton* b = box->button(answer);
            (b ? b : box->button(QMessageBox::Ok))->click();
        });
        timer_.start();
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const ShownBox& b : shown) texts.push_back(b.text);
        return texts;
    }
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    std::vector<ShownBox> shown;

private:
    QTimer timer_;
};

class ModelCommands : public ::testing::Test {
protected:
    void SetUp() override {
        frame = std::make_unique<MainFrame>();
        CorvaneApp::Get()->SetMainWindow(frame.get());
        InstallCommandRouter(*frame);
        ASSERT_TRUE(uiInstallDocumentHost());
        Run(57600);
        frame->StartupToolbox()->RemoveAllForms();
        ASSERT_NE(Doc(), nullptr);
        manager = Doc()->GetModelManager();
        ASSERT_TRUE(manager->CreateWorkingModel(50000, false, false));
        layer = Doc()->GetCadLayerManager().GetActiveLayer();
        boxes.shown.clear();
    }
    void TearDown() override {
        uiRemoveDocumentHost();
        UninstallCommandRouter();
        CorvaneApp::Get()->SetMainWindow(nullptr);
        frame.reset();
    }
    void Run(int command) {
        uiGetCommandRouter().Execute(command);
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }
    CorvaneCadDoc* Doc() const { return uiGetCadDocumentHost()->GetDocument(); }
    // A flat component over the box (x0, y0)-(x1, y1) of the material, its face
    // on the active layer.
    vcCadObject* AddComponent(const std::string& name, double x0, double y0, double x1, double y1) {
        cmInstanceNode* node = tpTesting::AddFlatComponent(*manager, name, x0, y0, x1, y1);
        return node ? layer->FindObjectDeep(node->GetAssociatedPreviewId()) : nullptr;
    }
    vcCadContour* AddVector(std::unique_ptr<vdContour> contour) {
        auto* object = new vcCadContour(std::move(contour));
        EXPECT_TRUE(layer->AddObject(object, true));
        return object;
    }
    void Select(std::initializer_list<vcCadObject*> objects) {
        Doc()->ClearSelection();
        for (vcCadObject* o : objects) Doc()->GetSelection()->Add(o, true, false);
    }
    std::vector<std::string> ComponentNames() const {
        std::vector<std::string> names;
        for (const auto& child : manager->GetRoot().GetChildren()) names.push_back(child->GetName());
        return names;
    }

    std::unique_ptr<MainFrame> frame;
    CorvaneModelManager* manager = nullptr;
    vcCadLayer* layer = nullptr;
    BoxWatcher boxes;
};

}  // namespace

TEST_F(ModelCommands, SplitFromTheCommandMapMakesPartsAAndBOrSaysWhatItNeeds) {
    vcCadObject* face = AddComponent("panel", 10, 10, 40, 30);
    ASSERT_NE(face, nullptr);
    auto line = std::make_unique<vdContour>(0.001);
    line->AppendLine(gePoint2(25, 0), gePoint2(25, 50));
    vcCadContour* divider = AddVector(std::move(line));

    Select({face});
    Run(33341);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, rsGetString(868));
    EXPECT_EQ(boxes.shown[0].buttons, QMessageBox::Ok);
    EXPECT_EQ(ComponentNames(), std::vector<std::string>{"panel"});

    Select({face, divider});
    Run(33341);
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(ComponentNames(), (std::vector<std::string>{"panel - A", "panel - B"}));
}

// The vector drawn last is the user's last step: a split that divides nothing
// says so and leaves that step where it was.
TEST_F(ModelCommands, AFailedSplitKeepsTheUsersLastStep) {
    vcCadObject* face = AddComponent("panel", 10, 10, 40, 30);
    vcCadContour* beside = AddVector(vcTest::Square(60, 10, 10));
    Doc()->AddUndoState(std::make_unique<umVectorCreateState>(302, beside));
    const int undo = Doc()->GetUndoManager()->GetUndoCount();
    Select({face, beside});
    Run(33341);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{rsGetString(CorvaneModelManager::kMsgSplitDividesNothing)});
    EXPECT_EQ(Doc()->GetUndoManager()->GetUndoCount(), undo);
    EXPECT_NE(layer->GetObjects().Find(beside), nullptr);
    EXPECT_EQ(ComponentNames(), std::vector<std::string>{"panel"});
}

// A group asks before it is converted, with OK and Cancel; Cancel leaves it.
TEST_F(ModelCommands, SplittingAGroupAsksWithOkAndCancel) {
    vcCadObject* a = AddComponent("a", 10, 10, 24, 30);
    vcCadObject* b = AddComponent("b", 26, 10, 40, 30);
    Select({a, b});
    ASSERT_NE(manager->GroupSelection(800), nullptr);
    const std::vector<std::string> before = ComponentNames();
    vcCadObject* groupFace = layer->FindObjectDeep(manager->GetRoot().GetChild(0)->GetAssociatedPreviewId());
    auto line = std::make_unique<vdContour>(0.001);
    line->AppendLine(gePoint2(25, 0), gePoint2(25, 50));
    vcCadContour* divider = AddVector(std::move(line));
    const int undo = Doc()->GetUndoManager()->GetUndoCount();
    Select({groupFace, divider});
    boxes.shown.clear();
    boxes.answer = QMessageBox::Cancel;
    Run(33341);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, rsGetString(CorvaneModelManager::kMsgConvertComponent));
    EXPECT_EQ(boxes.shown[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(ComponentNames(), before);
    EXPECT_EQ(Doc()->GetUndoManager()->GetUndoCount(), undo);
}

TEST_F(ModelCommands, MergeFromTheCommandMapReplacesTheSelectedComponents) {
    vcCadObject* a = AddComponent("a", 10, 10, 24, 30);
    vcCadObject* b = AddComponent("b", 30, 10, 40, 30);
    Select({a, b});
    Run(33332);
    EXPECT_EQ(ComponentNames(), std::vector<std::string>{"a" + rsGetString(800)});
    EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace unity_uiModelCommandsTest
