/*
 * Places an indexed image on the drawing: image_ holds the pixels, while the rectangular contour
 * outline_ gives the position and size that drawing, hit testing and bounds work from.
 * basePalette_ keeps the unadjusted colours; brightness, threshold and colour reduction each start
 * from it and write only the image's own palette, so adjustments do not pile up. Selecting the
 * bitmap switches between the two, with paletteState_ remembering which is in place. Serialize
 * stores all of this, with the pixels as a BMP that is compressed when possible.
 */
#include "vcCadBitmap.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <span>

#include "arArchive.h"
#include "cmMeshModel.h"
#include "cmPaletteImage.h"
#include "utAppShell.h"
#include "utCQuantizer.h"
#include "utMessageBox.h"
#include "vcCadContour.h"
#include "vcCadView.h"
#include "vcDesignDocument.h"
#include "vcHitTest.h"

AR_IMPLEMENT_SERIAL(vcCadBitmap, vcCadObject, 1)

namespace {

// Both hooks are process-wide. Without a compressor set, cpLzmaCompress is used; without a dialog
// set, ShowPropertiesDialog does nothing.
vcCadBitmap::Compressor g_compressor = nullptr;
vcCadBitmap::PropertiesDialog g_propertiesDialog = nullptr;

// The outline's tolerance: the application's unit tolerance.
constexpr double kOutlineToleranceMM = 0.001;
// 0.00004 inch is 0.001016 mm, so the outline is about equally exact in either unit.
constexpr double kOutlineToleranceInch = 0.00004;
// The select tool's mode in which selected bitmaps show palette state 2.
constexpr int kSelectToolMode = 1;
// Turns of the x axis below one degree (or above 359) draw the image unturned.
constexpr double kLeastTurnDegrees = 1.0;

std::string LzmaErrorText(int code) {
    switch (code) {
    case cpLzmaNoMemory: return "vcCadBitmap::Serialize - LZMA insufficient memory";
    case cpLzmaBadParameter: return "vcCadBitmap::Serialize - LZMA incorrect parameter";
    case cpLzmaOutputFull: return "vcCadBitmap::Serialize - LZMA output buffer overflow";
    case cpLzmaThreadError: return "vcCadBitmap::Serialize - LZMA thread error";
    default: return "vcCadBitmap::Serialize - LZMA error " + std::to_string(code);
    }
}

imColour FromQuad(const utRGBQuad& q) { return {q.blue, q.green, q.red, q.reserved}; }

// Octree palette of at most `colours` colours over the given colour of every
// pixel; the number of entries found.
template <class ColourOf>
int QuantizePalette(const imImage& image, int colours, int colourBits, ColourOf colourOf, imPalette& palette) {
    // The quantizer sees every pixel, not every palette entry, so colours that cover more of the
    // image count more often.
    utCQuantizer quantizer(colours, colourBits);
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const imColour c = colourOf(x, y);
            quantizer.AddColour(c.red, c.green, c.blue, 0);
        }
    std::array<utRGBQuad, 256> found{};
    const int count = quantizer.FillPalette(found);
    // Cleared first, so entries from count upwards are zero rather than left over from the caller.
    palette = {};
    for (int i = 0; i < count; ++i) palette[std::size_t(i)] = FromQuad(found[std::size_t(i)]);
    return count;
}

// A true-colour image reduced to 256 colours with error diffusion; an indexed
// one as it is (our images hold one byte a pixel whatever the source's bits).
std::unique_ptr<imImage> ToPaletteImage(std::unique_ptr<imImage> image) {
    // A null image passes straight through; callers test the result for both a missing source and
    // a failed reduction.
    if (!image || image->IsIndexed()) return image;
    imPalette palette;
    const int count = QuantizePalette(*image, 256, 8, [&](int x, int y) { return image->GetColour(x, y); }, palette);
    if (count < 1) return nullptr;
    return imMapToPalette(*image, palette, count);
}

int SquaredDistance(const imColour& a, const imColour& b) {
    const int dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
    // At most 3 * 255 * 255 = 195075, well within int; the root is not needed to compare
    // distances.
    return dr * dr + dg * dg + db * db;
}

std::uint32_t ReadU32(arArchive& ar) {
    std::uint32_t v;
    ar >> v;
    return v;
}

}  // namespace

void vcCadBitmap::SetCompressor(Compressor compressor) { g_compressor = compressor; }
void vcCadBitmap::SetPropertiesDialog(PropertiesDialog dialog) { g_propertiesDialog = dialog; }

