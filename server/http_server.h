#pragma once
// askew-services' HTTP server, on Boost.Asio and Beast's parser. A connection costs a
// socket and a small buffer while it waits: only a request that has arrived whole takes one
// of the threads, which then run its route to the end (the routes block on the database).
// Every wait has a deadline (the first byte, each read, the whole request, each write), one
// address holds at most so many connections, and answers are built here from the route's
// status, headers and body alone, so no request header (Range among them) can make one
// larger.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/http_request.h"

namespace askew::server {

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// The routes of one listening address and what runs around every request.
class HttpRoutes {
  public:
    using Clock = std::chrono::steady_clock;
    using PreRouting = std::function<bool(const httplib::Request&, httplib::Response&)>;
    using Failure = std::function<void(const httplib::Request&, httplib::Response&, std::exception_ptr)>;
    using Logger = std::function<void(const httplib::Request&, const httplib::Response&, double seconds)>;

    void Get(const std::string& path, Handler handler) { get_[path] = std::move(handler); }
    void Post(const std::string& path, Handler handler) { post_[path] = std::move(handler); }
    // Runs before the route; true when it has answered.
    void setPreRouting(PreRouting f) { preRouting_ = std::move(f); }
    // Fills the body of an error answer its route (or the server) left empty.
    void setErrorBody(Handler f) { errorBody_ = std::move(f); }
    // A route threw.
    void setFailure(Failure f) { failure_ = std::move(f); }
    // Every answer, with the time since the request's first byte.
    void setLogger(Logger f) { logger_ = std::move(f); }

    // Routes one whole request.
    void answer(const httplib::Request& req, httplib::Response& res, Clock::time_point started) const;
    // Finishes an answer the server gave before routing (a refused request).
    void refused(const httplib::Request& req, httplib::Response& res, Clock::time_point started) const;

  private:
    void finish(const httplib::Request& req, httplib::Response& res, Clock::time_point started) const;
    std::unordered_map<std::string, Handler> get_, post_;
    PreRouting preRouting_;
    Handler errorBody_;
    Failure failure_;
    Logger logger_;
};

struct ServerLimits {
    RequestLimits request;
    std::chrono::milliseconds idle{5000};      // before a request's first byte
    std::chrono::milliseconds read{5000};      // a stall while a request arrives, a write
    std::chrono::milliseconds whole{10000};    // a request from its first byte to its last
    std::size_t perAddress = 256;              // open connections of one peer; 0: no limit
};

class HttpServer {
  public:
    HttpServer(ServerLimits limits, TrustedProxies proxies, std::size_t threads);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens (port 0: any free one) and serves `routes` there once run() runs; the
    // port bound. Throws std::runtime_error "cannot listen on HOST:PORT: why".
    int listen(const std::string& host, int port, const HttpRoutes& routes);
    // Serves until stop(), then lets the requests under way finish.
    void run();
    // From any thread, at any time, before run() too.
    void stop();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace askew::server
