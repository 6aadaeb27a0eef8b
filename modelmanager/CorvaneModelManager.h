#pragma once
// The document's model manager: its component tree, and the reliefs over the
// job's material that the tree is rendered into.
//
//   - the composite: every visible component combined over the material, tinted
//     where a component is selected, rebuilt by UpdateCompositeModel after each
//     change of the tree; the 3D view shows it;
//   - the working model and its two copies: the canvas that sculpting and merging
//     draw into, and the model the "Working Model Preview" bitmap shows;
//   - the simulation model and its copy: the uncut block the toolpath preview cuts.
//
//     CorvaneModelManager manager;                    // the document makes one
//     manager.AddNode(node, true);
//     manager.UpdateCompositeModel(true, true);       // composite created on demand
//     {
//         CompositeUpdateGuard guard = SuspendCompositeModelUpdates(&manager, true, true);
//         ... several edits, each asking for an update ...
//     }                                               // one update here
//
// Document: every operation works on vcDesignDocument::GetCurrent() and answers
// false or null without one. The grids come from the application's material
// block through cmSimulationResolution (cmSimulationResolution.h); the material
// list and the simulation panel are reached through cmModelManagerHooks.h.
//
// Ownership: the manager owns every relief, texture, map and bitmap it holds;
// replacing one deletes the old one first. The reliefs stand in the process-wide
// scene list while they live (the list does not own them). The composite is
// handed its cell texture without owning it.
//
// Stored form (class "CorvaneModelManager", schema 1), after the tree's own
// archive: i32 version 5, the composite and the working model as object
// references (or null), f64 baseZ, the texture name as a wide string, i32 texture
// colour. Versions 2 to 5 are read: version 2 also holds an i32 count and that
// many master entries (vmmObjectNode); baseZ from 4, the texture from 5. A newer
// version throws arException("CorvaneModelManager::Serialize - wrong version"),
// reliefs of any other class are refused through the archive's class check, and a
// manager is not written while an active component node lives anywhere
// (cmActiveComponentNode's own refusal, before a byte is written).
//
// Messages (message-box helper, type 0x80): kCreateCompositeError,
// kCreateTextureError, kCreateSimulationError, kCreateWorkingError, and the
// timing line of RenderWorkingModel while timing output is on.
//
// Re-entry: an update entered while another runs answers false at once and
// changes nothing; the busy flag and the working count are released on every way
// out, exceptions included.
//
// Threads: user-interface thread only; the highlight and the tree render spread
// rows over threads internally.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cmModelTree.h"

class cmClipartData;
class cmGroupNode;
class cmInstanceNode;
class cmMeshModel;
class q3dTextureImage;
class rlfDrawableRelief;
class vcCadBitmap;
class vcCadObject;
class vcComponentHost;
class vcDesignDocument;
class vdContour;
class vdContourGroup;

// One 16-bit cell per composite cell, row-major (column + row x columns). Bits
// 0-13 hold the position, in the root's order, of the last top-level component
// whose render changed the cell (cmNoOwner when none); bit 15 marks the cell
// highlighted.
class q3dColourSetterMap {
public:
    static constexpr std::uint16_t kHighlightBit = 0x8000;
    static constexpr std::uint16_t kOwnerMask = 0x3FFF;

    // Filled with cmNoOwner; no cells unless both counts are positive.
    q3dColourSetterMap(std::int32_t columns, std::int32_t rows);
    virtual ~q3dColourSetterMap();
    q3dColourSetterMap(const q3dColourSetterMap&) = delete;
    q3dColourSetterMap& operator=(const q3dColourSetterMap&) = delete;

    void Fill(std::uint16_t value);
    bool HasCells() const { return cells_ != nullptr; }
    std::int32_t GetColumns() const { return columns_; }
    std::int32_t GetRows() const { return rows_; }
    std::uint16_t* Cells() { return cells_.get(); }
    const std::uint16_t* Cells() const { return cells_.get(); }
    std::uint16_t Get(std::int32_t column, std::int32_t row) const;
    // The map as the tree render's owner record.
    cmOwnerMap AsOwnerMap();

private:
    std::int32_t columns_ = 0;
    std::int32_t rows_ = 0;
    std::unique_ptr<std::uint16_t[]> cells_;
};

