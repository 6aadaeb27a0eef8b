// A form's row of buttons kept in sight in a pane shorter than the form: at the
// pane's bottom while the form's end is out of sight, at its own place when
// scrolled there, following the form's own relayout, and put back when the
// toolbox lets the form go.
#include "uiFormButtonRow.h"
#include "utTaskPanelDlg.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <memory>

namespace unity_uiFormButtonRowTest {

namespace {

class FormButtonRowTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = new utTaskPanelDlg;
        form->setFixedSize(236, 500);
        ok = new utTaskPanelButton(QStringLiteral("OK"), form);
        ok->setObjectName(QStringLiteral("1"));
        ok->setGeometry(12, 460, 100, 26);
        cancel = new utTaskPanelButton(QStringLiteral("Cancel"), form);
        cancel->setObjectName(QStringLiteral("2"));
        cancel->setGeometry(124, 460, 100, 26);
        field = new QLineEdit(form);
        field->setGeometry(12, 430, 100, 20);
        area.setWidget(form);
        area.resize(260, 200);
        area.show();
        QApplication::processEvents();
        row = std::make_unique<uiFormButtonRow>(*form, area);
        row->Place();
    }
    // The button's top in the pane's visible part.
    int InPane(QWidget* w) const { return w->mapTo(area.viewport(), QPoint(0, 0)).y(); }
    void ScrollTo(int value) {
        area.verticalScrollBar()->setValue(value);
        QApplication::processEvents();
    }

    QScrollArea area;
    utTaskPanelDlg* form = nullptr;
    QPushButton *ok = nullptr, *cancel = nullptr;
    QLineEdit* field = nullptr;
    std::unique_ptr<uiFormButtonRow> row;
};

}  // namespace

TEST_F(FormButtonRowTest, TheRowStaysInSightAndFollowsTheFormsOwnLayout) {
    const int bottom = area.viewport()->height();
    ASSERT_LT(bottom, 460) << "the pane is shorter than the form";
    EXPECT_TRUE(row->IsPinned());
    for (QPushButton* b : {ok, cancel}) {
        EXPECT_GE(InPane(b), 0);
        EXPECT_LE(InPane(b) + b->height(), bottom);
    }
    EXPECT_EQ(InPane(ok), InPane(cancel));
    EXPECT_EQ(field->pos(), QPoint(12, 430)) << "only the row moves";

    // Scrolled to the form's end, the row stands where the form put it.
    ScrollTo(area.verticalScrollBar()->maximum());
    EXPECT_FALSE(row->IsPinned());
    EXPECT_EQ(ok->pos(), QPoint(12, 460));
    EXPECT_TRUE(form->findChild<QWidget*>(QString::fromLatin1(uiFormButtonRow::kStripName))->isHidden());

    // The form moves its buttons itself: that is the row's place from now on.
    ScrollTo(0);
    ok->move(12, 400);
    cancel->move(124, 400);
    EXPECT_EQ(ok->property(uiFormButtonRow::kOwnPlaceProperty).toPoint(), QPoint(12, 400));
    EXPECT_LE(InPane(ok) + ok->height(), bottom);
    ScrollTo(area.verticalScrollBar()->maximum());
    EXPECT_EQ(ok->pos(), QPoint(12, 400));

    // A row whose buttons are all hidden needs no strip.
    ScrollTo(0);
    ok->hide();
    cancel->hide();
    ScrollTo(0);
    EXPECT_FALSE(row->IsPinned());
    ok->show();
    cancel->show();
    ScrollTo(0);  // the focus that left the hidden buttons scrolled the pane
    EXPECT_TRUE(row->IsPinned());

    // Let go, the row is back at its place and the strip is gone.
    ScrollTo(0);
    row.reset();
    EXPECT_EQ(ok->pos(), QPoint(12, 400));
    EXPECT_EQ(cancel->pos(), QPoint(124, 400));
    EXPECT_EQ(form->findChild<QWidget*>(QString::fromLatin1(uiFormButtonRow::kStripName)), nullptr);
    EXPECT_FALSE(ok->property(uiFormButtonRow::kOwnPlaceProperty).isValid());
}

}  // namespace unity_uiFormButtonRowTest
