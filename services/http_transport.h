#pragma once
// HTTP for the game's online clients: requests go out in the background and their answers
// come back on the main loop through the platform's main-thread queue.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace askew {

class MainThreadQueue;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    long timeoutSeconds = 0;    // the whole transfer; 0: the library's default
    long readWriteSeconds = 0;  // connecting, and the longest stall while sending or reading
};

struct HttpResponse {
    int status = 0;     // 0 when no answer came
    std::string body;
    std::string error;  // why no answer came
};

using HttpCallback = std::function<void(const HttpResponse&)>;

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
    bool stopping_ = false;
    std::thread worker_;
};

// The online services' address the platform names (a page: the path to them on its own
// server, from ASKEW_ONLINE_SERVER); empty when it names none. The settings' own
// "onlineServer" comes before it.
std::string platformOnlineServer();

// The name of an HTTP status as the logs show it ("OK", "NotFound", …).
std::string httpStatusName(int status);

}  // namespace askew
