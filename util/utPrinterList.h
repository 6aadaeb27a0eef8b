#pragma once
// Small shared helpers: the local printers that machine files can be sent to,
// fitting one size into another with its aspect ratio kept, and the bit test of
// a one-bit-per-cell mask.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The printers of this machine, from printer name to driver name. Built from
// the print system when constructed; empty when the system has none or lists
// none (never an error).
class utPrinterList {
public:
    utPrinterList();
    // From a given list instead of the print system's.
    explicit utPrinterList(const std::map<std::string, std::string>& printerToDriver);
    virtual ~utPrinterList();

    // A printer of exactly that name (case-sensitive).
    bool HasPrinter(const std::string& name) const;
    // The first printer, in name order, whose driver name is exactly `driverName`;
    // false, with `printerName` untouched, when none is.
    bool HasPrinter(const std::string& driverName, std::string& printerName) const;
    // Sets (or adds) the printer's driver.
    void SetDriver(const std::string& printerName, const std::string& driverName);

    std::map<std::string, std::string> printers;
};

struct utSize {
    int cx = 0;
    int cy = 0;
    bool operator==(const utSize&) const = default;
};

// The largest size of the source's aspect ratio that fits the box: (W, trunc(W / a))
// when the box's width is the tighter limit, else (trunc(a H), H), a = w / h.
// (0, 0) when any of the four sizes is 0 or negative.
utSize FitSizeIntoBox(utSize box, utSize source);

// A mask of one bit per cell; rows follow one another, `bytesPerRow` bytes each,
// and within a byte the leftmost cell is the most significant bit.
struct utBitMask {
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::int32_t bytesPerRow = 0;
    std::vector<std::uint8_t> bits;

    // The cell's bit; false for a cell outside the mask or beyond the bits held.
    bool Test(std::int32_t column, std::int32_t row) const;
};
