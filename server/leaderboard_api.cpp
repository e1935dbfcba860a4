// The notification service (topics, publish) and the table service (games row, score
// query) that the game's leaderboard client talks to.

#include <limits>

#include "server/api.h"
#include "server/expressions.h"
#include "server/leaderboard_rules.h"
#include "server/page_cache.h"
#include "server/score_check.h"
#include "server/score_queue.h"
#include "server/storage.h"

namespace askew::server {
namespace {

using nlohmann::json;

// Gives a pointer into `j`, so it's good only while `j` lives unchanged. `find` on a value that
// isn't an object yields `end()`, so such input comes back as nullptr like a missing name. A
// member that is present but null still gives a pointer.
const json* member(const json& j, const char* name) {
    const auto it = j.find(name);
    return it != j.end() ? &*it : nullptr;
}

// A missing member and one of another type, null included, both come back empty, so callers need
// one test for both. The text is copied and may outlive `j`.
std::optional<std::string> textMember(const json& j, const char* name) {
    const json* m = member(j, name);
    if (m == nullptr || !m->is_string()) return std::nullopt;
    return m->get<std::string>();
}

// Texts a score carries into the queue and the rows: short, and without NUL.
std::optional<std::string> scoreTextProblem(const ScoreMessage& m) {
    // These count bytes, not characters: a user name of 40 characters at three UTF-8 bytes each is
    // 120 bytes and is refused.
    constexpr std::size_t kMaxIdBytes = 64, kMaxUserNameBytes = 100;
    // A JSON string can carry an escaped NUL, which `std::string` keeps as an ordinary byte, so
    // the search looks inside the text and not just at its end.
    for (const std::string* t : {&m.client_id, &m.game_id, &m.leaderboard_id, &m.leaderboard_family,
                                 &m.user_id, &m.user_name, &m.user_type})
        if (t->find('\0') != std::string::npos) return "texts may not hold NUL characters";
    // client_id, game_id and user_id have no length test here. handlePublish ties them down
    // afterwards: the first two must name a provisioned game, and the last must equal the caller's
    // identity.
    for (const std::string* t : {&m.leaderboard_id, &m.leaderboard_family, &m.user_type})
        if (t->size() > kMaxIdBytes)
            return "leaderboard_id, leaderboard_family and user_type are at most " +
                   std::to_string(kMaxIdBytes) + " bytes";
    if (m.user_name.size() > kMaxUserNameBytes)
        return "user_name is at most " + std::to_string(kMaxUserNameBytes) + " bytes";
    return std::nullopt;
}

}  // namespace

// Works from the outside in: caller, request members, topic, envelope, score, then the game's own
// rules. Each failed test answers and returns, and nothing is marked or queued until the last one
// has passed, so a refused publish leaves no trace in the queue.
void handlePublish(ApiContext& ctx, const httplib::Request& req, httplib::Response& res) {
    const auto claims = ctx.authenticate(req, res);
    if (!claims) return;
    const auto j = ctx.body(req, res, {"TopicArn", "Message", "MessageStructure"});
    if (!j) return;
    const auto arn = textMember(*j, "TopicArn");
    const auto message = textMember(*j, "Message");
    const auto structure = textMember(*j, "MessageStructure");
    if (!arn || !message || !structure)
        return fail(res, 400, "TopicArn, Message and MessageStructure are needed as strings");
    if (*structure != "json") return fail(res, 400, "MessageStructure must be \"json\"");
    const auto topic = ctx.provisioned.topicByArn(*arn);
    if (!topic) return fail(res, 404, "no such topic");
    if (topic->name != kSaveTopic) return fail(res, 400, "nothing subscribes to that topic");

    // Message is JSON text inside JSON, and its member default holds the score as text once more,
    // so this is the second of three parses. With exceptions turned off, malformed text gives a
    // discarded value, which fails `is_object()` and ends as a 400 rather than a throw.
    const json envelope = json::parse(*message, nullptr, false);
    if (!envelope.is_object() || envelope.size() != 1 || !envelope.contains("default") ||
        !envelope["default"].is_string())
        return fail(res, 400, "the message must be a JSON object with one string member default");
    // This inner text is queued exactly as it came. The parsed score serves the checks and the
    // queue's key fields.
    const std::string delivered = envelope["default"].get<std::string>();
    std::string why;
    const auto score = parseScoreMessage(delivered, &why);
    if (!score) return fail(res, 400, why);
    if (const auto problem = scoreTextProblem(*score)) return fail(res, 400, *problem);
    if (!ctx.provisioned.hasGame(score->client_id, score->game_id))
        return fail(res, 400, "no such client and game");
    // A player publishes only their own scores.
    if (score->user_id != claims->identity_id)
        return fail(res, 403, "user_id must be the caller's identity");
    // A score that can never be stored is refused now, so the game does not count it posted.
    const auto families = ctx.provisioned.families(score->client_id, score->game_id);
    // A game without families and families that do not parse both leave `configs` empty, so one
    // test covers the two.
    const auto configs = families ? parseFamilies(*families) : std::nullopt;
    if (!configs) return fail(res, 400, "the game's leaderboard families are unreadable");
    // An empty refusal means the score is accepted; anything else is the reason sent to the
    // caller.
    if (const std::string refusal = refusalAtPublish(*configs, *score); !refusal.empty())
        return fail(res, 400, refusal);

    QueuedMessage q{randomHex(16), score->client_id, score->game_id, score->leaderboard_family,
                    delivered, 0};
    // Copied now because `q` is moved into the queue below, while the reply still needs the id.
    const std::string id = q.message_id;
    // Marked before it is stored, so that an apply right after the commit is not missed.
    if (ctx.pages != nullptr) ctx.pages->published(claims->identity_id, id, PageCache::Clock::now());
    // Stored before the subscriber is woken, since a wake that came first could find the queue
    // without this message. The 200 comes after both, so if the store throws, no MessageId is
    // sent.
    ctx.queue.store(std::move(q));
    if (ctx.subscriber != nullptr) ctx.subscriber->wake();
    reply(res, 200, json{{"MessageId", id}});
}

// Lists topics page by page. NextToken is the last ARN already given, base64url encoded, so the
// server keeps no state between pages.
void handleTopics(ApiContext& ctx, const httplib::Request& req, httplib::Response& res) {
    if (!ctx.authenticate(req, res)) return;
    std::string after;
    if (req.has_param("NextToken")) {
        const auto decoded = decodeBase64url(req.get_param_value("NextToken"));
        // An empty decoded token would act like no token at all and start the listing again from
        // the beginning.
        if (!decoded || decoded->empty() || decoded->find('\0') != std::string::npos) return fail(res, 400, "bad NextToken");
        after = *decoded;
    }
    const int64_t page = ctx.options.topicPageSize;
    // One row more than the page is asked for, to learn whether another page follows. With a page
    // size of 100, 101 rows mean there is more, and the extra one is dropped; 100 or fewer mean
    // this is the last page.
    std::vector<Topic> topics = ctx.storage.topics(after, page + 1);
    json out{{"Topics", json::array()}};
    const bool more = static_cast<int64_t>(topics.size()) > page;
    if (more) topics.resize(static_cast<std::size_t>(page));
    for (const Topic& t : topics) out["Topics"].push_back(json{{"TopicArn", t.arn}});
    // Read after the resize, so it is the last ARN sent. Taken from the extra row, the next page
    // would start after it and that topic would never be listed. `back()` needs a page size of at
    // least 1.
    if (more) out["NextToken"] = encodeBase64url(topics.back().arn);
    reply(res, 200, out);
}

namespace {

// The client and game a table name belongs to; `suffix` is "games" or "users".
std::optional<std::pair<std::string, std::string>> tableOwner(ApiContext& ctx,
                                                              const std::string& name,
                                                              const std::string& suffix) {
    // Builds the name of each provisioned game and compares it whole, instead of splitting the
    // name given. With prefix "p_", client "c1" and game "g1", the names are "p_c1_games" and
    // "p_c1_g1_users".
    for (const auto& [client, game] : ctx.provisioned.games()) {
        const std::string expected =
            suffix == "games" ? ctx.options.tablePrefix + client + "_games"
                              : ctx.options.tablePrefix + client + "_" + game + "_users";
        // All games of a client share one games table, so for "games" the first match wins and
        // only the client in the pair means anything. For "users" both halves count.
        if (name == expected) return std::make_pair(client, game);
    }
    return std::nullopt;
}

}  // namespace

// Reads the families of one game. A game that isn't found is no error: the answer is 200 with an
// empty object, and the caller tells by the missing Item.
void handleGetItem(ApiContext& ctx, const httplib::Request& req, httplib::Response& res) {
    if (!ctx.authenticate(req, res)) return;
    const auto j = ctx.body(req, res, {"TableName", "Key"});
    if (!j) return;
    const auto table = textMember(*j, "TableName");
    const json* key = member(*j, "Key");
    // Exactly one key member is allowed and it must be text, which is what makes the unchecked
    // dereference of game_id below valid.
    if (!table || key == nullptr || !key->is_object() || key->size() != 1 ||
        !textMember(*key, "game_id"))
        return fail(res, 400, "TableName and Key {\"game_id\": text} are needed");
    const auto owner = tableOwner(ctx, *table, "games");
    if (!owner) return fail(res, 400, "no such table");
    const std::string game = *textMember(*key, "game_id");
    // The client comes from the table name, the game from the key.
    const auto families = ctx.storage.gameFamilies(owner->first, game);
    json out = json::object();
    if (families) out["Item"] = json{{"game_id", game}, {"families", *families}};
    reply(res, 200, out);
}

namespace {

// Turns one page of rows into the answer. The combined id is the same for the whole query, so it
// is taken from `q` and repeated in each item.
json pageAnswer(const ScoreQuery& q, const ScorePage& page) {
    json items = json::array();
    for (const ScoreRow& r : page.items) {
        items.push_back(json{{"leaderboard_family_combined_id", q.combined_id},
                             {"user_id", r.user_id},
                             {"user_name", r.user_name},
                             {"score", r.score},
                             {"provider", r.provider},
                             {"is_deleted", r.is_deleted},
                             {"entry_id", r.entry_id}});
    }
    // Count covers this page alone, not the whole leaderboard.
    json out{{"Count", page.items.size()}};
    out["Items"] = std::move(items);
    // Left out when the page has no `last`, which tells the client to stop. These four members are
    // the ones startKey demands, so a client can send the object back unchanged as
    // ExclusiveStartKey; change the two together.
    if (page.last) {
        out["LastEvaluatedKey"] = json{{"leaderboard_family_combined_id", q.combined_id},
                                       {"score", page.last->score},
                                       {"user_id", page.last->user_id},
                                       {"entry_id", page.last->entry_id}};
    }
    return out;
}

std::optional<ScoreKey> startKey(const json& k, const std::string& combined) {
    // Size four together with the four lookups below rules out extra members.
    if (!k.is_object() || k.size() != 4) return std::nullopt;
    const auto cid = textMember(k, "leaderboard_family_combined_id");
    const auto user = textMember(k, "user_id");
    const auto entry = textMember(k, "entry_id");
    const json* score = member(k, "score");
    // A key taken from another leaderboard is refused, as its position means nothing in this one.
    // The score must be written as an integer: 12 passes, 12.0 does not.
    if (!cid || *cid != combined || !user || !entry || score == nullptr ||
        !score->is_number_integer())
        return std::nullopt;
    return ScoreKey{score->get<int64_t>(), *user, *entry};
}

}  // namespace

// Answers a score query from the kept pages or the database. The caller is authenticated before
// either. Identity only decides whether the kept pages are bypassed; the answer itself depends on
// the body, so callers can share it.
void handleQuery(ApiContext& ctx, const httplib::Request& req, httplib::Response& res) {
    const auto claims = ctx.authenticate(req, res);
    if (!claims) return;
    // A body answered before gets the same answer, so the kept answers are found by the
    // body's text, before it is parsed again.
    const auto now = PageCache::Clock::now();
    // Decided once for the whole request: a null `pages` means the answer is neither looked up nor
    // kept. That happens when there is no cache, the body is too long for a key, or this caller is
    // being bypassed.
    PageCache* pages = ctx.pages != nullptr && req.body.size() <= PageCache::kMaxKeyBytes &&
                               !ctx.pages->bypasses(claims->identity_id, now)
                           ? ctx.pages
                           : nullptr;
    if (pages != nullptr) {
        // Only answers that passed every check below are stored, so a hit can skip them. The key
        // is the raw text, so the same query with other spacing is a miss.
        if (const auto kept = pages->find(req.body, now)) {
            res.status = 200;
            res.set_content(*kept, "application/json");
            return;
        }
    }
    const auto j = ctx.body(req, res,
                            {"TableName", "IndexName", "KeyConditionExpression", "FilterExpression",
                             "ExpressionAttributeValues", "ScanIndexForward", "Limit",
                             "ExclusiveStartKey"});
    if (!j) return;
    const auto table = textMember(*j, "TableName");
    const auto index = textMember(*j, "IndexName");
    const auto keyText = textMember(*j, "KeyConditionExpression");
    const auto filterText = textMember(*j, "FilterExpression");
    const json* values = member(*j, "ExpressionAttributeValues");
    if (!table || !index || !keyText || !filterText || values == nullptr || !values->is_object())
        return fail(res, 400,
                    "TableName, IndexName, KeyConditionExpression, FilterExpression and "
                    "ExpressionAttributeValues are needed");
    const auto owner = tableOwner(ctx, *table, "users");
    if (!owner) return fail(res, 400, "no such table");
    if (*index != "leaderboard-family-score-index") return fail(res, 400, "no such index");

    std::string why;
    const auto key = parseKeyCondition(*keyText, why);
    if (!key) return fail(res, 400, why);
    const auto filter = parseFilter(*filterText, why);
    if (!filter) return fail(res, 400, why);

    // Every name is bound, every bound value is used, and each has the type its attribute
    // holds.
    std::set<std::string> used{key->value, filter->deletedValue};
    if (filter->userIdValues) used.insert(filter->userIdValues->begin(), filter->userIdValues->end());
    for (const auto& [name, v] : values->items())
        if (used.count(name) == 0) return fail(res, 400, "value " + name + " is not used");
    const auto boundText = [&](const std::string& name) -> std::optional<std::string> {
        return textMember(*values, name.c_str());
    };
    ScoreQuery q;
    q.client_id = owner->first;
    q.game_id = owner->second;
    const auto combined = boundText(key->value);
    if (!combined) return fail(res, 400, key->value + " must be bound to text");
    q.combined_id = *combined;
    const json* deleted = member(*values, filter->deletedValue.c_str());
    if (deleted == nullptr || !deleted->is_number_integer())
        return fail(res, 400, filter->deletedValue + " must be bound to a whole number");
    q.skipDeletedValue = deleted->get<int64_t>();
    if (filter->userIdValues) {
        // Makes the list present even before it has entries, which keeps a filter on users apart
        // from no such filter.
        q.user_ids.emplace();
        for (const std::string& name : *filter->userIdValues) {
            const auto id = boundText(name);
            if (!id) return fail(res, 400, name + " must be bound to text");
            q.user_ids->push_back(*id);
        }
    }
    const json* forward = member(*j, "ScanIndexForward");
    if (forward != nullptr && !forward->is_boolean())
        return fail(res, 400, "ScanIndexForward must be true or false");
    // Ascending is the default: only an explicit false turns the order round.
    q.descending = forward != nullptr && !forward->get<bool>();
    // The server's limit is a ceiling that the client can only lower: with 100 here, a Limit of
    // 500 gives 100 and a Limit of 20 gives 20.
    q.limit = ctx.options.queryPageLimit;
    if (const json* limit = member(*j, "Limit")) {
        // An unsigned value too large for int64_t turns negative in the conversion, so it's
        // refused here as well.
        if (!limit->is_number_integer() || limit->get<int64_t>() < 1)
            return fail(res, 400, "Limit must be a positive whole number");
        q.limit = std::min(q.limit, limit->get<int64_t>());
    }
    if (const json* start = member(*j, "ExclusiveStartKey")) {
        // Needs `combined_id`, which was set above, to check that the key belongs to this
        // leaderboard.
        q.start = startKey(*start, q.combined_id);
        if (!q.start) return fail(res, 400, "ExclusiveStartKey is not a key of this query");
    }

    // Taken before the rows are read and handed to `store` with them. Taken afterwards, a score
    // applied in between would leave old rows filed under the newer generation.
    const uint64_t generation = pages != nullptr ? pages->generation(q.client_id, q.game_id) : 0;
    std::string body = pageAnswer(q, ctx.storage.queryScores(q)).dump();
    res.status = 200;
    res.set_content(body, "application/json");
    // Comes last because it moves `body` away, after `set_content` has made its own copy for the
    // response.
    if (pages != nullptr) pages->store(req.body, q.client_id, q.game_id, generation, std::move(body), now);
}

// The handlers hold `ctx` by reference, so it must outlive `server` and any thread still running a
// route.
void installNotificationRoutes(HttpRoutes& server, ApiContext& ctx) {
    server.Get("/notify/topics", [&ctx](const httplib::Request& req, httplib::Response& res) {
        handleTopics(ctx, req, res);
    });
    server.Post("/notify/publish", [&ctx](const httplib::Request& req, httplib::Response& res) {
        handlePublish(ctx, req, res);
    });
}

// Both are POST because the handlers read their arguments from a JSON body, even though they
// change no rows. The same lifetime rule for `ctx` applies.
void installTableRoutes(HttpRoutes& server, ApiContext& ctx) {
    server.Post("/tables/get-item", [&ctx](const httplib::Request& req, httplib::Response& res) {
        handleGetItem(ctx, req, res);
    });
    server.Post("/tables/query", [&ctx](const httplib::Request& req, httplib::Response& res) {
        handleQuery(ctx, req, res);
    });
}

}  // namespace askew::server
