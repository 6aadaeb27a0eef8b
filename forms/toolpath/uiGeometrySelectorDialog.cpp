/*
 * Edits a vector filter in a modal dialog and updates the selection after each change. Clicks and
 * typing take the same path: ReadControls copies the controls into the model, then Refresh runs
 * the model's Update and shows its result. A layer tick goes straight to SetLayerChecked instead.
 * The flags writing_ and fillingList_ mute the signals raised while code itself fills the edits
 * and the list. The model is held by reference and must outlive the dialog.
 */
#include "uiGeometrySelectorDialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "CCalcEdit.h"
#include "rsStringTable.h"
#include "uiGeometrySelectorModel.h"
#include "uiJobFormControls.h"
#include "uiLayerWidgets.h"
#include "utAppShell.h"
#include "utTaskPanelDlg.h"
#include "vcGeometryFilter.h"

namespace {

template <class T>
T* Ctl(const QWidget* w, int id) {
    return uiJobControl<T>(w, id);
}

}  // namespace

uiGeometrySelectorDialog::uiGeometrySelectorDialog(uiGeometrySelectorModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setObjectName("625");
    setWindowTitle("Select Vectors");
    Build();
    editTimer_.setSingleShot(true);
    editTimer_.setInterval(uiGeometrySelectorModel::kEditTimerMs);
    connect(&editTimer_, &QTimer::timeout, this, [this] {
        ReadControls();
        Refresh();
    });
    // For 1963 and 1964 Build() has already connected a handler that sets the pair right. Qt calls
    // slots in the order they were connected, so ReadControls sees the corrected radios;
    // connecting these before Build()'s own would break that.
    for (int id : {1945, 1944, 1963, 1964, 1947, 1948, 1949})
        connect(Ctl<QAbstractButton>(this, id), &QAbstractButton::clicked, this, [this] {
            ReadControls();
            Refresh();
        });
    // The same order of handlers matters here. The list is refilled as well, after ReadControls
    // has stored onlyOnLayers and before Refresh enables or disables it.
    for (int id : {1961, 1962})
        connect(Ctl<QAbstractButton>(this, id), &QAbstractButton::clicked, this, [this] {
            ReadControls();
            FillLayers();
            Refresh();
        });
    for (int id : {1952, 1954}) {
        QLineEdit* edit = Ctl<QLineEdit>(this, id);
        // setText emits textChanged too; the flag keeps WriteControls from starting the timer.
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!writing_) editTimer_.start();
        });
        // Lets eventFilter see when the focus leaves the edit.
        edit->installEventFilter(this);
    }
    connect(layers_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { OnLayerItemChanged(item); });
    connect(Ctl<QPushButton>(this, 1), &QPushButton::clicked, this, &QDialog::accept);
    connect(Ctl<QPushButton>(this, 2), &QPushButton::clicked, this, &QDialog::reject);

    // When hidden, the box is still written and read with the others, so useFilter keeps the value
    // it came with.
    Ctl<QCheckBox>(this, 1000)->setVisible(model_.ShowsUseFilterOption());
    WriteControls();
    FillLayers();
    const QString units = QString::fromStdString(rsGetString(IsAppInMM() ? 125 : 126));
    Ctl<QLabel>(this, 1951)->setText(units);
    Ctl<QLabel>(this, 1955)->setText(units);
    // Runs the model once before the dialog appears, so the counts and enabled states fit the
    // filter from the start.
    Refresh();
    // An empty rectangle means no place to return to, and the size set in Build() stands.
    const uiSelectorRect& rect = GeometrySelectorRect();
    if (rect.width > 0 && rect.height > 0) setGeometry(rect.x, rect.y, rect.width, rect.height);
}

uiGeometrySelectorDialog::~uiGeometrySelectorDialog() = default;

