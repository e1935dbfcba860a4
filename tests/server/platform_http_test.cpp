// The platform routes of askew-services as a process: accounts and sessions, what a token
// of one player can reach, and refused requests that store nothing.

#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "server/auth.h"
#include "tests/support/service_process.h"

namespace askew::test {
namespace {

using nlohmann::json;

// Each test gets its own fixture object, and so its own data directory and its own service
// process, and reaches the service only over HTTP. Within one test the data outlives restart(), so
// a test can change the service's arguments and go on with the accounts and tokens it already has.
class PlatformServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        provisionGame(dir_.path());
        // Fatal on purpose: after a failed ASSERT in SetUp the test body does not run, so no test
        // reaches port() while service_ is still null.
        ASSERT_EQ(runServices({"provision-platform", "--config", ASKEW_PLATFORM_CONFIG,
                               "--data-dir", dir_.path().string()}),
                  0);
        restart();
    }
    // The service again on the same data, with `more` arguments.
    void restart(const std::vector<std::string>& more = {}) {
        // The old process has to go before the new one is made. With the assignment below alone,
        // the new process would be constructed first and both would for a moment use the same data
        // directory.
        service_.reset();
        // The defaults keep hashing cheap and switch the request limiter off, so that tests making
        // many calls are not refused for it. They come first and `more` after them, since a test
        // may give an option such as --password-cost a second time.
        std::vector<std::string> args{"--password-cost", "min", "--rate-limit", "0"};
        args.insert(args.end(), more.begin(), more.end());
        service_ = std::make_unique<ServiceProcess>(dir_.path(), args);
    }
    // Asked of the current process at each call. A port number kept from before restart() belongs
    // to a process that has ended.
    int port() const { return service_->port(); }
    Answer call(const std::string& path, const json& body, const std::string& token = "") {
        return post(port(), path, body.dump(), token);
    }
    // Returns the whole answer, from which tests take accountId, friendCode, accessToken and
    // refreshToken. A function that returns a value cannot use ASSERT, so a refused creation is
    // recorded as a failure and the test goes on with the error body.
    json account(const std::string& name, const std::string& password = "correct horse") {
        const Answer a = call("/platform/accounts", {{"displayName", name}, {"password", password}});
        EXPECT_EQ(a.status, 200) << a.body.dump();
        return a.body;
    }
    // Declared before service_ because members are destroyed in reverse order: the process ends
    // first and its directory goes after it.
    TempDir dir_{"askew-platform-test"};
    std::unique_ptr<ServiceProcess> service_;
};

// Follows one refresh token through three uses: the first gives a new session, the second repeats
// that session, and the third, with no grace left, ends the line. The order of the steps matters,
// since each one relies on the state the last one left.
TEST_F(PlatformServiceTest, SessionsSignInRefreshRotateAndRevoke) {
    const json ann = account("Ann Example");
    EXPECT_EQ(ann["friendCode"].get<std::string>().size(), 8u);
    EXPECT_EQ(get(port(), "/platform/me", ann["accessToken"]).body["displayName"], "Ann Example");

    // Sign-in is by the name in any capitals; a wrong password or unknown name is refused.
    EXPECT_EQ(call("/platform/sign-in", {{"displayName", "ann example"}, {"password", "correct horse"}}).status, 200);
    // All three get the same 401, so the status does not tell a guesser whether a name exists. The
    // third name would make the condition true for every row if it were pasted into an SQL
    // statement.
    for (const auto& [name, password] : {std::pair{"Ann Example", "wrong horse"},
                                         std::pair{"Nobody", "correct horse"},
                                         std::pair{"x' OR '1'='1' --", "correct horse"}})
        EXPECT_EQ(call("/platform/sign-in", {{"displayName", name}, {"password", password}}).status, 401) << name;

    // A refresh token is replaced at its use; used again at once (a second tab, a retried
    // request) it answers the very same session rather than ending it.
    const Answer first = call("/platform/refresh", {{"refreshToken", ann["refreshToken"]}});
    // Fatal, because the lines below read tokens out of this body.
    ASSERT_EQ(first.status, 200);
    EXPECT_NE(first.body["refreshToken"], ann["refreshToken"]);
    EXPECT_EQ(get(port(), "/platform/me", first.body["accessToken"]).body["accountId"], ann["accountId"]);
    // Sent while the default grace still runs. Comparing the access token and its expiry as well
    // as the refresh token shows that the first answer is given again and no second session is
    // issued.
    const Answer repeated = call("/platform/refresh", {{"refreshToken", ann["refreshToken"]}});
    ASSERT_EQ(repeated.status, 200) << repeated.body.dump();
    for (const char* member : {"refreshToken", "accessToken", "accessExpires"})
        EXPECT_EQ(repeated.body[member], first.body[member]) << member;
    // After the grace (none here), a used token is a copy and ends the line.
    restart({"--refresh-grace-seconds", "0"});
    // The token was used before the restart and is still known as used after it, so that record
    // lives in the data directory and not in the process. The new grace of zero applies to it as
    // well.
    const Answer reused = call("/platform/refresh", {{"refreshToken", ann["refreshToken"]}});
    EXPECT_EQ(reused.status, 401);
    EXPECT_NE(reused.body["error"].get<std::string>().find("already used"), std::string::npos);
    // This successor had never been used itself. It is refused because reuse of the older token
    // ends the whole line, the newest token included.
    EXPECT_EQ(call("/platform/refresh", {{"refreshToken", first.body["refreshToken"]}}).status, 401);

    // Signing out revokes the line of that token only, and only for its owner.
    const Answer again = call("/platform/sign-in", {{"displayName", "Ann Example"}, {"password", "correct horse"}});
    const json ben = account("Ben");
    // Ben is properly signed in, so the refusal is about whose token it is. His try has to come
    // while the line is still live; after Ann's own sign-out a refusal would say nothing about
    // ownership.
    EXPECT_EQ(call("/platform/sign-out", {{"refreshToken", again.body["refreshToken"]}}, ben["accessToken"]).status, 404);
    EXPECT_EQ(call("/platform/sign-out", {{"refreshToken", again.body["refreshToken"]}}, again.body["accessToken"]).status, 200);
    EXPECT_EQ(call("/platform/refresh", {{"refreshToken", again.body["refreshToken"]}}).status, 401);
}