class CorvaneModelManager : public cmModelTree {
    AR_DECLARE_SERIAL(CorvaneModelManager)

public:
    static constexpr std::int32_t kVersion = 5;
    static constexpr float kGhostOn = 0.4f;
    static constexpr std::uint32_t kDefaultTextureColour = 0x14C8C8;   // 0x00BBGGRR
    static constexpr std::uint32_t kPreviewColour = 0x00FFFF;           // 0x00BBGGRR
    static constexpr std::int32_t kPreviewBrightness = 120;
    static constexpr const char* kPreviewName = "Working Model Preview";
    static constexpr unsigned kMessageType = 0x80;
    static constexpr const char* kWrongVersion = "CorvaneModelManager::Serialize - wrong version";
    static constexpr const char* kCreateCompositeError = "CorvaneModelManager::Create composite model error";
    static constexpr const char* kCreateTextureError = "CorvaneModelManager::Create composite model texture error";
    static constexpr const char* kCreateSimulationError = "CorvaneModelManager::CreateSimulation error";
    static constexpr const char* kCreateWorkingError = "CorvaneModelManager::Create working model error";
    // What the manager throws when asked to store while an active component lives.
    static constexpr const char* kActiveComponentRefusal = "cmActiveComponentNode::Serialize - should not be serialized!";
    static constexpr const char* kTimingFormat = "Render Composite Model Time taken = %4.2f seconds\n";

    CorvaneModelManager();
    // Deletes the reliefs, textures, map and preview, then the tree.
    ~CorvaneModelManager() override;
    CorvaneModelManager(const CorvaneModelManager&) = delete;
    CorvaneModelManager& operator=(const CorvaneModelManager&) = delete;

    // The design's view of this tree (nodes by UUID); lives as long as the manager.
    vcComponentHost* GetComponentHost();

    void Serialize(arArchive& ar) override;

    // --- Tree overrides -------------------------------------------------------------
    std::unique_ptr<cmObjectNode> DetachNode(const utUuid& id) override;
    std::int32_t DeleteInstancesOf(const utUuid& masterId) override;
    // The tree's own, then (unless suspended) the highlight with a 3D redraw.
    void OnNodeSelectedChanged(const utUuid& id, bool selected) override;
    // The tree's own, new bounds, then UpdateCompositeModel(true, true).
    void OnNodeVisibilityChanged(const utUuid& id, bool visible) override;
    // The working copy, the working model created first when missing.
    cmMeshModel* GetWorkingCopy() override;
    cmMeshModel* GetOverlayModel() override { return nullptr; }
    std::int32_t GetOverlayCombineMode() override { return -1; }

    // --- Composite -------------------------------------------------------------------
    bool CreateCompositeModel(bool createView);
    bool UpdateCompositeModel(bool createView, bool showProgress);
    // Every cell no data, then SetupCompositeTexture; false without a composite.
    bool ClearCompositeModel();
    bool SetupCompositeTexture();
    bool ApplySelectionHighlight(bool redraw3D);
    void SetBasePlaneShading(bool on);
    bool GetBasePlaneShading() const { return basePlaneShading_; }
    // Before a document load: every node and master entry goes.
    void RemoveAll();

    // --- Working-model preview --------------------------------------------------------
    cmMeshModel* GetMergedWorkingModel() { return GetWorkingCopy(); }
    bool CreateWorkingModelPreview();
    bool RefreshWorkingModelPreview(vcCadBitmap* bitmap, cmMeshModel* model, std::uint32_t colour);
    // Created on demand; null when it cannot be made.
    vcCadBitmap* GetWorkingModelPreview();
    // The process-wide switch of command 33219 (off at start).
    static bool IsWorkingModelPreviewShown();
    static void SetWorkingModelPreviewShown(bool on);

    // --- Simulation and working models --------------------------------------------------
    bool CreateSimulation(std::int32_t columns, std::int32_t rows, double width, double height, double originX,
                          double originY, double originZ);
    void DeleteSimulation();
    bool PrepareSimulationModel();
    bool CreateWorkingModel(std::int32_t targetCells, bool updateComposite, bool createView);
    // Created on demand; null without a document.
    rlfDrawableRelief* GetWorkingModel();
    bool RenderWorkingModel();
    void ResetWorkingModel();

