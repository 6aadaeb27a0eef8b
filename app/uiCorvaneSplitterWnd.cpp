/*
 * Stacks two widgets in a vertical splitter with a self-drawn bar and lets the upper one be hidden
 * and shown again. A mouse drag and DragBarTo both end in the handle's MoveTo, so one limit
 * governs both. CreatePanes has to succeed first; until then hiding, showing and dragging do
 * nothing.
 */
#include "uiCorvaneSplitterWnd.h"

#include "apFrameRules.h"
#include "uiInfoPainters.h"

#include <QMouseEvent>
#include <QPainter>

// The bar: drags stay 175 pixels from either edge.
class uiCorvaneSplitterHandle : public QSplitterHandle {
public:
    explicit uiCorvaneSplitterHandle(uiCorvaneSplitterWnd* parent) : QSplitterHandle(Qt::Vertical, parent) {}
    // The bar's own height counts against the lower pane.
    void MoveTo(int y) { moveSplitter(apLimitSplitterDrag(y, splitter()->height() - splitter()->handleWidth())); }

protected:
    // Remembers where in the bar it was gripped, so that the bar does not jump to the pointer at
    // the first move.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) grabOffset_ = event->position().toPoint().y();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton)) return;
        // The pointer is taken in the splitter's coordinates, because the handle itself moves
        // during the drag. Gripped 4 pixels down and now at 300, the bar's top goes to 296.
        MoveTo(mapToParent(event->position().toPoint()).y() - grabOffset_);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect r = rect().adjusted(0, 0, -1, -1);
        painter.setPen(GetSharedInfoPainter().GradientStart());
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(QColor(0x80, 0x9C, 0xB9));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    }

private:
    int grabOffset_ = 0;
};

uiCorvaneSplitterWnd::uiCorvaneSplitterWnd(QWidget* parent) : QSplitter(Qt::Vertical, parent) {
    setChildrenCollapsible(false);
    setHandleWidth(6);
}

// QSplitter calls this for each pane added; the cast in DragBarTo relies on this handle type.
QSplitterHandle* uiCorvaneSplitterWnd::createHandle() { return new uiCorvaneSplitterHandle(this); }

bool uiCorvaneSplitterWnd::CreatePanes(QWidget* top, QWidget* bottom, const QString& caption) {
    if (!top || !bottom) return false;
    setWindowTitle(caption);
    top_ = top;
    bottom_ = bottom;
    addWidget(top);
    addWidget(bottom);
    top->show();
    bottom->show();
    // The list keeps its height and the toolbox takes the rest, also when the
    // pane is made before the window has a size.
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
    setSizes({175, 175});
    return true;
}

void uiCorvaneSplitterWnd::HideTopPane() {
    if (!top_ || !bottom_ || topHidden_) return;
    top_->hide();
    topHidden_ = true;
}

void uiCorvaneSplitterWnd::ShowTopPane() {
    if (!top_ || !bottom_ || !topHidden_) return;
    top_->show();
    topHidden_ = false;
}

void uiCorvaneSplitterWnd::DragBarTo(int y) {
    if (count() < 2) return;
    // Handle 0 belongs to the first pane and stays hidden in Qt; handle 1 is the bar between the
    // two.
    static_cast<uiCorvaneSplitterHandle*>(handle(1))->MoveTo(y);
}
