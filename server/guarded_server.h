#pragma once
// askew-services' HTTP server: httplib's, with what slow clients can hold bounded. httplib
// 0.11 times out each read on its own, so a client sending a byte every few seconds keeps
// a worker as long as it likes. Here every request has to arrive whole (request line,
// headers and body) within a deadline from its first byte, and one address holds at most
// so many connections at once; more are answered 503 and closed. The keep-alive loop and
// the socket stream stand in for the library's own, which it does not export.

#include <httplib.h>

#include <cstddef>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

namespace askew::server {

struct ConnectionLimits {
    time_t requestSeconds = 10;  // for the whole of a request to arrive
    std::size_t perAddress = 0;  // open connections from one address; 0: no limit
};

class GuardedServer final : public httplib::Server {
  public:
    explicit GuardedServer(ConnectionLimits limits) : limits_(limits) {}
    // After binding: lets the kernel hold as many not yet accepted connections as it allows.
    // The library listens with a backlog of 5, so a burst of clients connecting at once had
    // connections dropped and retried a second later.
    void widenBacklog();

  private:
    bool process_and_close_socket(socket_t sock) override;
    // False when the address already holds its share.
    bool enter(const std::string& address);
    void leave(const std::string& address);

    ConnectionLimits limits_;
    std::mutex mutex_;
    std::map<std::string, std::size_t> open_;
};

}  // namespace askew::server
