/*
 * Draws the layer controls' pictures and turns layer colour values into Qt colours and back. Icons
 * are first asked of the art set through uiLoadPicture; a null pixmap from it switches to the
 * painted eye and padlock. The colour button keeps the raw layer value beside the swatch it
 * paints, so painting leaves that value as it was given. The remaining helpers find the document
 * behind a layer manager and pass the keyboard focus on through one shared hook.
 */
#include "uiLayerWidgets.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include "CorvaneCadDoc.h"
#include "uiLayerRules.h"
#include "utTaskPanelDlg.h"

namespace {

constexpr int kLayerPictureSize = 16;

// LayerPaintColour runs first, so the painted colour may differ from the stored one. If it yields
// 0x0080FF, the low byte comes first: red 255, green 128, blue 0.
QColor ToQColor(std::uint32_t colour) {
    const std::uint32_t c = LayerPaintColour(colour);
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// Alpha is dropped and the high byte stays zero: red 255, green 128, blue 0 gives 0x0080FF.
std::uint32_t FromQColor(const QColor& c) {
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
           (static_cast<std::uint32_t>(c.blue()) << 16);
}

// An eye: a filled pupil when visible, an outline when hidden; a padlock over it
// when locked.
QPixmap DrawState(bool visible, bool locked) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(visible ? QColor(30, 30, 30) : QColor(150, 150, 150), 1.2));
    g.drawEllipse(QRectF(1.5, 4.5, 13, 7));
    if (visible) g.setBrush(QColor(30, 30, 30));
    g.drawEllipse(QRectF(5.5, 5.5, 5, 5));
    if (locked) {
        g.setPen(QPen(QColor(120, 70, 0), 1.2));
        g.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is the upper half circle,
        // the shackle; the body drawn next covers its ends.
        g.drawArc(QRectF(9.5, 7.5, 5, 5), 0, 180 * 16);
        g.setBrush(QColor(220, 160, 30));
        g.drawRect(QRectF(9, 10, 6, 5));
    }
    return p;
}

QIcon Picture(int id, bool visible, bool locked) {
    const QPixmap shipped = uiLoadPicture(id);
    return QIcon(shipped.isNull() ? DrawState(visible, locked) : shipped);
}

}  // namespace

uiColourButton::uiColourButton(QWidget* parent) : QPushButton(parent) {
    setFixedSize(40, 20);
    connect(this, &QPushButton::clicked, this, &uiColourButton::Pick);
    SetColour(0);
}

void uiColourButton::SetColour(std::uint32_t colour) {
    colour_ = colour;
    QPixmap swatch(28, 12);
    swatch.fill(ToQColor(colour));
    setIcon(QIcon(swatch));
    setIconSize(swatch.size());
}

void uiColourButton::Choose(std::uint32_t colour) {
    SetColour(colour);
    emit colourChosen(colour);
}

void uiColourButton::Pick() {
    const QColor picked = QColorDialog::getColor(ToQColor(colour_), window());
    // A cancelled dialog returns an invalid colour; the old colour then stays and no signal goes
    // out.
    if (picked.isValid()) Choose(FromQColor(picked));
}

QIcon LayerRowIcon(int rowImage) {
    static const int ids[] = {414, 414, 415, 418, 419};
    // An image outside 1..4 falls back to 1, visible and unlocked, so slot 0 of the table is only
    // padding. Odd images are visible; 3 and 4 are locked.
    const int i = rowImage >= 1 && rowImage <= 4 ? rowImage : 1;
    return Picture(ids[i], i == 1 || i == 3, i >= 3);
}

QIcon LayerEntryIcon(bool visible, bool locked) {
    QPixmap entry = uiLoadPicture(visible ? 414 : 415, kLayerPictureSize);
    if (entry.isNull()) return QIcon(DrawState(visible, locked));
    if (locked) {
        const QPixmap overlay = uiLoadPicture(417, kLayerPictureSize);
        // Without the overlay the shipped eye alone would look unlocked, so the whole icon is
        // painted instead.
        if (overlay.isNull()) return QIcon(DrawState(visible, locked));
        QPainter g(&entry);
        g.drawPixmap(0, 0, overlay);
    }
    return QIcon(entry);
}

void SetLayerButtonPicture(QAbstractButton* button, int id, bool replaceText) {
    const QPixmap picture = uiLoadPicture(id, kLayerPictureSize);
    if (!button || picture.isNull()) return;
    button->setIcon(QIcon(picture));
    button->setIconSize(picture.size());
    if (replaceText) {
        // The caption must be copied before it is cleared below; a tooltip set earlier wins over
        // it.
        if (button->toolTip().isEmpty()) button->setToolTip(button->text());
        button->setText(QString());
    }
}

CorvaneCadDoc* LayerDocument(const vcCadLayerManager* layers) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    // Ownership is decided by address: a manager that is not the open document's own gives null.
    return doc && layers && &doc->GetCadLayerManager() == layers ? doc : nullptr;
}

std::function<void()>& DesignViewFocusHook() {
    static std::function<void()> hook;
    return hook;
}

void FocusDesignView() {
    // Calling an empty std::function throws, hence the test.
    if (DesignViewFocusHook()) DesignViewFocusHook()();
}

QLabel* uiBoldLabel(const QString& text, int id, QWidget* parent) {
    auto* label = uiNamed(new QLabel(text, parent), id);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}
