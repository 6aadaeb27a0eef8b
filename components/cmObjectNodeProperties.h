#pragma once
// The property block of a component node: identity, name, how its heights combine
// with what lies below, visibility, colour, the two shape effects (tilt and fade),
// its placement as a 2D transform, its boxes and Z range, its parent and a free
// parameter list. cmObjectNode derives from it (second base); undo states and the
// component readers hold bare blocks and copy them with CopyProperties.
//
//     cmObjectNodeProperties block;
//     block.CopyProperties(node, 0xFFFF);          // every copyable field
//     float h = cmObjectNodeProperties::CombineHeight(below, c, mode, 1.0f, 0.0f, colour, &out);
//
// Units: heights and positions are in the document's units; angles in degrees.
// baseHeight is stored divided by xyScale: the offset in effect is
// GetEffectiveBaseHeight() = baseHeight * xyScale.
// Effects: tilt and fade points are held in local coordinates; SetTilt and SetFade
// take them in the node's outer (parent) coordinates and return false, changing
// nothing, for invalid or coinciding points.
// Colours: Windows colour values 0x00BBGGRR; cmNoColour means "no colour".
// Threads: const members may be called from many threads at once (render passes);
// setters only from one.
#include <cstdint>
#include <memory>
#include <string>

#include "geBox.h"
#include "geMatrix.h"
#include "gePoint.h"
#include "utUuid.h"

class gePlane;
class tfStreamIO;
class utParameterList;
class cmGroupNode;

// The colour value that means "no colour" (a component that shows the material).
inline constexpr std::uint32_t cmNoColour = 0xFEFFFFFF;
// The default own colour of a component: mid grey.
inline constexpr std::uint32_t cmDefaultNodeColour = 0x7F7F7F;

// Column and row of the sampled grid a height is asked for (texture lookups).
struct cmCellIndex {
    std::int32_t column = 0, row = 0;
};

// CopyProperties / CopyPropertiesTo flags.
enum cmCopyFlags : std::uint32_t {
    cmCopyId = 0x1,
    cmCopyName = 0x2,
    cmCopyCombineMode = 0x4,
    cmCopyColour = 0x8,          // colourMode and colour
    cmCopyScales = 0x10,         // heightScale, baseHeight, xyScale
    cmCopyTilt = 0x20,           // flag, angle, points and a copy of the plane
    cmCopyFade = 0x40,           // flag, amount, points and a copy of the plane
    cmCopyParameters = 0x80,     // a copy of the list (or none)
    cmCopyGeometry = 0x100,      // toWorld, toLocal, localBox, worldBox
    cmCopyParent = 0x200,        // parent and parentId
    cmCopyAll = 0xFFFF,
};

class cmObjectNodeProperties {
public:
    // The steepest tilt, degrees: steeper planes turn components into spikes.
    static constexpr double kMaxTiltAngle = 80.0;

    // The node defaults: a new id (the name is its text), combine mode highest,
    // visible, scales 1, colour mode 0 with mid grey, no effects, identity
    // transforms, empty boxes, unknown Z range, no parameters.
    cmObjectNodeProperties();
    virtual ~cmObjectNodeProperties();
    cmObjectNodeProperties(const cmObjectNodeProperties&) = delete;
    cmObjectNodeProperties& operator=(const cmObjectNodeProperties&) = delete;

    // --- Combining and effects --------------------------------------------------------

    // The height at a point after a component height c (no-data leaves below as it
    // is) scaled by `scale` and raised by `offset` is merged into `below` by mode
    // (0 add, 1 subtract, 2 highest, 3 lowest, 4 multiply; others keep below).
    // When the component's height was taken (add, subtract, or highest/lowest when
    // it won) and colour is not cmNoColour, colour is written to *colourOut (may be
    // null). Multiply never reports a colour and yields no data over no data.
    static float CombineHeight(float below, float c, std::int32_t mode, float scale, float offset,
                               std::uint32_t colour, std::uint32_t* colourOut);
    // Fade (both height and offset multiplied by the clamped fade factor), then tilt
    // (the tilt plane's z added to the height), each only when enabled and built.
    // A no-data height is left alone. `localPoint` is in local coordinates.
    void ApplyEffects(float& height, float& offset, const gePoint2& localPoint) const;

