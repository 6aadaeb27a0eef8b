#pragma once
// Recorders and a fixture shared by the document tests: a window seam, tools and
// application monitors that log into one event list, and a fixture that puts
// every process-wide object the document touches back to its start.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../design/tests/vcRecordingView.h"
#include "CorvaneCadDoc.h"
#include "cmModelTree.h"
#include "dcDocumentShell.h"
#include "mcMaterialBlock.h"
#include "mcRotaryWrap.h"
#include "mcToolpathManager.h"
#include "tpArchiveBytes.h"
#include "q3dDrawable.h"
#include "umUndoRedoState.h"
#include "utAppShell.h"
#include "utRecordingShell.h"
#include "vcAppMonitor.h"
#include "vcCadLayer.h"
#include "vcCadTool.h"

namespace dcTest {

// Stands for a layer window: counts the notices that make one rebuild itself
// over every layer.
struct LayerWindowRebuilds : vcCadLayerMonitor {
    using vcCadLayerMonitor::vcCadLayerMonitor;
    void LayerChanged(vcCadLayer*) override { ++rebuilds; }
    void LayersChanged() override { ++rebuilds; }
    int rebuilds = 0;
};

// The stored bytes of the document's layers, to compare before and after a step.
inline std::vector<std::uint8_t> DocumentLayerBytes(CorvaneCadDoc& doc) {
    return tp::testing::StoreBytes([&](arArchive& ar) { doc.GetCadLayerManager().Serialize(ar); });
}

// One log for everything the recorders below hear, in order.
inline std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

class RecordingDocumentShell : public dcDocumentShell {
public:
    void UpdateSelectionInfo() override {
        Log().push_back("UpdateSelectionInfo");
        if (onSelectionInfo) onSelectionInfo();
        if (throwOnSelectionInfo) throw std::runtime_error("selection read-out failed");
    }
    void CloseDrawingForms() override { Log().push_back("CloseDrawingForms"); }
    void ShowJobSetupForNewDocument(CorvaneCadDoc&, mcMaterialBlock&) override { Log().push_back("ShowJobSetup"); }
    void StoreJobMaterial(const mcMaterialBlock&) override { Log().push_back("StoreJobMaterial"); }
    void ShowDrawingLayout() override { Log().push_back("ShowDrawingLayout"); }
    void SimulateToolpath(CorvaneCadDoc&) override { Log().push_back("SimulateToolpath"); }
    void ResetAfterDocument() override {
        Log().push_back("ResetAfterDocument scene=" + std::to_string(SceneList().Members().size()));
        dcDocumentShell::ResetAfterDocument();
    }
    bool throwOnSelectionInfo = false;
    std::function<void()> onSelectionInfo;  // what the status bar would read then
};

// A tool that logs its protocol calls as "<Call> <name>".
class RecordingTool : public vcStandInSelectTool {
public:
    RecordingTool(const std::string& name, CorvaneCadDoc* document, bool select)
        : vcStandInSelectTool(name, document, 0, 1), select_(select) {}
    ~RecordingTool() override { Log().push_back("Destroy " + GetName()); }
    bool Activate(vcCadView*) override {
        Log().push_back("Activate " + GetName());
        return true;
    }
    void Deactivate(vcCadView*) override { Log().push_back("Deactivate " + GetName()); }
    void RedrawFeedback(vcCadView* view, bool before) override {
        if (auto* r = dynamic_cast<vcRecordingView*>(view)) r->events.push_back(before ? "Tool+" : "Tool-");
    }
    bool GetSelectMode(unsigned char& mode) const override {
        return select_ && vcStandInSelectTool::GetSelectMode(mode);
    }
    void SetSelectMode(unsigned char mode, unsigned char second) override {
        Log().push_back("SetSelectMode " + std::to_string(mode) + " " + std::to_string(second));
        vcStandInSelectTool::SetSelectMode(mode, second);
    }

private:
    bool select_;
};

// Registers recording tools for the names given (the others get stand-ins).
inline void RegisterRecordingTools(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        RegisterCadTool(name, [](const std::string& n, CorvaneCadDoc* doc) {
            return std::make_unique<RecordingTool>(n, doc, n == "vcSelectTool");
        });
    }
}

class RecordingAppMonitor : public vcAppMonitor {
public:
    void DocumentDestroying(vcDesignDocument* document) override {
        Log().push_back(std::string("DocumentDestroying") + (document ? " doc" : "") +
                        " scene=" + std::to_string(SceneList().Members().size()));
    }
    void DocumentDestroyed() override { Log().push_back("DocumentDestroyed"); }
};

// A component-tree monitor that notes, when detached, whether the document's
// objects and model manager were still there.
class RecordingTreeMonitor : public cmModelTreeMonitor {
public:
    void Detach() override {
        if (GetTree()) {
            CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
            Log().push_back(std::string("TreeDetach objects=") +
                            std::to_string(doc ? doc->GetCadLayerManager().GetObjectCount() : -1) +
                            (doc && doc->GetModelManager() ? " manager" : ""));
        }
        cmModelTreeMonitor::Detach();
    }
};

// Puts back what a document changes process-wide and installs the recorders.
// What start-up installs once for the whole process (the tools' makers, the
// paint hooks, the document shell, the switches) is emptied for the test and
// given back after it: a test program whose application object installed them
// runs its later tests with the program's own tools (the select tool that drags
// guides out of the rulers), not stand-ins.
class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        ResetAppMaterialBlock();
        ResetRotaryWrap();
        ResetSceneList();
        ResetToolpathManager();
        ResetCadToolRegistry();
        ResetAppSwitches();
        SetDocumentShell(&documentShell);
    }
    void TearDown() override {
        SetDocumentShell(startShell_);
        ResetCadToolRegistry();
        for (auto& [name, maker] : startTools_) RegisterCadTool(name, maker);
        vcDesignDocument::ResetCurrent();
        SetDocumentPaintHooks(startPaintHooks_);
        ResetSceneList();
        ResetAppMaterialBlock();
        ResetRotaryWrap();
        SetDrawOriginIn3dView(startSwitches_[0]);
        SetIncrementalRedraw(startSwitches_[1]);
        SetTimingOutput(startSwitches_[2]);
    }

    static bool Logged(const std::string& entry) {
        return std::find(Log().begin(), Log().end(), entry) != Log().end();
    }
    static long IndexOf(const std::string& entry) {
        const auto it = std::find(Log().begin(), Log().end(), entry);
        return it == Log().end() ? -1 : static_cast<long>(it - Log().begin());
    }

    utRecordingShell appShell;
    utScopedAppShell installed{appShell};
    RecordingDocumentShell documentShell;

private:
    // Taken before SetUp empties them.
    std::vector<std::pair<std::string, vcCadToolMaker>> startTools_ = CadToolRegistrations();
    const dcPaintHooks* startPaintHooks_ = GetDocumentPaintHooks();
    dcDocumentShell* startShell_ = &GetDocumentShell();
    bool startSwitches_[3] = {DrawOriginIn3dView(), IsIncrementalRedrawOn(), IsTimingOutputOn()};
};

}  // namespace dcTest
