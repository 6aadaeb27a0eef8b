#include "vcCadTool.h"

#include <map>

#include "CorvaneCadDoc.h"
#include "utDirRead.h"

vcCadTool::vcCadTool(std::string name, CorvaneCadDoc* document) : name_(std::move(name)), document_(document) {}
vcCadTool::~vcCadTool() = default;

bool vcCadTool::Activate(vcCadView*) { return true; }
// The call is virtual, so a tool that overrides only EraseFeedback still has its feedback erased
// when another tool takes over.
void vcCadTool::Deactivate(vcCadView* view) { EraseFeedback(view); }
void vcCadTool::RedrawFeedback(vcCadView*, bool) {}
void vcCadTool::OnUndoRedo(bool) {}
void vcCadTool::OnLButtonDown(vcCadView*, unsigned, const vcPixel&, const gePoint2&) {}
void vcCadTool::OnLButtonUp(vcCadView*, unsigned, const vcPixel&, const gePoint2&) {}
void vcCadTool::OnRButtonDown(vcCadView*, unsigned, const vcPixel&, const gePoint2&) {}
void vcCadTool::OnRButtonUp(vcCadView*, unsigned, const vcPixel&, const gePoint2&) {}
void vcCadTool::OnMouseMove(vcCadView*, unsigned, const vcPixel&, const gePoint2&) {}
void vcCadTool::OnKeyDown(vcCadView*, unsigned, unsigned, unsigned, const vcPixel&, const gePoint2&) {}
void vcCadTool::OnLButtonDblClk(vcCadView*, unsigned, const vcPixel&, const gePoint2&) {}
void vcCadTool::ShowCursorLabel(vcCadView*, const vcPixel&, const gePoint2&) {}
void vcCadTool::EraseFeedback(vcCadView*) {}
bool vcCadTool::SnapPoint(vcCadView*, const gePoint2&, gePoint2&, int&, const gePoint2&) { return false; }
bool vcCadTool::SnapToOwnHorizontal(vcCadView*, const gePoint2&, gePoint2&) { return false; }
bool vcCadTool::SnapToOwnVertical(vcCadView*, const gePoint2&, gePoint2&) { return false; }
bool vcCadTool::GetSelectMode(unsigned char&) const { return false; }
void vcCadTool::SetSelectMode(unsigned char, unsigned char) {}

// Every tool name is ASCII, so the wider folding of utEqualNoCase never matters.
bool vcCadTool::HasName(const std::string& text) const { return !text.empty() && utEqualNoCase(text, name_); }

vcCadLayerManager* vcCadTool::GetLayerManager() const {
    return document_ ? &document_->GetCadLayerManager() : nullptr;
}

vcCadToolList::~vcCadToolList() { Clear(); }

void vcCadToolList::AddTool(std::unique_ptr<vcCadTool> tool) {
    if (!tool) return;
    tools_.push_back(std::move(tool));
    // Tested after the push, so it holds for a tool added to an empty list, including the first
    // one after Clear.
    if (tools_.size() == 1) current_ = tools_.front().get();
}

vcCadTool* vcCadToolList::FindTool(const std::string& name) const {
    for (const auto& tool : tools_) {
        if (tool->HasName(name)) return tool.get();
    }
    return nullptr;
}

vcCadTool* vcCadToolList::GetAt(int index) const {
    return index >= 0 && index < GetCount() ? tools_[static_cast<std::size_t>(index)].get() : nullptr;
}

void vcCadToolList::Clear() {
    // Reset first, so that no tool's destructor can run while the list still names a deleted tool
    // as current.
    current_ = nullptr;
    while (!tools_.empty()) tools_.pop_back();
}

bool SetActiveCadTool(vcCadToolList& list, const std::string& name, vcCadView* view) {
    vcCadTool* found = list.FindTool(name);
    if (!found) return false;
    // The old tool is still current during its Deactivate, and the new one is already current when
    // its Activate runs.
    if (vcCadTool* current = list.GetCurrentTool()) current->Deactivate(view);
    list.SetCurrentTool(found);
    found->Activate(view);
    return true;
}

namespace {

struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const { return utCompareNoCase(a, b) < 0; }
};

std::map<std::string, vcCadToolMaker, NoCaseLess>& Registry() {
    // Built on the first call, so makers registered during static initialisation find the table
    // ready whatever the order of the source files.
    static std::map<std::string, vcCadToolMaker, NoCaseLess> registry;
    return registry;
}

}  // namespace

void RegisterCadTool(const std::string& name, vcCadToolMaker maker) {
    if (maker) {
        // Replacing a maker keeps the key's first spelling, which is the one CadToolRegistrations
        // returns.
        Registry()[name] = std::move(maker);
    } else {
        Registry().erase(name);
    }
}

std::unique_ptr<vcCadTool> CreateCadTool(const std::string& name, CorvaneCadDoc* document) {
    const auto it = Registry().find(name);
    if (it != Registry().end()) {
        if (std::unique_ptr<vcCadTool> tool = it->second(name, document)) return tool;
    }
    // The select tool starts in mode 0 with its second byte 1.
    if (utEqualNoCase(name, "vcSelectTool")) return std::make_unique<vcStandInSelectTool>(name, document, 0, 1);
    return std::make_unique<vcCadTool>(name, document);
}

void ResetCadToolRegistry() { Registry().clear(); }

std::vector<std::pair<std::string, vcCadToolMaker>> CadToolRegistrations() {
    // Copies the entries, so the result survives ResetCadToolRegistry.
    return {Registry().begin(), Registry().end()};
}
