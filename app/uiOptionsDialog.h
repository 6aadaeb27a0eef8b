#pragma once
// The program options dialog: the option store's settings in a two-column grid
// (caption, value) under four categories, and a button that resets every option.
//
//     CorvaneOptions dialog;
//     if (dialog.exec() == QDialog::Accepted) dialog.ApplyToOptions();
//
// The dialog works on its own copy of the values, loaded at construction: nothing
// reaches the store before ApplyToOptions, except a reset, which writes the
// defaults at once (and so stays even when the dialog is then cancelled). The
// setters limit what they are given (timeout 15..600 with above 600 giving 60,
// tolerances 0.00004..0.02 inch). Each value editor's object name is its caption's
// string id; the grid is 442, the reset button 1025.
// User-interface thread only.
#include "apAppDefaults.h"

#include <QDialog>

#include <variant>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;
class QHBoxLayout;

class uiOptionsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kGridId = 442;
    explicit uiOptionsDialog(QWidget* parent = nullptr);

    QTreeWidget* Grid() const { return grid_; }
    // Builds the grid; call once the derived dialog is constructed.
    void InitDialog();
    // OK: ApplyGrid, then close.
    void accept() override;

protected:
    virtual void FillGrid(QTreeWidget* grid) = 0;
    virtual void ApplyGrid(QTreeWidget*) {}
    QHBoxLayout* ButtonRow() const { return buttons_; }

private:
    QTreeWidget* grid_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
};

class CorvaneOptions : public uiOptionsDialog {
    Q_OBJECT
public:
    static constexpr int kResetButtonId = 1025;
    explicit CorvaneOptions(QWidget* parent = nullptr);

    void LoadFromOptions();
    void OnResetDefaults();
    void ApplyToOptions();

    struct Fields {
        bool preserveTabLayout, preserveDialogLayout, preserveViewLayout, showSplash;
        bool shadedBackground;
        apColour topColour, bottomColour;
        bool drawOrigin, printShaded, swapTo3d, create2dPreviews;
        apColour previewColour;
        bool opsVisibleWithPreview;
        int fixingTimeout;
        double tolerance2d, toleranceTapercut;
    };
    const Fields& GetFields() const { return fields_; }

protected:
    void FillGrid(QTreeWidget* grid) override;

private:
    using Field = std::variant<bool*, apColour*, int*, double*>;
    struct Binding {
        Field field;
        QWidget* editor;
    };
    QTreeWidgetItem* AddCategory(QTreeWidget* grid, unsigned captionId);
    void AddItem(QTreeWidgetItem* category, unsigned captionId, unsigned descriptionId, Field field);
    void ShowFields();

    Fields fields_{};
    std::vector<Binding> bindings_;
};
