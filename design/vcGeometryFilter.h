#pragma once
// Which design vectors a toolpath accepts: open or closed vectors, optionally
// only circles, optionally only vectors on named layers. Forms keep one, store
// it in the toolpath's parameters ("_vcgf" keys) and build entity groups of the
// vectors it picks, counting open and closed vectors picked.
//
//     vcGeometryFilter f;  f.selectClosed = true;
//     int open = 0, closed = 0;
//     std::unique_ptr<veEntityGroup> g(f.CreateEntityGroup(&layers, open, closed));
//
// Stored form, version 1: u32 1; u8 filter used, allow open, allow tool
// diameter, select open, select closed, only on layers; the layer names (count,
// texts); u8 select circles, match all, match tool diameter, match circle
// diameter; f64 circle diameter, tool diameter, circle tolerance.
//
// Lengths are in the program's current unit. User-interface thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arObject.h"

class utParameterList;
class vcCadLayer;
class vcCadLayerManager;
class vcCadObject;
class vdContour;
class veEntityGroup;

class vcGeometryFilter : public arObject {
    AR_DECLARE_SERIAL(vcGeometryFilter)
public:
    static constexpr std::uint32_t kVersion = 1;

    vcGeometryFilter();
    void Serialize(arArchive& ar) override;

    void SetDefaults();
    void SetToolDiameter(double diameter);
    static bool HasStoredSettings(utParameterList* parameters);
    virtual bool SaveToParameters(utParameterList* parameters) const;
    virtual bool LoadFromParameters(utParameterList* parameters);
    bool IsActive() const;
    // A new group of the ids of the objects picked on the active sheet, or
    // null when nothing is picked; the counts are handed out either way.
    std::unique_ptr<veEntityGroup> CreateEntityGroup(vcCadLayerManager* layers, int& openCount,
                                                     int& closedCount) const;
    bool LayerPasses(const vcCadLayer* layer) const;
    bool ObjectPasses(vcCadObject* object, int& openCount, int& closedCount) const;
    bool ContourPasses(const vdContour* contour, int& openCount, int& closedCount) const;
    bool CircleMatches(const vdContour* contour) const;

    bool filterUsed = false;
    bool mixedGroupsOk = true;
    bool allowOpen = true;
    bool allowToolDiameter = false;
    bool selectOpen = false;
    bool selectClosed = false;
    bool onlyOnLayers = false;
    std::vector<std::string> layerNames;
    bool selectCircles = false;
    bool matchAllCircles = true;
    bool matchToolDiameter = false;
    bool matchCircleDiameter = false;
    double circleDiameter = 0.0;
    double toolDiameter = 0.0;
    double circleTolerance = 0.01;
};
