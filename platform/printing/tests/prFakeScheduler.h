/*
 * Plays the server side of IPP over HTTP on a thread of its own, so that client code can be run
 * against known answers. Serve accepts a connection and calls Answer until it ends; Answer reads a
 * request, parses it, records it and sends a reply whose attributes come from Body. Bytes read but
 * not yet used wait in one buffer shared by the reading steps. The records are behind a mutex, so
 * a test may look at them while the thread runs.
 */
#pragma once
// A small IPP peer on a loopback port that answers what the printing layer asks
// of a CUPS scheduler: the printer list, a queue's attributes, Create-Job,
// Send-Document (chunked or sized bodies) and Cancel-Job. It keeps the
// connection open between requests, as the scheduler does, and records each
// operation and the bytes of each document it received.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace prtest {

// High byte first, as IPP wants its numbers: 0x4002 becomes 40 02.
inline void Put16(std::string& s, unsigned v) {
    s += static_cast<char>((v >> 8) & 0xFF);
    s += static_cast<char>(v & 0xFF);
}
// Appends tag, name length, name, value length and value. With "job-id" and Int32(42) that is 21,
// 00 06, the name, 00 04, 00 00 00 2A. Both lengths are 16 bits, so neither string may exceed
// 65535 bytes.
inline void Attr(std::string& s, unsigned tag, const std::string& name, const std::string& value) {
    s += static_cast<char>(tag);
    Put16(s, static_cast<unsigned>(name.size()));
    s += name;
    Put16(s, static_cast<unsigned>(value.size()));
    s += value;
}
inline std::string Int32(std::uint32_t v) {
    std::string s;
    Put16(s, v >> 16);
    Put16(s, v & 0xFFFF);
    return s;
}

// IPP operation ids as they stand in bytes 2 and 3 of a request. Those without a case in Body are
// answered with a status and no further attributes.
enum : int {
    kPrintJob = 0x0002, kCreateJob = 0x0005, kSendDocument = 0x0006, kCancelJob = 0x0008,
    kGetPrinterAttributes = 0x000B, kCupsGetDefault = 0x4001, kCupsGetPrinters = 0x4002,
};

// Set queue and refuse before the first request: the server thread reads them, and refuse is read
// partly outside the lock. Clients must close their connections before the object is destroyed,
// because the destructor waits for a thread that may be blocked reading from one.
class FakeScheduler {
public:
    // The one printer queue the scheduler knows for job requests.
    std::string queue = "Shop_Plotter";
    // Operations answered with client-error-not-possible.
    std::set<int> refuse;

    // The port is left at 0 so that the system picks a free one, which getsockname then reports.
    // Listening starts before the thread does, so a client may connect as soon as the constructor
    // returns. If a step fails, no thread is started and Port() stays 0.
    FakeScheduler() {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listen_, 8) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeScheduler() {
        // Set before the socket is shut down, so that Serve sees it once accept or the current
        // connection ends.
        stopping_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        // The thread uses the members, so it must end before they are destroyed; it is not
        // joinable when the constructor gave up early.
        if (thread_.joinable()) thread_.join();
    }
    int Port() const { return port_; }
    std::string Server() const { return "127.0.0.1:" + std::to_string(port_); }

    // Returns a copy taken under the lock, in order of arrival and including refused operations.
    std::vector<int> Operations() const {
        std::lock_guard lock(mutex_);
        return operations_;
    }
    std::vector<std::string> Documents() const {
        std::lock_guard lock(mutex_);
        return documents_;
    }
    // Entry i is the format of entry i of Documents(); both are appended under one lock.
    std::vector<std::string> DocumentFormats() const {
        std::lock_guard lock(mutex_);
        return formats_;
    }

private:
    struct Request {
        int operation = 0;
        std::string id;  // 4 bytes
        std::string printerUri, format;
        std::string data;  // after the attributes
    };

    void Serve() {
        // One connection at a time: the client under test makes them in turn.
        while (!stopping_) {
            const int c = ::accept(listen_, nullptr, nullptr);
            if (c < 0) return;
            // Leftover bytes belong to the previous connection and would corrupt the first request
            // of this one.
            pending_.clear();
            while (Answer(c)) {
            }
            ::close(c);
        }
    }