// Each bad token is tried on a reading and on a posting route, so that a check left out on one
// kind of route shows up.
TEST_F(PlatformServiceTest, ForgedExpiredAndForeignTokensAreRefused) {
    const json ann = account("Ann");
    const std::string token = ann["accessToken"];
    // Signing with the service's own key gives the expired token a good signature and the right
    // audience. Its expiry, one second in the past, is then the only reason left to refuse it.
    const server::TokenSigner signer = server::TokenSigner::fromKeyFile(dir_.path() / "signing.key");
    const std::string expired = signer.issue(
        server::Claims{ann["accountId"], "askew-platform", server::unixSeconds() - 1});
    // The replacement always differs from the original: a token ending in A gets BBBB, and one
    // with any other ending gets AAAA. The length stays the same, so only the content of the
    // signature is wrong.
    const std::string forged = token.substr(0, token.size() - 4) + (token.back() == 'A' ? "BBBB" : "AAAA");
    // An identity of the leaderboard service is no account.
    const Identity identity = newIdentity(port());
    for (const std::string& bad : {expired, forged, identity.token, std::string("")}) {
        EXPECT_EQ(get(port(), "/platform/me", bad).status, 401) << bad;
        EXPECT_EQ(call("/platform/saves/open", {{"name", "SaveData"}}, bad).status, 401) << bad;
    }
}

// A device account starts without a name and is opened by its id and a secret. Giving it a name
// and a password lets another device sign in to the same account, and replaces the sessions and
// the secret it had before.
TEST_F(PlatformServiceTest, DeviceAccountsGetANameAndMoveToAnotherDevice) {
    const Answer device = call("/platform/accounts/device", json::object());
    ASSERT_EQ(device.status, 200);
    const std::string id = device.body["accountId"];
    EXPECT_EQ(call("/platform/sign-in", {{"accountId", id}, {"deviceSecret", device.body["deviceSecret"]}}).status, 200);
    EXPECT_EQ(call("/platform/sign-in", {{"accountId", id}, {"deviceSecret", "guess"}}).status, 401);

    account("Taken Name");
    const json secret = device.body["deviceSecret"];
    const std::string token = device.body["accessToken"];
    // The proof is right here, so the name is the only thing to refuse. It differs from the taken
    // one in capitals alone, and gets 409 where a missing or wrong proof gets 403.
    EXPECT_EQ(call("/platform/accounts/credentials",
                   {{"displayName", "TAKEN name"}, {"password", "long enough"}, {"deviceSecret", secret}}, token)
                  .status,
              409);
    // The access token alone (a stolen one, say) cannot give the account a password.
    for (const json& proof : {json(nullptr), json("guess")}) {
        json body{{"displayName", "Dev Ice"}, {"password", "long enough"}};
        // A null proof stands for leaving the member out altogether, so the loop covers both no
        // secret and a wrong one.
        if (!proof.is_null()) body["deviceSecret"] = proof;
        EXPECT_EQ(call("/platform/accounts/credentials", body, token).status, 403) << body.dump();
    }
    // The same secret is accepted after the refused tries above, so those neither used it up nor
    // gave the account a name.
    const Answer named = call("/platform/accounts/credentials",
                              {{"displayName", "Dev Ice"}, {"password", "long enough"}, {"deviceSecret", secret}},
                              token);
    ASSERT_EQ(named.status, 200) << named.body.dump();
    // Signed out everywhere else; the device goes on with the answer's session and secret.
    EXPECT_EQ(call("/platform/refresh", {{"refreshToken", device.body["refreshToken"]}}).status, 401);
    // Naming the account replaces the device secret too. A client that does not store the one from
    // this answer can no longer open the account by its device.
    EXPECT_EQ(call("/platform/sign-in", {{"accountId", id}, {"deviceSecret", secret}}).status, 401);
    EXPECT_EQ(call("/platform/refresh", {{"refreshToken", named.body["refreshToken"]}}).status, 200);
    EXPECT_EQ(call("/platform/sign-in", {{"accountId", id}, {"deviceSecret", named.body["deviceSecret"]}}).status, 200);
    const Answer other = call("/platform/sign-in", {{"displayName", "Dev Ice"}, {"password", "long enough"}});
    ASSERT_EQ(other.status, 200);
    // The name leads to the account the device made, not to a second one.
    EXPECT_EQ(other.body["accountId"], id);
}

