/*
 * Holds the window-free decisions for saving and printing a picture: the file dialog's filter and
 * default extension, the image type read from a chosen path, and the centred rectangle on a page.
 * The functions share no state and can be called in any order, but the filter text and the
 * extension lookup must list the types in the same order.
 */
#include "q3dPictureRules.h"

#include <cmath>

#include "rsStringTable.h"
#include "utDataFolders.h"
#include "utDirRead.h"

namespace {

constexpr unsigned kBmpText = 226, kJpegText = 227, kPngText = 911, kGifText = 228;

}  // namespace

std::string q3dSaveImageFilter() {
    return rsGetString(kBmpText) + " (*.bmp)|*.bmp|" + rsGetString(kJpegText) + " (*.jpg)|*.jpg|" +
           rsGetString(kPngText) + " (*.png)|*.png|" + rsGetString(kGifText) + " (*.gif)|*.gif||";
}

std::string q3dSaveImageExtension(int filterIndex) {
    // These are the filter's positions, counted from 1, and not q3dImageType values: 3 is png here
    // but Jpeg in the enum, so the two must not be cast into each other.
    switch (filterIndex) {
    case 2: return "jpg";
    case 3: return "png";
    case 4: return "gif";
    default: return "bmp";
    }
}

q3dImageType q3dImageTypeFromPath(const std::string& path) {
    const std::string name = PathFileName(path);
    // The search covers the file name alone, so a dot in a folder name is not taken for an
    // extension.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return q3dImageType::None;
    const std::string ext = name.substr(dot + 1);
    if (utEqualNoCase(ext, "bmp")) return q3dImageType::Bmp;
    if (utEqualNoCase(ext, "jpg")) return q3dImageType::Jpeg;
    if (utEqualNoCase(ext, "png")) return q3dImageType::Png;
    if (utEqualNoCase(ext, "gif")) return q3dImageType::Gif;
    return q3dImageType::None;
}

q3dPageRect q3dFitImageToPage(int imageWidth, int imageHeight, int pageWidth, int pageHeight) {
    if (imageWidth <= 0 || imageHeight <= 0 || pageWidth <= 0 || pageHeight <= 0) return {};
    // The smaller scale decides, so the picture fits both ways. For 1280 x 720 on 2000 x 3000, sx
    // is 1.5625 and sy about 4.17: the width becomes 2000, the height 1125 and top 937.
    const double sx = static_cast<double>(pageWidth) / imageWidth, sy = static_cast<double>(pageHeight) / imageHeight;
    q3dPageRect r;
    if (sx < sy) {
        r.width = pageWidth;
        r.height = static_cast<int>(std::lround(imageHeight * sx));
    } else {
        r.height = pageHeight;
        r.width = static_cast<int>(std::lround(imageWidth * sy));
    }
    // A very long, thin picture can round to nothing: 10000 x 1 on a 100 x 100 page gets height 0,
    // and the caller receives the empty rectangle.
    if (r.IsEmpty()) return {};
    r.left = (pageWidth - r.width) / 2;
    r.top = (pageHeight - r.height) / 2;
    return r;
}
