// askew-services as a process on loopback: what it answers, what it refuses, and what it
// keeps through restarts, kills and shutdowns.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "server/auth.h"
#include "server/storage.h"
#include "tests/support/service_process.h"

namespace askew::test {
namespace {

using nlohmann::json;

// Copies the whole stream buffer into a string. A file that cannot be opened gives an empty string
// and no error, so a caller that looks for the absence of something must first check that the text
// holds anything at all.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets its own fixture object and so its own directory. Services started one after
// another in the same test share that directory, which is how the restart tests find the earlier
// data again. The directory is a member, so it outlives every ServiceProcess made in a test body.
class ServiceTest : public ::testing::Test {
  protected:
    void SetUp() override { provisionGame(dir_.path()); }
    const std::filesystem::path& dir() const { return dir_.path(); }
    // Opens the service's database file directly from the test process. The tests call it only
    // before a service is started or after stop() has returned, so the two do not have the file
    // open together.
    server::Storage openStorage() {
        return server::Storage(server::openSqlite((dir() / "askew-services.sqlite3").string()));
    }

  private:
    TempDir dir_{"askew-services-test"};
};

// Runs in three stages over one directory: topics are written straight to the storage, a first
// service takes two scores and is stopped, and a second service must answer with the same rows.
TEST_F(ServiceTest, ScoresTravelFromPublishToQueryAndSurviveARestart) {
    {
        // The inner block closes this storage before the service starts on the same file.
        server::Storage storage = openStorage();
        for (const char* name : {"a_topic", "b_topic", "c_topic", "z_topic"})
            storage.addTopic(server::Topic{name, "arn:askew:notify:us-east-1:askew-services:" +
                                                     std::string(name)});
    }
    std::string save;
    {
        // A page size of 2 makes the topic listing span several pages: the four topics added above
        // and the save topic come as 2 + 2 + 1, hence the three pages and five ARNs expected
        // below.
        ServiceProcess service(dir(), {"--topic-page-size", "2", "--query-page-limit", "2"});
        const Identity alice = newIdentity(service.port());
        const Identity bob = newIdentity(service.port());
        EXPECT_NE(alice.id, bob.id);

        // Five topics, two to a page.
        std::vector<std::string> arns;
        std::string next;
        int pages = 0;
        // The first request carries no token; each later one passes on the NextToken of the page
        // before, and a page without one ends the loop. The bound of ten pages stops a listing
        // whose tokens lead nowhere new.
        do {
            const Answer a = get(service.port(),
                                 "/notify/topics" + (next.empty() ? "" : "?NextToken=" + next),
                                 alice.token);
            ASSERT_EQ(a.status, 200);
            ++pages;
            for (const json& t : a.body["Topics"]) arns.push_back(t["TopicArn"]);
            next = a.body.value("NextToken", "");
        } while (!next.empty() && pages < 10);
        EXPECT_EQ(pages, 3);
        ASSERT_EQ(arns.size(), 5u);
        // The fifth ARN is not one of the four added by hand, so it must have been there already.
        for (const std::string& arn : arns)
            if (arn.find("leaderboards_lambda_save") != std::string::npos) save = arn;
        ASSERT_FALSE(save.empty());

        // Each player publishes under their own token, because a score sent with somebody else's
        // is answered 403. The better score, 12, is sent last, so arrival order alone cannot give
        // the expected ranking.
        for (const auto& [who, score] : {std::pair{alice, 30}, std::pair{bob, 12}}) {
            const Answer a =
                post(service.port(), "/notify/publish", scorePublish(who.id, "daily", "20261223", score),
                     who.token);
            ASSERT_EQ(a.status, 200) << a.body.dump();
            EXPECT_EQ(a.body["MessageId"].get<std::string>().size(), 32u);
        }
        // A publish is answered before its score need be on the leaderboard, so the rows are
        // waited for and not read once.
        const auto rows = waitForRows(service.port(), alice.token, "daily-20261223", 2);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0]["user_id"], bob.id);  // fewer is better
        EXPECT_EQ(rows[0]["score"], 12);
        EXPECT_EQ(rows[1]["user_id"], alice.id);
        // The clean exit is checked here, and the first process has to be gone before the second
        // one starts on the same directory.
        EXPECT_EQ(service.stop(), 0);
    }
    ServiceProcess again(dir());
    const Identity carol = newIdentity(again.port());
    // Read once, without waiting: the scores were applied before the stop, so a fresh process must
    // have them from the database at once.
    const auto rows = leaderboardRows(again.port(), carol.token, "daily-20261223");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["score"], 12);
    const Answer game = post(again.port(), "/tables/get-item",
                             R"({"TableName":"lfg_brkt_leaderboards_askew_games","Key":{"game_id":"askew-chess"}})",
                             carol.token);
    ASSERT_EQ(game.status, 200);
    // The families member is a string that itself holds JSON, so it is searched as text. The match
    // depends on there being no space after the colon.
    EXPECT_NE(game.body["Item"]["families"].get<std::string>().find("\"family_id\":\"daily\""),
              std::string::npos);
}