// Two sessions are open, phone and tablet, so that the change can be seen to end both the one that
// asked for it and one that knew nothing of it.
TEST_F(PlatformServiceTest, APasswordChangeNeedsTheCurrentOneAndSignsOutEverywhere) {
    const json phone = account("Ann", "first password");
    const Answer tablet = call("/platform/sign-in", {{"displayName", "Ann"}, {"password", "first password"}});
    ASSERT_EQ(tablet.status, 200);
    const std::string token = phone["accessToken"];
    const json change{{"displayName", "Ann"}, {"password", "second password"}};
    // Builds on a copy, so `change` itself stays without currentPassword and serves as the request
    // that brings no proof.
    const auto with = [&](const char* current) {
        json body = change;
        body["currentPassword"] = current;
        return body;
    };
    // A stolen access token alone, or with a guess, changes nothing.
    EXPECT_EQ(call("/platform/accounts/credentials", change, token).status, 403);
    EXPECT_EQ(call("/platform/accounts/credentials", with("a wrong guess"), token).status, 403);
    // The old password still signs in, so neither refused request stored the new one.
    EXPECT_EQ(call("/platform/sign-in", {{"displayName", "Ann"}, {"password", "first password"}}).status, 200);

    const Answer changed = call("/platform/accounts/credentials", with("first password"), token);
    ASSERT_EQ(changed.status, 200) << changed.body.dump();
    EXPECT_FALSE(changed.body.contains("deviceSecret"));  // a named account without a device
    // The phone's own refresh token ends here as well, although the phone made the change. It goes
    // on only with the token in the answer, which is used below.
    for (const json& old : {phone["refreshToken"], tablet.body["refreshToken"]})
        EXPECT_EQ(call("/platform/refresh", {{"refreshToken", old}}).status, 401);
    EXPECT_EQ(call("/platform/sign-in", {{"displayName", "Ann"}, {"password", "first password"}}).status, 401);
    EXPECT_EQ(call("/platform/refresh", {{"refreshToken", changed.body["refreshToken"]}}).status, 200);

    // Signing out everywhere by itself.
    const Answer again = call("/platform/sign-in", {{"displayName", "Ann"}, {"password", "second password"}});
    // The body is empty: the account is taken from the access token alone.
    ASSERT_EQ(call("/platform/sign-out-everywhere", json::object(), again.body["accessToken"]).status, 200);
    EXPECT_EQ(call("/platform/refresh", {{"refreshToken", again.body["refreshToken"]}}).status, 401);
}

// The account is made by a device and then named, so it can be opened in two ways, by password and
// by device secret. Only the password way is slowed down by wrong guesses.
TEST_F(PlatformServiceTest, WrongPasswordsSlowTheAccountDownButNeverItsDevice) {
    const Answer device = call("/platform/accounts/device", json::object());
    ASSERT_EQ(device.status, 200);
    const Answer named = call("/platform/accounts/credentials",
                              {{"displayName", "Victim01"}, {"password", "right password"},
                               {"deviceSecret", device.body["deviceSecret"]}},
                              device.body["accessToken"]);
    ASSERT_EQ(named.status, 200);
    const auto guess = [&](const char* password) {
        return call("/platform/sign-in", {{"displayName", "Victim01"}, {"password", password}});
    };
    // Five failures are answered at once with a plain 401. The sixth attempt is the first to get
    // 429.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(guess("a wrong guess").status, 401) << i;
    // The next wrong one, and then even the right one, wait, and the answer says how long.
    const Answer locked = guess("a wrong guess");
    EXPECT_EQ(locked.status, 429);
    // The blank after "second" is part of the check: "1 seconds" would not match, so the singular
    // is tested too.
    EXPECT_NE(locked.body["error"].get<std::string>().find("try again in 1 second "), std::string::npos)
        << locked.body.dump();
    // During the wait the right password gets the same status as a wrong one, so a guesser cannot
    // tell when a guess was right.
    EXPECT_EQ(guess("right password").status, 429);
    // The device opens its own account whatever a guesser does.
    EXPECT_EQ(call("/platform/sign-in", {{"accountId", device.body["accountId"]},
                                         {"deviceSecret", named.body["deviceSecret"]}})
                  .status,
              200);
    // A real sleep, because the wait runs on the clock of the service process. 2.1 seconds is well
    // over the one second the answer gave.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(guess("right password").status, 200);
    // A success forgets the failures: five more wrong ones before any wait.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(guess("a wrong guess").status, 401) << i;
}

