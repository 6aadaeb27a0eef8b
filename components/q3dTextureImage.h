#pragma once
// A 24-bit picture spread over a grid of cells: a material photograph tiled over
// a relief, or the per-cell colour image of a simulated or composite relief. The
// relief drawable reads one colour per cell; the simulation and the model manager
// paint cells into it; a model node stores its own in its archive (an object
// reference of class "q3dTextureImage").
//
//     q3dTextureImage texture("/path/wood.png", "Master");     // no image when it fails
//     if (texture.HasImage()) texture.SetTargetSize(columns, rows);
//     std::uint32_t colour = texture.GetTexelColour(column, row); // tiled
//
// Units: x and y are cell indexes of the target grid; scale is pixels per cell,
// the smaller of image height / rows and image width / columns, so the picture
// covers the grid along its limiting side and repeats along the other. Reads
// repeat with a period of (width - 1) columns and (height - 1) rows: the last
// column and row of the picture are never shown. A picture one pixel wide (or
// high) has a period of 0 and always reads column (row) 0.
//
// Colours go in and out as 0x00BBGGRR (red in the low byte). The pixels are held
// as the archive stores them: a 40-byte bitmap info header followed by the rows,
// bottom row first, blue, green, red, each row padded to 4 bytes.
//
// Failure: a picture that cannot be read leaves the object without an image
// (constructor) or unchanged (Load). Texel access without an image reads black
// and writes nothing; writes outside the image are dropped. Reading an archive
// throws arException with the class's texts ("q3dTextureImage::Serialize - ...").
//
// Threads: CopyTo runs its rows on utParallelRows; everything else runs on the
// calling thread, and one texture is not used from two threads at once.
#include <cstdint>
#include <string>
#include <vector>

#include "arObject.h"

class q3dTextureImage : public arObject {
    AR_DECLARE_SERIAL(q3dTextureImage)
public:
    // Empty strings, no image, sizes -1, scale 1 (what reading an archive starts from).
    q3dTextureImage();
    // A black image of columns x rows pixels spread over a grid of its own size
    // (scale 1); no image unless both are positive and within the pixel limit.
    q3dTextureImage(std::int32_t columns, std::int32_t rows);
    // Loads the file when both texts are non-empty; on success keeps the path and
    // name and spreads the picture over a grid of its own size.
    q3dTextureImage(const std::string& path, const std::string& displayName);
    q3dTextureImage(const q3dTextureImage&) = default;
    q3dTextureImage(q3dTextureImage&&) = default;
    q3dTextureImage& operator=(const q3dTextureImage&) = default;
    q3dTextureImage& operator=(q3dTextureImage&&) = default;
    ~q3dTextureImage() override;

    // Archive form, version 2; see the .cpp for the layout.
    void Serialize(arArchive& ar) override;

    // Stores the grid size and recomputes the wrap periods and the scale. Without
    // an image, or for a grid without cells, the scale is 1.
    void SetTargetSize(std::int32_t columns, std::int32_t rows);
    // The colour at cell (x, y), the picture repeated in both directions.
    std::uint32_t GetTexelColour(std::int32_t x, std::int32_t y) const;
    // Writes the pixel at cell (x, y) without wrapping; outside the image nothing.
    void SetTexelColour(std::int32_t x, std::int32_t y, std::uint32_t colour);
    // Every pixel gets the colour; the texture no longer comes from a file.
    void Fill(std::uint32_t colour);
    // Loads a picture file (any format imDecode reads, converted to 24 bits). On
    // success the image and path are replaced and the scale recomputed for the
    // kept grid size; false on any failure, the old image kept.
    bool Load(const std::string& path);
    // False for an empty path; true without loading when the stored path equals it
    // apart from ASCII letter case; else Load.
    bool LoadIfChanged(const std::string& path);
    // Paints every pixel (i, j) of the target's image, placed with the target's own
    // scale, with this texture's texel (i, j). False without either image.
    bool CopyTo(q3dTextureImage& target) const;

    bool HasImage() const { return !dib_.empty(); }
    std::int32_t GetImageWidth() const { return width_; }    // 0 without an image
    std::int32_t GetImageHeight() const { return height_; }  // 0 without an image
    const std::string& GetPath() const { return path_; }
    const std::string& GetDisplayName() const { return displayName_; }
    void SetDisplayName(const std::string& name) { displayName_ = name; }
    std::int32_t GetWrapWidth() const { return wrapWidth_; }
    std::int32_t GetWrapHeight() const { return wrapHeight_; }
    std::int32_t GetTargetColumns() const { return targetColumns_; }
    std::int32_t GetTargetRows() const { return targetRows_; }
    float GetScale() const { return scale_; }

private:
    bool CreateBlank(std::int32_t width, std::int32_t height);
    std::size_t PixelOffset(std::int32_t column, std::int32_t row) const;
    void ReadImageBlock(arArchive& ar);

    std::string path_;
    std::string displayName_;
    // Info header and padded rows, as stored; empty without an image.
    std::vector<std::uint8_t> dib_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t wrapWidth_ = -1;
    std::int32_t wrapHeight_ = -1;
    std::int32_t targetColumns_ = -1;
    std::int32_t targetRows_ = -1;
    float scale_ = 1.0f;
};
