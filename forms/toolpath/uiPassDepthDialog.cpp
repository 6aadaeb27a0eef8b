/*
 * Lets the user divide a cut depth into passes, shown side by side as a diagram, a list and edit
 * fields. All of them work on one uiPassDepthModel: a handler asks the model for a change, and if
 * it is made, Refresh rewrites the controls from the model and goes on to ShowPass and
 * UpdateDescriptions. Picking a pass in the list or the diagram goes straight to ShowPass, which
 * keeps both in step. The writing_ flag stops the list's own signal from coming back while the
 * code fills it. Only OK calls the model's Commit.
 */
#include "uiPassDepthDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>

#include "CCalcEdit.h"
#include "rsStringTable.h"
#include "uiJobFormControls.h"
#include "utAppShell.h"

namespace {

// Build places its controls by fixed coordinates within this size: the lowest row ends at y 414
// and its last button at x 406.
constexpr int kWidth = 420;
constexpr int kHeight = 420;

// Takes the colour as 0xRRGGBB, so 0xFF8000 gives red 255, green 128 and blue 0.
QColor Rgb(unsigned rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
QString Text(const std::string& s) { return QString::fromStdString(s); }

// The count spin (1043): its arrows step the model, whatever the box itself holds.
class CountSpin : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    std::function<void(int delta)> stepped;
    // The base stepBy is not called, so an arrow never changes the box's own value. One call sends
    // one delta of -1 or 1, however many steps were asked for.
    void stepBy(int steps) override {
        if (stepped) stepped(steps > 0 ? -1 : 1);  // up is a non-positive delta
    }
};

}  // namespace

// ---- the diagram ---------------------------------------------------------------------------------

uiPassDepthControl::uiPassDepthControl(uiPassDepthDialog& dialog, QWidget* parent)
    : QWidget(parent), dialog_(dialog) {
    setObjectName("1026");
}

// Laid out afresh on every call, so painting and hit testing agree on the widget's current size
// and the model's depth. The reference is to a member that the next call overwrites.
const uiPassDepthGeometry& uiPassDepthControl::Geometry() {
    geometry_.totalDepth = dialog_.Model().CutDepth();
    geometry_.Layout(0, 0, width(), height());
    return geometry_;
}

void uiPassDepthControl::paintEvent(QPaintEvent*) {
    const uiPassDepthGeometry& g = Geometry();
    const uiPassDepthModel& m = dialog_.Model();
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    // The block, its top edge in the material colour, and the shadow.
    p.setPen(Rgb(kPassColour));
    p.setBrush(Rgb(kMaterialColour));
    p.drawRect(QRect(QPoint(g.left, g.top), QPoint(g.right, g.bottom)));
    p.setPen(Rgb(kMaterialColour));
    p.drawLine(g.left + 1, g.top, g.right, g.top);
    p.setPen(Rgb(kShadowColour));
    p.drawLine(g.right + 1, 0, g.right + 1, g.bottom + 1);
    p.drawLine(g.right + 1, g.bottom + 1, g.left + 1, g.bottom + 1);
    const int n = m.PassCount();
    // The last pass band runs from the pass above it down to the block's bottom, so it needs at
    // least two passes: with depths 4, 8 and 10 it starts at 8. It is filled before the pass lines
    // so that they stay visible on top, and inset by a pixel to spare the block's outline.
    if (m.LastPassInUse() && n >= 2) {
        const int y = static_cast<int>(g.DepthToY(m.Depth(n - 2)));
        p.fillRect(QRect(QPoint(g.left + 1, y + 1), QPoint(g.right - 1, g.bottom - 1)), Rgb(kLastPassColour));
    }
    for (int i = 0; i < n; ++i) {
        const int y = static_cast<int>(g.DepthToY(m.Depth(i)));
        const bool selected = i == m.selectedPass;
        p.setPen(Rgb(kPassColour));
        p.drawLine(g.left, y, g.right + 5, y);
        // A small diamond, two pixels to each side of its centre, sits just right of the block on
        // the end of the pass line.
        const int x = g.right + 3;
        p.setPen(Rgb(selected ? kSelectionColour : kPassColour));
        p.drawPolyline(QPolygon({{x + 2, y}, {x, y - 2}, {x - 2, y}, {x, y + 2}, {x + 2, y}}));
        p.drawLine(x, y - 1, x, y + 2);
        // The selected pass is drawn three pixels thick across the block; only the middle line
        // runs on to the marker.
        if (selected) {
            p.setPen(Rgb(kSelectionColour));
            p.drawLine(g.left, y, g.right + 5, y);
            p.drawLine(g.left, y - 1, g.right, y - 1);
            p.drawLine(g.left, y + 1, g.right, y + 1);
        }
    }
}

