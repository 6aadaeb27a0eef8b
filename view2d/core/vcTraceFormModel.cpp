/*
 * Turns the selected bitmap, or the image of a selected toolpath outline, into vector contours,
 * and keeps the settings and control states for it. A settled selection loads that bitmap's stored
 * settings; setting changes run UpdateControlStates, which repaints the bitmap's palette as a
 * preview and writes the settings into the bitmap. Trace builds a doubled index image, has one
 * index in it traced, maps the contours to world coordinates and adds them to the document. Colour
 * tracing relies on the colour list and palette copy left by the last UpdateColourPreview. Corner
 * limit and pixel tolerance live in the engine, the other settings in gSettings.
 */
#include "vcTraceFormModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "CorvaneCadDoc.h"
#include "apDocumentCommands.h"
#include "geMatrix.h"
#include "imgBoundaryTracer.h"
#include "imgIndexedImage.h"
#include "imgTraceFit.h"
#include "rsStringTable.h"
#include "utMessageBox.h"
#include "utProfile.h"
#include "utProgressBar.h"
#include "utWorkingFlag.h"
#include "vcCadBitmap.h"
#include "vcCadContour.h"
#include "vcCadToolpathOutline.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourTransform.h"

namespace {

constexpr const char* kSection = "uiFitVectorsForm";
constexpr const char* kToolName = "vcBitmapSelectTool";
constexpr int kBitmapSelectMode = 0;
// The area handed to the tracer is the slider's whole number less this, so a
// region of exactly the chosen size is kept.
constexpr double kAreaSlack = 0.9;
// Percent of the threshold slider.
constexpr int kMinThresholdPercent = 1, kMaxThresholdPercent = 99;

// Shared state outside the object: const methods such as SaveProfile and the image builders read
// it, and a change made through one model shows in any other.
vcTraceSettings gSettings;

// The weights add up to 1024, so a grey of value v gives v and white gives exactly 255. The
// integer division truncates: pure green is 255 * 601 / 1024 = 149.
int Luminance(const imColour& c) { return (c.red * 306 + c.green * 601 + c.blue * 117) / 1024; }

// The reserved byte is left out, so two entries that differ just there count as one colour.
bool SameRgb(const imColour& a, const imColour& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// A stored number within bounds; one that is not finite keeps `current`.
double Bounded(double value, double current, double lo, double hi) {
    // The finite test must come first: std::clamp would hand a NaN straight through. An infinity
    // is also replaced by `current` instead of being pulled to a bound.
    return std::isfinite(value) ? std::clamp(value, lo, hi) : current;
}

// The value's type must match the format, as snprintf cannot check it. Text beyond 31 characters
// is cut, still terminated.
std::string Format(const char* format, auto value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

// ---- life ----------------------------------------------------------------------------------------

vcTraceFormModel::vcTraceFormModel() : vcDrawingFormModel(kToolName, kSection) {
    // The engine's own settings are loaded even when no document is open; the tool and the watch
    // on the selection need one.
    LoadTraceBitmapSettings();
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen()) {
        doc->SetActiveTool(kToolName);
        Attach(doc->GetSelection());
    }
    LoadProfile();
}

// Detach comes before the selection is cleared, so that clearing it does not call back into a
// model that is being destroyed. The settings are saved last and do not depend on a document still
// being open.
vcTraceFormModel::~vcTraceFormModel() {
    SaveTraceBitmapSettings();
    Detach();
    ForgetBitmap();
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen()) {
        doc->ActivateSelectTool(0, false);
        if (!doc->GetSelection()->IsEmpty()) {
            doc->ClearSelection();
            doc->Refresh2DView(true);
        }
    }
    SaveProfile();
}

vcTraceSettings& vcTraceFormModel::Settings() { return gSettings; }

// Leaves the corner limit and pixel tolerance alone, since the engine holds those and not
// gSettings.
void vcTraceFormModel::ResetProcessValues() { gSettings = vcTraceSettings{}; }

// ---- sliders ---------------------------------------------------------------------------------------

int vcTraceFormModel::ModeSliderMin() const {
    return gSettings.useColours ? vcTraceSettings::kMinColours : kMinThresholdPercent;
}

int vcTraceFormModel::ModeSliderMax() const {
    return gSettings.useColours ? vcTraceSettings::kMaxColours : kMaxThresholdPercent;
}

// One slider serves both modes, so its position is a count of colours or a percentage depending on
// useColours, and must be read together with ModeSliderMin and ModeSliderMax.
int vcTraceFormModel::ModeSliderPosition() const {
    return gSettings.useColours ? gSettings.numColours : static_cast<int>(gSettings.threshold * 100.0);
}

std::string vcTraceFormModel::ModeSliderText() const {
    return gSettings.useColours ? Format("%d", gSettings.numColours) : Format("%1.2f", gSettings.threshold);
}

// Changes the value of the current mode and leaves the other one as it was. In threshold mode
// position 30 becomes 0.30 and position 0 is raised to 0.01. UpdateControlStates then redraws the
// preview and stores the value in the bitmap.
void vcTraceFormModel::SetModeSlider(int position) {
    if (gSettings.useColours)
        gSettings.numColours = std::clamp(position, vcTraceSettings::kMinColours, vcTraceSettings::kMaxColours);
    else
        gSettings.threshold = std::clamp(position / 100.0, vcTraceSettings::kMinThreshold, vcTraceSettings::kMaxThreshold);
    UpdateControlStates();
}

// The colour count and the threshold are both kept across a switch, so going back to a mode finds
// its old value.
void vcTraceFormModel::ChooseColourMode(bool colours) {
    gSettings.useColours = colours;
    NotifyValuesChanged();
    UpdateControlStates();
}

// The scale runs backwards: the smallest limit, 0.1, sits at 100 and the largest, 5.0, at 0. A
// limit that is not finite is replaced before the cast to int, which would be undefined for it,
// and shows the default's position.
int vcTraceFormModel::CornerSliderFromLimit(double limit) {
    if (!std::isfinite(limit)) limit = kDefaultCornerLimit;
    const int a = std::clamp(static_cast<int>((limit - kMinCornerLimit) / (kMaxCornerLimit - kMinCornerLimit) * 100.0),
                             0, kCornerSliderMax);
    return kCornerSliderMax - a;
}

// Inverse of CornerSliderFromLimit. Position 50 gives 50 / 100 * 4.9 + 0.1 = 2.55. The outer clamp
// keeps floating-point rounding at the ends from leaving the allowed range.
double vcTraceFormModel::CornerLimitFromSlider(int position) {
    const int p = std::clamp(position, 0, kCornerSliderMax);
    return std::clamp((kCornerSliderMax - p) / 100.0 * (kMaxCornerLimit - kMinCornerLimit) + kMinCornerLimit,
                      kMinCornerLimit, kMaxCornerLimit);
}

int vcTraceFormModel::CornerSliderPosition() const { return CornerSliderFromLimit(GetTraceCornerLimit()); }

std::string vcTraceFormModel::CornerText() const { return Format("%d%%", CornerSliderPosition()); }

// The limit goes to the engine first, because UpdateControlStates reads it back from there when it
// stores the parameters in the bitmap.
void vcTraceFormModel::SetCornerSlider(int position) {
    SetTraceCornerLimit(CornerLimitFromSlider(position));
    NotifyValuesChanged();
    UpdateControlStates();
}

// Sets the limit directly and not through the slider: the default shows as position 82, but
// position 82 converts back to 0.982.
void vcTraceFormModel::ResetCornerLimit() {
    SetTraceCornerLimit(kDefaultCornerLimit);
    NotifyValuesChanged();
    UpdateControlStates();
}

int vcTraceFormModel::AreaSliderPosition() const { return static_cast<int>(gSettings.minArea); }

std::string vcTraceFormModel::AreaText() const { return Format("%d", AreaSliderPosition()); }

void vcTraceFormModel::SetAreaSlider(int position) {
    gSettings.minArea = std::clamp(static_cast<double>(position), vcTraceSettings::kMinArea, vcTraceSettings::kMaxArea);
    NotifyValuesChanged();
    UpdateControlStates();
}

void vcTraceFormModel::ResetMinArea() { SetAreaSlider(2); }

// ---- colours ---------------------------------------------------------------------------------------

imColour vcTraceFormModel::Colour(int i) const {
    // The bound is colourCount_ and not the array size, because slots past the count can still
    // hold colours of an earlier list.
    return i >= 0 && i < colourCount_ ? colours_[static_cast<std::size_t>(i)] : imColour{};
}

// Tests against the size of the mask, not colourCount_, so a mark can exist for a position that
// has no colour at the moment. Callers that need a real colour bound the index themselves.
bool vcTraceFormModel::IsColourChecked(int i) const { return i >= 0 && i < kMaxColourList && (checked_ >> i & 1u); }

// Changes the mark silently, without notification or preview, so that ReadBitmapParameters can set
// the whole mask in a loop. ToggleColour is the variant for a single user action.
void vcTraceFormModel::SetColourChecked(int i, bool checked) {
    if (i < 0 || i >= kMaxColourList) return;
    const auto bit = static_cast<std::uint16_t>(1u << i);
    checked_ = static_cast<std::uint16_t>(checked ? checked_ | bit : checked_ & ~bit);
}

void vcTraceFormModel::ToggleColour(int i) {
    SetColourChecked(i, !IsColourChecked(i));
    NotifyValuesChanged();
    UpdateControlStates();
}

// With no mark left, BuildColourImage returns null, so a colour trace ends in the failure message
// until a colour is checked again.
void vcTraceFormModel::ClearColours() {
    checked_ = 0;
    NotifyValuesChanged();
    UpdateControlStates();
}

void vcTraceFormModel::SetHighlight(int red, int green, int blue) {
    gSettings.highlightRed = std::clamp(red, 0, 255);
    gSettings.highlightGreen = std::clamp(green, 0, 255);
    gSettings.highlightBlue = std::clamp(blue, 0, 255);
    UpdateControlStates();
}

// ---- selection -------------------------------------------------------------------------------------

vcCadBitmap* vcTraceFormModel::SelectedBitmap() const {
    // A null document or object passes through dynamic_cast as null, so one test at the end covers
    // no document, no single selection, another object type and a bitmap without an image.
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    vcCadObject* object = doc ? SingleSelected(*doc) : nullptr;
    auto* bitmap = dynamic_cast<vcCadBitmap*>(object);
    return bitmap && bitmap->GetImage() ? bitmap : nullptr;
}

vcCadToolpathOutline* vcTraceFormModel::SelectedOutlineImage() const {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    auto* outline = dynamic_cast<vcCadToolpathOutline*>(doc ? SingleSelected(*doc) : nullptr);
    return outline && outline->GetImage() ? outline : nullptr;
}

// While busy_ is set the change comes from AddTrace itself and is dropped, not postponed.
// Otherwise a trace could clear its own tracedBefore_ mark and the next one would not replace it.
// A change from elsewhere ends the replace chain and restarts the timer, so a quick series of
// changes loads settings once.
void vcTraceFormModel::SelectionChanged() {
    if (busy_) return;
    tracedBefore_ = false;
    if (onRestartSettleTimer) onRestartSettleTimer();
}

// Alters states_ without notifying; Trace sends the notification after AddTrace has returned.
void vcTraceFormModel::MarkTraced() {
    tracedBefore_ = true;
    states_.replaceEnabled = true;
}

// A nil id means that no bitmap is remembered. Once forgotten, even the same bitmap has its stored
// parameters read again when the selection next settles.
void vcTraceFormModel::ForgetBitmap() {
    if (IsNilUuid(rememberedBitmap_)) return;
    rememberedBitmap_ = utUuid{};
    colourCount_ = 0;
    checked_ = 0;
}

void vcTraceFormModel::OnSelectionSettled() {
    vcCadBitmap* bitmap = SelectedBitmap();
    if (!bitmap) {
        UpdateControlStates();
        return;
    }
    // Parameters are read just when the bitmap differs from the remembered one, so selecting the
    // same bitmap again keeps the current settings and marks.
    if (!(rememberedBitmap_ == bitmap->GetId())) {
        rememberedBitmap_ = utUuid{};
        colourCount_ = 0;
        checked_ = 0;
        // Must run before UpdateControlStates, which writes the current settings into the bitmap
        // and would overwrite the stored ones before they were read. That call also records the
        // bitmap's id.
        ReadBitmapParameters(*bitmap);
    }
    NotifyValuesChanged();
    UpdateControlStates();
}

void vcTraceFormModel::CloseForm() {
    ForgetBitmap();
    NotifyValuesChanged();
    Close();
}

// ---- control states and preview ------------------------------------------------------------------

bool vcTraceFormModel::UpdateControlStates() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return false;
    // Starts from the defaults, so whatever a branch below does not set ends up disabled or
    // hidden, including the replace box when no bitmap is selected.
    States s;
    s.closeEnabled = true;
    vcCadBitmap* bitmap = SelectedBitmap();
    if (!bitmap) {
        // A toolpath outline can be traced but has no settings to choose, so the mode and colour
        // groups stay off and no preview is drawn.
        const bool outline = SelectedOutlineImage() != nullptr;
        s.nothingToTraceShown = !outline;
        s.traceEnabled = outline;
        states_ = s;
        NotifyControlStates();
        return true;
    }
    s.modeGroupEnabled = true;
    s.nothingToTraceShown = false;
    if (gSettings.useColours) {
        s.colourGroupShown = true;
        s.pickerEnabled = gSettings.linkColours;
        UpdateColourPreview(*bitmap);
    } else {
        // Threshold mode has no colour list. The check marks are left in place, so returning to
        // colour mode brings them back.
        colourCount_ = 0;
        bitmap->ApplyThresholdPalette(gSettings.threshold, kThresholdPreviewGrey);
    }
    s.replaceEnabled = tracedBefore_;
    rememberedBitmap_ = bitmap->GetId();
    WriteBitmapParameters(*bitmap);
    s.traceEnabled = true;
    states_ = s;
    // Comes after the palette change, so the redraw shows the new preview.
    doc->Refresh2DView(true);
    NotifyControlStates();
    return true;
}

