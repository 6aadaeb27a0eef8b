// The envelope distortion dialog's model on a real document: what the dialog
// shows for each mode and selection, a distortion of vectors (guides staying
// in the drawing) and of a component with a guide, the editing state, making a
// distortion permanent, each change one undo step with the layers' bytes back.
#include <gtest/gtest.h>

#include <cmath>

#include "CorvaneModelManager.h"
#include "cmDistortedInstanceNode.h"
#include "cmInstanceNode.h"
#include "cmMeshModel.h"
#include "rlfDrawableRelief.h"
#include "rsStringTable.h"
#include "vcEnvelopeDistorter.h"
#include "vcEnvelopeDistortionModel.h"
#include "vcHandleEditTool.h"
#include "vcSelectToolTestSupport.h"
#include "vdContour.h"

namespace unity_vcEnvelopeDistortionModelTest {

namespace {

class EnvelopeDistortionTest : public vcSelectToolTestSupport::SelectToolTest {
protected:
    void SetUp() override {
        SelectToolTest::SetUp();
        vcRegisterHandleTools();
    }
    vcCadLayer& Layer() { return *doc->GetCadLayerManager().GetActiveLayer(); }
    vcCadObject* Add(std::unique_ptr<vdContour> c) {
        auto* o = new vcCadContour(std::move(c));
        Layer().AddObject(o, true);
        Sel().Add(o, true, false);
        return o;
    }
    vcCadObject* Square(double x, double y) { return Add(vcTest::Rectangle(x, y, 10, 10)); }
    vcCadObject* Line(gePoint2 a, gePoint2 b) {
        auto c = std::make_unique<vdContour>(0.001);
        c->AppendLine(a, b);
        return Add(std::move(c));
    }
    std::vector<vcCadObject*> Objects() {
        std::vector<vcCadObject*> v;
        Layer().GetObjects().ForEach([&](vcCadObject* o) { v.push_back(o); });
        return v;
    }
    bool OnLayer(const vcCadObject* o) { return Layer().GetObjects().Find(const_cast<vcCadObject*>(o)) != nullptr; }
    int UndoCount() { return doc->GetUndoManager()->GetUndoCount(); }
    // One new undo entry, and undo gives the layers' stored bytes back.
    template <class Apply>
    void ExpectOneUndoStep(Apply apply) {
        const auto before = dcTest::DocumentLayerBytes(*doc);
        const int undo = UndoCount();
        ASSERT_TRUE(apply());
        EXPECT_EQ(UndoCount(), undo + 1);
        EXPECT_NE(dcTest::DocumentLayerBytes(*doc), before);
        ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
        EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), before);
        ASSERT_TRUE(doc->GetUndoManager()->RedoLastState(doc.get()));
    }
    static std::string Info(std::initializer_list<unsigned> ids) {
        std::string text;
        for (unsigned id : ids) text += (text.empty() ? "" : "\r\n") + rsGetString(id);
        return text;
    }
};

}  // namespace

TEST_F(EnvelopeDistortionTest, TheDialogJudgesTheSelectionForEachMode) {
    struct Case {
        const char* name;
        int mode;
        int squares;     // closed vectors, selected first
        int lines;       // open vectors, selected last
        bool suitable;
        std::string info;
    };
    const Case cases[] = {
        {"nothing selected", 0, 0, 0, false, Info({545})},
        {"box around vectors", 0, 2, 1, true, Info({546})},
        {"one guide", 1, 2, 1, true, Info({546, 844})},
        {"last selected is closed", 1, 2, 0, false, Info({545, 845})},
        {"a guide alone", 1, 0, 1, false, Info({545, 845})},
        {"two guides", 2, 1, 2, true, Info({546, 842, 844})},
        {"two vectors only in mode 2", 2, 0, 2, false, Info({545, 843, 844})},
        {"second-last is closed", 2, 2, 1, false, Info({545, 843, 844})},
    };
    ASSERT_NE(Info({545}), Info({546}));
    uiDistortComponentModel model;
    model.OnInitDialog();
    EXPECT_TRUE(doc->IsSelectToolActive(1));
    EXPECT_TRUE(model.GetStates().selectEnvelopeChecked);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Sel().Clear();
        for (int i = 0; i < k.squares; ++i) Square(20.0 * i, 0);
        for (int i = 0; i < k.lines; ++i) Line({0, 20.0 + 5 * i}, {30, 25.0 + 5 * i});
        model.SetDistortMode(k.mode);
        const uiDistortControlStates& s = model.GetStates();
        EXPECT_TRUE(s.modesEnabled);
        EXPECT_FALSE(s.envelopeEnabled);
        EXPECT_EQ(s.distortEnabled, k.suitable);
        EXPECT_EQ(s.suitablePicture, k.suitable ? 1 : 0);
        EXPECT_EQ(s.unsuitablePicture, k.suitable ? 0 : 1);
        EXPECT_EQ(s.info, k.info);
    }
    model.SetDistortMode(3);
    EXPECT_EQ(model.GetDistortMode(), 2);
}

