#pragma once
// The design document's side of toolpath templates (mcToolpathTemplateHost.h):
// layers of the open document found by name, their objects, new layers, the
// layer names of a stored geometry filter, and the missing-layers question.
//
//     InstallToolpathTemplateHost();        // at start-up, once
//     SetMissingLayersQuestion(&AskUser);   // the window layer's dialog
//
// Without an open document every query answers "nothing" and the toolpath
// manager refuses to save or load templates. Without a question installed, the
// option stored by the dialog's last OK is used (profile section
// "uiTemplateMissingLayersDialog", entry "DefaultOption", default 0).
// User-interface thread only.
#include <string>
#include <vector>

#include "mcToolpathTemplateHost.h"

class vcCadLayerManager;

class dcToolpathTemplateHost : public mcToolpathTemplateHost {
public:
    // Layers of `layers` when given (tests), else of the open document.
    explicit dcToolpathTemplateHost(vcCadLayerManager* layers = nullptr) : fixed_(layers) {}

    bool HasDocument() override { return Layers() != nullptr; }
    std::string LayerOfVectors(const veEntityGroup* group) override;
    bool FindLayer(const std::string& name, std::vector<utUuid>& objects) override;
    void AddLayers(const std::vector<std::string>& names) override;
    bool FilterLayerNames(utParameterList& parameters, std::vector<std::string>& names) override;
    int AskMissingLayers(const std::vector<std::string>& names) override;

private:
    vcCadLayerManager* Layers() const;
    vcCadLayerManager* fixed_;
};

// The missing-layers dialog: shows the names and answers the option to apply.
using dcMissingLayersQuestion = int (*)(const std::vector<std::string>& names);
void SetMissingLayersQuestion(dcMissingLayersQuestion question);
// The stored default option of the dialog.
int GetMissingLayersDefaultOption();

// Installs one process-wide host over the open document.
void InstallToolpathTemplateHost();

// ---- the template commands' file names ---------------------------------------------
// The name a save dialog suggests. With a document path (its folder is kept),
// "<folder>/<title>.ToolpathTemplate" for the visible toolpaths and
// "<folder>/<toolpath name>.ToolpathTemplate" for the current one, the name's
// characters that no file name may hold (: " \ / ' < > ? * | ^) made "_";
// without a path, the document's title.
std::string SuggestTemplateFileName(const std::string& documentPath, const std::string& title,
                                    const std::string* currentToolpathName);
// Whether 33360 (save visible) and 33359 (save current) may run.
bool CanSaveVisibleTemplates(int currentIndex, int visibleCount);
bool CanSaveCurrentTemplate(int currentIndex);
