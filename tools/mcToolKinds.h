#pragma once
// The nine tool kinds: each builds its profile from its cutting data and answers
// in closed form where its shape allows (profile height and radius, flat radius,
// full-width depth, passes, offset tools), cuts and touches height grids with
// exact formulas (mcToolContact.cpp), and has its own record after the base's.
//
//   mcToolData d;  d.InMM = true;  d.ToolDia = 6;
//   mcVBitTool vbit(60.0, d);            // 60 degrees included, named "V-Bit ..."
//   double depth = vbit.GetPassDepth(1, 2.0);     // 2 x sqrt(2)
//
// Lengths are in the data's units, angles in degrees. A kind whose profile
// cannot be made is left without curves; creators check HasProfile() and drop it.
//
// Own records (after the base record of mcTool, little-endian):
//   ball nose, end mill, form tool   int32 1
//   radiused end mill                int32 1; float TipRadius
//   V-bit                            int32 1; double Angle
//   diamond drag                     (the V-bit's record) int32 2; double LineWidth
//   engraving                        int32 1; double Angle; float FlatRadius
//   radiused engraving               int32 1; double Angle; float TipRadius, Slope,
//                                    TangentRadius, TangentHeight
//   drill                            int32 1; double PointAngle
// Another version throws "<class>::Serialize - wrong version" (the diamond drag
// tool accepts 1 and 2 and reads LineWidth from 2 on).
#include "mcTool.h"

class vdContour;

// Text ids of the kinds' default names and the unit labels in them.
enum : unsigned {
    kMcTextUnitsMM = 125,
    kMcTextUnitsInches = 126,
    kMcTextEndMillName = 145,
    kMcTextVBitName = 146,
    kMcTextBallNoseName = 264,
    kMcTextEngravingName = 265,
    kMcTextFormToolName = 330,
    kMcTextDrillName = 357,
    kMcTextDiamondDragName = 367,
    kMcTextRadiusedEngravingName = 407,
    kMcTextRadiusedEndMillName = 411,
};

// x tan(2 degrees): the margin of cells the document adds around simulated material.
double GetTaperMargin(double x);

class mcBallNoseTool : public mcTool {
    AR_DECLARE_SERIAL(mcBallNoseTool)
public:
    mcBallNoseTool();
    explicit mcBallNoseTool(const mcToolData& data);
    void Serialize(arArchive& ar) override;
    std::string GetDefaultName() const override;
    void SetDefaultName() override;
    std::unique_ptr<mcTool> Clone(bool inMM) const override;
    std::unique_ptr<mcTool> CreateOffsetTool(double offset, bool inMM) const override;
    bool IsEqual(const mcTool* other) const override;
    bool CutHeightGrid(const mcFloatPoint3& point, const mcCellWindow& window, float reachSquared,
                       cmMeshModel& grid) const override;
    float GetContactHeight(double x, double y, float start, const mcCellWindow& window, float reachSquared,
                           const cmMeshModel& grid) const override;

protected:
    bool CutSweptCells(const mcFloatPoint3& from, const mcFloatPoint3& to, float radius, const mcCellWindow& window,
                       cmMeshModel& grid) const override;
    bool BuildProfile() override;
};

class mcEndMillTool : public mcTool {
    AR_DECLARE_SERIAL(mcEndMillTool)
public:
    mcEndMillTool();
    explicit mcEndMillTool(const mcToolData& data);
    void Serialize(arArchive& ar) override;
    std::string GetDefaultName() const override;
    void SetDefaultName() override;
    std::unique_ptr<mcTool> Clone(bool inMM) const override;
    std::unique_ptr<mcTool> CreateOffsetTool(double offset, bool inMM) const override;
    double GetFlatRadius(bool inMM) const override;
    // 0 across the flat bottom. The profile starts at the side, so its height
    // table holds no heights between the axis and the side.
    double GetProfileHeight(float radius, bool inMM) const override;
    bool IsEqual(const mcTool* other) const override;
    bool CutHeightGrid(const mcFloatPoint3& point, const mcCellWindow& window, float reachSquared,
                       cmMeshModel& grid) const override;
    // The flat bottom touches first (the table has no heights under it).
    float GetContactHeight(double x, double y, float start, const mcCellWindow& window, float reachSquared,
                           const cmMeshModel& grid) const override;

protected:
    bool CutSweptCells(const mcFloatPoint3& from, const mcFloatPoint3& to, float radius, const mcCellWindow& window,
                       cmMeshModel& grid) const override;
    bool BuildProfile() override;
};

