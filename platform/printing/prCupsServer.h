#pragma once
// Inside the printing layer: talking to one CUPS server for the length of a call.
#include <cups/cups.h>

#include <memory>

// Points this thread's CUPS calls at `server` ("host", "host:port" or a socket
// path) for the life of the scope, and back to the user's own server after; null
// leaves the user's own server in place.
class prScopedServer {
public:
    explicit prScopedServer(const char* server) : active_(server != nullptr) {
        if (active_) cupsSetServer(server);
    }
    ~prScopedServer() {
        if (active_) cupsSetServer(nullptr);
    }
    prScopedServer(const prScopedServer&) = delete;
    prScopedServer& operator=(const prScopedServer&) = delete;

private:
    bool active_;
};

using prHttp = std::unique_ptr<http_t, decltype(&httpClose)>;

// A connection to the current server; null when it cannot be reached in time (a
// missing or stuck server never holds the caller up for long).
inline prHttp prConnect() {
    constexpr int kConnectTimeoutMs = 5000;
    return prHttp(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs,
                               nullptr),
                  &httpClose);
}