void vcTraceFormModel::UpdateColourPreview(vcCadBitmap& bitmap) {
    // The reduction must come before the palette is read, as the list below is built from its
    // result.
    const int achieved = bitmap.ReduceColours(gSettings.numColours);
    const imColour* palette = bitmap.GetPalette();
    int found = 0;
    // Collects the distinct colours in order of first appearance, up to 16. Check marks refer to
    // positions in this list, not to the colours themselves.
    for (int i = 0; i < 256 && found < kMaxColourList; ++i) {
        const imColour c{palette[i].blue, palette[i].green, palette[i].red, 0};
        const auto end = colours_.begin() + found;
        if (std::find_if(colours_.begin(), end, [&](const imColour& k) { return SameRgb(k, c); }) == end)
            colours_[static_cast<std::size_t>(found++)] = c;
    }
    // Takes the smaller number: with 16 colours reported but 12 distinct palette entries, the list
    // has 12.
    colourCount_ = std::min(achieved, found);
    // The copy is taken before highlighting. BuildColourImage matches it against colours_, and a
    // highlighted entry would no longer match its own colour there.
    std::copy(palette, palette + 256, paletteCopy_.begin());
    if (!gSettings.linkColours) return;
    imPalette highlighted = paletteCopy_;
    const imColour mark{static_cast<std::uint8_t>(gSettings.highlightBlue),
                        static_cast<std::uint8_t>(gSettings.highlightGreen),
                        static_cast<std::uint8_t>(gSettings.highlightRed), 0};
    bool changed = false;
    for (imColour& entry : highlighted)
        for (int i = 0; i < colourCount_; ++i)
            if (IsColourChecked(i) && SameRgb(entry, colours_[static_cast<std::size_t>(i)])) {
                entry = {mark.blue, mark.green, mark.red, entry.reserved};
                changed = true;
                break;
            }
    if (changed) bitmap.SetPalette(highlighted.data());
}

