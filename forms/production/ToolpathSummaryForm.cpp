/*
 * Shows toolpath times in a panel and lets the user edit three estimate settings, which live in
 * the object GetSummarySettings returns and not in the widget. The constructor loads the settings,
 * builds the controls and connects their signals; OnInitDialog then fills the controls. After
 * that, an edit runs OnSettingChanged, which stores the three controls, sets the Close button's
 * state and rebuilds the texts. OnClose stores once more, saves the settings and leaves the
 * toolbox reset to the event loop.
 */
#include "ToolpathSummaryForm.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "apCommandChecks.h"
#include "apCommandRoutes.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "mcToolpathSummary.h"
#include "mcToolpathTime.h"
#include "rsStringTable.h"
#include "uiAppCommands.h"
#include "utAppShell.h"
#include "utCommonControls.h"

#include <cmath>
#include <string>

namespace {

// The rate-unit texts of codes 0-5, in the combo's order.
constexpr unsigned kFirstRateUnitsText = 174;
constexpr int kRateUnitCodes = 6;

// Sets the control id as a decimal object name, which is how OnInitDialog finds the group box
// again, and hands the pointer back so that creating and naming fit in one expression.
template <class W>
W* Named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

QLabel* Heading(const QString& text, int id, QWidget* parent) {
    auto* l = Named(new QLabel(text, parent), id);
    QFont bold = l->font();
    bold.setBold(true);
    l->setFont(bold);
    return l;
}

// The field's number in the "C" locale; anything that is not a finite number is 0,
// which the close rule then refuses.
double FieldValue(const QLineEdit& field) {
    // The whole trimmed text must be a number: " 12.5 " gives 12.5, but "12.5mm" stops the parse
    // at "m" and gives 0, as does "1e999", which overflows to infinity.
    const std::string text = field.text().trimmed().toStdString();
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v)) return 0.0;
    return v;
}

// The toolbox's form width: its panel never scrolls sideways, so a wider form
// is cut off at the right.
constexpr int kFormWidth = 236;

QString OneDecimal(double v) { return QString::number(v, 'f', 1); }

}  // namespace

ToolpathSummaryForm::ToolpathSummaryForm(bool groupBox, QWidget* parent)
    : utTaskPanelDlg(parent), groupBox_(groupBox) {
    LoadSummarySettings();
    setFixedWidth(kFormWidth);
    auto* column = new QVBoxLayout(this);
    QWidget* body = this;
    QVBoxLayout* inner = column;
    // With the group box, body and inner point into it; without, the controls go straight into the
    // form's column. The Close button joins the column in both cases, so it stays outside the box.
    if (groupBox_) {
        auto* box = Named(new utXPGroupBox(this), 1986);
        inner = new QVBoxLayout(box);
        column->addWidget(box);
        body = box;
    }
    inner->addWidget(Heading(QStringLiteral("Toolpaths"), 1103, body));
    lines_ = Named(new QPlainTextEdit(body), 1448);
    lines_->setReadOnly(true);
    inner->addWidget(lines_);
    inner->addWidget(Heading(QStringLiteral("Total time"), 1104, body));
    total_ = Named(new QLabel(body), 1106);
    inner->addWidget(total_);
    inner->addWidget(Heading(QStringLiteral("Estimate settings"), 1105, body));
    inner->addWidget(new QLabel(QStringLiteral("Rapid rate"), body));
    rapid_ = Named(new QLineEdit(body), 1101);
    inner->addWidget(rapid_);
    units_ = Named(new QComboBox(body), 1039);
    // Items are added in code order, so the combo index is itself the RapidUnits code: index 2
    // shows text 176.
    for (int code = 0; code < kRateUnitCodes; ++code)
        units_->addItem(QString::fromStdString(rsGetString(kFirstRateUnitsText + static_cast<unsigned>(code))));
    inner->addWidget(units_);
    inner->addWidget(new QLabel(QStringLiteral("Scale factor"), body));
    scale_ = Named(new QLineEdit(body), 1100);
    inner->addWidget(scale_);
    auto* close = Named(new utTaskPanelButton(QStringLiteral("Close"), this), 2);
    close_ = close;
    column->addWidget(close);

    // Connected only now because adding the first combo item moves its index from -1 to 0. An
    // earlier connection would run OnSettingChanged while scale_ is still null.
    connect(units_, &QComboBox::currentIndexChanged, this, [this] { OnSettingChanged(); });
    connect(rapid_, &QLineEdit::textChanged, this, [this] { OnSettingChanged(); });
    connect(scale_, &QLineEdit::textChanged, this, [this] { OnSettingChanged(); });
    connect(close, &QPushButton::clicked, this, [this] { OnClose(); });
}

