#pragma once
// Building the drawing forms' controls in code: each a direct child of the
// form, named by its numeric id (the tests and the Parts address it so),
// placed at a fixed spot as in a dialog template.
//
//     QLineEdit* radius = uiFormPlace<CCalcEdit>(form, 1453, {20, 134, 70, 20});
//     uiFormLabel(form, 1574, "Radius", {12, 112, 200, 16}, true);
//
// User-interface thread only.
#include <QLabel>
#include <QWidget>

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