// Pages are kept for ten minutes here, so only the cache's own rules can make a new score
// show: the publisher reads past it, and the score's apply drops the page for everyone.
TEST_F(ServiceTest, KeptPagesShowAnAppliedScoreOnTheNextRead) {
    ServiceProcess service(dir(), {"--page-cache-ms", "600000"});
    const Identity alice = newIdentity(service.port());
    const Identity bob = newIdentity(service.port());
    const Identity carol = newIdentity(service.port());
    ASSERT_EQ(post(service.port(), "/notify/publish", scorePublish(alice.id, "daily", "20261224", 40),
                   alice.token).status, 200);
    // Carol's reads put the one-row page in the cache. Without them the later check would pass
    // even if applied scores dropped nothing.
    ASSERT_EQ(waitForRows(service.port(), carol.token, "daily-20261224", 1).size(), 1u);
    ASSERT_EQ(leaderboardRows(service.port(), carol.token, "daily-20261224").size(), 1u);  // kept

    ASSERT_EQ(post(service.port(), "/notify/publish", scorePublish(bob.id, "daily", "20261224", 25),
                   bob.token).status, 200);
    // Bob reads first, so by the time carol asks, his score is known to be applied. She did not
    // publish it, so she sees two rows only if the page kept for her earlier was dropped; waiting
    // out its ten minutes is not an option here.
    const auto mine = waitForRows(service.port(), bob.token, "daily-20261224", 2);
    ASSERT_EQ(mine.size(), 2u);
    const auto theirs = waitForRows(service.port(), carol.token, "daily-20261224", 2);
    ASSERT_EQ(theirs.size(), 2u);
    EXPECT_EQ(theirs[0]["score"], 25);
}

TEST_F(ServiceTest, ATermRightAfterTheStartStillStopsIt) {
    // The signal may come before the server has begun to accept; it must not be lost. The
    // window is narrow, so it is tried many times.
    for (int i = 0; i < 60; ++i) {
        ServiceProcess service(dir(), {"--quiet"});
        // An ASSERT, so the first start that does not stop cleanly ends the test and the message
        // gives its number. All the starts after the first run over a directory that has been used
        // before.
        ASSERT_EQ(service.stop(), 0) << "start " << i;
    }
}

