#pragma once
// The drawing toolbox's move (template 230), size (229), rotate (232) and
// mirror (233) forms. Each owns its headless model (view2d/core
// vcTransformFormModels.h) and binds its controls to it by control id (the
// object names); the model does the work and tells the form when to reload.
//
//     auto form = std::make_unique<MoveForm>();   // select tool in transform mode
//     form->OnInitDialog();                       // fields from the selection's box
//
// uiRegisterTransformForms() registers them with their document commands
// 32925-32928. User-interface thread only.
#include <functional>
#include <initializer_list>
#include <memory>

#include "uiDrawingPanelDialog.h"
#include "vcTransformFormModels.h"

class QLineEdit;

// The shared frame: model pairing, reload and enabled-state hooks, the anchor
// radios (1090-1094, one group), the apply (1) and close (2) buttons.
class uiTransformFormBase : public uiDrawingPanelDialog {
    Q_OBJECT
public:
    ~uiTransformFormBase() override;
    bool OnInitDialog() override;
    vcTransformFormModel& Model() const { return *model_; }

protected:
    explicit uiTransformFormBase(std::unique_ptr<vcTransformFormModel> model);
    virtual void InitModel() = 0;
    virtual void UpdateControlStates() = 0;
    // Anchor radios at `top`; a click reports the anchor number.
    void BuildAnchors(int top, std::function<void(int)> clicked);
    void CheckAnchor(int anchor);
    // The apply button (caption) and, with `close`, the close button, at `top`.
    void BuildButtons(int top, const QString& apply, bool close);
    QLineEdit* Field(int id) const;
    double FieldValue(int id) const;
    bool FieldFilled(int id) const;
    // Rewrites a field only when it shows another number: the user's own
    // typing is left as typed.
    void ShowField(int id, double value) const;
    void SetEnabled(std::initializer_list<int> ids, bool on) const;
    void SetUnitsLabels(std::initializer_list<int> ids) const;

private:
    std::unique_ptr<vcTransformFormModel> model_;
};

class MoveForm : public uiTransformFormBase {
    Q_OBJECT
public:
    static constexpr int kTemplate = 230;
    MoveForm();
    MoveFormModel& Move() const { return static_cast<MoveFormModel&>(Model()); }
    void DoDataExchange(bool save) override;

protected:
    void InitModel() override;
    void UpdateControlStates() override;
};

class SizeForm : public uiTransformFormBase {
    Q_OBJECT
public:
    static constexpr int kTemplate = 229;
    SizeForm();
    SizeFormModel& Size() const { return static_cast<SizeFormModel&>(Model()); }
    void DoDataExchange(bool save) override;

protected:
    void InitModel() override;
    void UpdateControlStates() override;
};

class RotateForm : public uiTransformFormBase {
    Q_OBJECT
public:
    static constexpr int kTemplate = 232;
    RotateForm();
    RotateFormModel& Rotate() const { return static_cast<RotateFormModel&>(Model()); }
    void DoDataExchange(bool save) override;

protected:
    void InitModel() override;
    void UpdateControlStates() override;
};

class MirrorForm : public uiTransformFormBase {
    Q_OBJECT
public:
    static constexpr int kTemplate = 233;
    MirrorForm();
    MirrorFormModel& Mirror() const { return static_cast<MirrorFormModel&>(Model()); }
    void DoDataExchange(bool save) override;

protected:
    void InitModel() override;
    void UpdateControlStates() override;
};

void uiRegisterTransformForms();