// Twelve sign-ins arrive together at one hashing thread with room for one more in its queue, so
// some must be refused. How many depends on timing, and the test fixes only what holds for any
// split.
TEST_F(PlatformServiceTest, HashingHasAQueueOfItsOwnAndAFullOneAnswers429) {
    // The dearer password cost is needed here: with the fixture's "min" a hash could be done
    // before the next request comes, and the queue might never fill.
    restart({"--password-cost", "interactive", "--hash-threads", "1", "--hash-queue", "1"});
    account("Ann", "right password");
    // Guards both `statuses` and `retryAfterOnEach429`, which all client threads write.
    std::mutex mutex;
    std::map<int, int> statuses;
    bool retryAfterOnEach429 = true;
    std::vector<std::thread> clients;
    for (int i = 0; i < 12; ++i)
        clients.emplace_back([&] {
            // Each thread has a client of its own, so the requests travel on separate connections
            // and can reach the service at the same time.
            httplib::Client c("127.0.0.1", port());
            waitForAnswers(c);
            const auto res = c.Post("/platform/sign-in",
                                    json{{"displayName", "Ann"}, {"password", "right password"}}.dump(),
                                    "application/json");
            // Locked only once the answer is in. Held around the request, the lock would let one
            // client through at a time and the queue would stay empty.
            std::lock_guard lock(mutex);
            // Key 0 counts requests that got no answer at all.
            ++statuses[res ? res->status : 0];
            if (res && res->status == 429 && !res->has_header("Retry-After")) retryAfterOnEach429 = false;
        });
    // The threads hold references to this function's locals, so all of them must end before the
    // results are read.
    for (std::thread& t : clients) t.join();
    EXPECT_GT(statuses[200], 0);
    EXPECT_GT(statuses[429], 0);
    // Every client has to be answered one way or the other. With 3 sign-ins and 8 refusals, say,
    // one lost connection would be counted under 0 and the sum would be 11.
    EXPECT_EQ(statuses[200] + statuses[429], 12);
    EXPECT_TRUE(retryAfterOnEach429);
}

// The three ways to become a new player, an identity, a device account and a named account, draw
// on one budget per address. One of each uses up the three, after which every way is refused.
TEST_F(PlatformServiceTest, NewPlayersFromOneAddressAreLimitedPerWindow) {
    restart({"--identities-per-address", "3", "--identity-window-minutes", "60"});
    const Identity kept = newIdentity(port());
    EXPECT_EQ(call("/platform/accounts/device", json::object()).status, 200);
    EXPECT_EQ(call("/platform/accounts", {{"displayName", "Ann"}, {"password", "long enough"}}).status, 200);
    // The fourth of any kind waits, and the answer says how long.
    for (const auto& [path, body] :
         {std::pair{"/platform/accounts/device", json::object()},
          std::pair{"/platform/accounts", json{{"displayName", "Ben"}, {"password", "long enough"}}},
          std::pair{"/identity/credentials", json{{"IdentityPoolId", "askew-local-pool"}}}}) {
        // A plain client instead of call(), since the test also reads the Retry-After header and
        // searches the body as text.
        httplib::Client c("127.0.0.1", port());
        const auto res = c.Post(path, body.dump(), "application/json");
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 429) << path;
        // Three in 60 minutes is one every 3600 / 3 = 1200 seconds. The bound of 1000 leaves room
        // for the time the test itself has taken.
        EXPECT_GE(std::stoi(res->get_header_value("Retry-After")), 1000) << path;  // 3 an hour
        EXPECT_NE(res->body.find("too many new players"), std::string::npos) << res->body;
    }
    // Players already made go on as before.
    EXPECT_EQ(post(port(), "/identity/credentials",
                   json{{"IdentityPoolId", "askew-local-pool"}, {"IdentityId", kept.id},
                        {"IdentitySecret", kept.secret}}.dump())
                  .status,
              200);
    // Signing in makes no new player, so it is not counted against the three.
    EXPECT_EQ(call("/platform/sign-in", {{"displayName", "Ann"}, {"password", "long enough"}}).status, 200);
}

// One process serves both kinds of route. Each token used here is fresh and valid for its own
// kind, so a 401 can only mean that the kind is wrong.
TEST_F(PlatformServiceTest, TokensOfOneKindAreRefusedOnTheOthersRoutes) {
    const json ann = account("Ann");
    const Identity identity = newIdentity(port());
    const std::string platformToken = ann["accessToken"];
    EXPECT_EQ(get(port(), "/notify/topics", platformToken).status, 401);
    EXPECT_EQ(post(port(), "/tables/query", leaderboardQuery("daily-1"), platformToken).status, 401);
    EXPECT_EQ(post(port(), "/notify/publish", scorePublish(ann["accountId"], "daily", "1", 5), platformToken).status,
              401);
    // The counterpart to the refusals above: the topics route does answer a token of its own kind.
    EXPECT_EQ(get(port(), "/notify/topics", identity.token).status, 200);
    EXPECT_EQ(get(port(), "/platform/me", identity.token).status, 401);
}

