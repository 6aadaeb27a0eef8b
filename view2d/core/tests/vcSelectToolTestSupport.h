#pragma once
// A document with a few rectangles on its active layer and a 400 x 300 design
// view showing the 100 x 50 material, the select tool current: the fixture of
// the selection tool's gesture tests. Gestures go through vcDesignView's
// routing, as the window would send them.
#include <gtest/gtest.h>

#include <memory>

#include "../../../design/tests/vcDistortTestSupport.h"
#include "../../../document/tests/dcDocumentTestSupport.h"
#include "dcClipboard.h"
#include "mcMaterialBlock.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcDesignView.h"
#include "vcSelectTool.h"
#include "vcViewShell.h"
#include "vcViewWindow.h"

namespace vcSelectToolTestSupport {

using V = vcDesignView;

// Public: the undo table's cases drive it from lambdas.
class SelectToolTest : public dcTest::DocumentTest {
public:
    void SetUp() override {
        dcTest::DocumentTest::SetUp();
        vcRegisterSelectTool();
        vcSetViewShell(&shell);
        vcSetKeyStateHook([this](unsigned key) { return (key == 0x12 && alt) || (key == 0x11 && ctrl); });
        GetAppMaterialBlock().Box = geBox3(gePoint3(0, 0, 0), gePoint3(100, 50, 10));
        doc = std::make_unique<CorvaneCadDoc>();
        view.SetDocument(doc.get());
        view.OnSize(400, 300, true);
        view.SetOrigin({-10, -10});
        view.SetScale(4.0);  // 4 pixels a unit: the pick tolerance is 1 unit
    }
    void TearDown() override {
        view.SetDocument(nullptr);
        doc.reset();
        vcSetKeyStateHook({});
        vcSetViewShell(nullptr);
        dcTest::DocumentTest::TearDown();
    }

    vcSelectTool& Tool() { return *dynamic_cast<vcSelectTool*>(doc->GetActiveTool()); }
    vcSelectionList& Sel() { return *doc->GetSelection(); }
    vcCadContour* AddRect(double x, double y, double w, double h) {
        auto* c = new vcCadContour(vcTest::Rectangle(x, y, w, h));
        doc->GetCadLayerManager().GetActiveLayer()->AddObject(c, true);
        return c;
    }
    vcPixel Px(const gePoint2& w) const { return view.WorldToScreen(w); }
    void Press(const gePoint2& w, unsigned flags = 0) { view.OnLButtonDown(V::kLeftButton | flags, Px(w)); }
    void Move(const gePoint2& w, unsigned flags = 0) { view.OnMouseMove(V::kLeftButton | flags, Px(w)); }
    void Release(const gePoint2& w, unsigned flags = 0) { view.OnLButtonUp(flags, Px(w)); }
    void Click(const gePoint2& w, unsigned flags = 0) {
        Press(w, flags);
        Release(w, flags);
    }
    void Drag(const gePoint2& from, const gePoint2& to, unsigned flags = 0) {
        Press(from, flags);
        Move({(from.x + to.x) / 2, (from.y + to.y) / 2}, flags);
        Move(to, flags);
        Release(to, flags);
    }

    dcMemoryClipboard clipboard;
    dcScopedClipboard installedClipboard{clipboard};
    vcRecordingWindow window;
    vcDesignView view{&window};
    vcRecordingViewShell shell;
    std::unique_ptr<CorvaneCadDoc> doc;
    bool alt = false, ctrl = false;
};

}  // namespace vcSelectToolTestSupport
