#pragma once
// A hostile or broken service for the game's online clients: every answer comes from the
// fuzz input, as records "STATUS\nBODY" separated by "\n=====\n" (status 0: no answer at
// all); the last one answers every later request. Requests wait until run() answers them,
// in order, as the main loop would.

#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz/targets/check.h"
#include "services/http_transport.h"

namespace askew::fuzz {

class ScriptedService final : public HttpTransport {
  public:
    explicit ScriptedService(std::string_view script) {
        const std::string_view separator = "\n=====\n";
        std::size_t at = 0;
        while (at <= script.size()) {
            const auto end = script.find(separator, at);
            const std::string_view record =
                script.substr(at, end == std::string_view::npos ? end : end - at);
            const auto line = record.find('\n');
            HttpResponse r;
            const std::string_view status = record.substr(0, line);
            r.status = status.size() <= 3 && !status.empty() &&
                               status.find_first_not_of("0123456789") == std::string_view::npos
                           ? std::stoi(std::string(status))
                           : 0;
            if (line != std::string_view::npos) r.body = std::string(record.substr(line + 1));
            if (r.status == 0) r.error = "no answer";
            answers_.push_back(std::move(r));
            if (end == std::string_view::npos) break;
            at = end + separator.size();
        }
    }
    void send(HttpRequest request, HttpCallback done) override {
        waiting_.emplace_back(std::move(request), std::move(done));
    }
    // Answers what is waiting, in order, until nothing is.
    void run() {
        while (!waiting_.empty()) {
            auto [request, done] = std::move(waiting_.front());
            waiting_.pop_front();
            // The last answer comes again for ever: a client must not follow a broken
            // service without end.
            FUZZ_CHECK(++sent_ < kMostRequests);
            const HttpResponse r = answers_.front();
            if (answers_.size() > 1) answers_.pop_front();
            if (r.status == 200) accepted_.push_back(request.url);
            done(r);
        }
    }
    // How many requests to a URL containing `path` were answered 200.
    int accepted(std::string_view path) const {
        int n = 0;
        for (const std::string& url : accepted_) n += url.find(path) != std::string::npos;
        return n;
    }

  private:
    static constexpr int kMostRequests = 5000;
    int sent_ = 0;
    std::deque<HttpResponse> answers_;
    std::deque<std::pair<HttpRequest, HttpCallback>> waiting_;
    std::deque<std::string> accepted_;
};

}  // namespace askew::fuzz
