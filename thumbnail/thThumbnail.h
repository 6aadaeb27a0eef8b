#pragma once
// Thumbnails of the program's files for file managers: the picture a file already
// carries, fitted to the asked size and written as a PNG. Nothing is drawn here.
//
//   documents and 3D files (compound files): "PreviewData"/"Preview3D_PNG", else
//       "PreviewData"/"Preview2D_GIF";
//   components and clipart (tagged-record files): the file identifier record
//       first, then the first thumbnail record (tag 6, second word 1).
//
// What a file is, is decided by its bytes, not its name. The files come from
// anywhere and are read unattended, often by the hundred: every size is checked
// before anything is allocated for it, and every failure is an error text.
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "imRgba.h"

// Bounds on what one thumbnail may take.
inline constexpr std::uint64_t thMaxImageBytes = std::uint64_t{64} << 20;  // an encoded preview
inline constexpr int thMaxPictureSide = 4096;                             // a decoded preview
inline constexpr int thMaxThumbnailSize = 4096;                           // the asked size

// The encoded preview image of a file on disk, or of file bytes in memory.
bool thReadPreview(const std::string& path, std::vector<std::uint8_t>& image, std::string& error);
bool thReadPreview(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& image, std::string& error);

// PNG, GIF, BMP and JPEG images; anything else is refused.
bool thDecodePicture(std::span<const std::uint8_t> image, imRgbaPicture& picture, std::string& error);

// The thumbnail's size: the longer side becomes `size`, the shorter one keeps the
// proportion (rounded to the nearest pixel, at least one). Small pictures grow.
std::pair<int, int> thFitSize(int width, int height, int size);

// The picture resampled to width x height: each thumbnail pixel is the mean of
// the source area it covers, weighted by coverage and opacity, so transparent
// pixels do not darken their neighbours.
imRgbaPicture thScale(const imRgbaPicture& picture, int width, int height);

// The picture over opaque white.
void thMakeOpaque(imRgbaPicture& picture);

// An 8-bit RGBA PNG of the picture.
bool thEncodePng(const imRgbaPicture& picture, std::vector<std::uint8_t>& png, std::string& error);

// The whole road from the bytes of a file to the PNG of its thumbnail.
bool thMakeThumbnail(std::span<const std::uint8_t> file, int size, bool opaque, std::vector<std::uint8_t>& png,
                     std::string& error);
bool thMakeThumbnailOfFile(const std::string& path, int size, bool opaque, std::vector<std::uint8_t>& png,
                           std::string& error);

// The input argument as a path: a plain path as it is, a "file:" URI (with or
// without "//localhost") percent-decoded. Empty, with `error` set, for another
// scheme, a remote host or a bad escape.
std::string thPathFromArgument(const std::string& argument, std::string& error);