class mcRadiusedEndMillTool : public mcTool {
    AR_DECLARE_SERIAL(mcRadiusedEndMillTool)
public:
    mcRadiusedEndMillTool();
    // The tip radius is limited to half the diameter.
    mcRadiusedEndMillTool(double tipRadius, const mcToolData& data);
    void Serialize(arArchive& ar) override;
    std::string GetDefaultName() const override;
    void SetDefaultName() override;
    std::unique_ptr<mcTool> Clone(bool inMM) const override;
    std::unique_ptr<mcTool> CreateOffsetTool(double offset, bool inMM) const override;
    bool IsEqual(const mcTool* other) const override;
    virtual double GetTipRadius(bool inMM) const { return ToUnits(TipRadius, inMM); }

    float TipRadius = 0;

protected:
    bool BuildProfile() override;
};

class mcVBitTool : public mcTool {
    AR_DECLARE_SERIAL(mcVBitTool)
public:
    mcVBitTool();
    mcVBitTool(double angle, const mcToolData& data);
    void Serialize(arArchive& ar) override;
    std::string GetDefaultName() const override;
    void SetDefaultName() override;
    std::unique_ptr<mcTool> Clone(bool inMM) const override;
    // Slope x radius, at any radius (the cone has no end here).
    double GetProfileHeight(float radius, bool inMM) const override;
    double GetProfileRadius(float height, bool inMM) const override;
    double GetFullWidthDepth(bool inMM) const override;
    double GetToolAngle() const override { return Angle; }
    bool IsEqual(const mcTool* other) const override;
    // The first index from 0 to 99 whose pass depth reaches the depth; 100 when none.
    std::int32_t GetNumberOfPasses(double passDepth, double depth) const override;
    // x for index 0 and below, else x sqrt(index + 1): each pass removes the
    // cross-section of the first.
    double GetPassDepth(std::int32_t index, double passDepth) const override;
    bool CutHeightGrid(const mcFloatPoint3& point, const mcCellWindow& window, float reachSquared,
                       cmMeshModel& grid) const override;

    double Angle = 0;   // included angle, degrees
    float Slope = 0;    // height per unit of radius: tan(90 - Angle / 2)

protected:
    bool CutSweptCells(const mcFloatPoint3& from, const mcFloatPoint3& to, float radius, const mcCellWindow& window,
                       cmMeshModel& grid) const override;
    bool BuildProfile() override;
    // Reads or writes the V-bit's own record.
    void SerializeVBit(arArchive& ar, const char* className);
};

class mcEngravingTool : public mcTool {
    AR_DECLARE_SERIAL(mcEngravingTool)
public:
    mcEngravingTool();
    mcEngravingTool(double angle, double flatDiameter, const mcToolData& data);
    void Serialize(arArchive& ar) override;
    std::string GetDefaultName() const override;
    void SetDefaultName() override;
    std::unique_ptr<mcTool> Clone(bool inMM) const override;
    std::unique_ptr<mcTool> CreateOffsetTool(double offset, bool inMM) const override;
    double GetProfileHeight(float radius, bool inMM) const override;
    double GetProfileRadius(float height, bool inMM) const override;
    double GetFlatRadius(bool inMM) const override;
    bool IsFlatBottomed() const override { return FlatRadius > 0; }
    double GetFullWidthDepth(bool inMM) const override;
    double GetToolAngle() const override { return Angle; }
    bool IsEqual(const mcTool* other) const override;
    bool CutHeightGrid(const mcFloatPoint3& point, const mcCellWindow& window, float reachSquared,
                       cmMeshModel& grid) const override;

