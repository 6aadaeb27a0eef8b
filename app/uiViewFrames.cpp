#include "uiViewFrames.h"

#include "MainFrame.h"
#include "apAppDefaults.h"
#include "apFrameRules.h"
#include "gePoint.h"
#include "q3dGraphicsView.h"
#include "q3dScreenLayout.h"
#include "uiCommand.h"
#include "utTaskPanelDlg.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPainter>
#include <QProxyStyle>
#include <QCloseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QStyleOptionTab>
#include <QTabBar>

#include <GL/gl.h>

namespace {

ui2dViewFactory g2dFactory;
ui3dViewFactory g3dFactory;

// The command that asks the views to fit themselves after a resize.
constexpr int kZoomToMaterialCommand = 32800;

QColor ColourOf(apColour c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The placeholder 3D view: clears with the option store's background and draws
// what the seam asks, in a compatibility context (fixed-function drawing).
class q3dViewWidget : public QOpenGLWidget, public q3dGraphicsView {
public:
    explicit q3dViewWidget(QWidget* parent) : QOpenGLWidget(parent) {
        QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setDepthBufferSize(24);
        setFormat(format);
        ApplyColours();
        q3dSetView(this);
    }
    ~q3dViewWidget() override {
        if (q3dGetView() == this) q3dSetView(nullptr);
    }

    void Redraw(bool) override { update(); }
    void DrawBackground() override {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glBegin(GL_QUADS);
        glColor3ub(static_cast<GLubyte>(bottom_.red()), static_cast<GLubyte>(bottom_.green()),
                   static_cast<GLubyte>(bottom_.blue()));
        glVertex2f(-1, -1);
        glVertex2f(1, -1);
        glColor3ub(static_cast<GLubyte>(top_.red()), static_cast<GLubyte>(top_.green()),
                   static_cast<GLubyte>(top_.blue()));
        glVertex2f(1, 1);
        glVertex2f(-1, 1);
        glEnd();
        glEnable(GL_DEPTH_TEST);
    }
    bool IsReady() const override { return context() != nullptr; }
    void SetDrawColour(std::uint32_t colour) override { glColor3ub(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }
    bool DrawPolyline2D(const std::vector<gePoint2>& points, double z, int count) override {
        const std::size_t n = count <= 0 ? points.size() : std::min(points.size(), static_cast<std::size_t>(count));
        if (n < 2) return true;
        glBegin(GL_LINE_STRIP);
        for (std::size_t i = 0; i < n; ++i) glVertex3d(points[i].x, points[i].y, z);
        glEnd();
        return true;
    }
    int GetViewWidth() const override { return width(); }
    int GetViewHeight() const override { return height(); }

    void ActivateView() override {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            if (QMdiArea* area = frame->mdiArea()) area->setActiveSubWindow(frame);
            frame->showMaximized();
        }
    }
    void SetFrameTitle(const std::string& title) override {
        if (auto* frame = qobject_cast<ChildFrame*>(parentWidget()))
            frame->SetFrameTitle(QString::fromStdString(title));
        else if (auto* other = qobject_cast<QMdiSubWindow*>(parentWidget()))
            other->setWindowTitle(QString::fromStdString(title));
        setWindowTitle(QString::fromStdString(title));
    }
    void ApplyBackgroundSettings() override {
        ApplyColours();
        repaint();
    }
    int OnMouseWheel(int, int delta, int, int) override {
        lastWheelDelta = delta;
        return 0;
    }
    bool IsSoftwareRenderer() const override { return software_; }
    int lastWheelDelta = 0;

protected:
    void initializeGL() override {
        // Mesa's software rasterisers name themselves in the renderer string.
        const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        const QByteArray name = renderer ? QByteArray(renderer).toLower() : QByteArray();
        software_ = name.contains("llvmpipe") || name.contains("softpipe") || name.contains("swrast");
        apSetSoftwareRendering(software_);
    }
    void paintGL() override {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        DrawBackground();
    }

private:
    void ApplyColours() {
        top_ = ColourOf(Get3dViewTopShadedBackgroundColour());
        bottom_ = ColourOf(Get3dViewBottomShadedBackgroundColour());
    }
    QColor top_, bottom_;
    bool software_ = false;
};

// Paints each tab of the view area in its frame's colour.
class uiTabColourStyle : public QProxyStyle {
public:
    explicit uiTabColourStyle(CorvaneMdiClient* client) : client_(client) {}
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        QProxyStyle::drawControl(element, option, painter, widget);
        const auto* bar = qobject_cast<const QTabBar*>(widget);
        if (element != CE_TabBarTabShape || !bar) return;
        const int index = bar->tabAt(option->rect.center());
        const QColor colour = client_->TabColourAt(index);
        if (!colour.isValid()) return;
        // A band along the tab's bottom edge, so the tab's own look stays readable.
        const QRect r = option->rect;
        painter->fillRect(QRect(r.left() + 1, r.bottom() - 3, r.width() - 2, 4), colour);
    }

private:
    CorvaneMdiClient* client_;
};

}  // namespace

