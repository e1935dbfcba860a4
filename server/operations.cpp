/*
 * Counts answered requests and score outcomes, prints the counts as text for scraping, limits
 * requests by key and writes the log. Metrics and RateLimiter each guard their own maps with their
 * own mutex, so request threads can share one object of either. addressBucket keeps no state: it
 * turns a client address into text fit for a limiter key. The log shares one mutex and one quiet
 * flag across the process.
 */
#include "server/operations.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <sstream>

namespace askew::server {
namespace {
// Atomic because logLine reads it before taking logMutex.
std::atomic<bool> quiet{false};
std::mutex logMutex;
}  // namespace

void Metrics::countRequest(const std::string& route, int status, double seconds) {
    std::lock_guard lock(mutex_);
    ++requests_[{route, status}];
    Latency& l = latency_[route];
    // Buckets are cumulative, as the Prometheus histogram format wants: 0.03 s adds one to 0.05,
    // 0.1, 0.5 and 1, while 2 s adds to none of them and shows up just in count, printed as +Inf.
    for (std::size_t i = 0; i < kBuckets.size(); ++i)
        if (seconds <= kBuckets[i]) ++l.buckets[i];
    ++l.count;
    l.sum += seconds;
}

void Metrics::countScore(const std::string& outcome) {
    std::lock_guard lock(mutex_);
    ++scores_[outcome];
}

std::string Metrics::render(const std::function<std::string()>& gauges) const {
    std::ostringstream out;
    {
        std::lock_guard lock(mutex_);
        out << "# HELP askew_requests_total HTTP requests answered, by route and status.\n"
               "# TYPE askew_requests_total counter\n";
        for (const auto& [key, n] : requests_)
            out << "askew_requests_total{route=\"" << key.first << "\",status=\"" << key.second
                << "\"} " << n << "\n";
        out << "# HELP askew_request_duration_seconds Time to answer a request.\n"
               "# TYPE askew_request_duration_seconds histogram\n";
        for (const auto& [route, l] : latency_) {
            for (std::size_t i = 0; i < kBuckets.size(); ++i)
                out << "askew_request_duration_seconds_bucket{route=\"" << route << "\",le=\""
                    << kBuckets[i] << "\"} " << l.buckets[i] << "\n";
            out << "askew_request_duration_seconds_bucket{route=\"" << route
                << "\",le=\"+Inf\"} " << l.count << "\n"
                << "askew_request_duration_seconds_sum{route=\"" << route << "\"} " << l.sum
                << "\n"
                << "askew_request_duration_seconds_count{route=\"" << route << "\"} " << l.count
                << "\n";
        }
        out << "# HELP askew_scores_total Score messages handled by the subscriber, by "
               "outcome.\n# TYPE askew_scores_total counter\n";
        for (const auto& [outcome, n] : scores_)
            out << "askew_scores_total{outcome=\"" << outcome << "\"} " << n << "\n";
    }
    // Called after the lock is released, so a slow callback does not hold up request counting, and
    // one that uses this object cannot deadlock.
    if (gauges) out << gauges();
    return out.str();
}

std::string addressBucket(const std::string& address) {
    in6_addr a{};
    if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), &a) != 1)
        return address;
    char text[INET6_ADDRSTRLEN] = {};
    if (IN6_IS_ADDR_V4MAPPED(&a)) {  // an IPv4 client on a dual-stack socket
        inet_ntop(AF_INET, a.s6_addr + 12, text, sizeof text);
        return text;
    }
    // Clearing the last 8 of 16 bytes leaves the first 64 bits, so addresses of one /64 give the
    // same text.
    std::fill(a.s6_addr + 8, a.s6_addr + 16, 0);
    inet_ntop(AF_INET6, &a, text, sizeof text);
    return std::string(text) + "/64";
}

double RateLimiter::take(const std::string& key) {
    if (rate_ <= 0) return 0;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    // Idle buckets are full anyway: forget them all rather than grow without end.
    if (buckets_.size() > 100000) buckets_.clear();
    // A new key starts with a full burst, and this request then takes one token from it.
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
    Bucket& b = it->second;
    if (!fresh) {
        const double elapsed = std::chrono::duration<double>(now - b.at).count();
        b.tokens = std::min(burst_, b.tokens + elapsed * rate_);
        b.at = now;
    }
    // A refused request takes no token, and the wait is the time to refill the missing part: with
    // rate 2 and 0.4 tokens left, 0.6 / 2 = 0.3 seconds.
    if (b.tokens < 1) return (1 - b.tokens) / rate_;
    b.tokens -= 1;
    return 0;
}

void logLine(const std::string& text) {
    if (quiet) return;
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    // One entry, one line: a database's message may run over several.
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    std::lock_guard lock(logMutex);
    std::fprintf(stderr, "%s %s\n", stamp, line.c_str());
}

void setLogQuiet(bool q) {
    quiet = q;
}

}  // namespace askew::server
