#pragma once
// The design document: the one open document that owns everything a user draws,
// selects and machines. It holds the layers with their objects, the selection,
// the undo history, the guide lines and snap grid, the model manager, the two 3D
// drawables of the job's material block and the interactive tools; it watches
// the toolpath manager, the component tree and its undo manager, and draws
// itself into the design view.
//
//     CorvaneCadDoc doc;                // current design document while alive
//     doc.OnNewDocument();
//     doc.AttachView(&view);            // GetCadView: the first attached view
//     std::unique_ptr<vdContourGroup> g = doc.GetVisibleContourGroup(nullptr, true);
//
// Headless: the windows around it are reached through dcDocumentShell.h, the
// application's services through utAppShell.h, the tools through the factory of
// vcCadTool.h. The framework document's part (title, path, views, modified flag)
// is kept here as members.
//
// Construction registers the document as vcDesignDocument's current document
// and as the toolpath manager's document, and makes its parts in a fixed order;
// a step that throws unwinds every part made before it (all members own their
// parts) and leaves no registration behind. Destruction tells the application
// monitors first (kind 4), takes the parts down in the reverse order and tells
// them last (kind 5).
//
// Units: the job's (IsAppInMM). Messages go through utMessageBox.h with the
// string-table texts named at each operation. User-interface thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cmModelTree.h"
#include "geBox.h"
#include "geMatrix.h"
#include "mcToolpathDocument.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "umUndoRedoState.h"
#include "utParameterObject.h"
#include "vcCadLayer.h"
#include "vcCadTool.h"
#include "vcDesignDocument.h"
#include "vcSelectionList.h"

class CorvaneModelManager;
class cmMeshModel;
class imImage;
class mcDrawableMaterialBlock;
class mcDrawableWrappedMaterialBlock;
class mcMaterialBlock;
class q3dDrawable;
class q3dGraphicsView;
class vcCadObject;
class vcCadToolpathPreview;
class vcGuideLine;
class vcGuideLineManager;
class vcSnapGrid;
class vdContourGroup;
class veEntityGroup;
class vcdDrawDocEventCB;
class arArchive;
class cmModelNode;
class cmObjectNode;
class dcModifiedWatch;
class utSSFile;
struct DocVersionInfo;
struct dcStagedDocument;
struct dcOpenRead;

// A new document's starting title and block as a script prepared them. Making
// one makes it the process-wide setting; a newer one replaces an older one, and
// destroying one clears the setting only when it is still this one.
class NewDocumentSetting {
public:
    NewDocumentSetting();
    ~NewDocumentSetting();
    NewDocumentSetting(const NewDocumentSetting&) = delete;
    NewDocumentSetting& operator=(const NewDocumentSetting&) = delete;

    std::string Title;
    std::unique_ptr<mcMaterialBlock> Block;  // never null

    static NewDocumentSetting* GetCurrent();
};

// Draws into the design view before and after the document. Constructing one
// lists it with the open document; when there is none (or it is listed already)
// it stays unregistered until Register. The document clears the flag of every
// listed callback when it goes, so a callback that outlives it never touches it.
class vcdDrawDocEventCB {
public:
    vcdDrawDocEventCB();
    vcdDrawDocEventCB(const vcdDrawDocEventCB&) = delete;
    vcdDrawDocEventCB& operator=(const vcdDrawDocEventCB&) = delete;
    virtual ~vcdDrawDocEventCB();

    // True ends this pass of the walk over the callbacks.
    virtual bool OnDrawDocument(CorvaneCadDoc* document, vcCadView* view, bool before) = 0;

    // Lists it with the open document when not registered; the flag after.
    bool Register();
    bool IsRegistered() const { return registered_; }

private:
    friend class CorvaneCadDoc;
    bool registered_ = false;
};