void uiPassDepthControl::mousePressEvent(QMouseEvent* event) {
    // A negative hit means no pass is near enough. The click goes through the dialog and not to
    // the model alone, so that the list row and the fields follow.
    const int hit = Geometry().HitTestPass(event->position().y(), dialog_.Model().work.Depths);
    if (hit >= 0) dialog_.ShowPass(hit);
}

void uiPassDepthControl::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends a normal press before the double click, so a pass under the pointer has already
    // been selected. A full Refresh is needed because the list is filled only there.
    if (dialog_.Model().DoubleClick(event->position().y(), Geometry())) dialog_.Refresh();
}

// ---- the dialog ------------------------------------------------------------------------------------

uiPassDepthDialog::uiPassDepthDialog(double cutDepth, const mcTool* tool, mcToolpathDepthData& target, QWidget* parent)
    : QDialog(parent), model_(cutDepth, tool, target) {
    setObjectName(QString::number(kTemplateId));
    setWindowTitle(Text(rsGetString(kTemplateId)));
    Build();
    setFixedSize(kWidth, kHeight);
    // Filled before Refresh, because UpdateDescriptions reads the count back from this field.
    // Refresh itself never writes it, so a typed count survives other edits.
    SetEditInt(uiJobControl<QLineEdit>(this, 1060), model_.initialPassCount);
    Refresh();
}

uiPassDepthDialog::~uiPassDepthDialog() = default;