// ---- ChildFrame -------------------------------------------------------------------

ChildFrame::ChildFrame(QWidget* view, Kind kind, QWidget* parent) : QMdiSubWindow(parent), kind_(kind) {
    setAttribute(Qt::WA_DeleteOnClose);
    // Large enough to cover the view area before it is maximised into it.
    const MainFrame* main = MainFrame::Get();
    const QRect normal = main ? main->normalGeometry() : QRect();
    const apRect start = apChildFrameInitialRect(main != nullptr, normal.width(), normal.height());
    setGeometry(start.left, start.top, start.right - start.left, start.bottom - start.top);
    tabColour_ = QColor(200, 0, 0);  // the colour value 200 until a view is made
    if (view) {
        setWidget(view);
        if (kind == Kind::Design2d) tabColour_ = QColor(138, 168, 228);
        if (kind == Kind::View3d) tabColour_ = QColor(255, 219, 117);
    }
    maximised_ = isMaximized();
}

QString ChildFrame::TabCaption() const { return title_.left(255); }

void ChildFrame::closeEvent(QCloseEvent* event) {
    if (closeQuery_ && !closeQuery_()) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}

void ChildFrame::SetFrameTitle(const QString& title) {
    title_ = title;
    UpdateFrameTitle(true);
}

void ChildFrame::UpdateFrameTitle(bool addToTitle) {
    if (MainFrame* main = MainFrame::Get()) main->UpdateFrameTitle();
    if (addToTitle) {
        const apDocumentHost& doc = apGetDocumentHost();
        const bool hasDocument = doc.HasCadDoc();
        setWindowTitle(QString::fromStdString(
            apChildFrameText(hasDocument, hasDocument ? doc.GetDocumentTitle() : std::string(), title_.toStdString())));
    }
    if (auto* client = qobject_cast<CorvaneMdiClient*>(mdiArea())) client->RefreshTabCaption(this);
}

bool ChildFrame::event(QEvent* event) {
    if (event->type() != uiCommandEvent::EventType()) return QMdiSubWindow::event(event);
    if (QObject* target = uiCommandTarget()) {
        uiCommandEvent forwarded(static_cast<uiCommandEvent*>(event)->Command());
        QCoreApplication::sendEvent(target, &forwarded);
    }
    return true;
}

void ChildFrame::changeEvent(QEvent* event) {
    QMdiSubWindow::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange) {
        // The view area has just put the window text on the tab; the tab shows the
        // frame's own title instead.
        if (auto* client = qobject_cast<CorvaneMdiClient*>(mdiArea())) client->RefreshTabCaption(this);
        return;
    }
    if (event->type() != QEvent::WindowStateChange) return;
    const bool now = isMaximized();
    if (now && !maximised_) uiPostCommand(this, kZoomToMaterialCommand);
    maximised_ = now;
}

void ChildFrame::focusInEvent(QFocusEvent* event) {
    if (widget())
        widget()->setFocus();
    else
        QMdiSubWindow::focusInEvent(event);
}

// ---- CorvaneMdiClient --------------------------------------------------------------

CorvaneMdiClient::CorvaneMdiClient(QWidget* parent) : QMdiArea(parent) {
    setViewMode(QMdiArea::TabbedView);
    setDocumentMode(true);
    setTabsMovable(false);
    setBackground(QColor(224, 224, 224));
    if (auto* bar = findChild<QTabBar*>()) {
        auto* style = new uiTabColourStyle(this);
        style->setParent(bar);
        bar->setStyle(style);
    }
}

bool CorvaneMdiClient::SetBackgroundImage(int bitmapId) {
    const QPixmap picture = uiLoadPicture(bitmapId);
    if (picture.isNull()) return false;
    backgroundId_ = bitmapId;
    background_ = picture;
    setBackground(QBrush(picture));
    return true;
}

ChildFrame* CorvaneMdiClient::AddViewFrame(QWidget* view, ChildFrame::Kind kind) {
    auto* frame = new ChildFrame(view, kind);
    addSubWindow(frame);
    frame->showMaximized();
    setActiveSubWindow(frame);
    RefreshTabCaption(frame);
    // The tab bar is made with the first frame: give it the colour painting.
    if (auto* bar = findChild<QTabBar*>(); bar && !dynamic_cast<uiTabColourStyle*>(bar->style())) {
        auto* style = new uiTabColourStyle(this);
        style->setParent(bar);
        bar->setStyle(style);
    }
    return frame;
}

ChildFrame* CorvaneMdiClient::FindFrame(ChildFrame::Kind kind) const {
    for (QMdiSubWindow* w : subWindowList())
        if (auto* f = qobject_cast<ChildFrame*>(w); f && f->GetKind() == kind) return f;
    return nullptr;
}