// Sends a table of requests that are each wrong in one way, then stops the service and looks into
// its database and log to see that none of them left a score, a queued message or a secret behind.
TEST_F(ServiceTest, BadRequestsGetAClientErrorAndStoreNothing) {
    ServiceProcess service(dir(), {"--body-limit", "4096"});
    const Identity me = newIdentity(service.port());
    const Identity other = newIdentity(service.port());
    // Signs with the key from the service's own directory, so the expired token below has a good
    // signature and its age is the one thing wrong with it.
    const server::TokenSigner signer = server::TokenSigner::fromKeyFile(dir() / "signing.key");
    const std::string expired =
        signer.issue(server::Claims{me.id, "askew-local-pool", server::unixSeconds() - 1});
    // Only the last four characters change, so the length and the claims stay as they were and the
    // signature no longer fits. The token must have at least four characters, or the subtraction
    // wraps round.
    const std::string forged = me.token.substr(0, me.token.size() - 4) + "AAAA";
    const std::string good = scorePublish(me.id, "daily", "1", 5);
    // The message is wrapped twice: its JSON text becomes the string under "default", and the text
    // of that object becomes the string under "Message". A service that unwraps one level too few
    // sees a string where it expects an object.
    const auto publishWith = [&](const json& message) {
        return json{{"TopicArn", "arn:askew:notify:us-east-1:askew-services:leaderboards_lambda_save"},
                    {"MessageStructure", "json"},
                    {"Message", json{{"default", message.dump()}}.dump()}}
            .dump();
    };
    // Undoes the wrapping from the outside in, body, then Message, then default, to get the plain
    // score object that the cases below alter.
    json score = json::parse(json::parse(json::parse(good)["Message"].get<std::string>())["default"]
                                 .get<std::string>());
    // Alters the inner score message, working on a copy so that cases do not affect each other. A
    // null value removes the member, so changed("user_type", nullptr) tests a missing member and
    // cannot be used to send a JSON null. A name not yet present, such as is_deleted, is added.
    const auto changed = [&](const char* member, const json& value) {
        json m = score;
        if (value.is_null()) {
            m.erase(member);
        } else {
            m[member] = value;
        }
        return publishWith(m);
    };
    // Alters the outer publish body and leaves the score message inside it intact, unless Message
    // itself is the member replaced.
    const auto withMember = [&](const char* member, const json& value) {
        json b = json::parse(good);
        b[member] = value;
        return b.dump();
    };
    // The query all the query cases start from. It asks for daily-1, the list that the score in
    // the good message would land on.
    json q = json::parse(leaderboardQuery("daily-1"));
    const auto query = [&](const char* member, const json& value) {
        json b = q;
        b[member] = value;
        return b.dump();
    };

    // An empty token stands for a request without one. The status is the exact answer expected, so
    // a refusal for the wrong reason often shows up as a different number.
    struct Case {
        const char* name;
        const char* path;
        std::string token;
        std::string body;
        int status;
    };
    // The status tells the kinds of refusal apart: 401 for a token that proves nothing, 403 for a
    // valid token used for another user, 404 for an unknown topic or route, 413 for size and 400
    // for content. The oversized body is 5000 spaces before a good one; leading spaces are legal
    // JSON, so its length alone is wrong. The large score is 2 to the power 32, one more than 32
    // unsigned bits can hold.
    const std::vector<Case> cases{
        {"no token", "/notify/publish", "", good, 401},
        {"forged token", "/notify/publish", forged, good, 401},
        {"expired token", "/notify/publish", expired, good, 401},
        {"another's token", "/notify/publish", other.token, good, 403},
        {"malformed JSON", "/notify/publish", me.token, "{\"TopicArn\": ", 400},
        {"not an object", "/notify/publish", me.token, "[1,2]", 400},
        {"oversized body", "/notify/publish", me.token, std::string(5000, ' ') + good, 413},
        {"unknown member", "/notify/publish", me.token,
         withMember("Subject", "x"), 400},
        {"wrong structure", "/notify/publish", me.token,
         withMember("MessageStructure", "text"), 400},
        {"unknown topic", "/notify/publish", me.token,
         withMember("TopicArn", "arn:nope"), 404},
        {"message not JSON", "/notify/publish", me.token,
         withMember("Message", "hello"), 400},
        {"no default member", "/notify/publish", me.token,
         withMember("Message", "{\"email\":\"x\"}"), 400},
        {"score as text", "/notify/publish", me.token, changed("score", "5"), 400},
        {"score too large", "/notify/publish", me.token, changed("score", 4294967296LL), 400},
        {"missing member", "/notify/publish", me.token, changed("user_type", nullptr), 400},
        {"extra member", "/notify/publish", me.token, changed("is_deleted", 0), 400},
        {"unknown game", "/notify/publish", me.token, changed("game_id", "other-game"), 400},
        {"query without token", "/tables/query", "", q.dump(), 401},
        {"unknown table", "/tables/query", me.token, query("TableName", "scores"), 400},
        {"unknown index", "/tables/query", me.token, query("IndexName", "primary"), 400},
        {"OR 1=1", "/tables/query", me.token,
         query("FilterExpression", "is_deleted <> :one OR 1=1"), 400},
        {"extra key clause", "/tables/query", me.token,
         query("KeyConditionExpression", "leaderboard_family_combined_id = :v_cid AND score > :one"),
         400},
        {"unbound name", "/tables/query", me.token,
         query("FilterExpression", "is_deleted <> :one AND user_id IN (:val1 )"), 400},
        {"unused value", "/tables/query", me.token,
         query("ExpressionAttributeValues", {{":v_cid", "daily-1"}, {":one", 1}, {":x", "y"}}), 400},
        {"value of the wrong type", "/tables/query", me.token,
         query("ExpressionAttributeValues", {{":v_cid", "daily-1"}, {":one", "1"}}), 400},
        {"quoted literal", "/tables/query", me.token,
         query("FilterExpression", "is_deleted <> '1'"), 400},
        {"start key of another list", "/tables/query", me.token,
         query("ExclusiveStartKey", {{"leaderboard_family_combined_id", "weekly-1"},
                                     {"score", 1}, {"user_id", "u"}, {"entry_id", "e"}}),
         400},
        {"unknown games table", "/tables/get-item", me.token,
         R"({"TableName":"lfg_brkt_leaderboards_other_games","Key":{"game_id":"askew-chess"}})", 400},
        {"key with extra member", "/tables/get-item", me.token,
         R"({"TableName":"lfg_brkt_leaderboards_askew_games","Key":{"game_id":"askew-chess","x":1}})",
         400},
        {"unknown pool", "/identity/credentials", "", R"({"IdentityPoolId":"nope"})", 400},
        {"identity without secret", "/identity/credentials", "",
         json{{"IdentityPoolId", "askew-local-pool"}, {"IdentityId", me.id}}.dump(), 400},
        {"wrong secret", "/identity/credentials", "",
         json{{"IdentityPoolId", "askew-local-pool"}, {"IdentityId", me.id},
              {"IdentitySecret", other.secret}}
             .dump(),
         401},
        {"no such route", "/tables/scan", me.token, "{}", 404},
    };
    // EXPECT, not ASSERT, so that one failing case does not hide the ones after it.
    for (const Case& c : cases) {
        const Answer a = post(service.port(), c.path, c.body, c.token);
        EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body.dump();
        // Refusals share one form, a JSON object with an error member, even for the malformed body
        // and the unknown route.
        EXPECT_TRUE(a.body.is_object() && a.body.contains("error")) << c.name;
    }

    // A quote in a value is only a value: no rows, no error.
    const Answer quoted = post(service.port(), "/tables/query",
                               query("ExpressionAttributeValues",
                                     {{":v_cid", "daily-1' OR '1'='1"}, {":one", 1}}),
                               me.token);
    EXPECT_EQ(quoted.status, 200);
    EXPECT_EQ(quoted.body["Count"], 0);

    // The service is stopped first, so nothing is still being applied when the database is read.
    // An empty queue alone would not do, as a message might already have become a score; the query
    // below covers that.
    EXPECT_EQ(service.stop(), 0);
    server::Storage storage = openStorage();
    EXPECT_EQ(storage.queueDepth(), 0);
    server::ScoreQuery all;
    all.client_id = "askew";
    all.game_id = "askew-chess";
    all.combined_id = "daily-1";
    EXPECT_TRUE(storage.queryScores(all).items.empty());
    // The log names identities, never tokens or secrets.
    const std::string log = readFile(dir() / "service.log");
    // Finding the identity first proves that the log was read and has content. The absence checks
    // after it would also pass on an empty string.
    EXPECT_NE(log.find(me.id), std::string::npos);
    EXPECT_EQ(log.find(me.token), std::string::npos);
    EXPECT_EQ(log.find(me.secret), std::string::npos);
    EXPECT_EQ(log.find(expired), std::string::npos);
}

