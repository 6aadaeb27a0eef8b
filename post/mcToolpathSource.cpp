/*
 * Answers queries about the job's toolpaths from the program's toolpath manager and the toolpaths
 * themselves at the moment of the call, so no list or index is cached here. A toolpath's moves
 * travel either straight into the consumer or through a panel of the tiling layout placed in front
 * of it. Both panel walks work on the layout's own panel, so each attaches an output, runs and
 * detaches before returning. Without a layout the tiling calls do nothing or give empty answers.
 */
#include "mcToolpathSource.h"

#include "mcDicedPanel.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "mcToolpathOutput.h"

int mcManagerToolpathSource::GetCount() const { return GetToolpathManager().GetCount(); }

mcToolpath* mcManagerToolpathSource::GetToolpath(int index) const { return GetToolpathManager().GetToolpath(index); }

int mcManagerToolpathSource::GetCurrentIndex() const { return GetToolpathManager().GetCurrentIndex(); }

bool mcManagerToolpathSource::IsVisible(const mcToolpath& toolpath) const { return toolpath.IsVisible(); }

bool mcManagerToolpathSource::FillOutputInfo(ToolpathOutputInfo& info, const mcToolpath& toolpath) const {
    return FillToolpathOutputInfo(info, &toolpath);
}

bool mcManagerToolpathSource::Output(mcToolpath& toolpath, mcToolpathOutput& consumer) {
    return toolpath.Output(&consumer, 0, nullptr, 0);
}

namespace {

mcDicedPanel* LayoutPanel(int panel) {
    const mcDicedPanelManager* layout = GetToolpathManager().GetDicedPanelManager(false);
    return layout ? layout->GetPanel(panel) : nullptr;
}

// Takes what the walk hands on and keeps nothing: the counting pass needs a
// downstream to begin.
class mcNullOutput : public mcToolpathOutput {
public:
    bool Begin(ToolpathOutputInfo*, mcToolpath*, utParameterList*) override { return true; }
    void NextToolpath(ToolpathOutputInfo*) override {}
    bool OutputMove(const mcToolpathMove&, bool) override { return true; }
    bool End() override { return true; }
};

}  // namespace

mcToolpathSource::Tiling mcManagerToolpathSource::GetTiling() const {
    const mcDicedPanelManager* layout = GetToolpathManager().GetDicedPanelManager(false);
    if (!layout) return {};
    return {true, layout->IsEnabled(), layout->GetPanelCount()};
}

void mcManagerToolpathSource::SetTilingEnabled(bool on) {
    if (mcDicedPanelManager* layout = GetToolpathManager().GetDicedPanelManager(false)) layout->SetEnabled(on);
}

// An empty string stands for no layout and no such panel alike, so it cannot be told from a panel
// without a name.
std::string mcManagerToolpathSource::GetPanelName(int panel) const {
    const mcDicedPanel* p = LayoutPanel(panel);
    return p ? p->Name : std::string();
}

bool mcManagerToolpathSource::PanelHasCuttingMoves(int panel, mcToolpath& toolpath) {
    mcDicedPanel* p = LayoutPanel(panel);
    if (!p) return false;
    mcNullOutput nothing;
    ToolpathOutputInfo info;
    FillToolpathOutputInfo(info, &toolpath);
    p->SetOutput(4, &nothing);
    p->SetCountOnly(true);
    // The chain stops at the first refusal: End runs only after a complete walk, and a pass that
    // breaks off counts as no cutting moves.
    const bool walked = p->Begin(&info, &toolpath, nullptr) && toolpath.Output(p, 0, nullptr, 0) && p->End();
    const bool cuts = walked && p->HasCuttingMoves();
    // Undone whatever the result, because the panel outlives this call while the output it points
    // to is a local that dies on return.
    p->SetCountOnly(false);
    p->SetOutput(-1, nullptr);
    return cuts;
}

bool mcManagerToolpathSource::OutputThroughPanel(int panel, mcToolpath& toolpath, mcToolpathOutput& consumer) {
    mcDicedPanel* p = LayoutPanel(panel);
    if (!p) return false;
    ToolpathOutputInfo info;
    FillToolpathOutputInfo(info, &toolpath);
    p->SetOutput(4, &consumer);
    // StartRun takes the place of Begin because the caller has already begun the consumer, and the
    // consumer is not ended here either.
    const bool ok = p->StartRun(&info) && toolpath.Output(p, 0, nullptr, 0);
    // A refusal of the consumer says why it stopped; the caller reads it there.
    if (!ok && consumer.ValueFault.empty()) consumer.ValueFault = p->ValueFault;
    p->SetOutput(-1, nullptr);
    return ok;
}
