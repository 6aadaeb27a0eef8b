// Off-screen renderings of the design view and files dropped on it.
#include "vcDesignView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../../document/tests/dcDocumentTestSupport.h"
#include "imImage.h"
#include "mcMaterialBlock.h"
#include "tpTestSupport.h"
#include "vcFileDrop.h"
#include "vcViewWindow.h"

namespace unity_vcPreviewAndDropTest {

namespace {

// Renders the design view into off-screen images and drops files on a document, checking what
// comes back and what must stay untouched. The rendering tests set the application's shared
// material first, attach a document to a view, note the view's scale and origin, render, and
// compare afterwards. The drop tests check the list of names on its own, then send real temporary
// files through the whole drop and read the messages it raised. Sizes outside the limits and drops
// that cannot be used must be turned away without a trace.
class PreviewAndDropTest : public dcTest::DocumentTest {
protected:
    // Writes to the application-wide block, so it has to run before the view fits or renders the
    // material. The box starts at the origin; only width and height matter to these flat pictures.
    static void SetMaterial(double w, double h) {
        GetAppMaterialBlock().Box = geBox3(gePoint3(0, 0, 0), gePoint3(w, h, 10));
    }
};

}  // namespace

// The longer side gets the asked size and the other follows the proportions, rounded: 400 x 100 at
// 512 gives 512 x 128, and at 10 gives 2.5, hence 3. A size below 10, or a short side that rounds
// to 0 as 0.0001 / 400 * 512 does, makes both numbers 0.
TEST(DesignViewPreview, PreviewSizeTable) {
    struct Case {
        double w, h;
        int size, width, height;
    } cases[] = {
        {400, 100, 512, 512, 128}, {100, 400, 512, 128, 512}, {7, 7, 512, 512, 512},
        {400, 100, 9, 0, 0},       {400, 0.0001, 512, 0, 0},  {400, 100, 10, 10, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        SCOPED_TRACE(c.size);
        const vcPixelSize s = vcDesignView::PreviewSize(geBox2({0, 0}, {c.w, c.h}), c.size);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
    }
}

TEST_F(PreviewAndDropTest, APreviewLeavesTheViewAsItWas) {
    SetMaterial(400, 100);
    CorvaneCadDoc doc;
    vcRecordingWindow window;
    vcDesignView view(&window);
    view.SetDocument(&doc);
    view.OnSize(300, 200, true);
    // Moves the view away from its fitted state, so a preview that reset the scale or origin
    // instead of putting them back would be noticed below.
    view.ZoomAt(17, 33, 3);
    const double scale = view.GetScale();
    const gePoint2 origin = view.GetOrigin();
    std::unique_ptr<imImage> image = view.CreatePreviewImage(512);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 512);
    EXPECT_EQ(image->GetHeight(), 128);
    EXPECT_EQ(image->GetColour(256, 64), (imColour{255, 255, 255, 0}));  // white material, no background
    EXPECT_EQ(view.GetScale(), scale);
    EXPECT_EQ(view.GetOrigin().x, origin.x);
    EXPECT_EQ(view.GetClientWidth(), 300);
    EXPECT_TRUE(view.showBackground && view.showOriginAxes && !view.showMaterialOutline);
    // The same lower limit as in the size table: 0 x 0 there means no image here.
    EXPECT_EQ(view.CreatePreviewImage(9), nullptr);
    view.SetDocument(nullptr);
}

// The smallest box holding every black pixel: the material outline, as
// {left, top, right, bottom} inclusive; all -1 when there is none.
vcPixelRect BlackBox(const vcBitmap& b) {
    vcPixelRect r{-1, -1, -1, -1};
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            // The cast comes before the multiplication, so the row offset is computed in size_t
            // and not in int.
            if (b.pixels[static_cast<std::size_t>(y) * b.width + x] != vcRasterColour(0)) continue;
            // The first black pixel has to seed all four sides; otherwise std::min would keep the
            // -1 of the empty box as left and top.
            if (r.left < 0) r = {x, y, x, y};
            r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x), std::max(r.bottom, y)};
        }
    return r;
}

