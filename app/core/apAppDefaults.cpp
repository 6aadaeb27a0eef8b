/*
 * Keeps the program-wide preferences in one cached Options object and mirrors them in the profile
 * section "AppDefaults". LoadAppDefaults fills the cache and then installs a table of query
 * functions, through which util reads the same values; before that call the getters answer the
 * built-in defaults. Most getters read just the cache, while setters change the cache first and
 * write the profile straight after. The 3D origin switch lives in util and the tolerances in the
 * toolpath model, so their functions here pass the work on.
 */
#include "apAppDefaults.h"

#include "mcDefaultTolerance.h"
#include "utAppShell.h"
#include "utProfile.h"

namespace {

const char* const kSection = "AppDefaults";

// The initialisers are the built-in defaults. LoadAppDefaults passes each field's current value as
// the fallback for its key, so they also serve a profile that has no entries yet.
struct Options {
    bool recalcFeedrates = true;
    bool preserveTabLayout = false;
    bool preserveDialogLayout = false;
    bool preserveViewLayout = false;
    bool showSplash = true;
    bool swapTo3d = true;
    bool create2dPreviews = true;
    apColour previewColour = kDefault2dPreviewColour;
    bool opsVisibleWithPreview = false;
    int fixingTimeout = kDefaultGeometryFixingTimeout;
    bool shadedBackground = true;
    apColour topColour = kDefaultTopBackgroundColour;  // saved
    // The saved bottom colour. It survives a switch to a flat background, which changes
    // bottomDrawing alone, and is what a switch back to shaded restores.
    apColour bottomColour = kDefaultBottomBackgroundColour;
    apColour topDrawing = kDefaultTopBackgroundColour;  // what the 3D view paints with
    apColour bottomDrawing = kDefaultBottomBackgroundColour;
    bool printShaded = false;
};
Options options;

int CachedTimeout() { return options.fixingTimeout; }
std::uint32_t CachedPreviewColour() { return options.previewColour; }
bool CachedRecalcFeedrates() { return options.recalcFeedrates; }
// SetOptionQueries is given the address of this table, so it has to outlive every query; static
// storage ensures that. The functions read options at the time of the call, so a later setter
// needs no second installation.
const utOptionQueries kQueries{&CachedTimeout, &CachedPreviewColour, &CachedRecalcFeedrates};

bool ReadBool(const char* key, bool current) { return ProfileGetBool(kSection, key, current); }
apColour ReadColour(const char* key, apColour current) {
    // Colours use the low 24 bits, at most 0x00FFFFFF, so the trip through int and back keeps the
    // value and never turns negative.
    return static_cast<apColour>(ProfileGetInt(kSection, key, static_cast<int>(current)));
}

void WriteBool(const char* key, bool value) { ProfileWriteBool(kSection, key, value); }
void WriteColour(const char* key, apColour value) { ProfileWriteInt(kSection, key, static_cast<int>(value)); }

// Shared by the boolean setters so that the cache and the profile change together. It writes even
// when the value is unchanged, which LoadAppDefaults uses to create a key.
void StoreBool(bool& field, const char* key, bool value) {
    field = value;
    WriteBool(key, value);
}

}  // namespace