TEST_F(EnvelopeDistortionTest, OneGuideStaysAndTheRestIsDistortedInOneUndoStep) {
    vcCadObject* a = Square(0, 0);
    vcCadObject* b = Square(20, 0);
    vcCadObject* guide = Line({0, 30}, {40, 40});
    uiDistortComponentModel model;
    model.OnInitDialog();
    model.SetDistortMode(1);
    ExpectOneUndoStep([&] { return model.ApplyDistortion(); });
    // After redo: the guide and the distorter on the layer; the squares gone.
    const std::vector<vcCadObject*> objects = Objects();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0], guide);
    auto* distorter = dynamic_cast<vcContourEnvelopeDistorter*>(objects[1]);
    ASSERT_NE(distorter, nullptr);
    ASSERT_NE(distorter->GetDistortable(), nullptr);
    // The envelope follows the guide: it starts at the guide's start.
    vcCorners corners{};
    const vdContour* envelope = distorter->GetEnvelope(corners);
    ASSERT_NE(envelope, nullptr);
    EXPECT_EQ(envelope->StartPoint2D(), (gePoint2{0, 30}));
    (void)a;
    (void)b;

    // Select the distorter alone: the editing state.
    Sel().Clear();
    Sel().Add(distorter, true, false);
    const uiDistortControlStates& s = model.GetStates();
    EXPECT_FALSE(s.modesEnabled);
    EXPECT_FALSE(s.distortEnabled);
    EXPECT_TRUE(s.envelopeEnabled);
    EXPECT_EQ(s.info, " ");
    EXPECT_FALSE(model.ApplyDistortion());
    model.EditEnvelopeNodes();
    EXPECT_TRUE(doc->IsHandleEditToolActive());
    EXPECT_TRUE(s.editNodesChecked && !s.selectEnvelopeChecked);
    // Made permanent: plain vectors instead of the distorter, in one step.
    ExpectOneUndoStep([&] { return model.FinishDistortion(); });
    EXPECT_TRUE(doc->IsSelectToolActive(1));
    for (vcCadObject* o : Objects()) EXPECT_EQ(dynamic_cast<vcEnvelopeDistorter*>(o), nullptr);
    EXPECT_EQ(Objects().size(), 3u);
}

TEST_F(EnvelopeDistortionTest, ADistortionLeavesTheDistorterSelectedForNodeEditing) {
    Square(0, 0);
    uiDistortComponentModel model;
    model.OnInitDialog();
    ASSERT_TRUE(model.ApplyDistortion());
    EXPECT_TRUE(doc->IsHandleEditToolActive());
    ASSERT_EQ(Sel().GetCount(), 1);
    EXPECT_NE(dynamic_cast<vcContourEnvelopeDistorter*>(Sel().GetHead()), nullptr);
    EXPECT_TRUE(model.GetStates().envelopeEnabled);
    EXPECT_TRUE(model.GetStates().editNodesChecked);
    // The box of the square is the envelope.
    vcCorners corners{};
    const geBox2 box = static_cast<vcEnvelopeDistorter*>(Sel().GetHead())->GetEnvelope(corners)->BoundingBox2D();
    EXPECT_NEAR(box.MinX, 0, 1e-9);
    EXPECT_NEAR(box.MaxX, 10, 1e-9);
}

TEST_F(EnvelopeDistortionTest, InModeTwoAnOpenVectorBeforeAClosedLastOneIsDistortedNotLeftBehind) {
    // The last selected is closed, so there is no guide at all: the open vector
    // before it goes into the distorter with the rest, not back to the drawing.
    Square(0, 0);
    vcCadObject* open = Line({0, 30}, {40, 40});
    Square(20, 0);
    uiDistortComponentModel model;
    model.SetDistortMode(2);
    ASSERT_TRUE(model.ApplyDistortion());
    EXPECT_FALSE(OnLayer(open));
    ASSERT_EQ(Objects().size(), 1u);
    EXPECT_NE(dynamic_cast<vcContourEnvelopeDistorter*>(Objects().front()), nullptr);
}

TEST_F(EnvelopeDistortionTest, TheDialogsDrawCallbackIsListedOnlyWhileItLives) {
    const int before = doc->GetDrawDocEventCount();
    {
        uiDistortComponentModel model;
        EXPECT_EQ(doc->GetDrawDocEventCount(), before + 1);
        Square(0, 0);
        EXPECT_TRUE(model.GetStates().distortEnabled);
    }
    EXPECT_EQ(doc->GetDrawDocEventCount(), before);
    // Nobody listens any more: changing the selection reaches no dead model.
    Sel().Clear();
}

