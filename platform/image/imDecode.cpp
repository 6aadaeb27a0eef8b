// Decoding through GraphicsMagick. Kept apart from imImage.cpp so that only this
// file sees its headers.
#include <Magick++.h>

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

}  // namespace

std::unique_ptr<imImage> imDecode(std::span<const std::uint8_t> bytes, std::string* reason) {
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M' && !imCheckBmpHeader(bytes, reason)) return nullptr;
    if (bytes.empty()) return Fail(reason, "no image data");
    InitialiseOnce();
    try {
        const Magick::Blob blob(bytes.data(), bytes.size());
        // The size first: a header may not make the decoder allocate its pixels.
        Magick::Image probe;
        if (!ReadBlob(probe, blob, true, reason)) return nullptr;
        if (std::uint64_t(probe.columns()) * std::uint64_t(probe.rows()) > imMaxPixels)
            return Fail(reason, "the image is too large");
        Magick::Image image;
        if (!ReadBlob(image, blob, false, reason)) return nullptr;
        return Convert(image, reason);
    } catch (const Magick::Exception& e) {
        return Fail(reason, e.what());
    } catch (const std::bad_alloc&) {
        return Fail(reason, "no memory for the image");
    }
}
