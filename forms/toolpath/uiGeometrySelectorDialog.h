#pragma once
// The geometry selector (template 625): a modal dialog that edits a filter in
// place and re-selects, live, what passes it. The rules are the headless model's
// (uiGeometrySelectorModel.h); this window binds the controls by id, forwards
// clicks, list checks and typing, and shows what the model answers.
//
//     vcGeometryFilter& f = ...;
//     uiGeometrySelectorModel model(f, true);
//     uiGeometrySelectorDialog dlg(model);
//     bool ok = dlg.exec() == QDialog::Accepted;
//
// Typing in the diameter or tolerance edit restarts a one-shot timer (750 ms,
// SetEditInterval for tests); leaving the edit updates at once. The dialog
// reopens where it was last closed while the program runs. User-interface
// thread only.
#include <QDialog>
#include <QTimer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QRadioButton;
class uiGeometrySelectorModel;
struct uiSelectorResult;

class uiGeometrySelectorDialog : public QDialog {
    Q_OBJECT
public:
    explicit uiGeometrySelectorDialog(uiGeometrySelectorModel& model, QWidget* parent = nullptr);
    ~uiGeometrySelectorDialog() override;

    QTimer& EditTimer() { return editTimer_; }
    void SetEditInterval(int ms) { editTimer_.setInterval(ms); }

    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void FillLayers();
    void WriteControls();
    void ReadControls();
    void Refresh();
    void ShowResult(const uiSelectorResult& r);
    void OnLayerItemChanged(QListWidgetItem* item);
    void RememberRect();

    uiGeometrySelectorModel& model_;
    QTimer editTimer_;
    QListWidget* layers_ = nullptr;
    bool fillingList_ = false;
    bool writing_ = false;
};

// Installs the dialog as the program's geometry selector (SetGeometrySelectorRunner).
void uiInstallGeometrySelector();