vcCadBitmap::vcCadBitmap() : reserved_(true) {}

// The result of SetImage is not passed on: after a refused image the object exists with neither
// image nor outline. An empty name keeps the field's default.
vcCadBitmap::vcCadBitmap(std::unique_ptr<imImage> image, const gePoint2& corner, double width, double height,
                         const std::string& name) {
    if (!name.empty()) name_ = name;
    SetImage(std::move(image), corner, width, height);
}

vcCadBitmap::~vcCadBitmap() = default;

// ---- image ------------------------------------------------------------------------------

void vcCadBitmap::DeleteImage() {
    image_.reset();
    outline_.reset();
    rotated_.reset();
    InvalidateBounds();
}

// Keeps the outline, unlike DeleteImage, so the bounds stay valid while Draw and HitTest find no
// image.
void vcCadBitmap::ReleasePixels() {
    image_.reset();
    rotated_.reset();
}

bool vcCadBitmap::SetImage(std::unique_ptr<imImage> image, const gePoint2& corner, double width, double height) {
    // Taken before DeleteImage drops the outline, so the new rectangle can carry the same UUID and
    // whatever names the outline by it still matches.
    const utUuid outlineId = outline_ ? outline_->GetId() : utUuid{};
    DeleteImage();
    // The former image is already gone here, so a refused call leaves the object empty. The
    // negated comparisons also turn away NaN sizes.
    if (!image || corner.IsInvalid() || !(width > 0.0) || !(height > 0.0)) return false;
    image = ToPaletteImage(std::move(image));
    if (!image) return false;
    image_ = std::move(image);
    // Must be copied before SetBrightness below writes lifted colours into the image's palette.
    basePalette_ = image_->Palette();

    auto rectangle = std::make_unique<vdContour>(IsAppInMM() ? kOutlineToleranceMM : kOutlineToleranceInch);
    rectangle->SetId(-1);
    // corner is the corner with the least x and y; the sides run round from it and the last line
    // returns to it, closing the contour.
    rectangle->AppendLine(corner, gePoint2{corner.x + width, corner.y});
    rectangle->LineTo(corner.x + width, corner.y + height);
    rectangle->LineTo(corner.x, corner.y + height);
    rectangle->LineTo(corner);
    outline_ = std::make_unique<vcCadContour>(std::move(rectangle));
    if (!IsNilUuid(outlineId)) outline_->SetId(outlineId);
    InvalidateBounds();
    // Applies the brightness already set on this object to the new image.
    SetBrightness(brightness_);
    return true;
}

int vcCadBitmap::GetPixel(int x, int y) const {
    // Outside the image the answer is 0, which cannot be told from a pixel of index 0.
    if (!image_ || x < 0 || y < 0 || x >= image_->GetWidth() || y >= image_->GetHeight()) return 0;
    return image_->GetIndex(x, y);
}

// entries must point to 256 colours. basePalette_ is left alone, so the next brightness or
// threshold change replaces these colours.
void vcCadBitmap::SetPalette(const imColour* entries) {
    if (!image_ || !entries) return;
    std::copy(entries, entries + 256, image_->Palette().begin());
}

void vcCadBitmap::ApplyPalette(const imPalette& palette) {
    if (image_) image_->Palette() = palette;
}

void vcCadBitmap::SetBrightness(std::int32_t value) {
    // Without an image the value is not even remembered.
    if (!image_) return;
    brightness_ = std::clamp(value, 0, 255);
    imPalette adjusted = basePalette_;
    auto lift = [this](std::uint8_t& channel) {
        // Channels at or above the ceiling stay as they are and the others stop at it. With
        // brightness 40 a channel of 10 becomes 50, provided the ceiling is no lower than that.
        if (channel < kBrightnessCeiling) channel = static_cast<std::uint8_t>(std::min(channel + brightness_, kBrightnessCeiling));
    };
    for (imColour& c : adjusted) {
        lift(c.blue);
        lift(c.green);
        lift(c.red);
    }
    ApplyPalette(adjusted);
}