void uiPassDepthDialog::Build() {
    const QString units = Text(model_.UnitsText());
    uiJobLabel(this, 2028, "Passes", {8, 8, 200, 16}, true);
    uiJobLabel(this, 1769, "Total depth:", {8, 28, 80, 18});
    uiJobLabel(this, 2029, "", {92, 28, 120, 18});
    diagram_ = new uiPassDepthControl(*this, this);
    diagram_->setGeometry(8, 50, 130, 200);
    auto* list = new QListWidget(this);
    list->setObjectName("1190");
    list->setGeometry(146, 50, 90, 200);
    // Clearing the list and setting its row from code fire this signal too; without the guard
    // Refresh would call ShowPass with row -1 while the list is half filled.
    connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!writing_) ShowPass(row);
    });
    uiJobLabel(this, 2034, "", {246, 50, 160, 18});
    uiJobLabel(this, 2033, "Depth", {246, 72, 50, 20});
    uiJobEdit(this, 2036, {298, 72, 60, 20});
    uiJobLabel(this, 2037, units, {362, 72, 40, 20});
    uiJobLabel(this, 2035, "Thickness", {246, 96, 60, 18});
    uiJobLabel(this, 2046, "", {310, 96, 100, 18});
    uiJobButton(this, 2039, "Set", {246, 120, 76, 22});
    uiJobButton(this, 2038, "Delete", {326, 120, 76, 22});
    uiJobButton(this, 2040, "Single Pass", {246, 146, 156, 22});
    uiJobCheck(this, 1000, "Last pass thickness", {246, 176, 160, 20}, true);
    uiJobEdit(this, 1005, {262, 200, 60, 20});
    uiJobLabel(this, 2041, units, {326, 200, 36, 20});
    uiJobButton(this, 2047, "Apply", {246, 224, 76, 22});
    uiJobLabel(this, 2049, "Tool stepdown", {8, 262, 200, 16}, true);
    uiJobLabel(this, 2032, "", {8, 282, 400, 18});
    uiJobLabel(this, 2042, "", {8, 300, 400, 18});
    uiJobCheck(this, 2045, "Keep the tool's stepdown", {8, 318, 200, 20});
    uiJobButton(this, 2014, "Use Stepdown", {300, 318, 104, 22});
    uiJobLabel(this, 2043, "Number of passes", {8, 346, 110, 20});
    uiJobEdit(this, 1060, {120, 346, 50, 20});
    auto* spin = new CountSpin(this);
    spin->setObjectName("1043");
    spin->setGeometry(172, 346, 18, 20);
    spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    spin->stepped = [this](int delta) {
        // The step starts from the count in the edit field, not from the spin box. An empty result
        // leaves the field and the passes alone; otherwise the field is written first, since
        // Refresh describes the count it finds there.
        const std::optional<int> shown = model_.Spin(GetEditInt(uiJobControl<QLineEdit>(this, 1060)), delta);
        if (!shown) return;
        SetEditInt(uiJobControl<QLineEdit>(this, 1060), *shown);
        Refresh();
    };
    uiJobButton(this, 2015, "Apply", {300, 346, 104, 22});
    uiJobLabel(this, 2048, "", {8, 368, 400, 18});
    uiJobLabel(this, 2051, "", {200, 368, 200, 18});
    uiJobLabel(this, 2044, "", {0, 0, 0, 0});
    uiJobLabel(this, 2050, "", {0, 0, 0, 0});
    uiJobButton(this, 1, "OK", {240, 390, 80, 24});
    uiJobButton(this, 2, "Cancel", {326, 390, 80, 24});

    auto button = [this](int id, auto fn) {
        connect(uiJobControl<QPushButton>(this, id), &QPushButton::clicked, this, fn);
    };
    auto edit = [this](int id) { return uiJobControl<QLineEdit>(this, id); };
    button(1, [this] { accept(); });
    button(2, [this] { reject(); });
    // Set, Delete and the last pass Apply redraw only when the model reports a change, so a
    // refused value stays in its field for correction.
    button(2039, [this, edit] {
        if (model_.SetSelectedDepth(GetEditDouble(edit(2036)))) Refresh();
    });
    button(2038, [this] {
        if (model_.DeleteSelected()) Refresh();
    });
    button(2040, [this] {
        model_.ResetToSingle();
        Refresh();
    });
    button(2014, [this] {
        model_.PassesFromToolStepdown();
        Refresh();
    });
    button(2015, [this, edit] {
        if (!model_.ApplyCount(GetEditInt(edit(1060)))) return;
        uiJobControl<QCheckBox>(this, 2045)->setChecked(false);
        Refresh();
    });
    button(2047, [this, edit] {
        if (model_.ApplyLastPass(GetEditDouble(edit(1005)))) Refresh();
    });
    // Connected to clicked, not toggled: Refresh calls setChecked on this box, and with toggled
    // that would switch the model again.
    connect(uiJobControl<QCheckBox>(this, 1000), &QCheckBox::clicked, this, [this] {
        model_.ToggleLastPass();
        Refresh();
    });
    connect(uiJobControl<QCheckBox>(this, 2045), &QCheckBox::clicked, this, [this](bool on) {
        model_.work.KeepToolStepdown = on;
        // The pass list is not touched by this option, so the descriptions are enough and no
        // Refresh is made.
        UpdateDescriptions();
    });
    // textEdited reports typing only, not setText, so these handlers do not run when the code
    // fills the fields.
    connect(edit(2036), &QLineEdit::textEdited, this, [this] { OnPassTyped(); });
    connect(edit(1060), &QLineEdit::textEdited, this, [this] { OnCountTyped(); });
    connect(edit(1005), &QLineEdit::textEdited, this, [this] { OnLastPassTyped(); });
}

void uiPassDepthDialog::Refresh() {
    writing_ = true;
    const bool metric = IsAppInMM();
    uiJobControl<QLabel>(this, 2029)->setText(
        Text(uiPassDepthModel::FormatDepth(model_.CutDepth()) + " " + model_.UnitsText()));
    auto* list = uiJobControl<QListWidget>(this, 1190);
    // Fires currentRowChanged with -1 when a row was current, which is why writing_ is already
    // set.
    list->clear();
    for (int i = 0; i < model_.PassCount(); ++i) list->addItem(Text(uiPassDepthModel::FormatDepth(model_.Depth(i))));
    auto* last = uiJobControl<QCheckBox>(this, 1000);
    last->setChecked(model_.work.UseLastPassThickness);
    auto* lastEdit = uiJobControl<QLineEdit>(this, 1005);
    SetEditDouble(lastEdit, model_.work.LastPassThickness, metric, -1);
    lastEdit->setEnabled(model_.work.UseLastPassThickness);
    // Reads the field back after writing it, so the button is judged by the value as displayed;
    // keep it below SetEditDouble.
    uiJobControl<QWidget>(this, 2047)->setEnabled(model_.CanApplyLastPass(GetEditDouble(lastEdit)));
    uiJobControl<QCheckBox>(this, 2045)->setChecked(model_.work.KeepToolStepdown);
    // Lowered before ShowPass, which raises and lowers the same flag itself; it is a plain bool
    // and does not nest.
    writing_ = false;
    // The selection may lie past the end after passes were removed: with 3 passes left, a selected
    // index of 4 becomes 2.
    ShowPass(std::min(model_.selectedPass, model_.PassCount() - 1));
    UpdateDescriptions();
}

