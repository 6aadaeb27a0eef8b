/*
 * Turns a program file into a PNG thumbnail: it finds the preview picture stored in the file,
 * decodes it to RGBA, scales it to the wanted size and encodes the result. The two entry points
 * differ only in reading from a path or from memory, and both stop at the first step that fails,
 * with the reason in `error`. The first bytes decide whether the preview is looked up as a named
 * stream in a compound file or as a record in a tagged-record file. Pictures passed between the
 * steps hold plain colours, and only thScale weights them by opacity while it works. Size limits
 * are checked before the large allocations they guard.
 */
#include "thThumbnail.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "imImage.h"
#include "stCompoundFile.h"
#include "tfRecordFactory.h"
#include "tfRecordKinds.h"
#include "tfStreamIO.h"

namespace {

constexpr std::array<std::uint8_t, 8> kCompoundSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Returns false so that a check can set the message and leave in one statement. Functions that
// return a string add an empty one after a comma.
bool Fail(std::string& error, std::string text) {
    error = std::move(text);
    return false;
}

// Tries the PNG before the GIF, and the first stream that exists decides. An empty or oversized
// PNG is an error and does not lead on to the GIF.
bool ReadCompoundPreview(stCompoundFile& file, std::vector<std::uint8_t>& image, std::string& error) {
    std::unique_ptr<stStorage> root = file.Root();
    std::unique_ptr<stStorage> preview = root ? root->OpenStorage("PreviewData", error) : nullptr;
    // Replaces the message from OpenStorage with one about the preview.
    if (!preview) return Fail(error, "the file holds no preview");
    for (const char* name : {"Preview3D_PNG", "Preview2D_GIF"}) {
        stEntry entry;
        if (!preview->Find(name, &entry) || entry.isStorage) continue;
        if (entry.size == 0) return Fail(error, "the preview is empty");
        // The size comes from the directory entry, so an oversized stream is refused before any of
        // it is read.
        if (entry.size > thMaxImageBytes) return Fail(error, "the preview is larger than 64 MiB");
        return preview->ReadStream(name, image, error);
    }
    return Fail(error, "the file holds no preview");
}

// A stream that refuses to read more than a budget in all, so that a record
// claiming a huge image never gets more than the cap read into memory. Seeks
// pass through: stepping over records reads nothing.
class BudgetedStream final : public tfStreamIO {
public:
    BudgetedStream(tfStreamIO& inner, std::uint64_t budget) : inner_(inner), left_(budget) {}
    bool IsInvalid() const override { return inner_.IsInvalid(); }
    bool Read(void* buffer, std::int64_t count) override {
        // A refused read does not reach the inner stream. The flag stays set, so the caller can
        // tell "too large" from "damaged" after the search has given up.
        if (count > 0 && std::uint64_t(count) > left_) {
            exceeded_ = true;
            return false;
        }
        // Charged before the read, so a read that then fails still counts.
        if (count > 0) left_ -= std::uint64_t(count);
        return inner_.Read(buffer, count);
    }
    bool Write(const void*, std::int64_t) override { return false; }
    bool Seek(std::int64_t offset, bool fromCurrent) override { return inner_.Seek(offset, fromCurrent); }
    bool IsEOF() const override { return inner_.IsEOF(); }
    bool Exceeded() const { return exceeded_; }

private:
    // Only referred to, so the inner stream has to outlive this one.
    tfStreamIO& inner_;
    std::uint64_t left_;
    bool exceeded_ = false;
};

// Reads the identifier record first, which also brings the stream to the place where the search
// for the thumbnail starts.
bool ReadTaggedPreview(tfStreamIO& file, std::vector<std::uint8_t>& image, std::string& error) {
    // The image, the identifier and the headers stepped over, and a little more.
    BudgetedStream stream(file, thMaxImageBytes + (std::uint64_t{1} << 20));
    const std::unique_ptr<tfTaggedRecord> first = tfReadRecord(&stream);
    // The cast of a null pointer is null, so an unreadable first record is refused together with
    // one of another kind.
    const auto* identifier = dynamic_cast<const tfFileIdentifierRecord*>(first.get());
    if (!identifier || identifier->signature != tfFileIdentifierRecord::kSignature)
        return Fail(error, "not a file of the program: neither a compound file nor a tagged-record file");
    std::unique_ptr<tfTaggedRecord> found = tfFindThumbnailRecord(&stream);
    const auto* thumbnail = dynamic_cast<const tfThumbnailRecord*>(found.get());
    // Two ways to be too large: a read over the budget was refused, or the record fitted into the
    // extra 1 MiB but its image is over the cap. Tested before the missing record below, which
    // would otherwise hide the first case.
    if (stream.Exceeded() || (thumbnail && thumbnail->data.size() > thMaxImageBytes))
        return Fail(error, "the preview is larger than 64 MiB");
    if (!thumbnail) return Fail(error, "the file holds no readable preview");
    if (thumbnail->data.empty()) return Fail(error, "the preview is empty");
    // Moved, not copied, as the image may take 64 MiB and the record is dropped on return anyway.
    image = std::move(const_cast<tfThumbnailRecord*>(thumbnail)->data);
    return true;
}

bool IsCompound(std::span<const std::uint8_t> head) {
    // The length is tested first, so that the comparison does not read past the end of a short
    // file.
    return head.size() >= kCompoundSignature.size() &&
           std::equal(kCompoundSignature.begin(), kCompoundSignature.end(), head.begin());
}

}  // namespace

