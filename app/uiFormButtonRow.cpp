#include "uiFormButtonRow.h"

#include "apFrameRules.h"
#include "utTaskPanelDlg.h"

#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariant>

namespace {

// A widget of the row lies within this many pixels above or below the buttons'
// band: a label beside them, a taller button. Taller widgets (the form's frame)
// are not part of the row.
constexpr int kBandSlack = 4;
// The strip reaches this far above and below the row, so that it does not sit
// flush on the panel's edge.
constexpr int kStripMargin = 6;

// What the row stands on while it is away from its own place: the colour the
// buttons are painted on, with a line that parts it from the fields it covers.
class RowStrip : public QWidget {
public:
    RowStrip(QWidget* parent, QColor colour) : QWidget(parent), colour_(colour) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setObjectName(QString::fromLatin1(uiFormButtonRow::kStripName));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), colour_);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(0, 0, width() - 1, 0);
    }

private:
    QColor colour_;
};

QPushButton* Button(utTaskPanelDlg& form, const char* id) {
    return form.findChild<QPushButton*>(QString::fromLatin1(id));
}

}  // namespace

uiFormButtonRow::uiFormButtonRow(utTaskPanelDlg& form, QScrollArea& panel) : panel_(&panel) {
    QPushButton* anchor = Button(form, "1");
    if (!anchor) anchor = Button(form, "2");
    if (!anchor || !anchor->parentWidget()) return;
    parent_ = anchor->parentWidget();
    QRect band = anchor->geometry();
    if (QPushButton* other = Button(form, "2"); other && other != anchor && other->parentWidget() == parent_)
        band |= other->geometry();
    for (QWidget* w : parent_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QRect g = w->geometry();
        if (w->isWindow() || g.top() < band.top() - kBandSlack || g.bottom() > band.bottom() + kBandSlack) continue;
        members_.push_back({w, w->pos()});
    }
    strip_ = new RowStrip(parent_, form.GetControlColour(anchor));
    strip_->hide();
    for (const Member& m : members_) {
        m.widget->setProperty(kOwnPlaceProperty, m.place);
        Watch(m.widget);
    }
    Watch(panel.viewport());
    for (QWidget* w = parent_; w && w != panel.viewport(); w = w->parentWidget()) Watch(w);
    connect(panel.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { Place(); });
    connect(panel.verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { Place(); });
}

uiFormButtonRow::~uiFormButtonRow() {
    placing_ = true;
    for (const QPointer<QObject>& o : watched_)
        if (o) o->removeEventFilter(this);
    for (const Member& m : members_) {
        if (!m.widget) continue;
        m.widget->move(m.place);
        m.widget->setProperty(kOwnPlaceProperty, QVariant());
    }
    delete strip_.data();
}

void uiFormButtonRow::Watch(QObject* object) {
    if (!object) return;
    object->installEventFilter(this);
    watched_.push_back(object);
}

QRect uiFormButtonRow::OwnPlace() const {
    // A hidden button takes no room: a row of none needs no strip.
    QRect own;
    for (const Member& m : members_)
        if (m.widget && m.widget->isVisibleTo(parent_)) own |= QRect(m.place, m.widget->size());
    return own;
}

void uiFormButtonRow::Place() {
    if (placing_ || !parent_ || !panel_ || members_.empty()) return;
    QWidget* viewport = panel_->viewport();
    if (!viewport->isAncestorOf(parent_)) return;
    placing_ = true;
    const int visibleTop = parent_->mapFrom(viewport, QPoint(0, 0)).y();
    const QRect buttons = OwnPlace();
    const QRect own = buttons.adjusted(0, -kStripMargin, 0, kStripMargin);
    shift_ = buttons.isEmpty()
                 ? 0
                 : apButtonRowShift(own.top(), own.top() + own.height(), visibleTop, visibleTop + viewport->height());
    for (const Member& m : members_)
        if (m.widget) m.widget->move(m.place + QPoint(0, shift_));
    if (shift_ != 0) {
        strip_->setGeometry(0, own.top() + shift_, parent_->width(), own.height());
        strip_->show();
        strip_->raise();
        for (const Member& m : members_)
            if (m.widget) m.widget->raise();
    } else {
        strip_->hide();
    }
    placing_ = false;
}

bool uiFormButtonRow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool shown = type == QEvent::Show || type == QEvent::Hide;
    if (placing_ || (type != QEvent::Move && type != QEvent::Resize && !shown)) return false;
    for (Member& m : members_) {
        if (m.widget != watched) continue;
        // A position that is not the one given here is the form's own layout:
        // the row's place follows it.
        if (type == QEvent::Move && m.widget->pos() != m.place + QPoint(0, shift_)) {
            m.place = m.widget->pos();
            m.widget->setProperty(kOwnPlaceProperty, m.place);
        }
        break;
    }
    Place();
    return false;
}