// How the snap grid and the guide lines paint themselves into the design view:
// the painting comes with the design view, above this library, which fills the
// table at start-up. An entry left null paints nothing.
struct dcPaintHooks {
    void (*drawSnapGrid)(vcSnapGrid& grid, vcCadView* view) = nullptr;
    void (*drawGuideLines)(vcGuideLineManager& guides, vcCadView* view) = nullptr;
};
// Not owned; null empties the table.
void SetDocumentPaintHooks(const dcPaintHooks* hooks);
const dcPaintHooks* GetDocumentPaintHooks();

// The XY box of the application's material block; empty when it has no size.
geBox2 GetMaterialBox2D();

// The process-wide switch that draws the origin marker in the 3D view (the
// cached option "3dViewDrawOrigin"). Setting the value it has does nothing;
// otherwise it is stored for the session and, with redraw, the 3D view redrawn.
bool GetDrawOriginIn3dView();
void SetDrawOriginIn3dView(bool on, bool redraw);

// The process-wide switch that lets the working model's 2D preview show in the
// design view (command 33219); on at start, kept for the session only.
bool GetShowCompositePreviewIn2dView();
void SetShowCompositePreviewIn2dView(bool on);

// Notes dialog placement, screen pixels; all -1 when never placed.
struct dcScreenRect {
    std::int32_t left = -1, top = -1, right = -1, bottom = -1;
    bool IsEmpty() const { return right <= left || bottom <= top; }
};