QColor CorvaneMdiClient::TabColourAt(int index) const {
    const QList<QMdiSubWindow*> list = subWindowList(QMdiArea::CreationOrder);
    if (index < 0 || index >= list.size()) return QColor();
    auto* f = qobject_cast<ChildFrame*>(list[index]);
    return f ? f->TabColour() : QColor();
}

QString CorvaneMdiClient::TabTextAt(int index) const {
    const QTabBar* bar = findChild<QTabBar*>();
    if (!bar || index < 0 || index >= bar->count()) return QString();
    return bar->tabText(index);
}

void CorvaneMdiClient::RefreshTabCaption(ChildFrame* frame) {
    QTabBar* bar = findChild<QTabBar*>();
    const QString caption = frame ? frame->TabCaption() : QString();
    if (!bar || caption.isEmpty()) return;
    // The tabs follow the frames' creation order.
    const int index = static_cast<int>(subWindowList(QMdiArea::CreationOrder).indexOf(frame));
    if (index >= 0 && index < bar->count()) bar->setTabText(index, caption);
}

void CorvaneMdiClient::FollowResize(const QSize& oldSize, const QSize& newSize) {
    QMdiSubWindow* active = activeSubWindow();
    const bool shown = !window()->isMinimized();
    const apChildResize action = apChildResizeAction(shown, active != nullptr, active && active->isMaximized(),
                                                     oldSize.width(), oldSize.height(), newSize.width(),
                                                     newSize.height());
    if (action == apChildResize::Nothing) return;
    for (QMdiSubWindow* frame : subWindowList(QMdiArea::CreationOrder)) {
        if (action == apChildResize::PlaceAndPost && !frame->isMaximized() && !frame->isMinimized()) {
            const QRect g = frame->geometry();
            const apRect to = apProportionalRect({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()},
                                                 oldSize.width(), oldSize.height(), newSize.width(),
                                                 newSize.height());
            // Moved and sized only: the stacking order and the active frame stay.
            frame->setGeometry(to.left, to.top, to.right - to.left, to.bottom - to.top);
        }
        uiPostCommand(frame, kZoomToMaterialCommand);
    }
}

void CorvaneMdiClient::FrameResized() {
    const QSize now = viewport()->size();
    const QSize before = windowResizing_ ? sizeBeforeWindowResize_ : now;
    windowResizing_ = false;
    windowSizeSeen_ = window()->size();
    FollowResize(before, now);
}

void CorvaneMdiClient::resizeEvent(QResizeEvent* event) {
    // The frames live in the viewport: its size before this change.
    const QSize margins = event->size() - viewport()->size();
    const QSize viewportBefore = event->oldSize().isValid() ? event->oldSize() - margins : QSize();
    QMdiArea::resizeEvent(event);
    // A resize while the main window has a new size is part of its resize: keep
    // the size from before it for FrameResized.
    if (!windowResizing_ && window()->size() != windowSizeSeen_) {
        windowResizing_ = true;
        sizeBeforeWindowResize_ = viewportBefore;
    }
    viewport()->update();
}

// ---- views ----------------------------------------------------------------------------

void uiSet2dViewFactory(ui2dViewFactory factory) { g2dFactory = std::move(factory); }

QWidget* uiMake2dView(QWidget* parent) {
    if (g2dFactory)
        if (QWidget* view = g2dFactory(parent)) return view;
    return new QWidget(parent);
}

bool uiProbeOpenGL() {
    // The offscreen platform has no usable OpenGL widget (it crashes there even
    // when a bare context can be had), so it never passes.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return false;
    QOpenGLContext context;
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    context.setFormat(format);
    if (!context.create()) return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return false;
    context.doneCurrent();
    return true;
}

void uiSet3dViewFactory(ui3dViewFactory factory) { g3dFactory = std::move(factory); }

QWidget* uiMake3dView(QWidget* parent) {
    if (!uiProbeOpenGL()) return nullptr;
    if (g3dFactory) return g3dFactory(parent);
    return new q3dViewWidget(parent);
}

namespace {

q3dRect ToRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

void QtScreens(std::vector<q3dRect>& monitors, q3dRect& desktop) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) monitors.push_back(ToRect(screen->geometry()));
    if (!screens.isEmpty()) desktop = ToRect(screens.front()->virtualGeometry());
}

}  // namespace

void uiInstallScreenSource() { q3dSetScreenSource(&QtScreens); }

bool uiView3dHost::Has3dView() const { return q3dGetView() != nullptr; }

void uiView3dHost::ApplyBackgroundSettings() {
    if (q3dGraphicsView* view = q3dGetView()) view->ApplyBackgroundSettings();
}

void uiView3dHost::ApplyRotaryWrapMode(int mode) {
    if (q3dGraphicsView* view = q3dGetView()) view->ApplyRotaryWrapMode(mode);
}
