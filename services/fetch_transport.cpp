// The browser's fetch for the page build. Requests start on the main thread (the page's
// own), so no worker is needed; answers are posted to the main loop like libcurl's.

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/services.h"
#include "platform/web/web_url.h"
#include "services/http_transport.h"

namespace askew {
namespace {

// Starts fetch(); the page calls askew_web_fetch_done(id, …) once, whatever happens.
EM_JS(void, webFetch, (int id, const char* method, const char* url, const char* headersJson,
                       const unsigned char* body, int bodyLength, int timeoutMs, int keepalive), {
    const done = function(status, bytes, error, retryAfter) {
        let p = 0;
        const n = bytes ? bytes.length : 0;
        if (n > 0) {
            p = _malloc(n);
            HEAPU8.set(bytes, p);
        }
        let e = 0;
        if (error) {
            const size = lengthBytesUTF8(error) + 1;
            e = _malloc(size);
            stringToUTF8(error, e, size);
        }
        let w = 0;
        if (retryAfter) {
            const size = lengthBytesUTF8(retryAfter) + 1;
            w = _malloc(size);
            stringToUTF8(retryAfter, w, size);
        }
        Module._askew_web_fetch_done(id, status, p, n, e, w);
    };
    const init = {
        method: UTF8ToString(method),
        headers: JSON.parse(UTF8ToString(headersJson)),
        cache: "no-store",
        credentials: "omit",
    };
    if (bodyLength > 0) init.body = HEAPU8.slice(body, body + bodyLength);
    if (keepalive) init.keepalive = true;
    let timer = 0;
    if (timeoutMs > 0 && typeof AbortController === "function") {
        const abort = new AbortController();
        init.signal = abort.signal;
        timer = setTimeout(function() { abort.abort(); }, timeoutMs);
    }
    fetch(UTF8ToString(url), init)
        .then(function(r) {
            return r.arrayBuffer().then(function(b) {
                done(r.status, new Uint8Array(b), "", r.headers.get("Retry-After"));
            });
        })
        .catch(function(e) { done(0, null, e && e.name === "AbortError" ? "timed out" : String(e), null); })
        .finally(function() { clearTimeout(timer); });
});

struct Pending {
    std::shared_ptr<MainThreadQueue> mainThread;
    std::shared_ptr<bool> alive;
    HttpCallback done;
    HttpRequest reachOnly;  // the request's reach and address, to note the answer in
};

// Global because the page hands back only a number. It is shared by all transports, so the ids are
// too; there is no lock, since everything here runs on the main thread.
std::map<int, Pending> gPending;
int gNextId = 1;

// The page's own server ("/…", not "//host") or another http(s) address.
bool fetchable(const std::string& url) {
    const bool relative = url.size() > 1 && url[0] == '/' && url[1] != '/';
    return isWebUrl(relative ? "http://page" + url : url);
}

// The save's requests go on when the page is hidden or closed under them (keepalive). Only
// they: the browser allows such requests 64 KiB of bodies in all, and refuses beyond that.
bool outlivesThePage(const HttpRequest& request) {
    return request.url.find("/platform/saves/") != std::string::npos && request.body.size() < 48 * 1024;
}

class FetchTransport final : public HttpTransport {
  public:
    explicit FetchTransport(std::shared_ptr<MainThreadQueue> mainThread)
        : mainThread_(std::move(mainThread)) {}
    // Running fetches are not aborted. Their entries stay in gPending until the page answers, and
    // the callback is then skipped.
    ~FetchTransport() override { *alive_ = false; }
    FetchTransport(const FetchTransport&) = delete;
    FetchTransport& operator=(const FetchTransport&) = delete;

    void send(HttpRequest request, HttpCallback done) override {
        std::optional<HttpResponse> held = heldBack(request);
        if (!held && !fetchable(request.url)) {
            held.emplace();
            held->error = "not an address the page can fetch";
        }
        if (held) {
            mainThread_->post([alive = alive_, done = std::move(done), refused = *held] {
                if (*alive && done) done(refused);
            });
            return;
        }
        nlohmann::json headers = nlohmann::json::object();
        for (const auto& [name, value] : request.headers) headers[name] = value;
        const int id = gNextId++;
        HttpRequest reachOnly;  // its route too: a 429's Retry-After holds that route
        reachOnly.url = request.url;
        reachOnly.reach = request.reach;
        gPending[id] = Pending{mainThread_, alive_, std::move(done), std::move(reachOnly)};
        // fetch has one deadline for the whole exchange: the longer of the two limits.
        long seconds = std::max(request.timeoutSeconds, request.readWriteSeconds);
        if (seconds <= 0) seconds = HttpRequest::kDefaultTimeoutSeconds;
        webFetch(id, request.method.c_str(), request.url.c_str(),
                 headers.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str(),
                 reinterpret_cast<const unsigned char*>(request.body.data()),
                 static_cast<int>(request.body.size()), static_cast<int>(seconds * 1000),
                 outlivesThePage(request) ? 1 : 0);
    }

  private:
    std::shared_ptr<MainThreadQueue> mainThread_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

// Has the same signature as the libcurl factory, so a build can link only one of the two.
std::unique_ptr<HttpTransport> makeHttpTransport(std::shared_ptr<MainThreadQueue> mainThread) {
    return std::make_unique<FetchTransport>(std::move(mainThread));
}

}  // namespace askew

// For the page's half above: takes the malloc'ed body, error text and Retry-After.
extern "C" EMSCRIPTEN_KEEPALIVE void askew_web_fetch_done(int id, int status, char* body,
                                                          int length, char* error,
                                                          char* retryAfter) {
    askew::HttpResponse response;
    response.status = status;
    if (body) response.body.assign(body, static_cast<std::size_t>(length));
    if (status == 0) response.error = error ? error : "no answer";
    if (retryAfter) response.retryAfter = retryAfter;
    std::free(body);
    std::free(error);
    std::free(retryAfter);
    const auto it = askew::gPending.find(id);
    if (it == askew::gPending.end()) return;
    askew::Pending p = std::move(it->second);
    askew::gPending.erase(it);
    askew::noteReach(p.reachOnly, response);
    p.mainThread->post([alive = std::move(p.alive), done = std::move(p.done),
                        response = std::move(response)] {
        if (*alive && done) done(response);
    });
}