// Tries every bad token on each of the four routes that want one. With the rate limit set to 0 the
// many requests are not answered 429 in place of 401.
TEST_F(ServiceTest, EveryRouteWithATokenRefusesAMissingForgedOrExpiredOne) {
    ServiceProcess service(dir(), {"--rate-limit", "0"});
    const Identity me = newIdentity(service.port());
    const server::TokenSigner signer = server::TokenSigner::fromKeyFile(dir() / "signing.key");
    // Issues the same claims with a later expiry under a different key, so that only the signature
    // can give the token away.
    const server::TokenSigner otherKey(server::TokenSigner::Key{1, 2, 3});
    const int64_t later = server::unixSeconds() + 600;
    const std::vector<std::pair<const char*, std::string>> tokens{
        {"none", ""},
        {"expired", signer.issue(server::Claims{me.id, "askew-local-pool", server::unixSeconds() - 1})},
        {"signed by another key", otherKey.issue(server::Claims{me.id, "askew-local-pool", later})},
        {"claims changed", [&] {
             // The payload of another identity under this token's signature.
             const std::string other = signer.issue(server::Claims{"someone", "askew-local-pool", later});
             // The first part ends just before the last dot and the second begins with it, so the
             // joined token keeps the normal shape: claims naming "someone" followed by a
             // signature made for other claims.
             return other.substr(0, other.rfind('.')) + me.token.substr(me.token.rfind('.'));
         }()},
        {"truncated", me.token.substr(0, me.token.size() / 2)},
        {"not a token", "' OR '1'='1"},
    };
    const std::string getItem =
        R"({"TableName":"lfg_brkt_leaderboards_askew_games","Key":{"game_id":"askew-chess"}})";
    for (const auto& [name, token] : tokens) {
        EXPECT_EQ(get(service.port(), "/notify/topics", token).status, 401) << name;
        EXPECT_EQ(post(service.port(), "/notify/publish", scorePublish(me.id, "daily", "8", 2), token)
                      .status,
                  401)
            << name;
        EXPECT_EQ(post(service.port(), "/tables/get-item", getItem, token).status, 401) << name;
        EXPECT_EQ(post(service.port(), "/tables/query", leaderboardQuery("daily-8"), token).status, 401)
            << name;
    }
    // The same token in another scheme is not taken either.
    httplib::Client c("127.0.0.1", service.port());
    // The header is written by hand here, since the helpers take just the token and leave no
    // choice of scheme. The token itself is valid, so the scheme is the only reason to refuse it.
    const auto basic = c.Get("/notify/topics", {{"Authorization", "Basic " + me.token}});
    ASSERT_TRUE(basic);
    EXPECT_EQ(basic->status, 401);
    // The publishes refused above were all for daily-8, so a row here would mean that one was
    // stored in spite of its 401.
    EXPECT_TRUE(leaderboardRows(service.port(), me.token, "daily-8").empty());
}

