#pragma once
// Building the drawing forms' controls in code: each a direct child of the
// form, named by its numeric id (the tests and the Parts address it so),
// placed at a fixed spot as in a dialog template.
//
//     QLineEdit* radius = uiFormPlace<CCalcEdit>(form, 1453, {20, 134, 70, 20});
//     uiFormLabel(form, 1574, "Radius", {12, 112, 200, 16}, true);
//
// User-interface thread only.
#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QWidget>

#include <functional>
#include <initializer_list>

template <class W>
W* uiFormPlace(QWidget* form, int id, const QRect& rect) {
    auto* w = new W(form);
    if (id >= 0) w->setObjectName(QString::number(id));
    w->setGeometry(rect);
    return w;
}

// The direct child with that id, or null.
template <class W>
W* uiFormChild(const QWidget* form, int id) {
    return form->findChild<W*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

inline QLabel* uiFormLabel(QWidget* form, int id, const QString& text, const QRect& rect, bool bold = false) {
    QLabel* l = uiFormPlace<QLabel>(form, id, rect);
    l->setText(text);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

// A hint of several words: wrapped onto as many lines as its rectangle's width needs.
inline QLabel* uiFormHint(QWidget* form, int id, const QString& text, const QRect& rect) {
    QLabel* l = uiFormLabel(form, id, text, rect);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

// A spin arrow pair whose value always returns to 0: each step is reported once
// (+1 up, -1 down).
inline QSpinBox* uiFormSpin(QWidget* form, int id, const QRect& rect, std::function<void(int)> step) {
    QSpinBox* s = uiFormPlace<QSpinBox>(form, id, rect);
    s->setRange(-1, 1);
    s->setValue(0);
    QObject::connect(s, &QSpinBox::valueChanged, form, [s, step = std::move(step)](int v) {
        if (v == 0) return;
        const QSignalBlocker block(s);
        s->setValue(0);
        step(v);
    });
    return s;
}

inline QRadioButton* uiFormRadio(QWidget* form, int id, const QString& text, const QRect& rect) {
    auto* r = uiFormPlace<QRadioButton>(form, id, rect);
    r->setText(text);
    return r;
}

// Makes the radios a group of their own: sibling radios would otherwise all
// exclude each other, so that choosing in one set cleared the choice of another.
inline void uiFormRadioGroup(QWidget* form, std::initializer_list<int> ids) {
    auto* group = new QButtonGroup(form);
    for (int id : ids) group->addButton(uiFormChild<QRadioButton>(form, id));
}

inline void uiFormRadioPair(QWidget* form, int first, int second) { uiFormRadioGroup(form, {first, second}); }

// Enables or disables the direct child with that id, when there is one.
inline void uiFormEnable(QWidget* form, int id, bool on) {
    if (QWidget* w = uiFormChild<QWidget>(form, id)) w->setEnabled(on);
}
