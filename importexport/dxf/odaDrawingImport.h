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
// A polynomial spline of degree 3 or less becomes exact cubic Bézier spans
// (lines for degree 1), one for each knot interval. Other curves that do not
// stay circular in the plan (ellipses, rational splines and those of higher
// degree, fit-point splines, arcs seen at a tilt or under unequal scales)
// become chords within the contour tolerance.
// Limits: kMaxEntities expanded entities, inserts nested kMaxInsertDepth deep,
// kMaxChordsPerCurve chords per curve, kMaxContourBytes of contours and
// kMaxWork of work (curve points, points mapped, text laid out, entities left
// out) for the whole read; a block that inserts itself is refused. Every point
// placed, the whole transform applied, is finite and within kMaxCoordinate: an
// entity that nested scales carry beyond (or to NaN) is left out and reported.
// Tables kept by name (layers, styles, blocks, the reasons entities were left
// out for) are found by hash or tree, never by a walk; each entity's layer is
// found once for the read, not each time it is drawn.
// What the inserts would unfold into (rows x columns x the block's own count,
// through nesting; an insert of an empty block is one entity and walks none of
// its cells, and one whose first cell draws nothing walks no other) is counted
// before anything is built, so a drawing over the limit is refused at once,
// without the retry question (a recovery read would meet the same count).
// The contour budget is shared by every cell and every curve: each piece is
// charged before it is built (OdGiConveyorGeometryDumper.h), and an insert,
// once its first cell is drawn, is refused before its other cells when that
// cell's cost (in bytes, or in work) times the cells still to come (its
// own, and those of the arrays around it that are still in their first cell)
// would pass what is left. A refused read gets no retry question either.
//
// Nothing is dropped in silence: every entity that gives no vector (a kind that
// is not read, such as POINT or HATCH, whose data never reaches the parser; a
// spline whose counts do not fit its data; a circle too large for a contour; an
// entity placed out of range; a VERTEX record that follows no POLYLINE; an
// insert of a missing block) is counted in GetSkipped with its reason, and its
// report (an error of the audit report, "entity skipped") is kept in GetReports.
//
// Failure: Import returns false and leaves no layer manager. A read that places
// no vector (text that only passes for DXF, an empty drawing) fails too, without
// the retry question, so no empty layer reaches the document. DWG and binary DXF
// are refused with no retry question (the reason is GetError, for the caller to
// show once); any other failure of a strict read offers the retry question
// (questionId, 0 asks nothing; its text names the failure as its one %s), and a
// recovery read drops each broken entity with a report (GetReports), shown
// through the audit hook when one is set. When the recovery read is refused
// too, the hook is given why, and RefusalShown tells the caller not to say it
// again.
// User-interface thread.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "odaDxfPrescan.h"

class vcCadLayerManager;

using odaAuditReport = odaDxfScanIssue;

// Shows the reports of a recovery read (the application fills it with its
// dialog; null shows nothing); `refusal` is why the read of the file at `path`
// was refused after all, empty when it was read.
using odaAuditDialogHook = void (*)(const std::vector<odaAuditReport>& reports, const std::string& path,
                                    const std::string& refusal);
void odaSetAuditDialogHook(odaAuditDialogHook hook);

class odaDrawingImport {
public:
    // Memory is the contour budget's to bound; this bounds the walk, whose
    // entities cost well under a microsecond each when they draw nothing.
    static constexpr long long kMaxEntities = 10'000'000;
    static constexpr int kMaxInsertDepth = 32;
    static constexpr int kMaxChordsPerCurve = 100'000;
    // 2 GiB of contours (about 22 million chord points, or 2.7 million separate
    // lines): a quarter of a desktop's 8 GB, leaving room for what the document
    // builds from them (undo, display, toolpaths). A large real drawing of
    // 150,000 lines, 100,000 arcs and 50,000 cubic splines (exact, 3 spans each)
    // is charged about 0.25 GB.
    static constexpr long long kMaxContourBytes = 2LL << 30;
    // Placed coordinates stay within this of the origin (drawing units): far
    // beyond any sheet or machine, and well inside the range where a double
    // still resolves the 0.001 the geometry works to (the program's other
    // coordinate limits, a moved selection's and text's, are the same).
    static constexpr double kMaxCoordinate = 1e9;
    // The work of the vectoriser, in steps of de Boor's triangle (a
    // multiply-add of four coordinates), each charged before it is done,
    // whether what it is done for is placed, left out or refused:
    //  - a point of an arc, an ellipse or a fit spline's cubic 16 (its sines
    //    or its polynomial, and the map to the world), of a B-spline
    //    16 + (degree + 1)^2;
    //  - a point of an entity's data mapped into place (a vertex, a corner, a
    //    glyph outline's point) 8;
    //  - a byte of text laid out 16 (a blank, or a code no font draws, too),
    //    each point of a glyph's flattened outline 16, and once for the read
    //    each font file named, each code a font is asked for and each pair
    //    kerned (odaDxfText.h's kOdaTextFontWork and the others);
    //  - each control point and knot of a spline checked 3, each fit point solved 16;
    //  - each piece of an exact spline of degree p (its p + 1 blossoms and its
    //    four points mapped) p (p + 1)^2 / 2 + 32;
    //  - an entity left out 96, and a step for each byte of its report.
    // 150 million points of an arc or ellipse: beyond what the contour budget
    // lets them become; about 17 million of a degree-10 spline, some 5 s on
    // one core (each of the other charges takes about as long a step or
    // less: BM_DxfWorkPerStep). A large real drawing of 50,000 cubic splines
    // of 6 control points takes about 12 million steps (3 exact pieces each);
    // its lines and polylines, 8 for each point.
    static constexpr long long kMaxWork = 2'400'000'000;

