/*
 * Builds a two-column grid whose editors are bound by pointer to the members of one set of option
 * values, and copies those values from and to the option store. The base class lays out the grid
 * and the buttons and leaves the rows to a virtual function, so a derived constructor must load
 * its values first and call InitDialog last. From then on each edit goes through a change handler
 * straight into the bound member. The store sees the values when ApplyToOptions runs, while a
 * reset goes the other way: store, members, editors.
 */
#include "uiOptionsDialog.h"

#include "CCalcEdit.h"
#include "apDocumentHost.h"
#include "utCommonControls.h"
#include "utEditField.h"
#include "utFormat.h"

#include "rsStringTable.h"

#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString Text(unsigned id) { return QString::fromStdString(rsGetString(id)); }

constexpr unsigned kTrueText = 716, kFalseText = 717;
// Passed as a description id, this makes AddItem leave out the tool tip and the status tip.
constexpr unsigned kNoDescription = 0;

// Red sits in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255.
QColor ToQColor(apColour c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
// The inverse of ToQColor; alpha is dropped and the top byte stays zero.
apColour FromQColor(const QColor& c) {
    return static_cast<apColour>(c.red()) | static_cast<apColour>(c.green()) << 8 |
           static_cast<apColour>(c.blue()) << 16;
}

QString FormatTolerance(double value) { return QString::fromStdString(utFormatC("%0.4f", value)); }

}  // namespace

