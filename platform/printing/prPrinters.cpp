/*
 * Asks a CUPS server for its queues and turns the flat attribute list of the reply into prPrinter
 * records. The scoped server is set before connecting, because prConnect reads the current server.
 * One loop then collects attributes into a pending record, which is stored or dropped whenever its
 * group ends. Failures to connect or get a good answer give an empty list.
 */
#include "prPrinters.h"

#include <cups/cups.h>

#include <memory>

#include "prCupsServer.h"

namespace {

// The first value only; a null from ippGetString becomes an empty string, since std::string cannot
// be built from null.
std::string Text(ipp_attribute_t* attr) {
    const char* s = ippGetString(attr, 0, nullptr);
    return s ? std::string(s) : std::string();
}

}  // namespace

std::vector<prPrinter> prListLocalPrinters(const char* server) {
    std::vector<prPrinter> printers;
    try {
        prScopedServer scope(server);
        prHttp http = prConnect();
        if (!http) return printers;

        ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
        static const char* const wanted[] = {"printer-name", "printer-make-and-model", "printer-type"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(sizeof wanted / sizeof wanted[0]), nullptr, wanted);
        // cupsDoRequest frees the request.
        std::unique_ptr<ipp_t, decltype(&ippDelete)> response(cupsDoRequest(http.get(), request, "/"),
                                                              &ippDelete);
        // Success codes run up to this one, so anything greater is a refusal.
        if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) return printers;

        // The answer holds one group of printer attributes per queue; an attribute
        // without a name separates two groups.
        prPrinter p;
        int type = 0;
        bool inGroup = false;
        // Ends the current group: stores it if it has a name and is no class, then resets
        // everything so that a queue without a driver does not inherit the previous one's.
        // Harmless when no group is open, as for the leading operation attributes.
        auto finish = [&] {
            if (inGroup && !p.name.empty() && !(type & CUPS_PRINTER_CLASS)) printers.push_back(p);
            p = prPrinter();
            type = 0;
            inGroup = false;
        };
        for (ipp_attribute_t* attr = ippFirstAttribute(response.get()); attr;
             attr = ippNextAttribute(response.get())) {
            const char* name = ippGetName(attr);
            if (!name || ippGetGroupTag(attr) != IPP_TAG_PRINTER) {
                finish();
                continue;
            }
            inGroup = true;
            const std::string n = name;
            if (n == "printer-name" && (ippGetValueTag(attr) == IPP_TAG_NAME || ippGetValueTag(attr) == IPP_TAG_NAMELANG))
                p.name = Text(attr);
            else if (n == "printer-make-and-model" &&
                     (ippGetValueTag(attr) == IPP_TAG_TEXT || ippGetValueTag(attr) == IPP_TAG_TEXTLANG))
                p.driver = Text(attr);
            else if (n == "printer-type" && ippGetValueTag(attr) == IPP_TAG_ENUM)
                type = ippGetInteger(attr, 0);
        }
        // No separator follows the last group, so it is stored here.
        finish();
    } catch (...) {
        // Out of memory while copying names: a list that cannot be made is no list.
        printers.clear();
    }
    return printers;
}
