// Platform leaderboards and achievements: against a real askew-services (reports, pages by
// time and user scope with the player's place, unlocks both ways, what a sign-in pushes),
// and with answers that are not what the platform sends.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "persistence/save_data.h"
#include "platform/headless/headless.h"
#include "platform/services.h"
#include "services/askew_cloud.h"
#include "services/askew_online_social.h"
#include "services/gamecenter_handler.h"
#include "services/kettle_achievements.h"
#include "services/kettle_leaderboards.h"
#include "services/kettle_sign_in_buttons.h"
#include "services/leaderboards_manager.h"
#include "tests/support/log_capture.h"
#include "tests/support/service_process.h"

namespace askew {
namespace {

using nlohmann::json;

// A platform that is signed in from the start, or not at all.
struct FixedPlatform : KettleSocialImplementation {
    explicit FixedPlatform(bool signedIn) : authenticated(signedIn) {}
    std::string ImplName() const override { return "Fixed"; }
    bool IsAuthenticated() const override { return authenticated; }
    std::string userName() const override { return "Ann"; }
    // Both sign-in calls answer before they return, so tests using this platform need no queue to
    // pump.
    void SignIn(std::function<void(bool)> cb) override { cb(authenticated); }
    void Authenticate(std::function<void(bool, std::string)> cb) override {
        cb(authenticated, authenticated ? "" : "offline");
    }
    void LoadFriends(std::function<void(bool)> cb) override { cb(false); }
    std::vector<std::string> friends() const override { return {}; }
    // Public, so that a test can change the sign-in state without an event being raised; the
    // sign-in button test relies on that.
    bool authenticated;
};

// Passes every request on and keeps its path; the next session the service hands out can be
// made to end within a second (its "accessExpires" rewritten), as a long-lived one would.
struct SessionsCut : HttpTransport {
    explicit SessionsCut(HttpTransport& service) : next(service) {}
    void send(HttpRequest request, HttpCallback done) override {
        // Keeps the path without the server's address. The URL has to contain "/platform/", since
        // substr throws when find gives npos.
        const std::string path = request.url.substr(request.url.find("/platform/"));
        paths.push_back(path);
        // The callback holds this object, so it must live until the last answer has arrived.
        next.send(std::move(request), [this, done](const HttpResponse& r) {
            // With exceptions turned off, a body that is not JSON parses to a discarded value.
            // That is no object, so the answer goes on unchanged.
            json body = json::parse(r.body, nullptr, false);
            if (!cutNext || r.status != 200 || !body.is_object() || !body.contains("accessExpires"))
                return done(r);
            // Cuts one session only. A test that wants the following one cut as well must set the
            // flag again.
            cutNext = false;
            body["accessExpires"] = std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count() + 1;
            done(HttpResponse{r.status, body.dump(), r.error, r.retryAfter});
        });
    }
    // The paths sent since `from`.
    std::vector<std::string> since(std::size_t from) const {
        // The start is the size of the list noted before some calls, so the result is what those
        // calls sent, in order.
        return {paths.begin() + static_cast<std::ptrdiff_t>(from), paths.end()};
    }
    HttpTransport& next;
    bool cutNext = false;
    std::vector<std::string> paths;
};

// Answers every request at once with the same response, and counts them.
struct CannedTransport : HttpTransport {
    // Answers inside send, so a caller's callback has run by the time the call returns. The paths
    // kept here are whole URLs, unlike those of SessionsCut.
    void send(HttpRequest request, HttpCallback done) override {
        paths.push_back(request.url);
        done(response);
    }
    HttpResponse response;
    std::vector<std::string> paths;
};

// Gives each test its own data directory and its own service process, and lets it make as many
// devices as it needs. Answers from the network are handed over through the queue, so nothing
// arrives until a test pumps it.
class PlatformServiceTest : public ::testing::Test {
  protected:
    // The game and platform data must be in the directory before the service starts on it. If
    // provisioning fails, the ASSERT leaves before a service is launched, and GoogleTest skips the
    // test body.
    void SetUp() override {
        test::provisionGame(dir_.path());
        ASSERT_EQ(test::runServices({"provision-platform", "--config", ASKEW_PLATFORM_CONFIG, "--data-dir",
                                     dir_.path().string()}),
                  0);
        // No grace for a refresh token used again, so a copy used elsewhere is refused at once.
        service_ = std::make_unique<test::ServiceProcess>(
            dir_.path(), std::vector<std::string>{"--password-cost", "min",
                                                  "--refresh-grace-seconds", "0"});
    }