    odaDrawingImport();
    ~odaDrawingImport();
    odaDrawingImport(const odaDrawingImport&) = delete;
    odaDrawingImport& operator=(const odaDrawingImport&) = delete;

    // tolerance: 0.001 for a job in millimetres, 0.00004 in inches.
    void SetTolerance(double tolerance) { tolerance_ = tolerance; }
    // The contour budget of the reads to come (kMaxContourBytes unless set).
    void SetContourBudget(long long bytes) { contourBudget_ = bytes; }
    // The work budget of the reads to come (kMaxWork unless set).
    void SetWorkBudget(long long work) { workBudget_ = work; }
    long long GetWorkBudget() const { return workBudget_; }

    bool Import(const std::string& path, bool recover, int questionId);
    // The read itself, without questions or dialogs: the bytes of the file at path.
    bool ImportBytes(std::string_view bytes, std::string_view path, bool recover);

    vcCadLayerManager* GetLayerManager() const { return layers_.get(); }
    std::unique_ptr<vcCadLayerManager> TakeLayerManager();
    const std::vector<odaAuditReport>& GetReports() const { return reports_; }
    // Entities that gave no vector: how many, by reason ("3 POINT: points carry
    // no outline"), in the order first met.
    struct Skipped {
        std::string reason;   // "POINT: points carry no outline"
        long long count = 0;
    };
    const std::vector<Skipped>& GetSkipped() const { return skipped_; }
    long long GetSkippedCount() const { return skippedTotal_; }
    // "12 entities could not be read and were left out:" and a line per reason,
    // of at most eight reasons (those that left out the most) and a line for
    // the others; empty when none was skipped.
    std::string SkippedSummary() const;
    // Used by the read: one entity of `kind` (and `handle`, may be empty) left out.
    void NoteSkipped(const std::string& kind, const std::string& handle, const std::string& reason);
    // Used by the read: an insert walks `cells` cells of its block.
    void NoteInsertCells(long long cells) { insertCells_ += cells; }
    // The insert cells the last read walked (each builds a map and draws its
    // block once): the work the unfolding limit bounds.
    long long GetInsertCellsWalked() const { return insertCells_; }
    // Used by the read: a text's layout made an outline of `points` points.
    void NoteTextPoints(long long points) { textPoints_ += points; }
    // The glyph outline points the last read laid out (each charged to the
    // budget before the layout goes on): the work the budget bounds for text.
    long long GetTextPointsLaidOut() const { return textPoints_; }
    // Used by the read: polynomial splines became `pieces` exact pieces.
    void NoteSplinePieces(long long pieces) { splinePieces_ += pieces; }
    // The exact pieces (lines or cubic Béziers, one for each knot interval)
    // the polynomial splines of the last read became, each charged its work.
    long long GetSplinePieces() const { return splinePieces_; }
    // What the contours of the last read were charged (of kMaxContourBytes),
    // once its vectoriser was done; 0 when it was refused.
    long long GetContourBytes() const { return contourBytes_; }
    // Used by the read: work done (see kMaxWork), and the part of it that
    // curve points took.
    void NoteWork(long long work, long long curveWork) {
        work_ += work;
        curveWork_ += curveWork;
    }
    // The work the last read did, all of it (refused or not), and its curve points'.
    long long GetWork() const { return work_; }
    long long GetCurveWork() const { return curveWork_; }
    // Used by the read: layers were looked up by name `lookups` times.
    void NoteLayerLookups(long long lookups) { layerLookups_ += lookups; }
    // How often the last read looked a layer up by its name: once for each
    // name its entities give, however often they are drawn.
    long long GetLayerLookups() const { return layerLookups_; }
    // Used by the read: an insert's block or a text's style was looked up by its name.
    void NoteNameLookups(long long lookups) { nameLookups_ += lookups; }
    // How often the last read looked a block or a text style up by its name
    // to draw: once for each insert and text, however often it is drawn.
    long long GetNameLookups() const { return nameLookups_; }
    // Why the last read failed.
    const std::string& GetError() const { return error_; }
    // The last Import failed and the audit hook has shown why (GetError).
    bool RefusalShown() const { return refusalShown_; }
    odaDxfScanStatus GetScanStatus() const { return scanStatus_; }

private:
    // ImportBytes; the bytes are those of `owned` when given, which is
    // emptied once the pre-scan is done with them.
    bool Read(std::string_view bytes, std::string* owned, std::string_view path, bool recover);

    std::unique_ptr<vcCadLayerManager> layers_;
    std::vector<odaAuditReport> reports_;
    std::string error_;
    odaDxfScanStatus scanStatus_ = odaDxfScanStatus::Ok;
    std::vector<Skipped> skipped_;
    std::unordered_map<std::string, std::size_t> skippedIndex_;   // reason -> its place in skipped_
    long long skippedTotal_ = 0;
    // The last read failed in a way a recovery read would repeat (nothing to
    // draw, or over an unfolding limit): no retry question.
    bool retryUseless_ = false;
    bool refusalShown_ = false;
    double tolerance_ = 0.001;
    long long insertCells_ = 0;
    long long textPoints_ = 0;
    long long splinePieces_ = 0;
    long long contourBudget_ = kMaxContourBytes;
    long long workBudget_ = kMaxWork;
    long long work_ = 0;
    long long curveWork_ = 0;
    long long layerLookups_ = 0;
    long long nameLookups_ = 0;
    long long contourBytes_ = 0;
};
