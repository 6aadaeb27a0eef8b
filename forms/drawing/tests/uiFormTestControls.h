#pragma once
// Reaching a form's controls by id (their object names) in the drawing forms'
// widget tests, and typing into a field as a user would.
#include <gtest/gtest.h>

#include <algorithm>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QString>
#include <QTest>
#include <QWidget>

#include "utTaskPanelDlg.h"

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

// A panel picture drawn as a label: it holds the art set's picture at its own
// size and is lit (enabled) exactly when `lit`.
inline void ExpectPicture(QWidget& form, int id, bool lit) {
    const QLabel* l = Control<QLabel>(form, id);
    if (!l) return;
    const QPixmap shown = l->pixmap();
    ASSERT_FALSE(shown.isNull()) << id;
    EXPECT_EQ(shown.toImage(), uiLoadPicture(id, shown.width()).toImage()) << id;
    EXPECT_EQ(l->isEnabled(), lit) << id;
}

// A panel picture the form draws itself (uiMarkPicture): the art set's picture
// filling its square, shown exactly when `shown`.
inline void ExpectPanelImage(const utTaskPanelDlg& form, int id, bool shown) {
    const utTaskPanelDlg::Image* image = form.FindImage(id);
    ASSERT_NE(image, nullptr) << id;
    ASSERT_FALSE(image->picture.isNull()) << id;
    const int side = std::min(image->rect.width(), image->rect.height());
    EXPECT_EQ(image->picture.toImage(), uiLoadPicture(id, side).toImage()) << id;
    EXPECT_EQ(image->visible, shown) << id;
}

}  // namespace uiFormTestControls
