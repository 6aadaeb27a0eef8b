#pragma once
// An instance whose master is drawn through an envelope into a height field of its
// own, in world coordinates: how a component is bent to a shape the user drew
// (lettering following an arch).
//
//     auto bent = std::make_unique<cmDistortedInstanceNode>(instance, 0.1);   // box envelope
//     bent->SetDistorter(&arch);          // copies the envelope, rebuilds the field
//     float h = bent->GetHeightAtPoint(world, below, &colour, false, false, cell);
//
// The field: cells of cellSize over the envelope's bounding box. Rebuild walks the
// master's relief cell by cell, takes each cell's two triangles (ABC and ACD, where
// A is (column, row - 1), B (column + 1, row - 1), C (column + 1, row), D (column,
// row)) through masterToUnit into the unit square and through the distorter into
// the envelope, and rasterises them keeping the higher height. The heights are then
// scaled by sqrt(area after / area before) over every triangle written, so that
// they follow the distortion's linear scale.
//
// The node answers heights itself (GetHeightAtPoint, world coordinates, no toLocal
// step); its boxes are the envelope's bounding box. Without a distorter the node is
// broken: groups skip it and the tree refuses to add it.
//
// Failure: Rebuild answers false, and the node then draws nothing, when there is no
// usable distorter or master relief, or the cell size is not a positive finite
// number or would need more than kMaxFieldCells cells over the envelope's box.
// Serialize throws arException with "cmDistortedInstanceNode::Serialize - wrong
// version" (the instance's own texts come first).
//
// Stored form, after the instance's: i32 version 1, the distorter as an object (may
// be null), f64 cellSize, masterToUnit (nine f64), u8 has field, the field's archive
// form when it is 1. The field is stored so that reading needs neither the master's
// relief nor a rebuild.
//
// Threads: Rebuild runs the master's columns on the row-parallel loop; the result is
// the same bytes for any thread count. The const height queries may run on many
// threads during a pass; everything else on the user-interface thread.
#include <cstdint>
#include <memory>

#include "cmInstanceNode.h"

class cmMeshModel;
class vdEnvelopeDistorter;

// Frees a distorter where its class is complete.
struct cmDistorterDeleter {
    void operator()(vdEnvelopeDistorter* distorter) const;
};

class cmDistortedInstanceNode : public cmInstanceNode {
    AR_DECLARE_SERIAL(cmDistortedInstanceNode)

public:
    // The default cell size of the distorted field (document units).
    static constexpr double kDefaultCellSize = 0.1;
    // The most cells a field may have: a stray cell size from a file must not
    // allocate gigabytes (2^28 floats is 1 GiB already).
    static constexpr double kMaxFieldCells = 268435456.0;   // 2^28
    // Cells of margin ExpandBox adds round a source's box for a new envelope.
    static constexpr std::int32_t kEnvelopeMarginCells = 2;
    // Samples per envelope edge of the distorter a new node makes.
    static constexpr int kEnvelopeResolution = 100;

    // No master, no distorter (what reading starts from); broken.
    cmDistortedInstanceNode();
    // A distorted copy of `source` (the command that distorts a component): the
    // instance part as a clone of the source (same master, a reference added in the
    // source's tree) with every property but the id copied; then, with a cell size
    // above 0 and a tree, a box envelope over the source's box widened by
    // kEnvelopeMarginCells cells, masterToUnit from the source's placement into that
    // box's unit square, a Rebuild, and the parent link cleared. Without a usable
    // envelope the node stays broken. Non-const: the source's boxes are recomputed.
    cmDistortedInstanceNode(cmInstanceNode& source, double cellSize);
    ~cmDistortedInstanceNode() override;

    void Serialize(arArchive& ar) override;

    // For component-file readers: false when `distorter` is null, cellSize is not
    // above 0, or the node has a distorter already (then the given one is dropped).
    // Otherwise stores the master id, cell size, distorter and matrix and copies
    // every property of `properties`. Adds no master reference (the reader counts
    // them) and does not rebuild.
    bool Setup(const cmObjectNodeProperties& properties, const utUuid& masterId,
               std::unique_ptr<vdEnvelopeDistorter> distorter, double cellSize, const geMatrix3& masterToUnit);

    // CreateDistortedField over the envelope's box, then RenderDistortedMaster. False
    // (no field) without a usable distorter, with a bad cell size or matrix, or when
    // the master has no relief or the field cannot be made.
    bool Rebuild();
    // False for null or when the node is broken. True without any change when the
    // envelope does not differ from the node's own (vdEnvelopeDistorter::
    // IsDifferentFrom); otherwise the node's distorter takes a copy of it, then
    // Rebuild, CalculateBoundingBox and the tree's bounds are refreshed.
    bool SetDistorter(const vdEnvelopeDistorter* distorter);
    // For a valid box, cells > 0 and cellSize > 0, on both axes: minimum -= cells *
    // cellSize; maximum = new minimum + cellSize * (2 * cells + round(side /
    // cellSize)). Otherwise the box stays.
    void ExpandBox(geBox2& box, std::int32_t cells) const;

    // --- Node protocol ------------------------------------------------------------

    // No distorter.
    bool IsBroken() const override;
    // World coordinates, no toLocal step: the field's height, the effects, the
    // colour by colour mode, then the combine mode. Below unchanged when the node is
    // hidden (even with includeHidden), when markedOnly is set and the node is
    // unmarked and has a parent, or without a field.
    float GetHeightAtPoint(const gePoint2& world, float below, std::uint32_t* colour, bool includeHidden,
                           bool markedOnly, const cmCellIndex& cell) const override;
    // The distorter first (false when that fails), then the instance's transform,
    // then Rebuild, whose answer is returned.
    bool TransformRelative(const geMatrix3& m, bool notify) override;
    // Null when broken; else a copy with the same master (reference added), a clone
    // of the distorter, the same cell size and matrix and a copy of the field.
    std::unique_ptr<cmObjectNode> Clone() const override;
    // Box and worldBox = the envelope's bounding box (empty without distorter).
    void CalculateBoundingBox(geBox2& box) override;
    // Box = the envelope's bounding box, matrix = identity; false without distorter
    // or with an empty localBox or worldBox.
    bool GetRealWorldBounds(geBox2& box, geMatrix3& matrix) const override;

    // --- Fields -------------------------------------------------------------------

    const vdEnvelopeDistorter* GetDistorter() const { return distorter_.get(); }
    double GetCellSize() const { return cellSize_; }
    // May be null (not built, or the last Rebuild failed).
    const cmMeshModel* GetDistortedField() const { return distortedField_.get(); }
    const geMatrix3& GetMasterToUnit() const { return masterToUnit_; }

private:
    // The instance part of a copy of `source`: its master with a reference added in
    // the source's tree, its properties copied (CopyFrom).
    explicit cmDistortedInstanceNode(const cmInstanceNode& source);

    // The notify step of SetTransform: the root group recomputes its boxes.
    void RefreshTreeBounds();
    // The steps of Rebuild.
    bool CreateDistortedField(const geBox2& box);
    bool RenderDistortedMaster(cmMeshModel& field) const;

    std::unique_ptr<vdEnvelopeDistorter, cmDistorterDeleter> distorter_;
    double cellSize_ = kDefaultCellSize;
    std::unique_ptr<cmMeshModel> distortedField_;
    geMatrix3 masterToUnit_ = IdentityMatrix2D();
};
