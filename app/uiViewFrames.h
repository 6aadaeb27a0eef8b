#pragma once
// The tabbed view area of the main window and the frames of its views.
//
// Each view (the 2D design view, the 3D view) sits maximised in a ChildFrame, one
// tab per frame, the tab painted in the frame's colour. The 2D view comes from a
// factory that the design view fills; until then a plain widget stands in. The
// 3D view is an OpenGL widget made only when an OpenGL context can be had (a
// probe first), since the widget cannot live without one.
//
//     ChildFrame* frame = mdi->AddViewFrame(uiMake2dView(mdi), ChildFrame::Kind::Design2d);
//
// User-interface thread only.
#include "apDocumentHost.h"

#include <QColor>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>

#include <functional>

class ChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    enum class Kind { None, Design2d, View3d };
    // The frame takes the view (null: none yet).
    explicit ChildFrame(QWidget* view, Kind kind, QWidget* parent = nullptr);

    Kind GetKind() const { return kind_; }
    // (138, 168, 228) for the 2D view, (255, 219, 117) for the 3D view, the colour
    // value 200 until a view is made.
    QColor TabColour() const { return tabColour_; }
    // The frame's own title as the tab shows it: at most 255 characters; empty:
    // none (the tab keeps the window text).
    QString TabCaption() const;
    bool IsMaximisedFlag() const { return maximised_; }

    // The frame's own title ("3D View"); the window text is made from it and the
    // open document's title by UpdateFrameTitle.
    QString FrameTitle() const { return title_; }
    void SetFrameTitle(const QString& title);
    // Updates the main window's title first; then, when `addToTitle`, the window
    // text becomes "<document> - <frame title>", the document's title alone when
    // the frame title is empty, or the frame title alone without a document.
    void UpdateFrameTitle(bool addToTitle);
    // Asked when the user closes the frame: false keeps it (a design frame
    // closes through the document's close command instead). None: it closes.
    void SetCloseQuery(bool (*query)()) { closeQuery_ = query; }

protected:
    // Commands posted to the frame (32800 after a resize) go on to the command target.
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Kind kind_;
    bool (*closeQuery_)() = nullptr;
    QColor tabColour_;
    bool maximised_ = false;
    QString title_;
};

class CorvaneMdiClient : public QMdiArea {
    Q_OBJECT
public:
    explicit CorvaneMdiClient(QWidget* parent = nullptr);

    // The picture drawn on the empty area (data/images/<id>.png); false when it
    // does not load. The main window gives 224.
    bool SetBackgroundImage(int bitmapId);
    int BackgroundImageId() const { return backgroundId_; }
    // Adds a maximised frame holding the view and activates it.
    ChildFrame* AddViewFrame(QWidget* view, ChildFrame::Kind kind);
    // The frame of the first view of that kind, or null.
    ChildFrame* FindFrame(ChildFrame::Kind kind) const;
    // The colour painted on tab `index` (the frame's colour).
    QColor TabColourAt(int index) const;
    // The text on tab `index` (-1 when there is no such tab).
    QString TabTextAt(int index) const;
    // Puts the frame's tab caption on its tab; an empty caption leaves the window text there.
    void RefreshTabCaption(ChildFrame* frame);
    // The main window calls it after it was resized (its layout has resized the
    // area by then): the frames follow the area's change over that resize. With
    // the active frame maximised each frame is asked to fit its view (32800 posted
    // to it); otherwise each frame is first placed in proportion to the new size.
    // Resizes of the area alone (a toolbox shown or hidden) move nothing.
    void FrameResized();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FollowResize(const QSize& oldSize, const QSize& newSize);

    int backgroundId_ = -1;
    QPixmap background_;
    QSize windowSizeSeen_;        // the main window's size at its last resize
    QSize sizeBeforeWindowResize_;  // the viewport's size before the current one
    bool windowResizing_ = false;
};

// The 2D view factory (the design view fills it); null: a plain widget.
using ui2dViewFactory = std::function<QWidget*(QWidget* parent)>;
void uiSet2dViewFactory(ui2dViewFactory factory);
QWidget* uiMake2dView(QWidget* parent);

// True when an OpenGL context can be made and made current here.
bool uiProbeOpenGL();
// The 3D view widget (an OpenGL widget implementing q3dGraphicsView), or null when
// the probe fails. It registers itself as the process's 3D view. The 3D view
// library fills the factory; until then a plain clearing widget stands in.
QWidget* uiMake3dView(QWidget* parent);
using ui3dViewFactory = std::function<QWidget*(QWidget* parent)>;
void uiSet3dViewFactory(ui3dViewFactory factory);

// Hands the toolkit's screens to the monitor layout (q3dScreenLayout.h): each
// screen's geometry in order, and the virtual desktop as the further rectangle.
void uiInstallScreenSource();

// The 3D view seam of the option store (apDocumentHost.h) answered by the
// process's 3D view; install it at start-up.
class uiView3dHost : public ap3dViewHost {
public:
    bool Has3dView() const override;
    void ApplyBackgroundSettings() override;
    void ApplyRotaryWrapMode(int mode) override;
};
