#include "utCommonControls.h"

#include "utMessageBox.h"
#include "utTaskPanelDlg.h"

#include "rsStringTable.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

bool (*urlOpener)(const QString&) = nullptr;
bool (*folderPicker)(const QString&, const QString&, QString&) = nullptr;

QString Text(unsigned id, const char* fallback) {
    std::string t;
    return QString::fromStdString(rsLoadString(id, t) ? t : std::string(fallback));
}

constexpr int kShellSuccess = 33;  // above 32: opened
constexpr int kFileNotFound = 2;
constexpr int kNoAssociation = 31;

}  // namespace

// ---------------------------------------------------------------------------

utHyperLink::utHyperLink(const QString& text, const QString& url, QWidget* parent) : QLabel(text, parent) {
    SetURL(url);
    setCursor(Qt::PointingHandCursor);
}

void utHyperLink::SetURL(const QString& url) {
    url_ = url.isEmpty() ? text() : url;
    if (text().isEmpty()) setText(url_);
    setToolTip(url_);
    ApplyLook();
}

QColor utHyperLink::CurrentColour() const {
    return QColor(hovering_ ? kHoverColour : visited_ ? kVisitedColour : kLinkColour);
}

void utHyperLink::ApplyLook() {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, CurrentColour());
    setPalette(p);
    QFont f = font();
    f.setUnderline(hovering_);
    setFont(f);
}

void utHyperLink::enterEvent(QEnterEvent* e) {
    hovering_ = true;
    ApplyLook();
    QLabel::enterEvent(e);
}

void utHyperLink::leaveEvent(QEvent* e) {
    hovering_ = false;
    ApplyLook();
    QLabel::leaveEvent(e);
}

void utHyperLink::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QLabel::mouseReleaseEvent(e);
    hovering_ = false;
    const int result = GotoURL(url_);
    if (result > 32) {
        visited_ = true;
    } else {
        QApplication::beep();
        ReportError(result);
    }
    ApplyLook();
}

int utHyperLink::GotoURL(const QString& url) {
    // Only the desktop's own handler opens links: no command line is ever built
    // from an association and the link text.
    QUrl target = QUrl::fromUserInput(url, QDir::currentPath(), QUrl::AssumeLocalFile);
    if (target.isLocalFile() && !QFileInfo::exists(target.toLocalFile())) return kFileNotFound;
    const bool opened = urlOpener ? urlOpener(target.toString()) : QDesktopServices::openUrl(target);
    return opened ? kShellSuccess : kNoAssociation;
}

std::string utHyperLink::ErrorText(int code) {
    switch (code) {
        case 0: return "The operating system is out\nof memory or resources.";
        case 2: return "The specified file was not found.";
        case 3: return "The specified path was not found.";
        case 5: return "The operating system denied\naccess to the specified file.";
        case 8: return "There was not enough memory to complete the operation.";
        case 11: return "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
        case 26: return "A sharing violation occurred. ";
        case 27: return "The filename association is\nincomplete or invalid.";
        case 28: return "The DDE transaction could not\nbe completed because the request timed out.";
        case 29: return "The DDE transaction failed.";
        case 30:
            return "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.";
        case 31: return "There is no application associated\nwith the given filename extension.";
        case 32: return "The specified dynamic-link library was not found.";
        default: return "Unknown Error (" + std::to_string(code) + ") occurred.";
    }
}

void utHyperLink::ReportError(int code) {
    ShowMessageBox("Unable to open hyperlink:\n\n" + ErrorText(code), utMB_ICONWARNING);
}

void utHyperLink::SetOpenerForTests(bool (*opener)(const QString&)) { urlOpener = opener; }

// ---------------------------------------------------------------------------

utXPGroupBox::utXPGroupBox(QWidget* parent) : QGroupBox(parent) {
    const QPalette p = palette();
    border_ = p.color(QPalette::Dark);
    title_ = client_ = p.color(QPalette::Button);
    text_ = p.color(QPalette::WindowText);
    font_ = font();
}

utXPGroupBox& utXPGroupBox::Redraw() {
    repaint();
    if (parentWidget()) parentWidget()->update(geometry());
    return *this;
}

