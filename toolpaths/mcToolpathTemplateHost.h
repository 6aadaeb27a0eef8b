#pragma once
// What toolpath templates (mcToolpathTemplate.h) ask of the design document,
// which sits above the toolpath subsystem: the layers of the design, the layer
// names of a stored geometry filter, and the missing-layers dialog. The document
// installs one at start-up (document/dcToolpathTemplateHost.h); tests install a
// recorder. Without one, or while HasDocument answers false, there is no open
// design document: saving and loading templates answer false.
//
// Layer names are UTF-8 and compared ignoring ASCII case, as the layer list does.
// User-interface thread only.
#include <string>
#include <vector>

#include "utUuid.h"

class utParameterList;
class veEntityGroup;

class mcToolpathTemplateHost {
public:
    virtual ~mcToolpathTemplateHost() = default;

    // Whether a design document is open.
    virtual bool HasDocument() { return true; }

    // The name of the layer that holds every object of the group; empty when
    // they lie on different layers, when none resolves, or for no group.
    virtual std::string LayerOfVectors(const veEntityGroup* group) = 0;
    // Whether a layer of that name (ASCII case ignored) exists; when it does,
    // `objects` receives the UUIDs of all its objects.
    virtual bool FindLayer(const std::string& name, std::vector<utUuid>& objects) = 0;
    // Adds an empty layer of each name at the end of the layer list, then makes
    // the layer that was active before active again.
    virtual void AddLayers(const std::vector<std::string>& names) = 0;
    // The geometry filter stored in the parameters: when it selects by layer, the
    // layer names it lists (possibly none) and true; false when it does not or
    // when no filter is stored.
    virtual bool FilterLayerNames(utParameterList& parameters, std::vector<std::string>& names) = 0;
    // The missing-layers dialog: 0 creates the layers, 1 skips the templates
    // whose layers are all missing, anything else keeps everything.
    virtual int AskMissingLayers(const std::vector<std::string>& names) = 0;
};

// Installs the host (not owned; null removes it).
void SetToolpathTemplateHost(mcToolpathTemplateHost* host);
mcToolpathTemplateHost* GetToolpathTemplateHost();
