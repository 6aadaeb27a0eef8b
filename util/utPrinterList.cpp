/*
 * Keeps a map from printer name to driver name that can be searched from either side, and adds two
 * independent helpers for scaling a size into a box and testing a mask bit. Lookups read only the
 * map, so changes made through SetDriver count at once.
 */
#include "utPrinterList.h"

#include "prPrinters.h"

utPrinterList::utPrinterList() {
    for (const prPrinter& p : prListLocalPrinters()) printers[p.name] = p.driver;
}

utPrinterList::utPrinterList(const std::map<std::string, std::string>& printerToDriver)
    : printers(printerToDriver) {}

utPrinterList::~utPrinterList() { printers.clear(); }

bool utPrinterList::HasPrinter(const std::string& name) const { return printers.count(name) != 0; }

bool utPrinterList::HasPrinter(const std::string& driverName, std::string& printerName) const {
    for (const auto& [printer, driver] : printers) {
        if (driver == driverName) {
            printerName = printer;
            return true;
        }
    }
    return false;
}

void utPrinterList::SetDriver(const std::string& printerName, const std::string& driverName) {
    printers[printerName] = driverName;
}

// A 200 by 50 source in a 100 by 100 box has a = 4; 0.5 is below 2, so the width limits and the
// result is 100 by 25. A very flat source can truncate to height 0.
utSize FitSizeIntoBox(utSize box, utSize source) {
    if (box.cx <= 0 || box.cy <= 0 || source.cx <= 0 || source.cy <= 0) return {};
    const double a = static_cast<double>(source.cx) / source.cy;
    if (static_cast<double>(box.cx) / source.cx < static_cast<double>(box.cy) / source.cy)
        return {box.cx, static_cast<int>(box.cx / a)};
    return {static_cast<int>(a * box.cy), box.cy};
}

bool utBitMask::Test(std::int32_t column, std::int32_t row) const {
    if (column < 0 || row < 0 || column >= columns || row >= rows || bytesPerRow <= 0) return false;
    // Widened before multiplying, as the product could overflow int32. Column 10 of row 2 at 4
    // bytes per row is byte 9, shifted right by 5.
    const std::size_t byte = static_cast<std::size_t>(row) * static_cast<std::size_t>(bytesPerRow) +
                             static_cast<std::size_t>(column / 8);
    if (byte >= bits.size()) return false;
    return (bits[byte] >> (7 - column % 8)) & 1;
}
