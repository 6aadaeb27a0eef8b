/*
 * Lets the user describe a sheet of plates, supply a table of text, choose where each text
 * variable of the template gets its value, and produce the plates. The model holds the layout, the
 * table and the variables. WriteControls fills the widgets from it, and ReadControls and
 * ReadLayoutEdits bring the input back. The fields below the variable list belong to the variable
 * at selected_, so they must be stored before selected_ moves on. writing_ is set while the code
 * itself fills widgets, and the table's change handler then does nothing.
 */
#include "uiPlateProductionDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "CCalcEdit.h"
#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "rsStringTable.h"
#include "uiAppCommands.h"
#include "utAppShell.h"
#include "utMessageBox.h"

namespace {

// Set at the end of the constructor and cleared by the destructor, so Instance returns null once
// the dialog has closed and deleted itself.
uiPlateProductionDialog* gOpen = nullptr;
constexpr int kBoxStyle = 128;

// Returns the widget it was given, so creating, naming and placing fit in one expression. The
// object name is the id in decimal digits.
template <class W>
W* Named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

QString Text(unsigned id) { return QString::fromStdString(rsGetString(id)); }

}  // namespace

uiPlateProductionDialog::uiPlateProductionDialog(CorvaneCadDoc& document, QWidget* parent)
    : QDialog(parent), model_(document) {
    using namespace plPlateId;
    setWindowTitle(Text(plPlateText::kUndo));
    // Closing deletes the dialog, so it must be created with new, and a pointer kept from Open
    // must not be used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    const bool mm = IsAppInMM();
    const QString units = Text(mm ? 125 : 126);
    auto* outer = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    outer->addLayout(left);
    outer->addLayout(right, 1);

    // The layout of plates on the sheet.
    auto* sizes = new QGroupBox(QStringLiteral("Sheet and plates"), this);
    auto* grid = new QGridLayout(sizes);
    int row = 0, unitId = kUnitsFirst;
    // Adds one row with a label, an edit and perhaps a units label, and moves the shared `row` on.
    // The order of the calls is therefore the order on the screen.
    const auto field = [&](const char* label, int id) {
        grid->addWidget(new QLabel(QString::fromLatin1(label), sizes), row, 0);
        auto* edit = Named(new CCalcEdit(sizes), id);
        grid->addWidget(edit, row, 1);
        // Only the first five calls get a units label, with the ids kUnitsFirst to kUnitsFirst +
        // 4: the two sheet sizes, the two plate sizes and the left margin. From the right margin
        // on, unitId is past the limit, so reordering the calls moves the labels and their ids.
        if (unitId <= kUnitsFirst + 4) grid->addWidget(Named(new QLabel(units, sizes), unitId++), row, 2);
        ++row;
        return edit;
    };
    sheetWidth_ = field("Sheet width", kSheetWidth);
    sheetHeight_ = field("Sheet height", kSheetHeight);
    plateWidth_ = field("Plate width", kPlateWidth);
    plateHeight_ = field("Plate height", kPlateHeight);
    margins_[0] = field("Left margin", kLeft);
    link_ = Named(new QCheckBox(QStringLiteral("All margins as the left one"), sizes), kLinkMargins);
    grid->addWidget(link_, row++, 0, 1, 3);
    margins_[1] = field("Right margin", kRight);
    margins_[2] = field("Top margin", kTop);
    margins_[3] = field("Bottom margin", kBottom);
    xSpacing_ = field("Spacing across", kXSpacing);
    ySpacing_ = field("Spacing up", kYSpacing);
    grid->addWidget(new QLabel(QStringLiteral("Plates across"), sizes), row, 0);
    across_ = Named(new QLineEdit(sizes), kAcross);
    grid->addWidget(across_, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Plates up"), sizes), row, 0);
    up_ = Named(new QLineEdit(sizes), kUp);
    grid->addWidget(up_, row++, 1);
    autoCalc_ = Named(new QCheckBox(QStringLiteral("Fit as many plates as the sheet takes"), sizes), kAutoCalc);
    grid->addWidget(autoCalc_, row++, 0, 1, 3);
    auto* calculate = Named(new QPushButton(QStringLiteral("Check the Layout"), sizes), kCalculate);
    grid->addWidget(calculate, row++, 0, 1, 2);
    left->addWidget(sizes);
    createToolpaths_ = Named(new QCheckBox(QStringLiteral("Copy the template's toolpaths for each sheet"), this),
                             kCreateToolpaths);
    left->addWidget(createToolpaths_);
    left->addStretch(1);

    // The table.
    auto* data = new QGroupBox(QStringLiteral("Plate data: one line a plate"), this);
    auto* dataGrid = new QGridLayout(data);
    table_ = Named(new QPlainTextEdit(data), kTable);
    table_->setMinimumSize(320, 140);
    dataGrid->addWidget(table_, 0, 0, 1, 4);
    const char* separatorNames[4] = {"Comma", "Tab", "Semicolon", "Space"};
    for (int i = 0; i < 4; ++i) {
        // The index i is also the separator number that GetSeparator and SetSeparator use, so the
        // names must stay in that order.
        separators_[i] = Named(new QRadioButton(QString::fromLatin1(separatorNames[i]), data), kSeparatorFirst + i);
        dataGrid->addWidget(separators_[i], 1, i);
    }
    headings_ = Named(new QCheckBox(QStringLiteral("The first line holds the column headings"), data), kHeadings);
    dataGrid->addWidget(headings_, 2, 0, 1, 4);
    dataGrid->addWidget(new QLabel(QStringLiteral("Data lines"), data), 3, 0);
    lineCount_ = Named(new QLineEdit(data), kLineCount);
    lineCount_->setReadOnly(true);
    dataGrid->addWidget(lineCount_, 3, 1);
    auto* load = Named(new QPushButton(QStringLiteral("Load from File..."), data), kLoadFile);
    dataGrid->addWidget(load, 3, 2, 1, 2);
    right->addWidget(data, 1);

    // The variables of the template's texts.
    auto* vars = new QGroupBox(QStringLiteral("Text variables"), this);
    auto* varGrid = new QGridLayout(vars);
    variables_ = Named(new QTreeWidget(vars), kVariables);
    variables_->setRootIsDecorated(false);
    variables_->setColumnCount(2);
    variables_->setHeaderLabels({Text(plPlateText::kNameColumn), Text(plPlateText::kKindColumn)});
    variables_->setMinimumHeight(90);
    varGrid->addWidget(variables_, 0, 0, 1, 4);
    variableName_ = Named(new QLabel(vars), kVariableName);
    varGrid->addWidget(variableName_, 1, 0, 1, 4);
    varGrid->addWidget(new QLabel(QStringLiteral("Filled from"), vars), 2, 0);
    source_ = Named(new QComboBox(vars), kSource);
    varGrid->addWidget(source_, 2, 1);
    varGrid->addWidget(new QLabel(QStringLiteral("As"), vars), 2, 2);
    kind_ = Named(new QComboBox(vars), kKind);
    kind_->addItems({Text(plPlateText::kKindText), Text(plPlateText::kKindNumber)});
    varGrid->addWidget(kind_, 2, 3);
    startLabel_ = new QLabel(QStringLiteral("Start at"), vars);
    varGrid->addWidget(startLabel_, 3, 0);
    start_ = Named(new QLineEdit(vars), kStart);
    varGrid->addWidget(start_, 3, 1);
    incrementLabel_ = new QLabel(QStringLiteral("Step"), vars);
    varGrid->addWidget(incrementLabel_, 3, 2);
    increment_ = Named(new QLineEdit(vars), kIncrement);
    varGrid->addWidget(increment_, 3, 3);
    digitsLabel_ = new QLabel(QStringLiteral("Digits at least"), vars);
    varGrid->addWidget(digitsLabel_, 4, 0);
    digits_ = Named(new QLineEdit(vars), kDigits);
    varGrid->addWidget(digits_, 4, 1);
    decimalsLabel_ = new QLabel(QStringLiteral("Decimals"), vars);
    varGrid->addWidget(decimalsLabel_, 4, 2);
    decimals_ = Named(new QLineEdit(vars), kDecimals);
    varGrid->addWidget(decimals_, 4, 3);
    right->addWidget(vars);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* produce = Named(new QPushButton(QStringLiteral("Produce Plates"), this), kProduce);
    auto* close = Named(new QPushButton(QStringLiteral("Close"), this), kClose);
    buttons->addWidget(produce);
    buttons->addWidget(close);
    right->addLayout(buttons);

    // Opening: the table into its edit, the lists, the counts.
    writing_ = true;
    table_->setPlainText(QString::fromStdString(model_.DataText()));
    writing_ = false;
    // The text is parsed from the edit and not from DataText, so the model works on the same
    // characters that later changes will deliver.
    model_.ParseDataText(table_->toPlainText().toStdString());
    FillVariableList();
    FillColumnCombo();
    // The counts are worked out before WriteControls, which shows them.
    model_.RecalculatePlateCounts();
    WriteControls();
    EnableControls();

    // The signals are connected after the first fill, so filling the widgets does not run the
    // handlers on a half-built dialog.
    connect(produce, &QPushButton::clicked, this, [this] { OnProduce(); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // When the link is switched on, RecalculatePlateCounts copies the left margin into the other
    // three edits. When it is switched off, they keep their numbers as a starting point and can be
    // edited again.
    connect(link_, &QCheckBox::clicked, this, [this](bool on) {
        model_.linkMargins = on;
        RecalculatePlateCounts();
        EnableControls();
    });
    connect(calculate, &QPushButton::clicked, this, [this] {
        ReadControls();
        ReadLayoutEdits();
        if (!AcceptEditValues(this)) return;
        // An empty string means that no fault was found. With a fault the handler stops here, so
        // the counts on the screen stay as they were.
        const std::string faults = model_.ValidateLayout();
        if (!faults.empty()) {
            ShowMessageBox(faults, kBoxStyle);
            return;
        }
        RecalculatePlateCounts();
        // A good layout says so too: the counts were often up to date already,
        // and the press showed nothing.
        ShowMessageBox(model_.LayoutCheckText(), kBoxStyle);
    });
    // ReadControls comes first because the recalculation must see the new state of the box and the
    // counts typed so far.
    connect(autoCalc_, &QCheckBox::clicked, this, [this] {
        ReadControls();
        RecalculatePlateCounts();
        EnableControls();
    });
    // The new kind must be stored before EnableControls, which reads the variable's type to decide
    // about the digits and decimals.
    connect(kind_, &QComboBox::activated, this, [this] {
        ReadControls();
        EnableControls();
    });
    for (QRadioButton* r : separators_) connect(r, &QRadioButton::clicked, this, [this] { ReadControls(); });
    // The headings box changes how the first line is read, so the column list and the number of
    // data lines are built again.
    connect(headings_, &QCheckBox::clicked, this, [this] {
        ReadControls();
        FillColumnCombo();
    });
    // Runs on each change of the text, whether typed or loaded from a file, unless writing_ is
    // set.
    connect(table_, &QPlainTextEdit::textChanged, this, [this] {
        if (writing_) return;
        model_.ParseDataText(table_->toPlainText().toStdString());
        FillColumnCombo();
    });
    // textEdited fires for typing but not for setText, so the margins and counts written by
    // RecalculatePlateCounts do not start another round. The two plate counts are not in this list
    // and reach the model through ReadControls.
    for (CCalcEdit* edit : {sheetWidth_, sheetHeight_, plateWidth_, plateHeight_, margins_[0], margins_[1], margins_[2],
                            margins_[3], xSpacing_, ySpacing_})
        connect(edit, &QLineEdit::textEdited, this, [this] {
            ReadLayoutEdits();
            RecalculatePlateCounts();
        });
    connect(load, &QPushButton::clicked, this, [this] { OnLoadTextFile(); });
    // The previous item is passed on because its fields still have to be stored.
    connect(variables_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem* previous) { OnVariableSelected(item, previous); });
    connect(source_, &QComboBox::activated, this, [this](int item) { OnColumnSelected(item); });
    gOpen = this;
}

uiPlateProductionDialog::~uiPlateProductionDialog() {
    // The test keeps a dialog that is being destroyed from clearing the pointer to a newer one.
    if (gOpen == this) gOpen = nullptr;
}

uiPlateProductionDialog* uiPlateProductionDialog::Instance() { return gOpen; }

// Returns null if the template lies on the plate layers. The question goes to the model, so the
// dialog has to be built first. It has not been shown or closed at that point, so WA_DeleteOnClose
// does not apply and it is deleted directly. Otherwise show returns at once, although the dialog
// is modal.
uiPlateProductionDialog* uiPlateProductionDialog::Open(CorvaneCadDoc& document) {
    auto* dialog = new uiPlateProductionDialog(document, MainFrame::Get());
    if (dialog->model_.TemplateOnPlateLayers()) {
        ShowMessageBoxId(plPlateText::kOnPlateLayers, kBoxStyle);
        document.Refresh2DView(true);
        delete dialog;
        return nullptr;
    }
    dialog->show();
    dialog->raise();
    return dialog;
}

// ---- data exchange ------------------------------------------------------------------------------

void uiPlateProductionDialog::WriteControls() {
    writing_ = true;
    const bool mm = IsAppInMM();
    const plPlateLayoutData& l = model_.layout;
    SetEditDouble(sheetWidth_, l.sheetWidth, mm, -1);
    SetEditDouble(sheetHeight_, l.sheetHeight, mm, -1);
    SetEditDouble(plateWidth_, l.plateWidth, mm, -1);
    SetEditDouble(plateHeight_, l.plateHeight, mm, -1);
    const double left = l.margins.left;
    // With linked margins the left value stands in all four edits: left 10 and right 5 in the
    // model show as 10 and 10.
    const double m[4] = {left, model_.linkMargins ? left : l.margins.right, model_.linkMargins ? left : l.margins.top,
                         model_.linkMargins ? left : l.margins.bottom};
    for (int i = 0; i < 4; ++i) SetEditDouble(margins_[i], m[i], mm, -1);
    SetEditDouble(xSpacing_, l.margins.xSpacing, mm, -1);
    SetEditDouble(ySpacing_, l.margins.ySpacing, mm, -1);
    SetEditInt(across_, l.numPlatesX);
    SetEditInt(up_, l.numPlatesY);
    link_->setChecked(model_.linkMargins);
    autoCalc_->setChecked(model_.autoCalculate);
    createToolpaths_->setChecked(model_.createToolpaths);
    std::int32_t custom = 0;
    // GetSeparator also fills `custom`, which is not needed here. On opening, a separator number
    // outside 0 to 3 leaves the four buttons unchecked.
    const int separator = model_.TextData().GetSeparator(custom);
    for (int i = 0; i < 4; ++i) separators_[i]->setChecked(separator == i);
    headings_->setChecked(model_.TextData().firstLineIsHeadings);
    ShowVariable();
    writing_ = false;
}

void uiPlateProductionDialog::ShowVariable() {
    txtVariable* v = Selected();
    // The earlier state is put back at the end, not false, because WriteControls calls this in the
    // middle of its own writing and its guard must last.
    const bool wasWriting = writing_;
    writing_ = true;
    // Without a selected variable the fields are emptied or set to 0. These values are not stored,
    // as StoreVariable returns when nothing is selected.
    if (!v) {
        variableName_->clear();
        source_->setCurrentIndex(-1);
        for (QLineEdit* e : {start_, increment_, digits_, decimals_}) SetEditInt(e, 0);
        writing_ = wasWriting;
        return;
    }
    variableName_->setText(QString::fromStdString(v->name));
    source_->setCurrentIndex(model_.SourceItemOf(*v));
    // A counter is neither of the two kinds, so the box shows the text entry for it. This does no
    // harm to the type, since EnableControls locks the box and StoreVariable skips the kind for
    // counters.
    kind_->setCurrentIndex(v->type == txtVariable::kNumber ? 1 : 0);
    const bool text = v->type == txtVariable::kText;
    SetEditInt(digits_, text ? 0 : v->width);
    SetEditInt(decimals_, text ? 0 : v->decimals);
    // A variable that is not a counter shows 1 for start and step. These are display values, and
    // StoreVariable takes the two fields for counters only.
    const bool counter = v->type == txtVariable::kCounter;
    start_->setText(QString::number(counter ? v->startValue : 1.0));
    increment_->setText(QString::number(counter ? v->increment : 1.0));
    writing_ = wasWriting;
}

void uiPlateProductionDialog::ReadControls() {
    model_.layout.numPlatesX = GetEditInt(across_);
    model_.layout.numPlatesY = GetEditInt(up_);
    model_.autoCalculate = autoCalc_->isChecked();
    model_.createToolpaths = createToolpaths_->isChecked();
    model_.TextData().firstLineIsHeadings = headings_->isChecked();
    std::int32_t custom = 0;
    const int before = model_.TextData().GetSeparator(custom);
    // Starts from the present separator, so if no button is checked, nothing changes.
    int chosen = before;
    for (int i = 0; i < 4; ++i)
        if (separators_[i]->isChecked()) chosen = i;
    if (chosen != before) {
        // `custom` is handed back as it was read, so choosing one of the four separators does not
        // lose it.
        model_.TextData().SetSeparator(chosen, custom);
        // Another separator gives other columns. The list must be rebuilt before StoreVariable
        // below, which takes the combo's index as the source.
        FillColumnCombo();
    }
    StoreVariable();
}

void uiPlateProductionDialog::StoreVariable() {
    txtVariable* v = Selected();
    if (!v) return;
    // The source goes first, because the tests that follow must see the type that ChooseSource
    // leaves behind. An index of -1 means no choice, and the variable keeps its source.
    if (source_->currentIndex() >= 0) plPlateProduction::ChooseSource(*v, source_->currentIndex());
    if (kind_->currentIndex() >= 0 && v->type != txtVariable::kCounter) {
        const int kind = kind_->currentIndex() == 1 ? txtVariable::kNumber : txtVariable::kText;
        // The list entry is refreshed only when the kind really changes.
        if (kind != v->type) {
            v->type = kind;
            UpdateVariableItem(selected_);
        }
    }
    if (v->type != txtVariable::kText) {
        // Numbers outside the range are pulled to its nearest end: 20 decimals become 15, and -2
        // becomes 0.
        v->SetWidth(std::clamp(GetEditInt(digits_), 0, txtVariable::kMaxWidth));
        v->SetDecimals(std::clamp(GetEditInt(decimals_), 0, 15));
    }
    if (v->type == txtVariable::kCounter) {
        // Start and step are stored together or not at all. If one is not a number, such as "abc",
        // or is infinite, both old values stay in the counter.
        bool okStart = false, okStep = false;
        const double start = start_->text().toDouble(&okStart), step = increment_->text().toDouble(&okStep);
        if (okStart && okStep && std::isfinite(start) && std::isfinite(step)) v->SetStartAndIncrement(start, step);
    }
}

void uiPlateProductionDialog::ReadLayoutEdits() {
    plPlateLayoutData& l = model_.layout;
    l.sheetWidth = GetEditDouble(sheetWidth_);
    l.sheetHeight = GetEditDouble(sheetHeight_);
    l.plateWidth = GetEditDouble(plateWidth_);
    l.plateHeight = GetEditDouble(plateHeight_);
    l.margins.left = GetEditDouble(margins_[0]);
    l.margins.right = GetEditDouble(margins_[1]);
    l.margins.top = GetEditDouble(margins_[2]);
    l.margins.bottom = GetEditDouble(margins_[3]);
    l.margins.xSpacing = GetEditDouble(xSpacing_);
    l.margins.ySpacing = GetEditDouble(ySpacing_);
    // Must follow the reads, which would otherwise overwrite the margins it sets with the contents
    // of the other three edits.
    model_.ApplyLinkedMargins();
}

// Works from the values already in the model, so callers read the edits first. The left margin
// edit is left alone, since the user may be typing in it. writing_ ends as false whatever it was
// before, so this must not be called in the middle of another guarded write.
void uiPlateProductionDialog::RecalculatePlateCounts() {
    model_.RecalculatePlateCounts();
    writing_ = true;
    SetEditInt(across_, model_.layout.numPlatesX);
    SetEditInt(up_, model_.layout.numPlatesY);
    if (model_.linkMargins)
        for (int i = 1; i < 4; ++i) SetEditDouble(margins_[i], model_.layout.margins.left, IsAppInMM(), -1);
    writing_ = false;
    EnableControls();
}

void uiPlateProductionDialog::EnableControls() {
    for (int i = 1; i < 4; ++i) margins_[i]->setEnabled(!model_.linkMargins);
    // Read-only instead of disabled, so the calculated counts stay easy to read.
    across_->setReadOnly(model_.autoCalculate);
    up_->setReadOnly(model_.autoCalculate);
    createToolpaths_->setEnabled(model_.HasTemplateToolpaths());
    const txtVariable* v = Selected();
    variableName_->setEnabled(v != nullptr);
    source_->setEnabled(v != nullptr);
    const bool counter = v && v->type == txtVariable::kCounter;
    // The kind can be chosen only for a variable filled from a table column. For a text variable
    // in column 2 the kind is open and the number fields are locked. As a number it opens digits
    // and decimals too, and a counter has its kind locked but start, step, digits and decimals
    // open.
    kind_->setEnabled(v && !counter && v->column >= 0);
    for (QWidget* w : std::initializer_list<QWidget*>{start_, increment_, startLabel_, incrementLabel_})
        w->setEnabled(counter);
    const bool numeric = v && v->type != txtVariable::kText;
    for (QWidget* w : std::initializer_list<QWidget*>{digits_, decimals_, digitsLabel_, decimalsLabel_})
        w->setEnabled(numeric);
}

// ---- lists ---------------------------------------------------------------------------------------

void uiPlateProductionDialog::FillVariableList() {
    variables_->clear();
    for (int i = 0; i < model_.VariableCount(); ++i) {
        const txtVariable& v = *model_.Variable(i);
        auto* item = new QTreeWidgetItem(variables_);
        item->setText(0, QString::fromStdString(v.name));
        item->setText(1, QString::fromStdString(plPlateProduction::KindText(v)));
        // The item carries the variable's index in the model. UpdateVariableItem finds items by
        // the same number as their position, so the list must not be sorted or filtered.
        item->setData(0, Qt::UserRole, i);
    }
    // The kind column as wide as its text says, the name column the rest, at
    // whatever width the list gets once it is shown.
    const int kindWidth = std::max(5, std::atoi(rsGetString(plPlateText::kKindWidth).c_str()));
    QHeaderView* header = variables_->header();
    // Left on, the stretching of the last section would overrule the fixed width of the kind
    // column.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    // The width is at least 5, since atoi returns 0 for a text that does not begin with a number.
    header->resizeSection(1, kindWidth);
}

void uiPlateProductionDialog::UpdateVariableItem(int index) {
    // An index of -1, when nothing is selected, gives no item, and the call then does nothing.
    QTreeWidgetItem* item = variables_->topLevelItem(index);
    if (item && model_.Variable(index))
        item->setText(1, QString::fromStdString(plPlateProduction::KindText(*model_.Variable(index))));
}

// Rebuilds the source list and the number of data lines from the parsed table, so it has to run
// after each change to the table or to how it is read.
void uiPlateProductionDialog::FillColumnCombo() {
    const int keep = source_->currentIndex();
    const bool wasWriting = writing_;
    writing_ = true;
    source_->clear();
    for (const std::string& s : model_.SourceItems()) source_->addItem(QString::fromStdString(s));
    source_->setCurrentIndex(keep >= 0 && keep < source_->count() ? keep : (Selected() ? 0 : -1));
    // The selected variable's own source overrules the remembered index, which may mean another
    // column after the table has changed.
    if (txtVariable* v = Selected()) source_->setCurrentIndex(model_.SourceItemOf(*v));
    lineCount_->setText(QString::number(model_.TextData().GetDataLineCount()));
    writing_ = wasWriting;
}

void uiPlateProductionDialog::OnVariableSelected(QTreeWidgetItem* item, QTreeWidgetItem* previous) {
    // StoreVariable writes to the variable at selected_, so it must run before the next line
    // changes that index. Otherwise the old variable's fields would end up in the new one.
    if (previous) StoreVariable();
    selected_ = item ? item->data(0, Qt::UserRole).toInt() : -1;
    ShowVariable();
    EnableControls();
}

void uiPlateProductionDialog::OnColumnSelected(int item) {
    txtVariable* v = Selected();
    if (!v) return;
    plPlateProduction::ChooseSource(*v, item);
    UpdateVariableItem(selected_);
    // The fields are refreshed before ReadControls, which ends by storing them. In the other
    // order, values shown for the former source would be written into the variable.
    ShowVariable();
    ReadControls();
    EnableControls();
}

// ---- buttons ---------------------------------------------------------------------------------------

void uiPlateProductionDialog::OnLoadTextFile() {
    const std::string path = uiChooseFile(plPlateText::kFileFilter, "txt");
    // An empty path means that no file was chosen, and the table stays as it is.
    if (path.empty()) return;
    std::string text, message;
    const bool read = plPlateProduction::ReadTableFile(path, text, message);
    // The message and the result are judged separately, so a file that was read can still come
    // with a notice.
    if (!message.empty()) ShowMessageBox(message, kBoxStyle);
    if (!read) return;
    // writing_ is not set here, so textChanged fires and its handler parses the new text and
    // rebuilds the columns.
    table_->setPlainText(QString::fromStdString(text));
}

void uiPlateProductionDialog::OnProduce() {
    // Nothing is read or produced until the edits are accepted. ReadControls below also stores the
    // variable being edited, so its last changes count without selecting another one first.
    if (!AcceptEditValues(this)) return;
    ReadLayoutEdits();
    ReadControls();
    std::string message;
    model_.Produce(&message);
    if (!message.empty()) ShowMessageBox(message, kBoxStyle);
    // The list holds copies of the kind texts, so they are fetched again for each variable after
    // production.
    for (int i = 0; i < model_.VariableCount(); ++i) UpdateVariableItem(i);
}
