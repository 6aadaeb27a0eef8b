// Encoding through GraphicsMagick: 16-bit grey and JPEG file images.
#include <Magick++.h>

#include <cmath>
#include <mutex>

#include "imWrite.h"

namespace {

// Dividing pixels per inch by this gives pixels per metre, the unit of a BMP info header.
constexpr double kMetresPerInch = 0.0254;
// That is byte 38 of the file, after the 14-byte file header; the vertical resolution follows in
// the next four bytes.
constexpr std::size_t kBmpXResolutionOffset = 14 + 24;  // biXPelsPerMeter in the info header
constexpr int kJpegQuality = 90;

// Both encoders call this before they create a Magick object; later calls return at once, and a
// thread arriving during the first one waits for it.
void InitialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

// Returns the empty vector that means failure, so callers can store the reason and leave in one
// statement. A null reason is allowed.
std::vector<std::uint8_t> Fail(std::string* reason, std::string text) {
    if (reason) *reason = std::move(text);
    return {};
}

// Sets nothing unless both values are above 0; the negated tests also turn away NaN. Values are
// rounded to whole pixels per inch, so 72.6 becomes 73.
void SetDensity(Magick::Image& image, double dpiX, double dpiY) {
    if (!(dpiX > 0.0) || !(dpiY > 0.0)) return;
    image.resolutionUnits(MagickLib::PixelsPerInchResolution);
    image.density(Magick::Geometry(static_cast<unsigned>(std::lround(dpiX)), static_cast<unsigned>(std::lround(dpiY))));
}

// Warning derives from Exception, so it has to be caught first: a warning keeps the blob for the
// checks below, while an error ends in a reason.
std::vector<std::uint8_t> WriteBlob(Magick::Image& image, const char* magick, std::string* reason) {
    Magick::Blob blob;
    try {
        image.write(&blob, magick);
    } catch (const Magick::Warning&) {
        // written
    } catch (const Magick::Exception& e) {
        return Fail(reason, e.what());
    }
    // The bytes belong to the blob, which ends with this function, so they are copied out.
    const auto* data = static_cast<const std::uint8_t*>(blob.data());
    if (!data || blob.length() == 0) return Fail(reason, "the encoder wrote nothing");
    return std::vector<std::uint8_t>(data, data + blob.length());
}

// A quantum of the build's depth from a 16-bit value.
Magick::Quantum FromU16(std::uint16_t v) {
    // Adding half the divisor rounds to the nearest quantum. With MaxRGB 255, 32768 gives 8388607
    // / 65535 = 128; with MaxRGB 65535 every value comes back unchanged.
    return static_cast<Magick::Quantum>((static_cast<unsigned long long>(v) * MaxRGB + 32767) / 65535);
}

Magick::Quantum FromByte(std::uint8_t v) {
    return static_cast<Magick::Quantum>((static_cast<unsigned long>(v) * MaxRGB + 127) / 255);
}

}  // namespace

std::vector<std::uint8_t> imEncodeGrey16(std::span<const std::uint16_t> pixels, int width, int height, double dpiX,
                                         double dpiY, imFormat format, std::string* reason) {
    // The product is taken in size_t because width times height could overflow an int. The exact
    // match lets the copy loop run over the span and the image with one index.
    if (width <= 0 || height <= 0 || pixels.size() != std::size_t(width) * std::size_t(height))
        return Fail(reason, "the grey image has no pixels");
    if (format != imFormat::Tiff && format != imFormat::Png) return Fail(reason, "16-bit grey is TIFF or PNG only");
    InitialiseOnce();
    try {
        Magick::Image image(Magick::Geometry(unsigned(width), unsigned(height)), Magick::Color(0, 0, 0));
        image.classType(MagickLib::DirectClass);
        image.type(MagickLib::GrayscaleType);
        image.depth(16);
        // Makes sure this object alone holds the image data before its pixels are written
        // directly.
        image.modifyImage();
        Magick::PixelPacket* out = image.getPixels(0, 0, unsigned(width), unsigned(height));
        if (!out) return Fail(reason, "no memory for the image");
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const Magick::Quantum q = FromU16(pixels[i]);
            out[i].red = out[i].green = out[i].blue = q;
            // In GraphicsMagick opacity 0 means fully opaque.
            out[i].opacity = 0;
        }
        // Hands the edited pixels back to the image; the encoder must not run before this.
        image.syncPixels();
        SetDensity(image, dpiX, dpiY);
        return WriteBlob(image, format == imFormat::Tiff ? "TIFF" : "PNG", reason);
    } catch (const Magick::Exception& e) {
        return Fail(reason, e.what());
    }
}

std::vector<std::uint8_t> imEncodeJpeg8(const imImage& source, double dpiX, double dpiY, std::string* reason) {
    InitialiseOnce();
    const int width = source.GetWidth(), height = source.GetHeight();
    try {
        Magick::Image image(Magick::Geometry(unsigned(width), unsigned(height)), Magick::Color(0, 0, 0));
        image.classType(MagickLib::DirectClass);
        image.modifyImage();
        Magick::PixelPacket* out = image.getPixels(0, 0, unsigned(width), unsigned(height));
        if (!out) return Fail(reason, "no memory for the image");
        // Our rows run from the bottom, the encoder's from the top.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // With height 3, output row 0 reads source row 2. GetColour resolves the palette,
                // so indexed and true-colour sources share this loop.
                const imColour c = source.GetColour(x, height - 1 - y);
                Magick::PixelPacket& p = out[std::size_t(y) * std::size_t(width) + std::size_t(x)];
                p.red = FromByte(c.red), p.green = FromByte(c.green), p.blue = FromByte(c.blue), p.opacity = 0;
            }
        image.syncPixels();
        image.quality(kJpegQuality);
        SetDensity(image, dpiX, dpiY);
        return WriteBlob(image, "JPEG", reason);
    } catch (const Magick::Exception& e) {
        return Fail(reason, e.what());
    }
}

void imSetBmpResolution(std::vector<std::uint8_t>& bmp, double dpiX, double dpiY) {
    // Both four-byte fields must lie inside the buffer, which takes at least 46 bytes; otherwise
    // the file image stays as it was.
    if (bmp.size() < kBmpXResolutionOffset + 8 || !(dpiX > 0.0) || !(dpiY > 0.0)) return;
    // For example, 254 pixels per inch become 10000 pixels per metre.
    const std::uint32_t values[2] = {static_cast<std::uint32_t>(std::lround(dpiX / kMetresPerInch)),
                                     static_cast<std::uint32_t>(std::lround(dpiY / kMetresPerInch))};
    // Writes each value lowest byte first whatever the host's byte order: 10000 is stored as 10 27
    // 00 00 in hex, horizontal at 38 to 41 and vertical at 42 to 45.
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 4; ++i)
            bmp[kBmpXResolutionOffset + 4 * k + i] = static_cast<std::uint8_t>(values[k] >> (8 * i));
}