    double Angle = 0;
    float FlatRadius = 0;
    float Slope = 0;

protected:
    bool CutSweptCells(const mcFloatPoint3& from, const mcFloatPoint3& to, float radius, const mcCellWindow& window,
                       cmMeshModel& grid) const override;
    bool BuildProfile() override;
};

class mcRadiusedEngravingTool : public mcTool {
    AR_DECLARE_SERIAL(mcRadiusedEngravingTool)
public:
    mcRadiusedEngravingTool();
    // Angles above 179.9 are halved, and 90 when still above; the tip radius is
    // limited to half the diameter.
    mcRadiusedEngravingTool(double angle, double tipRadius, const mcToolData& data);
    void Serialize(arArchive& ar) override;
    std::string GetDefaultName() const override;
    void SetDefaultName() override;
    std::unique_ptr<mcTool> Clone(bool inMM) const override;
    std::unique_ptr<mcTool> CreateOffsetTool(double offset, bool inMM) const override;
    double GetFullWidthDepth(bool inMM) const override;
    double GetToolAngle() const override { return Angle; }
    bool IsEqual(const mcTool* other) const override;
    virtual double GetTipRadius(bool inMM) const { return ToUnits(TipRadius, inMM); }
    bool CutHeightGrid(const mcFloatPoint3& point, const mcCellWindow& window, float reachSquared,
                       cmMeshModel& grid) const override;
    float GetContactHeight(double x, double y, float start, const mcCellWindow& window, float reachSquared,
                           const cmMeshModel& grid) const override;

    double Angle = 0;
    float TipRadius = 0;
    float Slope = 0;
    float TangentRadius = 0;         // where the ball tip meets the cone
    float TangentRadiusSquared = 0;
    float TangentHeight = 0;

protected:
    bool CutSweptCells(const mcFloatPoint3& from, const mcFloatPoint3& to, float radius, const mcCellWindow& window,
                       cmMeshModel& grid) const override;
    bool BuildProfile() override;
};

class mcDrillTool : public mcTool {
    AR_DECLARE_SERIAL(mcDrillTool)
public:
    mcDrillTool();
    // The feed rate becomes 3.123 x the plunge rate; a point angle below 0 or
    // above 179.9 makes a flat drill (0).
    mcDrillTool(const mcToolData& data, double pointAngle);
    void Serialize(arArchive& ar) override;
    std::string GetDefaultName() const override;
    void SetDefaultName() override;
    std::unique_ptr<mcTool> Clone(bool inMM) const override;
    std::unique_ptr<mcTool> CreateOffsetTool(double offset, bool inMM) const override;
    bool IsEqual(const mcTool* other) const override;

    double PointAngle = 0;

    static constexpr double kFeedPerPlunge = 3.123;

protected:
    bool BuildProfile() override;
};

class mcFormTool : public mcTool {
    AR_DECLARE_SERIAL(mcFormTool)
public:
    mcFormTool();
    // The contour's polyline becomes the profile when the contour is open;
    // otherwise the tool has none.
    mcFormTool(const vdContour* contour, const mcToolData& data);
    mcFormTool(const vdBulgePolyline* profile, const mcToolData& data);
    void Serialize(arArchive& ar) override;
    std::string GetDefaultName() const override;
    void SetDefaultName() override;
    std::unique_ptr<mcTool> Clone(bool inMM) const override;
    // The two profiles agree within 0.0001.
    bool IsEqual(const mcTool* other) const override;
};

class mcDiamondDragTool : public mcVBitTool {
    AR_DECLARE_SERIAL(mcDiamondDragTool)
public:
    mcDiamondDragTool();
    // The V-bit (name and profile included), then kind 9, the line width, and a
    // stepdown of 0.99 x the profile height at half the diameter.
    mcDiamondDragTool(double lineWidth, double angle, const mcToolData& data);
    void Serialize(arArchive& ar) override;
    std::string GetDefaultName() const override;
    std::unique_ptr<mcTool> Clone(bool inMM) const override;
    bool IsEqual(const mcTool* other) const override;
    double GetLineWidth(bool inMM) const;

    double LineWidth = 0.1;
};
