/*
 * Keeps a group of vectors together with an optional palette picture of toolpaths, the rectangular
 * frame that places the picture, and the ids of the toolpaths that move along with it. The frame's
 * bounding box is the link between picture and drawing: Draw stretches the image into it, HitTest
 * maps the cursor through it to a pixel, and Transform moves it while turning or mirroring the
 * pixels to match. The image palette also carries the selection tint, and tint_ records which tint
 * it holds, so the two must be stored, copied and changed together.
 */
#include "vcCadToolpathOutline.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "arArchive.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "utAppShell.h"
#include "vcCadContour.h"
#include "vdContour.h"
#include "vdSpan.h"
#include "vcCadView.h"
#include "vcDesignDocument.h"
#include "vcHitTest.h"

AR_IMPLEMENT_SERIAL(vcCadToolpathOutline, vcCadObjectGroup, 1)

namespace {

// Index 0 of an outline image is its background, keyed pure green.
constexpr int kBackgroundIndex = 0;
constexpr imColour kBackgroundColour{0, 255, 0, 0};
// Contour tolerance of the frame in the document's units: 0.001 mm is about 0.0000394 inch,
// rounded to 0.00004.
constexpr double kFrameToleranceMM = 0.001;
constexpr double kFrameToleranceInch = 0.00004;
// The select tool's mode in which a selected outline shows tint 2.
constexpr int kSelectToolMode = 1;
// A matrix whose row-0 column-1 entry has an arcsine this close to +-90 degrees
// turns the image a quarter.
constexpr double kQuarterTurnDegrees = 0.1;
// Tints lift the green value by this much, up to the top of the range.
constexpr int kTintLift = 40;

std::uint32_t ReadU32(arArchive& ar) {
    std::uint32_t v;
    ar >> v;
    return v;
}

// Every span end of the frame is a number (its bounding box would pass over one
// that is not).
bool IsFiniteFrame(const vcCadContour& frame) {
    const vdContour* contour = frame.GetContour();
    if (!contour) return true;
    for (auto pos = contour->GetHeadPosition(); pos;) {
        const vdSpan* span = contour->GetNext(pos);
        const gePoint2 a = span->StartPoint2D(), b = span->EndPoint2D();
        if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return false;
    }
    return true;
}

// UpdateTint leaves the transparent index uncoloured and HitTest treats it as a miss, so a picture
// read from storage must be keyed before it is used.
void KeyBackground(imImage& image) {
    image.SetTransparentIndex(kBackgroundIndex);
    image.SetTransparentColour(kBackgroundColour);
}

}  // namespace

vcCadToolpathOutline::vcCadToolpathOutline() = default;
vcCadToolpathOutline::~vcCadToolpathOutline() = default;

// ---- storage ---------------------------------------------------------------------------------

void vcCadToolpathOutline::Serialize(arArchive& ar) {
    // The group's own data comes first in both directions; the order of the fields below is the
    // stored format.
    vcCadObjectGroup::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion << static_cast<std::uint32_t>(ids_.size());
        for (const utUuid& id : ids_) ar.Write(id.bytes, sizeof id.bytes);
        ar << showImage_;
        ar.WriteObject(frame_.get());
        ar << (image_ != nullptr);
        if (image_) WriteImage(ar);
        ar << tint_;
        return;
    }
    const std::uint32_t version = ReadU32(ar);
    if (version > kVersion) throw arException(kErrorVersion);
    const std::uint32_t count = ReadU32(ar);
    // Checked before the list is sized, so that a damaged count cannot ask for more memory than
    // the data could fill.
    if (count > ar.Remaining() / sizeof(utUuid::bytes)) throw arException(kErrorAllocate);
    ids_.assign(count, utUuid{});
    for (utUuid& id : ids_) ar.Read(id.bytes, sizeof id.bytes);
    ar >> showImage_;
    frame_ = ar.ReadObjectAs<vcCadContour>();
    // The frame places the picture: one with a coordinate that is not a number
    // would place it nowhere.
    if (frame_ && !IsFiniteFrame(*frame_)) throw arException(kErrorDecode);
    bool hasImage;
    ar >> hasImage;
    // Dropped before reading, so that neither a stored outline without a picture nor a failed
    // ReadImage leaves the previous one behind.
    image_.reset();
    if (hasImage) ReadImage(ar);
    // Data before version 2 has no tint, and its palette is taken to be untinted.
    tint_ = kTintGrey;
    if (version >= 2) ar >> tint_;
    InvalidateBounds();
}

