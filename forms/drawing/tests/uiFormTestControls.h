#pragma once
// Reaching a form's controls by id (their object names) in the drawing forms'
// widget tests, and typing into a field as a user would.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWidget>

namespace uiFormTestControls {

// The control with that id; a test failure when there is none.
template <class W>
W* Control(QWidget& form, int id) {
    W* w = form.findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// Replaces the field's text by typing `text`.
inline void Type(QWidget& form, int id, const QString& text) {
    QLineEdit* e = Control<QLineEdit>(form, id);
    e->selectAll();
    QTest::keyClicks(e, text);
}

}  // namespace uiFormTestControls
