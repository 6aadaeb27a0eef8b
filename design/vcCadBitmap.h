#pragma once
// A raster image placed in the design: an imported photograph or drawing to trace
// or carve over, drawn faded under the vectors.
//
//     auto b = std::make_unique<vcCadBitmap>(imDecode(bytes, &why), gePoint2{0, 0}, 100.0, 50.0, "photo");
//     b->SetBrightness(60);            // displayed palette only; pixels untouched
//     b->ReduceColours(8);             // posterise through the palette
//
// The bitmap keeps its own 8-bit palette image (any other image is reduced to
// 256 colours with error diffusion when set) and a closed rectangle contour, the
// outline, whose box is the image's placement in world units. Brightness,
// highlighting and thresholds only rewrite the 256-entry palette from the base
// palette (the palette the image had when set); the displayed palette is:
//   state 0  brightness-adjusted (not selected),
//   state 1  the base palette (selected),
//   state 2  the base palette while the select tool is active in its mode.
// Only a mirroring transform rewrites pixels. Rotations are refused
// (CanTransform), so the outline stays an axis-aligned rectangle.
//
// Stored form, version 5, after the object's fields: u32 5, u8 reserved, the
// outline as an object, u8 has image, the image block, 1024 bytes base palette,
// u32 palette state, i32 brightness, wide name (v2), i32 transparent index (v3),
// u8 show outline (v4). The image block: u32 format 1 (BMP), then either u32 0,
// u32 BMP length, u32 5, the 5 LZMA property bytes, u32 packed length and the raw
// LZMA1 data (v5), or u32 BMP length (not 0) and the BMP bytes. The BMP is 8-bit
// with a 40-byte header and 256 palette entries. Reading refuses versions above
// 5 and damaged blocks with the class's texts (kError...); lengths are checked
// against the bytes left, a BMP over kMaxBmpLength is refused (kErrorTooLarge),
// and the packed data must decode to exactly the stored length: it is decoded in
// steps into a buffer of that length, once the data's length shows it can reach
// it, and refused as soon as it ends early (kErrorEndsEarly).
//
// User-interface thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "cpCompression.h"
#include "imImage.h"
#include "vcCadObject.h"

class vcCadContour;
class cmMeshModel;

class vcCadBitmap : public vcCadObject {
    AR_DECLARE_SERIAL(vcCadBitmap)
public:
    static constexpr std::uint32_t kVersion = 5;
    static constexpr std::int32_t kDefaultBrightness = 120;
    // Channels at or above this stay; lower ones are lifted by the brightness up to it.
    static constexpr int kBrightnessCeiling = 230;
    static constexpr std::uint32_t kFormatBmp = 1;
    // The longest BMP the picture decoder can take (imMaxPixels pixels, each row
    // padded to 4 bytes: at most 4 bytes a pixel, behind the largest header and
    // palette): a stored BMP longer than this is refused by its length before
    // anything is decoded or allocated.
    static constexpr std::uint32_t kMaxBmpLength =
        static_cast<std::uint32_t>(4 * imMaxPixels) + 14 + 124 + 256 * 4;

    // Palette states.
    static constexpr std::uint32_t kAdjustedPalette = 0;
    static constexpr std::uint32_t kSelectedPalette = 1;
    static constexpr std::uint32_t kSelectToolPalette = 2;

    static constexpr const char* kErrorVersion = "vcCadBitmap::Serialize - wrong version";
    static constexpr const char* kErrorCreate = "vcCadBitmap::Serialize - failed to create image";
    static constexpr const char* kErrorAllocate = "vcCadBitmap::Serialize - failed to allocate memory";
    static constexpr const char* kErrorDecompressMemory =
        "vcCadBitmap::Serialize - insufficient memory for decompression";
    static constexpr const char* kErrorCompressMemory = "vcCadBitmap::Serialize - insufficient memory for compression";
    static constexpr const char* kErrorDecode = "vcCadBitmap::Serialize - failed to decode bitmap";
    static constexpr const char* kErrorTooLarge =
        "vcCadBitmap::Serialize - the picture is larger than any the program can hold";
    static constexpr const char* kErrorEndsEarly = "vcCadBitmap::Serialize - the picture's data ends early";
    static constexpr const char* kCompressFailedMessage =
        "Error occurred trying to compress bitmap data - writing uncompressed\n\nError = ";

    // The compressor used when writing; tests put in one that fails.
    using Compressor = int (*)(const std::uint8_t* source, std::size_t length, std::vector<std::uint8_t>& dest,
                               std::size_t capacity, std::array<std::uint8_t, cpLzmaPropertySize>& properties);
    static void SetCompressor(Compressor compressor);  // null: the real one
    // The bitmap properties dialog lives with the drawing forms, above this
    // library; they install it here. Without it ShowPropertiesDialog does nothing.
    using PropertiesDialog = void (*)(vcCadBitmap& bitmap);
    static void SetPropertiesDialog(PropertiesDialog dialog);