    // --- Property interface (the node overrides the setters to tell the tree) -------

    virtual void SetName(const std::string& name);
    virtual void SetId(const utUuid& id);
    virtual void SetCombineMode(std::int32_t mode);
    // Stores offset / xyScale (offset when xyScale is 0).
    virtual void SetBaseHeight(float offset);
    virtual void SetVisible(bool visible);
    virtual bool IsVisible() const { return visible_; }
    // Enabled and the plane built.
    virtual bool HasTilt() const;
    virtual void SetTiltEnabled(bool enabled);
    virtual bool IsTiltEnabled() const { return tiltEnabled_; }
    // Start and end in outer coordinates, angle in degrees clamped to [-80, 80].
    // The plane is 0 on the line through start perpendicular to the direction and
    // rises by tan(angle) per outer unit along it.
    virtual bool SetTilt(const gePoint2& start, const gePoint2& end, double angle);
    virtual bool HasFade() const;
    virtual void SetFadeEnabled(bool enabled);
    virtual bool IsFadeEnabled() const { return fadeEnabled_; }
    // Amount clamped to [0, 1]: the factor is 1 at start and 1 - amount at end.
    virtual bool SetFade(const gePoint2& start, const gePoint2& end, double amount);
    virtual void SetRenderMark(bool mark);

    // --- Other operations ---------------------------------------------------------

    // Copies the fields selected by `flags` (cmCopyFlags) from source / to target.
    void CopyProperties(const cmObjectNodeProperties& source, std::uint32_t flags);
    void CopyPropertiesTo(cmObjectNodeProperties& target, std::uint32_t flags) const;
    // Identity transforms and empty boxes (xyScale, and so the effective base
    // height, stay as they are).
    void ResetGeometry();
    // ResetGeometry, then both effects switched off with their points, planes and
    // the defaults of angle and amount.
    void ResetTransforms();
    // 1 for invalid or coinciding points; else the reciprocal of the local length
    // of a unit step along start -> end (outer points).
    double GetEffectScale(const gePoint2& start, const gePoint2& end) const;
    // xyScale = |toWorld(0.7071, 0.7071) - toWorld(0, 0)|, unchanged when that is 0.
    void UpdateXYScale();

    utUuid GetAssociatedPreviewId() const { return previewId_; }
    void SetAssociatedPreviewId(const utUuid& id) { previewId_ = id; }
    bool HasAssociatedPreview() const;

    // Tagged-record form, block version 1. WriteRecord: 0, 3 without a stream, 9 on a
    // write error. ReadRecord: 0, 3 without a stream, 4 for a block version above 1,
    // 10 on a read error or a damaged value (a non-finite number, a singular
    // toWorld), 2 when the parameter list cannot be created. A failed read leaves
    // the block as it was.
    std::uint32_t GetRecordSize() const;
    int WriteRecord(tfStreamIO* stream) const;
    int ReadRecord(tfStreamIO* stream);

    // --- Getters ------------------------------------------------------------------

