/*
 * Hosts a vcDesignView in a Qt widget: the view draws into a QImage through a raster, and the
 * canvas copies that image to the screen. Invalidated areas collect in a dirty region that is
 * painted into the image before the next copy, while drawing done outside a repaint is reported
 * back by the raster and only needs copying. Mouse, wheel, key, scroll bar and ruler events are
 * translated into the view's own codes and passed on. Registration puts the widget's factory, the
 * tools, the commands and the shell for menus and cursors in place.
 */
#include "vcQtCadView.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPainter>
#include <QScrollBar>
#include <QStatusTipEvent>
#include <QWheelEvent>

#include "mcMachineRegistry.h"
#include "CorvaneCadDoc.h"
#include "uiCommandRouter.h"
#include "uiViewFrames.h"
#include "utMessageBox.h"
#include "vcCursorService.h"
#include "vcFileDrop.h"
#include "vcRulerMetrics.h"
#include "vcSelectCommands.h"
#include "vcViewCommands.h"
#include "vcViewPainting.h"
#include "vcViewShell.h"
#include "vcViewTools.h"
#include "vcQtSelectTool.h"
#include "vcHandleEditTool.h"
#include "vcMeasureTool.h"

namespace {

// The label font: Times New Roman at 12 pixels, as labels were laid out for.
const QFont& LabelFontInstance() {
    // Built at first use, since a QFont needs the application object. Measuring, label drawing and
    // the rulers share this one font, so measured boxes match the glyphs.
    static const QFont font = [] {
        QFont f(QStringLiteral("Times New Roman"));
        f.setPixelSize(12);
        return f;
    }();
    return font;
}

// Red sits in the low byte, so 0x0000FF is pure red. QRgb has the opposite order, which is why the
// value is taken apart here.
QColor ColourOf(std::uint32_t colourRef) {
    return QColor(colourRef & 0xFF, (colourRef >> 8) & 0xFF, (colourRef >> 16) & 0xFF);
}

// The scroll bars' travel in the view's units; SetScrollBar shortens it by the page.
constexpr int kScrollRange = 1000;
// The rulers' thickness, pixels (the strip is two more).
constexpr int kRulerSize = 25;

}  // namespace

// ---- the raster --------------------------------------------------------------------------------

vcQtRaster::vcQtRaster() : vcPixelRaster(nullptr, 0, 0, 0) {}

// The raster writes straight into the image's memory and owns none of it: the image must outlive
// that use, and SetImage must be called again whenever the image is replaced. A null image leaves
// the raster with no pixels.
void vcQtRaster::SetImage(QImage* image) {
    image_ = image;
    if (!image || image->isNull()) {
        Reset(nullptr, 0, 0, 0);
        return;
    }
    // bits() detaches a shared QImage first, so the pointer belongs to this image alone. The row
    // step is counted in 32-bit pixels, hence bytesPerLine / 4.
    Reset(reinterpret_cast<std::uint32_t*>(image->bits()), image->width(), image->height(),
          static_cast<int>(image->bytesPerLine() / 4));
}

const QFont& vcQtRaster::LabelFont() const { return LabelFontInstance(); }

// The width is the text's advance and the height that of the font's line, so an empty text is 0
// wide but still a line high.
vcPixelSize vcQtRaster::MeasureText(const std::string& text) {
    const QFontMetrics metrics(LabelFontInstance());
    return {metrics.horizontalAdvance(QString::fromStdString(text)), metrics.height()};
}

// Tells the listener, if there is one, which pixels were drawn. Right and bottom are exclusive, so
// callers that build a box from points add 1 to the largest coordinates; empty rectangles are
// dropped.
void vcQtRaster::Changed(const vcPixelRect& rect) const {
    if (changed && rect.left < rect.right && rect.top < rect.bottom) changed(rect);
}

void vcQtRaster::Line(vcPixel a, vcPixel b, std::uint32_t colour, vcLineMode mode, int* phase) {
    vcPixelRaster::Line(a, b, colour, mode, phase);
    // The ends may come in either order: a line from (5, 9) to (2, 4) reports {2, 4, 6, 10}.
    Changed({std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1});
}

void vcQtRaster::FillRect(const vcPixelRect& rect, std::uint32_t colour) {
    vcPixelRaster::FillRect(rect, colour);
    Changed(rect);
}

void vcQtRaster::FillPolygon(const vcPixel* points, int count, std::uint32_t colour) {
    vcPixelRaster::FillPolygon(points, count, colour);
    // Without a point there is no box to start from, and nothing to report.
    if (!points || count < 1) return;
    vcPixelRect box{points[0].x, points[0].y, points[0].x + 1, points[0].y + 1};
    for (int i = 1; i < count; ++i)
        box = {std::min(box.left, points[i].x), std::min(box.top, points[i].y), std::max(box.right, points[i].x + 1),
               std::max(box.bottom, points[i].y + 1)};
    Changed(box);
}

std::vector<std::uint32_t> vcQtRaster::Save(const vcPixelRect& rect) const {
    // The hook comes before the copy because it may repaint the very pixels that are to be saved.
    if (reading) reading();
    return vcPixelRaster::Save(rect);
}

void vcQtRaster::Restore(const std::vector<std::uint32_t>& pixels, const vcPixelRect& rect) {
    vcPixelRaster::Restore(pixels, rect);
    Changed(rect);
}

