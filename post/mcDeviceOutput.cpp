#include "mcDeviceOutput.h"

bool mcSendFileToPrinter(const std::string&, const std::string&, const std::string&, const std::string&,
                         const char*) {
    return false;
}
bool mcOutputToPrinterDevice(const std::string&, const std::string&, const std::string&, const mcWriteOutput&,
                             const char*) {
    return false;
}