// ---- persistence -------------------------------------------------------------------------------------

void vcTraceFormModel::LoadProfile() {
    // Most missing values fall back to the current setting, but the colour count and threshold
    // fall back to 16 and 0.5, and a threshold that is not finite also becomes 0.5.
    vcTraceSettings& s = gSettings;
    s.useColours = ProfileGetBool(kSection, "fvfUseColours", s.useColours);
    s.numColours = std::clamp(ProfileGetInt(kSection, "fvfNumColours", 16), vcTraceSettings::kMinColours,
                              vcTraceSettings::kMaxColours);
    s.threshold = Bounded(ProfileGetDouble(kSection, "fvfThresholdValue", 0.5), 0.5, vcTraceSettings::kMinThreshold,
                          vcTraceSettings::kMaxThreshold);
    s.linkColours = true;
    s.highlightRed = std::clamp(ProfileGetInt(kSection, "fvfLinkColourRed", s.highlightRed), 0, 255);
    s.highlightGreen = std::clamp(ProfileGetInt(kSection, "fvfLinkColourGreen", s.highlightGreen), 0, 255);
    s.highlightBlue = std::clamp(ProfileGetInt(kSection, "fvfLinkColourBlue", s.highlightBlue), 0, 255);
    s.minArea = Bounded(ProfileGetDouble(kSection, "fvfMinBoundaryArea", s.minArea), s.minArea,
                        vcTraceSettings::kMinArea, vcTraceSettings::kMaxArea);
}