void vcQtRaster::StretchPixels(const vcPixelRect& rect, int sourceWidth, int sourceHeight,
                               const PixelSource& source) {
    vcPixelRaster::StretchPixels(rect, sourceWidth, sourceHeight, source);
    Changed(rect);
}

// QPainter writes the text on the image whose memory the raster also holds, bypassing the raster's
// own drawing. The raster's clip therefore has to be carried over by hand.
void vcQtRaster::DrawText(int x, int y, const std::string& text, std::uint32_t colour, bool opaque,
                          std::uint32_t background) {
    if (!image_ || image_->isNull()) return;
    const vcPixelSize size = MeasureText(text);
    // Glyphs may reach a little past the measured box (italic overhang).
    constexpr int kGlyphSlack = 2;
    // The reported box is wider than the measured one on each side; were it not, an overhanging
    // stroke would be in the image but might not reach the screen.
    Changed({x - kGlyphSlack, y - kGlyphSlack, x + size.width + kGlyphSlack, y + size.height + kGlyphSlack});
    const vcPixelRect clip = GetClip();
    QPainter painter(image_);
    painter.setClipRect(QRect(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top));
    if (opaque) painter.fillRect(QRect(x, y, size.width, size.height), ColourOf(background));
    painter.setFont(LabelFontInstance());
    painter.setPen(ColourOf(colour));
    // Not clipped to the measured box: it is measured in this same font, and
    // clipping would only hide glyphs a mismatch pushed outside it.
    painter.drawText(QRect(x, y, size.width, size.height), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                     QString::fromStdString(text));
}

namespace {

// A label-drawing raster over pixels it does not own, through a QImage that
// shares them (the raster's pixels are the layout of RGB32).
class vcQtBufferRaster : public vcQtRaster {
public:
    // The QImage is made from a writable pointer, so it draws into the caller's memory instead of
    // a copy. The caller keeps the pixels alive for as long as the raster is used.
    vcQtBufferRaster(std::uint32_t* bits, int width, int height)
        : image_(reinterpret_cast<uchar*>(bits), width, height, static_cast<qsizetype>(width) * 4,
                 QImage::Format_RGB32) {
        // Done in the body because the base is built before the member image_ exists.
        SetImage(&image_);
    }

private:
    // The base keeps a pointer to this member, so it has to stay at its address while the raster
    // is in use.
    QImage image_;
};

}  // namespace

// ---- the canvas --------------------------------------------------------------------------------