    // Empty, for reading.
    vcCadBitmap();
    // From an image placed with its lower-left corner at `corner`; the name is
    // kept when not empty. A refused image leaves the bitmap empty.
    vcCadBitmap(std::unique_ptr<imImage> image, const gePoint2& corner, double width, double height,
                const std::string& name);
    ~vcCadBitmap() override;

    void Serialize(arArchive& ar) override;

    // ---- object operations ----------------------------------------------------
    bool CanTransform(int kind) const override;
    void Transform(const geMatrix3& matrix) override;
    void DrawTransformed(vcCadView* view, const geMatrix3& matrix, std::uint32_t colour) override;
    void Draw(vcCadView* view, vcCadLayer* layer, vcCadObjectGroup* group) override;
    bool HitTest(vcHitTestRequest& request) override;
    bool HasPropertiesDialog() const override { return true; }
    void ShowPropertiesDialog() override;
    void PrepareDrawCache(vcCadView* view) override;
    void ReleaseDrawCache(vcCadView* view) override;
    bool IsBitmap() const override { return true; }
    void UpdateCachedBounds() override;

    // ---- image ----------------------------------------------------------------
    // Replaces image and outline; see the file comment. A new outline keeps the
    // id of the one it replaces (an id in a stored file must not change because
    // the image was drawn again). False (and the bitmap
    // without image) for a null image, an invalid corner, a size not above 0 or a
    // failed colour reduction.
    bool SetImage(std::unique_ptr<imImage> image, const gePoint2& corner, double width, double height);
    const imImage* GetImage() const { return image_.get(); }
    // Deletes image and outline.
    void DeleteImage();
    // Drops the pixels only, for an image that is rendered again later (a
    // component's face in an undo snapshot): the outline stays, and with it the
    // placement and the outline's id, which the next SetImage keeps.
    void ReleasePixels();
    int GetImageWidth() const { return image_ ? image_->GetWidth() : 0; }
    int GetImageHeight() const { return image_ ? image_->GetHeight() : 0; }
    // The palette index at (x, y), rows from the bottom; 0 outside or without image.
    int GetPixel(int x, int y) const;
    // The image's current 256 entries, null without image.
    const imColour* GetPalette() const { return image_ ? image_->Palette().data() : nullptr; }
    void SetPalette(const imColour* entries);
    bool HasTransparency() const { return GetTransparentIndex() >= 0; }
    int GetTransparentIndex() const { return image_ ? image_->GetTransparentIndex() : -1; }

    // Clamped to 0..255 and kept; the displayed palette is rebuilt from the base.
    void SetBrightness(std::int32_t value);
    std::int32_t GetBrightness() const { return brightness_; }
    // Posterises through the palette to n (2..256) colours; the result is n, or 1
    // when n is 256 (the base palette restored).
    int ReduceColours(int n);
    // Black-and-white preview: base entries brighter than fraction x 256 turn
    // white, the others grey `dark`.
    void ApplyThresholdPalette(double fraction, int dark);
    // Renders the model's heights into the image when the sizes match (false otherwise).
    bool RenderModelHeights(cmMeshModel* model, int baseIndex, int topIndex, std::uint32_t background);
    // Keeps the displayed palette in step with the selection; false without a
    // document behind the view while selected.
    bool UpdateHighlightPalette(vcCadView* view);
    // The placement (moved by the matrix when given) in client pixels.
    bool GetScreenRect(vcCadView* view, int& x, int& y, int& width, int& height, const geMatrix3* matrix);

    vcCadContour* GetOutline() const { return outline_.get(); }
    const std::array<imColour, 256>& GetBasePalette() const { return basePalette_; }
    std::uint32_t GetPaletteState() const { return paletteState_; }
    const std::string& GetName() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    bool GetShowOutline() const { return showOutline_; }
    void SetShowOutline(bool show) { showOutline_ = show; }
    bool GetReservedByte() const { return reserved_; }
    // The rotated copy kept while a turned bitmap is dragged (null otherwise).
    const imImage* GetRotatedCache() const { return rotated_.get(); }

protected:
    // The image after reading, for derived classes that adjust it.
    imImage* MutableImage() { return image_.get(); }
    void SetPaletteState(std::uint32_t state) { paletteState_ = state; }

private:
    void WriteImageBlock(arArchive& ar);
    void ReadImageBlock(arArchive& ar, std::uint32_t version);
    void ApplyPalette(const imPalette& palette);

    std::unique_ptr<imImage> image_;
    std::unique_ptr<vcCadContour> outline_;
    bool reserved_ = false;
    std::uint32_t paletteState_ = kAdjustedPalette;
    std::int32_t brightness_ = kDefaultBrightness;
    imPalette basePalette_{};
    std::string name_;
    bool showOutline_ = true;
    // Display cache.
    std::unique_ptr<imImage> rotated_;
    double scaleX_ = 1.0;
    double scaleY_ = 1.0;
    int centreX_ = 0;
    int centreY_ = 0;
};