void vcCadToolpathOutline::WriteImage(arArchive& ar) const {
    const std::vector<std::uint8_t> bmp = imEncodeBmp8(*image_);
    // An empty result means the encoding failed; writing it would store a picture that cannot be
    // read back.
    if (bmp.empty()) throw arException(kErrorAllocate);
    ar << kFormatBmp << static_cast<std::uint32_t>(bmp.size());
    ar.Write(bmp.data(), bmp.size());
}

void vcCadToolpathOutline::ReadImage(arArchive& ar) {
    const std::uint32_t format = ReadU32(ar);
    const std::uint32_t length = ReadU32(ar);
    // Limits the buffer to the bytes that are really left before it is allocated.
    if (length > ar.Remaining()) throw arException(kErrorAllocate);
    std::vector<std::uint8_t> bytes(length);
    ar.Read(bytes.data(), bytes.size());
    std::string reason;
    std::unique_ptr<imImage> image;
    if (format == kFormatBmp) {
        if (!imCheckBmpHeader(bytes, &reason)) throw arException(kErrorDecode);
        image = imDecode(bytes, &reason, imFormat::Bmp);
    } else {
        // Another code is trusted only as far as the bytes' own signature names
        // one of the raster formats the program reads.
        image = imDecode(bytes, &reason, imFormat::Any);
    }
    if (!image) throw arException(kErrorDecode);
    // Tints and hits work on palette indexes; a true-colour picture is none of ours.
    if (!image->IsIndexed()) throw arException(kErrorCreate);
    KeyBackground(*image);
    // Assigned only after every check has passed; a throw above leaves image_ as it was.
    image_ = std::move(image);
}

// ---- image and ids -----------------------------------------------------------------------------

bool vcCadToolpathOutline::SetOutlineImage(std::unique_ptr<imImage> image, const gePoint2& corner, double width,
                                           double height, bool showImage) {
    // The sizes are tested negated so that NaN is refused. The transparent index is expected to be
    // set already, since only ReadImage keys the background itself.
    if (!image || !image->IsIndexed() || !std::isfinite(corner.x) || !std::isfinite(corner.y) ||
        !(width > 0.0) || !(height > 0.0) || !std::isfinite(width) || !std::isfinite(height))
        return false;
    auto rectangle = std::make_unique<vdContour>(IsAppInMM() ? kFrameToleranceMM : kFrameToleranceInch);
    const gePoint2 c2{corner.x + width, corner.y}, c3{corner.x + width, corner.y + height},
        c4{corner.x, corner.y + height};
    // Built completely before any member changes, so a failure keeps the old picture and frame.
    // Corner (0, 0) with size 20 by 10 runs (0, 0), (20, 0), (20, 10), (0, 10) and back to the
    // start.
    if (!rectangle->AppendLine(corner, c2) || !rectangle->LineTo(c3) || !rectangle->LineTo(c4) ||
        !rectangle->LineTo(corner))
        return false;  // the image goes with the argument
    image_ = std::move(image);
    frame_ = std::make_unique<vcCadContour>(std::move(rectangle));
    showImage_ = showImage;
    InvalidateBounds();
    return true;
}

