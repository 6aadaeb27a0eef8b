// Relief pictures and the sister files' helpers: the grey picture of a relief,
// a picture masked by a relief, a toolpath's outline, the height map and
// picture exports of the composite relief (33246), its volume (33385), and
// clipart files as components.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "cmClipartFile.h"
#include "cmMeshModel.h"
#include "cmObjectNode.h"
#include "cmPaletteImage.h"
#include "dcDocumentShell.h"
#include "dcSisterFiles.h"
#include "geMatrix.h"
#include "imImage.h"
#include "imWrite.h"
#include "mcTapercutToolpath.h"
#include "mcToolpathOutput.h"
#include "rlfDrawableRelief.h"
#include "rsStringTable.h"
#include "stAtomicFile.h"
#include "umComponentStates.h"
#include "umVectorUndoRedoState.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "vcCadToolpathOutline.h"
#include "vcComponentPreview.h"
#include "vdContourGroup.h"
#include "veEntityGroup.h"

namespace {

constexpr unsigned kStyle = 128;
constexpr unsigned kBlankReliefText = 654, kUnknownExtensionText = 224, kBitmapText = 226, kJpegText = 227,
                   kGifText = 228, kTiffText = 848;
constexpr std::int32_t kComponentImportUndo = 618, kCreateVectorsUndo = 293;
constexpr int kShow3dViewCommand = 32917;
constexpr const char* kSizesDiffer = "Image and mask relief are different sizes!";
// The relief picture's grey levels run 0..245, the masked picture's 5..250;
// palette index 0 is the transparent green, index g + 1 grey g.
constexpr int kReliefLevels = 245, kMaskLevels = 245, kMaskFloor = 5;
const imColour kGreen{0, 255, 0, 0};
constexpr double kMillimetresToInches = 0.03937007874, kInchesToMillimetres = 25.4;
// The two tolerances are not the same length: 0.001 inch is 0.0254 mm, about two and a half times
// as coarse as the metric one.
constexpr double kOutlineToleranceMM = 0.01, kOutlineToleranceInch = 0.001;

// Palette entry 0 is the transparent green and entries 1 to 255 are the greys 0 to 254. Callers
// skip cells without data and so rely on a new image having index 0 in every pixel.
std::unique_ptr<imImage> GreyImage(int width, int height) {
    std::unique_ptr<imImage> image = imImage::Create(width, height, imImage::Kind::Indexed);
    if (!image) return nullptr;
    imPalette& palette = image->Palette();
    palette[0] = kGreen;
    for (int g = 0; g < 255; ++g) {
        const auto v = static_cast<std::uint8_t>(g);
        palette[std::size_t(g) + 1] = {v, v, v, 0};
    }
    image->SetTransparentIndex(0);
    image->SetTransparentColour(kGreen);
    return image;
}

// Clamping to 0..254 before adding one keeps the result in 1..255, so a grey can neither wrap
// round nor land on the transparent index 0. Level 245 gives index 246.
std::uint8_t GreyIndex(int level) { return static_cast<std::uint8_t>(std::clamp(level, 0, 254) + 1); }

std::string Lower(std::string s) {
    // The character is taken as unsigned because tolower is undefined for negative values, which
    // bytes above 127 would be where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Empty bytes count as failure and nothing is written, so an encoder that produced nothing leaves
// a file already at the path untouched.
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::string error;
    return !bytes.empty() &&
           stWriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

// The composite's heights as the 8-bit picture of 33246: CreateHeightImage's
// palette image, rows from the bottom as the relief's.
std::unique_ptr<imImage> HeightPicture(cmMeshModel& relief) {
    cmPaletteImage palette;
    if (!palette.Create(relief.GetColumns(), relief.GetRows()) ||
        !relief.CreateHeightImage(palette, 0, 255, 0xFFFFFF, 0))
        return nullptr;
    std::unique_ptr<imImage> image = imImage::Create(palette.width, palette.height, imImage::Kind::Indexed);
    if (!image) return nullptr;
    // The palette is copied entry by entry in the order blue, green, red, and the pixels below
    // keep their index numbers, so both must stay in step.
    for (int i = 0; i < 256; ++i) {
        const cmPaletteEntry& e = palette.palette[std::size_t(i)];
        image->Palette()[std::size_t(i)] = {e.blue, e.green, e.red, 0};
    }
    for (int y = 0; y < palette.height; ++y)
        for (int x = 0; x < palette.width; ++x) image->SetIndex(x, y, palette.At(x, y));
    return image;
}

}  // namespace

// ---- pictures --------------------------------------------------------------------------------

std::unique_ptr<imImage> CorvaneCadDoc::CreateReliefImage(const cmMeshModel* relief) {
    if (!relief || relief->IsEmpty()) return nullptr;
    float lowest = 0, highest = 0;
    if (!dcReliefDataRange(*relief, lowest, highest)) return nullptr;
    std::unique_ptr<imImage> image = GreyImage(relief->GetColumns(), relief->GetRows());
    if (!image) return nullptr;
    // A flat relief has no step: every cell with data is the lowest grey.
    const double step = (double(highest) - lowest) / kReliefLevels;
    for (int row = 0; row < relief->GetRows(); ++row)
        for (int column = 0; column < relief->GetColumns(); ++column) {
            const float v = relief->GetHeight(column, row);
            // Not-a-number is tested as well as missing data, because converting it to int further
            // down would be undefined.
            if (!cmHasData(v) || std::isnan(v)) continue;  // index 0: green
            // With heights from 0 to 10 the step is 10 / 245, about 0.0408; a height of 5 is 122.5
            // steps up, which floors to level 122 and is stored as index 123. The lowest height is
            // level 0, index 1, and so stays distinct from a cell without data.
            const int level = step > 0.0 ? static_cast<int>(std::floor((double(v) - lowest) / step)) : 0;
            image->SetIndex(column, row, GreyIndex(level));
        }
    return image;
}

// Replaces the caller's picture only on success; on each failure the original stays in place. Only
// a difference in size is reported to the user, while a missing picture or relief just returns
// false.
bool CorvaneCadDoc::MaskImageWithRelief(std::unique_ptr<imImage>& image, const cmMeshModel* relief) {
    if (!image || !relief) return false;
    if (image->GetWidth() != relief->GetColumns() || image->GetHeight() != relief->GetRows()) {
        ShowMessageBox(kSizesDiffer, kStyle);
        return false;
    }
    std::unique_ptr<imImage> masked = GreyImage(image->GetWidth(), image->GetHeight());
    if (!masked) return false;
    for (int y = 0; y < image->GetHeight(); ++y)
        for (int x = 0; x < image->GetWidth(); ++x) {
            // Pixel and cell are matched by the same x and y with no flip, so the picture's rows
            // must run in the same direction as the relief's.
            const float v = relief->GetHeight(x, y);
            if (!cmHasData(v) || std::isnan(v)) continue;
            const imColour c = image->GetColour(x, y);
            // Weighted brightness from 0 to 1, then spread over levels 5 to 250. Pure red gives
            // 0.3, so 0.3 * 245 + 5 = 78.5, level 78, index 79; black gives level 5, index 6.
            const double luminance = 0.3 * c.red / 255.0 + 0.59 * c.green / 255.0 + 0.11 * c.blue / 255.0;
            masked->SetIndex(x, y, GreyIndex(static_cast<int>(std::floor(luminance * kMaskLevels + kMaskFloor))));
        }
    image = std::move(masked);
    return true;
}

// Replays the toolpath's output into a converter that collects contours, then adds those to the
// design as an object. Null comes back for a null toolpath, a failed replay or an empty result,
// and in those cases the design has not been touched.
vcCadObject* CorvaneCadDoc::CreateToolpathOutline(mcToolpath* toolpath, std::unique_ptr<imImage> image,
                                                  const gePoint2& corner, double width, double height) {
    if (!toolpath) return nullptr;
    mcTapercutToContours converter(toolpath, IsAppInMM() ? kOutlineToleranceMM : kOutlineToleranceInch);
    std::unique_ptr<ToolpathOutputCursor> cursor = OpenToolpathOutputCursor(toolpath, &converter, nullptr);
    // The converter is begun with the cursor's Info, so the cursor has to be opened first and stay
    // alive until the replay is over.
    if (!cursor || !converter.Begin(&cursor->Info, toolpath, nullptr)) return nullptr;
    const bool replayed = toolpath->Output(&converter, 0, cursor.get(), 0);
    // End is called even when the replay failed, and before the result is taken; the contours of a
    // failed replay are then dropped by the test below.
    converter.End();
    std::unique_ptr<vdContourGroup> contours = converter.TakeResult();
    if (!replayed || !contours || contours->Count() == 0) return nullptr;
    vcCadObject* made = AddContoursAsObjects(std::move(contours), true, false, 0, true, nullptr, -1);
    auto* outline = dynamic_cast<vcCadToolpathOutline*>(made);
    // An object of another class is handed back as it is, without the toolpath link, the picture,
    // the undo state or the 3D view command that follow.
    if (!outline) return made;
    // The link is made in both directions: the outline holds the toolpath's id, and the toolpath's
    // source vectors become a group that holds the outline's id.
    outline->AddId(toolpath->GetId());
    auto sources = std::make_unique<veEntityGroup>();
    sources->AddGuid(outline->GetId());
    toolpath->SetSourceVectors(std::move(sources));
    if (image) outline->SetOutlineImage(std::move(image), corner, width, height, true);
    // Recorded as it stands, with its picture and its toolpath.
    AddUndoState(std::make_unique<umVectorCreateState>(kCreateVectorsUndo, outline));
    PostCommand(kShow3dViewCommand);
    return outline;
}

// ---- the composite relief's picture and volume ---------------------------------------------------

bool ExportHeightImage(const cmMeshModel* model, const std::string& path) {
    if (!model || model->IsEmpty() || path.empty()) return false;
    float lowest = 0, highest = 0;
    if (!dcReliefDataRange(*model, lowest, highest)) return false;
    const std::int32_t columns = model->GetColumns(), rows = model->GetRows();
    float range = highest - lowest;  // single precision, as the heights
    // A flat relief would divide by almost nothing, so the range becomes 1. Its cells are all at
    // or next to the lowest height and come out black or nearly so.
    if (range < 0.00001f) range = 1.0f;
    std::vector<std::uint16_t> grey(std::size_t(columns) * std::size_t(rows), 0);
    for (std::int32_t i = 0; i < rows; ++i)
        for (std::int32_t j = 0; j < columns; ++j) {
            // The image's first row is the top, the grid's the bottom. Cells
            // without data, and not-a-number, are black.
            const float v = model->GetHeight(j, rows - 1 - i);
            if (!cmHasData(v) || std::isnan(v)) continue;
            // With heights from 0 to 10, a height of 5 gives 32767.5, stored as 32767. The range
            // was rounded to single precision while the difference is double, so the quotient can
            // pass 1 slightly; the clamp keeps the cast within 16 bits.
            const double scaled = (double(v) - lowest) / range * 65535.0;
            grey[std::size_t(i) * std::size_t(columns) + std::size_t(j)] =
                static_cast<std::uint16_t>(std::clamp(scaled, 0.0, 65535.0));
        }
    const double inchesX = IsAppInMM() ? model->GetSizeX() / 25.4 : model->GetSizeX();
    const double inchesY = IsAppInMM() ? model->GetSizeY() / 25.4 : model->GetSizeY();
    // Resolution is cells per inch rounded to a whole number: 1000 columns over 254 mm are 10
    // inches, so 100. A size of zero gives 0 instead of a division by zero.
    const double dpiX = inchesX > 0 ? std::round(columns / inchesX) : 0, dpiY = inchesY > 0 ? std::round(rows / inchesY) : 0;
    const std::string extension = Lower(std::filesystem::path(path).extension().string());
    // Every extension other than .png is written as TIFF, including a path with no extension.
    const imFormat format = extension == ".png" ? imFormat::Png : imFormat::Tiff;
    std::string reason;
    const std::vector<std::uint8_t> bytes = imEncodeGrey16(grey, columns, rows, dpiX, dpiY, format, &reason);
    std::string error;
    if (bytes.empty() ||
        !stWriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error)) {
        // Empty bytes mean the encoder failed and its reason is shown; otherwise the text comes
        // from the file writer. The earlier returns of false show no message.
        ShowMessageBox("Bitmap creation error: " + (bytes.empty() ? reason : error));
        return false;
    }
    return true;
}

