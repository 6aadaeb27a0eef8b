// The printer listing against a small IPP peer, and against no server at all.
#include "prPrinters.h"

#include <gtest/gtest.h>

#include "prFakeScheduler.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace unity_prPrintersTest {

using prtest::FakeScheduler;

TEST(PrintersTest, ListsThePrinterQueuesOfTheServerWithTheirDrivers) {
    FakeScheduler scheduler;
    ASSERT_NE(scheduler.Port(), 0);
    const std::string server = "127.0.0.1:" + std::to_string(scheduler.Port());
    const auto printers = prListLocalPrinters(server.c_str());
    EXPECT_EQ(scheduler.Operations(), std::vector<int>{prtest::kCupsGetPrinters});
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

}  // namespace unity_prPrintersTest