// All or nothing: a member, image or frame that cannot be cloned gives null, and the partial copy
// is freed on return. Only bad_alloc is turned into null; other exceptions pass through. ids_ is
// not among the members copied here.
std::unique_ptr<vcCadToolpathOutline> vcCadToolpathOutline::Copy() const {
    try {
        auto copy = std::make_unique<vcCadToolpathOutline>();
        copy->CopyAttributes(this);
        for (Position p = GetHeadPosition(); p;) {
            std::unique_ptr<vcCadObject> member = GetNext(p)->Clone();
            if (!member) return nullptr;
            copy->AddObject(member);
        }
        if (image_) {
            copy->image_ = image_->Clone();
            if (!copy->image_) return nullptr;
        }
        if (frame_) {
            std::unique_ptr<vcCadObject> frame = frame_->Clone();
            // For a moment both pointers refer to the same contour. If the cast fails, frame still
            // owns the clone and deletes it; if it succeeds, the release below must follow or the
            // contour would be freed twice.
            copy->frame_.reset(dynamic_cast<vcCadContour*>(frame.get()));
            if (!copy->frame_) return nullptr;
            frame.release();
        }
        copy->showImage_ = showImage_;
        // The cloned palette already holds the tint, so its record has to go with it.
        copy->tint_ = tint_;
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void vcCadToolpathOutline::UpdateTint(vcCadView* view) {
    // An unselected picture that is already grey needs nothing, which spares the document lookup
    // on ordinary redraws.
    if (!image_ || (!IsSelected() && tint_ == kTintGrey)) return;
    std::int32_t wanted = kTintGrey;
    if (IsSelected()) {
        vcDesignDocument* document = view && view->GetDocument() ? view->GetDocument() : GetCadDoc();
        wanted = document && document->IsSelectToolActive(kSelectToolMode) ? kTintSelectTool : kTintSelected;
    }
    if (wanted == tint_) return;
    // Pixels are palette indexes, so recolouring every entry but the
    // transparent one recolours every pixel that is not transparent.
    imPalette& palette = image_->Palette();
    for (int i = 0; i < 256; ++i) {
        if (i == image_->GetTransparentIndex()) continue;
        imColour& c = palette[static_cast<std::size_t>(i)];
        // Green is never written, so it keeps the original grey and tints replace each other
        // instead of adding up. Green 100 gives (100, 100, 140) when selected, (140, 100, 140)
        // under the select tool and (100, 100, 100) when grey again. From 215 upwards the lifted
        // value is 255, which keeps it from wrapping round.
        const std::uint8_t g = c.green;
        const std::uint8_t h = g < 255 - kTintLift ? static_cast<std::uint8_t>(g + kTintLift) : 255;
        c.red = wanted == kTintSelectTool ? h : g;
        c.blue = wanted == kTintGrey ? g : h;
    }
    tint_ = wanted;
}

// ---- object operations ------------------------------------------------------------------------

bool vcCadToolpathOutline::CanTransform(int kind) const {
    // One of these bits in kind is enough to refuse, whatever else is set; the members are not
    // asked. Transform does not check this itself.
    return (kind & (vcTransformKind::kRotate | vcTransformKind::kCornerScale | vcTransformKind::kEdgeScale)) == 0;
}

void vcCadToolpathOutline::Transform(const geMatrix3& matrix) {
    vcCadObjectGroup::Transform(matrix);
    if (frame_) frame_->Transform(matrix);
    // Copied out row by row, the order in which the toolpaths take the matrix.
    const double rowMajor[9] = {matrix[0].x, matrix[0].y, matrix[0].z, matrix[1].x, matrix[1].y,
                                matrix[1].z, matrix[2].x, matrix[2].y, matrix[2].z};
    bool moved = false;
    for (const utUuid& id : ids_) {
        // An id whose toolpath no longer exists is passed over. The 3D view is refreshed once
        // after the loop, and only if a toolpath moved.
        if (mcToolpath* toolpath = GetToolpathManager().FindToolpath(id)) {
            toolpath->Transform(rowMajor);
            moved = true;
        }
    }
    if (moved)
        if (vcDesignDocument* document = GetCadDoc()) document->Refresh3DView();
    InvalidateBounds();
    // Moves and changes of size need no work on the pixels, because Draw fits the picture to the
    // transformed frame. Only turns and mirrorings are left to do.
    if (!image_) return;
    const double m01 = matrix[0].y;
    if (m01 != 0.0) {  // exact: only a turned matrix has it
        // The clamp keeps asin within its domain when rounding or scaling takes the entry past 1;
        // -1.0000001 counts as -90 degrees.
        const double degrees = std::asin(std::clamp(m01, -1.0, 1.0)) * 180.0 / std::numbers::pi;
        if (std::fabs(std::fabs(degrees) - 90.0) <= kQuarterTurnDegrees) {
            // m01 = -sin(turn): -1 is a counter-clockwise quarter turn.
            std::unique_ptr<imImage> turned = imRotate(*image_, degrees < 0.0 ? 90.0 : -90.0, kBackgroundIndex);
            // If the turn fails, the old picture stays, unturned in the moved frame.
            if (turned) image_ = std::move(turned);
            // After a quarter turn the diagonal entries are close to zero and their sign is only
            // rounding, so the mirror tests below must not see them.
            return;
        }
    }
    // A half turn has both diagonal entries at -1, and the two mirrorings together give exactly
    // that turn.
    if (matrix[0].x < 0.0) image_->MirrorLeftRight();
    if (matrix[1].y < 0.0) image_->MirrorTopBottom();
}

// Needs a view that is not null. rect is written only when the result is true.
bool vcCadToolpathOutline::FrameScreenRect(vcCadView* view, vcPixelRect& rect) const {
    if (!frame_) return false;
    const geBox2 box = frame_->GetBoundingBox();
    if (box.IsInvalid()) return false;
    const vcPixel topLeft = view->WorldToScreen(box.TLC()), bottomRight = view->WorldToScreen(box.BRC());
    rect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    return true;
}

void vcCadToolpathOutline::Draw(vcCadView* view, vcCadLayer* layer, vcCadObjectGroup* group) {
    if (!view) return;
    vcPixelRect rect;
    const bool placed = image_ && FrameScreenRect(view, rect);
    if (placed) {
        // Before the picture is drawn, so that a change of selection shows in this same redraw.
        UpdateTint(view);
        view->DrawImage(*image_, rect);
    }
    // showImage_ decides about the vectors, not the picture: with it set the members are left out,
    // without it they are drawn over the picture.
    if (image_ && showImage_) {
        if (placed && IsSelected()) {
            // The frame is not a member of the group and does not follow its selection, so the
            // flag is set just before drawing to give it the selected look.
            frame_->SetFlag(kSelected, true);
            frame_->Draw(view, layer, nullptr);
        }
        return;
    }
    vcCadObjectGroup::Draw(view, layer, group);
}

void vcCadToolpathOutline::DrawTransformed(vcCadView* view, const geMatrix3& matrix, std::uint32_t colour) {
    // The picture itself is never drawn through a matrix. A selected outline that shows its image
    // is represented by its frame, any other by its members.
    if (image_ && showImage_ && frame_ && IsSelected()) {
        frame_->SetFlag(kSelected, true);
        frame_->DrawTransformed(view, matrix, colour);
        return;
    }
    vcCadObjectGroup::DrawTransformed(view, matrix, colour);
}

bool vcCadToolpathOutline::HitTest(vcHitTestRequest& request) {
    // The vectors take precedence over the picture. The pixel test after them applies whether or
    // not showImage_ is set.
    if (vcCadObjectGroup::HitTest(request)) return true;
    if (!image_ || !frame_) return false;
    const geBox2 box = frame_->GetBoundingBox();
    const gePoint2& p = request.cursor;
    // Written so that a coordinate that is not a number (a cursor made from a
    // damaged drawing's bounds) fails every test before anything becomes an int.
    if (box.IsInvalid() || !(p.x >= box.MinX && p.x <= box.MaxX && p.y >= box.MinY && p.y <= box.MaxY)) return false;
    const double width = box.MaxX - box.MinX, height = box.MaxY - box.MinY;
    if (!(width > 0.0) || !(height > 0.0) || !std::isfinite(width) || !std::isfinite(height)) return false;
    // Scales the cursor's place in the frame to pixels, rows counted from the bottom edge. For a
    // 200 by 100 image in a 50 by 25 frame, a cursor 12.5 right and 5 up gives column 50, row 20.
    const double u = image_->GetWidth() * (p.x - box.MinX) / width;
    const double v = image_->GetHeight() * (p.y - box.MinY) / height;
    // The box test lets the right and top edges through, where u or v equals the image size; that
    // would be one past the last column or row.
    if (!(u >= 0.0 && u < image_->GetWidth() && v >= 0.0 && v < image_->GetHeight())) return false;
    const int column = static_cast<int>(u), row = static_cast<int>(v);
    // Background pixels count as a miss, so the empty parts of the picture do not catch the
    // cursor.
    if (image_->GetIndex(column, row) == image_->GetTransparentIndex()) return false;
    request.SetHit(std::make_unique<vCursorHitInfo>(1, this, p, p));
    return true;
}

void vcCadToolpathOutline::UpdateCachedBounds() {
    vcCadObjectGroup::UpdateCachedBounds();
    // The frame can reach beyond the vectors, or be all there is, so it is merged after the group
    // has computed its own box. Code that changes the frame must call InvalidateBounds for this to
    // run again.
    if (frame_) CachedBounds().Merge(frame_->GetBoundingBox());
}
