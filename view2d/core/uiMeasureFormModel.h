#pragma once
// The measuring form's headless half: it drives the measuring tool
// (vcMeasureTool), watches it as a monitor and turns each notification into
// the read-outs' texts, which groups show and which panel images are lit. The
// Qt form (forms/drawing uiMeasureForm) shows exactly what this holds.
//
//     uiMeasureFormModel model;        // a monitor from here on
//     model.Open();                    // the tool active, point mode, read-outs empty
//     model.ChooseMode(true);          // vector mode (button 1002)
//     model.ReadoutText(1304);         // "25.4 mm" after two clicks
//
// Texts: coordinates and differences in the job's default decimals; distance,
// span length and radius 3 (mm) or 4 (inch) decimals and the units text;
// angle 1 decimal in (-180, 180]; vector area 1 or 2 decimals; vector length
// 2 or 3; trailing zeros dropped down to one decimal. An empty read-out is "".
// User-interface thread only.
#include <array>
#include <map>
#include <string>

#include "vcDrawingFormModel.h"
#include "vcMeasureTool.h"

namespace uiMeasureId {
constexpr int kPointMode = 1001, kVectorMode = 1002;
constexpr int kFirstX = 1297, kFirstY = 1298, kSecondX = 1302, kSecondY = 1303;
constexpr int kDistance = 1304, kAngle = 1305, kDeltaX = 1306, kDeltaY = 1307;
constexpr int kSpanKind = 1309, kSpanLength = 1333;
constexpr int kStartX = 1312, kStartY = 1313, kEndX = 1318, kEndY = 1319;
constexpr int kCentreX = 1324, kCentreY = 1325, kRadius = 1320;
constexpr int kArea = 1328, kVectorLength = 1330, kSpanCount = 1332;
}  // namespace uiMeasureId

namespace uiMeasureText {
constexpr int kAngleUnit = 428, kLine = 429, kArc = 430, kBezier = 431, kAreaMM = 432, kAreaInch = 433;
constexpr int kOpenVector = 434;
}  // namespace uiMeasureText

class uiMeasureFormModel : public vcDrawingFormModel, public vcMeasureToolMonitor {
public:
    // The vector group's four parts, each shown and enabled or hidden.
    enum Group { kSpanGroup = 0, kCentreGroup = 1, kRadiusGroup = 2, kVectorGroup = 3 };
    // Panel images 373 (line), 374 (Bézier), 375 (arc), 376 (a span measured).
    static constexpr int kFirstImage = 373, kImageCount = 4;

    uiMeasureFormModel();
    ~uiMeasureFormModel() override;

    // The form's opening: selection cleared, the tool active, point mode.
    void Open();
    // The mode buttons; the tool hears of it only while it is the active tool.
    void ChooseMode(bool vector);
    bool IsVectorMode() const { return vectorMode_; }

    // ---- what the form shows -------------------------------------------------------------------
    const std::string& ReadoutText(int id) const;
    bool IsGroupShown(Group group) const { return groups_[group]; }
    bool IsPointGroupEnabled() const { return !vectorMode_; }
    // 0: first state, 1: second.
    int ImageState(int image) const;

    // ---- monitor ----------------------------------------------------------------------------------
    void OnMeasureChanged(vcMeasureTool& tool) override;
    // Closes the form: true.
    bool OnMeasureRightButtonUp(vcMeasureTool& tool) override;

    // ---- formats (public for tests) ---------------------------------------------------------------
    static std::string FormatCoordinate(double v);
    static std::string FormatDistance(double v);
    static std::string FormatAngle(const gePoint2& from, const gePoint2& to);
    static std::string FormatArea(double v);
    static std::string FormatVectorLength(double v);
    // Degrees counter-clockwise from +X, in (-180, 180].
    static double AngleDegrees(const gePoint2& from, const gePoint2& to);

private:
    void EmptyReadouts();
    void EmptyVectorGroup();
    void ShowPoints(const vcMeasureTool& tool);
    void ShowSpan(const vcMeasureTool& tool);
    vcMeasureTool* ActiveTool() const;

    std::map<int, std::string> texts_;
    std::array<bool, 4> groups_{};
    std::array<int, kImageCount> images_{};
    bool vectorMode_ = false;
};