    // Reads one HTTP request; false at the end of the connection.
    bool ReadRequest(int c, std::string& body) {
        std::size_t headerEnd;
        while ((headerEnd = pending_.find("\r\n\r\n")) == std::string::npos)
            if (!Fill(c)) return false;
        // Header names are case-insensitive, so the searches below run on a lowercase copy.
        std::string lower = pending_.substr(0, headerEnd);
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        pending_.erase(0, headerEnd + 4);
        // Must go out before the body is read: a client that asked for it may hold the body back
        // until it arrives.
        if (lower.find("expect: 100-continue") != std::string::npos) Send(c, "HTTP/1.1 100 Continue\r\n\r\n");
        body.clear();
        if (lower.find("transfer-encoding: chunked") != std::string::npos) {
            for (;;) {
                std::size_t eol;
                while ((eol = pending_.find("\r\n")) == std::string::npos)
                    if (!Fill(c)) return false;
                // The chunk size is hexadecimal: "1a" announces 26 bytes.
                const std::size_t size = std::stoul(pending_.substr(0, eol), nullptr, 16);
                pending_.erase(0, eol + 2);
                // The 2 extra bytes are the line end after the chunk data. The closing chunk of
                // size 0 has one as well, so it too is removed before returning and the next
                // request starts clean.
                while (pending_.size() < size + 2)
                    if (!Fill(c)) return false;
                body.append(pending_, 0, size);
                pending_.erase(0, size + 2);
                if (size == 0) return true;
            }
        }
        std::size_t length = 0;
        // 15 is the length of "content-length:"; stoul skips the blank and stops at the line end.
        // Without the header the length is 0, and Parse then rejects the empty body.
        if (auto p = lower.find("content-length:"); p != std::string::npos) length = std::stoul(lower.substr(p + 15));
        while (pending_.size() < length)
            if (!Fill(c)) return false;
        body = pending_.substr(0, length);
        pending_.erase(0, length);
        return true;
    }

    // Adds whatever one read delivers to pending_. That may be part of a line or reach into the
    // next request, so callers loop until they have enough and erase only what they used. False at
    // the end of the connection or on an error.
    bool Fill(int c) {
        char buf[16384];
        const ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) return false;
        pending_.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    // Reads the 8-byte header (version, operation, request id), then attributes up to the end tag
    // 0x03; what follows is document data. Each length is checked against the body before use, and
    // a body that runs out before the end tag is rejected.
    static bool Parse(const std::string& body, Request& r) {
        if (body.size() < 9) return false;
        r.operation = (static_cast<unsigned char>(body[2]) << 8) | static_cast<unsigned char>(body[3]);
        r.id = body.substr(4, 4);
        std::size_t i = 8;
        auto u16 = [&](std::size_t at) {
            return (static_cast<unsigned char>(body[at]) << 8) | static_cast<unsigned char>(body[at + 1]);
        };
        while (i < body.size()) {
            const unsigned tag = static_cast<unsigned char>(body[i++]);
            if (tag == 0x03) {
                r.data = body.substr(i);
                return true;
            }
            // Group tags are single bytes with no name or value behind them.
            if (tag < 0x10) continue;  // a group
            if (i + 2 > body.size()) return false;
            const std::size_t nl = u16(i);
            if (i + 2 + nl + 2 > body.size()) return false;
            const std::string name = body.substr(i + 2, nl);
            i += 2 + nl;
            const std::size_t vl = u16(i);
            if (i + 2 + vl > body.size()) return false;
            const std::string value = body.substr(i + 2, vl);
            i += 2 + vl;
            if (name == "printer-uri") r.printerUri = value;
            if (name == "document-format") r.format = value;
        }
        return false;
    }

