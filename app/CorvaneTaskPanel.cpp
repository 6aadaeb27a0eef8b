/*
 * Lays out, paints and handles the mouse for a scrolling column of groups that hold command icons
 * or a hosted form. Reposition stores rectangles in the groups and items, in canvas coordinates,
 * and painting and hit testing read them back, so Reposition has to follow a change to groups,
 * margins or visibility. Caption heights and the room around and inside a group come from the
 * paint manager, which also draws the background, captions and items. The canvas passes its paint
 * and mouse events to the panel, where a click on a link ends as a posted command. The panel owns
 * its groups, and a group owns its items and their control widgets.
 */
#include "CorvaneTaskPanel.h"

#include "CorvaneAppToolbox.h"
#include "MainFrame.h"
#include "uiCommand.h"
#include "utAppShell.h"
#include "utTaskPanelDlg.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QIcon>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Room around a link icon in the icons-only grid, and below a text row.
constexpr int kIconCellPadding = 4;
constexpr int kTextRowPadding = 6;

}  // namespace

// The painted surface that scrolls inside the panel's viewport.
class CorvaneTaskPanelCanvas : public QWidget {
public:
    explicit CorvaneTaskPanelCanvas(CorvaneTaskPanel* panel) : panel_(panel) {
        setMouseTracking(true);
        // Qt no longer clears the canvas before a paint, which avoids flicker but obliges the
        // paint manager's FillTaskPanel to cover the whole surface.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        panel_->OnDraw(painter, event->rect());
    }
    void mousePressEvent(QMouseEvent* event) override {
        pressed_ = event->button() == Qt::LeftButton ? panel_->ItemAt(event->position().toPoint()) : nullptr;
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        CorvaneTaskPanelItem* item = panel_->ItemAt(event->position().toPoint());
        // A click counts when the left button goes down and up on the same item; dragging off the
        // item before letting go cancels it.
        const bool same = item && item == pressed_ && event->button() == Qt::LeftButton;
        pressed_ = nullptr;
        if (same) panel_->OnClick(item);
    }
    // Qt sends press, release, double click, release. The double click leaves pressed_ null, so
    // the last release is not a second click and a double-clicked icon posts its command once.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) panel_->OnDoubleClick(event->position().toPoint());
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            CorvaneTaskPanelItem* item = panel_->ItemAt(help->pos());
            // The item's rectangle goes along so that Qt hides the tip once the cursor leaves that
            // item.
            if (item && !item->tooltip.isEmpty())
                QToolTip::showText(help->globalPos(), item->tooltip, this, item->rect);
            else
                QToolTip::hideText();
            return true;
        }
        return QWidget::event(event);
    }

private:
    CorvaneTaskPanel* panel_;
    CorvaneTaskPanelItem* pressed_ = nullptr;
};

// ---- groups --------------------------------------------------------------------

CorvaneTaskPanelGroup::~CorvaneTaskPanelGroup() {
    // The control is a guarded pointer: if its parent has already destroyed the widget it reads
    // null, and deleting null does nothing.
    for (auto& item : items_) delete item->control.data();
}

// The returned pointer stays valid while more items are added, because the vector holds unique
// pointers and moves those, not the items.
CorvaneTaskPanelItem* CorvaneTaskPanelGroup::AddLinkItem(int id, int image) {
    auto item = std::make_unique<CorvaneTaskPanelItem>();
    item->id = id;
    item->image = image;
    items_.push_back(std::move(item));
    return items_.back().get();
}

CorvaneTaskPanelItem* CorvaneTaskPanelGroup::AddControlItem(QWidget* control) {
    auto item = std::make_unique<CorvaneTaskPanelItem>();
    // Reparenting hides the widget and hands it to the canvas, so it scrolls with the icons. It
    // stays hidden until Reposition places and shows it.
    control->setParent(panel_->Canvas());
    item->control = control;
    items_.push_back(std::move(item));
    return items_.back().get();
}

CorvaneTaskPanelItem* CorvaneTaskPanelGroup::FindItem(int id) const {
    for (const auto& item : items_)
        if (item->id == id) return item.get();
    return nullptr;
}

