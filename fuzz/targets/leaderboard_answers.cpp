// The game's leaderboard client against a hostile or broken service: every answer it gets
// comes from the input, as records "STATUS\nBODY" separated by "\n=====\n" (status 0: no
// answer at all); the last one answers every later request. The client goes online,
// publishes and reads twice, once with friends. Whatever the answers: every read answers
// its caller exactly once, a successful one with at most the rows asked for, only a publish
// the service answered 200 is confirmed, and no answer keeps the client asking for ever.

#include <deque>
#include <string>
#include <utility>

#include "fuzz/targets/check.h"
#include "services/leaderboards_manager.h"

using namespace askew;

namespace {

class ScriptedService final : public HttpTransport {
  public:
    explicit ScriptedService(const std::string& script) {
        const std::string separator = "\n=====\n";
        std::size_t at = 0;
        while (at <= script.size()) {
            const auto end = script.find(separator, at);
            const std::string record = script.substr(at, end == std::string::npos ? end : end - at);
            const auto line = record.find('\n');
            HttpResponse r;
            const std::string status = record.substr(0, line);
            r.status = status.size() <= 3 && !status.empty() &&
                               status.find_first_not_of("0123456789") == std::string::npos
                           ? std::stoi(status)
                           : 0;
            if (line != std::string::npos) r.body = record.substr(line + 1);
            if (r.status == 0) r.error = "no answer";
            answers_.push_back(std::move(r));
            if (end == std::string::npos) break;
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
            if (request.url.find("/notify/publish") != std::string::npos && r.status == 200)
                ++publishesAccepted;
            done(r);
        }
    }
    int publishesAccepted = 0;

  private:
    static constexpr int kMostRequests = 5000;
    int sent_ = 0;
    std::deque<HttpResponse> answers_;
    std::deque<std::pair<HttpRequest, HttpCallback>> waiting_;
};

struct Confirmations final : ScoreValidatorClass {
    void scoreSuccessfullySubmitted(const ScoreValidationObject&) override { ++count; }
    int count = 0;
};

void read(LeaderboardsManager& client, ScriptedService& service, int32_t records,
          const std::optional<std::vector<std::string>>& friends) {
    int answers = 0;
    LeaderboardResults last;
    client.GetLeaderboard("20261223", "daily", 1, records, "ALL", friends,
                          [&](const LeaderboardResults& r) {
                              ++answers;
                              last = r;
                          });
    service.run();
    FUZZ_CHECK(answers == 1);
    if (last.Success) FUZZ_CHECK(last.Records.size() <= static_cast<std::size_t>(records));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzQuietLog();
    ScriptedService service(std::string(reinterpret_cast<const char*>(data), size));
    LeaderboardsManager client(LeaderboardSettings{}, service, service, nullptr);
    Confirmations confirmations;
    client.setLocalHighscoreManager(&confirmations);
    client.Start();
    service.run();
    if (client.loggedIn()) {
        client.SubmitScore("20261223", "daily", "player", "N/A", "ios", 17);
        service.run();
    }
    FUZZ_CHECK(confirmations.count <= service.publishesAccepted);
    read(client, service, 5, std::nullopt);
    std::vector<std::string> friends;
    for (int i = 0; i < 60; ++i) friends.push_back("friend" + std::to_string(i));
    read(client, service, 3, friends);
    return 0;
}
