#pragma once
// The printers of this machine, as the print system knows them.
//
// Machine files can be sent straight to a printer device; the program picks the
// device by the name of its driver. Printers are the print queues of the CUPS
// server (classes, which have no driver, are left out); the driver name is the
// queue's make-and-model text.
//
// No print system is not an error: without a CUPS server, or when it does not
// answer in time, the list is simply empty.
#include <string>
#include <vector>

struct prPrinter {
    std::string name;    // queue name, as the user picks it
    std::string driver;  // make and model; empty when the server gives none
};

// The printers of the server `server` ("host", "host:port" or the path of a local
// socket); null means the user's own server (CUPS_SERVER, client.conf, the local
// scheduler). Never throws.
std::vector<prPrinter> prListLocalPrinters(const char* server = nullptr);