bool thReadPreview(const std::string& path, std::vector<std::uint8_t>& image, std::string& error) {
    image.clear();
    tfFileIO file(path, false);
    if (file.IsInvalid()) return Fail(error, "cannot open the file");
    std::array<std::uint8_t, 8> head{};
    // A file shorter than 8 bytes makes this read fail. It then goes on to the tagged-record
    // reader, which gives the refusal.
    const bool whole = file.Read(head.data(), head.size());
    if (whole && IsCompound(head)) {
        std::unique_ptr<stCompoundFile> compound = stCompoundFile::Open(path, error);
        // When opening fails, the message from Open is kept.
        return compound && ReadCompoundPreview(*compound, image, error);
    }
    // The signature test has used up the first 8 bytes, and the tagged-record reader has to start
    // at the beginning.
    if (!file.Seek(0, false)) return Fail(error, "cannot read the file");
    return ReadTaggedPreview(file, image, error);
}

bool thReadPreview(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& image, std::string& error) {
    image.clear();
    if (IsCompound(file)) {
        std::unique_ptr<stCompoundFile> compound = stCompoundFile::OpenBytes(file, error);
        return compound && ReadCompoundPreview(*compound, image, error);
    }
    tfMemoryIO stream(file.data(), file.size());
    return ReadTaggedPreview(stream, image, error);
}

