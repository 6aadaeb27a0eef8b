#pragma once
// Keeps a toolbox form's row of buttons (the one with OK or Calculate, id 1, or
// else Cancel or Close, id 2) in sight while the panel that shows the form is
// scrolled: a form taller than its pane had its OK below the fold, and a person
// had to find it by scrolling.
//
//     auto row = std::make_unique<uiFormButtonRow>(*form, *panel);   // after the form is hosted
//
// The row's widgets stay the form's children, where the form and its tests find
// them by id. While the row's own place is out of sight they are moved up to
// the panel's visible bottom over a strip in the colour they are painted on;
// scrolled to the form's end, the row stands at its own place again. A form
// that moves its buttons itself moves the row's place with them. Destroying
// this puts the row back. Where to put it is apButtonRowShift's rule
// (apFrameRules.h). User-interface thread only.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <vector>

class QScrollArea;
class utTaskPanelDlg;

class uiFormButtonRow : public QObject {
    Q_OBJECT
public:
    // Each widget of the row holds its own place (a QPoint in its parent) in this
    // property, and the strip has this object name: a check of the form's layout
    // judges the row where the form put it.
    static constexpr const char* kOwnPlaceProperty = "buttonRowOwnPlace";
    static constexpr const char* kStripName = "buttonRowStrip";

    uiFormButtonRow(utTaskPanelDlg& form, QScrollArea& panel);
    ~uiFormButtonRow() override;
    uiFormButtonRow(const uiFormButtonRow&) = delete;
    uiFormButtonRow& operator=(const uiFormButtonRow&) = delete;

    // Puts the row where it belongs now; the panel's scrolling and resizing call it.
    void Place();
    // The row is away from its own place, over its strip.
    bool IsPinned() const { return shift_ != 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Member {
        QPointer<QWidget> widget;
        QPoint place;  // its own position in the row's parent
    };
    QRect OwnPlace() const;
    void Watch(QObject* object);

    QPointer<QScrollArea> panel_;
    QPointer<QWidget> parent_;  // of the row's widgets
    QPointer<QWidget> strip_;
    std::vector<Member> members_;
    std::vector<QPointer<QObject>> watched_;
    int shift_ = 0;
    bool placing_ = false;
};
