#pragma once
// The splitter of the toolpath pane: the toolpath list above the toolpath toolbox.
//
//     splitter->CreatePanes(list, toolbox, "Toolpaths");
//     splitter->HideTopPane();   // a form that fills the pane is shown
//     splitter->ShowTopPane();   // and removed again
//
// The bar cannot be dragged closer than 175 pixels to the top or the bottom, and
// is drawn as a two-coloured frame in the information painter's colours.
// User-interface thread only.
#include <QPointer>
#include <QSplitter>

class uiCorvaneSplitterWnd : public QSplitter {
    Q_OBJECT
public:
    explicit uiCorvaneSplitterWnd(QWidget* parent = nullptr);

    // False unless both windows exist; they become the two rows.
    bool CreatePanes(QWidget* top, QWidget* bottom, const QString& caption);
    void HideTopPane();
    void ShowTopPane();
    bool IsTopHidden() const { return topHidden_; }
    QWidget* TopPane() const { return top_; }
    QWidget* BottomPane() const { return bottom_; }
    // Moves the bar as a drag to `y` (client pixels) would, within the limit.
    void DragBarTo(int y);

protected:
    QSplitterHandle* createHandle() override;

private:
    friend class uiCorvaneSplitterHandle;
    QPointer<QWidget> top_;
    QPointer<QWidget> bottom_;
    bool topHidden_ = false;
};
