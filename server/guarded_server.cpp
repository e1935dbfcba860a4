/*
 * Serves each accepted connection through a buffered socket stream that carries a deadline for the
 * current request. A connection is first counted against its peer address; over the limit it gets
 * a ready-made 503, otherwise it enters the keep-alive loop, which waits for a first byte, sets
 * the deadline and hands the stream to the library. The count is given back after the loop. The
 * stream belongs to one connection, while the table of open connections is shared and guarded by a
 * mutex.
 */
#include "server/guarded_server.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace askew::server {
namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// Joins the library's split timeouts: 5 seconds and 250000 microseconds give 5250 ms. A part below
// one millisecond is dropped.
Millis millis(time_t seconds, time_t micros) {
    return std::chrono::duration_cast<Millis>(std::chrono::seconds(seconds) +
                                              std::chrono::microseconds(micros));
}

// Whether the socket is ready for `events` within the timeout. A closed or failed socket
// counts as ready: the read or write that follows says what happened.
bool ready(int fd, short events, Millis timeout) {
    pollfd p{fd, events, 0};
    int r = 0;
    do {
        // A negative timeout would make poll wait without end, so it is raised to 0, which just
        // checks the current state.
        r = ::poll(&p, 1, static_cast<int>(std::max<Millis::rep>(0, timeout.count())));
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

// A connection's socket as httplib reads and writes it: reads are buffered (the library
// reads request lines a byte at a time) and end at the request's deadline as well as after
// the per-read timeout.
class DeadlineStream final : public httplib::Stream {
  public:
    DeadlineStream(int fd, Millis readTimeout, Millis writeTimeout)
        : fd_(fd), readTimeout_(readTimeout), writeTimeout_(writeTimeout) {}

    // Until this is called the deadline is the far end of the clock, so reads are bounded by the
    // per-read timeout alone.
    void startRequest(Clock::time_point deadline) { deadline_ = deadline; }
    bool buffered() const { return begin_ < end_; }

    bool is_readable() const override { return buffered() || waitToRead(); }
    bool is_writable() const override { return ready(fd_, POLLOUT, writeTimeout_); }

    // May return fewer bytes than asked for: it hands out what is buffered and goes back to the
    // socket once the buffer is empty. 0 means the peer closed its side, -1 a timeout, a passed
    // deadline or a socket error.
    ssize_t read(char* ptr, size_t size) override {
        if (!buffered()) {
            if (!waitToRead()) return -1;
            ssize_t n = 0;
            do {
                n = ::recv(fd_, buffer_, sizeof buffer_, 0);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) return n;
            begin_ = 0;
            end_ = static_cast<std::size_t>(n);
        }
        // Bytes past size stay between begin_ and end_ for the next read, including the start of a
        // following request that came in the same packet.
        const std::size_t n = std::min(size, end_ - begin_);
        std::memcpy(ptr, buffer_ + begin_, n);
        begin_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t n = 0;
        do {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; the default
            // SIGPIPE would end the process. The count returned can be smaller than size.
            n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    // Asked for on every request of the connection; it never changes.
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        if (!peerKnown_) {
            name(::getpeername, peerIp_, peerPort_);
            peerKnown_ = true;
        }
        ip = peerIp_;
        port = peerPort_;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        name(::getsockname, ip, port);
    }
    socket_t socket() const override { return fd_; }

  private:
    bool waitToRead() const {
        // The shorter wait wins. With 10 seconds for the request, 7 of them gone and a read
        // timeout of 5, this read waits at most 3 seconds.
        const auto left = std::chrono::duration_cast<Millis>(deadline_ - Clock::now());
        return left > Millis(0) && ready(fd_, POLLIN, std::min(left, readTimeout_));
    }

    using NameOf = int (*)(int, sockaddr*, socklen_t*);
    // On failure ip and port keep the values the caller put in them. The numeric flags avoid a DNS
    // lookup, which could stall the worker.
    void name(NameOf nameOf, std::string& ip, int& port) const {
        sockaddr_storage addr{};
        socklen_t length = sizeof addr;
        char host[NI_MAXHOST] = "";
        char service[NI_MAXSERV] = "";
        if (nameOf(fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0 ||
            ::getnameinfo(reinterpret_cast<sockaddr*>(&addr), length, host, sizeof host, service,
                          sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
            return;
        ip = host;
        port = std::atoi(service);
    }

    int fd_;
    Millis readTimeout_, writeTimeout_;
    Clock::time_point deadline_ = Clock::time_point::max();
    // Mutable because the library asks for the address through a const method, which fills this
    // cache on its first call.
    mutable bool peerKnown_ = false;
    mutable std::string peerIp_;
    mutable int peerPort_ = 0;
    char buffer_[4096];
    std::size_t begin_ = 0, end_ = 0;
};

const std::string& tooManyConnections() {
    static const std::string body = R"({"error":"too many open connections from one address"})";
    // Built once on first use, with Content-Length computed from the body so that the two cannot
    // drift apart.
    static const std::string answer =
        "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nConnection: close\r\n"
        "Content-Type: application/json\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    return answer;
}

}  // namespace

void GuardedServer::widenBacklog() {
    // listen() again on a listening socket only changes its backlog.
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
}

bool GuardedServer::enter(const std::string& address) {
    if (limits_.perAddress == 0) return true;
    std::lock_guard lock(mutex_);
    // A new address starts at 0. With a limit of 2, its first two connections raise the count to 2
    // and a third is refused without changing it.
    std::size_t& open = open_[address];
    if (open >= limits_.perAddress) return false;
    ++open;
    return true;
}

// Must be called once for each enter that returned true, since the count is unsigned and an extra
// call would wrap it below zero. Dropping the entry at zero keeps the map to addresses with open
// connections.
void GuardedServer::leave(const std::string& address) {
    if (limits_.perAddress == 0) return;
    std::lock_guard lock(mutex_);
    if (--open_[address] == 0) open_.erase(address);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    DeadlineStream stream(sock, millis(read_timeout_sec_, read_timeout_usec_),
                          millis(write_timeout_sec_, write_timeout_usec_));
    std::string address;
    int port = 0;
    stream.get_remote_ip_and_port(address, port);
    bool served = false;
    if (!enter(address)) {
        stream.write(tooManyConnections().data(), tooManyConnections().size());
    } else {
        for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
            // The next request's first byte, waited for in slices so that a stopping
            // server does not wait out every idle connection.
            const auto idleUntil = Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
            // A client may send its next request without waiting for the answer. Those bytes are
            // already in the stream's buffer, where poll on the socket would not see them.
            bool arrived = stream.buffered();
            while (!arrived && svr_sock_ != INVALID_SOCKET && Clock::now() < idleUntil)
                arrived = ready(sock, POLLIN, Millis(100));
            if (!arrived || svr_sock_ == INVALID_SOCKET) break;
            // Set anew for each request, so idle time between requests does not count against the
            // deadline.
            stream.startRequest(Clock::now() + std::chrono::seconds(limits_.requestSeconds));
            bool closed = false;
            // On the last permitted request left is 1, which tells the library to close the
            // connection after the answer.
            served = process_request(stream, left == 1, closed, nullptr);
            if (!served || closed) break;
        }
        leave(address);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}

}  // namespace askew::server
