/*
 * Asks which of three options to apply to missing layers and remembers the answer as the next
 * default. The constructor starts from the stored option and checks the radio whose group id
 * equals it; accept copies the checked id back and writes it to the profile. Any other close
 * leaves option_ as it was on opening, so Ask can ignore the result of exec.
 */
#include "uiTemplateMissingLayersDialog.h"

#include <QButtonGroup>
#include <QResizeEvent>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dcToolpathTemplateHost.h"
#include "rsStringTable.h"
#include "utProfile.h"

namespace {

constexpr int kListId = 1190;
constexpr int kFirstRadioId = 1001;
constexpr int kOptionCount = 3;
constexpr int kNameColumnMargin = 30;  // pixels the list keeps beside the column
// Texts of the two headings and the three options.
constexpr unsigned kHeadingText = 61620, kQuestionText = 61621, kFirstOptionText = 61622;

QString Text(unsigned id) { return QString::fromStdString(rsGetString(id)); }

}  // namespace

uiTemplateMissingLayersDialog::uiTemplateMissingLayersDialog(const std::vector<std::string>& names, QWidget* parent)
    : QDialog(parent), names_(names), option_(GetMissingLayersDefaultOption()) {
    setWindowTitle(Text(kHeadingText));
    auto* layout = new QVBoxLayout(this);
    // Appends a bold, wrapping label at the current end of the layout, so the place of each call
    // decides where its text appears.
    auto heading = [&](int id, unsigned text) {
        auto* l = new QLabel(Text(text), this);
        l->setObjectName(QString::number(id));
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setWordWrap(true);
        layout->addWidget(l);
    };
    heading(1971, kHeadingText);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QString::number(kListId));
    list_->setColumnCount(1);
    list_->setHeaderLabels({QStringLiteral("Name")});
    list_->setRootIsDecorated(false);
    list_->header()->setStretchLastSection(false);
    for (const std::string& n : names_) list_->addTopLevelItem(new QTreeWidgetItem({QString::fromStdString(n)}));
    layout->addWidget(list_);

    heading(1972, kQuestionText);
    options_ = new QButtonGroup(this);
    // One index drives text, object name and group id: i = 2 gives text 61624, name "1003" and id
    // 2. The group id is the value stored as the option, so the order of the radios must stay
    // fixed.
    for (int i = 0; i < kOptionCount; ++i) {
        auto* radio = new QRadioButton(Text(kFirstOptionText + static_cast<unsigned>(i)), this);
        radio->setObjectName(QString::number(kFirstRadioId + i));
        options_->addButton(radio, i);
        layout->addWidget(radio);
    }
    // The group returns null for an id it does not hold, such as a stored 7, and then no radio
    // starts checked.
    if (QAbstractButton* checked = options_->button(option_)) checked->setChecked(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// The last section does not stretch, so the width is set by hand: a list 300 pixels wide gets a
// column of 270, and one narrower than 30 gets 0, not a negative width.
void uiTemplateMissingLayersDialog::SizeNameColumn() {
    list_->setColumnWidth(0, std::max(0, list_->width() - kNameColumnMargin));
}

void uiTemplateMissingLayersDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    SizeNameColumn();
}

// The column width is a fixed number that does not follow the list, so it is set again after each
// resize.
void uiTemplateMissingLayersDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    SizeNameColumn();
}

void uiTemplateMissingLayersDialog::accept() {
    // A stored option outside the group checks no radio: OK then keeps it.
    if (options_->checkedId() >= 0) option_ = options_->checkedId();
    ProfileWriteInt("uiTemplateMissingLayersDialog", "DefaultOption", option_);
    QDialog::accept();
}

int uiTemplateMissingLayersDialog::Ask(const std::vector<std::string>& names) {
    uiTemplateMissingLayersDialog dialog(names);
    dialog.exec();
    return dialog.GetOption();
}