TEST_F(ServiceTest, QuotesAndSqlInEveryTextAreKeptAsText) {
    ServiceProcess service(dir(), {"--rate-limit", "0"});
    const Identity me = newIdentity(service.port());
    // Mixes what could break out of SQL, JSON or a format string: both kinds of quote, a statement
    // end, a comment mark, a backslash, a percent sign and a letter outside ASCII. It must come
    // back character for character.
    const std::string evil = "x'); DROP TABLE scores; -- \" \\ %s \u00e9";
    // Built by hand because scorePublish takes no user name or user type, and these are the texts
    // under test.
    json message{{"client_id", "askew"},        {"game_id", "askew-chess"},
                 {"leaderboard_id", "1' OR '1'='1"}, {"leaderboard_family", "daily"},
                 {"user_id", me.id},            {"user_name", evil},
                 {"user_type", evil},           {"score", 5}};
    const json publish{{"TopicArn", "arn:askew:notify:us-east-1:askew-services:leaderboards_lambda_save"},
                       {"MessageStructure", "json"},
                       {"Message", json{{"default", message.dump()}}.dump()}};
    ASSERT_EQ(post(service.port(), "/notify/publish", publish.dump(), me.token).status, 200);
    // The list id is the family, a dash and the leaderboard id, so the quotes in the leaderboard
    // id become part of the name of an ordinary list.
    const auto rows = waitForRows(service.port(), me.token, "daily-1' OR '1'='1", 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["user_name"], evil);
    // What is published as user_type is read back as provider.
    EXPECT_EQ(rows[0]["provider"], evil);
    // If the id were cut at its first quote, the score would show up here under daily-1.
    EXPECT_TRUE(leaderboardRows(service.port(), me.token, "daily-1").empty());

    // Refused where a name must match, answered empty where it is only looked up.
    message["game_id"] = "askew-chess' OR '1'='1";
    // A copy is changed, and the message has to be dumped into it again, because Message holds
    // text and does not follow later edits of the object.
    json refused = publish;
    refused["Message"] = json{{"default", message.dump()}}.dump();
    EXPECT_EQ(post(service.port(), "/notify/publish", refused.dump(), me.token).status, 400);
    const Answer item = post(service.port(), "/tables/get-item",
                             json{{"TableName", "lfg_brkt_leaderboards_askew_games"},
                                  {"Key", {{"game_id", "x' OR '1'='1"}}}}
                                 .dump(),
                             me.token);
    EXPECT_EQ(item.status, 200);
    EXPECT_FALSE(item.body.contains("Item"));
    const Answer table = post(service.port(), "/tables/query",
                              [] {
                                  // The extra SQL is appended to the table name, which has to
                                  // match a known table as a whole and is refused with 400.
                                  json q = json::parse(leaderboardQuery("daily-1"));
                                  q["TableName"] = "lfg_brkt_leaderboards_askew_askew-chess_users; --";
                                  return q.dump();
                              }(),
                              me.token);
    EXPECT_EQ(table.status, 400);
    const Answer topics = get(service.port(),
                              "/notify/topics?NextToken=" + server::encodeBase64url("' OR 1=1 --"),
                              me.token);
    EXPECT_EQ(topics.status, 200);
    // The token is properly encoded, so its decoded text is really used as the place to continue
    // from. A quote sorts before the "a" of "arn", so the one topic present still follows it; if
    // the text ran as SQL or broke it, the answer would differ.
    EXPECT_EQ(topics.body["Topics"].size(), 1u);  // every ARN sorts after a quote
    EXPECT_EQ(service.stop(), 0);
    EXPECT_EQ(openStorage().queueDepth(), 0);
}

TEST_F(ServiceTest, AnIdentityComesBackWithItsSecret) {
    ServiceProcess service(dir());
    const Identity me = newIdentity(service.port());
    const Answer again = post(service.port(), "/identity/credentials",
                              json{{"IdentityPoolId", "askew-local-pool"},
                                   {"IdentityId", me.id},
                                   {"IdentitySecret", me.secret}}
                                  .dump());
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(again.body["IdentityId"], me.id);
    // The secret is not repeated on a return, so a client has to keep the one it was given at
    // first.
    EXPECT_FALSE(again.body.contains("IdentitySecret"));
    EXPECT_EQ(get(service.port(), "/notify/topics", again.body["Token"]).status, 200);
}

// With a burst of 3 and one more request allowed each second, six quick calls outrun the limit.
// Only the first and last answers are checked, because a slow run may let an extra call through in
// between.
TEST_F(ServiceTest, AnIdentityOverItsRateGets429) {
    ServiceProcess service(dir(), {"--rate-limit", "1", "--rate-burst", "3"});
    const Identity me = newIdentity(service.port());
    std::vector<int> statuses;
    for (int i = 0; i < 6; ++i) statuses.push_back(get(service.port(), "/notify/topics", me.token).status);
    EXPECT_EQ(statuses[0], 200);
    EXPECT_EQ(statuses.back(), 429);
}

