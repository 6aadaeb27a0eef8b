#pragma once
// The outline of one or more toolpaths in the design: a group of vectors that
// may show a raster picture of the cut area instead, and that carries its
// toolpaths with it when it is moved or mirrored.
//
//     auto o = std::make_unique<vcCadToolpathOutline>();
//     o->AddObject(std::make_unique<vcCadContour>(std::move(boundary)));
//     o->AddId(toolpath.GetId());
//     o->SetOutlineImage(std::move(image), corner, width, height, true);
//     o->Transform(mirror);   // mirrors members, frame, image and the toolpaths
//
// The image is an 8-bit palette image whose index 0 is transparent (keyed pure
// green); the frame is the rectangle it fills, in world units. Outlines are
// copied only with Copy (Clone answers null), which leaves the toolpath ids out:
// a copy moves no toolpath. Rotations other than quarter turns of the whole
// design are refused (CanTransform).
//
// Stored form, after the group's: u32 version 2, u32 id count and the 16-byte
// ids, u8 show image, the frame as an object (null tag when none), u8 has image,
// then u32 format (1, BMP), u32 byte count and the encoded image, i32 tint (v2).
// Reading refuses a version above 2 (kErrorVersion), a count or length larger
// than the bytes left (kErrorAllocate), bytes that do not decode as the format
// says, or a code whose signature is none of the readable raster formats
// (kErrorDecode), and a true-colour image (kErrorCreate).
//
// User-interface thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "imImage.h"
#include "vcCadObjectGroup.h"

class vcCadContour;
struct vcPixelRect;

class vcCadToolpathOutline : public vcCadObjectGroup {
    AR_DECLARE_SERIAL(vcCadToolpathOutline)
public:
    static constexpr std::uint32_t kVersion = 2;
    static constexpr std::uint32_t kFormatBmp = 1;
    // Tints of the image: grey, selected, selected in the select tool's mode.
    static constexpr std::int32_t kTintGrey = 0;
    static constexpr std::int32_t kTintSelected = 1;
    static constexpr std::int32_t kTintSelectTool = 2;
    static constexpr const char* kErrorVersion = "vcCadToolpathOutline::Serialize - wrong version";
    static constexpr const char* kErrorCreate = "vcCadToolpathOutline::Serialize - failed to create image";
    static constexpr const char* kErrorAllocate = "vcCadToolpathOutline::Serialize - failed to allocate memory";
    static constexpr const char* kErrorDecode = "vcCadToolpathOutline::Serialize - failed to decode bitmap";

    vcCadToolpathOutline();
    ~vcCadToolpathOutline() override;

    void Serialize(arArchive& ar) override;

    std::unique_ptr<vcCadObject> Clone() const override { return nullptr; }
    bool CanTransform(int kind) const override;
    void Transform(const geMatrix3& matrix) override;
    void DrawTransformed(vcCadView* view, const geMatrix3& matrix, std::uint32_t colour) override;
    void Draw(vcCadView* view, vcCadLayer* layer, vcCadObjectGroup* group) override;
    bool HitTest(vcHitTestRequest& request) override;
    void UpdateCachedBounds() override;

    // Takes the image and frames it from corner over width x height (job units).
    // False, and no image, for a null or true-colour image, a corner that is not
    // finite, or a width or height not above 0.
    bool SetOutlineImage(std::unique_ptr<imImage> image, const gePoint2& corner, double width, double height,
                         bool showImage);
    void AddId(const utUuid& id) { ids_.push_back(id); }
    const std::vector<utUuid>& GetIds() const { return ids_; }
    // Members, image, frame, show image and tint; not the ids. Null when memory
    // runs out or a member cannot be copied.
    std::unique_ptr<vcCadToolpathOutline> Copy() const;

    const imImage* GetImage() const { return image_.get(); }
    const vcCadContour* GetFrame() const { return frame_.get(); }
    bool GetShowImage() const { return showImage_; }
    void SetShowImage(bool show) { showImage_ = show; }
    std::int32_t GetTint() const { return tint_; }
    // Recolours the image for the outline's selection state (see the .cpp).
    void UpdateTint(vcCadView* view);

private:
    void ReadImage(arArchive& ar);
    void WriteImage(arArchive& ar) const;
    bool FrameScreenRect(vcCadView* view, vcPixelRect& rect) const;

    std::vector<utUuid> ids_;
    std::unique_ptr<imImage> image_;
    std::unique_ptr<vcCadContour> frame_;
    bool showImage_ = true;
    std::int32_t tint_ = kTintGrey;
};