void uiGeometrySelectorDialog::Build() {
    resize(300, 488);
    uiJobLabel(this, 1956, "Select vectors", {12, 8, 276, 18}, true);
    uiJobCheck(this, 1945, "Open vectors", {20, 30, 260, 20});
    uiJobCheck(this, 1944, "Closed vectors", {20, 52, 260, 20});
    uiJobRadio(this, 1963, "Any shape", {36, 74, 110, 20});
    uiJobRadio(this, 1964, "Circles only", {150, 74, 130, 20});
    uiJobCheck(this, 1947, "All circles", {52, 96, 230, 20});
    uiJobCheck(this, 1948, "Circles of the tool's diameter", {52, 118, 230, 20});
    uiJobCheck(this, 1949, "Circles of this diameter", {52, 140, 230, 20});
    uiJobLabel(this, 1950, "Diameter", {68, 164, 80, 20});
    uiJobEdit(this, 1952, {150, 164, 80, 20});
    uiJobLabel(this, 1951, "", {234, 164, 50, 20});
    uiJobLabel(this, 1953, "Tolerance", {68, 188, 80, 20});
    uiJobEdit(this, 1954, {150, 188, 80, 20});
    uiJobLabel(this, 1955, "", {234, 188, 50, 20});
    uiJobCheck(this, 1943, "Layers", {12, 216, 200, 20}, true);
    uiJobRadio(this, 1961, "All visible layers", {20, 238, 130, 20});
    uiJobRadio(this, 1962, "Only these layers", {150, 238, 140, 20});
    layers_ = new QListWidget(this);
    layers_->setObjectName("1190");
    layers_->setGeometry(20, 262, 260, 100);
    // Rows of one height: the view measures one row, not each of many layers.
    layers_->setUniformItemSizes(true);
    uiJobLabel(this, 1957, "Result", {12, 370, 200, 18}, true);
    // Two lines: the counts of a large design do not fit on one.
    uiJobLabel(this, 1958, "", {20, 390, 270, 36})->setWordWrap(true);
    uiJobCheck(this, 1000, "Use this filter for the toolpath", {12, 430, 280, 20});
    uiJobButton(this, 1, "OK", {80, 456, 100, 26});
    uiJobButton(this, 2, "Cancel", {190, 456, 100, 26});
    // The two pairs of radios belong to two groups.
    for (int id : {1963, 1964}) Ctl<QRadioButton>(this, id)->setAutoExclusive(false);
    for (int id : {1961, 1962}) Ctl<QRadioButton>(this, id)->setAutoExclusive(false);
    // With auto-exclusion off, each handler has to clear its partner itself. It also sets its own
    // radio again, because a click on one that is already on switches it off: without the second
    // call both radios of the pair would end up off.
    connect(Ctl<QRadioButton>(this, 1963), &QRadioButton::clicked, this, [this] { Ctl<QRadioButton>(this, 1964)->setChecked(false); Ctl<QRadioButton>(this, 1963)->setChecked(true); });
    connect(Ctl<QRadioButton>(this, 1964), &QRadioButton::clicked, this, [this] { Ctl<QRadioButton>(this, 1963)->setChecked(false); Ctl<QRadioButton>(this, 1964)->setChecked(true); });
    connect(Ctl<QRadioButton>(this, 1961), &QRadioButton::clicked, this, [this] { Ctl<QRadioButton>(this, 1962)->setChecked(false); Ctl<QRadioButton>(this, 1961)->setChecked(true); });
    connect(Ctl<QRadioButton>(this, 1962), &QRadioButton::clicked, this, [this] { Ctl<QRadioButton>(this, 1961)->setChecked(false); Ctl<QRadioButton>(this, 1962)->setChecked(true); });
}

void uiGeometrySelectorDialog::WriteControls() {
    // Held for the whole method, since setText signals before it returns.
    writing_ = true;
    const vcGeometryFilter& f = model_.Filter();
    const bool metric = IsAppInMM();
    Ctl<QCheckBox>(this, 1945)->setChecked(f.selectOpen);
    Ctl<QCheckBox>(this, 1944)->setChecked(f.selectClosed);
    Ctl<QRadioButton>(this, 1963)->setChecked(!f.selectCircles);
    Ctl<QRadioButton>(this, 1964)->setChecked(f.selectCircles);
    Ctl<QCheckBox>(this, 1947)->setChecked(f.matchAllCircles);
    Ctl<QCheckBox>(this, 1948)->setChecked(f.matchToolDiameter);
    Ctl<QCheckBox>(this, 1949)->setChecked(f.matchCircleDiameter);
    SetEditDouble(Ctl<QLineEdit>(this, 1952), f.circleDiameter, metric, -1);
    SetEditDouble(Ctl<QLineEdit>(this, 1954), f.circleTolerance, metric, -1);
    Ctl<QRadioButton>(this, 1961)->setChecked(!f.onlyOnLayers);
    Ctl<QRadioButton>(this, 1962)->setChecked(f.onlyOnLayers);
    Ctl<QCheckBox>(this, 1000)->setChecked(model_.useFilter);
    writing_ = false;
}

// Reads every control, disabled ones included, so a choice that does not apply at the moment is
// not lost. Of each pair of radios one is enough, as the other is its opposite.
void uiGeometrySelectorDialog::ReadControls() {
    vcGeometryFilter& f = model_.Filter();
    f.selectOpen = Ctl<QCheckBox>(this, 1945)->isChecked();
    f.selectClosed = Ctl<QCheckBox>(this, 1944)->isChecked();
    f.selectCircles = Ctl<QRadioButton>(this, 1964)->isChecked();
    f.matchAllCircles = Ctl<QCheckBox>(this, 1947)->isChecked();
    f.matchToolDiameter = Ctl<QCheckBox>(this, 1948)->isChecked();
    f.matchCircleDiameter = Ctl<QCheckBox>(this, 1949)->isChecked();
    // The numbers go through the model's setters, not straight into f, so what becomes of an
    // unusable number is decided by the model.
    model_.SetCircleDiameter(GetEditDouble(Ctl<QLineEdit>(this, 1952)));
    model_.SetCircleTolerance(GetEditDouble(Ctl<QLineEdit>(this, 1954)));
    f.onlyOnLayers = Ctl<QRadioButton>(this, 1962)->isChecked();
    model_.useFilter = Ctl<QCheckBox>(this, 1000)->isChecked();
}

