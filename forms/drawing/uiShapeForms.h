#pragma once
// The drawing toolbox's shape forms: circle (template 236), rectangle and
// ellipse (234, 425), polygon (478) and star (479). Each owns its headless
// model (view2d/core vcShapeFormModels.h), binds its controls to it by control
// id (the object names) and pairs with it, so that the shape tools find the
// model as the toolbox's current form.
//
//     auto form = std::make_unique<CCircleForm>();   // model read from the profile
//     form->OnInitDialog();                          // tool active, fields filled
//
// uiRegisterShapeForms() registers the forms with their document commands
// (32787, 32827, 32829, 32828, 33155; the polyline 32848 and arc 32830 forms) and lets the design view's tools reach
// the drawing toolbox. User-interface thread only.
#include <memory>

#include "uiDrawingPanelDialog.h"
#include "vcShapeFormModels.h"

class QLineEdit;

// The shared frame: the model pairing, the units labels, the create (1) and
// close (2) buttons and the refresh when the model changes under the tool.
class uiShapeFormBase : public uiDrawingPanelDialog {
    Q_OBJECT
public:
    ~uiShapeFormBase() override;
    bool OnInitDialog() override;
    vcDrawingFormModel& Model() const { return *model_; }

protected:
    explicit uiShapeFormBase(std::unique_ptr<vcDrawingFormModel> model);
    // Create (or apply); the close button runs the model's Close.
    virtual void OnCreate() = 0;
    // Enables the create button and sets its caption (341 or 340).
    virtual void UpdateControlStates();
    void FinishBuilding(int unitsLabels[], int count, int height);
    QLineEdit* Field(int id) const;
    double FieldValue(int id) const;
    void ShowField(int id, double value) const;

private:
    std::unique_ptr<vcDrawingFormModel> model_;
    std::vector<int> unitsLabels_;
};

class CCircleForm : public uiShapeFormBase {
    Q_OBJECT
public:
    static constexpr int kTemplate = 236;
    CCircleForm();
    CCircleFormModel& Circle() const { return static_cast<CCircleFormModel&>(Model()); }
    void DoDataExchange(bool save) override;

protected:
    void OnCreate() override;
    void UpdateControlStates() override;

private:
    void RefreshValueLabel();
};

class RectangleEllipseForm : public uiShapeFormBase {
    Q_OBJECT
public:
    static constexpr int kRectangleTemplate = 234, kEllipseTemplate = 425;
    explicit RectangleEllipseForm(bool rectangle);
    RectangleEllipseFormModel& Shape() const { return static_cast<RectangleEllipseFormModel&>(Model()); }
    void DoDataExchange(bool save) override;

protected:
    void OnCreate() override;
    void UpdateControlStates() override;
};

// The polygon (star = false, template 478) and star (479) forms.
class PolygonForm : public uiShapeFormBase {
    Q_OBJECT
public:
    static constexpr int kTemplate = 478;
    PolygonForm();
    vcRegularShapeFormModel& Regular() const { return static_cast<vcRegularShapeFormModel&>(Model()); }
    void DoDataExchange(bool save) override;

protected:
    PolygonForm(std::unique_ptr<vcRegularShapeFormModel> model, bool star);
    void OnCreate() override;
    // A spin arrow: Qt's up arrow is the framework's negative delta.
    void OnSpin(int id, int qtStep);

private:
    void Build(bool star);
    bool star_;
};

class StarForm : public PolygonForm {
    Q_OBJECT
public:
    static constexpr int kTemplate = 479;
    StarForm();
    StarFormModel& Star() const { return static_cast<StarFormModel&>(Model()); }
    void DoDataExchange(bool save) override;
};

void uiRegisterShapeForms();