bool ToolpathSummaryForm::OnInitDialog() {
    utTaskPanelDlg::OnInitDialog();
    if (groupBox_)
        if (auto* box = findChild<utXPGroupBox*>(QStringLiteral("1986"))) box->SetStyle(1).SetFontBold(true);
    DoDataExchange(false);
    return true;
}

void ToolpathSummaryForm::DoDataExchange(bool store) {
    mcToolpathTimeSettings& s = GetSummarySettings();
    if (store) {
        s.RapidRate = FieldValue(*rapid_);
        s.ScaleFactor = FieldValue(*scale_);
        // The combo answers -1 when nothing is selected; that is stored as code 0.
        s.RapidUnits = units_->currentIndex() < 0 ? 0 : units_->currentIndex();
    } else {
        // setText emits textChanged. Without this flag, filling the rapid rate would store the
        // still empty scale field as 0 in the settings s refers to, and the next line would then
        // show 0.0.
        filling_ = true;
        rapid_->setText(OneDecimal(s.RapidRate));
        scale_->setText(OneDecimal(s.ScaleFactor));
        units_->setCurrentIndex(s.RapidUnits);
        filling_ = false;
        if (GetToolpathManager().GetCount() > 0) {
            UpdateSummary();
        } else {
            lines_->setPlainText(QStringLiteral(" "));
            total_->setText(QStringLiteral(" "));
        }
    }
    UpdateCloseButton();
}

// Judges the stored settings, not the controls, so it has to run after a store. An empty scale
// field is stored as 0 and disables Close.
void ToolpathSummaryForm::UpdateCloseButton() {
    const mcToolpathTimeSettings& s = GetSummarySettings();
    close_->setEnabled(s.RapidRate > 0.0 && s.ScaleFactor >= 1.0);
}

void ToolpathSummaryForm::OnSettingChanged() {
    if (filling_) return;
    DoDataExchange(true);
    UpdateSummary();
}

void ToolpathSummaryForm::UpdateSummary() {
    const mcToolpathSummary summary = BuildToolpathSummary(GetToolpathManager());
    // The lines break with "\r\n"; the edit shows a blank line for a lone "\r".
    lines_->setPlainText(QString::fromStdString(summary.Lines).remove(QLatin1Char('\r')));
    total_->setText(QString::fromStdString(summary.Total));
}

void ToolpathSummaryForm::OnClose() {
    DoDataExchange(true);
    SaveSummarySettings();
    hide();
    // Resetting the toolbox deletes this form: not from inside its own click.
    QTimer::singleShot(0, qApp, [] { ResetToolpathToolbox(); });
}

void RunToolpathSummaryCommand() {
    // The busy check comes first and short-circuits, so a busy program never reaches the document
    // check.
    if (apStopWhenBusy() || apStopWithoutDocument()) return;
    auto form = std::make_unique<ToolpathSummaryForm>(true);
    // Filled before the move, which leaves this pointer empty.
    form->OnInitDialog();
    uiShowInToolpathToolbox(std::move(form), ToolpathSummaryForm::kTemplate, ToolpathSummaryForm::kCaption,
                            ToolpathSummaryForm::kTemplate);
}

void RegisterToolpathSummaryCommand(apCommandRoutes& routes) {
    routes.Register(apCommandLevel::MainFrame, ToolpathSummaryForm::kCommand,
                    {[](int) { RunToolpathSummaryCommand(); }, {}, {}});
}
