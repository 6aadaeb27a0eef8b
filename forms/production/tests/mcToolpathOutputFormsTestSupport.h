#pragma once
// Shared by the production forms' tests: a control of a form by its id.
#include <gtest/gtest.h>

#include <QString>
#include <QWidget>

template <class W>
W* Control(QWidget& form, int id) {
    W* w = form.findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}