// Changes palette entries only; pixel indices stay, so the reduction can be taken back from
// basePalette_. Answers 0 without an image, 1 when 256 colours are asked for and nothing is
// reduced, and otherwise the number of colours chosen from.
int vcCadBitmap::ReduceColours(int n) {
    if (!image_) return 0;
    // A request of 0 becomes 2 and one of 1000 becomes 256.
    n = std::clamp(n, 2, 256);
    ApplyPalette(basePalette_);
    if (n == 256) return 1;
    imPalette quantized;
    const int found = QuantizePalette(*image_, n, n <= 16 ? 8 : 7,
                                      [&](int x, int y) { return basePalette_[image_->GetIndex(x, y)]; }, quantized);
    // Keeps the search below from running over the zeroed entries behind the colours found.
    if (found < n) n = std::max(found, 2);
    imPalette posterised = basePalette_;
    for (imColour& entry : posterised) {
        int best = 0;
        for (int i = 1; i < n; ++i)
            if (SquaredDistance(entry, quantized[std::size_t(i)]) < SquaredDistance(entry, quantized[std::size_t(best)]))
                best = i;
        // Equal distances go to the lowest index. The entry's own reserved byte is kept.
        const imColour& q = quantized[std::size_t(best)];
        entry = {q.blue, q.green, q.red, entry.reserved};
    }
    ApplyPalette(posterised);
    return n;
}

void vcCadBitmap::ApplyThresholdPalette(double fraction, int dark) {
    if (!image_) return;
    // Fraction 0.5 gives 128. Fraction 1.0 gives 256, which no luminance exceeds, so every entry
    // turns dark.
    const int threshold = static_cast<int>(fraction * 256.0);
    const auto grey = static_cast<std::uint8_t>(std::clamp(dark, 0, 255));
    imPalette palette = basePalette_;
    for (imColour& c : palette) {
        // The weights add up to 1024, so the result stays within 0 to 255. Pure green gives 601 *
        // 255 / 1024 = 149 and turns white at threshold 128; pure red gives 76 and turns dark.
        const int luminance = (306 * c.red + 601 * c.green + 117 * c.blue) / 1024;
        const std::uint8_t v = luminance > threshold ? 255 : grey;
        c = {v, v, v, c.reserved};
    }
    ApplyPalette(palette);
}

// Needs an image with exactly one pixel per model column and row. The heights are drawn into a
// separate image first, so a failure leaves the pixels and palette as they were.
bool vcCadBitmap::RenderModelHeights(cmMeshModel* model, int baseIndex, int topIndex, std::uint32_t background) {
    constexpr std::uint32_t kHeightColour = 0x00FF00;
    if (!image_ || !model || image_->GetWidth() != model->GetColumns() || image_->GetHeight() != model->GetRows())
        return false;
    cmPaletteImage heights;
    if (!heights.Create(image_->GetWidth(), image_->GetHeight())) return false;
    if (!model->CreateHeightImage(heights, baseIndex, topIndex, kHeightColour, background)) return false;
    // Both keep row 0 at the bottom.
    for (int y = 0; y < heights.height; ++y)
        for (int x = 0; x < heights.width; ++x) image_->SetIndex(x, y, heights.At(x, y));
    // The new indices mean nothing without the palette they were made for, so all 256 entries come
    // along.
    for (std::size_t i = 0; i < 256; ++i) {
        const cmPaletteEntry& e = heights.palette[i];
        image_->Palette()[i] = {e.blue, e.green, e.red, 0};
    }
    return true;
}

// ---- display ----------------------------------------------------------------------------

bool vcCadBitmap::UpdateHighlightPalette(vcCadView* view) {
    // Nothing to do without an image, or when an unselected bitmap already shows its adjusted
    // colours; this keeps repeated drawing cheap.
    if (!image_ || (!IsSelected() && paletteState_ == kAdjustedPalette)) return true;
    if (IsSelected()) {
        vcDesignDocument* document = view ? view->GetDocument() : nullptr;
        if (!document) return false;
        const std::uint32_t wanted =
            document->IsSelectToolActive(kSelectToolMode) ? kSelectToolPalette : kSelectedPalette;
        // Both selected states show the base colours without brightness. They differ only in the
        // recorded state, which Draw reads to decide about the outline.
        if (wanted != paletteState_) {
            ApplyPalette(basePalette_);
            paletteState_ = wanted;
        }
        return true;
    }
    SetBrightness(brightness_);
    paletteState_ = kAdjustedPalette;
    return true;
}