utXPGroupBox& utXPGroupBox::SetBorderColour(const QColor& c) { border_ = c; return Redraw(); }
utXPGroupBox& utXPGroupBox::SetCaptionTextColour(const QColor& c) { text_ = c; return Redraw(); }
utXPGroupBox& utXPGroupBox::SetBackgroundColours(const QColor& title, const QColor& client) {
    title_ = title;
    client_ = client;
    if (form_) form_->RefreshGroupBoxBrush(this);
    return Redraw();
}
utXPGroupBox& utXPGroupBox::SetBackgroundColour(const QColor& c) { title_ = client_ = c; return Redraw(); }
utXPGroupBox& utXPGroupBox::SetStyle(int style) { style_ = style; return Redraw(); }
utXPGroupBox& utXPGroupBox::SetText(const QString& text) {
    caption_ = QStringLiteral(" ") + text + QStringLiteral(" ");
    return Redraw();
}
utXPGroupBox& utXPGroupBox::SetFontBold(bool bold) { font_.setWeight(bold ? QFont::Bold : QFont::Normal); return Redraw(); }
utXPGroupBox& utXPGroupBox::SetFontName(const QString& face) { font_.setFamily(face); return Redraw(); }
utXPGroupBox& utXPGroupBox::SetFontUnderline(bool u) { font_.setUnderline(u); return Redraw(); }
utXPGroupBox& utXPGroupBox::SetFontItalic(bool i) { font_.setItalic(i); return Redraw(); }
utXPGroupBox& utXPGroupBox::SetFontSize(int points) { font_.setPointSize(points); return Redraw(); }
utXPGroupBox& utXPGroupBox::SetCaptionFont(const QFont& f) { font_ = f; return Redraw(); }
utXPGroupBox& utXPGroupBox::SetAlignment(int alignment) {
    alignment_ = (alignment == 1 || alignment == 2) ? alignment : 0;
    return Redraw();
}

QString utXPGroupBox::Caption() const {
    if (!caption_.isEmpty()) return caption_;
    return title().isEmpty() ? QString() : QStringLiteral(" ") + title() + QStringLiteral(" ");
}

utXPGroupBox::Layout utXPGroupBox::ComputeLayout() const {
    Layout l;
    QRect area = rect().adjusted(1, 1, -1, -1);
    const QString caption = Caption();
    const QFontMetrics fm(font_);
    const int w = caption.isEmpty() ? 0 : fm.horizontalAdvance(caption);
    const int h = caption.isEmpty() ? 0 : fm.height();
    if (style_ == 1 || style_ == 2) {
        const int top = area.top();
        if (caption.isEmpty()) area.setTop(area.top() + 6);
        l.frame = area;
        l.titleBand = !caption.isEmpty();
        l.client = l.titleBand ? area.adjusted(0, h + 4, 0, 0) : area;
        if (!caption.isEmpty()) {
            const int x = alignment_ == 1 ? area.left() + (area.width() - w) / 2
                        : alignment_ == 2 ? area.right() - 2 - w
                                          : area.left() + 2;
            l.caption = QRect(x, top + 2, w, h);
        }
    } else {
        const int x = alignment_ == 1 ? area.left() + (area.width() - w) / 2
                    : alignment_ == 2 ? area.right() - 10 - w
                                      : area.left() + 10;
        if (!caption.isEmpty()) l.caption = QRect(x, area.top(), w, h);
        l.frame = QRect(area.left(), area.top() + h / 2, area.width(), area.height() - h / 2);
        l.client = l.frame;
        l.titleBand = false;
    }
    return l;
}

void utXPGroupBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const Layout l = ComputeLayout();
    p.setPen(QPen(border_, 1));
    p.setFont(font_);
    if (style_ == 1 || style_ == 2) {
        p.setBrush(l.titleBand ? title_ : client_);
        p.drawRoundedRect(l.frame, 2.5, 2.5);
        if (l.titleBand) {
            p.setBrush(client_);
            if (style_ == 2) {
                p.drawRoundedRect(l.client, 2.5, 2.5);
                const QRect square(l.client.left(), l.client.top(), l.client.width(), 10);
                p.drawRect(square);
                p.fillRect(QRect(square.left() + 1, square.top() + 1, square.width() - 1, square.height()), client_);
            } else {
                p.drawRect(l.client);
            }
        }
    } else {
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(l.frame, 2.5, 2.5);
        if (!l.caption.isEmpty()) p.fillRect(l.caption, title_);
    }
    if (!l.caption.isEmpty()) {
        p.setPen(text_);
        p.drawText(l.caption, Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, Caption());
    }
    if (form_) form_->DrawGroupBoxImages(this, p);
}

// ---------------------------------------------------------------------------

utNiceSlider::utNiceSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}

bool utNiceSlider::SetThumbFromPoint(const QPoint& point) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect channel = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const bool vertical = orientation() == Qt::Vertical;
    const double width = (vertical ? channel.height() : channel.width()) - 10;
    const double offset = (vertical ? point.y() - channel.top() : point.x() - channel.left()) - 5;
    if (width <= 0) return false;
    const int position = static_cast<int>(offset / width * (maximum() - minimum() + 1) + minimum());
    const int clamped = std::clamp(position, minimum(), maximum());
    if (clamped == value()) return false;
    setValue(clamped);
    return true;
}