// ---- the paint manager ---------------------------------------------------------

CorvaneTaskPanelPaintManager::CorvaneTaskPanelPaintManager() { CorvaneTaskPanelPaintManager::RefreshMetrics(); }

void CorvaneTaskPanelPaintManager::RefreshMetrics() {
    // There are no visual-style colours to follow here, so the classic ends.
    gradientStart_ = QColor(215, 223, 249);
    gradientEnd_ = QColor(83, 111, 211);
}

void CorvaneTaskPanelPaintManager::FillTaskPanel(QPainter& painter, CorvaneTaskPanel& panel) {
    // The gradient spans the full content, not the visible part, so it scrolls with the groups.
    // With 300 pixels of content in a 500 pixel viewport it runs over 500; with 800 of content it
    // runs over 800.
    const int height = panel.FullHeight();
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, GradientStart());
    gradient.setColorAt(1, GradientEnd());
    painter.fillRect(QRect(0, 0, panel.Canvas()->width(), std::max(height, panel.Canvas()->height())), gradient);
}

namespace {

// The form a special group hosts, when the group is its toolbox's current form group.
utTaskPanelDlg* FormOfGroup(const CorvaneTaskPanelGroup& group) {
    // A form group holds exactly one item, a control. The comparison with the toolbox's current
    // group keeps other groups that host a widget from being taken for the form's.
    if (group.Items().size() != 1 || !group.Items()[0]->IsControl()) return nullptr;
    CorvaneAppToolbox* toolbox = group.GetTaskPanel()->GetOwnerToolbox();
    if (!toolbox || toolbox->GetCurrentFormGroup() != &group) return nullptr;
    return toolbox->GetCurrentForm();
}

// Both the caption's height and its drawing ask this, so they agree on the frame. A non-null form
// also proves that the toolbox exists, which the second half of the test relies on.
bool FramedCaption(const CorvaneTaskPanelGroup& group) {
    const utTaskPanelDlg* form = FormOfGroup(group);
    return form && form->noErase && group.GetTaskPanel()->GetOwnerToolbox()->GetCurrentFormWidth() > 0;
}

}  // namespace

int CorvaneTaskPanelPaintManager::SpecialCaptionHeight(const CorvaneTaskPanelGroup& group) const {
    if (!group.captionVisible) return 0;
    return FramedCaption(group) ? 38 : 36;
}

// A hidden caption has height 0, which makes its captionRect empty: the drawing code then returns
// early and GroupCaptionAt cannot hit it.
int CorvaneTaskPanelPaintManager::CaptionHeight(const CorvaneTaskPanelGroup& group) const {
    if (!group.captionVisible) return 0;
    if (group.special) return SpecialCaptionHeight(group);
    return QFontMetrics(QApplication::font()).height() + 10;
}

