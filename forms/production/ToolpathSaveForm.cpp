#include "ToolpathSaveForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>

#include "utAppShell.h"
#include "mcToolpath.h"
#include "rsStringTable.h"
#include "uiRotaryMcDialog.h"

namespace {

ToolpathSaveForm::FileDialogHook& FileHook() {
    static ToolpathSaveForm::FileDialogHook hook;
    return hook;
}

// The width of the task-panel forms, and the characters the definitions'
// combo box is sized for within it.
constexpr int kFormWidth = 236;
constexpr int kComboCharacters = 16;

// The form's column: its margin, the gap between rows, and the rows' heights.
constexpr int kMargin = 12, kGap = 6, kTop = 8;
constexpr int kHeadingHeight = 16, kCheckHeight = 20, kListHeight = 150, kCaptionHeight = 16, kComboHeight = 24;
constexpr int kButtonHeight = 26, kSaveWidth = 128;

template <class W>
W* Named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

}  // namespace

QString ToolpathSaveForm::DialogFilter(const mcSaveFileRequest& request) {
    // "name|pattern||" as the desktop's dialog takes it; the definitions' names
    // mostly end with their pattern already, "... (*.ngc)".
    const std::string& f = request.filter;
    const std::size_t bar = f.find('|');
    const QString name = QString::fromStdString(f.substr(0, bar)).trimmed();
    QString pattern;
    if (bar != std::string::npos) pattern = QString::fromStdString(f.substr(bar + 1, f.find('|', bar + 1) - bar - 1));
    if (pattern.isEmpty()) pattern = QStringLiteral("*.") + QString::fromStdString(request.defaultExtension);
    const QString shown = QStringLiteral("(") + pattern + QStringLiteral(")");
    return name.contains(shown, Qt::CaseInsensitive) ? name : name + QStringLiteral(" ") + shown;
}

std::string ToolpathSaveForm::AskMachineFile(const mcSaveFileRequest& request) {
    if (FileHook()) return FileHook()(request);
    QFileDialog dialog(nullptr, QString(), QString::fromStdString(request.defaultName), DialogFilter(request));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets the definition's, as the machine expects.
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front().toStdString();
}

// The saver with the form's file dialog and rotary dialog.
class ToolpathSaveForm::SaveCore : public ToolpathSaveFormCore {
public:
    SaveCore(mcToolpathSource& source, mcPostProcessorScanner* scanner) : ToolpathSaveFormCore(source, scanner) {
        rotaryDialog = [](RotaryOutputChoice& choice) { return uiRotaryMcDialog::Run(choice); };
    }
    std::string ChooseOutputFile(const mcSaveFileRequest& request) override { return AskMachineFile(request); }
};

ToolpathSaveForm::ToolpathSaveForm(mcToolpathSource& source, mcPostProcessorScanner* scanner, QWidget* parent)
    : utTaskPanelDlg(parent), mcToolpathMonitor(&GetToolpathManager()), core_(std::make_unique<SaveCore>(source, scanner)) {
    heading_ = Named(new QLabel(QStringLiteral("Toolpaths to save"), this), 1067);
    QFont bold = heading_->font();
    bold.setBold(true);
    heading_->setFont(bold);
    visibleOnly_ = Named(new QCheckBox(QStringLiteral("Save all visible toolpaths"), this), 1065);
    list_ = Named(new QPlainTextEdit(this), 1448);
    list_->setReadOnly(true);
    message_ = Named(new QLabel(this), 1902);
    message_->setTextFormat(Qt::RichText);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    postsCaption_ = new QLabel(QStringLiteral("Post-processor"), this);
    posts_ = Named(new QComboBox(this), 1505);
    // A long definition name shows whole in the list it drops, not by widening
    // the form past its toolbox.
    posts_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    posts_->setMinimumContentsLength(kComboCharacters);
    toDevice_ = Named(new QCheckBox(QStringLiteral("Output to device"), this), 1507);
    tiling_ = Named(new QCheckBox(QStringLiteral("Output tiled toolpaths"), this), 1000);
    // Save and Close share one row at the form's foot, as the toolpath forms'
    // Calculate and Close do, so that the toolbox keeps both in sight when the
    // form is taller than its pane.
    auto* save = Named(new utTaskPanelButton(QStringLiteral("Save Toolpath(s)..."), this), 1063);
    save_ = save;
    auto* close = Named(new utTaskPanelButton(QStringLiteral("Close"), this), 2);
    close_ = close;
    // Nothing is hidden yet: the height is that of every control shown.
    setFixedSize(kFormWidth, Arrange() + kTop);

    connect(visibleOnly_, &QCheckBox::clicked, this, [this] {
        core_->OnVisibleOnlyClicked();
        Sync();
    });
    connect(posts_, &QComboBox::activated, this, [this](int row) {
        core_->OnComboSelectionChanged(row);
        OnSelectionChanged();
    });
    connect(toDevice_, &QCheckBox::clicked, this, [this](bool on) {
        core_->OnOutputToDeviceClicked(on);
        Sync();
    });
    connect(tiling_, &QCheckBox::clicked, this, [this] {
        core_->OnTilingClicked();
        Sync();
    });
    connect(save, &QPushButton::clicked, this, [this] {
        core_->OnOutput();
        Sync();
    });
    connect(close, &QPushButton::clicked, this, [this] {
        hide();
        // Resetting the toolbox deletes this form: not from inside its own click.
        QTimer::singleShot(0, qApp, [] { ResetToolpathToolbox(); });
    });
}

