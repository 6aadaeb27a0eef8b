// Decoding through GraphicsMagick. Kept apart from imImage.cpp so that only this
// file sees its headers.
#include <Magick++.h>

#include <cmath>

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <new>

#include "imImage.h"

namespace {

void InitialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

std::uint8_t ToByte(Magick::Quantum q) {
    return static_cast<std::uint8_t>((static_cast<unsigned long>(q) * 255UL + MaxRGB / 2) / MaxRGB);
}

imColour ToColour(const Magick::PixelPacket& p) { return {ToByte(p.blue), ToByte(p.green), ToByte(p.red), 0}; }

std::unique_ptr<imImage> Fail(std::string* reason, std::string text) {
    if (reason) *reason = std::move(text);
    return nullptr;
}

// Reads the image, taking warnings (a slightly odd but readable file) in its
// stride; false with the reason for errors.
bool ReadBlob(Magick::Image& image, const Magick::Blob& blob, bool pingOnly, std::string* reason) {
    try {
        if (pingOnly) image.ping(blob); else image.read(blob);
    } catch (const Magick::Warning&) {
        // the image was read
    } catch (const Magick::Exception& e) {
        if (reason) *reason = e.what();
        return false;
    }
    if (image.isValid() && image.columns() > 0 && image.rows() > 0) return true;
    if (reason) *reason = "the decoder read no image";
    return false;
}

std::unique_ptr<imImage> Convert(Magick::Image& image, std::string* reason) {
    const int width = static_cast<int>(image.columns()), height = static_cast<int>(image.rows());
    const bool indexed = image.classType() == MagickLib::PseudoClass && image.colorMapSize() > 0 &&
                         image.colorMapSize() <= 256;
    std::unique_ptr<imImage> out =
        imImage::Create(width, height, indexed ? imImage::Kind::Indexed : imImage::Kind::Rgb);
    if (!out) return Fail(reason, "no memory for the image");
    const Magick::PixelPacket* pixels = image.getConstPixels(0, 0, image.columns(), image.rows());
    if (!pixels) return Fail(reason, "the decoder gave no pixels");
    const Magick::IndexPacket* indexes = indexed ? image.getConstIndexes() : nullptr;
    if (indexed && !indexes) return Fail(reason, "the decoder gave no palette indexes");
    if (indexed) {
        const int entries = static_cast<int>(image.colorMapSize());
        for (int i = 0; i < entries; ++i) {
            const Magick::Color c = image.colorMap(static_cast<std::size_t>(i));
            out->Palette()[static_cast<std::size_t>(i)] = {ToByte(c.blueQuantum()), ToByte(c.greenQuantum()),
                                                           ToByte(c.redQuantum()), 0};
        }
        out->SetPaletteSize(entries);
    }
    // The decoder's rows run from the top; ours from the bottom.
    for (int row = 0; row < height; ++row) {
        const int y = height - 1 - row;
        const std::size_t base = std::size_t(row) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            if (indexed) {
                const unsigned index = indexes[base + std::size_t(x)];
                out->SetIndex(x, y, static_cast<std::uint8_t>(index < 256 ? index : 0));
            } else {
                out->SetColour(x, y, ToColour(pixels[base + std::size_t(x)]));
            }
        }
    }
    return out;
}

// The file's resolution in pixels per inch; a file that gives no unit (or no
// resolution) has none, and a value that is not a finite positive number is none.
void SetResolution(imImage& out, Magick::Image& image) {
    double scale = 0.0;
    switch (image.resolutionUnits()) {
    case MagickLib::PixelsPerInchResolution: scale = 1.0; break;
    case MagickLib::PixelsPerCentimeterResolution: scale = 2.54; break;
    default: break;
    }
    const double x = image.xResolution() * scale, y = image.yResolution() * scale;
    out.SetResolution(std::isfinite(x) && x > 0.0 ? x : 0.0, std::isfinite(y) && y > 0.0 ? y : 0.0);
}

}  // namespace

