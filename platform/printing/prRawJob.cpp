#include "prRawJob.h"

prSpoolStep prSpoolRawFile(const std::string&, const std::string&, const std::string&, const char*) {
    return prSpoolStep::OpenPrinter;
}
