// libcurl for the native builds.
#include "services/http_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>

#include "platform/services.h"

namespace askew {
namespace {

// libcurl may call this many times for one response, so each chunk is appended. The data has no
// terminator, and returning fewer bytes than were given makes libcurl fail the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// Non-zero ends the transfer: the game is closing and must not wait for a stalled server.
int abortWhenStopping(void* stopping, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(stopping)->load() ? 1 : 0;
}

// Blocks until the transfer ends. An HTTP status such as 404 still counts as an answer, with its
// body; error is set when no client could be made or the transfer itself failed.
HttpResponse perform(const HttpRequest& r, const std::atomic<bool>& stopping) {
    HttpResponse res;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        res.error = "no HTTP client";
        return res;
    }
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : r.headers)
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl must not use signals for its timeouts, since this runs on the worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &res.body);
    if (r.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl does not copy the body, so r must outlive the transfer. The explicit size lets a
        // body with zero bytes go out whole.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
    }
    // Progress calls are off by default; without this line abortWhenStopping would never run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenStopping);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stopping);
    const long total = r.timeoutSeconds > 0 ? r.timeoutSeconds : HttpRequest::kDefaultTimeoutSeconds;
    const long stall = r.readWriteSeconds > 0 ? r.readWriteSeconds : HttpRequest::kDefaultReadWriteSeconds;
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, total);
    // Connecting is held to the shorter limit: with a total of 10 and a stall of 30 it gets 10
    // seconds.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, std::min(stall, total));
    // Below one byte a second for that long counts as a stalled read or write.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stall);
    const CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        res.status = static_cast<int>(status);
        curl_header* retryAfter = nullptr;
        if (curl_easy_header(curl, "Retry-After", 0, CURLH_HEADER, -1, &retryAfter) == CURLHE_OK)
            res.retryAfter = retryAfter->value;
    } else {
        // Part of a body may have arrived before the failure; it is dropped so that it cannot pass
        // for an answer.
        res.error = curl_easy_strerror(rc);
        res.body.clear();
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return res;
}
}  // namespace

CurlTransport::CurlTransport(std::shared_ptr<MainThreadQueue> mainThread)
    : mainThread_(std::move(mainThread)) {
    // Once per process, however many transports are made, and before the worker can use libcurl.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)ready;
    worker_ = std::thread([this] { run(); });
}

// Requests still queued are dropped unanswered, and a running transfer ends through
// abortWhenStopping, so the join is short. Answers already posted find alive false and skip their
// callback.
CurlTransport::~CurlTransport() {
    *alive_ = false;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    ready_.notify_all();
    worker_.join();
}

void CurlTransport::send(HttpRequest request, HttpCallback done) {
    // Not queued behind a probe that may stall in turn.
    if (std::optional<HttpResponse> held = heldBack(request)) {
        // Posted, not called here, so the callback never runs inside send().
        mainThread_->post([alive = alive_, done = std::move(done), held = std::move(*held)] {
            if (*alive && done) done(held);
        });
        return;
    }
    {
        std::lock_guard lock(mutex_);
        queue_.emplace_back(std::move(request), std::move(done));
    }
    ready_.notify_one();
}

// Takes requests one at a time, in order. The mutex is released during the transfer, so send()
// does not wait for the network.
void CurlTransport::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ready_.wait(lock, [&] { return stopping_.load() || !queue_.empty(); });
        if (stopping_) return;
        auto [request, done] = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        // Asked again, as requests ahead of this one may have noted a failure since send() looked.
        std::optional<HttpResponse> held = heldBack(request);
        HttpResponse response = held ? std::move(*held) : perform(request, stopping_);
        // A held answer never reached the service, and one cut off by closing says nothing about
        // it.
        if (!held && !stopping_) noteReach(request, response);
        mainThread_->post([alive = alive_, done = std::move(done), response = std::move(response)] {
            if (*alive && done) done(response);
        });
        lock.lock();
    }
}

std::unique_ptr<HttpTransport> makeHttpTransport(std::shared_ptr<MainThreadQueue> mainThread) {
    return std::make_unique<CurlTransport>(std::move(mainThread));
}

}  // namespace askew
