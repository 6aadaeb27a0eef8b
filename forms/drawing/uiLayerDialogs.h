#pragma once
// The two modal dialogs of the layer window: a new layer (template 420) and
// deleting a layer that holds objects (template 421). Their rules are in
// uiLayerRules.h; these widgets bind controls by id.
//
//     uiLayerNewDialog add(doc, true);
//     if (add.exec() == QDialog::Accepted && !add.MakeActive()) ...
//     uiLayerDeleteDialog ask(*layer, layers);
//     if (ask.exec() == QDialog::Accepted) target = ask.Target();   // null: delete the objects
//
// User-interface thread only.
#include <QDialog>

#include <cstdint>

class CorvaneCadDoc;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class uiColourButton;
class vcCadLayer;
class vcCadLayerManager;

class uiLayerNewDialog : public QDialog {
    Q_OBJECT
public:
    // doc may be null: the dialog then shows an empty name and makes nothing.
    uiLayerNewDialog(CorvaneCadDoc* doc, bool makeActive, QWidget* parent = nullptr);
    // The make-active box as OK read it.
    bool MakeActive() const { return makeActive_; }
    // OK: the checks' message and the dialog stays open, or the layer is made
    // (one undo step) and the dialog closes.
    void OnOK();

private:
    CorvaneCadDoc* doc_;
    bool makeActive_;
    QLineEdit* name_;
    uiColourButton* colour_;
    QCheckBox* visible_;
    QCheckBox* active_;
};

class uiLayerDeleteDialog : public QDialog {
    Q_OBJECT
public:
    uiLayerDeleteDialog(vcCadLayer& layer, const vcCadLayerManager& layers, QWidget* parent = nullptr);
    // After OK: the layer the objects go to; null when they are deleted.
    vcCadLayer* Target() const { return target_; }
    // OK: in move mode without a chosen entry the dialog stays open.
    void OnOK();

private:
    void UpdateEnabled();

    vcCadLayer* target_ = nullptr;
    QRadioButton* move_;
    QRadioButton* remove_;
    QComboBox* targets_;
    class QLabel* targetsLabel_;
};
