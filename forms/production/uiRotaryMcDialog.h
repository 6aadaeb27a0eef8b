#pragma once
// The rotary output dialog (template 494): the wrap diameter, Z zero on the
// surface or on the axis, and the angle the job wraps. Modal; the save form runs
// it through Run before a wrapping post-processor writes.
//
//     RotaryOutputChoice c{...};
//     if (uiRotaryMcDialog::Run(c)) use(c.diameter, c.zOnSurface);
//
// The angle and OK rules are the headless ones (ToolpathSaveRules.h). Tests
// answer the dialog with SetRunHook instead of a modal loop.
// User-interface thread only.
#include <QDialog>

#include <functional>

#include "ToolpathSaveRules.h"

class CCalcEdit;
class QLabel;
class QPushButton;
class QRadioButton;

class uiRotaryMcDialog : public QDialog {
    Q_OBJECT
public:
    explicit uiRotaryMcDialog(const RotaryOutputChoice& choice, QWidget* parent = nullptr);

    // The dialog run modally (or through the hook); true for OK with `choice` updated.
    static bool Run(RotaryOutputChoice& choice);
    // Replaces the modal loop: the hook gets the shown dialog and answers OK or not.
    static void SetRunHook(std::function<bool(uiRotaryMcDialog&)> hook);

    // Angle text and OK from the diameter field (1087).
    void OnSelectionChanged();
    // Stores the controls into the choice and closes with OK.
    void OnOK();
    const RotaryOutputChoice& Choice() const { return choice_; }

private:
    void Reload();
    void Store();

    RotaryOutputChoice choice_;
    CCalcEdit* diameter_ = nullptr;
    QLabel* angle_ = nullptr;
    QRadioButton* onSurface_ = nullptr;
    QRadioButton* onAxis_ = nullptr;
    QPushButton* ok_ = nullptr;
};