TEST_F(PlatformServiceTest, QuotasOfSavesAndLengthsAreSaidInTheAnswer) {
    // At most two saves, and 40 bytes for all of them together.
    restart({"--saves-per-account", "2", "--save-bytes-per-account", "40"});
    const json ann = account("Ann");
    const auto commit = [&](const std::string& name, const std::string& data) {
        return call("/platform/saves/commit",
                    {{"name", name}, {"baseVersion", 0}, {"data", data}, {"playedTimeMillis", 1}, {"modifiedTime", 1}},
                    ann["accessToken"]);
    };
    // The quota counts the base64 text as it is sent, and its limit is inclusive: two saves of 20
    // characters make exactly 40 and are both accepted.
    EXPECT_EQ(commit("one", std::string(20, 'A')).status, 200);
    EXPECT_EQ(commit("two", std::string(20, 'A')).status, 200);
    // Four more characters would make 44 and break the byte quota too. The answer names the number
    // of saves, so that is the limit reported when both are exceeded.
    const Answer third = commit("three", "AAAA");
    EXPECT_EQ(third.status, 403);
    EXPECT_NE(third.body["error"].get<std::string>().find("at most 2 saved games"), std::string::npos);
    call("/platform/saves/delete", {{"name", "two"}}, ann["accessToken"]);
    // With "two" deleted there is room for another save, but 20 + 24 = 44 is over 40. Decoded, the
    // data would be only 15 + 18 = 33 bytes and would fit, so this also pins down which size is
    // counted.
    const Answer big = commit("three", std::string(24, 'A'));
    EXPECT_EQ(big.status, 403);
    EXPECT_NE(big.body["error"].get<std::string>().find("at most 40 bytes"), std::string::npos);
    // Shows both that the delete worked and that the refused commits left no save behind.
    EXPECT_EQ(get(port(), "/platform/saves", ann["accessToken"]).body["names"], json::array({"one"}));

    // Leaderboard ids are short, on the platform's routes and in published scores.
    const std::string longId(65, 'x');
    // A 400 and not the 404 an unknown leaderboard gets: the length is refused before it matters
    // whether such a board exists.
    EXPECT_EQ(call("/platform/leaderboards/report", {{"leaderboard", longId}, {"score", 1}}, ann["accessToken"]).status,
              400);
    EXPECT_EQ(call("/platform/leaderboards/page", {{"leaderboard", longId}}, ann["accessToken"]).status, 400);
    const Identity me = newIdentity(port());
    EXPECT_EQ(post(port(), "/notify/publish", scorePublish(me.id, "daily", longId, 5), me.token).status, 400);
    std::string longName = scorePublish(me.id, "daily", "1", 5);
    // Swaps the "N/A" in the message for 101 letters. Should scorePublish ever stop writing "N/A",
    // find() returns npos and replace() throws, so the test cannot pass on an unchanged message.
    longName.replace(longName.find("N/A"), 3, std::string(101, 'n'));
    EXPECT_EQ(post(port(), "/notify/publish", longName, me.token).status, 400);
    // The same message with short values is accepted, so the refusals above come from the lengths.
    EXPECT_EQ(post(port(), "/notify/publish", scorePublish(me.id, "daily", "1", 5), me.token).status, 200);
}

TEST_F(PlatformServiceTest, DisplayNamesAreChecked) {
    account("Café Noir");  // letters beyond ASCII are fine
    struct Case {
        std::string name;
        bool ok;
    };
    // Taken so that the look-alike cases below have something to collide with; "Café Noir" above
    // does the same for capitals and composition.
    account("Victim01");
    // The short and long cases mark the length limits: "Ann" with three letters passes and "Al"
    // with two does not, while 25 letters are too many. A refused case needs only one fault,
    // either a clash with an account made above or something in the name itself.
    const std::vector<Case> cases{
        {"Ann", true},
        {"x' OR '1'='1", true},  // stored as given, see the storage tests
        {"Robert\"); DROP TABLE", true},
        {"Дмитрий", true},  // one script of its own
        {"Ελένη", true},
        {"山田 太郎", true},
        {"José Núñez", true},
        {"café noir", false},  // taken: names fold by case
        {"CAFE\u0301 NOIR", false},  // and by composition
        {"VICTIM01", false},
        {"Victim0l", false},  // and by look: l and 1, O and 0
        {"Vict\u0456m01", false},  // a Cyrillic i among Latin letters
        {"Al", false},
        {std::string(25, 'a'), false},
        {"Tab\tName", false},
        {"New\nLine", false},
        {"Zero\u200bWidth", false},
        {"Right\u202eLeft", false},
        {"\u3164\u3164\u3164", false},  // Hangul fillers: blank
        {"Wide\u3000Space", false},
        {"Soft\u00adHyphen", false},
        {"Tag\U000E0041ged", false},
        {"Iso\u2066late\u2069d", false},
        {"Arabic\u061cMark", false},
        {"Ma\u0301\u0302\u0303rks", false},  // stacked marks
        {"...", false},  // no letter or digit
        {" Leading", false},
        {"Two  Spaces", false},
    };
    for (const Case& c : cases) {
        // The check answers 200 for a bad name too. The verdict is in `ok`, with a reason to show
        // the player when it is false.
        const Answer check = call("/platform/names/check", {{"displayName", c.name}});
        ASSERT_EQ(check.status, 200) << c.name;
        EXPECT_EQ(check.body["ok"], c.ok) << c.name;
        if (!c.ok) {
            EXPECT_FALSE(check.body["reason"].get<std::string>().empty()) << c.name;
        }
    }
    // A refused name makes no account.
    const std::string control = "Ctl\x01Name";
    // Serializing the JSON escapes the control character, so the body arrives well formed and it
    // is the name that gets refused.
    EXPECT_EQ(call("/platform/accounts", {{"displayName", control}, {"password", "long enough"}}).status, 400);
    EXPECT_EQ(call("/platform/accounts", {{"displayName", "Short Pass"}, {"password", "short"}}).status, 400);
    // The name is still free, so the request with the short password did not take it.
    EXPECT_TRUE(call("/platform/names/check", {{"displayName", "Short Pass"}}).body["ok"]);
    // Text that is not UTF-8 does not get as far as the name rules.
    for (const std::string name : {"bad \xff utf8", "overlong \xc0\xaf"})
        EXPECT_EQ(post(port(), "/platform/accounts",
                       R"({"displayName":")" + name + R"(","password":"long enough"})")
                      .status,
                  400);
}