// FillGrid is not called here: it is pure virtual at this level, and during base construction a
// call would not reach the derived class. The grid therefore stays empty until InitDialog.
uiOptionsDialog::uiOptionsDialog(QWidget* parent) : QDialog(parent) {
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    grid_ = new QTreeWidget(this);
    grid_->setObjectName(QString::number(kGridId));
    grid_->setColumnCount(2);
    grid_->setHeaderHidden(true);
    grid_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    layout->addWidget(grid_, 1);  // the grid stretches with the dialog
    buttons_ = new QHBoxLayout;
    // This stretch takes index 0 of the row, so a button inserted at index 1 by a derived class
    // lands just before OK.
    buttons_->addStretch(1);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    buttons_->addWidget(ok);
    buttons_->addWidget(cancel);
    buttons_->addStretch(1);  // the buttons stay centred at the bottom
    layout->addLayout(buttons_);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Each call appends rows and nothing clears them first, so a second call would show every option
// twice.
void uiOptionsDialog::InitDialog() { FillGrid(grid_); }

// CorvaneOptions keeps the empty ApplyGrid, so for it OK merely closes with Accepted and the
// caller still has to run ApplyToOptions.
void uiOptionsDialog::accept() {
    ApplyGrid(grid_);
    QDialog::accept();
}

// ---------------------------------------------------------------------------

CorvaneOptions::CorvaneOptions(QWidget* parent) : uiOptionsDialog(parent) {
    setWindowTitle(Text(602));
    resize(460, 480);
    auto* reset = new QPushButton(Text(1025), this);
    reset->setObjectName(QString::number(kResetButtonId));
    // Index 1 follows the leading stretch, which gives the order reset, OK, Cancel.
    ButtonRow()->insertWidget(1, reset);
    connect(reset, &QPushButton::clicked, this, &CorvaneOptions::OnResetDefaults);
    // Must come before InitDialog, because FillGrid ends by showing whatever fields_ holds.
    LoadFromOptions();
    InitDialog();
}

// Overwrites fields_ in place, so the pointers held by the bindings and handlers stay valid. The
// editors keep their old contents until ShowFields runs.
void CorvaneOptions::LoadFromOptions() {
    Fields& f = fields_;
    f.preserveTabLayout = GetWindowPreserveTabLayout();
    f.preserveDialogLayout = GetWindowPreserveDialogLayout();
    f.preserveViewLayout = GetWindowPreserveViewLayout();
    f.showSplash = GetWindowShowSplashScreen();
    f.shadedBackground = Get3dViewUseShadedBackground();
    f.topColour = Get3dViewTopShadedBackgroundColour();
    f.bottomColour = Get3dViewBottomShadedBackgroundColour();
    f.drawOrigin = Get3dViewDrawOrigin();
    f.printShaded = GetPrintShadedBackground();
    f.swapTo3d = GetSwapTo3dWhenCalcToolpath();
    f.create2dPreviews = GetCreate2dToolpathPreviews();
    f.previewColour = Get2dToolpathPreviewSolidColour();
    f.opsVisibleWithPreview = GetToolpathOpsVisibleWithPreview();
    f.fixingTimeout = GetToolpathGeometryFixingTimeout();
    f.tolerance2d = GetAppDefaultTolerance2d();
    f.toleranceTapercut = GetAppDefaultToleranceTapercut();
}

QTreeWidgetItem* CorvaneOptions::AddCategory(QTreeWidget* grid, unsigned captionId) {
    auto* item = new QTreeWidgetItem(grid, QStringList{Text(captionId)});
    item->setData(0, Qt::UserRole, captionId);
    // Takes effect only on an item that already belongs to a tree, which the constructor call
    // above ensures.
    item->setFirstColumnSpanned(true);
    QFont bold = item->font(0);
    bold.setBold(true);
    item->setFont(0, bold);
    return item;
}

// The pointer type held in `field` picks the editor: bool a two-entry list, colour a button, int
// and double a calculating edit. The pointer is captured by the handler and stored in bindings_,
// so it must refer to something that lives as long as the dialog, as the members of fields_ do.
void CorvaneOptions::AddItem(QTreeWidgetItem* category, unsigned captionId, unsigned descriptionId, Field field) {
    auto* item = new QTreeWidgetItem(category, QStringList{Text(captionId)});
    item->setData(0, Qt::UserRole, captionId);
    if (descriptionId != kNoDescription) {
        item->setToolTip(0, Text(descriptionId));
        item->setStatusTip(0, Text(descriptionId));
    }
    QWidget* editor = nullptr;
    if (auto* b = std::get_if<bool*>(&field)) {
        auto* combo = new QComboBox;
        combo->addItems({Text(kTrueText), Text(kFalseText)});
        bool* target = *b;
        // Connected after addItems, which itself selects entry 0; connected earlier, that would
        // write true into the option. Entry 0 means true and entry 1 false, matching ShowFields.
        connect(combo, &QComboBox::currentIndexChanged, this, [target](int i) { *target = i == 0; });
        editor = combo;
    } else if (auto* c = std::get_if<apColour*>(&field)) {
        auto* button = new utColourButton;
        apColour* target = *c;
        connect(button, &QPushButton::clicked, this, [this, button, target] {
            const QColor chosen = QColorDialog::getColor(button->GetColour(), this);
            // Cancelling the colour dialog returns an invalid colour; the option and the button
            // then keep the old one.
            if (!chosen.isValid()) return;
            *target = FromQColor(chosen);
            button->SetColour(chosen);
        });
        editor = button;
    } else if (auto* n = std::get_if<int*>(&field)) {
        auto* edit = new CCalcEdit;
        int* target = *n;
        // textChanged fires for setText as well as for typing, so filling the editor from code
        // also writes to the target.
        connect(edit, &QLineEdit::textChanged, this, [edit, target] { *target = GetEditInt(edit); });
        editor = edit;
    } else {
        auto* edit = new CCalcEdit;
        double* target = std::get<double*>(field);
        connect(edit, &QLineEdit::textChanged, this, [edit, target] { *target = GetEditDouble(edit); });
        editor = edit;
    }
    editor->setObjectName(QString::number(captionId));
    // The tree takes ownership of the editor. The category must already be in a grid, since
    // treeWidget() is null otherwise.
    category->treeWidget()->setItemWidget(item, 1, editor);
    bindings_.push_back({field, editor});
}

void CorvaneOptions::FillGrid(QTreeWidget* grid) {
    Fields& f = fields_;
    QTreeWidgetItem* window = AddCategory(grid, 728);
    AddItem(window, 729, 730, &f.preserveTabLayout);
    AddItem(window, 731, 732, &f.preserveDialogLayout);
    AddItem(window, 733, 734, &f.preserveViewLayout);
    AddItem(window, 735, 736, &f.showSplash);
    QTreeWidgetItem* view = AddCategory(grid, 737);
    AddItem(view, 740, 741, &f.shadedBackground);
    AddItem(view, 742, 743, &f.topColour);
    AddItem(view, 744, 745, &f.bottomColour);
    AddItem(view, 746, 747, &f.drawOrigin);
    AddItem(view, 905, 906, &f.printShaded);
    QTreeWidgetItem* toolpaths = AddCategory(grid, 738);
    AddItem(toolpaths, 748, 749, &f.opsVisibleWithPreview);
    AddItem(toolpaths, 750, 751, &f.swapTo3d);
    AddItem(toolpaths, 752, 753, &f.previewColour);
    AddItem(toolpaths, 754, 755, &f.create2dPreviews);
    AddItem(toolpaths, 756, 757, &f.fixingTimeout);
    AddItem(toolpaths, 760, kNoDescription, &f.tolerance2d);
    AddItem(toolpaths, 762, kNoDescription, &f.toleranceTapercut);
    AddCategory(grid, 739);
    grid->expandAll();
    // Comes last because it walks bindings_, which AddItem has only now completed; until here the
    // editors hold just their initial state.
    ShowFields();
}

// Puts every field's value into its editor; the editors' change handlers write
// the same value back.
void CorvaneOptions::ShowFields() {
    // Taken before any editor is touched, since the handlers write rounded text back. A tolerance
    // of 0.00123 is shown as "0.0012", and its handler would leave 0.0012 in fields_ without the
    // restore at the end.
    const Fields saved = fields_;
    for (const Binding& b : bindings_) {
        if (auto* v = std::get_if<bool*>(&b.field)) {
            // The casts here rely on AddItem having made exactly this editor for this pointer
            // type. Changing an editor class there means changing the matching branch here.
            static_cast<QComboBox*>(b.editor)->setCurrentIndex(**v ? 0 : 1);
        } else if (auto* c = std::get_if<apColour*>(&b.field)) {
            static_cast<utColourButton*>(b.editor)->SetColour(ToQColor(**c));
        } else if (auto* n = std::get_if<int*>(&b.field)) {
            SetEditInt(static_cast<QLineEdit*>(b.editor), **n);
        } else {
            static_cast<QLineEdit*>(b.editor)->setText(FormatTolerance(*std::get<double*>(b.field)));
        }
    }
    fields_ = saved;  // shown with four decimals, kept as loaded until edited
}

// The order matters: the store is reset first, then read back, then shown. Edits not yet applied
// are overwritten along the way.
void CorvaneOptions::OnResetDefaults() {
    ResetAppDefaults();
    LoadFromOptions();
    ShowFields();
}

// Values pass through the store's setters and are not read back, so fields_ keeps what was entered
// even where a setter limits it.
void CorvaneOptions::ApplyToOptions() {
    const Fields& f = fields_;
    SetWindowPreserveTabLayout(f.preserveTabLayout);
    SetWindowPreserveDialogLayout(f.preserveDialogLayout);
    SetWindowPreserveViewLayout(f.preserveViewLayout);
    SetWindowShowSplashScreen(f.showSplash);
    Set3dViewUseShadedBackground(f.shadedBackground);
    Set3dViewTopShadedBackgroundColour(f.topColour);
    Set3dViewBottomShadedBackgroundColour(f.bottomColour);
    Set3dViewDrawOrigin(f.drawOrigin);
    SetPrintShadedBackground(f.printShaded);
    SetSwapTo3dWhenCalcToolpath(f.swapTo3d);
    SetCreate2dToolpathPreviews(f.create2dPreviews);
    Set2dToolpathPreviewSolidColour(f.previewColour);
    SetToolpathOpsVisibleWithPreview(f.opsVisibleWithPreview);
    SetToolpathGeometryFixingTimeout(f.fixingTimeout);
    SetAppDefaultTolerance2d(f.tolerance2d);
    SetAppDefaultToleranceTapercut(f.toleranceTapercut);
    // The views are refreshed after all the setters, so they can pick up the new values; each is
    // asked for only when its view or document exists.
    if (apGet3dViewHost().Has3dView()) apGet3dViewHost().ApplyBackgroundSettings();
    if (apGetDocumentHost().HasCadDoc()) apGetDocumentHost().Refresh2DView(true);
}
