#pragma once
// Shared by the toolpath list, management and summary tests: toolpaths with a
// straight feed and a rapid run on the program's toolpath manager, and a
// recorder of what the toolpaths ask of the design document.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mcMoveStream.h"
#include "mcToolKinds.h"
#include "mcToolpath.h"
#include "mcToolpathDocument.h"
#include "mcToolpathManager.h"
#include "veEntityGroup.h"

namespace uiToolpathListTestSupport {

// An end mill feeding and plunging at `feedPerMin` mm/min.
inline std::unique_ptr<mcTool> ListTestTool(double feedPerMin = 1000, const char* name = "End Mill (6 mm)") {
    mcToolData d;
    d.InMM = true;
    d.ToolDia = 6;
    d.FeedRate = feedPerMin;
    d.PlungeRate = feedPerMin;
    d.RateUnits = mcFeedRateUnits::MM_MIN;
    d.SetName(name);
    return std::make_unique<mcEndMillTool>(d);
}

// A toolpath feeding `feed` mm along X, then rapid `rapid` mm back along Y.
inline mcToolpath* AddListTestToolpath(mcToolpathManager& m, const std::string& name, float feed = 100,
                                       float rapid = 0, std::unique_ptr<mcTool> tool = nullptr) {
    auto t = std::make_unique<mcToolpath>(name, tool ? std::move(tool) : ListTestTool(), mcToolpathPosData(),
                                          nullptr);
    t->SetMoveData(mcBuildMoveStream([&](auto& sink) {
        const mcMovePoint a{0, 0, 0, 0}, b{feed, 0, 0, 0}, c{feed, rapid, 0, 0};
        std::size_t at = WritePointMove(sink, mcMoveKind::Start, a, 0);
        at += WritePointMove(sink, mcMoveKind::SectionStart, a, at);
        at += WriteLineMove(sink, mcMoveKind::Feed, a, b, at);
        at += WritePointMove(sink, mcMoveKind::SectionEnd, b, at);
        if (rapid > 0) at += WriteLineMove(sink, mcMoveKind::Rapid, b, c, at);
        return at + WritePointMove(sink, mcMoveKind::End, rapid > 0 ? c : b, at);
    }));
    mcToolpath* raw = t.get();
    EXPECT_TRUE(m.AppendToolpath(std::move(t)));
    return raw;
}

// Records the document requests of the toolpath manager.
class ListTestDocument : public mcToolpathDocument {
public:
    void SelectEntityGroup(const veEntityGroup&) override { events.push_back("SelectVectors"); }
    void ActivateSelectTool() override {}
    void RedrawDesignView() override { events.push_back("Redraw"); }
    bool HasToolpathPreview(const utUuid&) override { return false; }
    std::vector<std::string> events;
};

}  // namespace uiToolpathListTestSupport