// Also saves the engine's settings, so the corner limit and tolerance are stored together with the
// rest.
void vcTraceFormModel::SaveProfile() const {
    const vcTraceSettings& s = gSettings;
    ProfileWriteBool(kSection, "fvfUseColours", s.useColours);
    ProfileWriteInt(kSection, "fvfNumColours", s.numColours);
    ProfileWriteDouble(kSection, "fvfThresholdValue", s.threshold);
    ProfileWriteBool(kSection, "fvfLinkColours", s.linkColours);
    ProfileWriteInt(kSection, "fvfLinkColourRed", s.highlightRed);
    ProfileWriteInt(kSection, "fvfLinkColourGreen", s.highlightGreen);
    ProfileWriteInt(kSection, "fvfLinkColourBlue", s.highlightBlue);
    ProfileWriteDouble(kSection, "fvfMinBoundaryArea", s.minArea);
    SaveTraceBitmapSettings();
}

// The keys must stay the same as those in ReadBitmapParameters. It runs on each control update
// with a bitmap selected, not just on Trace, so moving a slider already changes what the bitmap
// stores.
void vcTraceFormModel::WriteBitmapParameters(vcCadBitmap& bitmap) const {
    const vcTraceSettings& s = gSettings;
    bitmap.SetBool("fvfUseColours", s.useColours);
    bitmap.SetInt("fvfNumColours", s.numColours);
    bitmap.SetDouble("fvfThresholdValue", s.threshold);
    bitmap.SetBool("fvfLinkColours", s.linkColours);
    bitmap.SetInt("fvfLinkColourRed", s.highlightRed);
    bitmap.SetInt("fvfLinkColourGreen", s.highlightGreen);
    bitmap.SetInt("fvfLinkColourBlue", s.highlightBlue);
    bitmap.SetDouble("fvfMinBoundaryArea", s.minArea);
    // Marks at or beyond the colour count are not stored. With 4 colours and marks on 0, 2 and 5,
    // bits becomes 1 + 4 = 5 and mark 5 is dropped.
    std::int32_t bits = 0;
    for (int i = 0; i < std::min(s.numColours, kMaxColourList); ++i)
        if (IsColourChecked(i)) bits |= 1 << i;
    bitmap.SetInt("fvfCheckedColours", bits);
    bitmap.SetDouble("fvfCornerLimit", GetTraceCornerLimit());
    bitmap.SetDouble("fvfTolerance", GetTracePixelTolerance());
}

