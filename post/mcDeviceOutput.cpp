/*
 * Has the caller write the machine file into a temporary folder, spools that file raw to a printer
 * queue, and turns the step at which spooling stopped into a message box.
 */
#include "mcDeviceOutput.h"

#include "prRawJob.h"
#include "psTempFolder.h"
#include "utMessageBox.h"

namespace {

constexpr unsigned kCannotOpenPrinter = 287;
constexpr unsigned kSendingFailed = 286;

// Done and OpenPrinter get null from the default, so the caller must handle both before asking for
// a text; a new step needs its own case here.
const char* StepText(prSpoolStep step) {
    switch (step) {
    case prSpoolStep::StartDoc: return "StartDocPrinter - failed";
    case prSpoolStep::StartPage: return "StartPagePrinter - failed";
    case prSpoolStep::OpenFile: return "Failed to open temporary spool file";
    case prSpoolStep::Write: return "WritePrinter failed!";
    case prSpoolStep::EndPage: return "EndPagePrinter - failed";
    default: return nullptr;
    }
}

}  // namespace

bool mcSendFileToPrinter(const std::string& jobName, const std::string& file, const std::string& printer,
                         const std::string& driver, const char* server) {
    // The driver name is only tested for being empty; the spooling call does not receive it.
    if (jobName.empty() || file.empty() || printer.empty() || driver.empty()) return false;
    const prSpoolStep step = prSpoolRawFile(printer, jobName, file, server);
    if (step == prSpoolStep::Done) return true;
    if (step == prSpoolStep::OpenPrinter)
        ShowMessageBoxId(kCannotOpenPrinter);
    else
        ShowMessageBox(StepText(step));
    return false;
}

bool mcOutputToPrinterDevice(const std::string& jobName, const std::string& printer, const std::string& driver,
                             const mcWriteOutput& write, const char* server) {
    // A private folder: nobody can swap the file between writing and spooling, and
    // it goes whatever happens.
    psTempFolder temp("tapercut-device");
    std::string path;
    if (!temp.MakeFile("TPS", ".tmp", path)) {
        ShowMessageBox("Failed to create a temporary file for the output to the device");
        return false;
    }
    if (!write(path)) return false;
    const bool sent = mcSendFileToPrinter(jobName, path, printer, driver, server);
    // This box follows the one for the failed step: a printer that cannot be opened shows 287,
    // then 286. An empty printer name shows 286 alone.
    if (!sent) ShowMessageBoxId(kSendingFailed);
    return sent;
}