void CorvaneTaskPanelPaintManager::DrawSpecialCaption(QPainter& painter, const CorvaneTaskPanelGroup& group) {
    const QRect caption = group.captionRect;
    if (caption.isEmpty() || !group.captionVisible) return;
    const bool framed = FramedCaption(group);
    QRect area = caption;
    painter.save();
    if (framed) {
        const CorvaneTaskPanel& panel = *group.GetTaskPanel();
        const int width = panel.GetOwnerToolbox()->GetCurrentFormWidth();
        // The frame follows the form's width rather than the panel's, one pixel in on each side.
        // For a caption starting at 8, no outer margin and a form 200 wide, it starts at 9 and is
        // 198 wide, ending at pixel 206.
        area = QRect(caption.left() + GroupOuterMargins(panel, group).left() + 1, caption.top(), width - 2,
                     caption.height());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QApplication::palette().color(QPalette::Dark), 1));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(area, 2.5, 2.5);
    } else {
        painter.fillRect(caption, captionColour);
        const int gradientWidth = static_cast<int>(caption.width() * gradientFraction);
        QLinearGradient band(caption.left(), 0, caption.left() + gradientWidth, 0);
        band.setColorAt(0, captionGradient);
        band.setColorAt(1, captionColour);
        painter.fillRect(QRect(caption.left(), caption.top(), gradientWidth, caption.height()), band);
    }
    bool iconDrawn = false;
    const QPixmap icon = group.GetTaskPanel()->GetImage(group.iconIndex);
    if (area.width() > 32 && !icon.isNull()) {
        // The icon is always drawn 32 wide and its height keeps the proportions: a 48 x 24 picture
        // becomes 32 x 16. It stands on the caption's bottom edge, so a tall picture reaches
        // further up.
        const int h = icon.width() > 0 ? icon.height() * 32 / icon.width() : 32;
        const int x = area.left() + 2 + (framed ? 4 : 0);
        const int bottom = area.bottom() - (framed ? 3 : 2);
        painter.drawPixmap(QRect(x, bottom - h, 32, h), icon);
        iconDrawn = true;
    }
    // The text starts 26 pixels in without an icon, 46 with one and 50 with one in a frame. The
    // icon ends at 34, or 38 when framed, so the gap between them is 12 pixels either way.
    const int textLeft = area.left() + 26 + (iconDrawn ? 20 : 0) + (framed && iconDrawn ? 4 : 0);
    const QRect text(QPoint(textLeft, area.top() + 3), QPoint(area.right() - 13, area.bottom() - 1));
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(group.enabled ? captionTextColour : QApplication::palette().color(QPalette::Disabled,
                                                                                     QPalette::WindowText));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, group.caption);
    painter.restore();
}