void vcTraceFormModel::ReadBitmapParameters(vcCadBitmap& bitmap) {
    vcTraceSettings& s = gSettings;
    s.useColours = bitmap.GetBoolParameter("fvfUseColours", s.useColours, true);
    s.numColours = std::clamp<int>(bitmap.GetIntParameter("fvfNumColours", 16, true), vcTraceSettings::kMinColours,
                                   vcTraceSettings::kMaxColours);
    s.threshold = Bounded(bitmap.GetDoubleParameter("fvfThresholdValue", 0.5, true), 0.5,
                          vcTraceSettings::kMinThreshold, vcTraceSettings::kMaxThreshold);
    bitmap.GetBoolParameter("fvfLinkColours", true, true);
    s.linkColours = true;
    s.highlightRed = std::clamp<int>(bitmap.GetIntParameter("fvfLinkColourRed", s.highlightRed, true), 0, 255);
    s.highlightGreen = std::clamp<int>(bitmap.GetIntParameter("fvfLinkColourGreen", s.highlightGreen, true), 0, 255);
    s.highlightBlue = std::clamp<int>(bitmap.GetIntParameter("fvfLinkColourBlue", s.highlightBlue, true), 0, 255);
    s.minArea = Bounded(bitmap.GetDoubleParameter("fvfMinBoundaryArea", s.minArea, true), s.minArea,
                        vcTraceSettings::kMinArea, vcTraceSettings::kMaxArea);
    const std::int32_t bits = bitmap.GetIntParameter("fvfCheckedColours", 0, true);
    // Sets all 16 marks, so none survives from the previous bitmap. It needs numColours read
    // first: bits 5 with 2 colours checks colour 0 and drops bit 2.
    for (int i = 0; i < kMaxColourList; ++i) SetColourChecked(i, i < s.numColours && (bits >> i & 1));
    // The engine's setters keep both within their bounds and ignore what is not a number.
    SetTraceCornerLimit(bitmap.GetDoubleParameter("fvfCornerLimit", GetTraceCornerLimit(), true));
    SetTracePixelTolerance(bitmap.GetDoubleParameter("fvfTolerance", GetTracePixelTolerance(), true));
}