class vcQtCanvas : public QWidget {
public:
    explicit vcQtCanvas(vcQtCadView* owner) : QWidget(owner), owner_(owner) {
        // paintEvent covers the exposed area with the image, so Qt need not erase the background
        // first, which could flicker.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Moves must arrive with no button held too, for the ruler markers and for tools that
        // follow the mouse.
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        // The right button then reaches the view as plain presses and releases, with no
        // context-menu event from Qt beside them.
        setContextMenuPolicy(Qt::PreventContextMenu);
        setAcceptDrops(true);
    }

protected:
    // The canvas' size, not the whole widget's, sets the size of the image.
    void resizeEvent(QResizeEvent*) override { owner_->Resized(size()); }
    void paintEvent(QPaintEvent* event) override {
        // Pending areas are painted into the image before it is copied; otherwise the screen would
        // get the old picture. Image and canvas pixels match one to one, so one rectangle serves
        // as source and target.
        owner_->PaintPending();
        QPainter painter(this);
        painter.drawImage(event->rect(), owner_->image_, event->rect());
    }
    void mousePressEvent(QMouseEvent* event) override {
        // On a press Qt counts the new button in buttons(); on a release it no longer does. The
        // flags thus tell the state after the event, and button() tells which button caused it.
        const unsigned flags = vcMouseFlags(event->buttons(), event->modifiers());
        const vcPixel p = Point(event);
        vcDesignView& view = owner_->View();
        if (event->button() == Qt::LeftButton) view.OnLButtonDown(flags, p);
        else if (event->button() == Qt::RightButton) view.OnRButtonDown(flags, p);
        else if (event->button() == Qt::MiddleButton) view.OnMButtonDown(flags, p);
        // Shows at once what the handler drew, without waiting for the call queued by
        // FeedbackDrawn.
        owner_->ShowFeedback();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const unsigned flags = vcMouseFlags(event->buttons(), event->modifiers());
        const vcPixel p = Point(event);
        vcDesignView& view = owner_->View();
        if (event->button() == Qt::LeftButton) view.OnLButtonUp(flags, p);
        else if (event->button() == Qt::RightButton) view.OnRButtonUp(flags, p);
        else if (event->button() == Qt::MiddleButton) view.OnMButtonUp(flags, p);
        // Ends the grab that RulerPress took for a guide line, once the last button is up and the
        // view has handled the release.
        if (QWidget::mouseGrabber() == this && event->buttons() == Qt::NoButton) releaseMouse();
        owner_->ShowFeedback();
    }
    // Only the left double click has a meaning; none of them is a press again.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            owner_->View().OnLButtonDblClk(vcMouseFlags(event->buttons(), event->modifiers()), Point(event));
        owner_->ShowFeedback();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // The markers follow the mouse whether or not the active tool does anything with the move.
        owner_->MoveMarkers(event->position().toPoint());
        owner_->View().OnMouseMove(vcMouseFlags(event->buttons(), event->modifiers()), Point(event));
        owner_->ShowFeedback();
    }
    void wheelEvent(QWheelEvent* event) override {
        // Accepted even when the turn is ignored below, so that it does not climb to a parent
        // widget.
        event->accept();
        // A horizontal turn has no vertical delta: it is not a zoom in.
        const int delta = event->angleDelta().y();
        if (delta == 0) return;
        const QPoint p = event->position().toPoint();
        owner_->View().OnWheel(vcMouseFlags(event->buttons(), event->modifiers()), delta, {p.x(), p.y()});
    }
    // The main window's Delete key (Edit > Delete) serves where the drawing has
    // not the keyboard; here the active tool takes the key itself, as it takes
    // every other key (the select tool keeps it from a drag in progress).
    bool event(QEvent* event) override {
        // Qt sends ShortcutOverride before it looks for a matching shortcut; accepting it makes
        // the key arrive as an ordinary key press. Delete from the keypad counts as well, while
        // Shift+Delete and the like stay open to shortcuts.
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Delete && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                event->accept();
                return true;
            }
        }
        return QWidget::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // A key that vcVirtualKey does not know is passed on as 0. The count is at least 1, and
        // 0x4000 marks a press that comes from auto-repeat.
        owner_->View().OnKeyDown(vcVirtualKey(event->key(), event->modifiers()),
                                 static_cast<unsigned>(std::max(1, event->count())),
                                 event->isAutoRepeat() ? 0x4000u : 0u);
        owner_->ShowFeedback();
    }

    void dragEnterEvent(QDragEnterEvent* event) override { AnswerDrag(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { AnswerDrag(event); }
    void dropEvent(QDropEvent* event) override {
        // The drop is judged by the same test as the drag before it, and the file goes in at the
        // world point under the mouse. The event is accepted only when vcDropFile succeeds.
        const std::string path = vcQtCadView::AcceptedDrop(event->mimeData());
        CorvaneCadDoc* doc = owner_->View().GetCadDocument();
        if (path.empty() || !doc) return event->ignore();
        const QPoint p = event->position().toPoint();
        if (vcDropFile(*doc, path, owner_->View().ScreenToWorld({p.x(), p.y()}))) {
            // Copy is set whatever the source proposed, so a source that offered a move is not
            // told to remove its file.
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }

private:
    // Serves both entering and moving, whose event classes derive from QDropEvent. An ignored
    // event shows the user that a drop is refused here.
    static void AnswerDrag(QDropEvent* event) {
        if (vcQtCadView::AcceptedDrop(event->mimeData()).empty()) return event->ignore();
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    static vcPixel Point(const QMouseEvent* event) {
        // Positions can be fractional on scaled screens; toPoint rounds to the nearest pixel.
        const QPoint p = event->position().toPoint();
        return {p.x(), p.y()};
    }
    vcQtCadView* owner_;
};

// ---- the rulers --------------------------------------------------------------------------------

// A strip beside the canvas whose left presses and releases the view handles
// as presses on its rulers.
class vcQtRulerPart : public QWidget {
public:
    explicit vcQtRulerPart(vcQtCadView* owner) : QWidget(owner), owner_(owner) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Passing `this` lets RulerPress tell the two rulers and the corner apart.
        if (event->button() == Qt::LeftButton) owner_->RulerPress(this, event->position().toPoint(), true);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) owner_->RulerPress(this, event->position().toPoint(), false);
    }
    vcQtCadView* owner_;
};

// One ruler: ticks and labels from the view's metrics, the cursor marker, and
// presses that start a guide line (the canvas then keeps the mouse). The ruler
// is drawn once into its own image after every change of the mapping or size;
// a moving marker only inverts the pixels that change and repaints those.
class vcQtRuler : public vcQtRulerPart {
public:
    vcQtRuler(vcQtCadView* owner, bool horizontal) : vcQtRulerPart(owner), horizontal_(horizontal) {
        // Only the thickness is fixed; the grid stretches the ruler along the canvas.
        if (horizontal) setFixedHeight(kRulerSize + 2);
        else setFixedWidth(kRulerSize + 2);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // `at` in the ruler's pixels along it; outside the ruler hides the marker.
    void SetMarker(int at) {
        const vcPixelRect next = vcRulerMarkerRect(horizontal_, at, 1, Length(), Thickness());
        if (next == shown_) return;
        // A stale picture is about to be drawn again, so there is nothing to invert yet. The place
        // is only noted, and paintEvent inverts it after the ticks are drawn.
        if (!fresh_) {
            shown_ = next;
            update();
            return;
        }
        // Inverting a pixel twice gives its old colour back, so the marker moves without a saved
        // copy of the ticks under it.
        for (const vcPixelRect& r : vcRulerMarkerChanges(shown_, next)) {
            Invert(r);
            update(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
        }
        shown_ = next;
    }
    // The marker's column (top ruler) or row (left ruler); -1 when hidden.
    int Marker() const {
        // The hidden state is an empty rectangle, not a flag.
        if (shown_.left >= shown_.right) return -1;
        return horizontal_ ? shown_.left : shown_.top;
    }
    // The ticks are drawn again at the next paint.
    void Stale() {
        // Only marks and asks for a paint, so several changes in a row cost one drawing of the
        // ticks.
        fresh_ = false;
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override { Stale(); }
    void paintEvent(QPaintEvent* event) override {
        // A newly drawn picture has no marker in it, so shown_ is inverted again at once. Leaving
        // that out would make the next SetMarker invert the old place and leave a false mark
        // there.
        if (!fresh_ || picture_.size() != size()) {
            DrawRuler();
            Invert(shown_);
            fresh_ = true;
        }
        QPainter(this).drawImage(event->rect(), picture_, event->rect());
    }

private:
    int Length() const { return horizontal_ ? width() : height(); }
    int Thickness() const { return horizontal_ ? height() : width(); }

    // Flips the colour of the picture's pixels in r (clipped to the picture).
    void Invert(const vcPixelRect& r) {
        // The limits are clipped to the picture, so an empty rectangle, or one wholly outside,
        // runs no loop.
        const int left = std::max(r.left, 0), right = std::min(r.right, picture_.width());
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, picture_.height()); ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(picture_.scanLine(y));
            // Flips the three colour bytes and leaves the top one: 0xFFF0F0F0 becomes 0xFF0F0F0F,
            // and a second pass turns it back.
            for (int x = left; x < right; ++x) row[x] ^= 0x00FFFFFFu;
        }
    }

    void DrawRuler() {
        picture_ = QImage(size(), QImage::Format_RGB32);
        QPainter painter(&picture_);
        const QRect r = rect();
        painter.fillRect(r, palette().button());
        const QRect inner = r.adjusted(2, 2, -2, -2);
        painter.setClipRect(inner);
        painter.setPen(palette().buttonText().color());
        QFont font = LabelFontInstance();
        painter.setFont(font);
        const QFontMetrics metrics(font);
        // The metrics are taken from the view's present mapping, so the picture holds until
        // RulersChanged or a resize marks it stale.
        const vcRulerMetrics m = vcRulerMetrics::ForView(owner_->View(), horizontal_, Length());
        const int across = horizontal_ ? inner.height() : inner.width();
        for (const vcRulerTick& t : m.Ticks()) {
            // The strip is 27 pixels thick and 23 inside its border, so major ticks are 7 long and
            // the others 4.
            const int length = across / (t.major ? 3 : 5);
            // floor and not a plain cast, which rounds towards zero: a tick at -0.5 belongs to
            // pixel -1, not to pixel 0.
            const int pos = static_cast<int>(std::floor(t.pixel));
            if (horizontal_) {
                const int x = pos, y = inner.bottom() - length;
                painter.drawLine(x, y, x, inner.bottom());
                if (t.labelled) {
                    const QString text = QString::fromStdString(t.label);
                    painter.drawText(x - metrics.horizontalAdvance(text) / 2, inner.bottom() - 7 - metrics.descent(), text);
                }
            } else {
                // Ticks of the left ruler count upwards from the bottom row: in a client 300
                // pixels high, pixel 0 lies on row 299.
                const int y = owner_->View().GetClientHeight() - 1 - pos;
                painter.drawLine(inner.right() - length, y, inner.right(), y);
                if (t.labelled) {
                    const QString text = QString::fromStdString(t.label);
                    painter.save();
                    // After the turn by -90 degrees the text runs upwards, so it starts half its
                    // length below the tick to be centred on it. The baseline lies one ascent in
                    // from the left edge. save and restore keep the turn from the next tick.
                    painter.translate(inner.left() + 1 + metrics.ascent(), y + metrics.horizontalAdvance(text) / 2);
                    painter.rotate(-90);
                    painter.drawText(0, 0, text);
                    painter.restore();
                }
            }
        }
    }

    bool horizontal_;
    QImage picture_;
    // True while picture_ holds the current ticks with shown_ inverted in it.
    bool fresh_ = false;
    vcPixelRect shown_;  // empty: no marker
};

// The corner box: a click shows or hides the guide lines.
class vcQtRulerCorner : public vcQtRulerPart {
public:
    explicit vcQtRulerCorner(vcQtCadView* owner) : vcQtRulerPart(owner) {
        setFixedSize(kRulerSize + 2, kRulerSize + 2);
        setAutoFillBackground(true);
    }
};

// ---- the view ----------------------------------------------------------------------------------

vcQtCadView::vcQtCadView(QWidget* parent) : QWidget(parent), vcDesignView(this) {
    // The window functions further down use the canvas, bars and rulers without a null check, so
    // these exist before the view gets its target and document.
    canvas_ = new vcQtCanvas(this);
    horizontal_ = new QScrollBar(Qt::Horizontal, this);
    vertical_ = new QScrollBar(Qt::Vertical, this);
    for (QScrollBar* bar : {horizontal_, vertical_}) {
        bar->setRange(0, kScrollRange);
        const bool isVertical = bar == vertical_;
        // actionTriggered comes before the bar takes its new value, which lets the view decide
        // where the bar ends up.
        connect(bar, &QScrollBar::actionTriggered, this, [this, isVertical](int action) {
            ScrollAction(isVertical, action);
        });
    }
    top_ = new vcQtRuler(this, true);
    left_ = new vcQtRuler(this, false);
    corner_ = new vcQtRulerCorner(this);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(corner_, 0, 0);
    grid->addWidget(top_, 0, 1);
    grid->addWidget(left_, 1, 0);
    grid->addWidget(canvas_, 1, 1);
    grid->addWidget(vertical_, 1, 2);
    grid->addWidget(horizontal_, 2, 1);
    // Focus given to the view goes to the canvas, where the keys are handled.
    setFocusProxy(canvas_);
    raster_.changed = [this](const vcPixelRect& rect) { FeedbackDrawn(rect); };
    // Pixels saved to be put back later (the background of a label, the view
    // under a drag preview) must be the design as it is now, not one that a
    // pending repaint is about to replace.
    raster_.reading = [this] {
        if (!painting_) PaintPending();
    };
    // The target is set before the document, so the view has something to draw on when the
    // document arrives.
    SetWindowTarget(&raster_);
    SetDocument(CorvaneCadDoc::GetOpen());
}

vcQtCadView::~vcQtCadView() {
    // raster_ and image_ are destroyed after this body, and the vcDesignView base later still.
    // Detaching here keeps the base from reaching a raster that is gone.
    SetWindowTarget(nullptr);
    SetDocument(nullptr);
}

void vcQtCadView::ActivateView() {
    // Applies only to a view placed in an MDI subwindow; under any other parent nothing happens.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        if (QMdiArea* area = frame->mdiArea()) area->setActiveSubWindow(frame);
        frame->showMaximized();
        frame->raise();
    }
}

int vcQtCadView::OnMouseWheel(int flags, int delta, int screenX, int screenY) {
    // The point comes in screen pixels, while OnWheel takes canvas pixels.
    const QPoint p = canvas_->mapFromGlobal(QPoint(screenX, screenY));
    OnWheel(static_cast<unsigned>(flags), delta, {p.x(), p.y()});
    return 0;
}

QWidget* vcQtCadView::Canvas() const { return canvas_; }

QWidget* vcQtCadView::Ruler(bool horizontal) const { return horizontal ? top_ : left_; }

void vcQtCadView::RulersChanged() {
    top_->Stale();
    left_->Stale();
}

void vcQtCadView::RulerPress(QWidget* from, const QPoint& at, bool leftDown) {
    // In canvas pixels the rulers lie at negative x (left) or y (top).
    QPoint p = canvas_->mapFromGlobal(from->mapToGlobal(at));
    // A strip keeps the mouse while its button is held, so a release can map to a point inside the
    // canvas. The clamp still reports it as the strip's own: let go at (40, 12), a press from the
    // corner becomes (-1, -1).
    if (from == top_) p.setY(std::min(p.y(), -1));
    if (from == left_) p.setX(std::min(p.x(), -1));
    if (from == corner_) p = QPoint(std::min(p.x(), -1), std::min(p.y(), -1));
    OnRulerHit({p.x(), p.y()}, leftDown);
    // A guide dragged out of a ruler is the canvas's to follow.
    if (leftDown && from != corner_ && GetCadDocument()) canvas_->grabMouse();
}

void vcQtCadView::MoveMarkers(const QPoint& canvasPoint) {
    // Rulers and canvas are siblings, so the point is mapped through their common parent.
    const QPoint inTop = top_->mapFrom(this, canvas_->mapTo(this, canvasPoint));
    const QPoint inLeft = left_->mapFrom(this, canvas_->mapTo(this, canvasPoint));
    // During a drag, moves go on arriving from beyond the canvas; -1 then hides the marker. The
    // two directions are tested apart, so one marker can stay while the other goes.
    top_->SetMarker(canvasPoint.x() >= 0 && canvasPoint.x() < canvas_->width() ? inTop.x() : -1);
    left_->SetMarker(canvasPoint.y() >= 0 && canvasPoint.y() < canvas_->height() ? inLeft.y() : -1);
}

void vcQtCadView::Resized(const QSize& size) {
    // An empty size keeps the old image, so a collapsed view still has its picture when it opens
    // again.
    if (size.width() <= 0 || size.height() <= 0) return;
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Keep what is shown until the repaint.
    if (!image_.isNull()) QPainter(&image).drawImage(0, 0, image_);
    // The assignment releases the old pixels, to which raster_ still points. SetImage must follow
    // before anything draws, and so before OnSize.
    image_ = std::move(image);
    raster_.SetImage(&image_);
    OnSize(size.width(), size.height(), true);
    // Comes after OnSize so that the whole new image is marked under the new mapping.
    InvalidateAll(true);
}

void vcQtCadView::PaintPending() {
    // painting_ stops a second entry, for example when painting saves pixels and so runs the
    // raster's `reading` hook.
    if (dirty_.isEmpty() || image_.isNull() || painting_) return;
    // Rectangle by rectangle: after a small pan the two strips are painted,
    // not the box around them (which is the whole client).
    const QRegion dirty = dirty_.intersected(image_.rect());
    // Emptied before painting, not after it, so that an area invalidated during the painting stays
    // marked for the next time.
    dirty_ = QRegion();
    painting_ = true;
    // QRect's right() and bottom() are the last pixels inside, the view's rectangles are
    // exclusive: ten pixels from 0 have right() 9 and are passed as 0 to 10.
    for (const QRect& r : dirty) Paint(raster_, {r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    painting_ = false;
}

void vcQtCadView::FeedbackDrawn(const vcPixelRect& rect) {
    if (painting_) return;  // the repaint that draws it shows it
    // Drawings are gathered into one box around them all, cut to the image.
    feedback_ |= QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1)) & image_.rect();
    if (feedbackQueued_) return;
    feedbackQueued_ = true;
    // One queued call serves a whole run of drawing. If an event handler has shown the feedback by
    // then, the call finds the box empty and does nothing. With `this` as its context, Qt drops
    // the call if the view is destroyed first.
    QMetaObject::invokeMethod(this, [this] {
        feedbackQueued_ = false;
        ShowFeedback();
    }, Qt::QueuedConnection);
}

void vcQtCadView::ShowFeedback() {
    if (feedback_.isEmpty()) return;
    // The pixels are in the image already, so the canvas only has to copy them; dirty_ is left as
    // it is.
    canvas_->update(feedback_);
    feedback_ = QRect();
}

void vcQtCadView::InvalidateRect(const vcPixelRect& rect, bool) {
    const QRect r(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
    // Unlike feedback, this area has to be drawn again from the design, so it goes into dirty_ as
    // well as to the canvas.
    dirty_ += r;
    canvas_->update(r);
}

void vcQtCadView::InvalidateAll(bool) {
    // Replaces the region instead of adding to it, since the whole image covers whatever was
    // marked. Without an image the region is empty and PaintPending does nothing.
    dirty_ = QRegion(image_.rect());
    canvas_->update();
}

void vcQtCadView::ScrollContents(int dx, int dy) {
    // The view has moved the image's pixels already; what was to be painted
    // moves with them.
    dirty_.translate(dx, dy);
    // The whole canvas is copied again because the picture has shifted under it, though only
    // dirty_ is painted anew.
    canvas_->update();
}

void vcQtCadView::UpdateNow() {
    // Brings the image up to date now; the copy to the screen still waits for Qt's paint event.
    PaintPending();
    canvas_->update();
}

void vcQtCadView::SetScrollBar(bool vertical, int page, int position) {
    QScrollBar* bar = vertical ? vertical_ : horizontal_;
    // setSliderPosition can trigger a move action of its own. Unblocked, it would come back
    // through ScrollAction as if the user had scrolled.
    const QSignalBlocker block(bar);
    // With a page of 200 the positions run from 0 to 801, so that at the end the page covers 801
    // to 1000.
    bar->setRange(0, kScrollRange + 1 - page);
    bar->setPageStep(page);
    bar->setSliderPosition(position);
    bar->setValue(position);
    bar->show();
}

void vcQtCadView::ScrollAction(bool vertical, int action) {
    QScrollBar* bar = vertical ? vertical_ : horizontal_;
    // Both bars use these codes, so "down" also means right and "up" left. Jumps to either end
    // have no case of their own and go out as kEndScroll.
    int code = vcDesignView::kEndScroll;
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: code = vcDesignView::kLineDown; break;
        case QAbstractSlider::SliderSingleStepSub: code = vcDesignView::kLineUp; break;
        case QAbstractSlider::SliderPageStepAdd: code = vcDesignView::kPageDown; break;
        case QAbstractSlider::SliderPageStepSub: code = vcDesignView::kPageUp; break;
        case QAbstractSlider::SliderMove: code = vcDesignView::kThumbTrack; break;
        default: break;
    }
    // At this signal sliderPosition() is already where the bar wants to go, while value() is still
    // the old place.
    const int position = std::max(0, bar->sliderPosition());
    // Tells below whether the view moved the bar. If the bar steps from 100 to 101 and the view
    // sets 140, the slider is put at 140; if the view stays at 100, it goes back to 100. Only a
    // thumb drag that changed nothing is left alone, so the thumb keeps following the mouse.
    const int before = bar->value();
    OnScroll(vertical, code, static_cast<unsigned>(position));
    // The view has set the bar to where it scrolled; keep the bar's own step
    // from overriding it (it applies the action after this signal).
    if (bar->value() != before || code != vcDesignView::kThumbTrack) bar->setSliderPosition(bar->value());
}

// Only noted: Qt sends the moves to the pressed widget by itself while a button is held.
void vcQtCadView::SetCapture(bool on) { capture_ = on; }

// A real grab counts too, such as the one RulerPress takes for a guide line without calling
// SetCapture.
bool vcQtCadView::HasCapture() const { return capture_ || QWidget::mouseGrabber() != nullptr; }

bool vcQtCadView::IsShiftDown() const {
    // Asks for the keyboard's state now, which may differ from the state at the last event
    // handled.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

vcPixel vcQtCadView::CursorPosition() const {
    // The result may be negative or past the canvas' edge when the mouse is elsewhere.
    const QPoint p = canvas_->mapFromGlobal(QCursor::pos());
    return {p.x(), p.y()};
}

// ---- printing and drops -----------------------------------------------------------------------

std::unique_ptr<vcRasterTarget> vcQtCadView::CreateOffscreenRaster(std::uint32_t* bits, int width, int height) {
    // The raster does not own `bits`; they must stay valid until it is destroyed.
    return std::make_unique<vcQtBufferRaster>(bits, width, height);
}

bool vcQtCadView::PrintTo(QPrinter& printer, bool preview) {
    printer.setFromTo(1, 1);
    QPainter painter(&printer);
    // The painter is inactive when the printer could not be started.
    if (!painter.isActive()) return false;
    const QRect area = painter.viewport();
    // For paper the image is made at half the device's resolution and drawn at twice its size,
    // which takes a quarter of the pixels. The preview is made and drawn one to one.
    const int f = preview ? 1 : 2;
    const std::unique_ptr<vcBitmap> bitmap = CreatePrintImage(area.width() / f, area.height() / f, true, false);
    if (!bitmap) {
        ShowMessageBox("OnPrint: Failed to create preview bitmap");
        return false;
    }
    // The image shares the bitmap's pixels, which outlive it.
    const QImage image(reinterpret_cast<const uchar*>(bitmap->pixels.data()), bitmap->width, bitmap->height,
                       static_cast<qsizetype>(bitmap->width) * 4, QImage::Format_RGB32);
    if (image.isNull()) {
        ShowMessageBox(preview ? "OnPrint: Failed to create preview image (1)"
                               : "OnPrint: Failed to create preview image (2)");
        return false;
    }
    if (preview) {
        painter.drawImage(0, 0, image);
    } else {
        const int w = image.width(), h = image.height();
        // Centres the enlarged image: 2000 pixels on an area 5000 wide cover 4000 and start at
        // 500. An image as wide as the area or wider starts at 0.
        const int x0 = f * w < area.width() ? (area.width() - f * w) / 2 : 0;
        const int y0 = f * h < area.height() ? (area.height() - f * h) / 2 : 0;
        painter.drawImage(QRect(x0, y0, f * w, f * h), image);
    }
    return true;
}

void vcQtCadView::OnFilePrint() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setFromTo(1, 1);
    QPrintDialog dialog(&printer, this);
    // There is a single page, so the dialog offers no other range.
    dialog.setMinMax(1, 1);
    if (dialog.exec() == QDialog::Accepted) PrintTo(printer, false);
}

void vcQtCadView::OnFilePrintPreview() {
    QPrintPreviewDialog dialog(this);
    // The dialog asks again whenever its page setup changes, so the image is made anew for each
    // request to fit the area at that time.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) { PrintTo(*printer, true); });
    dialog.exec();
}

// Gives the path of the file to take, or an empty string for a refusal. Entering, moving and
// dropping all ask here, so they agree.
std::string vcQtCadView::AcceptedDrop(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    std::vector<std::string> paths;
    // An address that is not a local file keeps its place as an empty path, so
    // vcGetDroppedFileName sees as many entries as were dropped.
    for (const QUrl& url : data->urls()) paths.push_back(url.isLocalFile() ? url.toLocalFile().toStdString() : "");
    std::string name;
    if (!vcGetDroppedFileName(paths, name) || !vcIsAcceptedDropFile(name)) return {};
    return name;
}

// ---- flags and keys ----------------------------------------------------------------------------

unsigned vcMouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    // Alt and the extra mouse buttons have no flag here and are dropped; a left drag with Ctrl
    // gives kLeftButton | kControl.
    unsigned flags = 0;
    if (buttons & Qt::LeftButton) flags |= vcDesignView::kLeftButton;
    if (buttons & Qt::RightButton) flags |= vcDesignView::kRightButton;
    if (buttons & Qt::MiddleButton) flags |= vcDesignView::kMiddleButton;
    if (modifiers & Qt::ShiftModifier) flags |= vcDesignView::kShift;
    if (modifiers & Qt::ControlModifier) flags |= vcDesignView::kControl;
    return flags;
}