ToolpathSaveForm::~ToolpathSaveForm() = default;

ToolpathSaveFormCore& ToolpathSaveForm::Core() { return *core_; }

void ToolpathSaveForm::SetFileDialogHook(FileDialogHook hook) { FileHook() = std::move(hook); }

bool ToolpathSaveForm::OnInitDialog() {
    core_->InitForm();
    posts_->clear();
    const mcSaverShared& shared = GetSaverShared();
    for (int index : core_->ComboRows())
        if (index >= 0 && index < static_cast<int>(shared.list.size()))
            posts_->addItem(QString::fromStdString(shared.list[static_cast<std::size_t>(index)].Name));
    initialised_ = true;
    utTaskPanelDlg::OnInitDialog();
    Sync();
    return true;
}

void ToolpathSaveForm::OnTaskPanelItemSet() {
    QPalette p = message_->palette();
    p.setColor(QPalette::Window, GetTaskPanelItem() ? GetPanelColour() : QColor(Qt::white));
    message_->setAutoFillBackground(true);
    message_->setPalette(p);
    OnSelectionChanged();
}

bool ToolpathSaveForm::OnSelectionChanged() {
    if (!initialised_) return true;
    const bool ok = core_->Refresh();
    Sync();
    return ok;
}

bool ToolpathSaveForm::Later() {
    QTimer::singleShot(0, this, [this] { Sync(); });
    return true;
}

int ToolpathSaveForm::Arrange() {
    // Placed here rather than by a layout: a layout that ran again moved the
    // button row back from where the toolbox had pinned it, below the fold.
    const int width = kFormWidth - 2 * kMargin;
    int y = kTop;
    const auto row = [&](QWidget* w, int height) {
        if (w->isHidden()) return;
        w->setGeometry(kMargin, y, width, height);
        y += height + kGap;
    };
    row(heading_, kHeadingHeight);
    row(visibleOnly_, kCheckHeight);
    // The list and the reason why there is none take turns in one place.
    list_->setGeometry(kMargin, y, width, kListHeight);
    message_->setGeometry(kMargin, y, width, kListHeight);
    y += kListHeight + kGap;
    row(postsCaption_, kCaptionHeight);
    row(posts_, kComboHeight);
    row(toDevice_, kCheckHeight);
    row(tiling_, kCheckHeight);
    save_->setGeometry(kMargin, y, kSaveWidth, kButtonHeight);
    close_->setGeometry(kMargin + kSaveWidth + kGap, y, width - kSaveWidth - kGap, kButtonHeight);
    return y + kButtonHeight;
}

void ToolpathSaveForm::Sync() {
    const mcSaverPanelView& view = core_->View();
    visibleOnly_->setChecked(ToolpathSaveVisibleOnly());
    posts_->setCurrentIndex(core_->ComboSelection());
    list_->setVisible(core_->ShowsList());
    list_->setPlainText(QString::fromStdString(core_->ListText()));
    message_->setVisible(!core_->ShowsList());
    message_->setText(QString::fromStdString(core_->Message()).toHtmlEscaped().replace(QLatin1Char('\n'),
                                                                                         QStringLiteral("<br>")));
    save_->setVisible(view.output.shown);
    save_->setEnabled(view.output.enabled);
    toDevice_->setVisible(view.toDevice.shown);
    toDevice_->setEnabled(view.toDevice.enabled);
    toDevice_->setChecked(view.toDevice.checked);
    tiling_->setVisible(view.tiling.shown);
    tiling_->setEnabled(view.tiling.enabled);
    tiling_->setChecked(view.tiling.checked);
    Arrange();
}