void LoadAppDefaults() {
    Options& o = options;
    o.recalcFeedrates = ReadBool("RecalcFeedratesWhenChangeUnits", o.recalcFeedrates);
    o.preserveTabLayout = ReadBool("WindowPreserveTabLayout", o.preserveTabLayout);
    o.preserveDialogLayout = ReadBool("WindowPreserveDialogLayout", o.preserveDialogLayout);
    o.preserveViewLayout = ReadBool("WindowPreserveViewLayout", o.preserveViewLayout);
    o.showSplash = ReadBool("WindowShowSplashScreen", o.showSplash);
    o.swapTo3d = ReadBool("SwapTo3dWhenCalcToolpath", o.swapTo3d);
    o.create2dPreviews = ReadBool("Create2dToolpathPreviews", o.create2dPreviews);
    o.previewColour = ReadColour("2dToolpathPreviewSolidColour", o.previewColour);
    o.opsVisibleWithPreview = ReadBool("ToolpathOpsVisibleWithPreview", o.opsVisibleWithPreview);
    // Limited here as in the setter, because the profile can be edited by hand. The corrected
    // number goes into the cache only; the profile keeps its old entry until the setter runs.
    o.fixingTimeout = LimitGeometryFixingTimeout(ProfileGetInt(kSection, "ToolpathGeometryFixingTimeout", o.fixingTimeout));
    // These four are written back at once, so that they exist after the first start.
    StoreBool(o.shadedBackground, "3dViewUseShadedBackground", ReadBool("3dViewUseShadedBackground", o.shadedBackground));
    // Going through the setter fills the saved and the drawing colour together, so the 3D view
    // starts with the loaded colour.
    Set3dViewTopShadedBackgroundColour(ReadColour("3dViewTopShadedBackgroundColour", o.topColour));
    Set3dViewBottomShadedBackgroundColour(ReadColour("3dViewBottomShadedBackgroundColour", o.bottomColour));
    // The fallback is a plain false, not util's current switch; the setter then passes the result
    // on to that switch.
    Set3dViewDrawOrigin(ReadBool("3dViewDrawOrigin", false));
    // "PrintShadedBackground" is not read: every run starts with it off.
    SetOptionQueries(&kQueries);
}

// Uses the setters, so the defaults also overwrite what the profile holds, one write per option.
void ResetAppDefaults() {
    options.recalcFeedrates = true;  // not written
    SetWindowPreserveTabLayout(false);
    SetWindowPreserveDialogLayout(false);
    SetWindowPreserveViewLayout(false);
    SetWindowShowSplashScreen(true);
    SetSwapTo3dWhenCalcToolpath(true);
    SetCreate2dToolpathPreviews(true);
    Set2dToolpathPreviewSolidColour(kDefault2dPreviewColour);
    SetToolpathOpsVisibleWithPreview(false);
    SetToolpathGeometryFixingTimeout(kDefaultGeometryFixingTimeout);
    ResetDefaultTolerances();
    Set3dViewUseShadedBackground(true);
    Set3dViewTopShadedBackgroundColour(kDefaultTopBackgroundColour);
    Set3dViewBottomShadedBackgroundColour(kDefaultBottomBackgroundColour);
    Set3dViewDrawOrigin(false);
}

void ResetAppDefaultsCacheForTests() {
    options = Options();
    SetDrawOriginIn3dView(false);
    // Takes the query table out again; the next LoadAppDefaults puts it back.
    SetOptionQueries(nullptr);
}