// Gives the Windows virtual-key code, in which keypad digits differ from the top row: 5 is 0x65 on
// the keypad and 0x35 above the letters.
unsigned vcVirtualKey(int key, Qt::KeyboardModifiers modifiers) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return modifiers.testFlag(Qt::KeypadModifier) ? 0x60u + (key - Qt::Key_0) : static_cast<unsigned>(key);
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<unsigned>(key);  // Qt's codes are the ASCII capitals
    // Relies on Qt numbering the function keys in one run: F5 is 0x70 + 4 = 0x74.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70u + (key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Backspace: return 0x08;
        case Qt::Key_Tab: return 0x09;
        case Qt::Key_Return:
        case Qt::Key_Enter: return 0x0D;
        case Qt::Key_Shift: return 0x10;
        case Qt::Key_Control: return 0x11;
        case Qt::Key_Alt: return 0x12;
        case Qt::Key_Escape: return 0x1B;
        case Qt::Key_Space: return 0x20;
        case Qt::Key_PageUp: return 0x21;
        case Qt::Key_PageDown: return 0x22;
        case Qt::Key_End: return 0x23;
        case Qt::Key_Home: return 0x24;
        case Qt::Key_Left: return 0x25;
        case Qt::Key_Up: return 0x26;
        case Qt::Key_Right: return 0x27;
        case Qt::Key_Down: return 0x28;
        case Qt::Key_Insert: return 0x2D;
        case Qt::Key_Delete: return 0x2E;
        case Qt::Key_Plus: return modifiers.testFlag(Qt::KeypadModifier) ? 0x6B : 0xBB;
        case Qt::Key_Minus: return modifiers.testFlag(Qt::KeypadModifier) ? 0x6D : 0xBD;
        default: return 0;
    }
}