TEST_F(PlatformServiceTest, SavedGamesBelongToTheirAccountAndBadCommitsStoreNothing) {
    const json ann = account("Ann");
    const json ben = account("Ben");
    const std::string data = "eyJhIjoxfQ";  // base64url of {"a":1}
    // A complete commit that would be accepted. Every case below starts from it, so a refusal can
    // be put down to the one member changed.
    const json commit{{"name", "SaveData"}, {"baseVersion", 0}, {"data", data},
                      {"playedTimeMillis", 5000}, {"description", "rank 50"},
                      {"modifiedTime", 1}, {"policy", "longest_played_time"}};
    const auto changed = [&](const char* member, const json& value) {
        json c = commit;
        // Null means the member is left out, not sent as a JSON null.
        if (value.is_null()) {
            c.erase(member);
        } else {
            c[member] = value;
        }
        return c;
    };
    // Besides values out of range, this covers a number sent as text, a required member left out
    // and a member the route does not know; none of them is ignored or converted.
    for (const json& bad :
         {changed("data", "not base64!"), changed("data", ""), changed("playedTimeMillis", -1),
          changed("baseVersion", "1"), changed("name", "../SaveData"), changed("name", "Save Data'--"),
          changed("policy", "last_write"), changed("description", std::string(201, 'd')),
          changed("modifiedTime", nullptr), changed("extra", 1)}) {
        const Answer a = call("/platform/saves/commit", bad, ann["accessToken"]);
        EXPECT_EQ(a.status, 400) << bad.dump();
        EXPECT_TRUE(a.body.contains("error"));
    }
    EXPECT_TRUE(get(port(), "/platform/saves", ann["accessToken"]).body["names"].empty());

    // Base version 0 says the client knows of no stored save. That is true here, so the commit
    // goes in and becomes version 1.
    ASSERT_EQ(call("/platform/saves/commit", commit, ann["accessToken"]).body["outcome"], "committed");
    const Answer mine = call("/platform/saves/open", {{"name", "SaveData"}}, ann["accessToken"]);
    EXPECT_EQ(mine.body["data"], data);
    EXPECT_EQ(mine.body["playedTimeMillis"], 5000);
    EXPECT_EQ(mine.body["version"], 1);
    // Ben's SaveData is his own and empty; his commit does not touch Ann's.
    EXPECT_FALSE(call("/platform/saves/open", {{"name", "SaveData"}}, ben["accessToken"]).body["exists"]);
    // Base version 0 is right for Ben as well, although Ann's save of that name is already at
    // version 1: versions are counted per account.
    EXPECT_EQ(call("/platform/saves/commit", changed("playedTimeMillis", 1), ben["accessToken"]).body["outcome"],
              "committed");
    EXPECT_EQ(call("/platform/saves/open", {{"name", "SaveData"}}, ann["accessToken"]).body["playedTimeMillis"], 5000);

    // A stale commit played less loses and is kept aside.
    const Answer stale = call("/platform/saves/commit", changed("playedTimeMillis", 10), ann["accessToken"]);
    // The commit still names base version 0 while version 1 is stored, which makes it a conflict.
    // Under longest_played_time, 10 loses against the stored 5000, and the outcome is reported as
    // such rather than as an error.
    EXPECT_EQ(stale.body["outcome"], "lost_conflict");
    const Answer kept = call("/platform/saves/kept", {{"name", "SaveData"}}, ann["accessToken"]);
    ASSERT_EQ(kept.body["kept"].size(), 1u);
    EXPECT_EQ(kept.body["kept"][0]["playedTimeMillis"], 10);
}

