#pragma once
// DXF import: a drawing's layers, blocks and model-space entities become
// layered vcCadContour objects.
//
//     odaDrawingImport import;
//     if (import.Import(path, shiftHeld, 714)) document.Merge(import.TakeLayerManager());
//
// Reading runs in three steps: the pre-scan checks and normalises the bytes
// (odaDxfPrescan.h), dxflib parses them into our tables, and our vectoriser
// walks model space (blocks unfolded through their inserts) into the geometry
// sink (OdGiConveyorGeometryDumper.h). Coordinates stay in the drawing's units.
//
// Curves that do not stay circular in the plan (ellipses, splines, arcs seen
// at a tilt or under unequal scales) become chords within the contour tolerance.
// Limits: kMaxEntities expanded entities, inserts nested kMaxInsertDepth deep,
// kMaxChordsPerCurve chords per curve; a block that inserts itself is refused.
//
// Failure: Import returns false and leaves no layer manager. A read that places
// no vector (text that only passes for DXF, an empty drawing) fails too, without
// the retry question, so no empty layer reaches the document. DWG and binary DXF
// are refused with their message and no retry question; any other failure of
// a strict read offers the retry question (questionId, 0 asks nothing), and a
// recovery read drops each broken entity with a report (GetReports), shown
// through the audit hook when one is set. User-interface thread.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "odaDxfPrescan.h"

class vcCadLayerManager;

using odaAuditReport = odaDxfScanIssue;

// Shows the reports of a recovery read (the application fills it with its
// dialog; null shows nothing).
using odaAuditDialogHook = void (*)(const std::vector<odaAuditReport>& reports);
void odaSetAuditDialogHook(odaAuditDialogHook hook);

class odaDrawingImport {
public:
    static constexpr long long kMaxEntities = 10'000'000;
    static constexpr int kMaxInsertDepth = 32;
    static constexpr int kMaxChordsPerCurve = 100'000;

    odaDrawingImport();
    ~odaDrawingImport();
    odaDrawingImport(const odaDrawingImport&) = delete;
    odaDrawingImport& operator=(const odaDrawingImport&) = delete;

    // tolerance: 0.001 for a job in millimetres, 0.00004 in inches.
    void SetTolerance(double tolerance) { tolerance_ = tolerance; }

    bool Import(const std::string& path, bool recover, int questionId);
    // The read itself, without questions or dialogs: the bytes of the file at path.
    bool ImportBytes(std::string_view bytes, std::string_view path, bool recover);

    vcCadLayerManager* GetLayerManager() const { return layers_.get(); }
    std::unique_ptr<vcCadLayerManager> TakeLayerManager();
    const std::vector<odaAuditReport>& GetReports() const { return reports_; }
    // Why the last read failed.
    const std::string& GetError() const { return error_; }
    odaDxfScanStatus GetScanStatus() const { return scanStatus_; }

private:
    std::unique_ptr<vcCadLayerManager> layers_;
    std::vector<odaAuditReport> reports_;
    std::string error_;
    odaDxfScanStatus scanStatus_ = odaDxfScanStatus::Ok;
    bool nothingRead_ = false;  // the last read went through but placed no vector
    double tolerance_ = 0.001;
};