    // --- State ------------------------------------------------------------------------
    rlfDrawableRelief* GetCompositeModel() const { return compositeModel_.get(); }
    rlfDrawableRelief* GetSimulationModel() const { return simulationModel_.get(); }
    cmMeshModel* GetSimulationCopy() const { return simulationCopy_.get(); }
    rlfDrawableRelief* GetExistingWorkingModel() const { return workingModel_.get(); }
    cmMeshModel* GetExistingWorkingCopy() const { return workingCopy_.get(); }
    cmMeshModel* GetWorkingCopy2() const { return workingCopy2_.get(); }
    bool HasSimulation() const { return simulationModel_ != nullptr; }
    q3dTextureImage* GetMaterialPicture() const { return materialPicture_.get(); }
    q3dTextureImage* GetCellTexture() const { return cellTexture_.get(); }
    q3dTextureImage* GetPlainCellTexture() const { return plainCellTexture_.get(); }
    q3dColourSetterMap* GetColourSetterMap() const { return colourSetterMap_.get(); }

    float GetZScale() const { return zScale_; }
    // False, nothing kept, for a value that is not finite.
    bool SetZScale(float scale);
    bool GetClipToMaterial() const { return clipToMaterial_; }
    void SetClipToMaterial(bool on) { clipToMaterial_ = on; }
    double GetBaseZ() const { return baseZ_; }
    // False, nothing kept, for a value that is not finite.
    bool SetBaseZ(double z);
    const std::string& GetTextureName() const { return textureName_; }
    void SetTextureName(const std::string& name) { textureName_ = name; }
    std::uint32_t GetTextureColour() const { return textureColour_; }
    void SetTextureColour(std::uint32_t colour) { textureColour_ = colour; }
    bool GetHighlightSelection() const { return highlightSelection_; }
    void SetHighlightSelection(bool on) { highlightSelection_ = on; }
    bool GetPreviewBeforeRender() const { return previewBeforeRender_; }
    void SetPreviewBeforeRender(bool on) { previewBeforeRender_ = on; }

    bool IsUpdatesSuspended() const { return updatesSuspended_; }
    bool IsUpdatePending() const { return updatePending_; }
    bool IsUpdating() const { return updating_ != 0; }
    // The reason the last update run by a guard's destructor failed (an update
    // that threw while the stack unwound cannot throw again); empty when none.
    const std::string& GetDeferredUpdateError() const { return deferredUpdateError_; }

    // --- Component commands (CorvaneModelManagerCommands.cpp) --------------------------
    // What the document's component commands do to the tree, the components' 2D
    // faces on the layers and the undo list. Each runs its tree edits under one
    // CompositeUpdateGuard, so a command causes one composite update. Every command
    // needs a current document and answers false or null without one; messages go
    // through the message-box helper by string id (kMsg...). A command that began an
    // undo batch closes it on every way out.
    static constexpr unsigned kMsgComponentHidden = 793;
    static constexpr unsigned kMsgNoMergedModel = 101;
    static constexpr unsigned kMsgActivationRefused = 837;
    static constexpr unsigned kMsgConvertComponent = 840;
    static constexpr unsigned kMsgUnsuitableSplitVectors = 782;
    static constexpr unsigned kMsgSplitDividesNothing = 783;
    static constexpr unsigned kStrGroupName = 558;
    static constexpr unsigned kStrMergedSuffix = 800;
    static constexpr const char* kNullActivation = "Attempt to activate NULL component";

