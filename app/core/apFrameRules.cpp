/*
 * Turns plain numbers, flags and strings into status texts, titles, grey pixels, command tables
 * and rectangles, which the caller then applies. The functions keep no state between calls: their
 * statics are constant tables and strings built on first use. Some build on others: the selection
 * text shortens its layer name first, a maximised title takes in the child frame's text, and the
 * model-size layout scales its unit by the screen's dpi. A model-size line expects a label that
 * apPadAxisLabels has already padded.
 */
#include "apFrameRules.h"

#include "rsCountText.h"
#include "utFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

int ScaleByDpi(int value, int dpi) {
    // Like the system's multiply-divide: the exact quotient rounded half away from zero.
    const long long product = static_cast<long long>(value) * dpi;
    // Half the divisor, with the product's sign because integer division truncates toward zero. 10
    // at 120 dpi is 1200, plus 48 gives 1248, and 1248 / 96 = 13 for the exact 12.5; -10 gives
    // -13. The 64-bit product cannot overflow for two ints.
    const long long half = product >= 0 ? 48 : -48;
    return static_cast<int>((product + half) / 96);
}

std::string apCursorPaneText(bool show, double x, double y, double z, bool withZ) {
    if (!show) return " ";
    return withZ ? utFormatC("X:%8.4f Y:%8.4f Z:%8.4f ", x, y, z) : utFormatC("X:%8.4f Y:%8.4f ", x, y);
}

std::string apShortenLayerName(const std::string& name) {
    if (name.size() <= kLayerNameShown) return name;
    // The dots count toward the limit: a 25-character name keeps 21 characters plus "...", 24 in
    // all.
    return name.substr(0, kLayerNameShown - 3) + "...";
}

std::string apSelectionSizeText(const apSelectionSize& size, bool inMM) {
    if (size.count <= 0 || !size.boxValid) return std::string();
    // Tested before the layer, so one oversized object reads as invalid even when its layer is not
    // found.
    if (size.width >= kInvalidSelectionSize || size.height >= kInvalidSelectionSize) return "* INVALID SIZE *";
    if (size.count == 1) {
        if (!size.layerFound) return std::string();
        const std::string layer = apShortenLayerName(size.layerName);
        return inMM ? utFormatC("W:%.3f   H:%.3f  L:%s ", size.width, size.height, layer.c_str())
                    : utFormatC("W:%.4f   H:%.4f  L:%s ", size.width, size.height, layer.c_str());
    }
    const std::string count = rsCountText(size.count);
    return inMM ? utFormatC("W:%.3f   H:%.3f  S:%s ", size.width, size.height, count.c_str())
                : utFormatC("W:%.4f   H:%.4f  S:%s ", size.width, size.height, count.c_str());
}

int apReadToolboxTabWidth(const std::string& text, int current, bool* markerFound) {
    static const std::string kMarker = "TOOLBOX_TAB_WIDTH=";
    const std::size_t at = text.find(kMarker);
    if (markerFound) *markerFound = at != std::string::npos;
    if (at == std::string::npos) return current;
    // The number is read from the marker's length counted from the start of the
    // text (where a translation is expected to keep the marker), like atoi.
    if (text.size() <= kMarker.size()) return current;
    // atoi gives 0 when no digits follow, which a positive current width rejects. Both bounds are
    // exclusive: with a current width of 245, 300 is taken, while 245 and 500 leave it at 245.
    const int width = std::atoi(text.c_str() + kMarker.size());
    return width > current && width < kToolboxWidthLimit ? width : current;
}

int apGreyLevel(int red, int green, int blue) {
    const double luminance = (0.587 * green + 0.299 * red + 0.114 * blue) / 255.0;
    // The power below 1 lightens the middle tones: 128 in all three channels is about 0.502,
    // raised to about 0.538, and comes out as 137. Black stays 0.
    return static_cast<int>(255.0 * std::pow(luminance, 0.9));
}