    // One device of a player: sign-in, the platform's leaderboards and achievements.
    struct Device {
        // The members are in order of need. Destruction runs backwards, so achievements and
        // leaderboards go before the KettleSocial they refer to, and the two stores go last. The
        // obscured store holds the refresh token and the device secret.
        MemorySettingsStore settings, obscured;
        std::shared_ptr<KettleSocialAskewImplementation> online;
        std::unique_ptr<KettleSocial> social;
        std::unique_ptr<KettleLeaderboards> boards;
        std::unique_ptr<KettleAchievements> achievements;
    };
    // Makes a device with empty stores, so each one that signs in gets an account of its own.
    // Without signIn it comes back set up but signed out, and the first call that needs a session
    // starts the sign-in. A transport given as via must outlive the device.
    std::unique_ptr<Device> device(bool signIn = true, HttpTransport* via = nullptr) {
        HttpTransport& transport = via != nullptr ? *via : curl_;
        auto d = std::make_unique<Device>();
        d->online = std::make_shared<KettleSocialAskewImplementation>(transport, service_->address(), d->obscured);
        d->social = std::make_unique<KettleSocial>(d->settings);
        // The endpoint can be handed over before anyone is signed in, because its access token is
        // a function that is asked later and not a fixed string.
        d->boards = std::make_unique<KettleLeaderboards>(*d->social, transport, d->online->endpoint());
        d->achievements = std::make_unique<KettleAchievements>(*d->social, transport, d->online->endpoint());
        // Without the definitions the achievements send nothing to the platform, so they are
        // loaded before the first sign-in.
        d->achievements->Initialize(gameAchievements());
        // Has to be stored before InitializeAsync, which would otherwise sign in on its own.
        if (!signIn) d->settings.setInt(KettleSocial::kAutoSignInKey, 0);
        d->social->InitializeAsync(d->online, false);
        // The wait gives up silently, so a test that depends on the session checks IsAuthenticated
        // itself.
        if (signIn) pumpUntil([&] { return d->online->IsAuthenticated(); });
        return d;
    }
    // Runs queued callbacks on the test's thread until done holds. Only a round that found nothing
    // to run sleeps, for a millisecond, so an idle wait ends after roughly five seconds. It
    // reports no failure, so callers must look at their own result. The condition may itself pump,
    // as the score poll further down does.
    void pumpUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 5000 && !done(); ++i)
            if (queue_->drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::pair<bool, std::string> report(Device& d, int64_t score, const std::string& board) {
        std::optional<std::pair<bool, std::string>> r;
        d.boards->ReportScore(score, board, [&](bool ok, const std::string& why) { r.emplace(ok, why); });
        pumpUntil([&] { return r.has_value(); });
        // "no answer" tells a wait that ran out from a refusal, which brings the service's own
        // reason.
        return r.value_or(std::pair{false, std::string("no answer")});
    }
    std::optional<PlatformLeaderboard> page(Device& d, const std::string& board, UserScope users,
                                            TimeScope time, LeaderboardRange range = {}) {
        // The outer optional says whether an answer came, the inner one whether it held a
        // leaderboard. The return value folds both failures into nullopt.
        std::optional<std::optional<PlatformLeaderboard>> r;
        d.boards->GetLeaderboard(board, [&](auto lb, auto) { r = std::move(lb); }, range, users, time);
        pumpUntil([&] { return r.has_value(); });
        return r ? *r : std::nullopt;
    }
    // Reduces a page to names and values but keeps its order, so comparing rows also compares the
    // ranking.
    static std::vector<std::pair<std::string, int64_t>> rows(const PlatformLeaderboard& lb) {
        std::vector<std::pair<std::string, int64_t>> out;
        for (const LeaderboardScore& s : lb.scores) out.emplace_back(s.userName, s.value);
        return out;
    }
    // Loads the states from the service before looking, so the answer does not rest on what this
    // device believed. A failed load also gives false, so a test expecting false should have a
    // true one nearby.
    bool unlockedOnPlatform(Device& d, const std::string& id) {
        std::optional<bool> loaded;
        d.achievements->UpdateAchievementsInfo([&](bool ok) { loaded = ok; });
        pumpUntil([&] { return loaded.has_value(); });
        const Achievement* a = d.achievements->find(id);
        return loaded.value_or(false) && a != nullptr && a->completed;
    }

    // The directory is declared first and so removed last, after the service process working in it
    // has gone. The queue likewise comes before the transport that delivers into it.
    test::TempDir dir_{"askew-platform-test"};
    std::unique_ptr<test::ServiceProcess> service_;
    std::shared_ptr<MainThreadQueue> queue_ = std::make_shared<MainThreadQueue>();
    CurlTransport curl_{queue_};
};

TEST_F(PlatformServiceTest, ScoresKeepTheBestAndPagesRankEveryoneOrFriendsWithThePlayersPlace) {
    auto ann = device();
    auto bob = device();
    auto cat = device();
    ASSERT_TRUE(report(*ann, 40, "weeklyMostWins").first);
    ASSERT_TRUE(report(*ann, 12, "weeklyMostWins").first);  // lower: the 40 stays
    ASSERT_TRUE(report(*bob, 55, "weeklyMostWins").first);
    ASSERT_TRUE(report(*cat, 70, "weeklyMostWins").first);
    // The test did not choose these names, so they are read back from the accounts to build the
    // expected rows.
    const std::string annName = ann->online->userName(), bobName = bob->online->userName(),
                      catName = cat->online->userName();

    // All the scores were reported moments ago, so each period must show the same ranking: 70, 55,
    // then Ann's 40 in third place.
    for (TimeScope time : {TimeScope::AllTime, TimeScope::Week, TimeScope::Today}) {
        SCOPED_TRACE(static_cast<int>(time));
        const auto lb = page(*ann, "weeklyMostWins", UserScope::Global, time);
        ASSERT_TRUE(lb);
        EXPECT_EQ(rows(*lb), (std::vector<std::pair<std::string, int64_t>>{{catName, 70}, {bobName, 55}, {annName, 40}}));
        EXPECT_EQ(lb->maxRange, 3);
        ASSERT_TRUE(lb->localUserScore);
        EXPECT_EQ(lb->localUserScore->rank, 3);
        EXPECT_EQ(lb->localUserScore->value, 40);
    }
    // A page further down still knows the player's place.
    const auto second = page(*cat, "weeklyMostWins", UserScope::Global, TimeScope::AllTime, {2, 2});
    ASSERT_TRUE(second);
    // The range {2, 2} starts at the second rank and takes two rows, which leaves Cat's 70 off the
    // page.
    EXPECT_EQ(rows(*second), (std::vector<std::pair<std::string, int64_t>>{{bobName, 55}, {annName, 40}}));
    EXPECT_EQ(second->localUserScore->rank, 1);

    // Friends: Ann and Bob only, each asking the other.
    ASSERT_EQ(test::post(service_->port(), "/platform/friends",
                         nlohmann::json{{"friendCode", bob->online->friendCode()}}.dump(),
                         ann->online->endpoint().accessToken())
                  .status,
              200);
    // Ann's request alone does not make a friendship; the status becomes "friends" when Bob's
    // request meets hers.
    ASSERT_EQ(test::post(service_->port(), "/platform/friends",
                         nlohmann::json{{"friendCode", ann->online->friendCode()}}.dump(),
                         bob->online->endpoint().accessToken())
                  .body.value("status", ""),
              "friends");
    const auto friends = page(*ann, "weeklyMostWins", UserScope::FriendsOnly, TimeScope::AllTime);
    ASSERT_TRUE(friends);
    // Cat's 70 leads the global list but is missing here, as she is nobody's friend.
    EXPECT_EQ(rows(*friends), (std::vector<std::pair<std::string, int64_t>>{{bobName, 55}, {annName, 40}}));

    // A leaderboard nobody has played yet is empty, not a failure.
    const auto empty = page(*ann, "weeklyProMostWins", UserScope::Global, TimeScope::AllTime);
    // An empty page still has a value, because nullopt is what a failed load gives.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->scores.empty());
    EXPECT_FALSE(empty->localUserScore);
}

TEST_F(PlatformServiceTest, ReportsWaitForASilentSignInAndFailWithTheReasonWhenNoneComes) {
    // Automatic sign-in is off, so the report below is what has to bring the session about.
    auto ann = device(false);
    ASSERT_FALSE(ann->online->IsAuthenticated());
    testing::LogCapture logs;
    EXPECT_TRUE(report(*ann, 9, "dailyMostWins").first);  // signs in (a device account), then reports
    EXPECT_TRUE(ann->online->IsAuthenticated());
    EXPECT_TRUE(logs.has("[KETTLE] (KettleLeaderboards : ReportScore) Successfully reported score (9) to dailyMostWins"));

    const auto unknown = report(*ann, 9, "noSuchBoard");
    EXPECT_FALSE(unknown.first);
    // The reason is the service's error code and message joined by a colon; being signed in does
    // not help with an unknown board.
    EXPECT_EQ(unknown.second, "NotFound: no such leaderboard");
    EXPECT_TRUE(logs.hasPrefix("[KETTLE] (KettleLeaderboards : ReportScore) Unable to report score (9) to noSuchBoard"));

    // The server gone: sign-in fails and the report answers failure.
    auto bob = device(false);
    // Bob has been set up but has never signed in, so with the service stopped there is no session
    // to fall back on. The failure is logged by KettleSocial, since the report never gets as far
    // as being sent.
    service_->stop();
    const auto offline = report(*bob, 3, "dailyMostWins");
    EXPECT_FALSE(offline.first);
    EXPECT_TRUE(logs.has("[KETTLE] (KettleSocial : ReportScore) ReportScore failed: KettleSocial was unable to authenticate"));
}

TEST_F(PlatformServiceTest, OneLoadAtATimeAndAFailedLoadDoesNotBlockTheNext) {
    auto ann = device();
    testing::LogCapture logs;
    std::vector<std::optional<PlatformLeaderboard>> answers;
    const auto keep = [&](std::optional<PlatformLeaderboard> lb, std::vector<UserProfile>) { answers.push_back(lb); };
    ann->boards->GetLeaderboard("noSuchBoard", keep, {}, UserScope::Global, TimeScope::AllTime);
    // Nothing has been pumped since the first load, so it is still under way. This call is turned
    // away with a log line and its callback is never run.
    ann->boards->GetLeaderboard("dailyMostWins", keep, {}, UserScope::Global, TimeScope::AllTime);
    EXPECT_TRUE(logs.has("[KETTLE] (KettleLeaderboards : GetLeaderboard) dailyMostWins is already loading. Patience!"));
    pumpUntil([&] { return !answers.empty(); });
    // One answer for two calls, and it belongs to the unknown board.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0]);
    EXPECT_TRUE(logs.hasPrefix("[KETTLE] (KettleLeaderboards : GetLeaderboard) Unable to retrieve scores: NotFound"));
    // If a failure left this flag set, the load on the next line would be turned away as well.
    EXPECT_FALSE(ann->boards->loadingLeaderboard);
    EXPECT_TRUE(page(*ann, "dailyMostWins", UserScope::Global, TimeScope::AllTime));
}

TEST_F(PlatformServiceTest, AchievementsGoBothWaysAtSignIn) {
    // Device A earned Day one on the platform; device B (same account) earned Traitor here.
    auto a = device();
    ASSERT_TRUE(a->online->IsAuthenticated());
    std::optional<bool> unlocked;
    // Each device holds one unlock that the other lacks, so the sync has work to do in both
    // directions.
    a->achievements->UnlockAchievement("askew.achievement.day_one", [&](bool ok) { unlocked = ok; });
    pumpUntil([&] { return unlocked.has_value(); });
    ASSERT_EQ(unlocked, true);
    std::optional<std::pair<bool, std::string>> named;
    // An account made by a device has no password yet. Naming it gives it one, and that is how the
    // second device gets into the same account.
    a->online->nameAccount("Ann Example", "long enough", [&](bool ok, std::string why) { named.emplace(ok, why); });
    pumpUntil([&] { return named.has_value(); });
    ASSERT_TRUE(named && named->first);

    // Must not sign in on its own, or it would get an account of its own before the password
    // sign-in.
    auto b = device(false);
    std::optional<bool> in;
    b->online->signInWithPassword("Ann Example", "long enough", [&](bool ok, std::string) { in = ok; });
    pumpUntil([&] { return in.has_value(); });
    ASSERT_EQ(in, true);
    SaveData save;
    // Written straight into the save, as an unlock from earlier play: the platform knows nothing
    // of it. The check on device A below shows that this entry belongs to the Traitor achievement.
    save.SetInt("achievement_ROOK", 1);
    LoggingLeaderboardReporter counts;
    AchievementHandler list(save, *b->achievements, counts);

    HeadlessHarness h(HeadlessOptions{});
    auto& gpgs = h.scene().create("gpgs").add<KettleGPGSHandler>();
    gpgs.social = b->social.get();
    gpgs.achievements = b->achievements.get();
    gpgs.achievementsList = &list;
    // Called directly on a handler wired by hand, so no frame has to be stepped and the sync
    // starts at a known moment.
    gpgs.syncAchievements();
    pumpUntil([&] { return save.GetInt("achievement_DAYONE", 0) == 1; });
    EXPECT_EQ(save.GetInt("achievement_DAYONE", 0), 1);
    // Just one entry: the achievement that came from the platform is announced, the one already in
    // the save is not.
    EXPECT_EQ(list.notifiersToShow, std::deque<int>{1});  // announced like any other
    // Asked through the first device, so the unlock must have reached the service and not only the
    // second device's own list.
    EXPECT_TRUE(unlockedOnPlatform(*a, "askew.achievement.traitor"));
    // Earned on neither device, so the sync must leave it locked.
    EXPECT_FALSE(unlockedOnPlatform(*a, "askew.achievement.hero"));
}

TEST_F(PlatformServiceTest, ASignInPushesTheStoredBestsAndTheAchievementCount) {
    auto ann = device();
    SaveData save;
    save.SetInt("highscoreSpread", 63);
    save.SetInt("longestdailyStreak", 4);
    save.SetInt("dailyTotalStreakWins", 0);  // nothing to report
    save.SetInt("achievement_KNIGHT", 1);
    save.SetInt("achievement_PAWN", 1);
    ObscuredSettingsStore store{std::nullopt, LocalHighscoreListManager::kObscuredStoreKey};
    LocalHighscoreListManager lists(store, LocalHighscoreListManager::gameConfigs(), nullptr);
    // There is no online list client here, and the clock can stand still because no leaderboard
    // text is waited for. What is pushed goes through platformLeaderboards.
    GamecenterHandler handler(lists, nullptr, [] { return 0.0; });
    AchievementHandler achieved(save, *ann->achievements, *ann->boards);
    handler.save = &save;
    handler.achievements = &achieved;
    handler.platformLeaderboards = ann->boards.get();
    // Stands in for a successful sign-in and starts the whole push, so the save, the achievements
    // and the leaderboards must be attached by now.
    handler.signInOutcome(true);

    // Until the board holds `expected` (the unlocks and the reports land in any order).
    const auto score = [&](const std::string& board, int64_t expected) -> std::optional<int64_t> {
        // Every round loads the page anew, pumping inside the outer pump. The last value seen is
        // returned even when the wait runs out, so a failing check shows the score that was there.
        std::optional<int64_t> found;
        pumpUntil([&] {
            const auto lb = page(*ann, board, UserScope::Global, TimeScope::AllTime);
            if (lb && lb->localUserScore) found = lb->localUserScore->value;
            return found == expected;
        });
        return found;
    };
    EXPECT_EQ(score("dailyWinStreak", 4), 4);
    // The save holds two unlocked achievements, so the count reported is 2.
    EXPECT_EQ(score("AchievementsAchieved", 2), 2);
    EXPECT_TRUE(unlockedOnPlatform(*ann, "askew.achievement.hero"));
    // Looked at after the two awaited scores have landed, so the push has had time to reach these
    // boards too.
    for (const char* board : {"dailyMostWins", "RankedModeHighscore"}) {
        // Nothing to report; and a best rank the service has seen in no checked ranked game.
        const auto none = page(*ann, board, UserScope::Global, TimeScope::AllTime);
        ASSERT_TRUE(none);
        EXPECT_FALSE(none->localUserScore) << board;
    }
}

TEST_F(PlatformServiceTest, ProgressOfAHundredUnlocksAndLessLeavesTheAchievementLocked) {
    auto ann = device();
    // Waits for the answer and returns its success flag. That flag says the report was handled,
    // not that the achievement is now unlocked: 99 percent gives true and stays locked.
    const auto progress = [&](const std::string& id, double percent) {
        std::optional<bool> ok;
        ann->achievements->ReportProgress(id, percent, [&](bool done) { ok = done; });
        pumpUntil([&] { return ok.has_value(); });
        return ok.value_or(false);
    };
    EXPECT_TRUE(progress("askew.achievement.hero", 99));
    EXPECT_FALSE(unlockedOnPlatform(*ann, "askew.achievement.hero"));
    EXPECT_TRUE(progress("askew.achievement.hero", 100));
    EXPECT_TRUE(unlockedOnPlatform(*ann, "askew.achievement.hero"));
    EXPECT_TRUE(progress("askew.achievement.crusader", 250));  // taken as 100
    EXPECT_TRUE(unlockedOnPlatform(*ann, "askew.achievement.crusader"));
    EXPECT_FALSE(unlockedOnPlatform(*ann, "askew.achievement.traitor"));
}

// The access token's life ends while the game runs: the next call refreshes it first, and
// saves, leaderboards and achievements go on. A refused refresh fails the calls with the
// reason, once on the wire; the game goes on offline.
TEST_F(PlatformServiceTest, AnEndedAccessTokenIsRefreshedBeforeTheNextCall) {
    SessionsCut wire(curl_);
    // Set before the device is made, so its very first session already ends after about a second.
    wire.cutNext = true;
    auto ann = device(true, &wire);
    ASSERT_TRUE(ann->online->IsAuthenticated());
    // The cloud is given two ways to sign in, both through the same KettleSocial as the scores and
    // achievements, so a save depends on the same session and the same refresh as they do.
    KettleCloud cloud(
        [&](std::function<void(bool)> done) { ann->social->Authenticate(std::move(done)); },
        [&](std::function<void()> retry, std::function<void()> failure) {
            return ann->social->Authenticate("GetGameDataFilenames", std::move(retry), std::move(failure));
        });
    cloud.Initialize(KettleCloudAskewImplementation::Builder([] { return SaveMetadata{std::chrono::minutes(3)}; })
                         .WithAutoResolution(ConflictResolutionStrategy::UseLongestPlaytime)
                         .Build(wire, ann->online->endpoint()));
    const auto save = [&](const std::string& text) {
        std::optional<CloudSaveResult> r;
        cloud.SaveDataAsync("SaveData", Bytes(text.begin(), text.end()), [&](CloudSaveResult x) { r = x; });
        pumpUntil([&] { return r.has_value(); });
        return r.value_or(CloudSaveResult{false, "no answer"});
    };
    // Polls for up to three seconds, well beyond the one-second session. The queue is not drained
    // meanwhile, so no answer can arrive and renew the session during the wait.
    const auto waitForTheEnd = [&] {
        for (int i = 0; i < 300 && ann->online->IsAuthenticated(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !ann->online->IsAuthenticated();
    };
    struct Call {
        const char* what;
        const char* path;  // what it sends once signed in
        std::function<bool()> run;
    };
    // One call from each part that talks to the platform, since each reaches the session check by
    // its own route.
    const Call calls[] = {
        {"a save", "/platform/saves/commit", [&] { return save(R"({"from":"ann"})").success; }},
        {"a score", "/platform/leaderboards/report", [&] { return report(*ann, 5, "dailyMostWins").first; }},
        {"an achievement", "/platform/achievements/unlock",
         [&] {
             std::optional<bool> ok;
             ann->achievements->UnlockAchievement("askew.achievement.hero", [&](bool done) { ok = done; });
             pumpUntil([&] { return ok.has_value(); });
             return ok.value_or(false);
         }},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.what);
        // The flag is used up by the refresh inside the call, so it is set on every pass. The last
        // pass thereby leaves a short session for the part after the loop.
        wire.cutNext = true;  // the refresh before this call hands out a short session again
        ASSERT_TRUE(waitForTheEnd()) << "the session did not end";
        const std::size_t from = wire.paths.size();
        EXPECT_TRUE(c.run());
        const std::vector<std::string> sent = wire.since(from);
        ASSERT_FALSE(sent.empty());
        // The refresh has to come first. Finding it later would mean that the call was tried with
        // the old token before.
        EXPECT_EQ(sent.front(), "/platform/refresh") << "a call went out with the ended token";
        EXPECT_NE(std::find(sent.begin(), sent.end(), std::string(c.path)), sent.end());
    }
    EXPECT_TRUE(unlockedOnPlatform(*ann, "askew.achievement.hero"));

    // The stored refresh token is used elsewhere meanwhile: the service refuses this device's
    // copy. Signed in with a password as on a second device, there is no device secret to
    // fall back on.
    ASSERT_TRUE(waitForTheEnd());
    const std::string stolen = ann->obscured.getString(KettleSocialAskewImplementation::kRefreshTokenKey);
    // Sent over a connection of its own and not through the wire, so this use of the token does
    // not show up among the paths counted below.
    ASSERT_EQ(test::post(service_->port(), "/platform/refresh", json{{"refreshToken", stolen}}.dump()).status, 200);
    ann->obscured.deleteKey(KettleSocialAskewImplementation::kDeviceSecretKey);
    const std::size_t from = wire.paths.size();
    const auto refused = report(*ann, 6, "dailyMostWins");
    EXPECT_FALSE(refused.first);
    // Tells a refusal by the service from a service that could not be reached.
    EXPECT_TRUE(ann->online->lastFailureRefused());
    EXPECT_FALSE(ann->online->lastFailure().empty());
    EXPECT_FALSE(save(R"({"from":"ann offline"})").success);
    EXPECT_FALSE(report(*ann, 7, "dailyMostWins").first);
    // Three calls but a single request: the first learns that the token is refused, and the next
    // two fail from that knowledge without sending anything.
    EXPECT_EQ(wire.since(from), std::vector<std::string>{"/platform/refresh"})
        << "the refused token was sent again, or a call went out without a session";
    EXPECT_FALSE(ann->online->IsAuthenticated());
}

TEST_F(PlatformServiceTest, TheSignedInAccountIsTheOnlineListsIdentityOnEveryDevice) {
    auto ann = device();
    const std::string account = ann->online->accountId();
    // Keeps the function and not a token, so each use asks for the one valid at that time.
    const auto token = ann->online->endpoint().accessToken;
    // Two devices of the account, each with an identity of its own stored from before, and
    // one whose token the service does not take.
    struct Lists {
        // The manager keeps a pointer to this store, so the store is declared first and outlives
        // it. The struct is held by unique_ptr so that its address stays put while the vector
        // grows.
        MemorySettingsStore identity;
        std::unique_ptr<LeaderboardsManager> manager;
    };
    std::vector<std::unique_ptr<Lists>> devices;
    for (int i = 0; i < 3; ++i) {
        auto d = std::make_unique<Lists>();
        LeaderboardSettings s;
        s.server = service_->address();
        d->manager = std::make_unique<LeaderboardsManager>(s, curl_, curl_, &d->identity);
        // The first two devices use the account's real token; the third offers one the service
        // refuses. The account must be set before Start, which begins the login.
        d->manager->useAccount(account, i < 2 ? token : [] { return std::string("not a token"); });
        d->manager->Start();
        devices.push_back(std::move(d));
    }
    // Waits for the third device too: a refused account token must not keep it from logging in
    // with an identity of its own.
    pumpUntil([&] {
        for (const auto& d : devices)
            if (!d->manager->loggedIn()) return false;
        return true;
    });
    EXPECT_EQ(devices[0]->manager->identityId(), account);
    EXPECT_EQ(devices[1]->manager->identityId(), account);
    EXPECT_NE(devices[2]->manager->identityId(), account);  // this device's own
    EXPECT_FALSE(devices[2]->manager->identityId().empty());

    // A publication under the account is taken from either device.
    devices[1]->manager->SubmitScore("100", "daily", account, "N/A", "ios", 7);
    const test::Identity reader = test::newIdentity(service_->port());
    // SubmitScore gives no answer to wait for, so the rows are read again and again until one
    // appears. The reader is a separate identity, and the list it asks for is named by board and
    // id together, "daily-100".
    std::vector<json> rows;
    pumpUntil([&] {
        rows = test::leaderboardRows(service_->port(), reader.token, "daily-100");
        return !rows.empty();
    });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["user_id"], account);

    // The service takes a platform account's token only, and only on its own.
    const auto credentials = [&](const json& body) {
        return test::post(service_->port(), "/identity/credentials", body.dump()).status;
    };
    // The reader's token is valid for the lists but is not a platform account's, which gives 401.
    // A good platform token sent along with another identity, or with an unknown pool, is a
    // malformed request and gives 400.
    EXPECT_EQ(credentials({{"IdentityPoolId", "askew-local-pool"}, {"PlatformToken", reader.token}}), 401);
    EXPECT_EQ(credentials({{"IdentityPoolId", "askew-local-pool"}, {"PlatformToken", token()},
                           {"IdentityId", reader.id}, {"IdentitySecret", reader.secret}}),
              400);
    EXPECT_EQ(credentials({{"IdentityPoolId", "no-such-pool"}, {"PlatformToken", token()}}), 400);
}

// Answers that are not what the platform sends: a clear line and nothing changes.
TEST(PlatformAnswers, MalformedAnswersAreRefusedAndLeaveTheStatesAsTheyWere) {
    MemorySettingsStore settings;
    settings.setInt(KettleSocial::kAutoSignInKey, 0);
    KettleSocial social(settings);
    // The platform is signed in from the start, so the calls below go straight to the transport,
    // which answers before they return. No queue is involved.
    social.InitializeAsync(std::make_shared<FixedPlatform>(true), false);
    CannedTransport transport;
    KettleLeaderboards boards(social, transport, {"http://x", [] { return std::string("t"); }});
    KettleAchievements achievements(social, transport, {"http://x", [] { return std::string("t"); }});
    achievements.Initialize(gameAchievements());
    // Set by hand to see that a refused answer does not write over a state already held.
    achievements.LocalAchievements[0].completed = true;

    // Each body spoils one thing: the syntax, the outer type, a field's type, a rank below 1, a
    // negative total, a player without a score, or points far beyond a 32-bit integer. The last
    // two are a server error and, as status 0, no connection. Every body is given to both loads,
    // and one written for the leaderboard lacks the achievements, and the other way round.
    const struct {
        int status;
        const char* body;
    } cases[] = {
        {200, "not json"},
        {200, "[]"},
        {200, R"({"entries":"many","total":1})"},
        {200, R"({"entries":[{"rank":1,"accountId":"a","displayName":"A","score":"ten"}],"total":1})"},
        {200, R"({"entries":[{"rank":0,"accountId":"a","displayName":"A","score":10}],"total":1})"},
        {200, R"({"entries":[],"total":-1})"},
        {200, R"({"entries":[],"total":0,"player":{"rank":1}})"},
        {200, R"({"achievements":[{"id":"askew.achievement.first_of_many","unlocked":"no"}]})"},
        {200, R"({"achievements":[{"id":"x","name":"n","description":"d","points":1e12,"unlocked":false}]})"},
        {500, R"({"error":"database gone"})"},
        {0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        transport.response = HttpResponse{c.status, c.body, c.status == 0 ? "connection refused" : "", ""};
        testing::LogCapture logs;
        std::optional<std::optional<PlatformLeaderboard>> lb;
        boards.GetLeaderboard("dailyMostWins", [&](auto l, auto) { lb = l; }, {}, UserScope::Global,
                              TimeScope::AllTime);
        ASSERT_TRUE(lb);
        EXPECT_FALSE(*lb);
        // Cleared on each kind of failure, or the next case in the table would be turned away as
        // already loading.
        EXPECT_FALSE(boards.loadingLeaderboard);
        EXPECT_TRUE(logs.hasPrefix("[KETTLE] (KettleLeaderboards : GetLeaderboard) Unable to retrieve scores: "));

        std::optional<bool> loaded;
        achievements.UpdateAchievementsInfo([&](bool ok) { loaded = ok; });
        EXPECT_EQ(loaded, false);
        EXPECT_TRUE(achievements.LocalAchievements[0].completed);
        EXPECT_EQ(achievements.LocalAchievements[0].title, "First of many");
        EXPECT_TRUE(logs.hasPrefix("[KETTLE] (KettleAchievements : UpdateAchievementsInfo) Unable to load achievements: "));
    }
}

TEST(PlatformAnswers, AnIdWithoutADefinitionIsLoggedAndTheOthersStillArrive) {
    MemorySettingsStore settings;
    settings.setInt(KettleSocial::kAutoSignInKey, 0);
    KettleSocial social(settings);
    social.InitializeAsync(std::make_shared<FixedPlatform>(true), false);
    CannedTransport transport;
    // The unknown id comes first on purpose: a load that stopped there would never reach the
    // second one.
    transport.response = {200, R"({"achievements":[
        {"id":"askew.achievement.retired","name":"Old","description":"gone","points":5,"unlocked":true},
        {"id":"askew.achievement.hero","name":"Hero","description":"Knight mate","points":20,"unlocked":true,"unlockedAt":1700000000}]})",
                          "", ""};
    KettleAchievements achievements(social, transport, {"http://x", [] { return std::string("t"); }});
    testing::LogCapture logs;
    // Comes before Initialize, so it must end without a request. The same call after it goes
    // through.
    achievements.UpdateAchievementsInfo();
    EXPECT_TRUE(transport.paths.empty());  // nothing before the definitions are loaded
    achievements.Initialize(gameAchievements());
    EXPECT_EQ(achievements.LocalAchievements.size(), 24u);
    achievements.UpdateAchievementsInfo();
    EXPECT_TRUE(logs.has("[KETTLE] (KettleAchievements : UpdateAchievementsInfo) Unable to link "
                         "askew.achievement.retired to an achievement SO."));
    const Achievement* hero = achievements.find("askew.achievement.hero");
    ASSERT_TRUE(hero);
    EXPECT_TRUE(hero->completed);
    EXPECT_EQ(hero->points, 20);
    EXPECT_EQ(hero->lastReportedDate, 1700000000);
    // The answer holds no percentage; 100 follows from "unlocked" being true.
    EXPECT_EQ(hero->percentCompleted, 100);
    EXPECT_EQ(hero->achievedDescription, "Knight mate");
    // Comes from the game's own definition and is not replaced by the platform's id.
    EXPECT_EQ(hero->localIdentifier.rfind("Achievement", 0), 0u);

