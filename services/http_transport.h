#pragma once
// HTTP for the game's online clients: requests go out in the background and their answers
// come back on the main loop through the platform's main-thread queue.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace askew {

class MainThreadQueue;

// Whether one service answers, shared by the requests to it: set when one of them gets no
// answer, so a stalled service costs one timeout rather than one per request waiting behind
// it; cleared by the next answer. While it is set only probes go out.
//
// It also keeps what the service asked for with Retry-After: after a 503 (the whole service
// is busy) nothing goes to it, probes included, and after a 429 nothing of that route, until
// the time it named; those requests are answered at once with the same refusal.
struct ServiceReach {
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> unreachable{false};

    struct Hold {
        Clock::time_point until;
        int status = 0;
    };
    // `route`: a URL's path; "" for the whole service.
    void holdUntil(const std::string& route, Clock::time_point until, int status);
    // The hold that keeps a request of `route` back at `now`, if any (the whole service's first).
    std::optional<Hold> heldAt(const std::string& route, Clock::time_point now) const;
    // When requests to the whole service may go out again; the past when they may now.
    Clock::time_point resumesAt() const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, Hold> holds_;
};

// The longest Retry-After taken at its word; a longer one (or a date, or garbage) is
// ignored: no reason from outside keeps the game away from its service for hours.
inline constexpr long kLongestRetryAfterSeconds = 3600;
// Retry-After's seconds when they are a plain number from 1 to kLongestRetryAfterSeconds.
std::optional<long> parseRetryAfter(std::string_view value);

// When to try again a service that did not answer: soon at first, then less and less often.
class RetrySchedule {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kFirst{1000};
    static constexpr std::chrono::milliseconds kLongest{30000};

    // The service just stopped answering: the first retry waits kFirst.
    void start(Clock::time_point now) { next_ = now + wait_; }
    bool due(Clock::time_point now) const { return now >= next_; }
    // A retry failed: the next one waits twice as long (up to kLongest).
    void failed(Clock::time_point now) {
        wait_ = std::min(wait_ * 2, std::chrono::milliseconds(kLongest));
        next_ = now + wait_;
    }
    void succeeded() { wait_ = kFirst; }
    // The service named a later time (Retry-After): no retry before it.
    void notBefore(Clock::time_point t) { next_ = std::max(next_, t); }
    // Seconds until the next retry is due.
    long long secondsLeft(Clock::time_point now) const {
        return std::chrono::ceil<std::chrono::seconds>(std::max(next_ - now, Clock::duration{})).count();
    }

  private:
    std::chrono::milliseconds wait_ = kFirst;
    Clock::time_point next_{};
};

struct HttpRequest {
    // A transfer without bounds of its own gets these: no request waits for ever.
    static constexpr long kDefaultTimeoutSeconds = 30;
    static constexpr long kDefaultReadWriteSeconds = 10;

    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    long timeoutSeconds = 0;    // the whole transfer; 0: kDefaultTimeoutSeconds
    long readWriteSeconds = 0;  // connecting, and the longest stall while sending or reading
    std::shared_ptr<ServiceReach> reach;  // none: always sent, and tells nothing
    bool probe = false;  // sent even while the service is unreachable, to find it again
};

struct HttpResponse {
    int status = 0;     // 0 when no answer came
    std::string body;
    std::string error;  // why no answer came
    std::string retryAfter;  // the answer's Retry-After header, as it came
};

using HttpCallback = std::function<void(const HttpResponse&)>;

// The answer of a request held back because its service is unreachable, or none when it
// goes out.
std::optional<HttpResponse> heldBack(const HttpRequest& request);
// Notes in the request's reach whether its service answered (a proxy's 502–504 says it
// did not), and how long a 429 or 503 asked to wait.
void noteReach(const HttpRequest& request, const HttpResponse& response);
inline constexpr const char* kHeldBackError = "the server did not answer a moment ago";

class HttpTransport {
  public:
    virtual ~HttpTransport() = default;
    // `done` runs on the main loop, once, unless the transport is destroyed first.
    virtual void send(HttpRequest request, HttpCallback done) = 0;
};

// The build's HTTP client: libcurl natively, the browser's fetch in a page (where a URL
// starting with "/" names the page's own server).
std::unique_ptr<HttpTransport> makeHttpTransport(std::shared_ptr<MainThreadQueue> mainThread);

// libcurl on one worker thread; transfers run one after another in sending order.
class CurlTransport final : public HttpTransport {
  public:
    explicit CurlTransport(std::shared_ptr<MainThreadQueue> mainThread);
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    void send(HttpRequest request, HttpCallback done) override;

  private:
    void run();

    std::shared_ptr<MainThreadQueue> mainThread_;
    // Answers check it on the main loop, so none arrives after the transport is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::pair<HttpRequest, HttpCallback>> queue_;
    std::atomic<bool> stopping_{false};  // also ends the transfer under way
    std::thread worker_;
};

// The online services' address the platform names (a page: the path to them on its own
// server, from ASKEW_ONLINE_SERVER); empty when it names none. The settings' own
// "onlineServer" comes before it.
std::string platformOnlineServer();

// The name of an HTTP status as the logs show it ("OK", "NotFound", …).
std::string httpStatusName(int status);

}  // namespace askew
