// The platform leaderboard screen in the game scene, over a real askew-services with a dozen
// players: the top ten with the player's own row and place, the time and user scopes, the
// leaderboards one after another, changes made while a page loads, and a server that is gone.
// Pictures go to $ASKEW_SCREENSHOT_DIR when set.

#include "shell/screens/platform_leaderboard.h"

#include <cstdlib>

#include "services/askew_online_social.h"
#include "services/gamecenter_handler.h"
#include "services/kettle_achievements.h"
#include "shell/screens/achievement_notifier.h"
#include "shell/screens/achievements_panel.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/service_process.h"

namespace askew::testing {
namespace {

using nlohmann::json;

class PlatformLeaderboardTest : public ShellFixture {
  protected:
    void SetUp() override {
        test::provisionGame(serviceDir_.path());
        ASSERT_EQ(test::runServices({"provision-platform", "--config", ASKEW_PLATFORM_CONFIG, "--data-dir",
                                     serviceDir_.path().string()}),
                  0);
        // No rate limit: the fixture makes twelve players and their scores and friends, and
        // its checks ask the service at every frame, far faster than people would.
        service_ = std::make_unique<test::ServiceProcess>(
            serviceDir_.path(), std::vector<std::string>{"--password-cost", "min", "--rate-limit", "0"});
        // Eleven others with ranked bests 90, 85, … 40, three of them with daily scores too.
        const char* others[] = {"Hedda", "Ivo", "Juno", "Kasimir", "Lotte", "Milan",
                                "Nora", "Oskar", "Pia", "Quentin", "Rosa"};
        int best = 90;
        for (const char* name : others) {
            const std::string token = account(name);
            // Ranks the service saw them reach in checked ranked games.
            test::grantCheckedBestRank(serviceDir_.path(), "", service_->port(), token, best);
            report(token, "RankedModeHighscore", best);
            if (best >= 80) report(token, "dailyMostWins", best / 5);
            tokens_.push_back(token);
            best -= 5;
        }
        player_ = account("Ann Example");
        test::grantCheckedBestRank(serviceDir_.path(), "", service_->port(), player_, 37);
        report(player_, "RankedModeHighscore", 37);  // below the top ten
        // Friends: Ann with Juno and Rosa.
        for (int i : {2, 10}) befriend(player_, tokens_[static_cast<std::size_t>(i)]);
        // Signed in before the scene exists, as a returning player is.
        transport_ = std::make_unique<CurlTransport>(queue_);
        online_ = std::make_shared<KettleSocialAskewImplementation>(*transport_, service_->address(), obscured_);
        social_ = std::make_unique<KettleSocial>(settings_);
        settings_.setInt(KettleSocial::kAutoSignInKey, 0);
        social_->InitializeAsync(online_, false);
        online_->signInWithPassword("Ann Example", "long enough", [](bool, std::string) {});
        for (int i = 0; i < 3000 && !online_->IsAuthenticated(); ++i)
            if (queue_->drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(online_->IsAuthenticated());
        boards_ = std::make_unique<KettleLeaderboards>(*social_, *transport_, online_->endpoint());
        achievements_ = std::make_unique<KettleAchievements>(*social_, *transport_, online_->endpoint());
        achievements_->Initialize(gameAchievements());
        ShellFixture::SetUp();
    }
    void TearDown() override {
        ShellFixture::TearDown();
        achievements_.reset();
        boards_.reset();
        social_.reset();
        online_.reset();
        transport_.reset();
    }
    void configure(GameSceneOptions& o) override {
        ShellFixture::configure(o);
        o.platformParts = {social_.get(), boards_.get(), achievements_.get(), &signedIn_,
                           online_->endpoint().accessToken};
        o.gamecenter = &gamecenter_;
        o.services.achievements = nullptr;
    }

    std::string account(const std::string& name) {
        const test::Answer a = test::post(service_->port(), "/platform/accounts",
                                          json{{"displayName", name}, {"password", "long enough"}}.dump());
        EXPECT_EQ(a.status, 200) << name;
        return a.body.value("accessToken", "");
    }
    void report(const std::string& token, const std::string& board, int score) {
        EXPECT_EQ(test::post(service_->port(), "/platform/leaderboards/report",
                             json{{"leaderboard", board}, {"score", score}}.dump(), token)
                      .status,
                  200);
    }
    // Each asks the other: the second request is the consent.
    void befriend(const std::string& token, const std::string& other) {
        const auto codeOf = [&](const std::string& t) {
            return test::get(service_->port(), "/platform/me", t).body.value("friendCode", "");
        };
        EXPECT_EQ(test::post(service_->port(), "/platform/friends", json{{"friendCode", codeOf(other)}}.dump(), token).status,
                  200);
        EXPECT_EQ(test::post(service_->port(), "/platform/friends", json{{"friendCode", codeOf(token)}}.dump(), other)
                      .body.value("status", ""),
                  "friends");
    }
    void pumpUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 3000 && !done(); ++i) {
            queue_->drain();
            h().step(0.01f);
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    PlatformLeaderboardScreen& screen() { return *scene->platformLeaderboard; }
    // Waits for the page the screen asked for to show.
    void settle() {
        pumpUntil([&] { return !boards_->loadingLeaderboard && !screen().names->text.empty(); });
        h().advance(0.3f);
    }
    // The names column, one entry a line, without the padding.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        std::stringstream in(screen().names->text);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.push_back(line);
        return out;
    }
    void tapNamed(const std::string& name) {
        const auto p = h().positionOf(name);
        ASSERT_TRUE(p) << name;
        h().tap(*p);
    }
    void shoot(const std::string& name) {
        const char* env = std::getenv("ASKEW_SCREENSHOT_DIR");
        const std::filesystem::path d = env && *env ? std::filesystem::path(env) : dataDir / "shots";
        std::filesystem::create_directories(d);
        ASSERT_TRUE(h().screenshot(d / name));
    }