    // Known to be unlocked there: no unlock request.
    std::optional<bool> ok;
    // The load above has marked this one as completed, so the answer is an immediate success.
    achievements.UnlockAchievement("askew.achievement.hero", [&](bool b) { ok = b; });
    EXPECT_EQ(ok, true);
    for (const std::string& path : transport.paths) EXPECT_EQ(path.find("unlock"), std::string::npos) << path;
}

TEST(PlatformSignInButtons, PicturesAndMessagesFollowTheSignIn) {
    MemorySettingsStore settings;
    settings.setInt(KettleSocial::kAutoSignInKey, 0);
    KettleSocial social(settings);
    auto platform = std::make_shared<FixedPlatform>(false);
    social.InitializeAsync(platform, false);
    HeadlessHarness h(HeadlessOptions{});
    Scene& scene = h.scene();
    GameObject& root = scene.create("root");
    // Inactive while the button is being wired, so that it is first enabled with its social and
    // its four pictures in place.
    root.setActive(false);
    GameObject* pictures[4];
    for (GameObject*& p : pictures) p = &scene.create("picture", &root);
    auto& button = root.add<KettleLeaderboardsButton>();
    button.social = &social;
    button.signInLight = pictures[0];
    button.signInDark = pictures[1];
    button.leaderboardsLight = pictures[2];
    button.leaderboardsDark = pictures[3];

    // Kept outside the root, so the handler goes on running its frames while the root with the
    // other button is hidden.
    GameObject& gpgsObj = scene.create("gpgs");
    auto& gpgsButton = gpgsObj.add<KettleGPGSButton>();
    gpgsButton.leaderboards = &scene.create("lb", &gpgsObj);
    gpgsButton.signin = &scene.create("si", &gpgsObj);
    auto& gpgs = gpgsObj.add<KettleGPGSHandler>();
    gpgs.social = &social;
    gpgs.settings = &settings;
    gpgs.button = &gpgsButton;
    root.setActive(true);
    h.step();
    const auto shown = [&] {
        std::vector<bool> out;
        // Reads each picture's own flag and not its visibility in the tree, so the check still
        // means something while the root is inactive.
        for (GameObject* p : pictures) out.push_back(p->activeSelf());
        return out;
    };
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(gpgsButton.message(), "OpenGooglePlaySignIn");
    EXPECT_FALSE(gpgsButton.leaderboards->activeSelf());

    // Changes the state without telling anyone; the buttons can learn of it only through the
    // handler's next frame.
    platform->authenticated = true;
    h.step();  // the handler asks each frame, which raises the status event
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(gpgsButton.message(), "showLeaderboards");
    EXPECT_TRUE(gpgsButton.leaderboards->activeSelf());

    // Hidden, the button stops following; signing out later is applied when it shows again.
    root.setActive(false);
    platform->authenticated = false;
    h.step();
    // The handler has noticed the sign-out, but the hidden button keeps the pictures it had.
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, true, true}));
    // In this setting 1 turns automatic sign-in off, the reverse of the KettleSocial key at the
    // top of the test, where 0 does.
    EXPECT_EQ(settings.getInt(KettleGPGSHandler::kAutoSignInKey, 0), 1);  // signed out: no auto sign-in
    EXPECT_FALSE(gpgs.ShouldAutoLogin());
    root.setActive(true);
    // No frame is stepped in between, so becoming active must itself bring the pictures up to
    // date.
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, false, false}));
}

}  // namespace
}  // namespace askew