imFormat imSniffFormat(std::span<const std::uint8_t> bytes) {
    auto starts = [&](std::initializer_list<std::uint8_t> magic) {
        return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
    };
    if (starts({'B', 'M'})) return imFormat::Bmp;
    if (starts({0xFF, 0xD8, 0xFF})) return imFormat::Jpeg;
    if (starts({'G', 'I', 'F', '8'})) return imFormat::Gif;
    if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42})) return imFormat::Tiff;
    if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return imFormat::Png;
    return imFormat::Any;
}

namespace {

// Reads the bytes with the coder their signature names (`only`: that one), after
// asking the file's size: above `maxPixels`, or a side above `maxSide`, the
// decoder never allocates the pixels. Throws what GraphicsMagick throws.
bool ReadChecked(std::span<const std::uint8_t> bytes, imFormat only, std::uint64_t maxPixels, std::uint64_t maxSide,
                 Magick::Image& image, std::string* reason) {
    const imFormat format = imSniffFormat(bytes);
    if (format == imFormat::Any || (only != imFormat::Any && format != only))
        return Fail(reason, "not an image of a format the program reads"), false;
    if (format == imFormat::Bmp && !imCheckBmpHeader(bytes, reason)) return false;
    static const char* const kCoder[] = {"", "BMP", "JPEG", "GIF", "TIFF", "PNG"};
    const char* coder = kCoder[static_cast<int>(format)];
    const Magick::Blob blob(bytes.data(), bytes.size());
    // The coder is named, so the decoder never guesses another format.
    // False, with the size and the limit it broke as the reason.
    const auto fits = [&](const Magick::Image& i) {
        const std::uint64_t w = i.columns(), h = i.rows();
        if (w > maxSide || h > maxSide)
            return Fail(reason, imTooLargeReason(w, h, maxSide < maxPixels ? maxSide : 0)), false;
        return w * h <= maxPixels || (Fail(reason, imTooLargeReason(w, h)), false);
    };
    Magick::Image probe;
    probe.magick(coder);
    if (!ReadBlob(probe, blob, true, reason) || !fits(probe)) return false;
    image.magick(coder);
    return ReadBlob(image, blob, false, reason) && fits(image);
}

}  // namespace

std::unique_ptr<imImage> imDecode(std::span<const std::uint8_t> bytes, std::string* reason, imFormat only) {
    InitialiseOnce();
    try {
        Magick::Image image;
        if (!ReadChecked(bytes, only, imMaxPixels, imMaxPixels, image, reason)) return nullptr;
        std::unique_ptr<imImage> out = Convert(image, reason);
        if (out) SetResolution(*out, image);
        return out;
    } catch (const Magick::Exception& e) {
        return Fail(reason, e.what());
    } catch (const std::bad_alloc&) {
        return Fail(reason, "no memory for the image");
    }
}

#include "imRgba.h"

void imLimitDecoder(std::uint64_t memoryBytes) {
    InitialiseOnce();
    const auto limit = static_cast<MagickLib::magick_int64_t>(memoryBytes);
    MagickLib::SetMagickResourceLimit(MagickLib::MemoryResource, limit);
    MagickLib::SetMagickResourceLimit(MagickLib::MapResource, limit);
    MagickLib::SetMagickResourceLimit(MagickLib::DiskResource, 0);
    MagickLib::SetMagickResourceLimit(MagickLib::ThreadsResource, 1);
}

bool imDecodeRgba(std::span<const std::uint8_t> bytes, int maxSide, imRgbaPicture& picture, std::string* reason) {
    picture = {};
    InitialiseOnce();
    try {
        Magick::Image image;
        if (!ReadChecked(bytes, imFormat::Any, imMaxPixels, std::uint64_t(std::max(maxSide, 0)), image, reason))
            return false;
        const std::size_t w = image.columns(), h = image.rows();
        std::vector<std::uint8_t> rgba(w * h * 4);
        // "A" is the alpha the map gives: opaque for a picture without a matte.
        image.write(0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), "RGBA", Magick::CharPixel,
                    rgba.data());
        picture.width = static_cast<int>(w);
        picture.height = static_cast<int>(h);
        picture.rgba = std::move(rgba);
        return true;
    } catch (const Magick::Exception& e) {
        return Fail(reason, e.what()), false;
    } catch (const std::bad_alloc&) {
        return Fail(reason, "no memory for the image"), false;
    }
}