    // A new master holding the field's data rectangle (at least 2 x 2 cells, else
    // null) and an instance of it, inserted after `after` (nil: at the end or the
    // front); with makeFace a model preview on the active layer, with withUndo an
    // undo state of kind 619.
    cmInstanceNode* AddComponent(const cmMeshModel& field, std::int32_t mode, bool append, const std::string& name,
                                 std::int32_t undoValue, const utUuid& after, bool makeFace, bool withUndo);
    // The clipart's first node with the clipart's masters (a master already
    // in the tree is kept and the clipart's copy dropped), named `name` and then
    // overrideName when they are not empty, inserted after `after` (nil: at the
    // end or the front); its face made when asked. Null when the clipart holds
    // no node or the face cannot be made (the node is then deleted).
    cmObjectNode* ImportClipart(cmClipartData& clipart, const std::string& name, std::int32_t mode, bool append,
                                const std::string& overrideName, const utUuid& after, bool makeFace);
    // The node's face on the document's active layer (made visible): an envelope
    // distorter for a distorted instance, else a model preview. Null without an
    // active layer or for a distorted node without an outline.
    vcCadObject* CreateComponentPreview(cmObjectNode* node, vcDesignDocument* document, const utUuid& id = utUuid{});
    // Top-level components only, in the root's order, with their faces. With undo
    // a batch of kind 616; without, the nodes are detached and deleted at once.
    // False when none of the ids names a top-level component.
    bool DeleteComponents(const std::vector<utUuid>& ids, bool withUndo);
    bool DeleteComponent(const utUuid& id, bool withUndo);
    // A new group of the named top-level components (none: null), named from
    // string 558, the first member's name and string nameId.
    cmGroupNode* GroupComponents(const std::vector<utUuid>& ids, const utUuid& after, bool atFirstMember,
                                 unsigned nameId);
    // Groups the components whose faces are selected (more than one, every
    // selected object a top-level component's face), with undo (605).
    cmGroupNode* GroupSelection(unsigned nameId);
    // Without undo: the group's children go to the top level with its transform.
    bool UngroupComponent(const utUuid& group);
    // The top-level group shown by that face, with new faces and undo (606).
    bool UngroupComponentWithUndo(const utUuid& face);
    bool UngroupSelection();
    bool CanGroupSelectedComponents();
    bool CanUngroupSelectedComponents();
    // A new component rendered from the visible listed nodes (messages 793, 101
    // when showMessages); undo batch 771; the sources deleted when asked.
    cmInstanceNode* MergeComponents(const std::vector<utUuid>& ids, bool showMessages, bool withUndo,
                                    bool deleteSources);
    cmInstanceNode* MergeComponent(const utUuid& id, bool showMessages, bool withUndo, bool deleteSources);
    // Opens a top-level component for sculpting in the working copy (message 837
    // when it would be blank); another active component is committed first.
    bool ActivateComponent(const utUuid& id, bool convert);
    // Ends the activation, storing the working copy's changes when asked; true
    // when nothing is active.
    bool DeactivateComponent(bool keepChanges);
    // The component the active node wraps; nil and false when none.
    bool GetActiveComponentGuid(utUuid& id) const;
    // Cuts the active component in two along the selected vectors (one open
    // vector: the cells to its left; closed vectors: the cells inside them) into
    // parts " - A" and " - B" that replace it, with undo (batch 784). Messages
    // 782 (vectors of no use) and 783 (they do not divide the component, which
    // then stays active and unchanged).
    bool SplitActiveComponent();
    // The same along vectors the caller gathered (the document's split command,
    // whose selection also holds the component's face), copied by the caller at
    // ten times the units tolerance.
    bool SplitActiveComponent(const vdContourGroup& vectors);
    // Bends the component into an envelope: a new distorted node (id `nodeId`
    // when not nil) after it, with its envelope distorter face (id `faceId`) on
    // the layer `layerId` (nil: the active layer). A group is merged first after
    // message 840, a distorted component without asking. With `envelope` the face
    // takes that outline with those corners. With undo (770); the source deleted
    // (with undo) when asked.
    bool DistortComponent(const utUuid& source, const utUuid& nodeId, const utUuid& faceId, const utUuid& layerId,
                          const vdContour* envelope, const std::array<int, 4>* corners, bool withUndo, bool selectFace,
                          bool deleteSource);
    // The one component to distort for these: the component itself (merged after
    // message 840 when it must be), or several grouped with undo and merged; nil
    // on failure (message 793 for a hidden one when showMessages).
    utUuid GroupSelectedComponents(const std::vector<utUuid>& ids, bool showMessages);
    // The bitmap the active component's placeholder faces draw (created on demand
    // while such a face lives); null without an active component.
    vcCadBitmap* GetActiveComponentBitmap();
    // The face of the component being sculpted waits here, off its layer, while
    // the placeholder stands in for it, so that the end of the activation gives
    // back the same face (its id, outline and place on the layer) rather than a
    // new one. `index` is its former place on the layer `layer`. Parking another
    // drops the one waiting; null when none waits.
    void ParkActiveFace(std::unique_ptr<vcCadObject> face, const utUuid& layer, std::int32_t index);
    std::unique_ptr<vcCadObject> TakeParkedFace(utUuid& layer, std::int32_t& index);
    void DropParkedFace();

private:
    friend class CompositeUpdateGuard;
    class Host;