TEST_F(ServiceTest, PagesAndFriendListsHaveTheirLimits) {
    // Rate limits are off, since the test sends many requests in a row. The page limit of 3 is
    // below the five scores published, so a full page always leaves rows behind.
    ServiceProcess service(dir(), {"--query-page-limit", "3", "--rate-limit", "0"});
    const Identity me = newIdentity(service.port());
    for (int i = 1; i <= 5; ++i) {
        // A new identity for each score, as a player can publish only for themselves. The scores
        // are 1 to 5.
        const Identity p = newIdentity(service.port());
        ASSERT_EQ(post(service.port(), "/notify/publish", scorePublish(p.id, "daily", "9", i), p.token)
                      .status,
                  200);
    }
    // Five rows are expected although a page holds three, so the helper has to follow the pages to
    // gather them.
    ASSERT_EQ(waitForRows(service.port(), me.token, "daily-9", 5).size(), 5u);
    const json q = json::parse(leaderboardQuery("daily-9"));

    struct PageCase {
        json limit;  // null: none given
        int status;
        int count;
    };
    // With no limit the page limit of 3 applies, a smaller one is obeyed, and a huge one is cut
    // down to 3 and not refused. Zero, a negative number and a number given as text are errors;
    // their count is not looked at.
    for (const PageCase& c : std::vector<PageCase>{
             {nullptr, 200, 3}, {1, 200, 1}, {1000000, 200, 3}, {0, 400, 0}, {-1, 400, 0}, {"2", 400, 0}}) {
        json body = q;
        // For null the member is left out altogether, which is not the same request as one with
        // Limit set to null.
        if (!c.limit.is_null()) body["Limit"] = c.limit;
        const Answer a = post(service.port(), "/tables/query", body.dump(), me.token);
        EXPECT_EQ(a.status, c.status) << c.limit.dump();
        if (c.status == 200) {
            EXPECT_EQ(a.body["Count"], c.count) << c.limit.dump();
            // At most three of the five rows came back, so each accepted answer must say where to
            // go on.
            EXPECT_TRUE(a.body.contains("LastEvaluatedKey")) << c.limit.dump();
        }
    }

    // Friends: at most 100 ids in one query.
    const auto friendsQuery = [&](int n) {
        json body = q;
        std::string names;
        for (int i = 1; i <= n; ++i) {
            const std::string name = ":val" + std::to_string(i);
            body["ExpressionAttributeValues"][name] = "user" + std::to_string(i);
            names += (i > 1 ? ", " : "") + name;
        }
        body["FilterExpression"] = "is_deleted <> :one AND user_id IN (" + names + ")";
        return body.dump();
    };
    EXPECT_EQ(post(service.port(), "/tables/query", friendsQuery(100), me.token).status, 200);
    EXPECT_EQ(post(service.port(), "/tables/query", friendsQuery(101), me.token).status, 400);
}

TEST_F(ServiceTest, AnAddressOverItsRateGets429WithRetryAfter) {
    // The identity limit is off and /healthz takes no token, so a 429 here can come only from the
    // address limit.
    ServiceProcess service(dir(), {"--address-rate-limit", "1", "--rate-limit", "0"});
    httplib::Client c("127.0.0.1", service.port());
    std::vector<int> statuses;
    std::string retryAfter;
    for (int i = 0; i < 8; ++i) {
        const auto res = c.Get("/healthz");
        ASSERT_TRUE(res);
        statuses.push_back(res->status);
        if (res->status == 429) retryAfter = res->get_header_value("Retry-After");
    }
    EXPECT_EQ(statuses[0], 200);
    EXPECT_EQ(statuses.back(), 429);
    EXPECT_FALSE(retryAfter.empty());
}

// A caller that spent its burst and waited as long as Retry-After says is served again: the
// limit slows a caller down, it never locks one out. The rates are short so the wait is one
// Retry-After; a refill slower than the rate, or none, leaves the caller refused.
TEST_F(ServiceTest, ACallerRefusedForItsRateIsServedAgainAfterRetryAfter) {
    // At five requests a second one more is allowed after 200 ms, so a wait of even a single whole
    // second is ample for the call that follows it.
    ServiceProcess service(dir(), {"--rate-limit", "5", "--rate-burst", "2",
                                   "--address-rate-limit", "5"});
    const Identity me = newIdentity(service.port());
    httplib::Client c("127.0.0.1", service.port());
    waitForAnswers(c);
    const httplib::Headers bearer{{"Authorization", "Bearer " + me.token}};
    // Lets the same loop check both limits, once with a token and once with nothing but the
    // address.
    struct Caller {
        const char* what;
        std::function<httplib::Result()> call;
    };
    const Caller callers[] = {
        {"an identity", [&] { return c.Get("/notify/topics", bearer); }},
        {"an address", [&] { return c.Get("/healthz"); }},
    };
    for (const Caller& caller : callers) {
        SCOPED_TRACE(caller.what);
        std::string retryAfter;
        // Calls until the first refusal and keeps its Retry-After. The bound of 200 ends the loop
        // if no refusal comes, which the assertion after it reports.
        for (int i = 0; i < 200 && retryAfter.empty(); ++i) {
            const auto res = caller.call();
            ASSERT_TRUE(res);
            if (res->status == 429) retryAfter = res->get_header_value("Retry-After");
        }
        ASSERT_FALSE(retryAfter.empty()) << "never refused";
        // std::stoi needs the header to start with a number of seconds; it throws on a date, which
        // HTTP would also allow here.
        std::this_thread::sleep_for(std::chrono::seconds(std::stoi(retryAfter)));
        const auto again = caller.call();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, 200) << "still refused after Retry-After";
    }
}

// Opens a connection and sends the start of a request, then nothing more.
int stalledConnection(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error("cannot connect");
    // Stops in the middle of a header name, so the service cannot treat the headers as finished
    // and has to go on waiting.
    const std::string start = "POST /notify/publish HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Le";
    if (::send(fd, start.data(), start.size(), 0) != static_cast<ssize_t>(start.size()))
        throw std::runtime_error("cannot send");
    // The caller owns the descriptor and must close it.
    return fd;
}