TEST_F(PreviewAndDropTest, PrintImagesHaveTheAskedSizeAndShowTheViewsBoxOrTheMaterial) {
    SetMaterial(100, 50);
    CorvaneCadDoc doc;
    vcRecordingWindow window;
    vcDesignView view(&window);
    view.SetDocument(&doc);
    // Nothing shown yet: the material, fitted into 220 x 120 with 5 %: scale
    // 220 / 105, origin (-2.5, -3.636), so x 0 -> 5, x 100 -> 215, y 50 -> row 7,
    // y 0 -> row 111.
    std::unique_ptr<vcBitmap> unsized = view.CreatePrintImage(220, 120, true, false);
    ASSERT_NE(unsized, nullptr);
    EXPECT_EQ(BlackBox(*unsized), (vcPixelRect{5, 7, 215, 111}));

    view.OnSize(300, 200, true);
    // The box ends at x 50 while the material reaches x 100, so the view's own picture and the
    // whole material give different outlines. The last argument of CreatePrintImage picks between
    // them: true for the material, false for what the view shows.
    view.ZoomToBox(geBox2({-10, -10}, {50, 60}), 0.0);
    const double scale = view.GetScale();
    const gePoint2 origin = view.GetOrigin();
    std::unique_ptr<vcBitmap> material = view.CreatePrintImage(220, 120, true, true);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->width, 220);
    EXPECT_EQ(material->height, 120);
    EXPECT_EQ(material->pixels.size(), 220u * 120u);
    // The same box as before the view had a size: the material picture does not depend on the
    // zoom.
    EXPECT_EQ(BlackBox(*material), (vcPixelRect{5, 7, 215, 111}));
    // What the view shows: the material's left part, its right side beyond the page.
    std::unique_ptr<vcBitmap> shown = view.CreatePrintImage(220, 120, true, false);
    ASSERT_NE(shown, nullptr);
    const vcPixelRect b = BlackBox(*shown);
    // The left edge at x 0 lies inside the page. The edge at x 100 does not, so the outline's
    // horizontal lines run on to the last column, 219.
    EXPECT_GT(b.left, 0);
    EXPECT_EQ(b.right, 219);
    // No outline asked: white only, nothing of the view's background or axes.
    std::unique_ptr<vcBitmap> plain = view.CreatePrintImage(220, 120, false, false);
    ASSERT_NE(plain, nullptr);
    // The count equals the number of pixels, so a single pixel of another colour fails the test.
    EXPECT_EQ(std::count(plain->pixels.begin(), plain->pixels.end(), vcRasterColour(vcDesignView::kMaterialColour)),
              220 * 120);

    EXPECT_EQ(view.GetScale(), scale);
    EXPECT_EQ(view.GetOrigin().x, origin.x);
    EXPECT_EQ(view.GetClientWidth(), 300);
    EXPECT_EQ(view.GetClientHeight(), 200);
    EXPECT_TRUE(view.showBackground && view.showOriginAxes && !view.showMaterialOutline);

    // Each side is checked by itself: one value below 10, one above the maximum or a negative one
    // is enough to refuse the image, however good the other side is.
    const struct { int w, h; } refused[] = {{9, 120}, {220, 9}, {vcDesignView::kMaxImageSide + 1, 10}, {-5, 50}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.w);
        EXPECT_EQ(view.CreatePrintImage(r.w, r.h, true, false), nullptr);
    }
    EXPECT_NE(view.CreatePrintImage(10, 10, true, false), nullptr);
    view.SetDocument(nullptr);
    // Without a document there is nothing to render, even at a size that was accepted above.
    EXPECT_EQ(view.CreatePrintImage(220, 120, true, false), nullptr);
}

// A drop counts only when it holds exactly one name and that name is not empty; two files are
// refused even if each could be opened alone.
TEST(DesignViewDrop, WhichDropsAreTaken) {
    std::string name;
    EXPECT_FALSE(vcGetDroppedFileName({"/a/b.q3m", "/a/c.q3m"}, name));
    EXPECT_FALSE(vcGetDroppedFileName({""}, name));
    EXPECT_FALSE(vcGetDroppedFileName({}, name));
    // Names used to be cut at 260 characters.
    const std::string deep = "/tmp/" + std::string(300, 'd') + "/model.KTP3D";
    ASSERT_TRUE(vcGetDroppedFileName({deep}, name));
    EXPECT_EQ(name, deep);
    // The extension is compared without regard to case, and only the last one counts: x.q3m.txt is
    // refused, and so are a bare q3m without a dot and the shortened .ktp.
    for (const char* ok : {"x.Q3M", "x.q3m", "/p/x.Ktp3d", "x.3dclip"}) EXPECT_TRUE(vcIsAcceptedDropFile(ok)) << ok;
    for (const char* no : {"x.txt", "x.q3m.txt", "q3m", "x.ktp"}) EXPECT_FALSE(vcIsAcceptedDropFile(no)) << no;
}

TEST_F(PreviewAndDropTest, ABadDropChangesNothingAndAFailedImportSaysWhere) {
    SetMaterial(100, 100);
    CorvaneCadDoc doc;
    // A folder of our own beside a temporary file.
    const std::filesystem::path stub = tp::testing::WriteTempFile("", ".stub");
    // The temporary file only lends its unique name; it is removed and a directory with that name
    // plus .dir takes its place.
    const std::filesystem::path dir = stub.string() + ".dir";
    std::filesystem::remove(stub);
    std::filesystem::create_directory(dir);
    const std::filesystem::path folder = dir / "folder.ktp3d";
    std::filesystem::create_directory(folder);
    // The folder's name ends in an accepted extension, so the name alone must not decide. A folder
    // and a missing file are both refused silently, with no message and no change to the document.
    EXPECT_FALSE(vcDropFile(doc, folder.string(), {1, 1}));
    EXPECT_FALSE(vcDropFile(doc, (dir / "missing.ktp3d").string(), {1, 1}));
    EXPECT_TRUE(appShell.MessageTexts().empty());
    EXPECT_FALSE(doc.IsModified());

    const std::filesystem::path junk = dir / "junk.ktp3d";
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // drop reads it.
    std::ofstream(junk) << "not a design";
    EXPECT_FALSE(vcDropFile(doc, junk.string(), {1, 1}));
    const std::vector<std::string> texts = appShell.MessageTexts();
    // Unlike the silent refusals above, a file that exists but cannot be imported raises a
    // message, and the last one must contain its full path.
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts.back().find(junk.string()), std::string::npos);
    EXPECT_FALSE(doc.IsModified());

    const std::filesystem::path model = dir / "model.Q3M";
    std::ofstream(model) << "x";
    EXPECT_TRUE(vcDropFile(doc, model.string(), {1, 1}));  // done whatever the reader answers
    std::filesystem::remove_all(dir);
}

}  // namespace unity_vcPreviewAndDropTest