// ---- the windows' side of the tools ------------------------------------------------------------

// Popup menus as Qt menus at the design view's client points; cursors on the
// design view's canvas from the cursor service.
class vcQtViewShell : public vcViewShell {
public:
    // Runs the menu until the user chooses or dismisses it and returns the chosen item's id, or 0
    // for none.
    int TrackPopupMenu(const vcMenuModel& menu, const vcPixel& at) override {
        QWidget* canvas = OpenCanvas();
        // Parented to the canvas: its prompts reach the main window's status bar.
        QMenu qmenu(canvas);
        Fill(qmenu, menu.items);
        QObject::connect(&qmenu, &QMenu::hovered, &qmenu, [canvas](QAction* action) { ShowPrompt(canvas, action->statusTip()); });
        // The tools give the point in the canvas' pixels; the menu opens at a screen point.
        const QPoint local(at.x, at.y);
        // Without an open canvas the point is taken as a screen point as it stands.
        const QAction* chosen = qmenu.exec(canvas ? canvas->mapToGlobal(local) : local);
        // Read while qmenu is alive, since the menu owns the chosen action.
        const int id = chosen ? chosen->data().toInt() : 0;
        // An empty prompt clears the one left by the last item hovered over.
        ShowPrompt(canvas, QString());
        return id;
    }
    void SetCursor(int resourceId) override {
        if (QWidget* canvas = OpenCanvas()) canvas->setCursor(vcCursorForId(resourceId));
    }

private:
    static QWidget* OpenCanvas() {
        // Looked up at each call and not kept, because the shell lives on while views are opened
        // and closed.
        vcQtCadView* view = uiOpenDesignView();
        return view ? view->Canvas() : nullptr;
    }
    // A status-tip event climbs from the canvas to the main window, which shows it.
    static void ShowPrompt(QWidget* canvas, const QString& prompt) {
        if (!canvas) return;
        QStatusTipEvent tip(prompt);
        QCoreApplication::sendEvent(canvas, &tip);
    }
    static void Fill(QMenu& menu, const std::vector<vcMenuItem>& items) {
        for (const vcMenuItem& item : items) {
            // Tested first, so an entry with a submenu never becomes a command, whatever its id. A
            // separator must have both id 0 and no text.
            if (!item.submenu.empty()) {
                QMenu* sub = menu.addMenu(QString::fromStdString(item.text));
                // The entry that opens a submenu is an action too; its prompt goes there to be
                // shown on hovering.
                sub->menuAction()->setStatusTip(QString::fromStdString(item.prompt));
                Fill(*sub, item.submenu);
            } else if (item.id == 0 && item.text.empty()) {
                menu.addSeparator();
            } else {
                QAction* action = menu.addAction(QString::fromStdString(item.text));
                action->setData(item.id);
                action->setStatusTip(QString::fromStdString(item.prompt));
                action->setEnabled(item.enabled);
                // Checkable only when checked, so an unchecked item shows no empty box.
                action->setCheckable(item.checked);
                action->setChecked(item.checked);
            }
        }
    }
};