void utNiceSlider::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QSlider::mousePressEvent(e);
    dragging_ = true;
    moved_ = false;
    setFocus();
    if (SetThumbFromPoint(e->position().toPoint())) {
        moved_ = true;
        emit ThumbNotify(TB_THUMBTRACK, value());
    }
}

void utNiceSlider::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return QSlider::mouseMoveEvent(e);
    if (SetThumbFromPoint(e->position().toPoint())) moved_ = true;
    emit ThumbNotify(TB_THUMBTRACK, value());
}

void utNiceSlider::mouseReleaseEvent(QMouseEvent* e) {
    if (!dragging_) return QSlider::mouseReleaseEvent(e);
    dragging_ = false;
    if (SetThumbFromPoint(e->position().toPoint())) moved_ = true;
    emit ThumbNotify(TB_THUMBTRACK, value());
    if (moved_) emit ThumbNotify(TB_THUMBPOSITION, value());
    emit ReleasedCapture();
}

// ---------------------------------------------------------------------------

utColourButton::utColourButton(QWidget* parent) : QPushButton(parent) {}

void utColourButton::SetColour(const QColor& colour) {
    colour_ = colour;
    update();
}

void utColourButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, colour_);
    p.setPen(QColor(50, 50, 50));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(Qt::black);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

// ---------------------------------------------------------------------------

bool CChooseDirDlg::Browse(const QString& start, QWidget* owner, const QString& title, QString& folder) {
    if (folderPicker) return folderPicker(start, title, folder);
    const QString chosen = QFileDialog::getExistingDirectory(owner, title, start, QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty()) return false;
    folder = chosen;
    return true;
}

void CChooseDirDlg::SetPickerForTests(bool (*picker)(const QString&, const QString&, QString&)) {
    folderPicker = picker;
}

CModifyButton::CModifyButton(CGetFolderControl* owner, QWidget* parent) : QToolButton(parent) {
    setObjectName(QString::number(kControlId));
    setText(Text(915, "..."));
    setToolTip(Text(914, "Browse for a folder"));
    connect(this, &QToolButton::clicked, owner, &CGetFolderControl::Browse);
}

CGetFolderControl::CGetFolderControl(QWidget* parent) : QLineEdit(parent) {}

bool CGetFolderControl::AddButton() {
    if (button_ || !parentWidget()) return button_ != nullptr;
    button_ = new CModifyButton(this, parentWidget());
    const QRect g = geometry();
    button_->setGeometry(g.right() + 2, g.top(), g.height() * 8 / 10, g.height());
    button_->setFont(parentWidget()->font());
    button_->show();
    return true;
}

void CGetFolderControl::Browse() {
    QString folder;
    if (CChooseDirDlg::Browse(text(), this, title_, folder)) setText(folder);
}

namespace {
QString WithoutTrailingSlash(QString folder) {
    if (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
    return folder;
}
}  // namespace

QString CGetFolderControl::GetFolder() const { return WithoutTrailingSlash(text()); }
void CGetFolderControl::SetFolder(const QString& folder) { setText(WithoutTrailingSlash(folder)); }

bool CGetFolderControl::Validate() {
    if (!(flags_ & kMustExist) || QFileInfo(GetFolder()).isDir()) return true;
    ShowMessageBoxId(913);
    setFocus();
    selectAll();
    return false;
}

// ---------------------------------------------------------------------------

bool uiAllKeysDialogEdit::event(QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            keyPressEvent(static_cast<QKeyEvent*>(e));
            return true;
        }
    }
    return QLineEdit::event(e);
}

void uiAllKeysDialogEdit::keyPressEvent(QKeyEvent* e) {
    QLineEdit::keyPressEvent(e);
    e->accept();  // Enter and Escape stay here
}

// ---------------------------------------------------------------------------

uiNotesDialog::uiNotesDialog(const QString& text, const QRect& rect, QWidget* parent)
    : QDialog(parent), notes(text), rectangle(rect) {
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    edit_ = new QPlainTextEdit(this);
    edit_->setObjectName(QString::number(kNotesEditId));
    layout->addWidget(edit_, 1);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    layout->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    edit_->setPlainText(notes);
    if (rect.width() > 0 && rect.height() > 0) setGeometry(rect);
    // Filling the edit is no change of the user's.
    modified = false;
    connect(edit_, &QPlainTextEdit::textChanged, this, [this] { modified = true; });
}

void uiNotesDialog::accept() {
    notes = edit_->toPlainText();
    rectangle = geometry();
    QDialog::accept();
}
