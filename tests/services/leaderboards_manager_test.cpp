// The leaderboard client against a real askew-services on loopback.

#include "services/leaderboards_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "persistence/settings_store.h"
#include "platform/services.h"
#include "server/storage.h"
#include "services/gamecenter_handler.h"
#include "services/local_highscores.h"
#include "tests/support/log_capture.h"
#include "tests/support/service_process.h"

namespace askew {
namespace {

using nlohmann::json;
using test::Identity;

// Sends through another transport and keeps every request; a script may answer instead.
class RecordingTransport final : public HttpTransport {
  public:
    // Keeps a reference, so the wrapped transport must outlive this object.
    explicit RecordingTransport(HttpTransport& next) : next_(next) {}
    // Records the request before anything answers it, so scripted and refused requests count too.
    // The copy is needed because the request itself is moved on below.
    void send(HttpRequest request, HttpCallback done) override {
        sent.push_back(request);
        if (script) {
            // An empty result from the script passes the request on, so a script can take over one
            // path and leave the others to the service.
            if (auto answer = script(request)) {
                // Posted instead of called here, so a scripted answer arrives from a later drain,
                // after send has returned, as an answer from the network would.
                queue->post([done, a = *answer] { done(a); });
                return;
            }
        }
        next_.send(std::move(request), std::move(done));
    }
    // Gives the bodies in the order they were sent. The path may stand anywhere in the URL, and a
    // body that is not JSON makes the parse throw, so ask only for paths whose requests carry
    // JSON.
    std::vector<json> bodiesTo(const std::string& path) const {
        std::vector<json> out;
        for (const HttpRequest& r : sent)
            if (r.url.find(path) != std::string::npos) out.push_back(json::parse(r.body));
        return out;
    }
    std::vector<HttpRequest> sent;
    // Empty at first, which sends each request to the wrapped transport. A test may set or clear
    // it between calls.
    std::function<std::optional<HttpResponse>(const HttpRequest&)> script;
    // Used only for scripted answers, but it must be set before a script gives one.
    std::shared_ptr<MainThreadQueue> queue;

  private:
    HttpTransport& next_;
};

// Keeps the confirmed submissions in order, so a test can check their number as well as their
// contents.
struct Confirmations final : ScoreValidatorClass {
    void scoreSuccessfullySubmitted(const ScoreValidationObject& obj) override { got.push_back(obj); }
    std::vector<ScoreValidationObject> got;
};

// One service for the whole suite, with 15 players on the daily board "100" (scores 1…15,
// fewer is better) and topics before and after the save topic, two to a page.
class LeaderboardsManagerTest : public ::testing::Test {
  protected:
    // The order matters: the directory is provisioned, the extra topics are written, the service
    // starts on that directory, and only then can the players get identities and publish.
    static void SetUpTestSuite() {
        dir_ = new test::TempDir("askew-client-test");
        test::provisionGame(dir_->path());
        {
            // The inner block closes this storage before the service process starts on the same
            // directory.
            server::Storage storage(
                server::openSqlite((dir_->path() / "askew-services.sqlite3").string()));
            // In name order a_topic and b_topic fill the first page of two, which puts
            // leaderboards_lambda_save on the second. A client that read one page only would not
            // find it.
            for (const char* name : {"a_topic", "b_topic", "z_topic"})
                storage.addTopic(server::Topic{name, "arn:askew:notify:us-east-1:askew-services:" +
                                                         std::string(name)});
        }
        // No rate limit: one identity reads the lists in floods (fifty friends a batch, reads
        // cancelled in flight) far faster than a person pages through them.
        service_ = new test::ServiceProcess(dir_->path(), {"--topic-page-size", "2",
                                                           "--query-page-limit", "4",
                                                           "--rate-limit", "0"});
        players_ = new std::vector<Identity>();
        for (int i = 1; i <= 15; ++i) {
            players_->push_back(test::newIdentity(service_->port()));
            // Player i publishes score i, so the player at index k of the list has score k + 1.
            // Several tests count on this, for example index 10 for the score 11.
            test::post(service_->port(), "/notify/publish",
                       test::scorePublish(players_->back().id, "daily", "100", i),
                       players_->back().token);
        }
        // A publish is answered before its row can be counted on, so the suite waits for all 15
        // rows before the first test reads them.
        test::waitForRows(service_->port(), players_->front().token, "daily-100", 15);
    }
    // The service goes before the directory it works in.
    static void TearDownTestSuite() {
        delete service_;
        delete players_;
        delete dir_;
    }

