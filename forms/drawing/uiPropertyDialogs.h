#pragma once
// The object property dialogs: the bitmap's fade (template 542), a node's exact
// coordinates (template 456) and one guide line's move, lock, delete and copies
// (template 476). Their rules are uiPropertyDialogRules.h's; these widgets bind
// controls by id. The select tool and the design view open them through the
// three Show functions at the end, each modal.
//
//     ShowBitmapPropertiesDialog(bitmap, parent);               // the bitmap's properties dialog
//     double x = node.x, y = node.y;
//     if (ShowNodePropertiesDialog(x, y, parent)) ...           // OK with a change: record 499, move
//     if (ShowGuidePropertiesDialog(doc, view, guide, parent) == uiGuideDialogModel::kDeletedResult) ...
//
// Coordinates are in document units. User-interface thread only.
#include <QDialog>

#include "uiPropertyDialogRules.h"

class CCalcEdit;
class CorvaneCadDoc;
class QCheckBox;
class QLabel;
class QRadioButton;
class QSlider;
class vcCadBitmap;
class vcCadView;
class vcGuideLine;

class uiBitmapPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    // Without a bitmap or an open document the dialog shows no values.
    uiBitmapPropertiesDialog(vcCadBitmap* bitmap, QWidget* parent = nullptr);

private:
    void OnSlider(int percent);

    vcCadBitmap* bitmap_;
    QSlider* slider_;
    QLabel* percent_;
};

class uiNodePropertiesDialog : public QDialog {
    Q_OBJECT
public:
    uiNodePropertiesDialog(double x, double y, QWidget* parent = nullptr);
    double X() const { return x_; }
    double Y() const { return y_; }
    bool IsChanged() const { return changed_; }

private:
    void OnEdited();
    void OnOK();

    double x_, y_;
    bool changed_ = false;
    CCalcEdit* xEdit_;
    CCalcEdit* yEdit_;
    QWidget* ok_;
};

class uiGuidePropertiesDialog : public QDialog {
    Q_OBJECT
public:
    uiGuidePropertiesDialog(CorvaneCadDoc* doc, vcCadView* view, vcGuideLine* guide, QWidget* parent = nullptr);
    uiGuideDialogModel& Model() { return model_; }

private:
    void LoadControls();
    void ReadControls();
    void UpdateEnabled();

    uiGuideDialogModel model_;
    uiGuideControls controls_;
    QLabel* start_;
    CCalcEdit* position_;
    QCheckBox* locked_;
    QWidget* move_;
    QRadioButton* absolute_;
    QRadioButton* spacing_;
    CCalcEdit* value_;
    CCalcEdit* copies_;
    QWidget* copiesLabel_;
    QWidget* spin_;
};

void ShowBitmapPropertiesDialog(vcCadBitmap& bitmap, QWidget* parent);
// True when OK was pressed after an edit; x and y then hold the typed values.
bool ShowNodePropertiesDialog(double& x, double& y, QWidget* parent);
// The dialog's result: QDialog's, or uiGuideDialogModel::kDeletedResult.
int ShowGuidePropertiesDialog(CorvaneCadDoc& doc, vcCadView* view, vcGuideLine& guide, QWidget* parent);
