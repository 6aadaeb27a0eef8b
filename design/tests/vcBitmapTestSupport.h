#pragma once
// Helpers shared by the bitmap and component-preview tests: a recording view that
// also records images, a document whose select tool state the test sets, and
// small images.
#include <memory>
#include <vector>

#include "imImage.h"
#include "vcDesignDocument.h"
#include "vcRecordingView.h"
#include "vcSelectionList.h"

namespace vcTest {

class ImageView : public vcRecordingView {
public:
    struct Drawn {
        int width = 0, height = 0;  // of the image drawn
        vcPixelRect rect;
        imPalette palette{};
    };
    std::vector<Drawn> images;
    vcDesignDocument* document = nullptr;

    void DrawImage(const imImage& image, const vcPixelRect& rect) override {
        events.push_back("Image");
        images.push_back({image.GetWidth(), image.GetHeight(), rect, image.Palette()});
    }
    vcDesignDocument* GetDocument() const override { return document; }
};

class BitmapDocument : public vcDesignDocument {
public:
    vcSelectionList selection;
    bool selectToolActive = false;
    bool closing = false;
    vcComponentHost* host = nullptr;
    vcSelectionList* GetSelection() override { return &selection; }
    bool IsSelectToolActive(int) const override { return selectToolActive; }
    bool IsClosing() const override { return closing; }
    vcComponentHost* GetComponentHost() override { return host; }
};

// Makes the document current for the life of the scope.
struct CurrentDocument {
    explicit CurrentDocument(vcDesignDocument* d) { vcDesignDocument::SetCurrent(d); }
    ~CurrentDocument() { vcDesignDocument::ResetCurrent(); }
};

// A width x height palette image with index (x + 3y) % 4 and four colours:
// black, the (B 200, G 10, R 240) colour, white and blue.
inline std::unique_ptr<imImage> FourColourImage(int width, int height) {
    auto img = imImage::Create(width, height, imImage::Kind::Indexed);
    img->Palette()[0] = {0, 0, 0, 0};
    img->Palette()[1] = {200, 10, 240, 0};
    img->Palette()[2] = {255, 255, 255, 0};
    img->Palette()[3] = {255, 0, 0, 0};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) img->SetIndex(x, y, static_cast<std::uint8_t>((x + 3 * y) % 4));
    return img;
}

}  // namespace vcTest