    void SetUp() override {
        // New recorders for each test, so the counts of sent requests start from zero although the
        // service is shared.
        notify_ = std::make_unique<RecordingTransport>(notifyCurl_);
        tables_ = std::make_unique<RecordingTransport>(tablesCurl_);
        notify_->queue = tables_->queue = queue_;
    }

    // Only the server is changed. The client and game ids keep their defaults, which Start
    // requires not to be empty.
    LeaderboardSettings settings() const {
        LeaderboardSettings s;
        s.server = service_->address();
        return s;
    }
    // Also returns a manager that did not get online in time, so a test that depends on it should
    // assert loggedIn. A second call within one test works on the same identity_ and so acts as
    // the next start of the game.
    std::unique_ptr<LeaderboardsManager> online() {
        auto m = std::make_unique<LeaderboardsManager>(settings(), *notify_, *tables_, &identity_);
        m->Start();
        pumpUntil([&] { return m->loggedIn(); });
        return m;
    }
    // Runs the main loop until `done` holds (or a generous number of rounds has passed).
    void pumpUntil(const std::function<bool()>& done) {
        // Goes on at once after a round that ran something and sleeps 1 ms after an idle one.
        // Reaching the limit is not reported, so the caller checks the condition again.
        for (int i = 0; i < 5000 && !done(); ++i) {
            if (queue_->drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Runs the main loop a little while, for answers that should not come.
    void settle() {
        // About 200 idle rounds of 1 ms. A test that expects silence proves it only for this long.
        for (int i = 0; i < 200; ++i)
            if (queue_->drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Reads and waits for the answer.
    LeaderboardResults read(LeaderboardsManager& m, int32_t start, int32_t count,
                            std::optional<std::vector<std::string>> friends = std::nullopt,
                            const std::string& board = "100") {
        // Stays empty until the callback runs, which keeps "no answer" apart from an answer that
        // reports a failure.
        std::optional<LeaderboardResults> got;
        m.GetLeaderboard(board, "daily", start, count, "ios", friends,
                         [&](const LeaderboardResults& r) { got = r; });
        pumpUntil([&] { return got.has_value(); });
        // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used
        // in a function that returns one. After a timeout the caller gets a default result.
        EXPECT_TRUE(got) << "no answer";
        return got.value_or(LeaderboardResults{});
    }

    // Pointers, so that SetUpTestSuite decides when each is built and TearDownTestSuite in which
    // order they go.
    static test::TempDir* dir_;
    static test::ServiceProcess* service_;
    static std::vector<Identity>* players_;

    // Declared before the two transports that are built on it, and those before the recorders that
    // keep references to them.
    std::shared_ptr<MainThreadQueue> queue_ = std::make_shared<MainThreadQueue>();
    CurlTransport notifyCurl_{queue_};
    // Table reads have a transport of their own, so a test can count queries without the topic
    // lookup and the publishes among them.
    CurlTransport tablesCurl_{queue_};
    std::unique_ptr<RecordingTransport> notify_, tables_;
    // Outlives the managers made within a test, so a later one finds the identity that an earlier
    // one stored.
    MemorySettingsStore identity_;
};

test::TempDir* LeaderboardsManagerTest::dir_ = nullptr;
test::ServiceProcess* LeaderboardsManagerTest::service_ = nullptr;
std::vector<Identity>* LeaderboardsManagerTest::players_ = nullptr;

// Starts from an empty identity store, so the run also covers asking for an identity and keeping
// it.
TEST_F(LeaderboardsManagerTest, FindsTheSaveTopicOnALaterPageAndGoesOnline) {
    testing::LogCapture logs;
    auto m = online();
    ASSERT_TRUE(m->loggedIn());
    EXPECT_TRUE(logs.has("Finding topics..."));
    EXPECT_TRUE(logs.has("Starting ListTopics process..."));
    EXPECT_TRUE(logs.has("Searching for Topic ARNS: arn:askew:notify:us-east-1:askew-services:a_topic"));
    EXPECT_TRUE(logs.has(
        "Found topic ARN: arn:askew:notify:us-east-1:askew-services:leaderboards_lambda_save"));
    EXPECT_TRUE(logs.has("Leaderboards initialization complete."));
    // The first page held no save topic, so the second was asked for with its token.
    ASSERT_EQ(notify_->sent.size(), 4u);  // credentials and topics, twice
    EXPECT_NE(notify_->sent[3].url.find("NextToken="), std::string::npos);
    EXPECT_FALSE(identity_.getString("onlineIdentityId", "").empty());
    // The manager must work with the identity it stored, or the next start would publish as
    // somebody else.
    EXPECT_EQ(m->identityId(), identity_.getString("onlineIdentityId", ""));

    // A return from the background goes offline until the lookup succeeds again.
    m->onReturnFromBackground();
    // Checked before the queue is drained again, so the offline state comes from the call itself
    // and not from an answer.
    EXPECT_FALSE(m->loggedIn());
    pumpUntil([&] { return m->loggedIn(); });
    EXPECT_TRUE(m->loggedIn());
}

// Each row empties one of the two ids. Start must throw with that id's message, so a wrong setup
// shows at once and not as a failed request later.
TEST_F(LeaderboardsManagerTest, StartRefusesAMissingClientOrGameId) {
    for (const auto& [client, game, message] :
         {std::tuple{"", "g", "Client ID has not been specified for the Leaderboards Manager."},
          std::tuple{"c", "", "Game ID has not been specified for the Leaderboards Manager."}}) {
        LeaderboardSettings s = settings();
        s.ClientId = client;
        s.GameId = game;
        LeaderboardsManager m(s, *notify_, *tables_, nullptr);
        try {
            m.Start();
            // Reached only if Start returned normally. Without it a missing exception would pass
            // unnoticed.
            ADD_FAILURE() << "no failure for " << message;
        } catch (const LeaderboardsManagerException& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

// Start itself must not throw when nothing answers. Afterwards a submit throws, because there is
// no topic to publish to, while a read answers its callback with a failure and a message.
TEST_F(LeaderboardsManagerTest, OfflineIsAStateNotAnError) {
    LeaderboardSettings s = settings();
    s.server = "http://127.0.0.1:" + std::to_string(test::freePort());
    LeaderboardsManager m(s, *notify_, *tables_, nullptr);
    m.Start();
    // The request count alone would hold before the failure came back, so the wait also asks for
    // an empty queue and the failure's message.
    pumpUntil([&] { return notify_->sent.size() == 1 && queue_->pending() == 0 &&
                           m.lastMessage().rfind("ListTopics failed", 0) == 0; });
    EXPECT_FALSE(m.loggedIn());
    try {
        m.SubmitScore("1", "daily", "me", "N/A", "ios", 3);
        ADD_FAILURE();
    } catch (const LeaderboardsManagerException& e) {
        EXPECT_STREQ(e.what(), "Topic ARNs not loaded in the LeaderboardsManager.");
    }
    // Passes through the same helper as a good read: the callback runs, so there is an answer, and
    // Success tells the outcome.
    const LeaderboardResults r = read(m, 1, 10);
    EXPECT_FALSE(r.Success);
    EXPECT_FALSE(r.Message.empty());
}

// The first row leaves all five arguments empty and must still get the leaderboard's message,
// which shows that this check comes first. Each later row leaves one argument empty and expects
// the message for that one.
TEST_F(LeaderboardsManagerTest, SubmitScoreChecksEachArgumentInOrder) {
    auto m = online();
    struct Case {
        std::vector<std::string> args;  // leaderboard, family, user, name, provider
        const char* message;
    };
    const std::vector<Case> cases{
        {{"", "", "", "", ""}, "Leaderboard ID was not passed to LeaderboardsManager::SubmitScore."},
        {{"1", "", "u", "n", "p"}, "Leaderboard Family was not passed to LeaderboardsManager::SubmitScore."},
        {{"1", "daily", "", "n", "p"}, "User ID was not passed to LeaderboardsManager::SubmitScore."},
        {{"1", "daily", "u", "", "p"}, "User Name was not passed to LeaderboardsManager::SubmitScore."},
        {{"1", "daily", "u", "n", ""}, "User Type was not passed to LeaderboardsManager::SubmitScore."},
    };
    // Going online has already sent requests, so the test compares with this count and not with
    // zero.
    const std::size_t before = notify_->sent.size();
    for (const Case& c : cases) {
        try {
            m->SubmitScore(c.args[0], c.args[1], c.args[2], c.args[3], c.args[4], 1);
            ADD_FAILURE() << c.message;
        } catch (const LeaderboardsManagerException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_EQ(notify_->sent.size(), before);  // nothing was sent
}

// Follows one score through the whole path: the text of the message, the publish, the confirmation
// to the local scores and the row read back from the service.
TEST_F(LeaderboardsManagerTest, PublishesTheMessageAndConfirmsFromWhatItSent) {
    auto m = online();
    Confirmations confirmations;
    m->setLocalHighscoreManager(&confirmations);
    const std::string me = m->identityId();
    // The message is JSON within JSON: the value of "default" is a string that holds the escaped
    // record. The comparison is of exact text, so the order of the fields and the spacing count
    // too.
    EXPECT_EQ(m->buildMessage(LeaderboardRecord{me, "N/A", 0, "ios"}, "200", "daily"),
              "{ \"default\": \"{\\\"client_id\\\":\\\"askew\\\",\\\"game_id\\\":\\\"askew-chess\\\","
              "\\\"leaderboard_id\\\":\\\"200\\\",\\\"leaderboard_family\\\":\\\"daily\\\","
              "\\\"user_id\\\":\\\"" + me + "\\\",\\\"user_name\\\":\\\"N/A\\\","
              "\\\"user_type\\\":\\\"ios\\\",\\\"score\\\":0}\" }");
    // A score of 0 must be published, confirmed and stored like any other and not be taken for a
    // missing value.
    m->SubmitScore("200", "daily", me, "N/A", "ios", 0);
    pumpUntil([&] { return !confirmations.got.empty(); });
    // Exactly one confirmation for one submit, since a second would report the same score twice.
    ASSERT_EQ(confirmations.got.size(), 1u);
    EXPECT_EQ(confirmations.got[0].leaderboard_id, "200");
    EXPECT_EQ(confirmations.got[0].leaderboard_family, "daily");
    EXPECT_EQ(confirmations.got[0].user_id, me);
    EXPECT_EQ(confirmations.got[0].score, 0);
    const auto publish = notify_->bodiesTo("/notify/publish");
    ASSERT_EQ(publish.size(), 1u);
    EXPECT_EQ(publish[0]["MessageStructure"], "json");
    // The publish waited at most 30 s in all and 10 s for any read or write.
    EXPECT_EQ(notify_->sent.back().timeoutSeconds, 30);
    EXPECT_EQ(notify_->sent.back().readWriteSeconds, 10);

    // The confirmation can come before the row is readable, so the test waits for the row before
    // reading the board.
    test::waitForRows(service_->port(), players_->front().token, "daily-200", 1);
    // The friends argument is given as empty only to reach the board argument behind it.
    const LeaderboardResults r = read(*m, 1, 10, std::nullopt, "200");
    ASSERT_EQ(r.Records.size(), 1u);
    EXPECT_EQ(r.Records[0].UserId, me);
    EXPECT_EQ(r.Records[0].Score, 0);
}

// The confirmation is rebuilt from the message that was sent, with its spaces removed, and is
// given only after the service accepted the publish.
TEST_F(LeaderboardsManagerTest, ConfirmationLosesSpacesAndARefusedPublishConfirmsNothing) {
    auto m = online();
    Confirmations confirmations;
    m->setLocalHighscoreManager(&confirmations);
    // The service accepts only the caller's own id; the answer here stands in for one that
    // accepted an id with a space.
    notify_->script = [](const HttpRequest& r) -> std::optional<HttpResponse> {
        // Other requests still reach the real service.
        if (r.url.find("/notify/publish") == std::string::npos) return std::nullopt;
        return HttpResponse{200, R"({"MessageId":"m1"})", "", ""};
    };
    m->SubmitScore("300", "weekly", "my name", "N/A", "ios", 17);
    pumpUntil([&] { return !confirmations.got.empty(); });
    ASSERT_EQ(confirmations.got.size(), 1u);
    // The id "my name" was submitted and comes back without its space. Code that matches
    // confirmations with stored scores has to expect this.
    EXPECT_EQ(confirmations.got[0].user_id, "myname");
    EXPECT_EQ(confirmations.got[0].score, 17);

    notify_->script = nullptr;  // the real service refuses another's id
    m->SubmitScore("300", "weekly", "someone-else", "N/A", "ios", 17);
    // A refused publish brings no confirmation to wait for, so the wait is on the manager's last
    // message.
    pumpUntil([&] { return m->lastMessage().rfind("Publish failed: Forbidden", 0) == 0; });
    EXPECT_EQ(m->lastMessage().rfind("Publish failed: Forbidden", 0), 0u);
    // Still the one from the accepted publish above.
    EXPECT_EQ(confirmations.got.size(), 1u);
}

// A start position is reached by reading the board from its beginning and dropping the rows before
// it, which is why a read of five records takes more than two queries here.
TEST_F(LeaderboardsManagerTest, ReadsPositionsElevenToFifteenAcrossPages) {
    auto m = online();
    const LeaderboardResults r = read(*m, 11, 11);
    ASSERT_TRUE(r.Success);
    // Fifteen rows less the ten before position 11 leave five, fewer than asked for. A short list
    // is a success and not an error.
    ASSERT_EQ(r.Records.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.Records[i].Score, 11 + i);
    // Index 10 holds the eleventh player, who published the score 11.
    EXPECT_EQ(r.Records[0].UserId, (*players_)[10].id);
    EXPECT_EQ(r.Records[0].Provider, "ios");
    EXPECT_EQ(r.Records[0].UserName, "N/A");
    // Fewer is better on this family: the query runs forward, four rows a page.
    const auto queries = tables_->bodiesTo("/tables/query");
    // Fifteen rows at four a page come as 4, 4, 4 and 3, so the last rows need the fourth query.
    ASSERT_EQ(queries.size(), 4u);
    EXPECT_EQ(queries[0]["ScanIndexForward"], true);
    // The first query starts at the top of the board, and the next one carries the key at which
    // the page before it ended.
    EXPECT_FALSE(queries[0].contains("ExclusiveStartKey"));
    EXPECT_TRUE(queries[1].contains("ExclusiveStartKey"));

    const LeaderboardResults top = read(*m, 0, 3);  // index 0 reads as 1
    ASSERT_EQ(top.Records.size(), 3u);
    EXPECT_EQ(top.Records[0].Score, 1);
}

// Reads do not queue up: at most one is in flight and one waits. A read that is replaced does not
// answer at all, not even with a failure, so a caller must not count on its callback.
TEST_F(LeaderboardsManagerTest, ANewReadCancelsTheOneInFlightAndOnlyTheLastWaitingRuns) {
    auto m = online();
    std::vector<std::string> answered;
    // Builds a callback that notes its name and the number of records, such as "second:3". The
    // name is captured by copy because the argument is gone when the answer comes; the list is
    // captured by reference.
    const auto reader = [&](const std::string& name) {
        return [&answered, name](const LeaderboardResults& r) {
            answered.push_back(name + (r.Success ? ":" + std::to_string(r.Records.size()) : ":failed"));
        };
    };
    m->GetLeaderboard("100", "daily", 1, 2, "ios", std::nullopt, reader("first"));
    m->GetLeaderboard("100", "daily", 1, 3, "ios", std::nullopt, reader("second"));
    pumpUntil([&] { return !answered.empty(); });
    // "first" is missing here altogether. An entry "first:failed" would mean that the cancelled
    // read had answered.
    EXPECT_EQ(answered, (std::vector<std::string>{"second:3"}));

    answered.clear();
    // "a" is in flight when the others arrive. Each of "b", "c" and "d" takes the waiting place of
    // the one before, so "d" alone remains to run.
    m->GetLeaderboard("100", "daily", 1, 1, "ios", std::nullopt, reader("a"));
    for (const char* name : {"b", "c", "d"})
        m->GetLeaderboard("100", "daily", 1, 4, "ios", std::nullopt, reader(name));
    pumpUntil([&] { return !answered.empty(); });
    settle();  // let anything else that would come, come
    EXPECT_EQ(answered, (std::vector<std::string>{"d:4"}));
}

TEST_F(LeaderboardsManagerTest, FriendsAreQueriedInBatchesOfFifty) {
    auto m = online();
    std::vector<std::string> friends;
    // 120 ids make batches of 50, 50 and 20. The made-up ids match no row, so the three real
    // players placed among them decide the result.
    for (int i = 0; i < 120; ++i) friends.push_back("nobody-" + std::to_string(i));
    friends[3] = (*players_)[2].id;    // score 3, first batch
    friends[75] = (*players_)[0].id;   // score 1, second batch
    friends[119] = (*players_)[9].id;  // score 10, third batch
    const LeaderboardResults r = read(*m, 1, 100, friends);
    ASSERT_TRUE(r.Success);
    std::vector<int32_t> scores;
    for (const auto& rec : r.Records) scores.push_back(rec.Score);
    // Rows are ordered within a batch only. Score 3 stands before score 1 because its friend is in
    // an earlier batch.
    EXPECT_EQ(scores, (std::vector<int32_t>{3, 1, 10}));  // batch by batch

    const auto queries = tables_->bodiesTo("/tables/query");
    // One query for each batch. The page limit of four counts rows that pass the filter, so the
    // fifteen rows of the board do not lead to more pages here.
    ASSERT_EQ(queries.size(), 3u);
    for (const auto& [q, n] : {std::pair{queries[0], 50}, std::pair{queries[1], 50},
                               std::pair{queries[2], 20}}) {
        // For n = 2 the loop gives "is_deleted <> :one AND user_id IN (:val1, :val2 )". The
        // numbering starts again at 1 in each batch.
        std::string expected = "is_deleted <> :one AND user_id IN (";
        for (int i = 1; i <= n; ++i) expected += (i > 1 ? ", :val" : ":val") + std::to_string(i);
        expected += " )";
        EXPECT_EQ(q["FilterExpression"], expected);
        // Two values stand beside the ids, one of them :one, so full batches have 52 and the last
        // has 22.
        EXPECT_EQ(q["ExpressionAttributeValues"].size(), static_cast<std::size_t>(n + 2));
    }
    // The second batch begins at index 50, and 75 - 50 + 1 gives :val26.
    EXPECT_EQ(queries[1]["ExpressionAttributeValues"][":val26"], friends[75]);
}

// Here the paging within a batch and the step to the next batch meet. Moving on after the first
// page would lose the friends on the second one.
TEST_F(LeaderboardsManagerTest, AFriendsBatchIsReadToItsLastPageBeforeTheNext) {
    auto m = online();
    std::vector<std::string> friends;
    for (int i = 0; i < 60; ++i) friends.push_back("nobody-" + std::to_string(i));
    // Six friends in the first batch fill more than one page of four; one more in the second.
    for (int i = 0; i < 6; ++i) friends[static_cast<std::size_t>(10 + i)] = (*players_)[1 + i].id;
    // Index 55 is in the second batch, whose ten ids are those at 50 to 59.
    friends[55] = (*players_)[0].id;
    const LeaderboardResults r = read(*m, 1, 100, friends);
    ASSERT_TRUE(r.Success);
    std::vector<int32_t> scores;
    for (const auto& rec : r.Records) scores.push_back(rec.Score);
    // The first batch gives scores 2 to 5 on its first page and 6 and 7 on its second; the second
    // batch adds score 1 at the end.
    EXPECT_EQ(scores, (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 1}));

    const auto queries = tables_->bodiesTo("/tables/query");
    ASSERT_EQ(queries.size(), 3u);
    // A start key belongs to the query that produced it, so the second page repeats the filter and
    // its values and adds only the key.
    EXPECT_EQ(queries[1]["FilterExpression"], queries[0]["FilterExpression"]);
    EXPECT_EQ(queries[1]["ExpressionAttributeValues"], queries[0]["ExpressionAttributeValues"]);
    EXPECT_TRUE(queries[1].contains("ExclusiveStartKey"));
    // A new batch has to look at the board from the top again. Keeping the old key would skip rows
    // such as the one with score 1.
    EXPECT_FALSE(queries[2].contains("ExclusiveStartKey"));
    EXPECT_EQ(queries[2]["ExpressionAttributeValues"].size(), 12u);  // ten ids and the two keys
}

// A read first fetches a row with the settings of the families and only then queries. A failure in
// that first step must still answer the caller and free the manager for the next read.
TEST_F(LeaderboardsManagerTest, AFailedRowFetchAnswersAndTheNextReadRuns) {
    auto m = online();
    // Only the row fetch is taken over, so the failure comes before a query is sent.
    tables_->script = [](const HttpRequest& r) -> std::optional<HttpResponse> {
        if (r.url.find("/tables/get-item") == std::string::npos) return std::nullopt;
        return HttpResponse{503, R"({"error":"down"})", "", ""};
    };
    EXPECT_EQ(read(*m, 1, 5).Message, "Failed to retrieve leaderboard details due to a data error.");
    // The fetch succeeds this time, but the row knows only "weekly" while the read asks for
    // "daily". The families are themselves JSON text within the item.
    tables_->script = [](const HttpRequest& r) -> std::optional<HttpResponse> {
        if (r.url.find("/tables/get-item") == std::string::npos) return std::nullopt;
        return HttpResponse{200, R"({"Item":{"game_id":"askew-chess","families":"[{\"family_id\":\"weekly\"}]"}})", "", ""};
    };
    EXPECT_EQ(read(*m, 1, 5).Message, "Settings do not exist for that leaderboard family.");
    tables_->script = nullptr;
    // Neither the failed fetch nor the incomplete row was kept: this read fetches again and gets
    // its five records.
    EXPECT_EQ(read(*m, 1, 5).Records.size(), 5u);
    // Empty arguments answer at once.
    std::optional<LeaderboardResults> got;
    m->GetLeaderboard("", "daily", 1, 5, "ios", std::nullopt, [&](const LeaderboardResults& r) { got = r; });
    // The queue was not drained since the call, so the callback must have run inside
    // GetLeaderboard.
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Message, "Leaderboard ID was not passed to LeaderboardsManager::GetLeaderboard.");
}

// The local lists hand their scores to the manager, and its confirmation marks them as posted. A
// score set before sign-in waits in the list until checkForScoresToReSubmit sends it.
TEST_F(LeaderboardsManagerTest, LocalListsPublishTheirUnpostedScoresAndMarkThemPosted) {
    auto m = online();
    ObscuredSettingsStore store(std::nullopt, LocalHighscoreListManager::kObscuredStoreKey);
    LocalHighscoreListManager lists(store, LocalHighscoreListManager::gameConfigs(), m.get());
    // Before sign-in the score stays on the device, unposted.
    EXPECT_TRUE(lists.submitScore(42, CURRENT_LOCAL_USER, "daily", "400", ""));
    // Gives a publish that should not happen the time to show itself.
    settle();
    EXPECT_FALSE(lists.getScores("daily", "400")->scores[0].posted);

    // Must come before the scores are sent, because the service accepts only the id of the caller
    // itself.
    lists.SetServiceInfo(m->identityId(), "Me", "ios");
    lists.loggedIntoService = true;
    lists.checkForScoresToReSubmit();
    // Submitting does not mark the score; the confirmation does, and that arrives through the
    // queue.
    pumpUntil([&] { return lists.getScores("daily", "400")->scores[0].posted; });
    EXPECT_TRUE(lists.getScores("daily", "400")->scores[0].posted);

    // Signed in, a new better score goes out at once.
    EXPECT_TRUE(lists.submitScore(30, CURRENT_LOCAL_USER, "daily", "400", ""));
    // Fewer is better on this family, so the 30 now stands first in place of the 42 and index 0 is
    // the new score.
    pumpUntil([&] { return lists.getScores("daily", "400")->scores[0].posted; });
    EXPECT_TRUE(lists.getScores("daily", "400")->scores[0].posted);
    // The better score replaced the first one on the service too.
    std::vector<json> rows;
    // The row for 42 exists already, so waiting for one row would end too early. The loop waits
    // for the value itself, for at least five seconds before it gives up.
    for (int i = 0; i < 1000; ++i) {
        rows = test::leaderboardRows(service_->port(), players_->front().token, "daily-400");
        if (rows.size() == 1 && rows[0]["score"] == 30) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["score"], 30);
}

// A refused publish must not lose the score: it stays in the list as unposted, and nothing is sent
// again until checkForScoresToReSubmit is called.
TEST_F(LeaderboardsManagerTest, AScoreTheServiceCouldNotStoreStaysUnpostedAndGoesLater) {
    auto m = online();
    ObscuredSettingsStore store(std::nullopt, LocalHighscoreListManager::kObscuredStoreKey);
    LocalHighscoreListManager lists(store, LocalHighscoreListManager::gameConfigs(), m.get());
    lists.SetServiceInfo(m->identityId(), "Me", "ios");
    lists.loggedIntoService = true;
    // What the service answers while its database is gone.
    int refused = 0;
    notify_->script = [&](const HttpRequest& r) -> std::optional<HttpResponse> {
        if (r.url.find("/notify/publish") == std::string::npos) return std::nullopt;
        // Counts attempts, which tells one refused publish from repeated tries.
        ++refused;
        return HttpResponse{503, R"({"error":"the service cannot answer now"})", "", ""};
    };
    EXPECT_TRUE(lists.submitScore(12, CURRENT_LOCAL_USER, "daily", "500", ""));
    // The count rises when the request is sent and the message changes when its answer is handled,
    // so the wait needs both.
    pumpUntil([&] { return refused == 1 && m->lastMessage().rfind("Publish failed", 0) == 0; });
    // Leaves time for a second attempt, which the count below would show.
    settle();
    EXPECT_EQ(refused, 1);
    EXPECT_FALSE(lists.getScores("daily", "500")->scores[0].posted);

    // Back again: the next sign-in or return to the foreground sends it.
    notify_->script = nullptr;
    lists.checkForScoresToReSubmit();
    pumpUntil([&] { return lists.getScores("daily", "500")->scores[0].posted; });
    EXPECT_TRUE(lists.getScores("daily", "500")->scores[0].posted);
    const auto rows = test::waitForRows(service_->port(), players_->front().token, "daily-500", 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["score"], 12);
    // The late score is stored under the identity that went online and not under a local name.
    EXPECT_EQ(rows[0]["user_id"], m->identityId());
}

// The device kept an identity from before the service's data was reset: refused, it takes a
// new one, goes online and keeps that for the next start.
TEST_F(LeaderboardsManagerTest, AStoredIdentityTheServiceNoLongerKnowsIsReplacedAndGoesOnline) {
    {
        // A second service with its own directory issues an identity that the suite's service has
        // not seen. The block ends that service before the client starts.
        test::TempDir before("askew-client-before-reset");
        test::provisionGame(before.path());
        test::ServiceProcess old(before.path(), {"--rate-limit", "0"});
        const Identity forgotten = test::newIdentity(old.port());
        // Id and secret are written as the client stores them, so online() finds them like the
        // remains of an earlier start.
        identity_.setString("onlineIdentityId", forgotten.id);
        identity_.setString("onlineIdentitySecret", forgotten.secret);
    }
    const std::string forgottenId = identity_.getString("onlineIdentityId");
    testing::LogCapture logs;
    auto m = online();
    ASSERT_TRUE(m->loggedIn()) << "stayed offline";
    EXPECT_TRUE(logs.has("Stored identity refused; asking for a new one."));
    const std::string fresh = identity_.getString("onlineIdentityId");
    EXPECT_FALSE(fresh.empty());
    // The refused id must be overwritten in the store, or each later start would be refused first
    // as well.
    EXPECT_NE(fresh, forgottenId);
    EXPECT_EQ(m->identityId(), fresh);

    // The next start signs in with the new identity at once.
    notify_->sent.clear();
    auto again = online();
    ASSERT_TRUE(again->loggedIn());
    const auto asked = notify_->bodiesTo("/identity/credentials");
    ASSERT_FALSE(asked.empty());
    // The recorded requests were emptied before this start, so the first one found is its own. It
    // carries the new id, which shows that the refused one was not tried again.
    EXPECT_EQ(asked.front().value("IdentityId", ""), fresh);
    EXPECT_EQ(identity_.getString("onlineIdentityId"), fresh);
}

// The screen's pages of a board read online, ten rows a page, for boards that fill their pages
// exactly (and the service's pages of four, too): the last page offers no "next" onto an
// empty one.
TEST_F(LeaderboardsManagerTest, AnOnlineBoardOfWholePagesOffersNoNextFromItsLastPage) {
    // A copy of the suite's fifteen players with five added makes the twenty that board "120"
    // needs. The shared list stays as it is for the other tests.
    std::vector<Identity> players(players_->begin(), players_->end());
    for (int i = 0; i < 5; ++i) players.push_back(test::newIdentity(service_->port()));
    // Ten rows make one full screen page and twenty make two.
    const std::map<std::string, int> boards{{"110", 10}, {"120", 20}};
    for (const auto& [board, count] : boards) {
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(test::post(service_->port(), "/notify/publish",
                                 test::scorePublish(players[i].id, "daily", board, i + 1), players[i].token)
                          .status,
                      200);
        // Waits for all the rows, because a board still being filled would give shorter pages and
        // a wrong answer about a next one.
        ASSERT_EQ(test::waitForRows(service_->port(), players[0].token, "daily-" + board, count).size(),
                  static_cast<std::size_t>(count));
    }
    auto m = online();
    ObscuredSettingsStore store(std::nullopt, LocalHighscoreListManager::kObscuredStoreKey);
    LocalHighscoreListManager lists(store, LocalHighscoreListManager::gameConfigs(), m.get());
    GamecenterHandler handler(lists, m.get(), [] { return 0.0; });
    for (const auto& [board, count] : boards) {
        // Page numbers start at 0: board "110" has page 0 only, board "120" has pages 0 and 1.
        for (int page = 0; page * 10 < count; ++page) {
            SCOPED_TRACE("board " + board + ", page " + std::to_string(page));
            // Emptied before each page, so the wait below ends on this page's answer and not on
            // the one before.
            handler.scoreReturnData.clear();
            handler.getAndDisplayLeaderboard("daily", board, "", page, 10);
            pumpUntil([&] { return !handler.scoreReturnData.empty(); });
            ASSERT_EQ(handler.scoreReturnData.size(), 1u) << "no answer";
            const std::string& names = handler.scoreReturnData[0].names;
            // The names come as one text with a line break between them, so ten names have nine
            // breaks.
            EXPECT_EQ(std::count(names.begin(), names.end(), '\n'), 9) << names;
            // For twenty rows page 0 gives 10 < 20, so a next page is offered, and page 1 gives 20
            // < 20, so none is. For ten rows page 0 is already the last.
            EXPECT_EQ(handler.morePages, (page + 1) * 10 < count);
        }
    }
}

}  // namespace
}  // namespace askew
