#pragma once
// Writers of the exported relief pictures: a 16-bit grey image (TIFF or PNG)
// that keeps a relief's full height resolution, an 8-bit JPEG, and the
// resolution of an 8-bit BMP written by imEncodeBmp8.
//
//     std::vector<std::uint16_t> grey(width * height);           // rows from the top
//     std::vector<std::uint8_t> tif = imEncodeGrey16(grey, width, height, 25, 25, imFormat::Tiff, &why);
//
// Each answers the file image in memory (empty with the reason on failure);
// the caller writes it to its file. Resolutions are in pixels per inch; 0 or
// less leaves the format's default. Safe from any thread on distinct data.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imImage.h"

// `pixels` holds width x height grey values, the top row first. Tiff or Png.
std::vector<std::uint8_t> imEncodeGrey16(std::span<const std::uint16_t> pixels, int width, int height, double dpiX,
                                         double dpiY, imFormat format, std::string* reason);

// A JPEG of an image (indexed or true colour), quality 90, with its density.
std::vector<std::uint8_t> imEncodeJpeg8(const imImage& image, double dpiX, double dpiY, std::string* reason);

// Puts the resolution into an imEncodeBmp8 file image (pixels per metre in its
// info header); nothing for bytes too short to be one.
void imSetBmpResolution(std::vector<std::uint8_t>& bmp, double dpiX, double dpiY);