// ---- images ---------------------------------------------------------------------------------------------

std::unique_ptr<imgIndexedImage> vcTraceFormModel::DoubledImage(int width, int height) const {
    // Returns null for an empty size or an image that is not usable; the builders pass that null
    // on and Trace reports it.
    if (width <= 0 || height <= 0) return nullptr;
    std::array<utRGBQuad, kMaxColourList> palette{};
    for (int i = 0; i < kMaxColourList; ++i) {
        const imColour& c = colours_[static_cast<std::size_t>(i)];
        palette[static_cast<std::size_t>(i)] = {c.blue, c.green, c.red, 0};
    }
    auto image = std::make_unique<imgIndexedImage>(2 * width, 2 * height, palette.data(), kMaxColourList);
    if (!image->IsUsable()) return nullptr;
    return image;
}

namespace {

// Each source pixel as a 2 x 2 block of the value its index maps to.
template <class Value>
void FillDoubled(imgIndexedImage& image, int width, int height, Value value) {
    // Source pixel (3, 1) fills columns 6 and 7 of rows 2 and 3. The target must be at least twice
    // the source in both directions, as nothing is checked here.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t v = value(x, y);
            for (int dy = 0; dy < 2; ++dy) {
                std::uint8_t* row = image.Row(2 * y + dy);
                row[2 * x] = row[2 * x + 1] = v;
            }
        }
}

}  // namespace