// Returns false without a message while the application is busy, when there is no composite model,
// and when the user cancels the file dialog. A blank relief and an unknown extension are reported.
bool CorvaneCadDoc::ExportCompositeImage() {
    if (GetAppWorkingCount() > 0 || !modelManager_) return false;
    rlfDrawableRelief* relief = modelManager_->GetCompositeModel();
    if (!relief) return false;
    if (relief->IsBlank()) {
        ShowMessageBoxId(kBlankReliefText, kStyle);
        return false;
    }
    std::unique_ptr<imImage> picture = HeightPicture(*relief);
    if (!picture) return false;
    std::int32_t dpiX = 0, dpiY = 0;
    relief->GetCellsPerInch(&dpiX, &dpiY);
    // The filter is a list of label and pattern pairs parted by single bars, and the double bar
    // ends it.
    const std::string filter = rsGetString(kBitmapText) + " (*.bmp)|*.bmp|" + rsGetString(kJpegText) +
                               " (*.jpg)|*.jpg|" + rsGetString(kGifText) + " (*.gif)|*.gif|" +
                               rsGetString(kTiffText) + " (*.tif)|*.tif||";
    std::string path;
    if (!GetDocumentShell().ChooseSavePath(ProposedSavePath(".bmp"), "bmp", filter, path) || path.empty()) return false;
    // The format follows the extension of the chosen path, not the filter picked in the dialog.
    // The comparison is exact after lowering the case, so .JPG is accepted but .jpeg and .tiff
    // reach the unknown extension message.
    const std::string extension = Lower(std::filesystem::path(path).extension().string());
    std::vector<std::uint8_t> bytes;
    if (extension == ".bmp") {
        bytes = imEncodeBmp8(*picture);
        // The resolution is set in the bytes already encoded, so this must come after the encoder;
        // the JPEG encoder takes it as arguments instead.
        imSetBmpResolution(bytes, dpiX, dpiY);
    } else if (extension == ".jpg") {
        bytes = imEncodeJpeg8(*picture, dpiX, dpiY, nullptr);
    } else if (extension == ".gif") {
        bytes = imEncodeGif8(*picture);
    } else if (extension == ".tif") {
        // TIFF does not use the 8-bit picture: the heights are scaled afresh to 16-bit grey, and
        // ExportHeightImage works out its own resolution, writes the file and shows its own
        // errors.
        return ExportHeightImage(relief, path);
    } else {
        ShowMessageBoxId(kUnknownExtensionText, kStyle);
        return false;
    }
    return WriteFile(path, bytes);
}