// Decodes to four bytes per pixel with no side over thMaxPictureSide. Width and height are set
// only when the pixels are there, and a failure leaves the picture empty.
bool thDecodePicture(std::span<const std::uint8_t> image, imRgbaPicture& picture, std::string& error) {
    picture = {};
    switch (imSniffFormat(image)) {
        case imFormat::Png: {
            // libpng straight: the usual preview, and the decoder with the least
            // memory and time between the bytes and the pixels.
            png_image png;
            // libpng's simplified interface wants the structure zeroed and the version set before
            // the first call.
            std::memset(&png, 0, sizeof png);
            png.version = PNG_IMAGE_VERSION;
            // Reads the header only, so the size is known before memory is taken for pixels.
            if (!png_image_begin_read_from_memory(&png, image.data(), image.size()))
                return Fail(error, std::string("the PNG preview cannot be read: ") + png.message);
            if (png.width == 0 || png.height == 0 || png.width > unsigned(thMaxPictureSide) ||
                png.height > unsigned(thMaxPictureSide)) {
                // Reading stops between begin and finish, so the state libpng holds has to be
                // freed here.
                png_image_free(&png);
                return Fail(error, "the preview is larger than 4096 x 4096 pixels");
            }
            // Makes libpng convert grey, palette and 16-bit pictures to 8-bit RGBA, so the code
            // behind needs to know one layout only.
            png.format = PNG_FORMAT_RGBA;
            try {
                picture.rgba.resize(PNG_IMAGE_SIZE(png));
            } catch (const std::bad_alloc&) {
                // Caught here because the exception would otherwise skip the release of libpng's
                // state.
                png_image_free(&png);
                return Fail(error, "no memory for the preview");
            }
            // No png_image_free is needed after this call, since it releases the state whether it
            // succeeds or fails.
            if (!png_image_finish_read(&png, nullptr, picture.rgba.data(), 0, nullptr)) {
                picture = {};
                return Fail(error, std::string("the PNG preview cannot be read: ") + png.message);
            }
            picture.width = int(png.width);
            picture.height = int(png.height);
            return true;
        }
        case imFormat::Gif:
        case imFormat::Bmp:
        case imFormat::Jpeg:
            if (!imDecodeRgba(image, thMaxPictureSide, picture, &error)) {
                error = "the preview cannot be read: " + error;
                return false;
            }
            return true;
        default:
            return Fail(error, "the preview is not a PNG, GIF, BMP or JPEG image");
    }
}

// The longer side becomes `size` and the other keeps the proportion, rounded to the nearest pixel.
// 300 x 512 at 96 gives 56.25 for the width, so 56 x 96.
std::pair<int, int> thFitSize(int width, int height, int size) {
    if (width <= 0 || height <= 0 || size <= 0) return {0, 0};
    const auto fit = [size](int longer, int shorter) {
        const double other = double(size) / double(longer) * double(shorter) + 0.5;
        // A very thin picture would round to 0 here, and a side of 0 has no pixels to scale.
        return std::max(1, int(other));
    };
    if (width > height) return {size, fit(width, height)};
    return {fit(height, width), size};
}

namespace {

// For one axis: which source pixels each target pixel covers, and how much of
// each. Every target pixel covers `scale` source pixels (below one when the
// picture grows, where a target pixel then lies within one or two source pixels).
struct Span {
    int first = 0;
    std::vector<float> weights;
};

// Weights of one span add up to 1. Three source pixels onto two targets make a scale of 1.5:
// target 0 covers 0 to 1.5 and gets pixels 0 and 1 with 2/3 and 1/3, and target 1 gets pixels 1
// and 2 with 1/3 and 2/3.
std::vector<Span> Coverage(int source, int target) {
    std::vector<Span> spans(static_cast<std::size_t>(target));
    const double scale = double(source) / double(target);
    for (int t = 0; t < target; ++t) {
        // The upper end is held to the source, as rounding in the product could pass it.
        const double from = t * scale, to = std::min(double(source), (t + 1) * scale);
        Span& s = spans[std::size_t(t)];
        s.first = std::min(int(from), source - 1);
        // When `to` falls exactly on a pixel border, the pixel behind it is left out: 2.0 gives 1
        // as the last one. The maximum keeps at least one pixel in the span.
        const int last = std::min(source - 1, std::max(s.first, int(std::ceil(to)) - 1));
        double total = 0;
        for (int i = s.first; i <= last; ++i) {
            const double w = std::min(to, double(i + 1)) - std::max(from, double(i));
            s.weights.push_back(float(std::max(0.0, w)));
            total += std::max(0.0, w);
        }
        // If rounding leaves no covered length, the first pixel counts fully, which also avoids
        // dividing by zero.
        if (total <= 0) {
            s.weights.assign(1, 1.0f);
            continue;
        }
        for (float& w : s.weights) w = float(w / total);
    }
    return spans;
}

}  // namespace