TEST_F(ServiceTest, StalledClientsLoseTheirConnectionAndCannotHoldEveryWorker) {
    ServiceProcess service(dir(), {"--threads", "2", "--read-timeout", "1"});
    // Three stalled clients against two threads: both workers are taken and a third client is
    // waiting too, all before the normal request is made.
    std::vector<int> stalled{stalledConnection(service.port()), stalledConnection(service.port()),
                             stalledConnection(service.port())};
    // Every worker holds a stalled client; this request is served once they are cut off.
    httplib::Client c("127.0.0.1", service.port());
    c.set_read_timeout(std::chrono::seconds(60));
    const auto res = c.Get("/healthz");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    for (const int fd : stalled) {
        // Closed by the service (whatever it says first); the bound only keeps a broken
        // service from hanging the test.
        timeval bound{60, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        char buffer[512];
        ssize_t n = 0;
        // Reads away whatever the service sent. recv returns 0 when the other side has closed and
        // -1 on an error or when the 60 seconds run out, so the check after the loop passes only
        // on a proper close.
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
        }
        EXPECT_EQ(n, 0);
        ::close(fd);
    }
}

// A slow-loris client: from `source` (an address of 127/8) it sends a request whose
// headers never end, a byte every 200 ms (well inside the read timeout), until the
// service closes the connection; it keeps what the service sent meanwhile.
class TricklingClient {
  public:
    // The thread is started in the body and not in the initializer list, because thread_ is
    // declared before the flags, the mutex and the buffer; started earlier, it could use them
    // before they exist.
    TricklingClient(int port, const char* source) : fd_(connectFrom(port, source)) {
        thread_ = std::thread([this] { trickle(); });
    }
    // The order matters: the flag ends the loop, the join waits for it, up to one 200 ms pause,
    // and only then is the descriptor closed, so the thread cannot send on a number that has been
    // given to something else.
    ~TricklingClient() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    // What the service sent, once it has closed the connection.
    std::optional<std::string> answer() {
        std::lock_guard lock(mutex_);
        // closed_ is set after the last bytes are stored, and nothing is added later, so an answer
        // that is returned is complete. An empty optional means the connection is still open.
        return closed_ ? std::optional(received_) : std::nullopt;
    }

