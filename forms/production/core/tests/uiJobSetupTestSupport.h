#pragma once
// A real design document with a recording window seam, and a recorder for the
// job setup forms' host, shared by the job setup and material setup tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../../../design/tests/vcDesignTestSupport.h"
#include "../../../../document/tests/dcDocumentTestSupport.h"
#include "mcToolpathPosData.h"
#include "uiJobSetupHost.h"
#include "vcCadContour.h"
#include "vdContour.h"

namespace uiJobTest {

class RecordingJobSetupHost : public uiJobSetupHost {
public:
    void PostCommand(int command) override { events.push_back("Post " + std::to_string(command)); }
    void CloseJobSetupForm(bool newDocument) override {
        events.push_back(newDocument ? "CloseStartup" : "CloseLeft");
    }
    void SetPaneLayout(int layout) override { events.push_back("Layout " + std::to_string(layout)); }
    void ResetToolpathToolbox() override { events.push_back("ResetToolpathToolbox"); }
    void SetStartupPanelPainting(bool on) override { events.push_back(on ? "Paint on" : "Paint off"); }
    std::vector<std::string> Posted() const {
        std::vector<std::string> out;
        for (const std::string& e : events)
            if (e.rfind("Post ", 0) == 0) out.push_back(e);
        return out;
    }
    std::vector<std::string> events;
};

// An open document with the job's block set up, and the host recorder installed.
class JobDocumentTest : public dcTest::DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        ResetJobToolpathPosData();
        uiSetJobSetupHost(&host);
        doc = std::make_unique<CorvaneCadDoc>();
        doc->OnNewDocument();
        appShell.ClearRecords();
    }
    void TearDown() override {
        doc.reset();
        uiSetJobSetupHost(nullptr);
        FreeJobToolpathPosData();
        DocumentTest::TearDown();
    }
    // A closed square on the active layer.
    vcCadContour* AddSquare(double x, double y, double side) {
        auto* object = new vcCadContour(vcTest::Square(x, y, side));
        EXPECT_TRUE(doc->GetCadLayerManager().GetActiveLayer()->AddObject(object, true));
        return object;
    }
    // The start points of every span of a contour.
    static std::vector<gePoint2> Points(const vcCadContour* object) {
        std::vector<gePoint2> out;
        const vdContour* c = object->GetContour();
        for (int i = 0; i < c->Count(); ++i) out.push_back(c->GetSpanAt(i)->StartPoint2D());
        return out;
    }

    RecordingJobSetupHost host;
    std::unique_ptr<CorvaneCadDoc> doc;
};

}  // namespace uiJobTest