// Scales in two passes, across and then down, so each pixel costs the sum of the two spans and not
// their product. The picture must hold width * height * 4 bytes. A side of 0 or less gives an
// empty picture.
imRgbaPicture thScale(const imRgbaPicture& picture, int width, int height) {
    imRgbaPicture out;
    if (picture.width <= 0 || picture.height <= 0 || width <= 0 || height <= 0) return out;
    const std::vector<Span> across = Coverage(picture.width, width), down = Coverage(picture.height, height);
    // Rows first: each source row becomes a row of the target's width, in
    // opacity-weighted (premultiplied) channels.
    std::vector<float> rows(std::size_t(picture.height) * std::size_t(width) * 4);
    // The buffer keeps every source row at the target width, 16 bytes per pixel: 4096 rows at
    // width 256 take 16 MiB.
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* src = picture.rgba.data() + std::size_t(y) * std::size_t(picture.width) * 4;
        float* dst = rows.data() + std::size_t(y) * std::size_t(width) * 4;
        for (int x = 0; x < width; ++x) {
            const Span& s = across[std::size_t(x)];
            float r = 0, g = 0, b = 0, a = 0;
            const std::uint8_t* p = src + std::size_t(s.first) * 4;
            for (float w : s.weights) {
                // Weighting by opacity keeps the colour of transparent pixels from bleeding into
                // the result.
                const float wa = w * p[3];
                r += wa * p[0];
                g += wa * p[1];
                b += wa * p[2];
                a += wa;
                p += 4;
            }
            dst[0] = r, dst[1] = g, dst[2] = b, dst[3] = a;
            dst += 4;
        }
    }
    out.width = width;
    out.height = height;
    out.rgba.resize(std::size_t(width) * std::size_t(height) * 4);
    std::vector<float> acc(std::size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        const Span& s = down[std::size_t(y)];
        // The accumulator is shared by all target rows, so it has to start from zero for each.
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (std::size_t k = 0; k < s.weights.size(); ++k) {
            const float w = s.weights[k];
            // Weight k belongs to source row first + k, in the order Coverage stored them.
            const float* src = rows.data() + std::size_t(s.first + int(k)) * std::size_t(width) * 4;
            for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += w * src[i];
        }
        std::uint8_t* dst = out.rgba.data() + std::size_t(y) * std::size_t(width) * 4;
        for (int x = 0; x < width; ++x, dst += 4) {
            const float* c = acc.data() + std::size_t(x) * 4;
            const float alpha = c[3];
            // Nothing visible was covered, and dividing by this opacity would be a division by
            // zero.
            if (alpha <= 0.0f) {
                dst[0] = dst[1] = dst[2] = dst[3] = 0;
                continue;
            }
            // Dividing by the opacity undoes the weighting. Red 200 at opacity 255 and red 100 at
            // 85, half each, sum to 25500 + 4250 = 29750. Over an opacity of 170 that gives 175.
            for (int i = 0; i < 3; ++i) dst[i] = std::uint8_t(std::clamp(c[i] / alpha + 0.5f, 0.0f, 255.0f));
            dst[3] = std::uint8_t(std::clamp(alpha + 0.5f, 0.0f, 255.0f));
        }
    }
    return out;
}

// Lays the picture over white. The added 127 rounds the division to the nearest whole number:
// black at opacity 51 gives (255 * 204 + 127) / 255 = 204.
void thMakeOpaque(imRgbaPicture& picture) {
    for (std::size_t i = 0; i + 3 < picture.rgba.size(); i += 4) {
        const unsigned a = picture.rgba[i + 3];
        for (int c = 0; c < 3; ++c)
            picture.rgba[i + c] = std::uint8_t((picture.rgba[i + c] * a + 255u * (255u - a) + 127u) / 255u);
        picture.rgba[i + 3] = 255;
    }
}