class CorvaneCadDoc : public utParameterObject,
                      public mcToolpathMonitor,
                      public cmModelTreeMonitor,
                      public umUndoRedoMonitor,
                      public vcDesignDocument,
                      public mcToolpathDocument {
public:
    // Colours of the two material drawables (0x00BBGGRR).
    static constexpr std::uint32_t kFlatBlockColour = 10537120;     // 0xA0C8A0
    static constexpr std::uint32_t kWrappedBlockColour = 13158600;  // 0xC8C8C8
    static constexpr int kBitmapFadeLevel = 120;

    CorvaneCadDoc();
    ~CorvaneCadDoc() override;
    CorvaneCadDoc(const CorvaneCadDoc&) = delete;
    CorvaneCadDoc& operator=(const CorvaneCadDoc&) = delete;

    // The open design document, or null.
    static CorvaneCadDoc* GetOpen();

    // Takes the document out of the program ahead of its destruction, for a
    // document closed while one of its own commands still runs: everything the
    // destructor tells and takes down happens now (monitors told, objects
    // deleted, script values dead), it stops being the open document and the
    // toolpath manager's, and what is left is only memory the running command
    // may still touch until its owner deletes it. IsClosing is true after.
    void Withdraw();

    // ---- framework document ------------------------------------------------------------
    bool OnNewDocument();
    const std::string& GetTitle() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }
    const std::string& GetPathName() const { return path_; }
    void SetPathName(const std::string& path) { path_ = path; }
    bool IsModified() const { return modified_; }
    // Every state the undo history records, every undo and redo, and changes
    // to the toolpaths, the layers and the tiling set it by themselves
    // (dcModifiedWatch.h); a new document's set-up and a load do not.
    void SetModifiedFlag(bool modified = true) override { modified_ = modified; }
    // Views are not owned; the first is the design view. Both tell
    // OnChangedViewList.
    void AttachView(vcCadView* view);
    void DetachView(vcCadView* view);
    // The document's views changed (a design view attached or detached, the 3D
    // view made or closed): counts them (the attached views and the 3D view when
    // there is one) and, when there are exactly two, registers the document's
    // double-click handlers with the 3D view once. The document takes its
    // handlers back from the view when it goes.
    void OnChangedViewList();
    vcCadView* GetCadView() const { return views_.empty() ? nullptr : views_.front(); }
    bool GetLayoutFlag() const { return layoutFlag_; }
    void SetLayoutFlag(bool on) { layoutFlag_ = on; }
    const dcScreenRect& GetNotesRect() const { return notesRect_; }
    void SetNotesRect(const dcScreenRect& rect) { notesRect_ = rect; }

    // ---- parts ---------------------------------------------------------------------------
    vcCadLayerManager& GetCadLayerManager() { return layers_; }
    vcSelectionList* GetSelection() override { return &selection_; }
    veLayerManager* GetLayerManager() override { return &layers_; }
    umUndoRedoManager* GetUndoManager() override { return &undo_; }
    vcGuideLineManager* GetGuideLineManager() override { return guides_.get(); }
    vcSnapGrid* GetSnapGrid() override { return snapGrid_.get(); }
    vcComponentHost* GetComponentHost() override;
    CorvaneModelManager* GetModelManager() const { return modelManager_.get(); }
    mcDrawableMaterialBlock* GetFlatMaterialDrawable() const { return flatBlock_.get(); }
    mcDrawableWrappedMaterialBlock* GetWrappedMaterialDrawable() const { return wrappedBlock_.get(); }
    const vcCadToolList& GetToolList() const { return tools_; }
    // The texts of the Undo and Redo menu items: 0 plain Undo, 1 plain Redo,
    // 2 Undo format, 3 Redo format.
    const std::string& GetUndoText(int which) const { return undoTexts_.at(static_cast<std::size_t>(which)); }
    bool IsClosing() const override { return closing_; }
    // The grid of the reliefs over the material (cmSimulationResolution).
    bool GetSimulationResolution(geBox3& box, std::int32_t& columns, std::int32_t& rows, bool withBorder,
                                 std::int32_t targetCells) const;

    // ---- views and redraw ------------------------------------------------------------------
    void Refresh2DView(bool erase) override;
    void Refresh3DView() override;
    void CloseDrawingForms();
    void ZoomToMaterial(double margin);
    void UpdateTitleFromPath();

    // ---- undo and selection services ---------------------------------------------------------
    bool AddUndoState(std::unique_ptr<umUndoRedoState> state);
    bool GetLastUndoStateId(utUuid& id) const;
    void ClearSelection() override;
    int Deselect(int transformKind);
    bool SelectEntityGroup(const veEntityGroup* group);

    // ---- queries and small services ------------------------------------------------------------
    geBox2 GetObjectsBounds();
    void TransformAllObjects(const geMatrix3& matrix);
    void FitSheetsToMaterial();
    bool HasSimulation() const;
    void DeleteSimulation();
    int GetBitmapFadeLevel() const { return kBitmapFadeLevel; }
    std::string GetNotes();

    vcGuideLine* AddHorizontalGuide(vcCadView* view, const gePoint2& point);
    vcGuideLine* AddVerticalGuide(vcCadView* view, const gePoint2& point);
    vcGuideLine* AddGuideLine(std::unique_ptr<vcGuideLine> guide, vcCadView* view, bool redraw);
    bool RemoveGuideLine(vcCadView* view, const vcGuideLine* guide, bool redraw);
    vcGuideLine* FindGuideLineAt(vcCadView* view, const gePoint2& point);
    bool RemoveGuideLineAt(vcCadView* view, const gePoint2& point);

    bool AddDrawDocEventCB(vcdDrawDocEventCB* callback);
    bool RemoveDrawDocEventCB(vcdDrawDocEventCB* callback);
    int GetDrawDocEventCount() const { return static_cast<int>(drawCallbacks_.size()); }

    // Snap grid, callbacks, tool, layers, sheets (more than one), guides, tool,
    // callbacks: see DrawDocument in the .cpp.
    void DrawDocument(vcCadView* view);

    // ---- interactive tools ------------------------------------------------------------------------
    vcCadTool* GetActiveTool() const { return tools_.GetCurrentTool(); }
    // True when the active tool already had that name (nothing changed).
    bool SetActiveTool(const std::string& name);
    bool IsToolActive(const std::string& name) const;
    bool IsSelectToolActive(unsigned char* mode) const;
    bool IsSelectToolActive(int mode) const override;
    bool IsHandleEditToolActive() const;
    void ActivateSelectTool(int mode, bool sticky) override;
    void ActivateHandleEditTool() override;

    // ---- selection commands and vector extraction ----------------------------------------------------
    // Copy tolerance of the selected vectors: 0.01 mm or 0.00039370078740000005 in.
    static double CopyTolerance();
    // Duplicates within 0.05 mm or 0.001968503937 in.
    static double DuplicateTolerance();
    std::unique_ptr<vdContourGroup> GetVisibleContourGroup(bool* exact, bool report);
    std::unique_ptr<vdContourGroup> GetSelectedContourGroup(const veEntityGroup* group, bool* exact, bool ask,
                                                            bool dropOpen, bool dropDuplicates);
    bool ConfirmRemovedVectors(int open, int duplicates, int kept);
    vcCadObject* AddContoursAsObjects(std::unique_ptr<vdContourGroup> contours, bool group, bool record,
                                      int undoKind, bool outline, vcCadObjectList* receiver, int sheet);
    void DeleteSelection();
    geBox2 RemoveSelectedObjects();
    void SelectAllOnSheet(bool texts, bool groups, bool outlines);
    void SelectOpenVectors();
    void SelectDuplicateVectors();
    void SelectAllOnActiveLayer(bool shiftHeld);
    vcCadLayer* GetEntityGroupLayer(const veEntityGroup* group, bool firstOnly);
    bool AddTabsToSelection(double spacing, int minimumCount, int maximumCount, bool firstAtStart);
    bool SelectionHasTabs();
    // A tab no contour could take: where it stands on its vector, and whether
    // that vector is open (a tab too near an end does not fit on it) or closed
    // (no path came near enough to it, as in a sharp inside corner).
    struct UnplacedTab {
        gePoint2 position;
        bool onOpenVector = false;
    };
    // Every contour of group takes the tabs of the design vector whose UUID it
    // carries (vcCadContour::AddTabsToContours over all the contours of one
    // vector, a the length they stand off it). The tabs that no contour could
    // take are appended to `unplaced`. False for bad arguments or when a contour
    // has no UUID.
    bool CreateTabsFromContours(vdContourGroup* group, double a, double tabLength, double tabThickness,
                                int tabKind, std::vector<UnplacedTab>* unplaced = nullptr);

    // ---- rotary settings and material drawables --------------------------------------------------------
    bool IsRotaryJob();
    void SetRotaryWrap(double diameter, bool zOnSurface, bool wrapX, bool userCanChange);
    void ClearWrapAxis();
    bool GetRotaryWrapParameters(double* diameter, bool* zOnSurface, bool* wrapX, bool* userCanChange);
    void UpdateRotaryWrapDisplay();
    bool IsMaterialBlockShown();
    void UpdateMaterialBlockDrawables(bool visible, bool redraw);
    // Command 33202 and its update handler (enabled, checked); has3dView: the
    // application has a 3D view (not created for the question).
    void OnToggleMaterialBlock();
    void OnUpdateToggleMaterialBlock(bool has3dView, bool& enabled, bool& checked);

    // ---- monitors ----------------------------------------------------------------------------------
    void ToolpathDeleted(mcToolpath* toolpath) override;
    // A top-level component that becomes visible gets its face in the design again.
    void OnNodeShown(cmObjectNode* node) override;
    bool OnBeforeUndo(umUndoRedoManager* manager, umUndoRedoState* state) override;
    bool OnBeforeRedo(umUndoRedoManager* manager, umUndoRedoState* state) override;
    // The 3D view's double-clicks at a pixel; flags as the mouse message's (4 Shift).
    void OnDoubleClick3dView(q3dGraphicsView* view, unsigned flags, int x, int y);
    void OnRightDoubleClick3dView(q3dGraphicsView* view, unsigned flags, int x, int y);

    // ---- mcToolpathDocument ---------------------------------------------------------------------
    void SelectEntityGroup(const veEntityGroup& group) override { SelectEntityGroup(&group); }
    void ActivateSelectTool() override { ActivateSelectTool(0, false); }
    void RedrawDesignView() override { Refresh2DView(true); }
    bool HasToolpathPreview(const utUuid& toolpathId) override { return FindToolpathPreview(toolpathId) != nullptr; }
    // Adds a copy of the toolpath outline with that id (without its ids) to the
    // original's layer, gives it the toolpath ids, records an undo state.
    bool DuplicateToolpathOutline(const utUuid& outlineId, const std::vector<utUuid>& toolpathIds,
                                  utUuid& newOutlineId) override;
    void RotaryWrappingSwitchedOff() override;
    void AddToolpathPreview(const utUuid& toolpathId, std::unique_ptr<vdContourGroup> contours, double width) override;

    // ---- 2D toolpath previews (on the reserved layer) -------------------------------------------
    // The first preview of the toolpath on the reserved layer, which must exist
    // and be visible; null otherwise.
    vcCadToolpathPreview* FindToolpathPreview(const utUuid& toolpathId);
    // Takes the group over: an empty one is deleted; otherwise the toolpath's old
    // previews are removed and a new one goes onto the reserved layer (made when
    // missing) on the active sheet, and the view is redrawn.
    void AddToolpathPreview(std::unique_ptr<vdContourGroup> group, const utUuid& toolpathId, std::int32_t kind,
                            double toolWidth, bool widthInMM, bool showStart);
    // Deletes every preview of the toolpath on every layer (leaving the selection
    // first); redraws when asked and any went. True when any went.
    bool RemoveToolpathPreview(const utUuid& toolpathId, bool redraw);

    // ---- Vector editing and the clipboard (CorvaneCadDocEditing.cpp) -----------------------
    // Each operation is one undo step and leaves its result selected; those that
    // take a view do nothing (false) without one. Shift and Ctrl come from the
    // key-state hook of dcVectorEditing.h where the operation reads them itself.
    bool GroupSelection(vcCadView* view);
    bool UngroupSelection(vcCadView* view, bool recursive, bool toOwnLayers);
    void CentreSelectionOnMaterial(bool inX, bool inY);
    // Kinds 0-2 centre on the material, 3-7, 12 and 13 align to the last selected.
    void AlignSelection(int kind);
    bool JoinSelectedVectors(int mode);
    bool CloseSelectedVector(int mode);
    bool ConvertSelectedTextToCurves(vcCadView* view);
    bool ConvertToCurves();
    bool SplitSelectedTextIntoLines(vcCadView* view);
    // 0 weld, 1 subtract, 2 intersect, 3 exclusive-or.
    bool CombineSelection(int kind);
    bool WeldSelection(vcCadView* view, double tolerance);
    // The clipboard (dcClipboard.h): the private block of the selected objects.
    bool CopySelectionToClipboard();
    bool WriteObjectsToClipboard(vcCadObjectList* list);
    bool CopyObjectToClipboard(vcCadObject* object);
    // Copies, and deletes the selection only when the copy succeeded.
    bool CutSelectionToClipboard();
    bool DoEditPaste(bool ownLayers, bool showActiveLayer);

    // ---- Document files (CorvaneCadDocFile.cpp; layout and readers in dcDocumentFile.h) ----------
    // The whole save: refused (857) while a component is edited; otherwise the
    // file is written beside the target and renamed over it, so a failed save
    // leaves the old file as it was. Path and modified flag change on success only.
    bool SaveToFile(const std::string& path);
    bool WriteVersionData(utSSFile& file, const std::string& path);
    // No design view or no image: false, nothing written.
    bool WritePreview(utSSFile& file, const std::string& path);
    bool WriteVectorData(utSSFile& file, const std::string& path);
    bool WriteModelObjects(utSSFile& file, const std::string& path, const utUuid& activeComponent);
    bool WriteToolpaths(utSSFile& file, const std::string& path);
    static void SerializeVersionInfo(arArchive& ar, DocVersionInfo& record);
    // Storing only writes the document's own; loading goes through a staged document.
    void DoSerialize(arArchive& ar, std::int32_t& version);
    void SerializeCadData(arArchive& ar);
    static void IsValidForLoadingComponent(arArchive& ar, std::int32_t& version);
    // Message 150 (save) or 151 (load) with the path, the code and the reason.
    static void ReportDocFileError(const DocVersionInfo* record, const std::string& path, unsigned messageId,
                                   int code, const std::string& reason = std::string());
    // Open: 765 for a missing file; compound files by content; others to the
    // import hooks (dcImportHooks), refused by name while none is installed.
    // ReadForOpen, then OnOpenDocument of what it read.
    bool OnOpenDocument(const std::string& path);
    // The first half of an open: the whole file read, and everything that can
    // refuse it checked, without touching any document or the job; null after
    // a message naming the file and the reason. The open document stays open
    // until the read succeeded. A stored parameter list is appended to
    // `parameters` (a new document's: empty).
    static std::unique_ptr<dcOpenRead> ReadForOpen(const std::string& path,
                                                   const utParameterList& parameters = utParameterList());
    // The second half, on a new document: what was read becomes this document.
    bool OnOpenDocument(dcOpenRead& read);
    // Reads every stream into a staged document and replaces the job's only when
    // all were read: a failed load leaves the open job as it was.
    bool LoadDocument(const std::string& path);
    // Replaces the document's and the job's parts with the staged ones.
    void CommitLoadedDocument(dcStagedDocument& staged);
    bool SaveDocument();
    bool SaveAs();
    // The composite model of another document as a new node of that name,
    // cropped to its data and in the job's units; null after its own report
    // (codes 1, 501-504 and the version codes), or silently for a blank model.
    std::unique_ptr<cmModelNode> ReadComponentModel(const std::string& path, const std::string& name);
    // Inserts it as a component with its face on the active layer, centred on
    // `dropPoint` (world units) when given, selected with `select`; undo text 618.
    bool ImportComponentFromDocument(const std::string& path, const std::string& name, const gePoint2* dropPoint,
                                     bool select);
    // A DXF drawing's layers merged into the document's by name (any case); with
    // `importing` one undo batch (500) and the imported objects selected; `box`
    // (when given) gets their extent. "Failed to import data" and false on failure.
    bool ImportCadFile(const std::string& path, geBox2* box, bool importing);
    // The drawing read into layers of its own (dcImportHooks::importCad); null
    // after "Failed to import data" with the path and the reader's reason.
    static std::unique_ptr<vcCadLayerManager> ReadCadFile(const std::string& path);
    void MergeCadLayers(std::unique_ptr<vcCadLayerManager> imported, geBox2* box, bool importing);
    // The selected vectors as an R12 DXF file; a tolerance not above 0 takes five
    // times the job's contour tolerance.
    bool ExportToDxf(const std::string& path, double tolerance);
    // File > Export > DXF (33089): a save dialog (filter 370, "dxf") proposing the
    // document's path with ".dxf" (or its title), then ExportToDxf with the
    // default tolerance; message 369 with the path when it fails. False when
    // cancelled or failed.
    bool ExportSelectionAsDxf();
    // EPS, AI and PDF artwork (CorvaneCadDocPostScript.cpp). With `displayName`
    // (importing): one undo batch (500), a new layer (469 + " - " + name) or one
    // layer per page (531) for 2 to 199 pages, the contours selected; without
    // (opening): the active layer or per-page layers, no undo. `box` gets the
    // contours' extent, `collected` their ids. Messages 162 (conversion failed,
    // with the status and reason) and 163 (nothing readable); false then.
    bool ImportPostScriptFile(const std::string& path, const std::string* displayName, geBox2* box,
                              veEntityGroup* collected);
    // The artwork read into layers of its own (dcImportHooks::importPostScript):
    // one layer named 318, or one per page (531); null after 162 or 163.
    static std::unique_ptr<vcCadLayerManager> ReadPostScriptFile(const std::string& path);
    // The selected vectors as EPS or Adobe Illustrator in the job's units; false
    // for an empty path, nothing selected or a failed write.
    bool ExportSelectionToEps(const std::string& path);
    bool ExportSelectionToAi(const std::string& path);
    // File > Export > EPS (33088) and Illustrator (33106): the save dialog
    // (filters 368 and 377) proposing the document's path with ".eps" or ".ai",
    // then the export; message 369 with the path when it fails.
    bool ExportSelectionAsEps();
    bool ExportSelectionAsAi();
    // A picture on the bitmap layer, sized by its resolution (300 dpi when it has
    // none), shrunk to fit and centred on the material block; undo 416; selected
    // with `select`. Message 415 and false when the file is no picture we read.
    bool ImportBitmapFile(const std::string& path, bool select);
    // The path a save dialog proposes: the document's path with `extension`
    // (".ktp") in place of its own, or the title when it has no path.
    std::string ProposedSavePath(const char* extension) const;

    // ---- 3D model commands (CorvaneCadDocModel.cpp) ------------------------------------------
    // Builds the simulation relief over the material block (with its border) in
    // the model manager; on failure kSimulateError (style 128) and false, and
    // the document carries on without a simulation.
    static constexpr const char* kSimulateError = "CorvaneCadDoc::SimulateToolpath error";
    bool SimulateToolpath();
    // 33247: the simulated material as a new component (string 709). Ctrl keeps
    // what the cutting left above the composite (simulation minus composite),
    // Shift only where the composite has data; without a composite both act as
    // the plain command. Nothing while working or without a simulation.
    bool CreateComponentFromSimulation();
    // 33355: the outline of the selected components as vectors (undo 804);
    // message 805 when none is selected. The application is working throughout.
    bool CreateSelectedComponentsBoundary();
    // 33341: a component face and one vector selected; the component is split
    // along the vector into " - A" and " - B" in one undo batch (784). Message
    // 868 for any other selection. A failed split ends the activation without
    // keeping changes and takes back only what the command itself recorded.
    bool SplitSelectedComponentWithVector();
    // Activates the component (converting it after the user's OK when it must
    // be) and splits it along the vectors.
    bool SplitSelectedComponent(const utUuid& component, const vdContourGroup& vectors);
    // Ends an activation the split left open.
    void RestoreActiveComponent(bool keepChanges);
    // 33332: the selected components merged into a new one (batch 771), which is
    // selected; Ctrl keeps the originals.
    bool MergeSelectedComponents();
    // The composite's heights along the line from `start` to `end`, drawn off
    // the line to its left by the height (0 outside the relief or without
    // data), as a new contour on the active layer (undo 910). A warning without
    // a 3D model; nothing while working or for coincident points.
    static constexpr const char* kNoModelForCrossSection =
        "<h2><font color='maroon'>Warning: There is no 3d model</font></h2><br><hr><br><br>You can only create a "
        "cross section if you have a 3d model";
    vcCadObject* CreateCrossSection(const gePoint2& start, const gePoint2& end);
    // Edit > Undo (redo with `redo`): nothing while working or with an empty
    // list; the selection kept across the step when it left none, composite
    // updates suspended around it, the views redrawn and the active tool told.
    // True when a step was taken.
    bool UndoRedoStep(bool redo);
    bool OnEditUndo() { return UndoRedoStep(false); }

    // ---- Sister products' files and relief pictures (CorvaneCadDocSister.cpp) -------------------
    // Each import reads the whole file first (dcSisterFiles.h, ioQ3dFile.h) and
    // refuses a material that differs from the job's (283, 284); only then are
    // the outline (one undo step) and the toolpaths added: a failure changes
    // nothing. Toolpaths take MakeUniqueToolpathName's names and open the
    // imported-toolpath form. `dropPoint` is in world units.
    bool ImportQ3dFile(const std::string& path);
    bool ImportQ3dMachining(const std::string& path, std::unique_ptr<cmMeshModel> relief, bool fileInMM,
                            std::unique_ptr<vdContourGroup> boundary,
                            std::vector<std::unique_ptr<mcToolpath>>& toolpaths);
    bool ReadQ3x_file(const std::string& path, const gePoint2* dropPoint);
    bool ImportQpcFile(const std::string& path);
    // The toolpath's outline (the box of its cutting moves) as a toolpath
    // outline that records it and carries the image; null when there is none.
    vcCadObject* CreateToolpathOutline(mcToolpath* toolpath, std::unique_ptr<imImage> image, const gePoint2& corner,
                                       double width, double height);
    // Grey levels 0-245 over the relief's range, no data pure green (index 0,
    // transparent); null without data.
    static std::unique_ptr<imImage> CreateReliefImage(const cmMeshModel* relief);
    // Grey 5-250 from the luminance where the mask has data, green elsewhere.
    static bool MaskImageWithRelief(std::unique_ptr<imImage>& image, const cmMeshModel* relief);
    // A clipart file as components, in the job's units, centred on `dropPoint`
    // (world units) when given and selected with `select`; undo 618.
    bool ImportClipartFile(const std::string& path, const std::string& name, const gePoint2* dropPoint, bool select);
    // Why the last ReadQ3x_file, ImportQpcFile or ImportClipartFile answered false
    // without a message of its own (the file is foreign, damaged or unreadable),
    // for the importing command to show; empty after a success and after a
    // failure that showed its own message (another material).
    const std::string& GetImportFailure() const { return importFailure_; }
    bool PlaceAtScreenPoint(const gePoint2* point, vcCadObject* preview);
    void SelectComponentPreview(vcCadObject* preview);
    vcCadObject* FindComponentPreview(const cmObjectNode* component);
    // 33246: the composite relief as a picture; 33385: its volume.
    bool ExportCompositeImage();
    bool ShowCompositeVolume();