    void DeleteComposite();
    bool HasCompleteComposite() const;
    void MakeMaterialPicture();
    void RenderComposite(bool showProgress);
    void RefreshPreviewForUpdate();
    void ShowComposite();
    void TintCellTexture();
    void MakeWorkingCopies();
    void ReadOldMasters(arArchive& ar);
    // Null: the selected vectors.
    bool SplitActiveAlong(const vdContourGroup* given);

    std::unique_ptr<rlfDrawableRelief> compositeModel_;
    std::unique_ptr<rlfDrawableRelief> workingModel_;
    std::unique_ptr<cmMeshModel> workingCopy_;
    std::unique_ptr<cmMeshModel> workingCopy2_;
    std::unique_ptr<rlfDrawableRelief> simulationModel_;
    std::unique_ptr<cmMeshModel> simulationCopy_;
    float zScale_ = 1.0f;
    bool clipToMaterial_ = false;
    bool basePlaneShading_ = true;
    std::unique_ptr<q3dTextureImage> materialPicture_;
    std::unique_ptr<q3dTextureImage> cellTexture_;
    std::unique_ptr<q3dTextureImage> plainCellTexture_;
    std::unique_ptr<q3dColourSetterMap> colourSetterMap_;
    double baseZ_ = 0.0;
    bool updatesSuspended_ = false;
    bool updatePending_ = false;
    unsigned char updating_ = 0;   // the busy flag byte (utWorkingFlag)
    std::unique_ptr<vcCadBitmap> workingPreview_;
    bool previewBeforeRender_ = false;
    std::string textureName_;
    std::uint32_t textureColour_ = kDefaultTextureColour;
    bool highlightSelection_ = true;
    std::string deferredUpdateError_;
    std::unique_ptr<Host> host_;
    std::unique_ptr<vcCadObject> parkedFace_;
    utUuid parkedFaceLayer_;
    std::int32_t parkedFaceIndex_ = -1;

public:
    // The manager whose component host this is; null for null or any other host
    // (the undo states find the document's manager through its host).
    static CorvaneModelManager* FromComponentHost(vcComponentHost* host);
};

// Suspends composite updates for a scope: updates asked for meanwhile only mark
// one pending, and the outermost guard's resume (or destructor) runs it once with
// its own flags. A guard that found updates already suspended never resumes. The
// destructor never throws: an update that fails there is recorded in the manager
// (GetDeferredUpdateError). Movable, not copyable.
class CompositeUpdateGuard {
public:
    CompositeUpdateGuard(CorvaneModelManager* manager, bool createView, bool showProgress);
    CompositeUpdateGuard(CompositeUpdateGuard&& other) noexcept;
    CompositeUpdateGuard& operator=(CompositeUpdateGuard&&) = delete;
    CompositeUpdateGuard(const CompositeUpdateGuard&) = delete;
    CompositeUpdateGuard& operator=(const CompositeUpdateGuard&) = delete;
    ~CompositeUpdateGuard();

    // False, nothing done, when released, when it found updates suspended or
    // without a manager. Otherwise resumes, runs the pending update, and is
    // released: true.
    bool Resume();
    bool IsReleased() const { return released_; }
    bool WasSuspended() const { return wasSuspended_; }

private:
    CorvaneModelManager* manager_ = nullptr;
    bool released_ = false;
    bool wasSuspended_ = false;
    bool createView_ = true;
    bool showProgress_ = true;
};

CompositeUpdateGuard SuspendCompositeModelUpdates(CorvaneModelManager* manager, bool createView, bool showProgress);
bool ResumeCompositeModelUpdates(CompositeUpdateGuard& guard);