// A friend code alone makes nobody a friend: the other side's asking back is its consent,
// and either side can end the friendship, withdraw a request or decline one.
TEST_F(PlatformServiceTest, AFriendshipNeedsBothSidesAndEitherSideEndsIt) {
    const json ann = account("Ann"), ben = account("Ben"), cy = account("Cyd");
    // Reads one list of the friends answer, "friends" or "requests", as plain names. An entry
    // without a name becomes an empty string and so still shows up in the comparison.
    const auto friendsOf = [&](const json& who, const char* list) {
        std::vector<std::string> names;
        const Answer answer = get(port(), "/platform/friends", who["accessToken"]);
        for (const auto& a : answer.body[list]) names.push_back(a.value("displayName", ""));
        return names;
    };
    // Gives only the status word. An error answer without one gives an empty string, which matches
    // none of the expected words.
    const auto ask = [&](const json& from, const json& to) {
        return call("/platform/friends", {{"friendCode", to["friendCode"]}}, from["accessToken"]).body.value("status", "");
    };
    using Names = std::vector<std::string>;

    EXPECT_EQ(ask(ann, ben), "requested");
    EXPECT_EQ(ask(ann, ben), "requested") << "asking twice changes nothing";
    EXPECT_EQ(friendsOf(ann, "friends"), Names{}) << "no friendship without Ben's consent";
    EXPECT_EQ(friendsOf(ben, "friends"), Names{});
    EXPECT_EQ(friendsOf(ben, "requests"), Names{"Ann"});
    EXPECT_EQ(friendsOf(ann, "requests"), Names{}) << "a request waits on the other side only";
    const Answer page = call("/platform/leaderboards/page", {{"leaderboard", "RankedModeHighscore"}, {"userScope", "friends"}},
                             ben["accessToken"]);
    EXPECT_EQ(page.body["entries"].size(), 0u);

    // Ben sends the very call Ann did. Because her request is already waiting for him, it counts
    // as his consent and not as a second request.
    EXPECT_EQ(ask(ben, ann), "friends");
    EXPECT_EQ(friendsOf(ann, "friends"), Names{"Ben"});
    EXPECT_EQ(friendsOf(ben, "friends"), Names{"Ann"});
    EXPECT_EQ(friendsOf(ben, "requests"), Names{});
    EXPECT_EQ(ask(ann, ben), "already friends");

    // Either side ends it, for both.
    const auto remove = [&](const json& who, const json& other) {
        // One call for three purposes: it ends a friendship, declines the other side's request or
        // withdraws one's own, whichever exists between the two.
        return call("/platform/friends", {{"friendCode", other["friendCode"]}, {"remove", true}}, who["accessToken"]);
    };
    EXPECT_EQ(remove(ben, ann).body["removed"], true);
    EXPECT_EQ(friendsOf(ann, "friends"), Names{});
    EXPECT_EQ(friendsOf(ben, "friends"), Names{});
    // Nothing is left to remove, which is answered with false and is no error, so a repeated
    // removal does no harm.
    EXPECT_EQ(remove(ben, ann).body["removed"], false);

    // Cy's request is declined, and a withdrawn one is gone for its target.
    EXPECT_EQ(ask(cy, ann), "requested");
    EXPECT_EQ(remove(ann, cy).body["removed"], true);
    EXPECT_EQ(friendsOf(ann, "requests"), Names{});
    EXPECT_EQ(ask(cy, ben), "requested");
    EXPECT_EQ(remove(cy, ben).body["removed"], true);
    EXPECT_EQ(friendsOf(ben, "requests"), Names{});

    // Four refusals with a reason each: one's own code is 400, a code nobody has is 404, a
    // `remove` that is not a boolean is 400, and a call without a token is 401.
    EXPECT_EQ(call("/platform/friends", {{"friendCode", ann["friendCode"]}}, ann["accessToken"]).status, 400);
    EXPECT_EQ(call("/platform/friends", {{"friendCode", "NOSUCH00"}}, ann["accessToken"]).status, 404);
    EXPECT_EQ(call("/platform/friends", {{"friendCode", ben["friendCode"]}, {"remove", "yes"}}, ann["accessToken"]).status, 400);
    EXPECT_EQ(call("/platform/friends", {{"friendCode", ben["friendCode"]}, {"remove", true}}).status, 401);
}

