/*
 * Decides whether a request may go to its service and learns from each answer how the next ones
 * should be treated. noteReach turns an answer into state on the request's shared ServiceReach: an
 * unreachable flag, plus timed holds kept per route. heldBack reads that same state and, when the
 * request must wait, makes up the response in place of the network. A request without a reach
 * passes through both untouched.
 */
#include "services/http_transport.h"

#include <cstdlib>

namespace askew {

std::string platformOnlineServer() {
    const char* server = std::getenv("ASKEW_ONLINE_SERVER");
    return server ? server : "";
}

namespace {

// "http://host:port/a/b?c" and the page's "/a/b?c" both name route "/a/b".
std::string routeOf(const std::string& url) {
    if (url.empty()) return "/";
    std::size_t start = 0;
    if (url.rfind("//", 0) == 0 || url.front() != '/') {
        const std::size_t scheme = url.find("://");
        start = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
        if (start == std::string::npos) return "/";
    }
    // With no '?' the count is still huge after the subtraction, and substr clips it to the end of
    // the string.
    return url.substr(start, url.find('?', start) - start);
}

}  // namespace

void ServiceReach::holdUntil(const std::string& route, Clock::time_point until, int status) {
    std::lock_guard lock(mutex_);
    Hold& h = holds_[route];
    // A hold can only grow: a shorter wait arriving later changes neither the time nor the status.
    // A new entry starts at the clock's epoch, so the first real time replaces it.
    if (until > h.until) h = Hold{until, status};
}

std::optional<ServiceReach::Hold> ServiceReach::heldAt(const std::string& route,
                                                       Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    // The empty key comes first, so a hold on the whole service wins over one on the route.
    // Expired holds stay in the map and are passed over by the time check.
    for (const std::string& key : {std::string(), route}) {
        const auto it = holds_.find(key);
        if (it != holds_.end() && now < it->second.until) return it->second;
    }
    return std::nullopt;
}

ServiceReach::Clock::time_point ServiceReach::resumesAt() const {
    std::lock_guard lock(mutex_);
    const auto it = holds_.find("");
    return it == holds_.end() ? Clock::time_point{} : it->second.until;
}

std::optional<long> parseRetryAfter(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // Nine digits at most keep the sum below 999,999,999, which fits even a 32-bit long.
    if (value.empty() || value.size() > 9) return std::nullopt;
    long seconds = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        seconds = seconds * 10 + (c - '0');
    }
    if (seconds < 1 || seconds > kLongestRetryAfterSeconds) return std::nullopt;
    return seconds;
}

std::optional<HttpResponse> heldBack(const HttpRequest& request) {
    if (!request.reach) return std::nullopt;
    const auto now = ServiceReach::Clock::now();
    if (const auto hold = request.reach->heldAt(routeOf(request.url), now)) {
        // Rounded up, so 1.2 s left is reported as 2 and nobody who waits that long comes back
        // early. It is at least 1, since heldAt returns only holds still ahead of now.
        const auto left = std::chrono::ceil<std::chrono::seconds>(hold->until - now).count();
        HttpResponse r;
        r.status = hold->status;
        r.retryAfter = std::to_string(left);
        r.body = R"({"error":"the server asked to wait )" + r.retryAfter + R"( s before asking again"})";
        return r;
    }
    // A probe gets past the unreachable flag but not past a hold, which was answered above.
    if (request.probe || !request.reach->unreachable.load()) return std::nullopt;
    HttpResponse r;
    r.error = kHeldBackError;
    return r;
}

void noteReach(const HttpRequest& request, const HttpResponse& response) {
    if (!request.reach) return;
    // A 500 counts as an answer, since the service itself spoke. A 503 counts as unanswered and
    // may also set a hold below.
    const bool unanswered = response.status == 0 || (response.status >= 502 && response.status <= 504);
    request.reach->unreachable.store(unanswered);
    if (response.status != 429 && response.status != 503) return;
    // Without a usable Retry-After no hold is made, and a 429 then leaves no trace here.
    if (const auto seconds = parseRetryAfter(response.retryAfter))
        request.reach->holdUntil(response.status == 503 ? "" : routeOf(request.url),
                                 ServiceReach::Clock::now() + std::chrono::seconds(*seconds),
                                 response.status);
}

std::string httpStatusName(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "BadRequest";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "NotFound";
        case 413: return "RequestEntityTooLarge";
        case 429: return "TooManyRequests";
        case 500: return "InternalServerError";
        case 502: return "BadGateway";
        case 503: return "ServiceUnavailable";
        case 0: return "NoAnswer";
        default: return std::to_string(status);
    }
}

}  // namespace askew