TEST_F(EnvelopeDistortionTest, WhatCannotBeDistortedChangesNothing) {
    uiDistortComponentModel model;
    const int undo = UndoCount();
    EXPECT_FALSE(model.ApplyDistortion());  // nothing selected
    EXPECT_FALSE(model.FinishDistortion());  // no distorter selected
    Square(0, 0);
    EXPECT_FALSE(model.FinishDistortion());
    EXPECT_EQ(UndoCount(), undo);
    EXPECT_EQ(Objects().size(), 1u);
}

TEST_F(EnvelopeDistortionTest, AComponentWithOneCurveIsBentAlongTheCurveWhichStays) {
    CorvaneModelManager& manager = *doc->GetModelManager();
    ASSERT_TRUE(manager.CreateWorkingModel(50000, false, false));
    // A flat 10 x 10 component at (25, 25) with its face selected.
    const rlfDrawableRelief* w = manager.GetExistingWorkingModel();
    cmMeshModel field(w->GetColumns(), w->GetRows(), w->GetSizeX(), w->GetSizeY());
    field.SetOrigin(w->GetOriginX(), w->GetOriginY(), w->GetOriginZ());
    field.FillAndInvalidate(cmNoDataHeight);
    for (std::int32_t r = 0; r < field.GetRows(); ++r)
        for (std::int32_t c = 0; c < field.GetColumns(); ++c) {
            const double cx = field.GetOriginX() + (c + 0.5) * field.GetCellX();
            const double cy = field.GetOriginY() + (r + 0.5) * field.GetCellY();
            if (std::abs(cx - 25) <= 5 && std::abs(cy - 25) <= 5) field.SetHeight(c, r, 1.0f);
        }
    cmInstanceNode* node = manager.AddComponent(field, 2, true, "part", 0, utUuid{}, true, false);
    ASSERT_NE(node, nullptr);
    vcCadObject* face = Layer().FindObjectDeep(node->GetAssociatedPreviewId());
    ASSERT_NE(face, nullptr);
    Sel().Clear();
    Sel().Add(face, true, false);
    vcCadObject* curve = Line({10, 40}, {50, 45});
    uiDistortComponentModel model;
    model.OnInitDialog();
    model.SetDistortMode(1);
    EXPECT_TRUE(model.GetStates().distortEnabled) << model.GetStates().info;
    const int undo = UndoCount();
    ASSERT_TRUE(model.ApplyDistortion());
    EXPECT_EQ(UndoCount(), undo + 1);
    EXPECT_TRUE(OnLayer(curve));
    // The new face is a component distorter whose envelope starts on the curve.
    ASSERT_EQ(Sel().GetCount(), 1);
    auto* bent = dynamic_cast<vcComponentEnvelopeDistorter*>(Sel().GetHead());
    ASSERT_NE(bent, nullptr);
    vcCorners corners{};
    const vdContour* envelope = bent->GetEnvelope(corners);
    ASSERT_NE(envelope, nullptr);
    EXPECT_EQ(envelope->StartPoint2D(), (gePoint2{10, 40}));
    EXPECT_TRUE(doc->IsHandleEditToolActive());
    int distorted = 0;
    for (const auto& child : manager.GetRoot().GetChildren())
        distorted += dynamic_cast<cmDistortedInstanceNode*>(child.get()) != nullptr;
    EXPECT_EQ(distorted, 1);
    // The face alone is the editing state; finishing makes the bend permanent.
    EXPECT_TRUE(model.GetStates().envelopeEnabled);
    const int finished = UndoCount();
    ASSERT_TRUE(model.FinishDistortion());
    EXPECT_EQ(UndoCount(), finished + 1);
    ASSERT_EQ(manager.GetRoot().GetChildren().size(), 1u);
    EXPECT_EQ(dynamic_cast<cmDistortedInstanceNode*>(manager.GetRoot().GetChild(0)), nullptr);
    Layer().GetObjects().ForEach(
        [](vcCadObject* o) { EXPECT_EQ(dynamic_cast<vcComponentEnvelopeDistorter*>(o), nullptr); });
    ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
    // One step back: the component as it was, the curve untouched.
    ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
    ASSERT_EQ(manager.GetRoot().GetChildren().size(), 1u);
    EXPECT_EQ(manager.GetRoot().GetChild(0)->GetId(), node->GetId());
    EXPECT_TRUE(OnLayer(curve));
}

}  // namespace unity_vcEnvelopeDistortionModelTest