    // Handles one request; false makes Serve close the connection, either because the client has
    // gone or because the request could not be parsed. Refusals still count as answered and keep
    // the connection open.
    bool Answer(int c) {
        std::string body;
        if (!ReadRequest(c, body)) return false;
        Request q;
        if (!Parse(body, q)) return false;
        {
            // Recorded before the reply is sent, so a client that has its answer finds the
            // operation in the list. Document data is kept only if Send-Document is not refused.
            std::lock_guard lock(mutex_);
            operations_.push_back(q.operation);
            if (q.operation == kSendDocument && !refuse.count(kSendDocument)) {
                documents_.push_back(q.data);
                formats_.push_back(q.format);
            }
        }
        // The printer list request names no queue, so an empty URI passes. Otherwise the URI must
        // end in the queue's path, whatever its host and port.
        const bool known = q.printerUri.empty() || q.printerUri.ends_with("/printers/" + queue);
        unsigned status = 0;                           // successful-ok
        if (refuse.count(q.operation)) status = 0x0404;  // client-error-not-possible
        else if (!known) status = 0x0406;                // client-error-not-found

        std::string r;
        r += '\x02';
        r += '\x00';
        Put16(r, status);
        // The request's own id goes back unchanged, so the client can match the reply to it.
        r += q.id;
        r += '\x01';
        Attr(r, 0x47, "attributes-charset", "utf-8");
        Attr(r, 0x48, "attributes-natural-language", "en");
        if (status == 0) Body(q.operation, r);
        r += '\x03';
        Send(c, "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(r.size()) +
                    "\r\n\r\n" + r);
        return true;
    }

    // Appends the attribute groups for a successful answer; 0x04 opens a printer group and 0x02 a
    // job group.
    void Body(int operation, std::string& r) const {
        const std::string uri = "ipp://127.0.0.1:" + std::to_string(port_) + "/printers/" + queue;
        switch (operation) {
        // Three groups, of which prListLocalPrinters should return two: the type 0x0001 of
        // "AllPrinters" has the class bit set, while 0x0004 does not, and "Büro" has no type at
        // all.
        case kCupsGetPrinters:
            r += '\x04';
            Attr(r, 0x42, "printer-name", "Shop_Plotter");
            Attr(r, 0x41, "printer-make-and-model", "Generic PostScript Printer");
            Attr(r, 0x23, "printer-type", Int32(0x0004));
            r += '\x04';
            Attr(r, 0x42, "printer-name", "AllPrinters");
            Attr(r, 0x23, "printer-type", Int32(0x0001));  // a class
            r += '\x04';
            Attr(r, 0x42, "printer-name", "Büro");
            Attr(r, 0x41, "printer-make-and-model", "Label Writer 450");
            break;
        case kGetPrinterAttributes:
        case kCupsGetDefault:
            r += '\x04';
            Attr(r, 0x42, "printer-name", queue);
            Attr(r, 0x45, "printer-uri-supported", uri);
            Attr(r, 0x44, "uri-security-supported", "none");
            Attr(r, 0x41, "printer-make-and-model", "Router Spooler");
            Attr(r, 0x23, "printer-type", Int32(0x0004));
            Attr(r, 0x23, "printer-state", Int32(3));  // idle
            Attr(r, 0x22, "printer-is-accepting-jobs", std::string(1, '\x01'));
            Attr(r, 0x49, "document-format-supported", "application/vnd.cups-raw");
            // An empty name adds a further value to the attribute before it.
            Attr(r, 0x49, "", "application/octet-stream");
            break;
        case kCreateJob:
            r += '\x02';
            // Positive, because prSpoolRawFile takes an id of 0 or less as a failure.
            Attr(r, 0x21, "job-id", Int32(42));
            Attr(r, 0x45, "job-uri", "ipp://127.0.0.1:" + std::to_string(port_) + "/jobs/42");
            Attr(r, 0x23, "job-state", Int32(3));  // pending
            break;
        default:
            break;
        }
    }

    // A write may take only part of the data, so the rest is sent in further rounds. Errors are
    // not reported.
    static void Send(int c, const std::string& s) {
        std::size_t done = 0;
        while (done < s.size()) {
            const ssize_t n = ::write(c, s.data() + done, s.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    // Used by the server thread alone, hence without the lock.
    std::string pending_;
    // Guards operations_, documents_ and formats_; mutable so that the const getters can lock it.
    mutable std::mutex mutex_;
    std::vector<int> operations_;
    std::vector<std::string> documents_, formats_;
    std::thread thread_;
};

}  // namespace prtest