// Gives the outline's box in screen pixels, moved by matrix if there is one. On false the four
// results are not set.
bool vcCadBitmap::GetScreenRect(vcCadView* view, int& x, int& y, int& width, int& height, const geMatrix3* matrix) {
    if (!outline_ || !view) return false;
    geBox2 box = outline_->GetBoundingBox();
    if (box.IsInvalid()) return false;
    if (matrix) {
        geBox2 moved;
        // All four corners are needed because a turn changes which of them are outermost: a 2 by 2
        // square turned by 45 degrees needs a box about 2.83 wide.
        for (const gePoint2& corner : {box.BLC(), box.BRC(), box.TRC(), box.TLC()}) moved.Merge(*matrix * corner);
        box = moved;
    }
    const vcPixel topLeft = view->WorldToScreen(box.TLC());
    const vcPixel bottomRight = view->WorldToScreen(box.BRC());
    x = topLeft.x;
    y = topLeft.y;
    width = bottomRight.x - topLeft.x;
    height = bottomRight.y - topLeft.y;
    return true;
}

void vcCadBitmap::Draw(vcCadView* view, vcCadLayer* layer, vcCadObjectGroup* group) {
    // Full brightness, 255, hides the bitmap altogether, outline included.
    if (!image_ || !view || brightness_ >= 255) return;
    int x, y, width, height;
    if (!GetScreenRect(view, x, y, width, height, nullptr)) return;
    // Has to come before DrawImage, since it swaps the palette being drawn, and before
    // paletteState_ is tested below.
    UpdateHighlightPalette(view);
    view->DrawImage(*image_, {x, y, x + width, y + height});
    if (paletteState_ == kSelectedPalette && outline_ && layer && showOutline_) {
        outline_->SetFlag(kSelected, true);
        outline_->Draw(view, layer, group);
    }
}

void vcCadBitmap::DrawTransformed(vcCadView* view, const geMatrix3& matrix, std::uint32_t colour) {
    if (!image_ || !view) return;
    // Only a selected bitmap shows its pixels while being transformed; others show at most the
    // outline.
    if (IsSelected()) {
        int x, y, width, height;
        const bool placed = GetScreenRect(view, x, y, width, height, &matrix);
        UpdateHighlightPalette(view);
        // The turn of the x axis, counter-clockwise from (1, 0): a plain move is 0.
        const gePoint2 origin = matrix * gePoint2{0.0, 0.0}, xAxis = matrix * gePoint2{1.0, 0.0};
        // Subtracting the moved origin cancels any shift. A counter-clockwise quarter turn takes
        // the axis to (0, 1) and gives 90; a clockwise one gives -90, which becomes 270.
        double turn = std::atan2(xAxis.y - origin.y, xAxis.x - origin.x) * 180.0 / std::numbers::pi;
        if (turn < 0.0) turn += 360.0;
        if (turn >= kLeastTurnDegrees && turn <= 360.0 - kLeastTurnDegrees) {
            // Fills the corners the turned image does not cover; a negative transparent index
            // means there is none, and index 0 is used.
            const int background = std::max(image_->GetTransparentIndex(), 0);
            rotated_ = imRotate(*image_, turn, static_cast<std::uint8_t>(background));
            if (rotated_) {
                // Uses the scale and centre recorded by PrepareDrawCache, which must have run
                // before. With scaleX_ 2 a turned image 50 pixels wide is drawn 100 wide, from 50
                // left of the centre to 50 right of it.
                const int w = static_cast<int>(rotated_->GetWidth() * scaleX_);
                const int h = static_cast<int>(rotated_->GetHeight() * scaleY_);
                view->DrawImage(*rotated_, {centreX_ - w / 2, centreY_ - h / 2, centreX_ - w / 2 + w, centreY_ - h / 2 + h});
            }
        } else {
            rotated_.reset();
            if (placed) view->DrawImage(*image_, {x, y, x + width, y + height});
        }
    }
    if (outline_ && showOutline_) {
        outline_->SetFlag(kSelected, true);
        outline_->DrawTransformed(view, matrix, colour);
    }
}

void vcCadBitmap::PrepareDrawCache(vcCadView* view) {
    // Neutral values first, so they hold if the outline has no screen rectangle.
    scaleX_ = scaleY_ = 1.0;
    centreX_ = centreY_ = 0;
    int x, y, width, height;
    if (!GetScreenRect(view, x, y, width, height, nullptr)) return;
    centreX_ = x + width / 2;
    centreY_ = y + height / 2;
    if (image_) {
        // Screen pixels per image pixel: an image 100 wide shown across 200 gives 2.
        scaleX_ = static_cast<double>(width) / image_->GetWidth();
        scaleY_ = static_cast<double>(height) / image_->GetHeight();
    }
}