private:
    // The native half of ReadForOpen (the staged list starts from `parameters`)
    // and of the open after it.
    static bool ReadNativeFile(const std::string& path, const utParameterList& parameters, dcOpenRead& read);
    bool CommitNativeFile(dcOpenRead& read);

    // Registers the document while it lives (first member, gone last).
    struct Registration {
        Registration() = default;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration();
        void Arm(CorvaneCadDoc* document);
        // The document is no longer the current one (nothing when it was not).
        void Release();
        CorvaneCadDoc* document = nullptr;
    };
    void CreateTools();
    void CreateMaterialDrawables();
    // The destructor's steps, once (Withdraw may run them first).
    void TakeDown();
    void ForgetScriptValues();
    bool UsableLayer(const vcCadLayer* layer) const;
    bool OnActiveSheet(const vcCadObject* object);
    double PickDistance(const vcCadView* view) const;
    bool SelectionMakesSeveralContoursWithOpen();
    void DrawCallbacks(vcCadView* view, bool before);
    // The drawable of the job's kind (wrapped for a rotary job), then the other.
    std::pair<q3dDrawable*, q3dDrawable*> MaterialDrawablesInUse();

    Registration registration_;
    std::string title_;
    std::string path_;
    std::string importFailure_;
    bool modified_ = false;
    std::vector<vcCadView*> views_;
    int viewCount_ = 0;                   // as OnChangedViewList last counted
    q3dGraphicsView* clickView_ = nullptr;  // the 3D view holding our handlers

    vcCadLayerManager layers_;
    std::unique_ptr<CorvaneModelManager> modelManager_;
    std::unique_ptr<mcDrawableMaterialBlock> flatBlock_;
    std::unique_ptr<mcDrawableWrappedMaterialBlock> wrappedBlock_;
    std::unique_ptr<vcGuideLineManager> guides_;
    std::unique_ptr<vcSnapGrid> snapGrid_;
    vcCadToolList tools_;
    vcSelectionList selection_;
    umUndoRedoManager undo_;
    std::array<std::string, 4> undoTexts_;
    std::vector<vcdDrawDocEventCB*> drawCallbacks_;
    bool closing_ = false;
    bool takenDown_ = false;
    bool layoutFlag_ = true;
    dcScreenRect notesRect_;
    // Marks the document when its toolpaths, layers or tiling change; made last,
    // gone first, paused while the document builds or loads itself.
    std::unique_ptr<dcModifiedWatch> watch_;
};