    // Members are destroyed in reverse order, so the folder is declared before the server process
    // that works in it.
    test::TempDir serviceDir_{"askew-platform-screen"};
    std::unique_ptr<test::ServiceProcess> service_;
    std::vector<std::string> tokens_;
    std::string player_;
    MemorySettingsStore settings_, obscured_;
    std::shared_ptr<MainThreadQueue> queue_ = std::make_shared<MainThreadQueue>();
    std::unique_ptr<CurlTransport> transport_;
    std::shared_ptr<KettleSocialAskewImplementation> online_;
    std::unique_ptr<KettleSocial> social_;
    std::unique_ptr<KettleLeaderboards> boards_;
    std::unique_ptr<KettleAchievements> achievements_;
    // Setup never raises this; a test does so by hand when it wants the scene to react to a
    // sign-in.
    KettleEvent<> signedIn_;
    // The order of these three matters: the lists are built on the store, and the handler on the
    // lists.
    ObscuredSettingsStore listsStore_{std::nullopt, LocalHighscoreListManager::kObscuredStoreKey};
    LocalHighscoreListManager lists_{listsStore_, LocalHighscoreListManager::gameConfigs(), nullptr};
    GamecenterHandler gamecenter_{lists_, nullptr, [] { return 0.0; }};
};

// The player's own row is compared with its colour tag, as names() returns the raw text.
const std::string kYou = "<#A7DBDB>You</color>";

TEST_F(PlatformLeaderboardTest, TopTenWithThePlayersPlaceThenFriendsTodayAndTheNextBoard) {
    ASSERT_TRUE(scene->platformLeaderboard);
    boards_->ShowLeaderboardUI("RankedModeHighscore", LeaderboardTimeSpan::AllTime, {});
    ASSERT_TRUE(screen().showing());
    EXPECT_TRUE(board().engine().paused);
    settle();
    EXPECT_EQ(screen().title->text, "Ranked high score");
    EXPECT_EQ(names(), (std::vector<std::string>{"Hedda", "Ivo", "Juno", "Kasimir", "Lotte", "Milan", "Nora",
                                                 "Oskar", "Pia", "Quentin"}));
    EXPECT_EQ(screen().you->text, "<#A7DBDB>You: #12 of 12 · 37</color>");
    shoot("platform-leaderboard.png");

    tapNamed("scope1");  // friends
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"Juno", "Rosa", kYou}));
    EXPECT_EQ(screen().you->text, "<#A7DBDB>You: #3 of 3 · 37</color>");
    EXPECT_TRUE(screen().scopeMarks[1]->activeSelf());
    EXPECT_FALSE(screen().scopeMarks[0]->activeSelf());
    shoot("platform-leaderboard-friends.png");

    tapNamed("scope0");
    settle();
    tapNamed("span2");  // today
    tapNamed("nextBoard");  // and on to the daily wins, while today's ranked page loads
    settle();
    EXPECT_EQ(screen().title->text, "Daily wins");
    EXPECT_EQ(names(), (std::vector<std::string>{"Hedda", "Ivo", "Juno"}));
    EXPECT_EQ(screen().you->text, "You have no score here yet");
    EXPECT_TRUE(screen().spanMarks[2]->activeSelf());

    tapNamed("prevBoard");
    tapNamed("prevBoard");  // round to the last: achievements, which nobody has yet
    settle();
    EXPECT_EQ(screen().title->text, "Achievements");
    EXPECT_EQ(names(), std::vector<std::string>{"no scores yet"});  // no 0 is reported
    EXPECT_EQ(screen().you->text, "You have no score here yet");
    tapNamed("prevBoard");  // weekly pro win streaks: nobody
    settle();
    EXPECT_EQ(names(), std::vector<std::string>{"no scores yet"});

    h().pressKey(KeyEscape);  // the back key closes it
    h().step();
    EXPECT_FALSE(screen().showing());
    EXPECT_FALSE(board().engine().paused);
}

