#pragma once
// The plate production dialog (template 406): the layout of plates on sheets,
// the table the plates' texts come from, how each text variable is filled, and
// Produce. Its rules and the production itself are plPlateProduction's
// (plPlateProduction.h); this widget binds controls by id and reads and writes
// them as the events of the dialog give it.
//
//     uiPlateProductionDialog::Open(doc);   // command 33130 with a selection
//
// Modal to the application while it is open, and kept open after producing, so
// the user can change the table and produce again (the first result is taken
// back). User-interface thread only.
#include <QDialog>

#include "plPlateProduction.h"

class CCalcEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

class uiPlateProductionDialog : public QDialog {
    Q_OBJECT
public:
    uiPlateProductionDialog(CorvaneCadDoc& document, QWidget* parent);
    ~uiPlateProductionDialog() override;

    // Shows the dialog for the document's selection, unless the template lies on
    // plate layers (message 485). The dialog deletes itself when closed.
    static uiPlateProductionDialog* Open(CorvaneCadDoc& document);
    // The open dialog, or null.
    static uiPlateProductionDialog* Instance();

    plPlateProduction& Model() { return model_; }

    void OnProduce();
    void OnLoadTextFile();

private:
    void WriteControls();
    void ReadControls();
    void ReadLayoutEdits();
    void RecalculatePlateCounts();
    void EnableControls();
    void FillVariableList();
    void FillColumnCombo();
    void ShowVariable();
    void StoreVariable();
    void OnVariableSelected(QTreeWidgetItem* item, QTreeWidgetItem* previous);
    void OnColumnSelected(int item);
    void UpdateVariableItem(int index);
    txtVariable* Selected() const { return model_.Variable(selected_); }

    plPlateProduction model_;
    CCalcEdit* sheetWidth_ = nullptr;
    CCalcEdit* sheetHeight_ = nullptr;
    CCalcEdit* plateWidth_ = nullptr;
    CCalcEdit* plateHeight_ = nullptr;
    CCalcEdit* margins_[4] = {nullptr, nullptr, nullptr, nullptr};  // left, right, top, bottom
    CCalcEdit* xSpacing_ = nullptr;
    CCalcEdit* ySpacing_ = nullptr;
    QLineEdit* across_ = nullptr;
    QLineEdit* up_ = nullptr;
    QCheckBox* link_ = nullptr;
    QCheckBox* autoCalc_ = nullptr;
    QCheckBox* createToolpaths_ = nullptr;
    QPlainTextEdit* table_ = nullptr;
    QRadioButton* separators_[4] = {nullptr, nullptr, nullptr, nullptr};
    QCheckBox* headings_ = nullptr;
    QLineEdit* lineCount_ = nullptr;
    QTreeWidget* variables_ = nullptr;
    QLabel* variableName_ = nullptr;
    QComboBox* source_ = nullptr;
    QComboBox* kind_ = nullptr;
    QLineEdit* start_ = nullptr;
    QLineEdit* increment_ = nullptr;
    QLineEdit* digits_ = nullptr;
    QLineEdit* decimals_ = nullptr;
    QLabel* startLabel_ = nullptr;
    QLabel* incrementLabel_ = nullptr;
    QLabel* digitsLabel_ = nullptr;
    QLabel* decimalsLabel_ = nullptr;
    int selected_ = -1;
    bool writing_ = false;
};
