#pragma once
// The models of the shape forms of the drawing toolbox: circle, rectangle or
// ellipse, polygon and star. Each keeps its fields as numbers, reads and writes
// its profile section, answers its tool (the drag sets the size, a click
// creates a shape of the form's size) and edits a selected shape of its kind in
// place (see vcDrawingFormModel for the shared steps).
//
//     PolygonFormModel m;  m.numSides = 6;  m.radius = 10;
//     m.OnCreate();                                   // new hexagon at the centre, undo 514
//     m.SetCentreAndRadius(5, 5, 3);                  // what the tool does while dragging
//
// Profile values that are not finite, negative sizes and an anchor index
// outside 0..4 fall back to the defaults; counts outside 3..kMaxShapeCount
// too. User-interface thread only.
#include "geBox.h"
#include "gePoint.h"
#include "vcDrawingFormModel.h"
#include "vcShapeBuilders.h"

inline constexpr int kCircleUndoId = 344, kRectangleUndoId = 329, kEllipseUndoId = 343, kPolygonUndoId = 514,
                     kStarUndoId = 515;

class CCircleFormModel : public vcDrawingFormModel {
public:
    CCircleFormModel();
    ~CCircleFormModel() override;

    double radius = 0.0;
    double centreX = 0.0, centreY = 0.0;
    // Process-wide: the value field shows the diameter.
    static bool& UseDiameter();

    // The value field's number (radius or diameter) and back.
    double GetValueField() const { return UseDiameter() ? radius * 2 : radius; }
    void SetValueField(double value) { radius = UseDiameter() ? value * 0.5 : value; }

    // The tool's calls.
    void SetFromBox(const geBox2& box);
    void SetCentre(const gePoint2& point);
    // Creates from the fields, or applies them to the selected circle.
    void CreateShape(bool selectNew);
    // The selected circle's square box (half diagonal = radius).
    bool GetSelectedCircleBox(geBox2& box);
    void ApplyToSelected(const geBox2& box);

    bool SelectionIsEditable() override;
    void SelectionChanged() override;
    bool CreateEnabled() const { return radius > 0; }
};

class RectangleEllipseFormModel : public vcDrawingFormModel {
public:
    explicit RectangleEllipseFormModel(bool rectangle);
    ~RectangleEllipseFormModel() override;

    const bool isRectangle;
    int anchorIndex = 4;
    double anchorX = 0.0, anchorY = 0.0;
    double width = 10.0, height = 10.0;
    int cornerType = 0;  // 0 square, 1 rounded, 2 inverted
    double cornerRadius;

    // 0, +|cornerRadius| or -|cornerRadius| by cornerType (0 in ellipse mode).
    double GetCornerSettings() const;
    void SetFromBox(const geBox2& box, double signedRadius);
    void SetAnchor(const gePoint2& point);
    bool AcceptsShape(const vcCadObject* object, double* signedRadius) const;
    bool GetSelectedShapeBox(geBox2& box, double& signedRadius);
    // An anchor radio clicked: the anchor follows to that point of the selected shape.
    void ChooseAnchor(int index);
    void OnCreate();
    void ApplyToSelected(const geBox2& box, double oldSignedRadius);

    bool SelectionIsEditable() override;
    void SelectionChanged() override;
    bool CreateEnabled() const { return width > 0 && height > 0; }

private:
    std::unique_ptr<vcCadObject> Build(double w, double h) const;
};

// The polygon and star forms are twins; the star adds the inner radius.
class vcRegularShapeFormModel : public vcDrawingFormModel {
public:
    double radius = 1.0;
    double centreX = 0.0, centreY = 0.0;
    int count = 5;  // sides or points

    // The tools' calls.
    void SetCentreAndRadius(double x, double y, double r);
    void CreateAt(const gePoint2& point, bool select);
    void OnCreate();
    // Spin steps: delta <= 0 adds one, > 0 takes one; ignored below 3 or above the cap.
    void StepCount(int delta);

    bool SelectionIsEditable() override;
    void SelectionChanged() override;
    bool CreateEnabled() const { return radius > 0; }

protected:
    vcRegularShapeFormModel(std::string tool, std::string section, const char* countKey, int undoId);
    void ReadProfile();
    virtual void WriteProfile() const;
    // The shape's test; outputs may be null.
    virtual bool Test(const vcCadObject* object, gePoint2* c, double* r, double* ri, int* n) const = 0;
    virtual std::unique_ptr<vcCadContour> Build(const gePoint2& c, double r, double ri, int n) const = 0;
    virtual double InnerRadius(double r) const { return r; }
    virtual bool ValuesValid() const;
    virtual void TakeInner(double, double) {}

private:
    void ApplyToSelected(vcCadObject* object);
    const char* countKey_;
    int undoId_;
};

class PolygonFormModel : public vcRegularShapeFormModel {
public:
    PolygonFormModel();
    ~PolygonFormModel() override;
    int& numSides = count;

protected:
    bool Test(const vcCadObject* object, gePoint2* c, double* r, double* ri, int* n) const override;
    std::unique_ptr<vcCadContour> Build(const gePoint2& c, double r, double ri, int n) const override;
};

class StarFormModel : public vcRegularShapeFormModel {
public:
    StarFormModel();
    ~StarFormModel() override;
    int& numPoints = count;
    double innerRadiusPercent = 50.0;  // 1..99
    // Spin step of the percentage, as StepCount.
    void StepPercent(int delta);

protected:
    void WriteProfile() const override;
    bool Test(const vcCadObject* object, gePoint2* c, double* r, double* ri, int* n) const override;
    std::unique_ptr<vcCadContour> Build(const gePoint2& c, double r, double ri, int n) const override;
    double InnerRadius(double r) const override { return r * innerRadiusPercent * 0.01; }
    bool ValuesValid() const override;
    void TakeInner(double outer, double inner) override;
};
