// The game as the app builds it, against a real askew-services on loopback: two players win
// the daily board and find each other on the leaderboard screen, across a restart of the
// service, on SQLite and on PostgreSQL; the screen's pages, failures and ways out.

#include <httplib.h>

#include <map>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include "persistence/save_data.h"
#include "persistence/settings_store.h"
#include "progression/my_random.h"
#include "shell/game_session.h"
#include "shell/main_menu.h"
#include "shell/online_platform.h"
#include "shell/screens/achievement_notifier.h"
#include "shell/screens/friends_panel.h"
#include "services/askew_online_social.h"
#include "services/gamecenter_handler.h"
#include "shell/online_scores.h"
#include "shell/screens/game_leaderboard.h"
#include "shell/screens/server_contact_idle.h"
#include "tests/board/board_fixture.h"
#include "server/leaderboard_rules.h"
#include "server/storage.h"
#include "tests/support/busy_server.h"
#include "tests/support/service_process.h"
#include "tests/support/stalling_server.h"
#include "tests/support/won_game.h"
#include "ui/kettle_back_handler.h"

namespace askew::testing {
namespace {

namespace fs = std::filesystem;

// The lines a column shows, without the blank ones that line it up with the ranks.
std::vector<std::string> linesOf(const TextRenderer* t) {
    // The newline added to the text closes its last line, which would otherwise be lost. Empty
    // lines are dropped wherever they stand, so "a\n\nb" gives {"a", "b"}, and a column of blank
    // lines gives an empty list.
    std::vector<std::string> out;
    std::string line;
    for (const char c : t->text + "\n") {
        if (c != '\n') {
            line += c;
        } else if (!line.empty()) {
            out.push_back(line);
            line.clear();
        }
    }
    return out;
}

const std::string kYou = "<#A7DBDB>You</color>";
// The player's own row is coloured in both columns, so an own score has to be compared with its
// tags: `mine(20)` is "<#A7DBDB>20</color>".
std::string mine(int32_t score) {
    return "<#A7DBDB>" + std::to_string(score) + "</color>";
}

// The service's count of answered requests by route and status, from its metrics.
std::map<std::pair<std::string, int>, int64_t> answeredRequests(int metricsPort) {
    httplib::Client scraper("127.0.0.1", metricsPort);
    const auto metrics = scraper.Get("/metrics");
    std::map<std::pair<std::string, int>, int64_t> out;
    if (!metrics) return out;
    static const std::regex line(R"re(askew_requests_total\{route="([^"]*)",status="(\d+)"\} (\d+))re");
    for (std::sregex_iterator it(metrics->body.begin(), metrics->body.end(), line), end; it != end; ++it)
        out[{(*it)[1].str(), std::stoi((*it)[2].str())}] = std::stoll((*it)[3].str());
    return out;
}

// The requests answered between two counts, and how many of them were refused with a 429.
struct RequestCount {
    int64_t all = 0, refused = 0;
    std::map<std::string, int64_t> byRoute;
};
RequestCount requestsBetween(const std::map<std::pair<std::string, int>, int64_t>& before,
                             const std::map<std::pair<std::string, int>, int64_t>& after) {
    RequestCount c;
    for (const auto& [key, n] : after) {
        const auto was = before.find(key);
        const int64_t added = n - (was == before.end() ? 0 : was->second);
        if (key.first == "/metrics" || added == 0) continue;
        c.all += added;
        c.byRoute[key.first] += added;
        if (key.second == 429) c.refused += added;

    }
    return c;
}

// One player's game: its own data folder, whose plain settings name the server, and the
// app's own wiring of the online scores into the session.
class PlayerGame {
  public:
    PlayerGame(const fs::path& dataDir, const Clock& clock) : harness_(Vec2{540, 960}) {
        scores_ = std::make_unique<OnlineScores>(dataDir, harness_.scene(), true);
        GameSessionOptions o;
        o.assetsDir = harness_.assetsDir();
        o.dataDir = dataDir;
        o.mode = "daily";
        o.splash = false;
        // Kept as a pointer, so the clock passed to the constructor has to outlive this game.
        o.clock = &clock;
        o.quitApp = [] {};
        // Must come before the options are moved into the session, as this is where the online
        // scores put themselves into them.
        scores_->connect(o);
        session_ = std::make_unique<GameSession>(harness_.scene(), std::move(o));
        // The board of the day, and the main menu, built over it, out of the way.
        pumpUntil([&] {
            // The board is tested for null first because it does not exist in the earliest frames,
            // and the parts after it rely on it.
            return session_->game().board != nullptr && board().modeNameText() == "daily" &&
                   !harness_.scene().find("mainMenuRoot")->activeSelf();
        });
    }
    // Leaving the scope is quitting the app: the progress is saved, and a later PlayerGame over
    // the same folder is that player's next launch.
    ~PlayerGame() { session_->saveOnQuit(); }

    HeadlessHarness& h() { return harness_; }
    OnlineScores& scores() { return *scores_; }
    GameSession& session() { return *session_; }
    OnlinePlatform& platform() { return session_->platform(); }
    AchievementHandler& achievements() { return session_->game().achievements->handler(); }
    // The platform account's current access token; empty when not signed in.
    std::string accountToken() { return platform().askewOnline()->endpoint().accessToken(); }
    cgChessBoardScript& board() { return *session_->game().board; }
    GameLeaderboardObject& screen() {
        return *harness_.scene().find("GameLeaderboard")->get<GameLeaderboardObject>();
    }
    const std::string& identity() { return scores_->online()->identityId(); }
    std::string seed() { return std::to_string(board()._abstractBoard.seed); }

    // Frames (and a moment for the network between them) until `done` holds; the bound only
    // keeps a broken build from hanging the run.
    bool pumpUntil(const std::function<bool()>& done) {
        // `done` is checked before each frame, so a condition that already holds costs none. The
        // sleeps alone add up to 50 s at the bound, 100000 times 0.5 ms; without them the headless
        // frames would run far ahead of the network's answers.
        for (int i = 0; i < 100000; ++i) {
            if (done()) return true;
            harness_.step();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return done();
    }
    bool signedIn() {
        return pumpUntil([&] { return scores_->handler.loggedIntoGameCenter; });
    }

    // Mates with the rook along the back rank after `movesBefore` moves of the day's board.
    void winDaily(int32_t movesBefore) {
        // The first string is the eighth rank. Black's king on g8 is shut in by its own pawns on
        // f7, g7 and h7, so the rook going from a1 to a8 is mate.
        cgBoard mate = boardFrom({"......k.", ".....ppp", "........", "........", "........",
                                  "........", "........", "R.....K."});
        // The day's seed and target are carried over to the made-up position, so that the win is
        // filed under today's board.
        mate.seed = board()._abstractBoard.seed;
        mate.targetForGeneration = board()._abstractBoard.targetForGeneration;
        // A search still running would belong to the position about to be replaced.
        board().engine().cancel();
        board()._setBoardTo(mate);
        harness_.step();
        // The mating move adds one more, so 11 here ends as a score of 12.
        board().moveScore = movesBefore;
        const Vec2 from = *harness_.positionOf("a1"), to = *harness_.positionOf("a8");
        harness_.touchDown(from);
        harness_.touchMove(from + (to - from) * 0.5f);
        harness_.touchMove(to);
        harness_.touchMove(to);
        harness_.touchUp(to);
        pumpUntil([&] { return board().gameOverManager && board().gameOverManager->showing; });
        // The panel runs to its button, which leads to the day's blocker.
        harness_.advance(12.f);
        harness_.tapObject(session_->game().gameOver->button->gameObject());
    }
    // Null means either that this seed has no list yet or that the list has no entry of the
    // player's own. The pointer leads into the list itself, so callers look it up afresh instead
    // of keeping it across frames.
    const LocalHighscore* myDailyEntry() {
        const LocalHighscoreList* list = scores_->lists.getScores("daily", seed());
        if (list == nullptr) return nullptr;
        for (const LocalHighscore& e : list->scores)
            if (e.name == CURRENT_LOCAL_USER) return &e;
        return nullptr;
    }
    // Two things have to happen in turn: the win enters the local list, and the entry is then
    // marked as posted.
    bool published() {
        return pumpUntil([&] { return myDailyEntry() != nullptr && myDailyEntry()->posted; });
    }

    // Until the screen shows the answer of its latest request.
    bool handedOver() {
        GamecenterHandler& handler = scores_->handler;
        return pumpUntil([&] {
            return handler.lastRequestedBoard.empty() && handler.scoreReturnData.empty() &&
                   !screen().names->text.empty();
        });
    }
    bool openScores() {
        GameObject* control = harness_.scene().find("scoresButton");
        const bool tapped = control != nullptr && harness_.tapObject(*control);
        return tapped && screen().showing() && handedOver();
    }
    bool tap(const std::string& control) {
        GameObject* o = screen().stuff->findInChildren(control);
        return o != nullptr && harness_.tapObject(*o);
    }
    // White plays its first legal move by touch and the engine answers.
    bool playsOn() {
        const MoveList moves = board()._abstractBoard.findStrictLegalMoves(true);
        if (moves.empty() || !board().whiteTurnToMove) return false;
        const Vec2 from = *harness_.positionOf(numToPlace(moves[0].from));
        const Vec2 to = *harness_.positionOf(numToPlace(moves[0].to));
        harness_.touchDown(from);
        harness_.touchMove(from + (to - from) * 0.5f);
        harness_.touchMove(to);
        harness_.touchMove(to);
        harness_.touchUp(to);
        return !board().whiteTurnToMove && pumpUntil([&] { return board().whiteTurnToMove; });
    }
    // Plays white's moves of `journal` by touch, the engine answering each, until the game
    // is over; the engine is deterministic, so its answers are the journal's black moves.
    bool playsWhite(const Journal& journal) {
        for (const JournalEntry& e : journal.entries()) {
            if (!board().whiteTurnToMove) continue;
            const Vec2 from = *harness_.positionOf(numToPlace(e.from));
            const Vec2 to = *harness_.positionOf(numToPlace(e.to));
            harness_.touchDown(from);
            harness_.touchMove(from + (to - from) * 0.5f);
            harness_.touchMove(to);
            harness_.touchMove(to);
            harness_.touchUp(to);
            const bool answered = pumpUntil([&] {
                return board().whiteTurnToMove ||
                       (board().gameOverManager && board().gameOverManager->showing);
            });
            if (!answered) return false;
        }
        return board().gameOverManager && board().gameOverManager->showing;
    }
    // The options page's friends panel, opened as a player does, the platform's lists read.
    FriendsPanel& openFriends() {
        FriendsPanel& panel = *session_->game().friends;
        session_->game().mainMenu->show();
        harness_.advance(1.5f);
        harness_.tapObject(*harness_.scene().find("optionsMenuButton"));
        harness_.advance(1.5f);
        harness_.tapObject(*harness_.scene().find("optionsFriendsButton"));
        pumpUntil([&] { return panel.message->text.empty() || !panel.busy(); });
        harness_.advance(0.2f);
        return panel;
    }
    // Pictures at a small and a tall phone and a landscape window, to $ASKEW_SCREENSHOT_DIR
    // when set; the window's size is back as it was after.
    void screenshots(const std::string& name) {
        const char* dir = std::getenv("ASKEW_SCREENSHOT_DIR");
        if (!dir || !*dir) return;
        const Vec2 was = harness_.scene().screenSize();
        for (const Vec2 px : {Vec2{360, 640}, Vec2{390, 844}, Vec2{900, 600}}) {
            harness_.scene().setScreenSize(px);
            harness_.device().screen = px;
            harness_.advance(0.3f);
            const std::string size = std::to_string(int(px.x)) + "x" + std::to_string(int(px.y));
            EXPECT_TRUE(harness_.screenshot(fs::path(dir) / (name + "-" + size + ".png")));
        }
        harness_.scene().setScreenSize(was);
        harness_.device().screen = was;
        harness_.advance(0.3f);
    }
    // Types `code` into the panel's field by touch and keyboard and asks; the panel's answer.
    std::string askFriend(FriendsPanel& panel, const std::string& code) {
        harness_.tapObject(panel.codeField->gameObject());
        if (!harness_.device().textInput) return "no keyboard came up";
        harness_.typeText(code);
        harness_.step();
        harness_.tapObject(*panel.everything->findInChildren("addFriendButton"));
        pumpUntil([&] { return !panel.busy(); });
        return panel.message->text;
    }
    int backStackCount() { return KettleBackHandler::backHandlerInstance->GetCurrentCount(); }
    bool mainMenuShowing() { return session_->game().mainMenu->showing; }
    std::vector<std::string> names() { return linesOf(screen().names); }
    std::vector<std::string> shownScores() { return linesOf(screen().scores); }

  private:
    // The order matters: the scores and the session both use the harness's scene, and the session
    // was wired to the scores. Members go in reverse order, so each ends before what it depends
    // on.
    HeadlessHarness harness_;
    std::unique_ptr<OnlineScores> scores_;
    std::unique_ptr<GameSession> session_;
};

// A real service in its own folder (on a throw-away PostgreSQL cluster when asked), and the
// players' data folders beside it.
class OnlineService {
  public:
    // How fast the players of a test play: as a person (the service's own rate limit), or
    // faster (no limit).
    enum class Pace { person, fasterThanAPerson };
    explicit OnlineService(bool postgres, const std::string& families = "", Pace pace = Pace::person)
        : pace_(pace) {
        if (postgres) {
            cluster_.emplace();
            db_ = cluster_->createDatabase("askew_games");
        }
        test::provisionGame(dir_.path(), db_, families);
        start(0);
    }
    // The reason each message set aside was given, by the user who sent it.
    std::map<std::string, std::string> setAsideReasons() {
        server::Storage storage(server::openDatabase(db_, dir_.path().string()));
        std::map<std::string, std::string> out;
        for (const auto& h : storage.setAsideMessages(100)) {
            const auto m = server::parseScoreMessage(h.message.body);
            out[m ? m->user_id : h.message.message_id] += h.verdict.outcome + ";";
        }
        return out;
    }
    int port() const { return port_; }
    int metricsPort() const { return service_->metricsPort(); }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // SIGTERM (unless it is stopped), the database too when it is PostgreSQL, and up again
    // on the same port.
    void restart() {
        if (service_) stop();
        if (cluster_) cluster_->restart();
        start(port_);
    }
    void stop() {
        EXPECT_EQ(service_->stop(), 0);
        service_.reset();
    }
    // What the platform holds for the account of `token`.
    bool unlocked(const std::string& token, const std::string& achievement) {
        const test::Answer answer = test::get(port_, "/platform/achievements", token);
        for (const auto& a : answer.body.value("achievements", nlohmann::json::array()))
            if (a.value("id", "") == achievement) return a.value("unlocked", false);
        return false;
    }
    // The rank and best rank the service keeps for `user` from its checked ranked games.
    std::optional<std::pair<int64_t, int64_t>> checkedRank(const std::string& user) {
        server::Storage storage(server::openDatabase(db_, dir_.path().string()));
        std::optional<std::pair<int64_t, int64_t>> out;
        storage.inTransaction(false, [&](server::SqlConnection& c) {
            const auto rows = c.query(
                "SELECT player_rank, best_rank FROM ranked_ranks WHERE user_id = $1", {user});
            if (!rows.empty()) out = std::pair{std::stoll(rows[0][0].value_or("-1")), std::stoll(rows[0][1].value_or("-1"))};
        });
        return out;
    }
    int64_t best(const std::string& token, const std::string& leaderboard) {
        const auto page = test::post(port_, "/platform/leaderboards/page",
                                     nlohmann::json{{"leaderboard", leaderboard}}.dump(), token);
        const auto player = page.body.find("player");
        return player != page.body.end() && player->is_object() ? player->value("score", int64_t(-1)) : -1;
    }
    // A folder for one player whose settings name `server`.
    fs::path playerDir(const std::string& name, const std::string& server) {
        return preparePlayerDir(dir_.path() / name, server);
    }
    static fs::path preparePlayerDir(const fs::path& d, const std::string& server) {
        fs::create_directories(d);
        PlainSettingsStore settings(d / kPlainSettingsFileName);
        settings.setString("onlineServer", server);
        EXPECT_TRUE(settings.save());
        // They have read the daily board's introduction before.
        SaveDataOptions so;
        so.localSavePath = SaveData::localSavePathIn(d);
        SaveData save(std::move(so));
        save.LoadAsync();
        save.SetInt("seenDailyTutorialBefore", 1);
        save.SaveAsync();
        return d;
    }
    fs::path playerDir(const std::string& name) { return playerDir(name, address()); }

  private:
    void start(int port) {
        std::vector<std::string> args;
        if (pace_ == Pace::fasterThanAPerson) args = {"--rate-limit", "0"};
        if (port != 0) args.insert(args.end(), {"--listen", "127.0.0.1:" + std::to_string(port)});
        if (!db_.empty()) {
            args.push_back("--db");
            args.push_back(db_);
        }
        service_.emplace(dir_.path(), args);
        port_ = service_->port();
    }
    Pace pace_;
    std::optional<test::PostgresCluster> cluster_;
    test::TempDir dir_{"askew-online-game"};
    std::string db_;
    std::optional<test::ServiceProcess> service_;
    int port_ = 0;
};

FixedClock today() {
    // Noon of a fixed Tuesday. Both players and the tests work out the daily seed from it, so they
    // all mean the same board, whatever day the tests run on.
    return FixedClock(LocalDateTime{2026, 12, 22, 12, 0, 0, 0});
}

class TwoPlayers : public ::testing::TestWithParam<bool> {};

TEST_P(TwoPlayers, WinTheDailyBoardAndFindEachOtherAcrossARestart) {
    const bool postgres = GetParam();
    if (postgres && !test::PostgresCluster::available())
        GTEST_SKIP() << "PostgreSQL is not installed";
    OnlineService service(postgres);
    const FixedClock clock = today();
    const std::string board = "daily-" + std::to_string(MyRandom(clock).getDailySeed(0));
    // Someone neither of them knows has the best score of the day.
    const test::Identity stranger = test::newIdentity(service.port());
    const std::string strangerName = stranger.id.substr(0, 15) + "...";
    ASSERT_EQ(test::post(service.port(), "/notify/publish",
                         test::scorePublish(stranger.id, "daily", board.substr(6), 5),
                         stranger.token)
                  .status,
              200);

    const fs::path annDir = service.playerDir("ann"), bobDir = service.playerDir("bob");
    std::string ann;
    {
        PlayerGame game(annDir, clock);
        ASSERT_TRUE(game.signedIn());
        game.winDaily(11);
        ASSERT_NE(game.myDailyEntry(), nullptr) << "the win reached the daily list";
        EXPECT_EQ(game.myDailyEntry()->score, 12);
        ASSERT_TRUE(game.published());
        ann = game.identity();
    }
    std::string bob;
    {
        PlayerGame game(bobDir, clock);
        ASSERT_TRUE(game.signedIn());
        game.winDaily(19);
        ASSERT_TRUE(game.published());
        bob = game.identity();
        EXPECT_NE(bob, ann);
        game.scores().lists.AddNameToFriendsList(ann, "Ann");
        ASSERT_EQ(test::waitForRows(service.port(), stranger.token, board, 3).size(), 3u);

        ASSERT_TRUE(game.openScores());
        EXPECT_EQ(game.names(), (std::vector<std::string>{strangerName, "Ann", kYou}));
        EXPECT_EQ(game.shownScores(), (std::vector<std::string>{"5", "12", mine(20)}));
        game.screen().showFriends();
        ASSERT_TRUE(game.handedOver());
        EXPECT_EQ(game.names(), (std::vector<std::string>{"Ann", kYou}));
        EXPECT_EQ(game.shownScores(), (std::vector<std::string>{"12", mine(20)}));
        game.screen().hide();

        // The service goes down and comes back while this game runs on.
        service.restart();
        ASSERT_TRUE(game.openScores());
        EXPECT_EQ(game.names(), (std::vector<std::string>{strangerName, "Ann", kYou}));
    }
    PlayerGame game(annDir, clock);
    ASSERT_TRUE(game.signedIn());
    // The lists take the account's identity once the platform's sign-in has answered.
    EXPECT_TRUE(game.pumpUntil([&] { return game.identity() == ann; }))
        << "the same player on the next launch";
    game.scores().lists.AddNameToFriendsList(bob, "Bob");
    ASSERT_TRUE(game.openScores());
    EXPECT_EQ(game.names(), (std::vector<std::string>{strangerName, kYou, "Bob"}));
    EXPECT_EQ(game.shownScores(), (std::vector<std::string>{"5", mine(12), "20"}));
    if (!postgres) {
        const char* dir = std::getenv("ASKEW_SCREENSHOT_DIR");
        ASSERT_TRUE(game.h().screenshot((dir && *dir ? fs::path(dir) : annDir) /
                                        "leaderboard-online.png"));
    }
    game.screen().showFriends();
    ASSERT_TRUE(game.handedOver());
    EXPECT_EQ(game.names(), (std::vector<std::string>{kYou, "Bob"}));
}

// The day's board as a player sees it somewhere on Earth right now.
LocalDateTime utcToday() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const int64_t days = std::chrono::duration_cast<std::chrono::hours>(now).count() / 24;
    return LocalDateTime{1970, 1, 1, 12, 0, 0, 0}.plusDays(days);
}

// The daily and weekly lists as provisioned for players: every score's game is replayed.
// On the test's known day its two boards are taken as open besides the clock's.
std::string replayedFamilies(const test::DayToPlay& day) {
    const FixedClock clock(day.date);
    const MyRandom calendar(clock);
    const auto open = [&](int32_t seed) {
        return day.knownDay ? ", \"also_open\": [" + std::to_string(seed) + "]" : std::string();
    };
    return std::string(R"([
 {"family_id": "daily", "score_descending": 0, "store_if_better": 1, "store_multiple_per_user": 0, "min_score": 1, "max_score": 10000)") +
           open(calendar.getDailySeed(0)) + R"(},
 {"family_id": "weekly", "score_descending": 0, "store_if_better": 1, "store_multiple_per_user": 0, "min_score": 1, "max_score": 10000)" +
           open(calendar.getWeeklySeed(0)) + "}\n]";
}

// A won game's white first move with an answer of black's that is not the engine's: another
// legal move than the won game's.
Journal strayAnswer(const std::string& mode, int32_t seed, int32_t target, const Journal& won) {
    std::string why;
    cgBoard b = *startOf(mode, seed, target, why);
    const JournalEntry white = won.entries()[0];
    const JournalEntry engine = won.entries()[1];
    Journal stray;
    stray.move(white.from, white.to);
    for (cgMove m : b.findStrictLegalMoves(true))
        if (m.from == white.from && m.to == white.to) b.move(m);
    for (const cgMove& m : b.findStrictLegalMoves(false))
        if (m.from != engine.from || m.to != engine.to) {
            stray.move(m.from, m.to);
            break;
        }
    return stray;
}

class VerifiedScores : public ::testing::TestWithParam<bool> {};

// A daily won on the board is published with its journal, replayed and ranked; forged
// messages are refused at once or set aside with their reason, and none reaches a list.
TEST_P(VerifiedScores, AWonDailyIsRankedAndForgeriesAreRefusedOrSetAside) {
    const bool postgres = GetParam();
    if (postgres && !test::PostgresCluster::available())
        GTEST_SKIP() << "PostgreSQL is not installed";
    const std::optional<test::DayToPlay> day = test::dayToPlay(utcToday());
    ASSERT_TRUE(day) << "no won game found, not even on the known day";
    const FixedClock clock(day->date);
    const MyRandom calendar(clock);
    const int32_t today = calendar.getDailySeed(0);
    const std::optional<Journal> won = day->won;
    const RefereeReport truth = referee("daily", today, -1, *won);
    ASSERT_TRUE(truth.blackMovesAreEngines);
    const int32_t moves = truth.scores.moveScore;

    OnlineService service(postgres, replayedFamilies(*day));
    const std::string board = std::to_string(today);
    std::string ann;
    {
        PlayerGame game(service.playerDir("ann"), clock);
        ASSERT_TRUE(game.signedIn());
        ASSERT_TRUE(game.playsWhite(*won));
        EXPECT_EQ(game.board().journal().text(), won->text());
        ASSERT_TRUE(game.published());
        EXPECT_EQ(game.myDailyEntry()->score, moves);
        ann = game.identity();
    }

    // Answered 400 at once: never stored, so the game keeps them unposted.
    const test::Identity eve = test::newIdentity(service.port());
    const auto publish = [&](const test::Identity& who, const std::string& family,
                             const std::string& leaderboard, int64_t score,
                             const std::string& journal) {
        return test::post(service.port(), "/notify/publish",
                          test::scorePublish(who.id, family, leaderboard, score, journal),
                          who.token);
    };
    struct Refused {
        std::string family, leaderboard;
        int64_t score;
        std::string journal, reason;
    } refused[] = {
        {"daily", board, moves, "", "needs the journal of its game"},
        {"daily", board, 0, won->text(), "outside 1 to 10000"},
        {"daily", board, -5, won->text(), "outside 1 to 10000"},
        {"daily", board, 10001, won->text(), "outside 1 to 10000"},
        {"daily", "hello", moves, won->text(), "not a daily board"},
        {"daily", "20271341", moves, won->text(), "not a daily board"},
        {"hourly", board, moves, won->text(), "no leaderboard family hourly"},
        {"daily", board, moves, "e2-e4", "not followed by a space"},
    };
    for (const Refused& r : refused) {
        const test::Answer a = publish(eve, r.family, r.leaderboard, r.score, r.journal);
        EXPECT_EQ(a.status, 400) << r.reason;
        EXPECT_NE(a.body.dump().find(r.reason), std::string::npos) << a.body.dump();
    }

    // Taken (200) but set aside by the subscriber, each from a player of its own.
    const Journal stray = strayAnswer("daily", today, -1, *won);
    const int32_t future = calendar.getDailySeed(-3), past = calendar.getDailySeed(3);
    struct Aside {
        std::string leaderboard, family;
        int64_t score;
        std::string journal, reason;
    } aside[] = {
        {board, "daily", moves - 1, won->text(), "claimed score"},
        {board, "daily", 1, stray.text(), "is not the engine's"},
        {board, "daily", 1, "a1-a8 ", "is not a legal move"},
        {std::to_string(future), "daily", moves, won->text(), "was not open when the score came"},
        {std::to_string(past), "daily", moves, won->text(), "was not open when the score came"},
        {std::to_string(calendar.getWeeklySeed(0)), "weekly", moves, won->text(),
         "the game does not replay"},
    };
    std::map<std::string, std::string> expected;
    for (const Aside& a : aside) {
        const test::Identity who = test::newIdentity(service.port());
        EXPECT_EQ(publish(who, a.family, a.leaderboard, a.score, a.journal).status, 200) << a.reason;
        expected[who.id] = a.reason;
    }
    // The same game three times: the day allows two attempts.
    const test::Identity bob = test::newIdentity(service.port());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(publish(bob, "daily", board, moves, won->text()).status, 200);
    expected[bob.id] = "attempt 3 at the day's board";

    ASSERT_TRUE(test::waitForEmptyQueue(service.metricsPort(), std::chrono::seconds(120)));
    const auto reasons = service.setAsideReasons();
    for (const auto& [who, reason] : expected) {
        const auto it = reasons.find(who);
        ASSERT_NE(it, reasons.end()) << reason;
        EXPECT_NE(it->second.find(reason), std::string::npos) << it->second;
    }
    EXPECT_EQ(reasons.size(), expected.size());
    const auto rows = test::leaderboardRows(service.port(), eve.token, "daily-" + board);
    std::set<std::string> ranked;
    for (const auto& r : rows) {
        ranked.insert(r["user_id"].get<std::string>());
        EXPECT_EQ(r["score"], moves);
    }
    EXPECT_EQ(ranked, (std::set<std::string>{ann, bob.id}));
    for (const int32_t other : {future, past})
        EXPECT_TRUE(test::leaderboardRows(service.port(), eve.token,
                                          "daily-" + std::to_string(other))
                        .empty());
    EXPECT_TRUE(test::leaderboardRows(service.port(), eve.token,
                                      "weekly-" + std::to_string(calendar.getWeeklySeed(0)))
                    .empty());
}

// A signed-in player: the platform account and its identity on the lists, which is the
// account's own id.
struct SignedInPlayer {
    std::string id, accessToken, listToken;
};
SignedInPlayer signedInPlayer(int port) {
    const test::Answer device = test::post(port, "/platform/accounts/device", "{}");
    const std::string access = device.body.value("accessToken", "");
    const test::Answer lists = test::post(
        port, "/identity/credentials",
        nlohmann::json{{"IdentityPoolId", "askew-local-pool"}, {"PlatformToken", access}}.dump());
    EXPECT_EQ(lists.body.value("IdentityId", ""), device.body.value("accountId", "?"));
    return {lists.body.value("IdentityId", ""), access, lists.body.value("Token", "")};
}

// A journal of white's first legal move on a ranked board, and no more: a game surrendered.
Journal surrenderedAfterOneMove(int32_t seed, int32_t target) {
    std::string why;
    cgBoard b = *startOf("ranked", seed, target, why);
    const cgMove m = b.findStrictLegalMoves(true)[0];
    Journal j;
    j.move(m.from, m.to);
    return j;
}

class VerifiedRanked : public ::testing::TestWithParam<bool> {};

// Ranked games are published with their board and journal and replayed: the service keeps
// the player's rank from them and moves the platform's ranked board (and the rank
// achievements) to the best a checked win reached; the game's own report of a higher rank, or
// unlock of a rank achievement not reached, is refused, and forged results are refused or set
// aside with their reason.
TEST_P(VerifiedRanked, CheckedGamesMakeTheRankAndForgeriesAreRefusedOrSetAside) {
    const bool postgres = GetParam();
    if (postgres && !test::PostgresCluster::available())
        GTEST_SKIP() << "PostgreSQL is not installed";
    constexpr int32_t seed = 1001, target = 31;  // a board the search wins
    const std::optional<Journal> won = findWonGame("ranked", seed, target);
    ASSERT_TRUE(won);
    const RefereeReport truth = referee("ranked", seed, target, *won);
    ASSERT_TRUE(truth.blackMovesAreEngines && truth.result == GameResult::whiteWon);
    const int32_t gain = rankAfter(target, truth.proximity, true) - target;
    const int32_t reached = target + gain;
    const std::string board = std::to_string(seed) + ":" + std::to_string(target);

    OnlineService service(postgres);
    const auto publish = [&](const std::string& who, const std::string& token,
                             const std::string& leaderboard, int64_t change,
                             const std::string& journal) {
        return test::post(service.port(), "/notify/publish",
                          test::scorePublish(who, "ranked", leaderboard, change, journal), token);
    };
    const auto report = [&](const SignedInPlayer& p, int64_t rank) {
        return test::post(service.port(), "/platform/leaderboards/report",
                          nlohmann::json{{"leaderboard", "RankedModeHighscore"}, {"score", rank}}.dump(),
                          p.accessToken);
    };
    const SignedInPlayer ann = signedInPlayer(service.port());
    // No checked game yet: the game's report of a rank is not taken.
    const test::Answer early = report(ann, reached);
    EXPECT_EQ(early.status, 403);
    EXPECT_NE(early.body.dump().find("was not reached in a ranked game the service checked"),
              std::string::npos) << early.body.dump();

    // Answered 400 at once.
    struct Refused {
        std::string leaderboard;
        int64_t change;
        std::string journal, reason;
    } refused[] = {
        {std::to_string(seed), gain, won->text(), "is not a ranked board"},
        {std::to_string(seed) + ":136", gain, won->text(), "is not a ranked board"},
        {std::to_string(seed) + ":-1", gain, won->text(), "is not a ranked board"},
        {board, 9, won->text(), "no rank change a ranked game gives"},
        {board, -6, won->text(), "no rank change a ranked game gives"},
        {board, gain, "", "needs the journal of its game"},
        {board, gain, "e2-e4", "not followed by a space"},
    };
    for (const Refused& r : refused) {
        const test::Answer a = publish(ann.id, ann.listToken, r.leaderboard, r.change, r.journal);
        EXPECT_EQ(a.status, 400) << r.reason;
        EXPECT_NE(a.body.dump().find(r.reason), std::string::npos) << a.body.dump();
    }

    // The won game, then a game on the next board surrendered after one move.
    const Journal surrendered = surrenderedAfterOneMove(seed + 1, reached);
    const RefereeReport lost = referee("ranked", seed + 1, reached, surrendered);
    const int32_t afterLoss = rankAfter(reached, lost.proximity, false);
    EXPECT_EQ(publish(ann.id, ann.listToken, board, gain, won->text()).status, 200);
    EXPECT_EQ(publish(ann.id, ann.listToken, std::to_string(seed + 1) + ":" + std::to_string(reached),
                      afterLoss - reached, surrendered.text())
                  .status,
              200);
    // A rank achievement is not the game's to unlock before a checked game reached its rank;
    // a win on a board drawn for 45 reaches 50 and the service unlocks it.
    const auto unlock = [&](const std::string& id) {
        return test::post(service.port(), "/platform/achievements/unlock",
                          nlohmann::json{{"id", id}}.dump(), ann.accessToken);
    };
    const char* evenFooting = "askew.achievement.even_footing";
    const test::Answer tooSoon = unlock(evenFooting);
    EXPECT_EQ(tooSoon.status, 403);
    EXPECT_NE(tooSoon.body.dump().find("needs rank 50 reached in a ranked game the service checked"),
              std::string::npos) << tooSoon.body.dump();
    constexpr int32_t strongSeed = 1003, strongTarget = 45;  // a board the search wins
    const std::optional<Journal> strongWin = findWonGame("ranked", strongSeed, strongTarget);
    ASSERT_TRUE(strongWin);
    const int32_t top =
        rankAfter(strongTarget, referee("ranked", strongSeed, strongTarget, *strongWin).proximity, true);
    EXPECT_EQ(publish(ann.id, ann.listToken,
                      std::to_string(strongSeed) + ":" + std::to_string(strongTarget),
                      top - strongTarget, strongWin->text())
                  .status,
              200);

    // Taken (200) but set aside by the subscriber, each from a player of its own.
    const Journal stray = strayAnswer("ranked", seed, target, *won);
    const int32_t lossChange = rankAfter(target, truth.proximity, false) - target;
    struct Aside {
        std::string leaderboard;
        int64_t change;
        std::string journal, reason;
    } aside[] = {
        {board, gain == 8 ? 5 : 8, won->text(), "claimed rank change"},
        {board, lossChange, stray.text(), "is not the engine's"},
        {board, lossChange, "a1-a8 ", "is not a legal move"},
        {std::to_string(seed + 1) + ":" + std::to_string(target), gain, won->text(),
         "the game does not replay"},
    };
    std::map<std::string, std::string> expected;
    for (const Aside& a : aside) {
        const test::Identity who = test::newIdentity(service.port());
        EXPECT_EQ(publish(who.id, who.token, a.leaderboard, a.change, a.journal).status, 200) << a.reason;
        expected[who.id] = a.reason;
    }

    ASSERT_TRUE(test::waitForEmptyQueue(service.metricsPort(), std::chrono::seconds(120)));
    const auto reasons = service.setAsideReasons();
    for (const auto& [who, reason] : expected) {
        const auto it = reasons.find(who);
        ASSERT_NE(it, reasons.end()) << reason;
        EXPECT_NE(it->second.find(reason), std::string::npos) << it->second;
        EXPECT_FALSE(service.checkedRank(who)) << reason;
    }
    EXPECT_EQ(reasons.size(), expected.size());
    EXPECT_EQ(service.checkedRank(ann.id), (std::pair<int64_t, int64_t>{top, top}));
    EXPECT_EQ(service.best(ann.accessToken, "RankedModeHighscore"), top);
    EXPECT_TRUE(service.unlocked(ann.accessToken, evenFooting));
    EXPECT_FALSE(service.unlocked(ann.accessToken, "askew.achievement.underdog"));
    EXPECT_EQ(service.best(ann.accessToken, "AchievementsAchieved"), 1);
    // The game's reports of ranks it reached repeat what is known; one more is not taken.
    EXPECT_EQ(report(ann, reached).status, 200);
    EXPECT_EQ(report(ann, top).status, 200);
    EXPECT_EQ(report(ann, top + 1).status, 403);
    EXPECT_EQ(service.best(ann.accessToken, "RankedModeHighscore"), top);
    EXPECT_EQ(unlock(evenFooting).status, 200);
    EXPECT_EQ(unlock("askew.achievement.underdog").status, 403);
}

INSTANTIATE_TEST_SUITE_P(OnSqliteAndPostgres, VerifiedRanked, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "PostgreSQL" : "SQLite"; });

INSTANTIATE_TEST_SUITE_P(OnSqliteAndPostgres, VerifiedScores, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "PostgreSQL" : "SQLite"; });

INSTANTIATE_TEST_SUITE_P(OnSqliteAndPostgres, TwoPlayers, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "PostgreSQL" : "SQLite"; });


// Everything the game asks of a service goes to it, except the table reads, which get
// `status` and `body` instead.
class BrokenTables {
  public:
    BrokenTables(int servicePort, int status, std::string body) {
        // The port is captured by value because the handler goes on running after the constructor
        // has returned. Every request gets a client of its own, and of the headers only the
        // authorization is passed on, so the service still knows who is asking.
        const auto forward = [servicePort](const httplib::Request& req, httplib::Response& res) {
            httplib::Client c("127.0.0.1", servicePort);
            test::waitForAnswers(c);
            httplib::Headers headers;
            if (req.has_header("Authorization"))
                headers.emplace("Authorization", req.get_header_value("Authorization"));
            const auto answer = req.method == "GET"
                                    ? c.Get(req.target.c_str(), headers)
                                    : c.Post(req.target.c_str(), headers, req.body, "application/json");
            // No answer from the service at all becomes a 502 for the game, and there is no
            // response to read from.
            if (!answer) {
                res.status = 502;
                return;
            }
            res.status = answer->status;
            res.set_content(answer->body, "application/json");
        };
        server_.Get(".*", forward);
        server_.Post("/(identity|notify)/.*", forward);
        server_.Post("/tables/.*", [status, body](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            // Sent as JSON even when the body is HTML, so the game has to find out from the
            // content itself that the answer is unusable.
            res.set_content(body, "application/json");
        });
        // Bound and listening from here: connections wait until the thread accepts them.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~BrokenTables() {
        // Stopping the server makes the listening call return, which lets the join finish. A
        // thread still joinable when it is destroyed would end the whole program.
        server_.stop();
        thread_.join();
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

class LeaderboardScreenOnline : public ::testing::Test {
  protected:
    OnlineService service{false};
    const FixedClock clock = today();
    // Declared after `clock`, which it is worked out from.
    const std::string seed = std::to_string(MyRandom(clock).getDailySeed(0));
};

TEST_F(LeaderboardScreenOnline, PagesAndDaysLoadFromTheService) {
    std::vector<test::Identity> others;
    // Fourteen players with the scores 1 to 14 fill one page of ten and leave four for the second,
    // so both page buttons can be seen to change.
    for (int i = 1; i <= 14; ++i) {
        others.push_back(test::newIdentity(service.port()));
        ASSERT_EQ(test::post(service.port(), "/notify/publish",
                             test::scorePublish(others.back().id, "daily", seed, i),
                             others.back().token)
                      .status,
                  200);
    }
    // Waits until the table holds every row; opening the screen earlier could show a page that is
    // still filling.
    ASSERT_EQ(test::waitForRows(service.port(), others[0].token, "daily-" + seed, 14).size(), 14u);
    PlayerGame game(service.playerDir("cat"), clock);
    ASSERT_TRUE(game.signedIn());
    ASSERT_TRUE(game.openScores());
    GameLeaderboardObject& s = game.screen();
    EXPECT_EQ(s.title->text, "Tuesday, 22 Dec 2026");
    ASSERT_EQ(game.names().size(), 10u);
    EXPECT_EQ(game.names()[0], others[0].id.substr(0, 15) + "...");
    EXPECT_EQ(game.shownScores().front(), "1");
    EXPECT_EQ(game.shownScores().back(), "10");
    EXPECT_TRUE(s.nextPageButton->activeSelf());
    EXPECT_FALSE(s.prevPageButton->activeSelf());

    ASSERT_TRUE(game.tap("nextPageButton"));
    ASSERT_TRUE(game.handedOver());
    EXPECT_EQ(game.shownScores(), (std::vector<std::string>{"11", "12", "13", "14"}));
    EXPECT_EQ(s.ranks->text, rankColumn(1));
    EXPECT_FALSE(s.nextPageButton->activeSelf());
    EXPECT_TRUE(s.prevPageButton->activeSelf());

    // Leaves from the second page on purpose: the day before has no scores, and the paging of the
    // board just left must not linger.
    ASSERT_TRUE(game.tap("prevDay"));
    ASSERT_TRUE(game.handedOver());
    EXPECT_EQ(s.title->text, "Monday, 21 Dec 2026");
    EXPECT_EQ(game.names(), (std::vector<std::string>{"no scores"}));
    EXPECT_FALSE(s.nextPageButton->activeSelf());
}

TEST_F(LeaderboardScreenOnline, AServiceDownOrABrokenAnswerReadsNoInternetAndTheGameGoesOn) {
    struct Case {
        const char* what;
        int status;
        const char* body;
    };
    // Status 0 is this test's own mark for having no proxy: in that case the service itself is
    // stopped. The other three keep it running and spoil just the table reads.
    for (const Case& c : {Case{"the service is down", 0, ""},
                          Case{"not JSON", 200, "<html>busy</html>"},
                          Case{"JSON of another shape", 200, R"({"Item":{"families":[1,2]},"Items":7})"},
                          Case{"a server error", 500, R"({"error":"oops"})"}}) {
        SCOPED_TRACE(c.what);
        std::optional<BrokenTables> broken;
        if (c.status != 0) broken.emplace(service.port(), c.status, c.body);
        // Gives each case a folder of its own. The two cases with status 200 differ by the first
        // letter of their description, "dan-200n" and "dan-200J".
        const std::string name = std::string("dan-") + std::to_string(c.status) + c.what[0];
        PlayerGame game(service.playerDir(name, broken ? broken->address() : service.address()),
                        clock);
        ASSERT_TRUE(game.signedIn());
        // Stopped only after the sign-in, so it is the score request that fails and not the login.
        if (!broken) service.stop();
        const int stacked = game.backStackCount();
        // Still succeeds when the scores can't be had, because "no internet" in the names column
        // counts as an answer shown.
        ASSERT_TRUE(game.openScores());
        EXPECT_EQ(game.names(), (std::vector<std::string>{"no internet"}));
        EXPECT_TRUE(game.shownScores().empty());
        EXPECT_FALSE(game.screen().idler->showing());
        EXPECT_FALSE(game.screen().nextPageButton->activeSelf());

        ASSERT_TRUE(game.tap("back"));
        EXPECT_FALSE(game.screen().showing());
        EXPECT_EQ(game.backStackCount(), stacked);
        EXPECT_FALSE(game.board().engine().paused.load());
        // A cleared flag alone doesn't prove that the engine works, so a move is played and the
        // reply awaited.
        EXPECT_TRUE(game.playsOn());
        if (!broken) service.restart();
    }
}

TEST_F(LeaderboardScreenOnline, TheMenuButtonLeavesForTheMainMenuWithNothingLeftPaused) {
    PlayerGame game(service.playerDir("eve"), clock);
    ASSERT_TRUE(game.signedIn());
    const int stacked = game.backStackCount();
    ASSERT_TRUE(game.openScores());
    EXPECT_TRUE(game.board().engine().paused.load());
    // The open screen adds one entry to the back stack. Leaving must take it off again, or the
    // next back key would go to a screen that is no longer there.
    EXPECT_EQ(game.backStackCount(), stacked + 1);

    // This way out skips the back button, so it has to do the same clearing up by itself: hide the
    // screen, lift the pause and restore the back stack.
    ASSERT_TRUE(game.tap("leaderboardMenu"));
    EXPECT_TRUE(game.mainMenuShowing());
    EXPECT_FALSE(game.screen().showing());
    EXPECT_FALSE(game.screen().stuff->activeSelf());
    EXPECT_FALSE(game.board().engine().paused.load()) << "the next search would wait for ever";
    EXPECT_EQ(game.backStackCount(), stacked);
}

// A service that accepts and never answers: the start-up sign-in times out once, and from
// then on saves and scores fail at once instead of each waiting out a timeout of its own.
TEST(OnlineReach, AStalledServiceCostsOneTimeoutAndTheGameGoesOnOffline) {
    test::StallingServer stalled;
    test::TempDir dir("askew-stalled-player");
    const FixedClock clock = today();
    PlayerGame game(OnlineService::preparePlayerDir(dir.path() / "hal", stalled.address()), clock);
    EXPECT_FALSE(game.platform().isSignedIn());

    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) {
        bool done = false;
        game.session().save().SaveAsync([&done](bool) { done = true; });
        ASSERT_TRUE(game.pumpUntil([&] { return done; }));
    }
    game.winDaily(11);
    ASSERT_NE(game.myDailyEntry(), nullptr) << "the win is kept in the local list";
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(4))
        << "saves waited for the stalled service";
}

// A busy service answers every request with a 503 and Retry-After: 3. The game's background
// retries (the platform's sign-in, the lists' lookup) ask again, but not before those 3 s.
TEST(OnlineReach, ABusyServiceIsAskedAgainOnlyAfterTheTimeItNamed) {
    test::BusyServer busy(503, "3");
    test::TempDir dir("askew-busy-player");
    const FixedClock clock = today();
    PlayerGame game(OnlineService::preparePlayerDir(dir.path() / "lea", busy.address()), clock);
    ASSERT_TRUE(game.pumpUntil([&] {
        return busy.arrivals("/platform/").size() >= 2 && busy.arrivals("/identity/").size() >= 2;
    })) << "no retry";
    for (const char* kind : {"/platform/", "/identity/"}) {
        const auto arrivals = busy.arrivals(kind);
        for (std::size_t i = 1; i < arrivals.size(); ++i)
            EXPECT_GE(arrivals[i].at - arrivals[0].at, std::chrono::milliseconds(2900))
                << kind << " request " << i << " " << arrivals[i].path << " came too soon";
    }
}

// The service is down when the game starts and comes back while it runs: the game signs in
// by itself, and what was earned meanwhile reaches the account.
TEST(OnlineReach, AGameThatStartedOfflineReconnectsByItselfAndSendsWhatItEarned) {
    OnlineService service(false);
    const fs::path dir = service.playerDir("fay");
    service.stop();
    const FixedClock clock = today();
    PlayerGame game(dir, clock);
    ASSERT_FALSE(game.platform().isSignedIn());
    ASSERT_FALSE(game.scores().handler.loggedIntoGameCenter);
    // Earned offline.
    game.achievements().achieve("FIRSTOFMANY");
    game.session().save().SetInt("longestdailyStreak", 31);

    service.restart();
    ASSERT_TRUE(game.pumpUntil([&] {
        return game.platform().isSignedIn() && game.scores().handler.loggedIntoGameCenter;
    })) << "no reconnection";
    const std::string token = game.accountToken();
    EXPECT_TRUE(game.pumpUntil([&] {
        return service.unlocked(token, "askew.achievement.first_of_many") &&
               service.best(token, "dailyWinStreak") == 31;
    })) << "the achievement and the best earned offline did not reach the platform";
}

// Another device unlocked an achievement on the platform while this one, offline, earned
// another and a longer streak: the next start's silent sign-in brings each to the other side.
TEST(OnlineSync, TheStartUpSignInBringsAchievementsAndBestsBothWays) {
    OnlineService service(false);
    const fs::path dir = service.playerDir("gus");
    const FixedClock clock = today();
    std::string token;
    {
        PlayerGame game(dir, clock);
        ASSERT_TRUE(game.pumpUntil([&] { return game.platform().isSignedIn(); }));
        token = game.accountToken();
    }
    // From the other device.
    ASSERT_EQ(test::post(service.port(), "/platform/achievements/unlock",
                         nlohmann::json{{"id", "askew.achievement.week_one"}}.dump(), token)
                  .status,
              200);
    service.stop();
    {
        PlayerGame game(dir, clock);
        game.achievements().achieve("FIRSTOFMANY");
        game.session().save().SetInt("longestdailyStreak", 26);
    }
    service.restart();
    PlayerGame game(dir, clock);
    ASSERT_TRUE(game.pumpUntil([&] { return game.platform().isSignedIn(); }));
    token = game.accountToken();
    EXPECT_TRUE(game.pumpUntil([&] {
        return service.unlocked(token, "askew.achievement.first_of_many") &&
               service.best(token, "dailyWinStreak") == 26;
    })) << "what was earned offline stayed on this device";
    const auto earnedHere = [&](const char* id) {
        for (const AchievementInfo& a : game.achievements().achievements)
            if (a.androidID == id) return a.achieved;
        return false;
    };
    EXPECT_TRUE(game.pumpUntil([&] { return earnedHere("askew.achievement.week_one"); }))
        << "the other device's achievement did not arrive";
    EXPECT_EQ(game.session().save().GetInt("achievement_WEEKONE", 0), 1) << "and is kept in the save";
}

// A player who has earned everything signs in at every start: the start-up sync reads the
// platform's states and bests first and sends only what it lacks, so against the service's
// own rate limit nothing is refused, the first time (everything to send) or the next
// (nothing to send). The rank achievements and the ranked best are left out: the service
// takes those only from the ranked games it checked, never from the game's own word.
TEST(OnlineSync, ASignInOfAPlayerWithEverythingSendsOnlyWhatThePlatformLacks) {
    OnlineService service(false);
    const fs::path dir = service.playerDir("max");
    const std::set<std::string_view> checkedOnly{"EQUAL", "STRONG", "STRONGEST"};
    const int32_t earned = kAchievementCount - static_cast<int32_t>(checkedOnly.size());
    {
        SaveDataOptions so;
        so.localSavePath = SaveData::localSavePathIn(dir);
        SaveData save(std::move(so));
        save.LoadAsync();
        for (const AchievementDefinition& a : kAchievements)
            if (checkedOnly.count(a.appleID) == 0) save.SetInt("achievement_" + std::string(a.appleID), 1);
        for (const auto& [key, board] : GamecenterHandler::storedBests())
            if (std::string_view(key) != "highscoreSpread") save.SetInt(key, 9);
        save.SaveAsync();
    }
    const FixedClock clock = today();
    // Counted from the service's metrics (their own port, outside the rate limit), until
    // the sync has read the bests and the friends and sent at least `reports` reports.
    const auto startAndCount = [&](const char* what, int64_t reports) {
        const auto before = answeredRequests(service.metricsPort());
        PlayerGame game(dir, clock);
        EXPECT_TRUE(game.signedIn()) << what;
        int frame = 0;
        const auto count = [&] { return requestsBetween(before, answeredRequests(service.metricsPort())); };
        EXPECT_TRUE(game.pumpUntil([&] {
            if (++frame % 50 != 0) return false;
            RequestCount c = count();
            return c.byRoute["/platform/leaderboards"] > 0 && c.byRoute["/platform/friends"] > 0 &&
                   c.byRoute["/platform/leaderboards/report"] >= reports;
        })) << what;
        for (int i = 0; i < 200; ++i) game.h().step();  // a moment for any stragglers
        return count();
    };
    RequestCount first = startAndCount("first sign-in", 6);
    EXPECT_EQ(first.refused, 0);
    EXPECT_EQ(first.byRoute["/platform/achievements/unlock"], earned);
    // The service counts the unlocks on its achievements board itself.
    EXPECT_EQ(first.byRoute["/platform/leaderboards/report"], 6) << "the six bests, not the count";

    // A person starts the game again after more than the two seconds the service's bucket
    // takes to fill.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    RequestCount again = startAndCount("next sign-in", 0);
    EXPECT_EQ(again.refused, 0);
    EXPECT_EQ(again.byRoute.count("/platform/achievements/unlock"), 0u) << "unlocks the platform has";
    EXPECT_EQ(again.byRoute.count("/platform/leaderboards/report"), 0u) << "bests no better than its own";
    for (const auto& [route, n] : again.byRoute) std::cout << "next sign-in: " << route << " " << n << "\n";
    std::cout << "requests at a sign-in: " << first.all << " the first time, " << again.all << " the next\n";
}

// One account on a phone and a tablet: whichever device published, the daily list shows the
// account's score as "You", under the account's identity.
TEST(OnlineSync, TheDailyListKnowsTheAccountOnEveryDevice) {
    // Two devices sign in, name the account, win the daily and read its list within a
    // second: faster than a person, past the service's rate limit.
    OnlineService service(false, "", OnlineService::Pace::fasterThanAPerson);
    const FixedClock clock = today();
    const fs::path phone = service.playerDir("ivy-phone"), tablet = service.playerDir("ivy-tablet");
    std::string account;
    const auto answered = [](PlayerGame& g, auto call) {
        std::optional<bool> ok;
        call([&ok](bool done, const std::string&) { ok = done; });
        return g.pumpUntil([&] { return ok.has_value(); }) && *ok;
    };
    {
        PlayerGame game(phone, clock);
        ASSERT_TRUE(game.pumpUntil([&] { return game.platform().isSignedIn(); }));
        ASSERT_TRUE(answered(game, [&](auto done) {
            game.platform().askewOnline()->nameAccount("Ivy Both", "long enough", done);
        }));
        account = game.platform().askewOnline()->accountId();
    }
    {
        PlayerGame game(tablet, clock);
        ASSERT_TRUE(game.pumpUntil([&] { return game.platform().isSignedIn(); }));
        ASSERT_TRUE(answered(game, [&](auto done) {
            game.platform().askewOnline()->signInWithPassword("Ivy Both", "long enough", done);
        }));
    }
    {
        PlayerGame game(phone, clock);
        ASSERT_TRUE(game.signedIn());
        game.winDaily(11);
        ASSERT_TRUE(game.published());
        EXPECT_EQ(game.identity(), account);
    }
    PlayerGame game(tablet, clock);
    ASSERT_TRUE(game.signedIn());
    ASSERT_TRUE(game.pumpUntil([&] { return game.identity() == account; }));
    ASSERT_TRUE(game.openScores());
    EXPECT_EQ(game.names(), (std::vector<std::string>{kYou}));
    EXPECT_EQ(game.shownScores(), (std::vector<std::string>{mine(12)}));
}

// Two players who asked each other to be friends on the platform find each other under the
// friends tab of the daily list, by name, and a stranger's better score is not there.
TEST(OnlineSync, PlatformFriendsAreTheFriendsTabOfTheDailyList) {
    OnlineService service(false);
    const FixedClock clock = today();
    const std::string seed = std::to_string(MyRandom(clock).getDailySeed(0));
    const test::Identity stranger = test::newIdentity(service.port());
    ASSERT_EQ(test::post(service.port(), "/notify/publish", test::scorePublish(stranger.id, "daily", seed, 3),
                         stranger.token)
                  .status,
              200);
    const fs::path joDir = service.playerDir("jo"), kimDir = service.playerDir("kim");
    std::string kimCode, kimToken;
    {
        PlayerGame kim(kimDir, clock);
        ASSERT_TRUE(kim.signedIn());
        ASSERT_TRUE(kim.pumpUntil([&] { return kim.platform().isSignedIn(); }));
        std::optional<bool> named;
        kim.platform().askewOnline()->nameAccount("Kim Friend", "long enough",
                                                  [&](bool ok, const std::string&) { named = ok; });
        ASSERT_TRUE(kim.pumpUntil([&] { return named.has_value(); }) && *named);
        kim.winDaily(11);
        ASSERT_TRUE(kim.published());
        kimCode = kim.platform().askewOnline()->friendCode();
        kimToken = kim.accountToken();
    }
    PlayerGame jo(joDir, clock);
    ASSERT_TRUE(jo.pumpUntil([&] { return jo.platform().isSignedIn(); }));
    std::optional<std::string> asked;
    jo.platform().askewOnline()->requestFriend(kimCode, [&](bool, const std::string& s) { asked = s; });
    ASSERT_TRUE(jo.pumpUntil([&] { return asked.has_value(); }));
    EXPECT_EQ(*asked, "requested");
    ASSERT_EQ(test::post(service.port(), "/platform/friends",
                         nlohmann::json{{"friendCode", jo.platform().askewOnline()->friendCode()}}.dump(), kimToken)
                  .body.value("status", ""),
              "friends");
    jo.platform().signIn();  // any later sign-in loads them
    jo.session().platform().SignedIn.raise();
    ASSERT_TRUE(jo.pumpUntil([&] { return !jo.scores().lists.Friends_List().getFriendsList().empty(); }));

    ASSERT_TRUE(jo.openScores());
    EXPECT_TRUE(jo.screen().friendsBtn->gameObject().activeSelf()) << "the friends tab is there";
    jo.screen().showFriends();
    ASSERT_TRUE(jo.handedOver());
    EXPECT_EQ(jo.names(), (std::vector<std::string>{"Kim Friend"}));
    EXPECT_EQ(jo.shownScores(), (std::vector<std::string>{"12"}));
}

// Two players with accounts of their own, each on their own device: one asks the other by
// friend code on the options page, the other accepts there, and each finds the other on the
// friends tab of the daily list.
TEST(OnlineSync, FriendsAskAndAcceptByCodeOnTheOptionsPage) {
    // Two players name their accounts, win, publish and ask each other within seconds:
    // faster than people, past the service's rate limit.
    OnlineService service(false, "", OnlineService::Pace::fasterThanAPerson);
    const FixedClock clock = today();
    const fs::path anaDir = service.playerDir("ana"), benDir = service.playerDir("ben");
    const auto named = [](PlayerGame& p, const std::string& name) {
        std::optional<bool> ok;
        p.platform().askewOnline()->nameAccount(name, "long enough", [&](bool done, const std::string&) { ok = done; });
        return p.pumpUntil([&] { return ok.has_value(); }) && *ok;
    };
    const auto shownRows = [](const std::vector<FriendsPanel::Row>& rows) {
        std::vector<std::string> out;
        for (const FriendsPanel::Row& r : rows)
            if (r.root->activeSelf()) out.push_back(r.name->text);
        return out;
    };
    std::string benCode;
    {
        PlayerGame ben(benDir, clock);
        ASSERT_TRUE(ben.pumpUntil([&] { return ben.platform().isSignedIn(); }));
        ASSERT_TRUE(named(ben, "Ben Friend"));
        ben.winDaily(11);
        ASSERT_TRUE(ben.published());
        benCode = ben.platform().askewOnline()->friendCode();
    }
    {
        PlayerGame ana(anaDir, clock);
        ASSERT_TRUE(ana.pumpUntil([&] { return ana.platform().isSignedIn(); }));
        ASSERT_TRUE(named(ana, "Ana Friend"));
        ana.winDaily(9);
        ASSERT_TRUE(ana.published());
        const std::string anaCode = ana.platform().askewOnline()->friendCode();
        FriendsPanel& panel = ana.openFriends();
        ASSERT_TRUE(panel.showing());
        EXPECT_EQ(panel.ownCode->text, "Your friend code: " + anaCode) << "a named account shows its code";
        const std::pair<std::string, std::string> mistakes[] = {
            {anaCode, "That is your own friend code: give it to a friend."},
            {"ZZZZ9999", "No player has the friend code ZZZZ9999."},
            {"no/such", "Type the friend code your friend sees here on their device."},
        };
        for (const auto& [typed, said] : mistakes) {
            EXPECT_EQ(ana.askFriend(panel, typed), said) << typed;
            panel.codeField->setValue("");
        }
        // Typed as read aloud: small letters, a dash.
        std::string spoken = benCode;
        for (char& c : spoken) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        spoken.insert(4, "-");
        EXPECT_EQ(ana.askFriend(panel, spoken), "Asked " + benCode + ". You become friends once they accept.");
        EXPECT_TRUE(shownRows(panel.friendRows).empty()) << "asking is not yet friendship";
        ana.session().saveOnQuit();
    }
    {
        PlayerGame ben(benDir, clock);
        ASSERT_TRUE(ben.pumpUntil([&] { return ben.platform().isSignedIn(); }));
        FriendsPanel& panel = ben.openFriends();
        ASSERT_TRUE(ben.pumpUntil([&] { return !shownRows(panel.requestRows).empty(); }));
        EXPECT_EQ(shownRows(panel.requestRows), std::vector<std::string>{"Ana Friend asks"});
        ben.screenshots("friends-asked");
        ASSERT_TRUE(ben.h().tapObject(*panel.everything->findInChildren("request0Accept")));
        ASSERT_TRUE(ben.pumpUntil([&] { return !panel.busy() && !shownRows(panel.friendRows).empty(); }));
        EXPECT_EQ(panel.message->text, "You and Ana Friend are friends now, on the daily and weekly lists too.");
        EXPECT_EQ(shownRows(panel.friendRows), std::vector<std::string>{"Ana Friend"});
        EXPECT_TRUE(shownRows(panel.requestRows).empty());
        ben.screenshots("friends-accepted");
        panel.close();
        ben.h().advance(0.3f);
        ben.screenshots("options-page");
        ben.session().game().mainMenu->hideOptions();
        ben.session().game().mainMenu->hide();
        ben.h().advance(1.5f);
        ASSERT_TRUE(ben.openScores());
        ben.screen().showFriends();
        ASSERT_TRUE(ben.handedOver());
        const auto names = ben.names();
        EXPECT_NE(std::find(names.begin(), names.end(), "Ana Friend"), names.end()) << ::testing::PrintToString(names);
    }
    PlayerGame ana(anaDir, clock);
    ASSERT_TRUE(ana.pumpUntil([&] { return !ana.scores().lists.Friends_List().getFriendsList().empty(); }));
    ASSERT_TRUE(ana.openScores());
    ana.screen().showFriends();
    ASSERT_TRUE(ana.handedOver());
    const auto names = ana.names();
    EXPECT_NE(std::find(names.begin(), names.end(), "Ben Friend"), names.end()) << ::testing::PrintToString(names);

    ana.screen().hide();
    ana.h().advance(1.f);
    service.stop();
    FriendsPanel& panel = ana.openFriends();
    EXPECT_EQ(ana.askFriend(panel, benCode),
              "You are offline: friends need the server. Try again once it can be reached.");
}

}  // namespace
}  // namespace askew::testing
