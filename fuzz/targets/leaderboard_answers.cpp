// The game's leaderboard client against a hostile or broken service (scripted_service.h):
// every answer it gets comes from the input. The client goes online,
// publishes and reads twice, once with friends. Whatever the answers: every read answers
// its caller exactly once, a successful one with at most the rows asked for, only a publish
// the service answered 200 is confirmed, and no answer keeps the client asking for ever.

#include <string>

#include "fuzz/targets/check.h"
#include "fuzz/targets/scripted_service.h"
#include "services/leaderboards_manager.h"

using namespace askew;
using askew::fuzz::ScriptedService;

namespace {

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
    ScriptedService service(std::string_view(reinterpret_cast<const char*>(data), size));
    LeaderboardsManager client(LeaderboardSettings{}, service, service, nullptr);
    Confirmations confirmations;
    client.setLocalHighscoreManager(&confirmations);
    client.Start();
    service.run();
    if (client.loggedIn()) {
        client.SubmitScore("20261223", "daily", "player", "N/A", "ios", 17);
        service.run();
    }
    FUZZ_CHECK(confirmations.count <= service.accepted("/notify/publish"));
    read(client, service, 5, std::nullopt);
    std::vector<std::string> friends;
    for (int i = 0; i < 60; ++i) friends.push_back("friend" + std::to_string(i));
    read(client, service, 3, friends);
    return 0;
}