void vcCadBitmap::ReleaseDrawCache(vcCadView*) { rotated_.reset(); }

void vcCadBitmap::ShowPropertiesDialog() {
    if (g_propertiesDialog) g_propertiesDialog(*this);
}

// ---- geometry ---------------------------------------------------------------------------

bool vcCadBitmap::CanTransform(int kind) const {
    // kind is a set of bits; one of these two is enough to refuse the whole combination.
    return (kind & (vcTransformKind::kRotate | vcTransformKind::kEdgeScale)) == 0;
}

// The outline takes the full matrix, and since drawing fits the image to its box, moves and
// scaling need no change to the pixels. Only mirroring does, read from the signs of the diagonal:
// -1 and 1 flips left to right, and -1 and -1 flips both ways, which equals a half turn.
void vcCadBitmap::Transform(const geMatrix3& matrix) {
    if (outline_) outline_->Transform(matrix);
    InvalidateBounds();
    if (!image_) return;
    if (matrix[0][0] < 0.0) image_->MirrorLeftRight();
    if (matrix[1][1] < 0.0) image_->MirrorTopBottom();
}

void vcCadBitmap::UpdateCachedBounds() {
    // Without an outline nothing is merged, so the bitmap adds no extent.
    if (outline_) CachedBounds().Merge(outline_->GetBoundingBox());
}

bool vcCadBitmap::HitTest(vcHitTestRequest& request) {
    if (!image_ || !outline_) return false;
    const geBox2& box = outline_->GetBoundingBox();
    if (box.IsInvalid() || !box.IsInsideOrOn(request.cursor, 0.0) || !(box.XLength() > 0.0) ||
        !(box.YLength() > 0.0))
        return false;
    // Rows count from the bottom, hence the distance from MinY below. In a box from x 10 to 30
    // holding 200 columns, a cursor at 15 gives 200 * 5 / 20 = 50.
    const int column = static_cast<int>(image_->GetWidth() * (request.cursor.x - box.MinX) / box.XLength());
    const int row = static_cast<int>(image_->GetHeight() * (request.cursor.y - box.MinY) / box.YLength());
    // A cursor exactly on the right or top edge yields a column or row one past the last, which
    // counts as a miss.
    if (column < 0 || row < 0 || column >= image_->GetWidth() || row >= image_->GetHeight()) return false;
    // Transparent pixels are no hit, so objects behind them can still be picked.
    if (image_->GetIndex(column, row) == image_->GetTransparentIndex()) return false;
    request.SetHit(std::make_unique<vCursorHitInfo>(1, this, request.cursor, request.cursor));
    return true;
}

// ---- stored form ------------------------------------------------------------------------

void vcCadBitmap::Serialize(arArchive& ar) {
    // Reading must take the fields in exactly the order written here; a new field goes at the end
    // under a higher version.
    vcCadObject::Serialize(ar);
    StepGlobalProgress();
    if (ar.IsStoring()) {
        ar << kVersion << reserved_;
        ar.WriteObject(outline_.get());
        ar << (image_ != nullptr);
        if (image_) WriteImageBlock(ar);
        // Stored apart from the image, whose own palette may hold adjusted colours at this moment.
        for (const imColour& c : basePalette_) ar << c.blue << c.green << c.red << c.reserved;
        ar << paletteState_ << brightness_;
        ar.WriteString(name_);
        ar << static_cast<std::int32_t>(image_ ? image_->GetTransparentIndex() : -1) << showOutline_;
        return;
    }
    const std::uint32_t version = ReadU32(ar);
    // A newer layout cannot be followed. The check stands before DeleteImage, so the present image
    // survives a refusal.
    if (version > kVersion) throw arException(kErrorVersion);
    DeleteImage();
    ar >> reserved_;
    outline_ = ar.ReadObjectAs<vcCadContour>();
    bool hasImage;
    ar >> hasImage;
    if (hasImage) ReadImageBlock(ar, version);
    for (imColour& c : basePalette_) ar >> c.blue >> c.green >> c.red >> c.reserved;
    ar >> paletteState_ >> brightness_;
    // Older records lack the later fields: the name came with version 2, the transparent index
    // with 3 and the outline switch with 4. Reading a field too early would shift everything after
    // it.
    if (version >= 2) name_ = ar.ReadString();
    if (version >= 3) {
        std::int32_t transparent;
        ar >> transparent;
        // The index is read even without an image, to keep the archive in step, but set only where
        // there is one.
        if (transparent >= 0 && image_) image_->SetTransparentIndex(transparent);
    }
    showOutline_ = true;
    if (version >= 4) ar >> showOutline_;
    InvalidateBounds();
}