TEST_F(PlatformLeaderboardTest, TheAchievementsPanelOpensItAndAGoneServerReadsNoInternet) {
    AchievementsPanel& panel = *scene->achievementsPanel;
    panel.show();
    h().advance(1.f);
    ASSERT_TRUE(panel.GCButton->gameObject().activeInHierarchy());
    tapNamed("GCButton");
    ASSERT_TRUE(screen().showing());
    settle();
    EXPECT_EQ(screen().title->text, "Achievements");

    service_->stop();
    // Steps forward from the last board, so this also covers wrapping round to the first.
    tapNamed("nextBoard");
    pumpUntil([&] { return !boards_->loadingLeaderboard && !screen().names->text.empty(); });
    EXPECT_EQ(screen().title->text, "Ranked high score");
    EXPECT_EQ(names(), std::vector<std::string>{"no internet"});
    // The place line is emptied too, so nothing from the board shown before the failure is left
    // standing.
    EXPECT_EQ(screen().you->text, "");
}

TEST_F(PlatformLeaderboardTest, ASignInEarnsThePlatformsAchievementsHereAndSendsTheBestsAndOnesEarnedHere) {
    // Earned elsewhere: Hero on the platform. Here: Traitor and a best rank of 64.
    ASSERT_EQ(test::post(service_->port(), "/platform/achievements/unlock",
                         json{{"id", "askew.achievement.hero"}}.dump(), player_)
                  .status,
              200);
    save->SetInt("achievement_ROOK", 1);
    save->SetInt("highscoreSpread", 64);
    // Reached in ranked games the service checked, as the game sent them.
    test::grantCheckedBestRank(serviceDir_.path(), "", service_->port(), player_, 64);
    signedIn_.raise();
    pumpUntil([&] { return save->GetInt("achievement_KNIGHT", 0) == 1; });
    EXPECT_EQ(save->GetInt("achievement_KNIGHT", 0), 1);
    h().advance(0.5f);
    EXPECT_TRUE(scene->achievements->showingNotifier());  // announced as if earned here

    const auto unlocked = [&](const std::string& id) {
        bool found = false;
        pumpUntil([&] {
            const test::Answer list = test::get(service_->port(), "/platform/achievements", player_);
            for (const json& a : list.body["achievements"])
                if (a["id"] == id && a["unlocked"] == true) found = true;
            return found;
        });
        return found;
    };
    EXPECT_TRUE(unlocked("askew.achievement.traitor"));
    // The best goes once the platform's own is read: the screen opens after it arrived.
    pumpUntil([&] {
        const test::Answer page = test::post(service_->port(), "/platform/leaderboards/page",
                                             json{{"leaderboard", "RankedModeHighscore"}}.dump(), player_);
        return page.body.contains("player") && page.body["player"].is_object() &&
               page.body["player"].value("score", 0) == 64;
    });
    boards_->ShowLeaderboardUI("RankedModeHighscore", LeaderboardTimeSpan::AllTime, {});
    pumpUntil([&] { return screen().you->text.find("64") != std::string::npos; });
    EXPECT_EQ(screen().you->text, "<#A7DBDB>You: #7 of 12 · 64</color>");
}

}  // namespace
}  // namespace askew::testing