bool GetRecalcFeedratesWhenChangeUnits() { return options.recalcFeedrates; }
bool GetWindowPreserveTabLayout() { return options.preserveTabLayout; }
void SetWindowPreserveTabLayout(bool value) { StoreBool(options.preserveTabLayout, "WindowPreserveTabLayout", value); }
bool GetWindowPreserveDialogLayout() { return options.preserveDialogLayout; }
void SetWindowPreserveDialogLayout(bool value) {
    StoreBool(options.preserveDialogLayout, "WindowPreserveDialogLayout", value);
}
bool GetWindowPreserveViewLayout() { return options.preserveViewLayout; }
void SetWindowPreserveViewLayout(bool value) { StoreBool(options.preserveViewLayout, "WindowPreserveViewLayout", value); }
bool GetWindowShowSplashScreen() { return options.showSplash; }
void SetWindowShowSplashScreen(bool value) { StoreBool(options.showSplash, "WindowShowSplashScreen", value); }
bool GetSwapTo3dWhenCalcToolpath() { return options.swapTo3d; }
void SetSwapTo3dWhenCalcToolpath(bool value) { StoreBool(options.swapTo3d, "SwapTo3dWhenCalcToolpath", value); }
bool GetCreate2dToolpathPreviews() { return options.create2dPreviews; }
void SetCreate2dToolpathPreviews(bool value) { StoreBool(options.create2dPreviews, "Create2dToolpathPreviews", value); }
void Set2dToolpathPreviewSolidColour(apColour value) {
    options.previewColour = value;
    WriteColour("2dToolpathPreviewSolidColour", value);
}
bool GetToolpathOpsVisibleWithPreview() { return options.opsVisibleWithPreview; }
void SetToolpathOpsVisibleWithPreview(bool value) {
    StoreBool(options.opsVisibleWithPreview, "ToolpathOpsVisibleWithPreview", value);
}
void SetToolpathGeometryFixingTimeout(int seconds) {
    // The limit is applied before both stores, so cache and profile agree: 5 is kept as 15, 700 as
    // 60, and 30 stays 30.
    options.fixingTimeout = LimitGeometryFixingTimeout(seconds);
    ProfileWriteInt(kSection, "ToolpathGeometryFixingTimeout", options.fixingTimeout);
}
bool Get3dViewUseShadedBackground() { return options.shadedBackground; }
void Set3dViewUseShadedBackground(bool value) { StoreBool(options.shadedBackground, "3dViewUseShadedBackground", value); }
apColour Get3dViewTopShadedBackgroundColour() { return options.topDrawing; }
void Set3dViewTopShadedBackgroundColour(apColour value) {
    // Sets the drawing colour too, so the getter answers the new value at once without waiting for
    // Set3dViewBackgroundDrawing.
    options.topColour = options.topDrawing = value;
    WriteColour("3dViewTopShadedBackgroundColour", value);
}
apColour Get3dViewBottomShadedBackgroundColour() { return options.bottomDrawing; }
void Set3dViewBottomShadedBackgroundColour(apColour value) {
    options.bottomColour = options.bottomDrawing = value;
    WriteColour("3dViewBottomShadedBackgroundColour", value);
}
// Reads the profile on each call, because util's switch may have been changed for the session
// only. That switch is just the fallback for a missing key.
bool Get3dViewDrawOrigin() { return ReadBool("3dViewDrawOrigin", DrawOriginIn3dView()); }
void Set3dViewDrawOrigin(bool value) {
    SetDrawOriginIn3dView(value);
    WriteBool("3dViewDrawOrigin", value);
}
bool GetPrintShadedBackground() { return options.printShaded; }
void SetPrintShadedBackground(bool value) { StoreBool(options.printShaded, "PrintShadedBackground", value); }

// Derives the drawing colours from the saved ones, so switching back and forth loses nothing. With
// the built-in colours, flat makes the bottom getter answer 0x00FFB4B4, and shaded brings back
// 0x00FFE2E2.
void Set3dViewBackgroundDrawing(bool shaded) {
    options.topDrawing = options.topColour;
    options.bottomDrawing = shaded ? options.bottomColour : options.topColour;
    // Changes the cache alone: the profile keeps the user's choice, which the next LoadAppDefaults
    // reads again.
    options.shadedBackground = shaded;
}

// The unit is asked for on each call, here and in the five functions below, so a value read before
// a change of units must not be reused after it.
double GetAppDefaultTolerance2d() { return GetDefaultTolerance(IsAppInMM(), mcDefaultToleranceKind::Tolerance2d); }
double GetAppDefaultTolerance3d() { return GetDefaultTolerance(IsAppInMM(), mcDefaultToleranceKind::Tolerance3d); }
double GetAppDefaultToleranceTapercut() { return GetDefaultTolerance(IsAppInMM(), mcDefaultToleranceKind::ToleranceTapercut); }
void SetAppDefaultTolerance2d(double value) { SetDefaultTolerance(value, IsAppInMM(), true, mcDefaultToleranceKind::Tolerance2d); }
void SetAppDefaultTolerance3d(double value) { SetDefaultTolerance(value, IsAppInMM(), true, mcDefaultToleranceKind::Tolerance3d); }
void SetAppDefaultToleranceTapercut(double value) {
    SetDefaultTolerance(value, IsAppInMM(), true, mcDefaultToleranceKind::ToleranceTapercut);
}