void uiPassDepthDialog::ShowPass(int index) {
    // When the model refuses the index, the controls and the diagram keep showing the previous
    // pass.
    if (!model_.SelectPass(index)) return;
    writing_ = true;
    uiJobControl<QListWidget>(this, 1190)->setCurrentRow(index);
    writing_ = false;
    // Passes count from 0 in the model and from 1 on screen.
    uiJobControl<QLabel>(this, 2034)->setText(Text(rsFormatString(896, index + 1)));
    SetEditDouble(uiJobControl<QLineEdit>(this, 2036), model_.Depth(index), IsAppInMM(), -1);
    uiJobControl<QLabel>(this, 2046)->setText(
        Text(uiPassDepthModel::FormatDepth(model_.Thickness(index)) + " " + model_.UnitsText()));
    const bool editable = model_.IsEditable(index);
    uiJobControl<QWidget>(this, 2036)->setEnabled(editable);
    uiJobControl<QWidget>(this, 2038)->setEnabled(editable);
    // The field has just been filled with the pass's own depth, so there is nothing to set until
    // OnPassTyped finds a usable new value.
    uiJobControl<QWidget>(this, 2039)->setEnabled(false);
    uiJobControl<QWidget>(this, 2040)->setEnabled(model_.CanResetToSingle());
    // Refresh has no repaint of its own and relies on this one for the diagram.
    diagram_->update();
}

void uiPassDepthDialog::UpdateDescriptions() {
    const uiPassDepthModel::Description tool = model_.ToolStepdownDescription();
    uiJobControl<QLabel>(this, 2032)->setText(Text(tool.text));
    uiJobControl<QLabel>(this, 2042)->setText(Text(tool.lastStep));
    uiJobControl<QWidget>(this, 2042)->setVisible(tool.uneven);
    // Keeping the tool's stepdown cannot be chosen while a separate last pass is in use.
    uiJobControl<QWidget>(this, 2045)->setEnabled(!model_.LastPassInUse());
    // Describes the count typed in the field, which need not have been applied to the passes yet.
    const uiPassDepthModel::Description count =
        model_.CountDescription(GetEditInt(uiJobControl<QLineEdit>(this, 1060)));
    uiJobControl<QLabel>(this, 2048)->setText(Text(count.text));
    uiJobControl<QLabel>(this, 2051)->setText(Text(count.lastStep));
    uiJobControl<QWidget>(this, 2051)->setVisible(count.uneven);
}

void uiPassDepthDialog::OnPassTyped() {
    uiJobControl<QWidget>(this, 2039)->setEnabled(model_.CanSetDepth(GetEditDouble(uiJobControl<QLineEdit>(this, 2036))));
}

void uiPassDepthDialog::OnCountTyped() {
    const int n = GetEditInt(uiJobControl<QLineEdit>(this, 1060));
    // Both ends of the range are allowed. The descriptions are updated even for a count outside
    // it.
    uiJobControl<QWidget>(this, 2015)->setEnabled(n >= 1 && n <= uiPassDepthModel::kMaxAppliedPasses);
    UpdateDescriptions();
}

void uiPassDepthDialog::OnLastPassTyped() {
    const double v = GetEditDouble(uiJobControl<QLineEdit>(this, 1005));
    // Both bounds are excluded, since the last pass must leave some depth for the passes above it:
    // with a cut depth of 10, 9.5 enables the button and 10 does not.
    uiJobControl<QWidget>(this, 2047)->setEnabled(v > 0.0 && v < model_.CutDepth());
}

void uiPassDepthDialog::accept() {
    // Commit comes before the base call, which closes the dialog, so a caller that sees it
    // accepted finds the commit already made. Cancel goes to reject and skips this.
    model_.Commit();
    QDialog::accept();
}
