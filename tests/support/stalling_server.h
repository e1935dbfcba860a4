/*
 * Binds a loopback socket to a port the system picks, while a background thread accepts
 * connections and keeps them open without reading or answering. A client therefore connects and
 * then waits until its own timeout. The thread and accepted() share the held connections under one
 * mutex.
 */
#pragma once
// A listening socket on loopback that takes every connection and never says a word: a
// service that hangs.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace askew::test {

class StallingServer {
  public:
    StallingServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(fd_, 64);
        socklen_t len = sizeof addr;
        // The socket was bound with port 0, so the real port is known only by asking for it.
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const int c = accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                std::lock_guard lock(mutex_);
                held_.push_back(c);
            }
        });
    }
    ~StallingServer() {
        // Closing alone need not wake a thread blocked in accept; shutdown makes accept fail, so
        // the loop returns and join can finish.
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
        for (const int c : held_) close(c);
    }
    StallingServer(const StallingServer&) = delete;
    StallingServer& operator=(const StallingServer&) = delete;

    int port() const { return port_; }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Connections taken so far.
    std::size_t accepted() {
        std::lock_guard lock(mutex_);
        return held_.size();
    }

  private:
    int fd_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<int> held_;
    std::thread thread_;
};

}  // namespace askew::test