std::unique_ptr<imgIndexedImage> vcTraceFormModel::BuildThresholdImage(const vcCadBitmap& bitmap,
                                                                      unsigned& index) const {
    const int w = bitmap.GetImageWidth(), h = bitmap.GetImageHeight();
    auto image = DoubledImage(w, h);
    if (!image) return nullptr;
    // Threshold 0.5 gives 128: luminance 128 and below becomes 0, the traced region, while 129 and
    // above becomes 1, the background.
    const int limit = static_cast<int>(gSettings.threshold * 256.0);
    const int transparent = bitmap.GetTransparentIndex();
    // The table works on the base palette, not the one the preview paints over. The transparent
    // index is background whatever its colour.
    std::array<std::uint8_t, 256> map{};
    for (int i = 0; i < 256; ++i)
        map[static_cast<std::size_t>(i)] = i == transparent || Luminance(bitmap.GetBasePalette()[std::size_t(i)]) > limit;
    FillDoubled(*image, w, h, [&](int x, int y) { return map[static_cast<std::size_t>(bitmap.GetPixel(x, y))]; });
    index = 0;
    return image;
}

// Pixels become positions in the colour list, and the first checked one is the index to trace.
// With linked colours, the other checked ones are mapped onto it: marks on 1 and 3 turn colour 3
// into 1, so both are traced as one region.
std::unique_ptr<imgIndexedImage> vcTraceFormModel::BuildColourImage(const vcCadBitmap& bitmap, unsigned& index) const {
    int first = -1;
    for (int i = 0; i < colourCount_ && first < 0; ++i)
        if (IsColourChecked(i)) first = i;
    if (first < 0) return nullptr;
    std::array<std::uint8_t, 256> map{};
    for (int i = 0; i < 256; ++i) {
        int found = -1;
        for (int k = 0; k < colourCount_ && found < 0; ++k)
            if (SameRgb(paletteCopy_[static_cast<std::size_t>(i)], colours_[static_cast<std::size_t>(k)])) found = k;
        // Each of the 256 palette entries must match a listed colour, whether a pixel uses it or
        // not; otherwise there is no image.
        if (found < 0) return nullptr;
        if (gSettings.linkColours && IsColourChecked(found)) found = first;
        map[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(found);
    }
    const int w = bitmap.GetImageWidth(), h = bitmap.GetImageHeight();
    auto image = DoubledImage(w, h);
    if (!image) return nullptr;
    FillDoubled(*image, w, h, [&](int x, int y) { return map[static_cast<std::size_t>(bitmap.GetPixel(x, y))]; });
    index = static_cast<unsigned>(first);
    return image;
}

// The traced region is where the source index is 0. Those pixels become 1 and index is 1, the
// reverse of the threshold image, where 0 is traced.
std::unique_ptr<imgIndexedImage> vcTraceFormModel::BuildOutlineImage(const imImage& source, unsigned& index) {
    if (!source.IsIndexed() || source.GetWidth() <= 0 || source.GetHeight() <= 0) return nullptr;
    const int w = source.GetWidth(), h = source.GetHeight();
    auto image = std::make_unique<imgIndexedImage>(2 * w, 2 * h, nullptr, 0);
    if (!image->IsUsable()) return nullptr;
    FillDoubled(*image, w, h, [&](int x, int y) { return static_cast<std::uint8_t>(source.GetIndex(x, y) == 0); });
    index = 1;
    return image;
}

// ---- Trace -------------------------------------------------------------------------------------------------

bool vcTraceFormModel::Trace() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return false;
    utWorkingFlag working;
    vcCadBitmap* bitmap = SelectedBitmap();
    vcCadToolpathOutline* outline = bitmap ? nullptr : SelectedOutlineImage();
    if (!bitmap && !outline) return false;

    geBox2 box;
    int width = 0, height = 0;
    unsigned index = 0;
    std::unique_ptr<imgIndexedImage> image;
    if (bitmap) {
        box = bitmap->GetBoundingBox();
        width = bitmap->GetImageWidth();
        height = bitmap->GetImageHeight();
        image = gSettings.useColours ? BuildColourImage(*bitmap, index) : BuildThresholdImage(*bitmap, index);
    } else {
        // The frame contour, when there is one, gives the area the image covers; the object's own
        // bounding box is the fallback.
        const vdContour* frame = outline->GetFrame() ? outline->GetFrame()->GetContour() : nullptr;
        box = frame ? frame->BoundingBox2D() : outline->GetBoundingBox();
        width = outline->GetImage()->GetWidth();
        height = outline->GetImage()->GetHeight();
        image = BuildOutlineImage(*outline->GetImage(), index);
    }
    if (!image || box.IsInvalid()) {
        ShowMessageBoxId(kTraceFailedMessage);
        return false;
    }
    // Saved before the tracing starts, so a cancelled trace still keeps the settings.
    SaveProfile();
    if (bitmap) WriteBitmapParameters(*bitmap);

    // The scale is per source pixel, not per pixel of the doubled image. A box from 10 to 30 over
    // 200 pixels gives sx = 0.1, so pixel 50 lands at x = 15.
    const double sx = width > 0 ? (box.MaxX - box.MinX) / width : 0.0;
    const double sy = height > 0 ? (box.MaxY - box.MinY) / height : 0.0;
    const geMatrix3 toWorld =
        TranslationMatrix2D(geVector2(box.MinX, box.MinY)) * ScalingMatrix2D(geVector2(sx, sy));
    // release() leaves `image` null, so nothing below may use it.
    ImgBoundaryTracer tracer(image.release(), true, true);
    auto group = std::make_unique<vdContourGroup>(true);
    // Trace and Close stay disabled during the run: closing would end the model while this method
    // still works on its members.
    states_.traceEnabled = states_.closeEnabled = false;
    NotifyControlStates();
    bool cancelled = false;
    {
        uiProgressBar progress(rsGetString(kTraceProgressText), true, true);
        // The list may be null, which the loop tests. With a minimum area of 2 the limit passed is
        // 1.1.
        std::unique_ptr<ImageBoundaryList> boundaries =
            tracer.TraceBoundaries(index, gSettings.minArea - kAreaSlack, &progress);
        cancelled = progress.IsCancelled();
        for (std::size_t i = 0; boundaries && !cancelled && i < boundaries->size(); ++i) {
            // A boundary that gives no contour, an empty one or one that cannot be transformed is
            // skipped, and the trace goes on with the rest.
            std::unique_ptr<vdContour> c = TraceBoundaryToContour(*(*boundaries)[i]);
            if (c && !c->IsEmpty() && Transform(*c, toWorld)) group->AddTail(std::move(c));
            progress.Step();
            cancelled = progress.IsCancelled();
        }
    }
    bool added = false;
    if (!cancelled && !group->IsEmpty()) {
        working.Cancel();  // undo and adding refuse while the program is busy
        added = AddTrace(*doc, std::move(group));
    }
    // Reached after success, cancel and an empty result alike, so the buttons come back in each
    // case. The notification also carries the replace state that MarkTraced set.
    states_.traceEnabled = states_.closeEnabled = true;
    NotifyControlStates();
    return added;
}

// busy_ spans the undo, the adding and the redraw, so SelectionChanged ignores what these do to
// the selection. It must be cleared on each way out, or later selection changes would be ignored
// too.
bool vcTraceFormModel::AddTrace(CorvaneCadDoc& doc, std::unique_ptr<vdContourGroup> group) {
    busy_ = true;
    utUuid newest;
    // Only the previous trace itself is taken back: after an undo, or any other
    // step since, the newest step is someone else's work.
    if (tracedBefore_ && replacePrevious && !IsNilUuid(lastTrace_) && doc.GetLastUndoStateId(newest) &&
        newest == lastTrace_)
        apUndoRedo(doc, false);
    const bool added = doc.AddContoursAsObjects(std::move(group), false, true, kTraceUndoId, false, nullptr, -1);
    if (added) {
        // Remembers the step just made, so that the next trace can recognise it. Without an id it
        // becomes nil, and the next trace then replaces nothing.
        if (!doc.GetLastUndoStateId(lastTrace_)) lastTrace_ = utUuid{};
        MarkTraced();
    }
    doc.Refresh2DView(true);
    busy_ = false;
    return added;
}
