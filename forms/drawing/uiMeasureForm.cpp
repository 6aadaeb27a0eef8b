/*
 * Lays out the measuring form at fixed positions and copies the model's state into it. Build gives
 * each control an id and DoDataExchange finds it again by that id, so the id tables above and the
 * calls in Build have to agree. Radio clicks go to the model; its onValuesChanged callback runs
 * UpdateData(false), which refreshes texts, groups and images. No value is read back from the
 * controls.
 */
#include "uiMeasureForm.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <vector>

#include "CorvaneCadDoc.h"
#include "uiDocumentForms.h"
#include "uiDrawingFormControls.h"
#include "utTaskPanelDlg.h"

namespace {

using namespace uiMeasureId;

constexpr int kFormWidth = 236, kFormHeight = 520;
constexpr int kClose = 2;
constexpr int kPictureSize = 24;
// The template's third radio and its companion: never shown here.
constexpr int kUnusedRadio = 1003, kUnusedControl = 2075;

// These captions and read-outs are greyed when the point group is off but stay visible, unlike the
// read-outs of the vector parts below.
constexpr int kPointCaptions[] = {1294, 1295, 1296, 1299, 1300, 1301, 1128, 1153, 1129, 1130};
constexpr int kPointReadouts[] = {kFirstX, kFirstY, kSecondX, kSecondY, kDistance, kAngle, kDeltaX, kDeltaY};

// The vector group's four parts: captions, then read-outs.
struct Part {
    // The key passed to IsGroupShown; one answer decides for the whole part.
    uiMeasureFormModel::Group group;
    std::vector<int> captions, readouts;
};
// Captions of a part that is off are only greyed, while its read-outs are also hidden. The type
// row (1308 and kSpanKind) belongs to no part because it stays enabled in both modes.
const Part kParts[] = {
    {uiMeasureFormModel::kSpanGroup, {1012, 1314, 1310, 1311, 1315, 1316, 1317}, {kSpanLength, kStartX, kStartY, kEndX, kEndY}},
    {uiMeasureFormModel::kCentreGroup, {1321, 1322, 1323}, {kCentreX, kCentreY}},
    {uiMeasureFormModel::kRadiusGroup, {1011}, {kRadius}},
    {uiMeasureFormModel::kVectorGroup, {1326, 1327, 1329, 1331}, {kArea, kVectorLength, kSpanCount}},
};

// The text can be selected with the mouse, so a measured value can be copied out.
QLabel* Readout(QWidget* form, int id, const QRect& rect) {
    QLabel* l = uiFormLabel(form, id, QString(), rect);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// A caption at x, its read-out right of it.
void Row(QWidget* form, int caption, const QString& text, int readout, int x, int y, int width = 60) {
    // The caption takes 40 pixels. A row at x = 20 has its read-out at 60, and the default width
    // of 60 ends it at 120, exactly where the second column starts.
    uiFormLabel(form, caption, text, {x, y, 40, 18});
    Readout(form, readout, {x + 40, y, width, 18});
}

// An id without a control is skipped silently.
void Enable(QWidget* form, int id, bool on) {
    if (QWidget* w = uiFormChild<QWidget>(form, id)) w->setEnabled(on);
}

}  // namespace

uiMeasureForm::uiMeasureForm() : model_(std::make_unique<uiMeasureFormModel>()) {
    PairWithModel(model_.get());
    Build();
    // Set after Build, so that a change reported by the model finds the controls in place.
    model_->onValuesChanged = [this] { UpdateData(false); };
}

// The callback captures this form, and the model, being a member, is destroyed only after this
// body. Clearing it first keeps a late change from calling into a form that is already being torn
// down.
uiMeasureForm::~uiMeasureForm() { model_->onValuesChanged = nullptr; }

void uiMeasureForm::Build() {
    auto* point = uiFormPlace<QRadioButton>(this, kPointMode, {12, 10, 200, 20});
    point->setText("Point to point");
    auto* vector = uiFormPlace<QRadioButton>(this, kVectorMode, {12, 32, 200, 20});
    vector->setText("Vector");
    for (QRadioButton* r : {point, vector}) {
        QFont f = r->font();
        f.setBold(true);
        r->setFont(f);
    }
    // Placed with no size, then disabled and hidden in OnInitDialog; no other code here uses them.
    uiFormPlace<QRadioButton>(this, kUnusedRadio, {0, 0, 0, 0});
    uiFormPlace<QWidget>(this, kUnusedControl, {0, 0, 0, 0});

    uiFormLabel(this, 1294, "First point", {12, 60, 200, 16}, true);
    Row(this, 1295, "X:", kFirstX, 20, 78);
    Row(this, 1296, "Y:", kFirstY, 120, 78);
    uiFormLabel(this, 1299, "Second point", {12, 100, 200, 16}, true);
    Row(this, 1300, "X:", kSecondX, 20, 118);
    Row(this, 1301, "Y:", kSecondY, 120, 118);
    Row(this, 1128, "Dist:", kDistance, 20, 142, 160);
    Row(this, 1153, "Angle:", kAngle, 20, 162, 160);
    Row(this, 1129, "dX:", kDeltaX, 20, 182);
    Row(this, 1130, "dY:", kDeltaY, 120, 182);

    // Line, Bezier, arc and "a span is measured": lit (enabled) in their second state, greyed in the first.
    const int images[] = {373, 374, 375, 376};
    const char* imageTexts[] = {"Line", "Bezier", "Arc", "Measured"};
    for (int i = 0; i < 4; ++i) {
        // A step of 54 pixels puts the four pictures at x = 12, 66, 120 and 174; the last ends at
        // 198, inside the form's 236.
        QLabel* l = uiFormLabel(this, images[i], QString(), {12 + 54 * i, 206, kPictureSize, kPictureSize});
        l->setPixmap(uiLoadPicture(images[i], kPictureSize));
        l->setToolTip(imageTexts[i]);
    }
    uiFormLabel(this, 1308, "Type:", {12, 234, 60, 18});
    Readout(this, kSpanKind, {72, 234, 140, 18});
    Row(this, 1012, "Length:", kSpanLength, 20, 254, 140);
    uiFormLabel(this, 1314, "Start", {12, 276, 200, 16}, true);
    Row(this, 1310, "X:", kStartX, 20, 294);
    Row(this, 1311, "Y:", kStartY, 120, 294);
    uiFormLabel(this, 1315, "End", {12, 316, 200, 16}, true);
    Row(this, 1316, "X:", kEndX, 20, 334);
    Row(this, 1317, "Y:", kEndY, 120, 334);
    uiFormLabel(this, 1321, "Centre", {12, 356, 200, 16}, true);
    Row(this, 1322, "X:", kCentreX, 20, 374);
    Row(this, 1323, "Y:", kCentreY, 120, 374);
    Row(this, 1011, "Radius:", kRadius, 20, 394, 140);
    uiFormLabel(this, 1326, "Vector", {12, 416, 200, 16}, true);
    Row(this, 1327, "Area:", kArea, 20, 434, 140);
    Row(this, 1329, "Length:", kVectorLength, 20, 454, 140);
    Row(this, 1331, "Spans:", kSpanCount, 20, 474, 140);

    auto* close = uiFormPlace<QPushButton>(this, kClose, {124, kFormHeight - 34, 100, 24});
    close->setText("Close");
    setFixedSize(kFormWidth, kFormHeight);

    // clicked reports user clicks only, whereas toggled would also fire for the setChecked calls
    // in DoDataExchange and send the model its own state back.
    connect(point, &QRadioButton::clicked, this, [this] { model_->ChooseMode(false); });
    connect(vector, &QRadioButton::clicked, this, [this] { model_->ChooseMode(true); });
    // The toolbox deletes this form while the model closes it: nothing after.
    connect(close, &QPushButton::clicked, this, [this] { model_->Close(); });
}

// The base class goes first, then the two spare controls disappear, then the model opens. The copy
// into the controls comes last so that it shows the state Open has set up.
bool uiMeasureForm::OnInitDialog() {
    uiDrawingPanelDialog::OnInitDialog();
    for (int id : {kUnusedRadio, kUnusedControl})
        if (QWidget* w = uiFormChild<QWidget>(this, id)) {
            w->setEnabled(false);
            w->hide();
        }
    model_->Open();
    UpdateData(false);
    return true;
}

void uiMeasureForm::DoDataExchange(bool save) {
    if (save) return;  // nothing to read: the form only shows
    const uiMeasureFormModel& m = *model_;
    // Both radios are written. Qt ignores setChecked(false) on the checked radio of an
    // auto-exclusive group; it is the other one's setChecked(true) that switches it off. Going
    // from point to vector mode, the first call therefore has no effect and the second does the
    // work.
    if (auto* r = uiFormChild<QRadioButton>(this, kPointMode)) r->setChecked(!m.IsVectorMode());
    if (auto* r = uiFormChild<QRadioButton>(this, kVectorMode)) r->setChecked(m.IsVectorMode());
    for (int id : kPointCaptions) Enable(this, id, m.IsPointGroupEnabled());
    for (int id : kPointReadouts) {
        Enable(this, id, m.IsPointGroupEnabled());
        if (auto* l = uiFormChild<QLabel>(this, id)) l->setText(QString::fromStdString(m.ReadoutText(id)));
    }
    // The image ids run on without a gap from kFirstImage. State 1 lights a picture; any other
    // state greys it.
    for (int image = uiMeasureFormModel::kFirstImage;
         image < uiMeasureFormModel::kFirstImage + uiMeasureFormModel::kImageCount; ++image)
        Enable(this, image, m.ImageState(image) == 1);
    Enable(this, 1308, true);
    Enable(this, kSpanKind, true);
    if (auto* l = uiFormChild<QLabel>(this, kSpanKind)) l->setText(QString::fromStdString(m.ReadoutText(kSpanKind)));
    // Texts are written for hidden parts as well, so a part that is shown again carries the
    // current value and not the one from its last appearance.
    for (const Part& part : kParts) {
        const bool shown = m.IsGroupShown(part.group);
        for (int id : part.captions) Enable(this, id, shown);
        for (int id : part.readouts)
            if (auto* l = uiFormChild<QLabel>(this, id)) {
                l->setText(QString::fromStdString(m.ReadoutText(id)));
                l->setEnabled(shown);
                l->setVisible(shown);
            }
    }
}

void uiRegisterMeasureForm() {
    // The factory ignores its document and both numbers, as the form's constructor takes no
    // arguments.
    uiRegisterDocumentForm(33127, [](CorvaneCadDoc&, int, int) { return std::make_unique<uiMeasureForm>(); });
}
