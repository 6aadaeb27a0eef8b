#pragma once
// The program-wide user preferences that belong to no document, kept between runs
// in the profile section "AppDefaults".
//
//     LoadAppDefaults();                       // once at start-up, before the main window
//     if (GetSwapTo3dWhenCalcToolpath()) ...   // anywhere, from the cache
//     SetToolpathGeometryFixingTimeout(30);    // cache and profile at once
//
// Every option is a process-wide cached value; a setter writes the profile at once,
// nothing is written at exit. Booleans are stored as 0/1, colours as 0x00BBGGRR,
// the timeout in seconds. A value read from the profile is taken as its setter
// would store it (a hand-edited timeout of 0 reads as 15). The timeout getter is
// util's GetToolpathGeometryFixingTimeout (utAppShell.h), and util's
// Get2dToolpathPreviewSolidColour and RecalcFeedratesWhenChangeUnits answer from
// this cache too once LoadAppDefaults ran: one cache for every reader.
//
// The two 3D background colours are held twice: the saved option and the colour
// the 3D view paints with; the getters answer the latter, which the view changes
// when it switches between a flat and a shaded background
// (Set3dViewBackgroundDrawing). The cached origin flag is util's switch
// (DrawOriginIn3dView, SetDrawOriginIn3dView), which the toolpath position form
// changes for the session; Get3dViewDrawOrigin answers the saved value.
//
// The tolerance wrappers answer and take values in the application's units
// (IsAppInMM) and go to the toolpath model's default tolerances
// (mcDefaultTolerance.h). User-interface thread only: the cache is not locked.
#include "utAppShell.h"  // GetToolpathGeometryFixingTimeout

#include <cstdint>

using apColour = std::uint32_t;  // 0x00BBGGRR

inline constexpr apColour kDefault2dPreviewColour = 0x00FFC8C8;
inline constexpr apColour kDefaultTopBackgroundColour = 0x00FFB4B4;
inline constexpr apColour kDefaultBottomBackgroundColour = 0x00FFE2E2;
inline constexpr int kDefaultGeometryFixingTimeout = 60;

void LoadAppDefaults();
void ResetAppDefaults();
// Every cached value back to its built-in default, without touching the profile (tests).
void ResetAppDefaultsCacheForTests();

bool GetRecalcFeedratesWhenChangeUnits();
bool GetWindowPreserveTabLayout();
void SetWindowPreserveTabLayout(bool value);
bool GetWindowPreserveDialogLayout();
void SetWindowPreserveDialogLayout(bool value);
bool GetWindowPreserveViewLayout();
void SetWindowPreserveViewLayout(bool value);
bool GetWindowShowSplashScreen();
void SetWindowShowSplashScreen(bool value);
bool GetSwapTo3dWhenCalcToolpath();
void SetSwapTo3dWhenCalcToolpath(bool value);
bool GetCreate2dToolpathPreviews();
void SetCreate2dToolpathPreviews(bool value);
void Set2dToolpathPreviewSolidColour(apColour value);
bool GetToolpathOpsVisibleWithPreview();
void SetToolpathOpsVisibleWithPreview(bool value);
// Below 15 seconds stores 15; above 600 stores 60.
void SetToolpathGeometryFixingTimeout(int seconds);
bool Get3dViewUseShadedBackground();
void Set3dViewUseShadedBackground(bool value);
apColour Get3dViewTopShadedBackgroundColour();
void Set3dViewTopShadedBackgroundColour(apColour value);
apColour Get3dViewBottomShadedBackgroundColour();
void Set3dViewBottomShadedBackgroundColour(apColour value);
bool Get3dViewDrawOrigin();
void Set3dViewDrawOrigin(bool value);
bool GetPrintShadedBackground();
void SetPrintShadedBackground(bool value);

// The 3D view's switch: flat paints both drawing colours with the saved top colour
// and clears the cached shaded flag; shaded restores both saved colours and sets
// it. Nothing is written.
void Set3dViewBackgroundDrawing(bool shaded);

double GetAppDefaultTolerance2d();
double GetAppDefaultTolerance3d();
double GetAppDefaultToleranceTapercut();
void SetAppDefaultTolerance2d(double value);
void SetAppDefaultTolerance3d(double value);
void SetAppDefaultToleranceTapercut(double value);
