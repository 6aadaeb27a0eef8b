#pragma once
// Output to a printer device: the machine file spooled raw to a printer queue
// whose driver talks to the machine.
//
//     auto write = [&](const std::string& path) { return OutputToFile(path, entry, visibleOnly, record); };
//     ok = mcOutputToPrinterDevice(firstToolpathName, deviceName, driverName, write);
//
// mcOutputToPrinterDevice writes through `write` into a private temporary file
// ("TPS..."), spools it with mcSendFileToPrinter and shows message 286 when sending
// fails; the temporary is removed in every case. The result is the sending result
// (false, without 286, when writing failed).
#include "mcProgramHandOver.h"

#include <string>

// Each failing step shows its text in the message box and answers false:
// 287 (the printer cannot be opened), "StartDocPrinter - failed",
// "StartPagePrinter - failed", "Failed to open temporary spool file",
// "WritePrinter failed!", "EndPagePrinter - failed". False without a message when
// any of the four texts is empty. `server` as for prListLocalPrinters (tests).
bool mcSendFileToPrinter(const std::string& jobName, const std::string& file, const std::string& printer,
                         const std::string& driver, const char* server = nullptr);

bool mcOutputToPrinterDevice(const std::string& jobName, const std::string& printer, const std::string& driver,
                             const mcWriteOutput& write, const char* server = nullptr);
