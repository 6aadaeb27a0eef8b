// The printer listing against a small IPP peer that answers the one request the
// listing makes, and against no server at all.
#include "prPrinters.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace {

void Put16(std::string& s, unsigned v) {
    s += static_cast<char>((v >> 8) & 0xFF);
    s += static_cast<char>(v & 0xFF);
}
void Attr(std::string& s, unsigned tag, const std::string& name, const std::string& value) {
    s += static_cast<char>(tag);
    Put16(s, static_cast<unsigned>(name.size()));
    s += name;
    Put16(s, static_cast<unsigned>(value.size()));
    s += value;
}
std::string Int32(std::uint32_t v) {
    std::string s;
    Put16(s, v >> 16);
    Put16(s, v & 0xFFFF);
    return s;
}

// Answers CUPS-Get-Printers requests on a loopback port with three queues: two
// printers and a class, the class to be left out.
class FakeScheduler {
public:
    FakeScheduler() {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listen_, 4) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeScheduler() {
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        if (thread_.joinable()) thread_.join();
    }
    int Port() const { return port_; }
    int Operation() const { return operation_; }

private:
    void Serve() {
        for (;;) {
            const int c = ::accept(listen_, nullptr, nullptr);
            if (c < 0) return;
            Answer(c);
            ::close(c);
        }
    }
    void Answer(int c) {
        std::string in;
        char buf[4096];
        std::size_t headerEnd;
        while ((headerEnd = in.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0) return;
            in.append(buf, static_cast<std::size_t>(n));
        }
        std::string lower = in.substr(0, headerEnd);
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (lower.find("expect: 100-continue") != std::string::npos) Send(c, "HTTP/1.1 100 Continue\r\n\r\n");
        std::size_t length = 0;
        if (auto p = lower.find("content-length:"); p != std::string::npos)
            length = std::stoul(lower.substr(p + 15));
        std::string body = in.substr(headerEnd + 4);
        while (body.size() < length) {
            const ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0) return;
            body.append(buf, static_cast<std::size_t>(n));
        }
        if (body.size() < 8) return;
        operation_ = (static_cast<unsigned char>(body[2]) << 8) | static_cast<unsigned char>(body[3]);

        std::string r;
        r += '\x02'; r += '\x00';  // IPP 2.0
        Put16(r, 0);               // successful-ok
        r += body.substr(4, 4);    // the request's id
        r += '\x01';
        Attr(r, 0x47, "attributes-charset", "utf-8");
        Attr(r, 0x48, "attributes-natural-language", "en");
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
        r += '\x03';
        Send(c, "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nConnection: close\r\nContent-Length: " +
                    std::to_string(r.size()) + "\r\n\r\n" + r);
    }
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
    std::atomic<int> operation_{0};
    std::thread thread_;
};

}  // namespace

TEST(PrintersTest, ListsThePrinterQueuesOfTheServerWithTheirDrivers) {
    FakeScheduler scheduler;
    ASSERT_NE(scheduler.Port(), 0);
    const std::string server = "127.0.0.1:" + std::to_string(scheduler.Port());
    const auto printers = prListLocalPrinters(server.c_str());
    EXPECT_EQ(scheduler.Operation(), 0x4002);  // CUPS-Get-Printers
    ASSERT_EQ(printers.size(), 2u);
    EXPECT_EQ(printers[0].name, "Shop_Plotter");
    EXPECT_EQ(printers[0].driver, "Generic PostScript Printer");
    EXPECT_EQ(printers[1].name, "Büro");
    EXPECT_EQ(printers[1].driver, "Label Writer 450");
}

TEST(PrintersTest, NoServerGivesAnEmptyList) {
    EXPECT_TRUE(prListLocalPrinters("/nonexistent/tapercut-test/cups.sock").empty());
    // A port where nothing listens: refused at once.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const std::string server = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    EXPECT_TRUE(prListLocalPrinters(server.c_str()).empty());
    ::close(s);
    // Whatever this machine has, the default listing answers without failing.
    EXPECT_NO_THROW(prListLocalPrinters());
}