bool thEncodePng(const imRgbaPicture& picture, std::vector<std::uint8_t>& png, std::string& error) {
    png.clear();
    if (picture.width <= 0 || picture.height <= 0) return Fail(error, "nothing to write");
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // Without a buffer libpng only reports the size needed, and the second call writes into a
    // vector of that size.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.rgba.data(), 0, nullptr))
        return Fail(error, std::string("the PNG cannot be made: ") + image.message);
    png.resize(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, picture.rgba.data(), 0, nullptr)) {
        // Leaves no half-written PNG behind for the caller.
        png.clear();
        return Fail(error, std::string("the PNG cannot be made: ") + image.message);
    }
    // The second call sets `size` to the bytes really written, so the vector is cut to match.
    png.resize(size);
    return true;
}

namespace {

bool ThumbnailOfImage(const std::vector<std::uint8_t>& image, int size, bool opaque, std::vector<std::uint8_t>& png,
                      std::string& error) {
    imRgbaPicture picture;
    if (!thDecodePicture(image, picture, error)) return false;
    const auto [width, height] = thFitSize(picture.width, picture.height, size);
    imRgbaPicture thumbnail = thScale(picture, width, height);
    if (thumbnail.rgba.empty()) return Fail(error, "the preview has no pixels");
    // Done after scaling, so that only the pixels of the thumbnail are blended.
    if (opaque) thMakeOpaque(thumbnail);
    return thEncodePng(thumbnail, png, error);
}

bool CheckSize(int size, std::string& error) {
    if (size > 0 && size <= thMaxThumbnailSize) return true;
    return Fail(error, "the size must be between 1 and 4096 pixels");
}

}  // namespace

bool thMakeThumbnail(std::span<const std::uint8_t> file, int size, bool opaque, std::vector<std::uint8_t>& png,
                     std::string& error) {
    png.clear();
    std::vector<std::uint8_t> image;
    // The size is checked first, so a bad one costs no reading. When a step fails, the ones after
    // it do not run and png stays empty.
    return CheckSize(size, error) && thReadPreview(file, image, error) &&
           ThumbnailOfImage(image, size, opaque, png, error);
}

bool thMakeThumbnailOfFile(const std::string& path, int size, bool opaque, std::vector<std::uint8_t>& png,
                           std::string& error) {
    png.clear();
    std::vector<std::uint8_t> image;
    return CheckSize(size, error) && thReadPreview(path, image, error) &&
           ThumbnailOfImage(image, size, opaque, png, error);
}

// An empty result means refusal, as a path that is accepted has at least one character.
std::string thPathFromArgument(const std::string& argument, std::string& error) {
    if (argument.empty()) return Fail(error, "no input file"), std::string();
    if (argument.compare(0, 5, "file:") != 0) {
        // A relative name or an absolute path; a URI of another scheme is no path.
        const std::size_t colon = argument.find(':'), slash = argument.find('/');
        if (colon != std::string::npos && (slash == std::string::npos || colon < slash) &&
            argument.compare(colon, 3, "://") == 0)
            return Fail(error, "only local files can be read"), std::string();
        return argument;
    }
    std::string rest = argument.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
        const std::size_t end = rest.find('/', 2);
        const std::string host = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
        if (!host.empty() && host != "localhost") return Fail(error, "only local files can be read"), std::string();
        rest = end == std::string::npos ? std::string() : rest.substr(end);
    }
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        const auto hex = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const int hi = i + 2 < rest.size() ? hex(rest[i + 1]) : -1, lo = i + 2 < rest.size() ? hex(rest[i + 2]) : -1;
        // A cut-off escape, a character that is no hex digit and %00 all end here. An embedded NUL
        // would end the path early in any call that takes a C string.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
            return Fail(error, "the file URI holds a bad escape"), std::string();
        path += char(hi * 16 + lo);
        // Skips the two digits, so decoded text is not decoded again: "%2541" gives "%41".
        i += 2;
    }
    // Tested after decoding, so it judges the path that will be opened. "file:name" is refused as
    // relative.
    if (path.empty() || path[0] != '/') return Fail(error, "the file URI names no absolute path"), std::string();
    return path;
}
