/*
 * Fills a combo box with font faces and draws each one beside a sample set in that face. Fill
 * measures every item it adds, and the widths gathered there place the sample column in the
 * delegate and set the width of the drop-down. Preview fonts are cached by face name and dropped
 * whenever the list or the preview height changes. The closed combo is painted separately, with a
 * sample shrunk to its field.
 */
#include "uiFontPreviewCombo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <algorithm>

namespace {

// Item data: whether the face is a TrueType (sfnt) face.
constexpr int kTrueTypeRole = Qt::UserRole + 1;

// The face kinds' marks until the picture set provides its own: "T" for
// TrueType, "a" for other faces, drawn on white (the mask colour of the set).
QIcon MakeFaceIcon(const QString& mark, const QColor& colour) {
    QPixmap pixmap(uiFontPreviewCombo::kIconSize, uiFontPreviewCombo::kIconSize);
    // The transparent ground lets an item's background or highlight show around the mark.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    QFont f = QApplication::font();
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(pixmap.rect(), Qt::AlignCenter, mark);
    return QIcon(pixmap);
}

// Paints an item: highlight or background, icon, name, and the sample in the face.
class FacePreviewDelegate : public QStyledItemDelegate {
public:
    explicit FacePreviewDelegate(uiFontPreviewCombo* combo) : QStyledItemDelegate(combo), combo_(combo) {}

    // Samples line up in one column because they start after the widest name, not after their own.
    // With a row at x = 0 and a widest name of 120 pixels, the sample starts at 25 + 120 + 20 =
    // 165.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString face = index.data(Qt::DisplayRole).toString();
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        // The view uses one painter for its items, so pen and font must be restored for the next
        // one.
        painter->save();
        painter->fillRect(option.rect, selected ? pal.highlight() : pal.base());
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(pal.text().color(), 1, Qt::DotLine));
            // A one-pixel outline reaches one pixel beyond the rectangle's width and height, hence
            // the smaller rectangle.
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        const QRect r = option.rect;
        const QIcon& icon = combo_->FaceIcon(index.data(kTrueTypeRole).toBool());
        const int size = uiFontPreviewCombo::kIconSize;
        icon.paint(painter, QRect(r.left() + uiFontPreviewCombo::kIconLeft, r.top() + (r.height() - size) / 2, size, size));
        painter->setPen(selected ? pal.highlightedText().color() : pal.text().color());
        painter->setFont(combo_->font());
        const QRect nameRect(r.left() + uiFontPreviewCombo::kNameLeft, r.top(), r.width(), r.height());
        painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, face);
        painter->setFont(combo_->PreviewFont(face));
        const int sampleLeft =
            nameRect.left() + combo_->WidestName() + uiFontPreviewCombo::kSampleGap;
        painter->drawText(QRect(sampleLeft, r.top(), r.right() - sampleLeft, r.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, uiFontPreviewCombo::kSample);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int height = combo_->MeasureItem(index.data(Qt::DisplayRole).toString());
        return {std::max(option.rect.width(), combo_->WidestName() + combo_->WidestSample()), height};
    }

private:
    uiFontPreviewCombo* combo_;
};

}  // namespace

uiFontPreviewCombo::uiFontPreviewCombo(QWidget* parent)
    : QComboBox(parent),
      trueTypeIcon_(MakeFaceIcon("T", QColor(0, 0, 160))),
      otherIcon_(MakeFaceIcon("a", QColor(128, 0, 0))) {
    // The combo is the delegate's parent and deletes it, so the delegate's combo_ pointer stays
    // valid.
    setItemDelegate(new FacePreviewDelegate(this));
}

void uiFontPreviewCombo::Fill(const std::vector<std::string>& faces) {
    // Keeps the names skipped below too, so that a refill can apply listVertical_ anew.
    faces_ = faces;
    clear();
    previewFonts_.clear();
    // The widths only grow while measuring; this is where they start again from zero.
    widestName_ = widestSample_ = 0;
    for (const std::string& face : faces) {
        if (!listVertical_ && !face.empty() && face[0] == '@') continue;
        const QString name = QString::fromStdString(face);
        addItem(name);
        // Every face the list offers is a scalable sfnt face (fontconfig's list
        // holds only those), so all carry the TrueType mark.
        setItemData(count() - 1, true, kTrueTypeRole);
        MeasureItem(name);
    }
    if (count() > 0) setCurrentIndex(0);
}

// A height of zero or less, or the present one, changes nothing. Without refill, the measured
// widths still belong to the old height until the next Fill.
void uiFontPreviewCombo::SetPreviewHeight(int height, bool refill) {
    if (height <= 0 || height == previewHeight_) return;
    previewHeight_ = height;
    previewFonts_.clear();
    // Passes a copy, because Fill assigns its argument to faces_. The refill also moves the
    // selection back to the first item.
    if (refill) Fill(std::vector<std::string>(faces_));
}

// The reference points into the map. Adding other faces leaves it valid, but Fill and
// SetPreviewHeight clear the map and end its life.
const QFont& uiFontPreviewCombo::PreviewFont(const QString& face) {
    auto it = previewFonts_.find(face);
    if (it == previewFonts_.end()) {
        QFont f(face);
        f.setPixelSize(previewHeight_);
        f.setWeight(QFont::Normal);
        it = previewFonts_.emplace(face, f).first;
    }
    return it->second;
}

// Names are measured in the combo's own font, the one the delegate draws them with. The returned
// height leaves four spare pixels, so a font height of 29 gives a row of 33.
int uiFontPreviewCombo::MeasureItem(const QString& face) {
    const QFontMetrics preview(PreviewFont(face));
    widestName_ = std::max(widestName_, fontMetrics().horizontalAdvance(face));
    widestSample_ = std::max(widestSample_, preview.horizontalAdvance(kSample));
    return preview.height() + 4;
}

void uiFontPreviewCombo::showPopup() {
    const int scroll = view()->verticalScrollBar() ? view()->verticalScrollBar()->sizeHint().width() : 0;
    // With a scroll bar of 16, a sample of 150 and a name of 120, the width is 16 + 150 + 120 + 25
    // + 35 = 346. The slack also covers the gap of 20 before the sample. It has to be set before
    // the base class opens the list.
    view()->setMinimumWidth(scroll + widestSample_ + widestName_ + kNameLeft + kDropDownSlack);
    QComboBox::showPopup();
}

void uiFontPreviewCombo::paintEvent(QPaintEvent*) {
    // The closed combo shows the chosen face's name and, right after it, its sample.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Text and icon are removed from the option because the name and sample are drawn by hand
    // below.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const QString face = currentText();
    if (face.isEmpty()) return;
    painter.setPen(palette().text().color());
    painter.drawText(field.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, face);
    const int after = field.left() + 2 + fontMetrics().horizontalAdvance(face) + 8;
    // The closed field is lower than a list item: the sample shrinks to fit it.
    QFont sample = PreviewFont(face);
    // This changes a copy, so the cached list font keeps its size. A preview height of 25 in a
    // field 20 high gives min(25, 14) = 14; the lower limit of 1 is there because a pixel size
    // must be positive.
    sample.setPixelSize(std::min(previewHeight_, std::max(1, field.height() - 6)));
    painter.setFont(sample);
    // A name that fills the field leaves a width of zero instead of a negative one.
    painter.drawText(QRect(after, field.top(), std::max(0, field.right() - after), field.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, kSample);
}