TEST_F(PlatformServiceTest, LeaderboardsAndAchievementsOfTheConfiguration) {
    const json ann = account("Ann");
    const json ben = account("Ben");
    // The friendship comes first because the page of friends' scores further down needs it.
    ASSERT_EQ(call("/platform/friends", {{"friendCode", ben["friendCode"]}}, ann["accessToken"]).body["status"], "requested");
    ASSERT_EQ(call("/platform/friends", {{"friendCode", ann["friendCode"]}}, ben["accessToken"]).body["status"], "friends");
    EXPECT_EQ(get(port(), "/platform/friends", ben["accessToken"]).body["friends"][0]["displayName"], "Ann");

    // The number of boards here and of achievements below come from the platform configuration
    // given in SetUp, so a board or achievement added there changes these counts.
    EXPECT_EQ(get(port(), "/platform/leaderboards", ann["accessToken"]).body["leaderboards"].size(), 10u);
    EXPECT_EQ(call("/platform/leaderboards/report", {{"leaderboard", "dailyMostWins"}, {"score", 7}},
                   ann["accessToken"]).body["newBest"], true);
    EXPECT_EQ(call("/platform/leaderboards/report", {{"leaderboard", "NoSuchBoard"}, {"score", 7}},
                   ann["accessToken"]).status, 404);
    EXPECT_EQ(call("/platform/leaderboards/report", {{"leaderboard", "dailyMostWins"}, {"score", "7"}},
                   ann["accessToken"]).status, 400);
    // The list carries each caller's own all-time best, on the boards they have one on.
    const auto bestsOf = [&](const json& who) {
        // Boards without a best are left out of the map, so "no score yet" stays distinct from a
        // score of zero.
        std::map<std::string, int64_t> out;
        const Answer list = get(port(), "/platform/leaderboards", who["accessToken"]);
        for (const json& b : list.body["leaderboards"])
            if (b.contains("best")) out[b["id"]] = b["best"];
        return out;
    };
    EXPECT_EQ(bestsOf(ann), (std::map<std::string, int64_t>{{"dailyMostWins", 7}}));
    EXPECT_TRUE(bestsOf(ben).empty());
    const Answer page = call("/platform/leaderboards/page",
                             {{"leaderboard", "dailyMostWins"}, {"timeScope", "daily"}, {"userScope", "friends"}},
                             ben["accessToken"]);
    ASSERT_EQ(page.status, 200);
    ASSERT_EQ(page.body["entries"].size(), 1u);
    EXPECT_EQ(page.body["entries"][0]["displayName"], "Ann");
    // Ann is listed as Ben's friend, but `player` is about the caller, and Ben has no score on
    // this board.
    EXPECT_TRUE(page.body["player"].is_null());
    EXPECT_EQ(call("/platform/leaderboards/page", {{"leaderboard", "dailyMostWins"}, {"count", 101}},
                   ben["accessToken"]).status, 400);
    // One entry: the page after it is empty, a page further on is refused and says why.
    EXPECT_TRUE(call("/platform/leaderboards/page", {{"leaderboard", "dailyMostWins"}, {"start", 2}},
                     ben["accessToken"]).body["entries"].empty());
    const Answer deep = call("/platform/leaderboards/page", {{"leaderboard", "dailyMostWins"}, {"start", 999900}},
                             ben["accessToken"]);
    EXPECT_EQ(deep.status, 400);
    EXPECT_NE(deep.body["error"].get<std::string>().find("past the end of the board (1 entries)"), std::string::npos)
        << deep.body.dump();

    const auto states = get(port(), "/platform/achievements", ann["accessToken"]).body["achievements"];
    ASSERT_EQ(states.size(), 24u);
    // One the game earns by itself (the rank ones wait for checked ranked games).
    const std::string id = "askew.achievement.hero";
    // An id missing from the list also gives false. The check for true after the unlock is what
    // proves that the achievement is listed.
    const auto unlockedNow = [&](const json& list) {
        for (const json& a : list)
            if (a["id"] == id) return a["unlocked"].get<bool>();
        return false;
    };
    EXPECT_FALSE(unlockedNow(states));
    EXPECT_EQ(call("/platform/achievements/unlock", {{"id", id}}, ann["accessToken"]).body["newlyUnlocked"], true);
    // Unlocking again succeeds and only says that nothing is new, so a client may repeat the call.
    EXPECT_EQ(call("/platform/achievements/unlock", {{"id", id}}, ann["accessToken"]).body["newlyUnlocked"], false);
    EXPECT_EQ(call("/platform/achievements/unlock", {{"id", "nope"}}, ann["accessToken"]).status, 404);
    EXPECT_TRUE(unlockedNow(get(port(), "/platform/achievements", ann["accessToken"]).body["achievements"]));

    // Values the game can never report are refused: every one of them is a count or a rank.
    const auto report = [&](const char* board, const json& score) {
        return call("/platform/leaderboards/report", {{"leaderboard", board}, {"score", score}},
                    ann["accessToken"]);
    };
    // The last value is 2147483648, one more than the largest signed 32-bit number. The shift is
    // done in 64 bits because it would not fit an int.
    for (const json& impossible : {json(-1), json(INT64_MAX), json(UINT64_MAX), json(int64_t{1} << 31)})
        EXPECT_EQ(report("RankedModeHighscore", impossible).status, 400) << impossible;
    // For this board the service compares the score with its own count of the account's unlocked
    // achievements. Ann has one, so 1 is accepted and 2 is refused, which is why the unlock has to
    // come first.
    EXPECT_EQ(report("AchievementsAchieved", 1).status, 200) << "one unlocked";
    const Answer tooMany = report("AchievementsAchieved", 2);
    EXPECT_EQ(tooMany.status, 400);
    EXPECT_NE(tooMany.body.dump().find("more than the 1 achievements unlocked"), std::string::npos);
    EXPECT_EQ(report("AchievementsAchieved", 999999).status, 400);
    // Ann's unlock leaves Ben's list as it was.
    EXPECT_FALSE(unlockedNow(get(port(), "/platform/achievements", ben["accessToken"]).body["achievements"]));
}

TEST_F(PlatformServiceTest, PasswordsNeverReachTheLogOrTheDatabaseInTheClear) {
    account("Ann", "hunter2-secret-words");
    call("/platform/sign-in", {{"displayName", "Ann"}, {"password", "hunter2-secret-words"}});
    // Stopped before the files are read, so that nothing is written to them during the search.
    service_->stop();
    // The -wal file is searched too because SQLite can hold recent writes there before they reach
    // the main file. It may be gone after the stop; a file that cannot be opened reads as empty
    // and passes.
    for (const char* file : {"service.log", "askew-services.sqlite3", "askew-services.sqlite3-wal"}) {
        std::ifstream in(dir_.path() / file, std::ios::binary);
        // The extra parentheses around the first iterator keep the line from being parsed as a
        // function declaration.
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(all.find("hunter2-secret-words"), std::string::npos) << file;
    }
}

}  // namespace
}  // namespace askew::test