void CorvaneTaskPanelPaintManager::DrawGroupCaption(QPainter& painter, const CorvaneTaskPanelGroup& group) {
    if (group.special) {
        DrawSpecialCaption(painter, group);
        return;
    }
    if (group.captionRect.isEmpty()) return;
    painter.save();
    painter.fillRect(group.captionRect, captionColour);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(captionTextColour);
    painter.drawText(group.captionRect.adjusted(13, 0, -13, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     group.caption);
    painter.restore();
}

void CorvaneTaskPanelPaintManager::DrawItems(QPainter& painter, const CorvaneTaskPanelGroup& group) {
    const CorvaneTaskPanel& panel = *group.GetTaskPanel();
    for (const auto& item : group.Items()) {
        // Control items paint themselves as child widgets. The second test also drops a control
        // item whose widget has been destroyed: it no longer counts as a control, but still has id
        // 0 and no caption.
        if (item->IsControl() || (item->id <= 0 && item->caption.isEmpty())) continue;
        QPixmap picture = panel.GetImage(item->image);
        // Pictures loaded into the panel win; the command's own picture, asked for at the group's
        // icon width, is the fallback.
        if (picture.isNull()) picture = uiCommandPicture(item->id, group.iconSize.width());
        // A disabled command's picture is greyed, as a toolbar greys it.
        if (!item->enabled && !picture.isNull()) picture = QIcon(picture).pixmap(picture.size(), QIcon::Disabled);
        const QRect r = item->rect;
        if (group.itemLayout == CorvaneItemLayout::ImagesOnly) {
            const QRect icon(r.left() + (r.width() - group.iconSize.width()) / 2,
                             r.top() + (r.height() - group.iconSize.height()) / 2, group.iconSize.width(),
                             group.iconSize.height());
            painter.drawPixmap(icon, picture);
            continue;
        }
        const QRect icon(r.left(), r.top() + (r.height() - group.iconSize.height()) / 2, group.iconSize.width(),
                         group.iconSize.height());
        if (!picture.isNull()) painter.drawPixmap(icon, picture);
        painter.setPen(item->enabled ? captionTextColour : QColor(Qt::gray));
        painter.drawText(r.adjusted(group.iconSize.width() + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         item->caption);
    }
}

void CorvaneTaskPanelPaintManager::DrawGroupClient(QPainter& painter, const CorvaneTaskPanelGroup& group) {
    DrawItems(painter, group);
}

QMargins CorvaneTaskPanelPaintManager::GroupOuterMargins(const CorvaneTaskPanel&, const CorvaneTaskPanelGroup&) const {
    return QMargins(0, 0, 0, 0);
}

QMargins CorvaneTaskPanelPaintManager::GroupInnerMargins(const CorvaneTaskPanel&, const CorvaneTaskPanelGroup&) const {
    return QMargins(4, 4, 4, 4);
}

// ---- the panel ------------------------------------------------------------------

CorvaneTaskPanel::CorvaneTaskPanel(CorvaneAppToolbox* owner, QWidget* parent)
    : QScrollArea(parent), owner_(owner), canvas_(new CorvaneTaskPanelCanvas(this)),
      paintManager_(std::make_unique<CorvaneTaskPanelPaintManager>()) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Reposition sets the canvas size itself; a resizable widget would be stretched by the scroll
    // area instead.
    setWidgetResizable(false);
    setWidget(canvas_);
}

// The groups go while the canvas still exists, so each one deletes its control widgets before the
// base class destroys the canvas that is their parent.
CorvaneTaskPanel::~CorvaneTaskPanel() { groups_.clear(); }

void CorvaneTaskPanel::SetPaintManager(std::unique_ptr<CorvaneTaskPanelPaintManager> manager) {
    // Ignoring null keeps paintManager_ set at all times, which layout and painting rely on
    // without checking.
    if (!manager) return;
    paintManager_ = std::move(manager);
    Reposition();
}

CorvaneTaskPanelGroup* CorvaneTaskPanel::AddGroup(int id) {
    if (FindGroup(id)) return nullptr;
    groups_.push_back(std::make_unique<CorvaneTaskPanelGroup>(this, id));
    return groups_.back().get();
}

// Compares addresses and never reads through the argument, so it can be asked about a group that
// may already be gone.
bool CorvaneTaskPanel::HasGroup(const CorvaneTaskPanelGroup* group) const {
    return std::any_of(groups_.begin(), groups_.end(), [&](const auto& g) { return g.get() == group; });
}

CorvaneTaskPanelGroup* CorvaneTaskPanel::FindGroup(int id) const {
    for (const auto& g : groups_)
        if (g->GetID() == id) return g.get();
    return nullptr;
}

// Destroys the group with its items and control widgets, and ignores a pointer that is not in the
// list. The remaining groups keep their places until the next Reposition.
void CorvaneTaskPanel::RemoveGroup(CorvaneTaskPanelGroup* group) {
    auto it = std::find_if(groups_.begin(), groups_.end(), [&](const auto& g) { return g.get() == group; });
    if (it != groups_.end()) groups_.erase(it);
}

void CorvaneTaskPanel::RemoveAllGroups() { groups_.clear(); }

void CorvaneTaskPanel::SetMargins(int left, int top, int right, int bottom, int spacing) {
    margins_ = QMargins(left, top, right, bottom);
    spacing_ = spacing;
}

// An unknown id gives a null pixmap, which the drawing code tests for before it falls back or
// leaves the icon out. The lookup adds no entry, so HasImage stays truthful.
QPixmap CorvaneTaskPanel::GetImage(int imageId) const {
    auto it = images_.find(imageId);
    return it == images_.end() ? QPixmap() : it->second;
}

int CorvaneTaskPanel::FullHeight() const { return std::max(contentHeight_, viewport()->height()); }

bool CorvaneTaskPanel::ShowsScrollBar() const { return verticalScrollBar()->isVisible(); }

int CorvaneTaskPanel::LayOutItems(CorvaneTaskPanelGroup& group, const QRect& client) {
    int y = client.top();
    // With 16 x 16 icons a cell is 24 x 24, so a client 100 wide takes 4 columns. Ten icons fill
    // two rows and leave two in a third, and the returned height is 72.
    const QSize cell(group.iconSize.width() + 2 * kIconCellPadding, group.iconSize.height() + 2 * kIconCellPadding);
    // The inner limit avoids a division by zero, and the outer one keeps a single column when the
    // client is narrower than a cell.
    int columns = std::max(1, client.width() / std::max(1, cell.width()));
    if (group.maxIconsInRow > 0) columns = std::min(columns, group.maxIconsInRow);
    const int rowHeight = std::max(group.iconSize.height(), fontMetrics().height()) + kTextRowPadding;
    int column = 0;
    for (auto& item : group.Items()) {
        if (item->IsControl()) {
            // A control starts on a fresh line, so a partly filled icon row is closed first.
            if (column) y += cell.height(), column = 0;
            QWidget* control = item->control;
            control->move(client.left(), y);
            item->rect = QRect(client.left(), y, control->width(), control->height());
            y += control->height();
            continue;
        }
        if (group.itemLayout == CorvaneItemLayout::ImagesOnly) {
            item->rect = QRect(client.left() + column * cell.width(), y, cell.width(), cell.height());
            if (++column == columns) column = 0, y += cell.height();
        } else {
            item->rect = QRect(client.left(), y, client.width(), rowHeight);
            y += rowHeight;
        }
    }
    // The last row has not been added to y unless it was full.
    if (column) y += cell.height();
    return y - client.top();
}

void CorvaneTaskPanel::Reposition() {
    // Resizing the canvas can make the vertical scroll bar come or go, which changes the
    // viewport's width and so the columns. A second pass lays out for the new width; stopping at
    // two prevents endless switching when the bar's own width decides whether it is needed.
    for (int pass = 0; pass < 2; ++pass) {
        const int width = viewport()->width();
        int y = margins_.top();
        bool first = true;
        for (auto& g : groups_) {
            const bool shown = g->visible && g->expanded;
            // This comes before hidden groups are skipped, since the form of a hidden or collapsed
            // group must be hidden too.
            for (auto& item : g->Items())
                if (item->IsControl()) item->control->setVisible(shown && g->visible);
            if (!g->visible) continue;
            if (!first) y += spacing_;
            first = false;
            const QMargins outer = paintManager_->GroupOuterMargins(*this, *g);
            const QMargins inner = paintManager_->GroupInnerMargins(*this, *g);
            y += outer.top();
            const int left = margins_.left() + outer.left();
            const int right = width - margins_.right() - outer.right();
            const int captionHeight = paintManager_->CaptionHeight(*g);
            g->captionRect = QRect(left, y, std::max(0, right - left), captionHeight);
            y += captionHeight;
            int clientHeight = 0;
            if (g->expanded) {
                // The height is 0 because LayOutItems reads only the left, top and width and
                // returns the height it used.
                const QRect client(left + inner.left(), y + inner.top(),
                                   std::max(0, right - left - inner.left() - inner.right()), 0);
                clientHeight = LayOutItems(*g, client) + inner.top() + inner.bottom();
            }
            g->clientRect = QRect(left, y, std::max(0, right - left), clientHeight);
            y += clientHeight + outer.bottom();
        }
        // With margins of 8, a 26 pixel caption and 72 pixels of icons inside inner margins of 4,
        // one group has its caption at 8, its client from 34 and its bottom at 114. The content is
        // then 122 high, plus the information block's room.
        groupsBottom_ = y;
        contentHeight_ = y + margins_.bottom() + std::max(0, paintManager_->InfoRoom(*this));
        // The canvas is never shorter than the viewport, so the background reaches the bottom of a
        // nearly empty panel.
        canvas_->resize(width, std::max(contentHeight_, viewport()->height()));
        if (viewport()->width() == width) break;  // the scroll bar did not come or go
    }
    canvas_->update();
}

void CorvaneTaskPanel::UpdateItemStates(const std::function<bool(int)>& enabled) {
    bool changed = false;
    for (const auto& group : groups_)
        for (const auto& item : group->Items()) {
            if (item->id <= 0 || item->IsControl()) continue;
            const bool now = enabled(item->id);
            changed = changed || now != item->enabled;
            item->enabled = now;
        }
    if (changed) canvas_->update();
}

CorvaneTaskPanelItem* CorvaneTaskPanel::ItemAt(const QPoint& point, CorvaneTaskPanelGroup** group) const {
    for (const auto& g : groups_) {
        // Layout does not refresh the item rectangles of hidden or collapsed groups, so they may
        // hold old positions and must not be hit.
        if (!g->visible || !g->expanded) continue;
        for (const auto& item : g->Items())
            if (!item->IsControl() && item->rect.contains(point)) {
                if (group) *group = g.get();
                return item.get();
            }
    }
    return nullptr;
}

CorvaneTaskPanelGroup* CorvaneTaskPanel::GroupCaptionAt(const QPoint& point) const {
    for (const auto& g : groups_)
        if (g->visible && g->captionRect.contains(point)) return g.get();
    return nullptr;
}

void CorvaneTaskPanel::OnClick(CorvaneTaskPanelItem* item) {
    if (!item || !item->enabled || item->id == 0 || IsAppWorking()) return;
    // Set before posting, because the command is handled later and its handler may need to know
    // which toolbox it came from.
    uiSetIssuingToolbox(owner_);
    uiPostCommand(uiCommandTarget(), item->id);
}

void CorvaneTaskPanel::OnDoubleClick(const QPoint& point) {
    // Command 0 means none is set. A double click on a link, even a greyed one, does not run the
    // panel's command.
    if (doubleClickCommand_ == 0 || ItemAt(point)) return;
    uiPostCommand(uiCommandTarget(), doubleClickCommand_);
}

void CorvaneTaskPanel::OnDraw(QPainter& painter, const QRect& clip) {
    // The background goes first and covers everything, then each visible group that touches the
    // clip is painted over it.
    paintManager_->FillTaskPanel(painter, *this);
    for (const auto& g : groups_) {
        if (!g->visible) continue;
        if (!g->captionRect.united(g->clientRect).intersects(clip)) continue;
        paintManager_->DrawGroupCaption(painter, *g);
        if (g->expanded) paintManager_->DrawGroupClient(painter, *g);
    }
}

void CorvaneTaskPanel::wheelEvent(QWheelEvent* event) {
    const QPoint global = event->globalPosition().toPoint();
    if (viewport()->rect().contains(viewport()->mapFromGlobal(global))) {
        QScrollArea::wheelEvent(event);
        return;
    }
    // A wheel event can arrive while the cursor is elsewhere, so it is passed on with its screen
    // position. Accepting it keeps the parent from handling it again.
    ForwardMouseWheel(static_cast<int>(event->buttons()), event->angleDelta().y(), global.x(), global.y());
    event->accept();
}

// Reaches the fields that exist at the time of the call, at any depth, so it belongs after the
// form has built its controls. StrongFocus still lets Tab and a click focus them.
void CorvaneTaskPanel::ScrollsOverFields(QWidget* form) {
    if (!form) return;
    const auto keep = [this](QWidget* field) {
        // A wheel would give them the focus before any filter sees it.
        if (field->focusPolicy() == Qt::WheelFocus) field->setFocusPolicy(Qt::StrongFocus);
        field->installEventFilter(this);
    };
    for (QComboBox* combo : form->findChildren<QComboBox*>()) keep(combo);
    for (QAbstractSpinBox* spin : form->findChildren<QAbstractSpinBox*>()) keep(spin);
}

bool CorvaneTaskPanel::eventFilter(QObject* watched, QEvent* event) {
    // The scroll area watches its own scroll bars and viewport too: only the fields here.
    auto* field = qobject_cast<QWidget*>(watched);
    const bool isField = qobject_cast<QComboBox*>(watched) || qobject_cast<QAbstractSpinBox*>(watched);
    // A field with the focus keeps the wheel and changes its value as usual. The isField test
    // comes before the use of field, which is null when the watched object is not a widget.
    if (event->type() == QEvent::Wheel && isField && !field->hasFocus()) {
        // Straight to the scroll bar: the panel's own wheel handler hands a wheel
        // to the window under the cursor, which is this field again.
        QCoreApplication::sendEvent(verticalScrollBar(), event);
        return true;
    }
    return QScrollArea::eventFilter(watched, event);
}

void CorvaneTaskPanel::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // Runs after the base class has handled the resize, so the layout reads the viewport's new
    // width.
    Reposition();
}