void apGreyPixels(std::vector<std::uint32_t>& pixels, std::uint32_t transparent) {
    for (std::uint32_t& p : pixels) {
        // All 32 bits are compared, alpha included, so the same colour with another alpha is still
        // greyed. The key is passed by value, so it stays fixed even when it was taken from a
        // pixel of this vector.
        if (p == transparent) continue;
        const auto grey = static_cast<std::uint32_t>(apGreyLevel((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
        p = (p & 0xFF000000u) | (grey << 16) | (grey << 8) | grey;
    }
}

bool apIsHiddenCommand(int command) {
    static const int kHidden[] = {881,   33211, 33175, 33179, 33182, 33218, 33196, 33197, 33265, 33341, 33355, 33332,
                                  33340, 33227, 33228, 33237, 33229, 33246, 33247, 33188, 33166, 33168, 33171};
    return std::find(std::begin(kHidden), std::end(kHidden), command) != std::end(kHidden);
}

std::string apReplaceProductName(const std::string& caption, const std::string& productName) {
    static const std::string kBuiltIn = "Tapercut Pro";
    std::string out;
    std::size_t from = 0;
    // Searching resumes behind the match in the original caption, not in the output, so a product
    // name that itself contains the built-in name is not replaced again and the loop ends.
    for (std::size_t at; (at = caption.find(kBuiltIn, from)) != std::string::npos; from = at + kBuiltIn.size())
        out += caption.substr(from, at - from) + productName;
    return out + caption.substr(from);
}

const std::vector<apPageEntry>& apDrawingPages() {
    // Several rows share a group, as with 133, and some share a bitmap too, so neither number
    // identifies a row; its position does.
    static const std::vector<apPageEntry> kPages = {
        {128, 130, 161, {57600, 57601, 57603, 32849, 33125}},
        {128, 130, 161, {0, 32937, 57635, 57634, 57637, 57643, 57644}},
        {140, 131, 159, {32795, 32798, 32800, 32958, 57652, 57651}},
        {202, 131, 201, {32915}},
        {156, 132, 160, {32787, 32829, 32827, 32826, 32830, 32848, 32828, 33155, 32831, 33055}},
        {226, 132, 225, {33058}},
        {156, 132, 160, {33077}},
        {156, 132, 160, {33134, 33130, 33126}},
        {226, 133, 225, {32923, 32924, 33142}},
        {156, 133, 160, {33078, 33370, 33127, 33265}},
        {226, 133, 225, {32925, 32926, 32927, 32928}},
        {156, 133, 160, {33133, 33144, 33172}},
        {177, 133, 175, {32867, 32861, 32862, 32863}},
        {156, 133, 160, {33161, 33221}},
        {226, 133, 225, {33252}},
        {156, 133, 160, {32994}},
        {350, 133, 349, {33091, 33092, 33093}},
        {261, 375, 229, {32948, 33101, 33102, 0, 32949, 32950, 32945, 32946, 32947, 32953, 32954}},
    };
    return kPages;
}

const std::vector<apImageEntry>& apDrawingImages() {
    // Keep this apart from the toolpath table: bitmap 211 has image 208 here but 205 there. The
    // rows are not sorted by bitmap, so a binary search would miss entries.
    static const std::vector<apImageEntry> kImages = {
        {166, 236}, {183, 166}, {211, 208}, {234, 230}, {235, 229}, {236, 232}, {237, 233}, {247, 234}, {246, 32829},
        {250, 249}, {344, 279}, {347, 344}, {377, 347}, {378, 348}, {426, 424}, {447, 426}, {458, 457}, {461, 458},
        {478, 478}, {479, 479}, {482, 480}, {908, 894}, {567, 561}, {593, 543}, {608, 607}, {655, 623},
    };
    return kImages;
}

const std::vector<apPageEntry>& apToolpathPages() {
    static const std::vector<apPageEntry> kPages = {
        {202, 135, 201, {32904, 32896, 33029, 33067, 33137, 0, 32894, 33243, 33059, 33241, 33239, 0,
                         32900, 33064, 32898, 33129, 0,     33031, 33361, 33359, 33360, 33354, 0, 32913,
                         32957, 32902}},
        {242, 135, 241, {32974}},
    };
    return kPages;
}

const std::vector<apImageEntry>& apToolpathImages() {
    static const std::vector<apImageEntry> kImages = {
        {206, 250}, {212, 185}, {211, 205}, {220, 207}, {232, 231}, {329, 274}, {330, 276},
        {331, 277}, {333, 278}, {332, 275}, {455, 427}, {533, 531}, {539, 530}, {569, 562},
        {577, 577}, {579, 579}, {578, 578}, {582, 564}, {583, 565}, {655, 623},
    };
    return kImages;
}

const std::vector<apPageEntry>& apStartupPages() {
    // The recent-files row has an empty command list, so code that walks the rows must accept a
    // page without commands.
    static const std::vector<apPageEntry> kPages = {
        {128, 153, 161, {57600, 57601}},
        {221, kRecentFilesGroup, 161, {}},
    };
    return kPages;
}

std::string apRecentFileCaption(const std::string& path) {
    // Either separator counts, whichever comes last. A path without one is returned whole; a path
    // ending in one gives an empty caption.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

apModelSizeLayout apLayoutModelSize(bool blocked, bool blockDefined, int panelBottom, int infoHeight, int dpi) {
    apModelSizeLayout layout;
    if (blocked || !blockDefined) return layout;
    const int u = ScaleByDpi(10, dpi);
    // The needed height grows with the unit above 96 dpi: at 144 dpi u is 15, so 400 becomes 600.
    // At lower resolutions it is not reduced.
    const int minimumRoom = u > 10 ? infoHeight * u / 10 : infoHeight;
    const int top = panelBottom - 9 * u;
    // Without room above the block the layout goes back with draw still false, and its other
    // fields are only defaults.
    if (top < minimumRoom) return layout;
    layout.draw = true;
    layout.unit = u;
    layout.titleX = u;
    layout.titleY = top;
    layout.lineX = 2 * u;
    // The lines sit 7, 5 and 3 units above the bottom, below the title at 9. With a bottom of 600
    // and u = 10, the title is at 510 and the lines at 530, 550 and 570.
    for (int i = 0; i < 3; ++i) layout.lineY[i] = panelBottom - (7 - 2 * i) * u;
    return layout;
}

std::vector<std::string> apPadAxisLabels(const std::vector<std::string>& labels) {
    std::size_t longest = 0;
    for (const std::string& l : labels) longest = std::max(longest, l.size());
    std::vector<std::string> padded;
    // The extra one leaves a blank even after the longest label: lengths 5, 6 and 4 all become 7.
    for (const std::string& l : labels) padded.push_back(l + std::string(longest + 1 - l.size(), ' '));
    return padded;
}

std::string apModelSizeLine(const std::string& paddedLabel, char axis, double value, bool inMM,
                            const std::string& unitsText) {
    return paddedLabel + "(" + axis + "): " + FormatDouble(value, 3, inMM ? 3 : 4, 1) + " " + unitsText;
}

int apLimitSplitterDrag(int y, int clientHeight) {
    const int lowest = clientHeight - kSplitterMinimumPane;
    // Below a height of 350 both minimums cannot hold, and std::clamp must not get a lower bound
    // above its upper one. The bar then goes to the middle: 300 gives 150.
    if (lowest < kSplitterMinimumPane) return std::max(0, clientHeight / 2);
    return std::clamp(y, kSplitterMinimumPane, lowest);
}

std::string apChildFrameText(bool hasDocument, const std::string& documentTitle, const std::string& frameTitle) {
    if (!hasDocument) return frameTitle;
    return frameTitle.empty() ? documentTitle : documentTitle + " - " + frameTitle;
}

std::string apMainFrameTitle(const std::string& productName, bool hasActiveChild, bool childMaximised,
                             bool hasDocument, const std::string& documentTitle, const std::string& childTitle) {
    if (!hasActiveChild) return productName;
    if (childMaximised) {
        // Windows' MDI frame adds a maximised child's window text in brackets;
        // Qt's view area adds nothing, so the frame does it here.
        const std::string text = apChildFrameText(hasDocument, documentTitle, childTitle);
        return text.empty() ? productName : productName + " - [" + text + "]";
    }
    if (hasDocument) return productName + " - " + documentTitle;
    return childTitle.empty() ? productName : productName + " - " + childTitle;
}

apRect apChildFrameInitialRect(bool hasMainWindow, int mainWidth, int mainHeight) {
    if (!hasMainWindow) return {0, 0, 4000, 4000};
    return {0, 0, mainWidth + 20, mainHeight + 20};
}

apChildResize apChildResizeAction(bool frameShown, bool hasActiveChild, bool activeMaximised, int oldWidth,
                                  int oldHeight, int newWidth, int newHeight) {
    if (!frameShown || !hasActiveChild) return apChildResize::Nothing;
    // The old sizes are divisors when frames are placed in proportion, so an empty old area has to
    // stop here.
    if (newWidth <= 100 || newHeight <= 100 || oldWidth <= 0 || oldHeight <= 0) return apChildResize::Nothing;
    return activeMaximised ? apChildResize::PostOnly : apChildResize::PlaceAndPost;
}

namespace {

int ProportionalEdge(int edge, int oldSize, int newSize) {
    // A frame beyond the old area is pulled back in; one partly off its left or
    // top edge keeps its overhang in proportion.
    const double share = std::min(static_cast<double>(edge) / oldSize, 1.0);
    // Edge 100 of 400 carried to 600 is 0.25 * 600 = 150; edge 500 of 400 is capped at a share of
    // 1 and lands on 600.
    return static_cast<int>(share * newSize + 0.5);
}

}  // namespace

apRect apProportionalRect(const apRect& rect, int oldWidth, int oldHeight, int newWidth, int newHeight) {
    if (oldWidth <= 0 || oldHeight <= 0) return rect;
    return {ProportionalEdge(rect.left, oldWidth, newWidth), ProportionalEdge(rect.top, oldHeight, newHeight),
            ProportionalEdge(rect.right, oldWidth, newWidth), ProportionalEdge(rect.bottom, oldHeight, newHeight)};
}

int apButtonRowShift(int rowTop, int rowBottom, int visibleTop, int visibleBottom) {
    if (rowBottom <= visibleBottom) return 0;
    // The most negative shift allowed, which puts the row's top at the visible top, or at 0 if
    // that lies above the form.
    const int highest = std::max(visibleTop, 0) - rowTop;
    // Both candidates are upward shifts, and the smaller move wins. Row 500 to 530 with 100 to 400
    // visible moves by -130; with only 380 to 400 visible it stops at -120, its top at 380. The
    // outer min keeps a row that already starts above the visible top from moving down.
    return std::min(0, std::max(visibleBottom - rowBottom, highest));
}