// Writes the format code, then one of two forms. Compressed: a zero, the BMP length, the property
// length and bytes, the packed length and bytes. Plain: the BMP length and bytes. The zero tells
// them apart because an empty BMP is refused first.
void vcCadBitmap::WriteImageBlock(arArchive& ar) {
    const std::vector<std::uint8_t> bmp = imEncodeBmp8(*image_);
    if (bmp.empty()) throw arException(kErrorAllocate);
    ar << kFormatBmp;
    std::vector<std::uint8_t> packed;
    try {
        // Twice the BMP length is also the limit given to the compressor; running out of memory
        // here is reported with its own error code.
        packed.reserve(2 * bmp.size());
    } catch (const std::bad_alloc&) {
        throw arException(kErrorCompressMemory);
    }
    std::array<std::uint8_t, cpLzmaPropertySize> properties{};
    const Compressor compress = g_compressor ? g_compressor : &cpLzmaCompress;
    const int code = compress(bmp.data(), bmp.size(), packed, 2 * bmp.size(), properties);
    if (code == cpLzmaOK) {
        ar << std::uint32_t{0} << static_cast<std::uint32_t>(bmp.size()) << static_cast<std::uint32_t>(properties.size());
        ar.Write(properties.data(), properties.size());
        ar << static_cast<std::uint32_t>(packed.size());
        ar.Write(packed.data(), packed.size());
        return;
    }
    // A bitmap that cannot be compressed is still saved, only larger.
    ShowMessageBox(kCompressFailedMessage + LzmaErrorText(code));
    // This length stands where the compressed form has its zero.
    ar << static_cast<std::uint32_t>(bmp.size());
    ar.Write(bmp.data(), bmp.size());
}

void vcCadBitmap::ReadImageBlock(arArchive& ar, std::uint32_t version) {
    ReadU32(ar);  // the format code: the decoder knows the format by its content
    const std::uint32_t first = ReadU32(ar);
    std::vector<std::uint8_t> bmp;
    // Before version 5 a zero was no marker, so it goes to the other branch and is refused there
    // as a length.
    if (version >= 5 && first == 0) {
        const std::uint32_t bmpLength = ReadU32(ar);
        const std::uint32_t propertyLength = ReadU32(ar);
        // Lengths come from the archive, so each is compared with the bytes left before a buffer
        // of that size is allocated.
        if (propertyLength > ar.Remaining()) throw arException(kErrorDecompressMemory);
        std::vector<std::uint8_t> properties(propertyLength);
        ar.Read(properties.data(), properties.size());
        const std::uint32_t packedLength = ReadU32(ar);
        if (packedLength > ar.Remaining()) throw arException(kErrorDecompressMemory);
        if (bmpLength == 0) throw arException(kErrorAllocate);
        // The unpacked length cannot be checked against the bytes left, so a fixed limit bounds it
        // instead.
        if (bmpLength > kMaxBmpLength) throw arException(kErrorTooLarge);
        std::vector<std::uint8_t> packed(packedLength);
        ar.Read(packed.data(), packed.size());
        // The decoder gets only a pointer to the properties, without their length, so the size
        // must be exact before the call.
        if (propertyLength != cpLzmaPropertySize) throw arException(kErrorDecode);
        switch (cpLzmaUncompress(packed.data(), packed.size(), bmp, bmpLength, properties.data())) {
        case cpLzmaOK: break;
        case cpLzmaInputEnded: throw arException(kErrorEndsEarly);
        case cpLzmaNoMemory: throw arException(kErrorDecompressMemory);
        default: throw arException(kErrorDecode);
        }
    } else {
        if (first == 0) throw arException(kErrorDecode);
        if (first > kMaxBmpLength) throw arException(kErrorTooLarge);
        if (first > ar.Remaining()) throw arException(kErrorAllocate);
        bmp.resize(first);
        ar.Read(bmp.data(), bmp.size());
    }
    std::string reason;
    std::unique_ptr<imImage> image = imDecode(bmp, &reason, imFormat::Bmp);
    if (!image) throw arException(kErrorDecode);
    // The rest of the class works on indices, so a true-colour BMP is reduced here too. Serialize
    // reads basePalette_ right after this block.
    image_ = ToPaletteImage(std::move(image));
    if (!image_) throw arException(kErrorCreate);
}
