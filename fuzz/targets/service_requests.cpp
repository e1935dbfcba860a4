// askew-services' JSON routes run straight on their handlers over a scratch SQLite
// database. The first byte picks the route, the second the caller's token, the rest is the
// body (the NextToken of a topic list). Whatever the input: the answer is a JSON object with a
// status the routes use, an error always says why, and a refused request stores nothing.

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "fuzz/targets/check.h"
#include "fuzz/targets/scratch_service.h"

using namespace askew::server;

namespace {

// The caller of the seeds: publishes name this id as their user_id.
constexpr const char* kPlayer = "0123456789abcdef0123456789abcdef";

struct Service : askew::fuzz::ScratchService {
    std::string playerToken, otherToken;

    Service() {
        storage.putGame("askew", "askew-chess",
                        R"([{"family_id":"daily","score_descending":0,"store_if_better":1,)"
                        R"("store_multiple_per_user":0}])");
        storage.addTopic(Topic{kSaveTopic, topicArn(kSaveTopic)});
        storage.addTopic(Topic{"other_topic", topicArn("other_topic")});
        storage.addIdentityPool("askew-local-pool");
        storage.addIdentity("askew-local-pool", kPlayer, "hash");
        const int64_t later = unixSeconds() + 3600;
        playerToken = signer.issue(Claims{kPlayer, "askew-local-pool", later});
        otherToken = signer.issue(Claims{"fedcba9876543210fedcba9876543210", "askew-local-pool", later});
    }

    std::map<std::string, int64_t> counts() {
        std::map<std::string, int64_t> out;
        for (const char* table : {"identity_pools", "identities", "topics", "games", "score_queue",
                                  "scores"})
            out[table] = rows(table);
        return out;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Service service;
    if (size < 2) return 0;
    using Handler = void (*)(ApiContext&, const httplib::Request&, httplib::Response&);
    static const Handler routes[] = {handleCredentials, handleTopics, handlePublish,
                                     handleGetItem, handleQuery};
    const std::size_t route = data[0] % std::size(routes);
    httplib::Request req;
    req.remote_addr = "127.0.0.1";
    const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    switch (data[1] % 3) {
        case 0: req.set_header("Authorization", "Bearer " + service.playerToken); break;
        case 1: req.set_header("Authorization", "Bearer " + service.otherToken); break;
        default: break;
    }
    if (route == 1) {
        if (!rest.empty()) req.params.emplace("NextToken", rest);
    } else {
        req.body = rest;
    }

    const auto before = service.counts();
    httplib::Response res;
    routes[route](service.ctx, req, res);
    const auto after = service.counts();

    static const std::set<int> statuses{200, 400, 401, 403, 404};
    FUZZ_CHECK(statuses.count(res.status) == 1);
    const nlohmann::json answer = nlohmann::json::parse(res.body, nullptr, false);
    FUZZ_CHECK(answer.is_object());
    if (res.status != 200) {
        FUZZ_CHECK(answer.contains("error") && answer["error"].is_string());
        FUZZ_CHECK(after == before);
        return 0;
    }
    FUZZ_CHECK(!answer.contains("error"));
    auto grown = before;
    if (route == 0 && answer.contains("IdentitySecret")) ++grown["identities"];
    if (route == 2) ++grown["score_queue"];
    FUZZ_CHECK(after == grown);
    // The queue holds what was accepted; keep it small.
    if (after.at("score_queue") > 1000)
        service.reading->query("DELETE FROM score_queue");
    return 0;
}