bool CorvaneCadDoc::ShowCompositeVolume() {
    if (!modelManager_ || !modelManager_->GetCompositeModel()) return false;
    const double volume = modelManager_->GetCompositeModel()->GetVolume();
    char text[160];
    // The number is printed as GetVolume returns it and only the unit's name follows the
    // application's setting, so the two must agree. Text longer than the buffer is cut, not
    // overrun.
    std::snprintf(text, sizeof text, "The approximate volume of the composite model is %4.4f %s", volume,
                  IsAppInMM() ? "cubic mm" : "cubic inches");
    ShowMessageBox(text, kStyle);
    return true;
}

// ---- clipart ---------------------------------------------------------------------------------------

vcCadObject* CorvaneCadDoc::FindComponentPreview(const cmObjectNode* component) {
    // The model manager made the face with the node and recorded its id there.
    return component ? layers_.FindObject(component->GetAssociatedPreviewId()) : nullptr;
}

bool CorvaneCadDoc::PlaceAtScreenPoint(const gePoint2* point, vcCadObject* preview) {
    // The point is already in design coordinates (the view converted the drop).
    if (!point || !preview) return false;
    // A point that is not finite counts as handled: the preview stays where it is, since moving it
    // would put such values into its geometry.
    if (!std::isfinite(point->x) || !std::isfinite(point->y)) return true;
    const geBox2 box = preview->GetBoundingBox();
    // The shift brings the centre of the bounding box to the point. A box from 0 to 10 in X has
    // its centre at 5, so a drop at X = 25 moves it by 20.
    const geVector2 shift(point->x - (box.MinX + box.MaxX) / 2, point->y - (box.MinY + box.MaxY) / 2);
    preview->Transform(TranslationMatrix2D(shift));
    return true;
}

