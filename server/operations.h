#pragma once
// What an operator sees and what protects the service: request metrics in the Prometheus
// text format, the per-identity rate limit, and the log. Everything here lives in one
// process's memory and may be lost with it.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace askew::server {

class Metrics {
  public:
    void countRequest(const std::string& route, int status, double seconds);
    void countScore(const std::string& outcome);
    // `gauges` adds lines read at scrape time (queue depth).
    std::string render(const std::function<std::string()>& gauges) const;

  private:
    static constexpr std::array<double, 10> kBuckets{0.0005, 0.001, 0.0025, 0.005, 0.01,
                                                     0.025,  0.05,  0.1,    0.5,   1.0};
    struct Latency {
        std::array<uint64_t, kBuckets.size()> buckets{};
        uint64_t count = 0;
        double sum = 0;
    };
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, uint64_t> requests_;
    std::map<std::string, Latency> latency_;
    std::map<std::string, uint64_t> scores_;
};

// Whose share of a per-address limit a client address takes: an IPv4 address itself (also
// when written as IPv6), an IPv6 address its /64 (one subscriber's network, which has 2^64
// addresses to hop between); any other text as it is.
std::string addressBucket(const std::string& address);

// A token bucket per key: `rate` requests a second on average, bursts up to `burst`.
// A rate of 0 lets everything through.
class RateLimiter {
  public:
    RateLimiter(double rate, double burst) : rate_(rate), burst_(burst) {}
    bool allow(const std::string& key) { return take(key) == 0; }
    // 0 when the request may go ahead (and is counted), else the seconds until it may.
    double take(const std::string& key);

  private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point at;
    };
    double rate_, burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

// One line on stderr with the UTC time in front; lines from many threads never mix.
void logLine(const std::string& text);
void setLogQuiet(bool quiet);

}  // namespace askew::server
