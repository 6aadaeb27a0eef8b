/*
 * Builds the About box in one go: the constructor lays out a two-column grid of labels, a
 * read-only credits field and an OK button, filling them from the string table and the version
 * functions. The version label and the credits field are kept as members, so the two accessors
 * read back what is on show rather than composing it again.
 */
#include "CAboutDlg.h"

#include "apDocumentHost.h"
#include "apVersion.h"
#include "uiCommand.h"
#include "utAppShell.h"

#include "rsStringTable.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QStyle>

#include <chrono>

namespace {

QString Text(unsigned id) { return QString::fromStdString(rsGetString(id)); }

// Gives the label its number as object name, so that it can be found among the children by id.
QLabel* Numbered(QLabel* label, int id) {
    label->setObjectName(QString::number(id));
    return label;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent, std::optional<unsigned> seed) : QDialog(parent) {
    const QString product = QString::fromStdString(GetProductName());
    QString caption = Text(GetAboutDialogId());
    // A caption that lacks this exact text passes through unchanged.
    caption.replace(QStringLiteral("Tapercut Pro"), product);
    setWindowTitle(caption);

    auto* layout = new QGridLayout(this);
    auto* icon = Numbered(new QLabel(this), 2079);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
    // The icon spans rows 0 to 3 of the first column, beside the texts in the second.
    layout->addWidget(icon, 0, 0, 4, 1, Qt::AlignTop);
    auto* name = new CBoldCtrl<QLabel>(this);
    name->setObjectName(QStringLiteral("1129"));
    name->setText(product);
    layout->addWidget(name, 0, 1);
    auto* tagline = new CBoldCtrl<QLabel>(this);
    tagline->setObjectName(QStringLiteral("1130"));
    tagline->setText(Text(1130));
    layout->addWidget(tagline, 1, 1);
    const ap3dViewHost& view = apGet3dViewHost();
    version_ = Numbered(new QLabel(QString::fromStdString(FormatAboutVersionText(view.Has3dView(),
                                                                                 apGetSoftwareRendering())),
                                   this),
                        1070);
    layout->addWidget(version_, 2, 1);
    layout->addWidget(Numbered(new QLabel(QString::fromLatin1(GetBuildDate()), this), 1071), 3, 1);
    // The year goes into the copyright text by replacement: the string table's
    // text is never used as a printf format.
    QString copyright = Text(1000);
    copyright.replace(QStringLiteral("%d"), QString::number(GetBuildYear()));
    layout->addWidget(Numbered(new QLabel(copyright, this), 1000), 4, 1);
    layout->addWidget(Numbered(new QLabel(tr("With thanks to:"), this), 1718), 5, 1);
    credits_ = new QPlainTextEdit(this);
    credits_->setObjectName(QStringLiteral("1254"));
    credits_->setReadOnly(true);
    // The clock counts in whole seconds, so two boxes opened within the same second get the same
    // seed.
    const unsigned s = seed ? *seed
                            : static_cast<unsigned>(
                                  std::chrono::system_clock::now().time_since_epoch() / std::chrono::seconds(1));
    // Shift is read once, while the box is being built; pressing or releasing it later changes
    // nothing.
    const bool shift = uiKeyboardModifiers() & Qt::ShiftModifier;
    credits_->setPlainText(QString::fromStdString(FormatAboutCredits(s, shift)).replace(QStringLiteral("\r\n"), "\n"));
    layout->addWidget(credits_, 6, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons, 7, 0, 1, 2);
}

QString CAboutDlg::VersionText() const { return version_->text(); }
QString CAboutDlg::Credits() const { return credits_->toPlainText(); }

void ShowAboutBox() {
    // The box has no parent and lives on the stack, so it is gone when exec returns.
    CAboutDlg about;
    about.exec();
}
