#pragma once
// A stand-in service on loopback that answers every request with one status and Retry-After
// (a busy or rate-limited service), and notes when each request came, by path.

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace askew::test {

class BusyServer {
  public:
    using Clock = std::chrono::steady_clock;
    struct Arrival {
        std::string path;
        Clock::time_point at;
    };

    BusyServer(int status, std::string retryAfter)
        : status_(status), retryAfter_(std::move(retryAfter)) {
        const auto answer = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            arrivals_.push_back({req.path, Clock::now()});
            res.status = status_;
            if (!retryAfter_.empty()) res.set_header("Retry-After", retryAfter_);
            res.set_content(R"({"error":"busy"})", "application/json");
        };
        server_.Get(".*", answer);
        server_.Post(".*", answer);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~BusyServer() {
        server_.stop();
        thread_.join();
    }
    BusyServer(const BusyServer&) = delete;
    BusyServer& operator=(const BusyServer&) = delete;

    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // From now on every request is answered with this status and Retry-After.
    void answer(int status, std::string retryAfter) {
        std::lock_guard lock(mutex_);
        status_ = status;
        retryAfter_ = std::move(retryAfter);
    }
    std::vector<Arrival> arrivals() {
        std::lock_guard lock(mutex_);
        return arrivals_;
    }
    // The requests so far whose path starts with `prefix`.
    std::vector<Arrival> arrivals(const std::string& prefix) {
        std::vector<Arrival> out;
        for (const Arrival& a : arrivals())
            if (a.path.rfind(prefix, 0) == 0) out.push_back(a);
        return out;
    }

  private:
    std::mutex mutex_;
    int status_;
    std::string retryAfter_;
    std::vector<Arrival> arrivals_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace askew::test
