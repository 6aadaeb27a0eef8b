#pragma once
// The rules of saving and printing a 3D picture that need no window: the file
// filter, which type a chosen file name asks for, and where a captured frame
// goes on a page.
//
//     const q3dImageType type = q3dImageTypeFromPath(chosen);   // None: message 224
//     const q3dPageRect r = q3dFitImageToPage(1280, 720, pageWidth, pageHeight);
//
// User-interface thread only (the filter reads the string table).
#include <string>

// The image kit's format numbers, as the profile's "ImageType" filter order
// (1 bmp, 2 jpg, 3 png, 4 gif) maps onto them.
enum class q3dImageType : int { None = 0, Bmp = 1, Gif = 2, Jpeg = 3, Png = 4 };

// "<226> (*.bmp)|*.bmp|<227> (*.jpg)|*.jpg|<911> (*.png)|*.png|<228> (*.gif)|*.gif||"
std::string q3dSaveImageFilter();
// The default extension of filter index 1 .. 4 ("bmp" for anything else).
std::string q3dSaveImageExtension(int filterIndex);
// From the file's extension, without regard to case: bmp, jpg, png, gif; None else.
q3dImageType q3dImageTypeFromPath(const std::string& path);

// The picture's place on the page in page units: scaled to fill the page's width
// or height keeping its aspect, centred along the other axis. Empty (width or
// height 0) when either size is not positive.
struct q3dPageRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool IsEmpty() const { return width <= 0 || height <= 0; }
};
q3dPageRect q3dFitImageToPage(int imageWidth, int imageHeight, int pageWidth, int pageHeight);
