// The printer map, fitting sizes and the bit mask.
#include "utPrinterList.h"

#include <gtest/gtest.h>

namespace unity_utPrinterListTest {

TEST(PrinterListTest, LooksUpPrintersExactly) {
    EXPECT_NO_THROW(utPrinterList());  // whatever the machine has, even no print system
    utPrinterList list({{"Shop Plotter", "HPGL Driver"}, {"Office", "PCL 6"}});
    EXPECT_TRUE(list.HasPrinter("Shop Plotter"));
    EXPECT_FALSE(list.HasPrinter("shop plotter"));
    EXPECT_FALSE(list.HasPrinter("Shop Plotter "));
    std::string name = "unchanged";
    EXPECT_FALSE(list.HasPrinter("pcl 6", name));
    EXPECT_EQ(name, "unchanged");
    EXPECT_TRUE(list.HasPrinter("PCL 6", name));
    EXPECT_EQ(name, "Office");
    list.SetDriver("Office", "PostScript");
    list.SetDriver("Label", "ZPL");
    EXPECT_EQ(list.printers.at("Office"), "PostScript");
    EXPECT_TRUE(list.HasPrinter("Label"));
}

TEST(PrinterListTest, FitSizeIntoBox) {
    struct Case {
        utSize box, source, expected;
    } cases[] = {
        {{100, 100}, {200, 100}, {100, 50}},
        {{100, 100}, {100, 200}, {50, 100}},
        {{100, 100}, {0, 100}, {0, 0}},
        {{100, 0}, {10, 10}, {0, 0}},
        {{-5, 100}, {10, 10}, {0, 0}},
        {{640, 480}, {300, 300}, {480, 480}},
        {{100, 100}, {3, 7}, {42, 100}},  // 3/7 x 100 = 42.86, truncated
        {{100, 100}, {7, 3}, {100, 42}},
    };
    for (const Case& c : cases) {
        const utSize r = FitSizeIntoBox(c.box, c.source);
        EXPECT_EQ(r, c.expected) << c.box.cx << "x" << c.box.cy << " <- " << c.source.cx << "x" << c.source.cy
                                 << " gave " << r.cx << "x" << r.cy;
    }
}

TEST(PrinterListTest, BitMaskTest) {
    utBitMask m;
    m.columns = 12;
    m.rows = 2;
    m.bytesPerRow = 2;
    m.bits = {0x00, 0x80, 0x01, 0x10};
    EXPECT_TRUE(m.Test(8, 0));  // the most significant bit of the row's second byte
    EXPECT_FALSE(m.Test(9, 0));
    EXPECT_FALSE(m.Test(0, 0));
    EXPECT_TRUE(m.Test(7, 1));
    EXPECT_TRUE(m.Test(11, 1));
    // Outside the mask, or beyond the bytes it holds: false, never a read.
    EXPECT_FALSE(m.Test(12, 0));
    EXPECT_FALSE(m.Test(-1, 0));
    EXPECT_FALSE(m.Test(0, 2));
    m.bits.resize(3);
    EXPECT_FALSE(m.Test(11, 1));
}

}  // namespace unity_utPrinterListTest