void uiGeometrySelectorDialog::FillLayers() {
    // Keeps OnLayerItemChanged from taking the rows being rebuilt for ticks by the user.
    fillingList_ = true;
    layers_->clear();
    model_.FillLayers();
    // One picture of each kind, shared by the rows: made for every row, they
    // took seconds for a design of many layers.
    QIcon pictures[5];
    // Pictures are numbered from 1, so slot 0 stays an empty icon that is never used.
    for (int image = 1; image <= 4; ++image) pictures[image] = LayerRowIcon(image);
    // Rows are listed in the order of Layers(), and OnLayerItemChanged passes the list's row
    // number back to the model as the index. Sorting the list or leaving out a row would tick the
    // wrong layer.
    for (const uiSelectorLayerRow& row : model_.Layers()) {
        // Filled before it is listed: a listed row tells the view of each change.
        auto* item = new QListWidgetItem(QString::fromStdString(row.name));
        // A number outside 1 to 4 falls back to the first picture: 0 and 5 both show picture 1.
        item->setIcon(pictures[row.image >= 1 && row.image <= 4 ? row.image : 1]);
        item->setData(Qt::UserRole, row.image);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(row.checked ? Qt::Checked : Qt::Unchecked);
        layers_->addItem(item);
    }
    fillingList_ = false;
}

void uiGeometrySelectorDialog::OnLayerItemChanged(QListWidgetItem* item) {
    if (fillingList_) return;
    const int row = layers_->row(item);
    // The item already has its new state when the signal arrives, so this is what the user asked
    // for, not what was there before.
    const bool checked = item->checkState() == Qt::Checked;
    if (!model_.SetLayerChecked(row, checked)) {
        // A hidden layer's box cannot change: put it back.
        fillingList_ = true;
        // The state before the click is the opposite of checked: a box just ticked is unticked
        // again. The flag is set around it because this change signals as well, and would
        // otherwise come back into this method.
        item->setCheckState(checked ? Qt::Unchecked : Qt::Checked);
        fillingList_ = false;
        return;
    }
    // ReadControls is not needed: the tick is already in the model, and text still being typed
    // waits for its timer.
    Refresh();
}

void uiGeometrySelectorDialog::Refresh() { ShowResult(model_.Update()); }

// Changes only enabled states and the result text, never a check mark, so showing a result cannot
// alter the filter.
void uiGeometrySelectorDialog::ShowResult(const uiSelectorResult& r) {
    Ctl<QWidget>(this, 1945)->setEnabled(r.selectOpenEnabled);
    for (int id : {1963, 1964}) Ctl<QWidget>(this, id)->setEnabled(r.shapeEnabled);
    for (int id : {1947, 1949}) Ctl<QWidget>(this, id)->setEnabled(r.circleOptionsEnabled);
    Ctl<QWidget>(this, 1948)->setEnabled(r.toolDiameterEnabled);
    for (int id : {1950, 1951, 1952, 1953, 1954, 1955}) Ctl<QWidget>(this, id)->setEnabled(r.diameterEnabled);
    for (int id : {1943, 1961, 1962}) Ctl<QWidget>(this, id)->setEnabled(r.layersEnabled);
    layers_->setEnabled(r.layerListEnabled);
    Ctl<QWidget>(this, 1000)->setEnabled(r.useFilterEnabled);
    Ctl<QLabel>(this, 1958)->setText(QString::fromStdString(r.text));
}

bool uiGeometrySelectorDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && (watched == Ctl<QObject>(this, 1952) || watched == Ctl<QObject>(this, 1954))) {
        // A pending timer is stopped because the update is done right here; left running, it would
        // repeat the same work.
        editTimer_.stop();
        ReadControls();
        Refresh();
    }
    // The event is passed on, as the edit itself needs the loss of focus.
    return QDialog::eventFilter(watched, event);
}

void uiGeometrySelectorDialog::RememberRect() {
    // geometry() leaves out the window frame and setGeometry in the constructor expects the same,
    // so the dialog does not creep by the frame's size each time it is reopened.
    const QRect g = geometry();
    GeometrySelectorRect() = {g.x(), g.y(), g.width(), g.height()};
}

void uiGeometrySelectorDialog::accept() {
    editTimer_.stop();
    // Takes in text typed just before OK, for which the stopped timer had not fired yet.
    ReadControls();
    RememberRect();
    QDialog::accept();
}

// Escape and the window's close button come here as well. Text still waiting for the timer is
// dropped, but changes already read stay in the filter: nothing is put back here.
void uiGeometrySelectorDialog::reject() {
    editTimer_.stop();
    RememberRect();
    QDialog::reject();
}

void uiInstallGeometrySelector() {
    SetGeometrySelectorRunner([](uiGeometrySelectorModel& model) {
        // The dialog lives only for this call, while the model belongs to the caller, who finds
        // the edited filter in it afterwards.
        uiGeometrySelectorDialog dialog(model);
        return dialog.exec() == QDialog::Accepted;
    });
}
