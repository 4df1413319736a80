#pragma once
// A real HTTP or HTTPS server on 127.0.0.1 (a free port) for tests of network
// code: handlers are cpp-httplib handlers; every request a handler serves is
// recorded (before the handler runs, so a client that got its answer always
// finds its request recorded). Serving runs in a background thread until
// stop() or destruction.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pemtic::testsupport {

struct RecordedRequest {
    std::string method;
    std::string path;    // decoded, without the query
    std::string target;  // path and query exactly as sent
    httplib::Params params;
    httplib::Headers headers;  // names compare without regard to case
    std::string body;
    int remotePort = -1;  // tells connections apart

    [[nodiscard]] bool hasHeader(const std::string& name) const { return headers.count(name) > 0; }
    // First value, or empty.
    [[nodiscard]] std::string header(const std::string& name) const;
};

struct TlsServerFiles {
    std::string certFile;
    std::string keyFile;
    // When set, clients must present a certificate signed by this CA.
    std::string clientCaFile;
};

class LocalServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    LocalServer();                                    // plain HTTP
    explicit LocalServer(const TlsServerFiles& tls);  // HTTPS
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Registers a handler for a method ("GET", "POST", "PUT", "PATCH",
    // "DELETE", "OPTIONS") and a path pattern (a regular expression such as
    // "/v1/.*"). Register before start().
    LocalServer& on(std::string_view method, const std::string& pattern, Handler handler);

    // Binds 127.0.0.1 on a free port and starts serving; false on failure
    // (also when the TLS files cannot be loaded).
    [[nodiscard]] bool start();
    void stop();

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string url(std::string_view path = "/") const;
    [[nodiscard]] std::vector<RecordedRequest> requests() const;

    // For slow handlers: waits up to d, or less once the server is stopping
    // (then false), so a stuck client never blocks the test's end.
    bool pause(std::chrono::milliseconds d) const;
    [[nodiscard]] bool stopping() const;

    // The underlying server, for settings such as keep-alive.
    httplib::Server& raw() { return *server_; }

private:
    void record(const httplib::Request& req);

    std::unique_ptr<httplib::Server> server_;
    bool tls_ = false;
    int port_ = -1;
    std::thread thread_;
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    bool stopping_ = false;
    std::vector<RecordedRequest> requests_;
};

}  // namespace pemtic::testsupport