    // Waits until `count` of the clients are closed by the service; the bound only keeps a
    // broken service from hanging the test.
    static void waitUntilClosed(const std::vector<std::unique_ptr<TricklingClient>>& clients,
                                std::size_t count) {
        // Checks every 100 ms, up to 600 times, about a minute. It returns without a sign when
        // time runs out, so the caller has to check the clients afterwards.
        for (int i = 0; i < 600; ++i) {
            const auto closed = std::count_if(clients.begin(), clients.end(),
                                              [](const auto& c) { return c->closed_.load(); });
            if (static_cast<std::size_t>(closed) >= count) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

  private:
    void trickle() {
        const std::string request =
            "POST /notify/publish HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: ";
        for (std::size_t sent = 0; !stop_ && !closed_; ++sent) {
            // Once the prepared text is used up it goes on with "a" for ever, which makes the
            // X-Padding value longer and longer and never sends the blank line that ends the
            // headers.
            const char byte = sent < request.size() ? request[sent] : 'a';
            // Without MSG_NOSIGNAL, sending on a connection the service has closed would raise
            // SIGPIPE and end the whole test program.
            const bool gone = ::send(fd_, &byte, 1, MSG_NOSIGNAL) != 1;
            char buffer[512];
            ssize_t n = 0;
            // MSG_DONTWAIT takes what has arrived and returns at once, so reading does not upset
            // the pace of sending. It also runs after a failed send, to pick up an answer sent
            // just before the close.
            while ((n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
                std::lock_guard lock(mutex_);
                received_.append(buffer, static_cast<std::size_t>(n));
            }
            // Three signs of a closed connection: the send failed, recv returned 0, or recv failed
            // with something other than EAGAIN, which merely means that nothing has arrived yet.
            if (gone || n == 0 || (n < 0 && errno != EAGAIN)) closed_ = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }

    int fd_;
    std::thread thread_;
    // stop_ is set by the destructor and read by the thread; closed_ goes the other way and is
    // read by answer() and waitUntilClosed().
    std::atomic<bool> stop_{false}, closed_{false};
    // Guards received_, which the thread appends to while the test may be asking for the answer.
    std::mutex mutex_;
    std::string received_;
};

// However slowly a request trickles in, it is cut off once it has taken too long, so a
// handful of slow clients cannot keep a normal one waiting for ever.
TEST_F(ServiceTest, TrickledRequestsAreCutOffAndANormalClientIsServed) {
    // A byte every 200 ms keeps within the read timeout of 1 second, so only the request timeout
    // of 2 seconds can end these connections. Four slow clients are twice the number of threads,
    // so the normal request has to wait for some to be cut off.
    ServiceProcess service(dir(), {"--threads", "2", "--read-timeout", "1", "--request-timeout", "2"});
    std::vector<std::unique_ptr<TricklingClient>> slow;
    for (int i = 0; i < 4; ++i) slow.push_back(std::make_unique<TricklingClient>(service.port(), "127.0.0.1"));
    httplib::Client c("127.0.0.1", service.port());
    c.set_read_timeout(std::chrono::seconds(60));
    const auto res = c.Get("/healthz");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    TricklingClient::waitUntilClosed(slow, slow.size());
    for (auto& client : slow) EXPECT_TRUE(client->answer().has_value());
}

// One address holding its share of connections gets 503 for more; other addresses are
// served meanwhile.
TEST_F(ServiceTest, OneAddressCannotHoldMoreThanItsConnections) {
    // The request timeout of 60 seconds keeps the one permitted slow connection open while the
    // test looks; a short one would close it as well and spoil the count of open clients.
    ServiceProcess service(dir(), {"--threads", "2", "--read-timeout", "1", "--request-timeout",
                                   "60", "--connections-per-address", "1"});
    std::vector<std::unique_ptr<TricklingClient>> slow;
    for (int i = 0; i < 4; ++i) slow.push_back(std::make_unique<TricklingClient>(service.port(), "127.0.0.2"));
    httplib::Client c("127.0.0.1", service.port());
    c.set_read_timeout(std::chrono::seconds(60));
    const auto res = c.Get("/healthz");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // One holds its connection; the three beyond it were refused.
    TricklingClient::waitUntilClosed(slow, 3);
    int refused = 0, open = 0;
    for (auto& client : slow) {
        const auto answer = client->answer();
        open += !answer;
        // rfind with position 0 tests whether the answer begins with the status line. The check of
        // answer comes first, so an empty optional is not dereferenced. Which of the four stays
        // open is not fixed, so they are only counted.
        refused += answer && answer->rfind("HTTP/1.1 503 Service Unavailable\r\n", 0) == 0 &&
                   answer->find("Retry-After: 1") != std::string::npos;
    }
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(open, 1);
}

TEST_F(ServiceTest, HealthAndMetricsAnswerWithoutAToken) {
    ServiceProcess service(dir());
    httplib::Client open("127.0.0.1", service.port());
    const auto health = open.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    // The metrics are only on their own (loopback) address.
    const auto hidden = open.Get("/metrics");
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->status, 404);
    // A second client, because the metrics are served on a port of their own.
    httplib::Client c("127.0.0.1", service.metricsPort());
    // A request is counted once its answer is sent, so the count may trail by a moment.
    std::string metrics;
    for (int i = 0; i < 500; ++i) {
        const auto res = c.Get("/metrics");
        ASSERT_TRUE(res);
        metrics = res->body;
        // Waits up to 500 times 5 ms, about 2.5 seconds, for the route to appear. The exact count
        // is checked after the loop, so a wrong number fails there and does not use up the wait.
        if (metrics.find("route=\"/healthz\"") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NE(metrics.find("askew_requests_total{route=\"/healthz\",status=\"200\"} 1"),
              std::string::npos);
    EXPECT_NE(metrics.find("askew_queue_depth 0"), std::string::npos);
    EXPECT_NE(metrics.find("askew_request_duration_seconds_bucket"), std::string::npos);
}

// Kills the service in the middle of a run of publishes, starts another on the same directory and
// looks there for every message whose 200 had reached the client.
TEST_F(ServiceTest, KillNineLosesNoPublishThatWasAnswered200) {
    // Filled by the callback while publishing runs and read here only after the join. It has no
    // lock of its own, so the callback must not be run by two threads at once.
    std::set<std::string> accepted;
    {
        ServiceProcess service(dir(), {"--rate-limit", "0"});
        std::vector<Identity> players;
        for (int i = 0; i < 4; ++i) players.push_back(newIdentity(service.port()));
        // Atomic because this thread watches it while the other counts; the set itself must not be
        // looked at until the join.
        std::atomic<int> answered{0};
        std::thread publishing([&] {
            publishTogether(service.port(), players, "bulk", "k", 400,
                            [&](const Identity&, int, const httplib::Response* res) {
                                // No response at all means that the connection failed; returning
                                // false tells publishTogether to give up, without which the join
                                // after the kill could take long.
                                if (res == nullptr) return false;  // the service is gone
                                if (res->status == 200) {
                                    accepted.insert(json::parse(res->body)["MessageId"].get<std::string>());
                                    ++answered;
                                }
                                return true;
                            });
        });
        while (answered < 100) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // At least 100 publishes have been answered by now. The kill comes before the join so that
        // it falls among the publishes and not after them.
        service.killHard();
        publishing.join();
    }
    ASSERT_GE(accepted.size(), 100u);
    ServiceProcess again(dir());
    const Identity reader = newIdentity(again.port());
    const auto rows = waitForRows(again.port(), reader.token, "bulk-k", accepted.size());
    std::set<std::string> stored;
    // A row's entry_id is the MessageId that its publish was answered with, which lets the two
    // sets be compared.
    for (const json& r : rows) stored.insert(r["entry_id"].get<std::string>());
    // Checks in one direction only. A message may have been stored just before the kill without
    // its answer getting through, so extra rows are allowed, but an accepted id that is missing is
    // a loss.
    for (const std::string& id : accepted) EXPECT_EQ(stored.count(id), 1u) << id;
}

}  // namespace
}  // namespace askew::test
