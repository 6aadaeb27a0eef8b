// The plate production dialog offscreen, by control id: what "Check the Layout"
// (1361) shows.
#include "uiPlateProductionDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "../../../design/tests/vcDesignTestSupport.h"
#include "../../../document/tests/dcDocumentTestSupport.h"
#include "CorvaneCadDoc.h"
#include "mcMaterialBlock.h"
#include "rsStringTable.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcSelectionList.h"
#include "vdContour.h"

namespace unity_uiPlateProductionDialogTest {

namespace {

class PlateDialogTest : public dcTest::DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        doc = std::make_unique<CorvaneCadDoc>();
        doc->OnNewDocument();
        ASSERT_TRUE(GetAppMaterialBlock().Setup(true, 600, 400, 10, 0, {0, 0}, 0));
        auto* rect = new vcCadContour(vcTest::Square(20, 30, 50));
        doc->GetCadLayerManager().GetActiveLayer()->AddObject(rect, true);
        doc->GetSelection()->Add(rect, true, false);
    }
    void TearDown() override {
        doc.reset();
        DocumentTest::TearDown();
    }
    template <class W>
    static W* Control(QWidget& d, int id) { return d.findChild<W*>(QString::number(id)); }
    std::unique_ptr<CorvaneCadDoc> doc;
};

// "Check the Layout" on a good layout showed nothing a person could see: the
// counts were up to date already. It now says what the sheet takes, a layout
// that does not fit still gives its fault, and counts typed by hand that the
// sheet cannot hold are told apart from the ones it can.
TEST_F(PlateDialogTest, CheckTheLayoutAlwaysSaysItsResult) {
    uiPlateProductionDialog d(*doc, nullptr);
    d.show();
    QApplication::processEvents();
    auto type = [&](int id, const char* text) {
        QLineEdit* edit = Control<QLineEdit>(d, id);
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    };
    auto check = [&] {
        appShell.ClearRecords();
        QTest::mouseClick(Control<QPushButton>(d, 1361), Qt::LeftButton);
        return appShell.MessageTexts();
    };
    ASSERT_TRUE(d.Model().autoCalculate);
    type(1020, "600"), type(1015, "400"), type(1369, "50"), type(1370, "50"), type(1006, "0");
    EXPECT_EQ(check(), std::vector<std::string>{rsFormatString(4692, 12, 8)});
    type(1369, "1000");
    EXPECT_EQ(check(), std::vector<std::string>{rsGetString(443)});
    type(1369, "100");
    QTest::mouseClick(Control<QWidget>(d, 1396), Qt::LeftButton);  // counts by hand
    ASSERT_FALSE(d.Model().autoCalculate);
    type(1012, "7"), type(1013, "2");
    EXPECT_EQ(check(), std::vector<std::string>{rsFormatString(4693, 7, 2, 6, 8)});
    type(1012, "6");
    EXPECT_EQ(check(), std::vector<std::string>{rsFormatString(4692, 6, 2)});
}

}  // namespace

}  // namespace unity_uiPlateProductionDialogTest
