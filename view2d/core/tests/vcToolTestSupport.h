#pragma once
// A fixture for the drawing tools' tests: a new document with every view tool
// registered, a 400 x 300 design view at 10 pixels a unit (the pick distance is
// 0.4), snapping to geometry off so gestures land where they are made, and the
// recording view shell installed.
#include <gtest/gtest.h>

#include "../../../document/tests/dcDocumentTestSupport.h"
#include "mcMaterialBlock.h"
#include "vcDesignView.h"
#include "vcSnapManager.h"
#include "vcViewShell.h"
#include "vcViewTools.h"
#include "vcViewWindow.h"

namespace vcToolTestSupport {

class ToolViewTest : public dcTest::DocumentTest {
protected:
    void SetUp() override {
        dcTest::DocumentTest::SetUp();
        vcSnapManager::ResetForTests();
        vcSnapManager::Get().Settings().snapGeometry = false;
        vcSnapManager::Get().Settings().snapConstraints = false;
        GetAppMaterialBlock().Box = geBox3(gePoint3(0, 0, 0), gePoint3(100, 50, 10));
        vcSetViewShell(&shell);
        doc.OnNewDocument();
        doc.AttachView(&view);
        view.SetDocument(&doc);
        view.OnSize(400, 300, true);
        view.SetScale(10.0);
        view.SetOrigin({0, 0});
    }
    void TearDown() override {
        view.SetDocument(nullptr);
        doc.DetachView(&view);
        vcSetViewShell(nullptr);
        vcSnapManager::ResetForTests();
        dcTest::DocumentTest::TearDown();
    }
    void Drag(vcPixel from, vcPixel to, unsigned keys = 0) {
        view.OnLButtonDown(vcDesignView::kLeftButton | keys, from);
        view.OnMouseMove(vcDesignView::kLeftButton | keys, {(from.x + to.x) / 2, (from.y + to.y) / 2});
        view.OnMouseMove(vcDesignView::kLeftButton | keys, to);
        view.OnLButtonUp(keys, to);
    }
    void Click(vcPixel at) {
        view.OnMouseMove(0, at);
        view.OnLButtonDown(vcDesignView::kLeftButton, at);
        view.OnLButtonUp(0, at);
    }
    int Objects() { return doc.GetCadLayerManager().GetObjectCount(); }
    int UndoCount() { return doc.GetUndoManager()->GetUndoCount(); }
    gePoint2 W(vcPixel p) { return view.ScreenToWorld(p); }
    vcCadObject* LastObject() {
        const vcCadObjectList& objects = doc.GetCadLayerManager().GetActiveLayer()->GetObjects();
        return objects.IsEmpty() ? nullptr : objects.GetTail();
    }

    // The document makes its tools when constructed: register them first.
    struct Registration {
        Registration() { vcRegisterViewTools(); }
    } registration_;
    vcRecordingViewShell shell;
    CorvaneCadDoc doc;
    vcRecordingWindow window;
    vcDesignView view{&window};
};

}  // namespace vcToolTestSupport
