#pragma once
// True-colour pictures with transparency, for callers that show a picture as it
// is (thumbnails) rather than keep it in a design's palette image.
//
// Decoding goes through the same checks as imDecode (imImage.h): only the raster
// formats the program reads, the size asked of the decoder before any pixel.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Rows from the top, four bytes a pixel (red, green, blue, alpha), alpha not
// premultiplied.
struct imRgbaPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Decodes a BMP, JPEG, GIF, TIFF or PNG file image (by its signature) whose sides
// are both at most `maxSide`. False with the reason for anything else.
bool imDecodeRgba(std::span<const std::uint8_t> bytes, int maxSide, imRgbaPicture& picture, std::string* reason);

// Caps what the decoder may take for one picture (memory and mapped files in
// bytes) and keeps it on one thread and off the disk. For processes that decode
// files they did not choose, before their first decode; the caps hold for the
// process.
void imLimitDecoder(std::uint64_t memoryBytes);