// ---- registration ------------------------------------------------------------------------------

vcQtCadView* uiOpenDesignView() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    // Null without a document, and also when the document's view is of another kind; the cast of a
    // null pointer gives null again.
    auto* view = doc ? dynamic_cast<vcDesignView*>(doc->GetCadView()) : nullptr;
    return view ? dynamic_cast<vcQtCadView*>(view->GetWindow()) : nullptr;
}

void uiRegisterDesignView() {
    uiSet2dViewFactory([](QWidget* parent) -> QWidget* { return new vcQtCadView(parent); });
    vcRegisterViewTools();
    uiRegisterSelectTools();
    vcRegisterHandleTools();
    vcRegisterMeasureTool();
    vcRegisterViewCommands(uiGetCommandRouter().Routes());
    // Posted commands ask the router for their state, the same one in which the handlers below are
    // registered.
    vcSetPostedCommandEnabledHook([](int command) { return uiGetCommandRouter().Routes().State(command).enabled; });
    vcInstallViewPainting();
    // Static because vcSetViewShell is handed only its address.
    static vcQtViewShell shell;
    vcSetViewShell(&shell);
    apCommandHandler handler;
    handler.run = [](int id) {
        // The document is looked up when the command runs, since registration can come before any
        // is open; without one the command does nothing.
        CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
        if (auto* view = doc ? dynamic_cast<vcDesignView*>(doc->GetCadView()) : nullptr) view->OnCommand(id);
    };
    for (int id : {33047, 32800, 33049, 33050, 33076})
        uiGetCommandRouter().Routes().Register(apCommandLevel::Document, id, handler);
    // Without a machine there is no bed to zoom to.
    apCommandHandler bed = handler;
    // A copy of the common handler, so it runs in the same way and differs only in when it is
    // enabled.
    bed.enabled = [](int) { return GetDefaultMachine() != nullptr; };
    uiGetCommandRouter().Routes().Register(apCommandLevel::Document, 33048, bed);
    auto qtView = [] { return uiOpenDesignView(); };
    apCommandHandler print;
    print.run = [qtView](int) {
        // Does nothing when no design view is open; the same holds for the preview.
        if (vcQtCadView* v = qtView()) v->OnFilePrint();
    };
    uiGetCommandRouter().Routes().Register(apCommandLevel::Document, 57607, print);
    apCommandHandler preview;
    preview.run = [qtView](int) {
        if (vcQtCadView* v = qtView()) v->OnFilePrintPreview();
    };
    uiGetCommandRouter().Routes().Register(apCommandLevel::Document, 57609, preview);
}