void CorvaneCadDoc::SelectComponentPreview(vcCadObject* preview) {
    // Null is accepted, so ImportClipartFile can pass on the result of a preview lookup that found
    // nothing.
    if (!preview) return;
    selection_.Add(preview, true, false);
    ActivateSelectTool(1, false);
}

// Reads the file, adds its component, converts the units, then places, selects and records it. On
// failure importFailure_ holds the reason, except without a model manager, when it stays empty.
bool CorvaneCadDoc::ImportClipartFile(const std::string& path, const std::string& name, const gePoint2* dropPoint,
                                      bool select) {
    importFailure_.clear();
    if (!modelManager_) return false;
    auto fail = [this](const char* why) {
        importFailure_ = why;
        return false;
    };
    // Opening the file once beforehand tells an unreadable path from a damaged file, so that each
    // gets its own reason. The temporary stream is closed again before Open is called.
    if (!std::ifstream(path, std::ios::binary).good()) return fail("The file cannot be opened.");
    cmClipartFile file;
    if (!file.Open(path)) return fail("It is no component file, or it is damaged.");
    std::unique_ptr<cmClipartData> clipart = file.ReadClipart();
    if (!clipart) return fail("Its records do not make one component.");
    // Copied out now because the clipart data is freed before the units are compared.
    const bool dataInMM = clipart->unitsMM;
    cmObjectNode* component = modelManager_->ImportClipart(*clipart, name, 0, true, std::string(), utUuid(), true);
    clipart.reset();
    if (!component) return fail("It holds no component that can be added.");
    vcCadObject* preview = FindComponentPreview(component);
    auto* face = dynamic_cast<vcComponentPreview*>(preview);
    if (dataInMM != IsAppInMM()) {
        // A component 100 mm wide brought into a job in inches is scaled by 0.03937 to about 3.937
        // inches; the other way round the factor is 25.4.
        const double k = dataInMM ? kMillimetresToInches : kInchesToMillimetres;
        component->TransformRelative(ScalingMatrix2D(geVector2(k, k)), true);
        // The face's picture is renewed after the component has changed size, otherwise it would
        // still show the unscaled one.
        if (face) face->UpdateImage();
    }
    // Placing comes after scaling, because it centres on the bounding box and that box must
    // already have its final size.
    if (dropPoint) PlaceAtScreenPoint(dropPoint, preview);
    if (select) SelectComponentPreview(preview);
    // Recorded last, once the component has its final size and position. The face is null when the
    // lookup found no component preview.
    AddUndoState(std::make_unique<umComponentImport>(kComponentImportUndo, this, component, face));
    Refresh2DView(true);
    return true;
}
