#include "prRawJob.h"

#include "prCupsServer.h"

#include <cstdio>

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A job that cannot be completed is cancelled on a fresh connection: the one that
// failed may sit in the middle of a request.
void CancelJob(prHttp& http, const std::string& printer, int job) {
    http.reset();
    prHttp fresh = prConnect();
    if (fresh) cupsCancelJob2(fresh.get(), printer.c_str(), job, 0);
}

// Whether the server has the queue. Asked directly, since the library's own lookup
// goes on to browse the network for a name the server does not know.
bool HasQueue(http_t* http, const std::string& printer) {
    char uri[HTTP_MAX_URI];
    if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                         "/printers/%s", printer.c_str()) < HTTP_URI_STATUS_OK)
        return false;
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
    // cupsDoRequest frees the request.
    ippDelete(cupsDoRequest(http, request, "/"));
    return cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

}  // namespace

prSpoolStep prSpoolRawFile(const std::string& printer, const std::string& jobName, const std::string& filePath,
                           const char* server) {
    prScopedServer scope(server);
    prHttp http = prConnect();
    if (!http) return prSpoolStep::OpenPrinter;
    if (!HasQueue(http.get(), printer)) return prSpoolStep::OpenPrinter;

    // The file is opened before the job exists, so that a missing file leaves
    // nothing behind on the server.
    File file(std::fopen(filePath.c_str(), "rb"), &std::fclose);
    if (!file) return prSpoolStep::OpenFile;

    const int job = cupsCreateJob(http.get(), printer.c_str(), jobName.c_str(), 0, nullptr);
    if (job <= 0) return prSpoolStep::StartDoc;
    if (cupsStartDocument(http.get(), printer.c_str(), job, jobName.c_str(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
        CancelJob(http, printer, job);
        return prSpoolStep::StartPage;
    }
    char block[prRawBlockSize];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, file.get())) > 0)
        if (cupsWriteRequestData(http.get(), block, n) != HTTP_STATUS_CONTINUE) {
            CancelJob(http, printer, job);
            return prSpoolStep::Write;
        }
    if (std::ferror(file.get())) {
        CancelJob(http, printer, job);
        return prSpoolStep::Write;
    }
    if (cupsFinishDocument(http.get(), printer.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        CancelJob(http, printer, job);
        return prSpoolStep::EndPage;
    }
    return prSpoolStep::Done;
}