    const utUuid& GetId() const { return id_; }
    const std::string& GetName() const { return name_; }
    std::int32_t GetCombineMode() const { return combineMode_; }
    bool IsEmpty() const { return isEmpty_; }
    void SetEmpty(bool empty) { isEmpty_ = empty; }
    bool IsRenderMarked() const { return renderMark_; }
    bool GetRenderMark() const { return renderMark_; }
    float GetHeightScale() const { return heightScale_; }
    void SetHeightScale(float scale) { heightScale_ = scale; }
    float GetBaseHeight() const { return baseHeight_; }
    float GetEffectiveBaseHeight() const { return baseHeight_ * xyScale_; }
    float GetXYScale() const { return xyScale_; }
    std::int32_t GetColourMode() const { return colourMode_; }
    std::uint32_t GetColour() const { return colour_; }
    void SetColour(std::uint32_t colour) { colour_ = colour; }
    double GetTiltAngle() const { return tiltAngle_; }
    const gePoint2& GetTiltStart() const { return tiltStart_; }
    const gePoint2& GetTiltEnd() const { return tiltEnd_; }
    const gePlane* GetTiltPlane() const { return tiltPlane_.get(); }
    double GetFadeAmount() const { return fadeAmount_; }
    const gePoint2& GetFadeStart() const { return fadeStart_; }
    const gePoint2& GetFadeEnd() const { return fadeEnd_; }
    const gePlane* GetFadePlane() const { return fadePlane_.get(); }
    const geMatrix3& GetToWorld() const { return toWorld_; }
    const geMatrix3& GetToLocal() const { return toLocal_; }
    const geBox2& GetLocalBox() const { return localBox_; }
    const geBox2& GetWorldBox() const { return worldBox_; }
    cmGroupNode* GetParent() const { return parent_; }
    const utUuid& GetParentId() const { return parentId_; }
    const utUuid& GetPreviewId() const { return previewId_; }
    float GetMinZ() const { return minZ_; }
    float GetMaxZ() const { return maxZ_; }
    utParameterList* GetParameters() const { return parameters_.get(); }

protected:
    // The plane of the tilt or fade effect from local points (no checks).
    static std::unique_ptr<gePlane> MakeTiltPlane(const gePoint2& start, const gePoint2& end, double angle,
                                                  double effectScale);
    static std::unique_ptr<gePlane> MakeFadePlane(const gePoint2& start, const gePoint2& end, double amount);
    // Rebuilds the planes after a read: stored local points taken to outer
    // coordinates with toWorld, then SetTilt / SetFade (virtual: the node tells
    // its tree). Tilt only when enabled, both points valid and the angle not 0; fade
    // likewise with the amount. `oldTiltAngles` converts a pre-9 tilt angle first.
    void RebuildEffectPlanes(bool oldTiltAngles);
    void RebuildTiltPlane(bool oldTiltAngle);
    void RebuildFadePlane();
    // What every reader checks before it accepts stored values: finite numbers
    // (DBL_MAX, the unset marker of points and boxes, is finite) and an invertible
    // toWorld.
    static bool ValidStoredValues(float heightScale, float baseHeight, float xyScale, double tiltAngle,
                                  double fadeAmount, const geMatrix3& toWorld, const geMatrix3& toLocal,
                                  const geBox2& localBox, const geBox2& worldBox);
    static bool ValidStoredPoints(const gePoint2& a, const gePoint2& b, const gePoint2& c, const gePoint2& d);

    utUuid id_;
    std::string name_;
    std::int32_t combineMode_ = 2;
    bool isEmpty_ = false;
    bool visible_ = true;
    bool renderMark_ = false;
    float heightScale_ = 1.0f;
    float baseHeight_ = 0.0f;
    float xyScale_ = 1.0f;
    std::int32_t colourMode_ = 0;
    std::uint32_t colour_ = cmDefaultNodeColour;
    bool tiltEnabled_ = false;
    double tiltAngle_ = 0.0;
    gePoint2 tiltStart_;
    gePoint2 tiltEnd_;
    std::unique_ptr<gePlane> tiltPlane_;
    bool fadeEnabled_ = false;
    double fadeAmount_ = 0.5;
    gePoint2 fadeStart_;
    gePoint2 fadeEnd_;
    std::unique_ptr<gePlane> fadePlane_;
    geMatrix3 toWorld_ = IdentityMatrix2D();
    geMatrix3 toLocal_ = IdentityMatrix2D();
    geBox2 localBox_;
    geBox2 worldBox_;
    cmGroupNode* parent_ = nullptr;   // not owned: the group owns this node
    utUuid parentId_;
    utUuid previewId_;
    float minZ_;   // no-data height until RecomputeZRange (set in the constructor)
    float maxZ_;
    std::unique_ptr<utParameterList> parameters_;
};
