// Sign-in and cloud saves of the running game, each device a headless game session with a
// data folder of its own, against a real askew-services on loopback: the sign-in dialog and
// its failures, and progress that follows an account from one device to another, also
// after both played offline.

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <thread>

#include "board/chess_board.h"
#include "persistence/save_data.h"
#include "platform/headless/headless.h"
#include "services/askew_online_social.h"
#include "shell/game_session.h"
#include "shell/screens/achievement_notifier.h"
#include "shell/screens/kept_copies_panel.h"
#include "shell/screens/board_choice_dialog.h"
#include "shell/online_platform.h"
#include "shell/screens/sign_in_dialog.h"
#include "ui/kettle_cloud_status_display.h"
#include "tests/support/log_capture.h"
#include "tests/support/service_process.h"

namespace askew {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kName = "Ann Online";
constexpr const char* kPassword = "correct horse 42";

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One device: its data folder, its played-time clock, and the game session while it runs.
struct Device {
    explicit Device(const std::string& label) : deviceName(label), dir("askew-device-" + label) {}
    std::string deviceName;
    test::TempDir dir;
    std::chrono::steady_clock::time_point now{};
    std::unique_ptr<ObscuredSettingsStore> obscured;
    std::unique_ptr<HeadlessHarness> h;
    std::unique_ptr<GameSession> session;

    void serveFrom(const std::string& server) {
        std::ofstream(dir.path() / kPlainSettingsFileName)
            << json{{"onlineServer", server}, {"KettleSocial_AutoSignIn", 1}, {"deviceName", deviceName}}.dump();
    }
    // A device past the first-launch quiz, signed in to its device account: the screens the
    // taps reach are the game's, not the quiz's.
    void startSignedInPastTheQuiz() {
        std::ofstream(dir.path() / SaveData::LocalFileName) << R"({"_boolData":{"firstLaunch":true}})";
        start();
        pumpUntil([this] { return signedIn(); });
    }
    void start() {
        h = std::make_unique<HeadlessHarness>(Vec2{540, 960});
        obscured = std::make_unique<ObscuredSettingsStore>(dir.path() / kObscuredSettingsFileName,
                                                           "device key");
        GameSessionOptions o;
        o.assetsDir = h->assetsDir();
        o.dataDir = dir.path();
        o.splash = false;
        o.obscured = obscured.get();
        // Time moves on a little at every look, as a real clock does between two saves.
        o.playClock = [this] { return now += 1ms; };
        session = std::make_unique<GameSession>(h->scene(), std::move(o));
        pumpUntil([this] { return session->game().board != nullptr; });
    }
    // Frames until `done` (network answers come on the main loop), a bounded number.
    void pumpUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 4000 && !done(); ++i) {
            h->step();
            std::this_thread::sleep_for(1ms);
        }
    }
    // Pictures of the screen at a small and a tall phone and a landscape window, to
    // $ASKEW_SCREENSHOT_DIR when set; the window's size is back as it was after.
    void screenshots(const std::string& name) {
        const char* shots = std::getenv("ASKEW_SCREENSHOT_DIR");
        if (!shots || !*shots) return;
        const Vec2 was = h->scene().screenSize();
        for (const Vec2 px : {Vec2{360, 640}, Vec2{390, 844}, Vec2{900, 600}}) {
            h->scene().setScreenSize(px);
            h->device().screen = px;
            h->advance(0.3f);
            const std::string size = std::to_string(int(px.x)) + "x" + std::to_string(int(px.y));
            EXPECT_TRUE(h->screenshot(std::filesystem::path(shots) / (name + "-" + size + ".png")));
        }
        h->scene().setScreenSize(was);
        h->device().screen = was;
        h->advance(0.3f);
    }
    OnlinePlatform& platform() { return session->platform(); }
    SaveData& save() { return session->save(); }
    bool signedIn() { return platform().isSignedIn(); }
    // Saves once more and waits for the cloud's answer: the answers of earlier saves come
    // before it, one transfer after another.
    void settle() {
        bool done = false;
        save().SaveAsync([&done](bool) { done = true; });
        pumpUntil([&done] { return done; });
        pumpUntil([this] { return !platform().cloud().IsBusy(); });
        for (int i = 0; i < 20; ++i) h->step();
    }
    // Plays `minutes` and wins a ranked game, which saves; `marker` names the progress.
    void playAndWin(std::chrono::minutes minutes, const std::string& marker) {
        cgChessBoardScript& board = *session->game().board;
        board.startMode("ranked");
        for (int i = 0; i < 5; ++i) h->step();
        now += minutes;
        save().SetString("progressMarker", marker);
        board._gameOver(true, false);  // black stalemated: white, the player, wins
        h->step();
        settle();
    }
    std::string marker() { return save().GetString("progressMarker", ""); }
    void stop() {
        session->game().board->saveProgress();
        settle();
        session->saveOnQuit();
        session.reset();
        h.reset();
        obscured.reset();
    }
    SignInDialog& dialog() { return *session->game().signInDialog; }
    void type(const std::string& field, const std::string& text) {
        GameObject* box = h->scene().find(field);
        ASSERT_NE(box, nullptr) << field;
        ASSERT_TRUE(h->tapObject(*box));
        h->typeText(text);
    }
    // Fills the dialog and presses one of its buttons, then waits for the answer.
    void submit(const std::string& name, const std::string& password, const std::string& button) {
        if (!dialog().showing()) dialog().open();
        h->step();
        dialog().name->setValue("");
        dialog().password->setValue("");
        type("NameField", name);
        type("PasswordField", password);
        ASSERT_TRUE(h->tapObject(*h->scene().find(button)));
        pumpUntil([this] { return !dialog().busy(); });
    }
    std::string message() { return dialog().message->text; }
    // A stored sign-in the service will refuse: a refresh token it does not know and no
    // device secret to fall back on.
    void storeRefusedSignIn() {
        ObscuredSettingsStore identity(dir.path() / kObscuredSettingsFileName, "device key");
        identity.setString(KettleSocialAskewImplementation::kRefreshTokenKey, "revoked-token");
        identity.deleteKey(KettleSocialAskewImplementation::kDeviceSecretKey);
        identity.save();
    }
};

class AccountTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db_ = database();
        test::provisionGame(serviceDir_.path(), db_);
        startService();
    }
    // Empty: the service's own SQLite file.
    virtual std::string database() { return ""; }
    void startService() {
        std::vector<std::string> args{"--password-cost", "min"};
        if (!db_.empty()) args.insert(args.end(), {"--db", db_});
        service_ = std::make_unique<test::ServiceProcess>(serviceDir_.path(), args);
    }
    // The account's saved game and the versions set aside, as the service holds them.
    json savedGame(const char* what) {
        const test::Answer a = test::post(service_->port(), "/platform/sign-in",
                                          json{{"displayName", kName}, {"password", kPassword}}.dump());
        return test::post(service_->port(), std::string("/platform/saves/") + what,
                          R"({"name":"SaveData"})", a.body.value("accessToken", ""))
            .body;
    }
    // The progress marker of a saved game the service answered.
    static std::string markerIn(const json& saved) {
        const std::string b64 = saved.value("data", "");
        std::string text(b64.size(), '\0');
        std::size_t n = 0;
        sodium_base642bin(reinterpret_cast<unsigned char*>(text.data()), text.size(), b64.data(),
                          b64.size(), nullptr, &n, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
        text.resize(n);
        const json j = json::parse(text, nullptr, false);
        return j.is_object() ? j["_stringData"].value("progressMarker", "") : "";
    }

    std::string db_;
    test::TempDir serviceDir_{"askew-account-service"};
    std::unique_ptr<test::ServiceProcess> service_;
};

TEST_F(AccountTest, TheDialogNamesTheDeviceAccountAndSaysWhySignInsFail) {
    Device d("dialog");
    d.serveFrom(service_->address());
    d.startSignedInPastTheQuiz();
    ASSERT_TRUE(d.signedIn()) << "a device account on the first start";
    const std::string deviceAccount = d.platform().askewOnline()->accountId();

    {
        testing::LogCapture logs;
        d.submit(kName, kPassword, "dialogCreateButton");
        EXPECT_FALSE(d.dialog().showing()) << d.message();
        EXPECT_EQ(d.platform().statusLine(), std::string("Signed in to Askew Online as ") + kName);
        EXPECT_EQ(d.h->textOf("signInStatus"), d.platform().statusLine()) << "the options page";
        // The device account got the name: the same account, its progress kept.
        EXPECT_EQ(d.platform().askewOnline()->accountId(), deviceAccount);
        for (const std::string& line : logs.lines)
            EXPECT_EQ(line.find(kPassword), std::string::npos) << "the password was logged";
    }
    // The cloud badge over the main menu, as a save shows it.
    KettleCloudStatusDisplay& badge = *d.session->game().cloudBadge;
    badge.Show("SAVE");
    d.h->advance(0.3f);
    if (const char* dir = std::getenv("ASKEW_SCREENSHOT_DIR"); dir && *dir) {
        EXPECT_TRUE(d.h->screenshot(std::filesystem::path(dir) / "cloud-badge.png"));
    }
    badge.Hide();

    struct Case {
        const char* name;
        const char* password;
        const char* message;
    };
    const Case failures[] = {
        {kName, "not the password", "Could not sign in: unknown name or wrong password. Try again, or play offline."},
        {"Al", kPassword, "A name has 3 to 24 characters."},
        {kName, "short", "A password has at least 8 characters."},
    };
    for (const Case& c : failures) {
        d.submit(c.name, c.password, "dialogSignInButton");
        EXPECT_TRUE(d.dialog().showing());
        EXPECT_EQ(d.message(), c.message);
        EXPECT_TRUE(d.signedIn()) << "a failed sign-in leaves the session as it was";
    }
    // The name fixed, the name's problem goes from the line as it is typed.
    d.submit("Al", kPassword, "dialogSignInButton");
    ASSERT_EQ(d.message(), "A name has 3 to 24 characters.");
    d.type("NameField", "ice");
    d.h->step();
    EXPECT_EQ(d.message(), "");
    d.submit(kName, "not the password", "dialogSignInButton");
    if (const char* dir = std::getenv("ASKEW_SCREENSHOT_DIR"); dir && *dir) {
        EXPECT_TRUE(d.h->screenshot(std::filesystem::path(dir) / "sign-in-dialog.png"));
    }

    service_->stop();
    d.submit(kName, kPassword, "dialogSignInButton");
    EXPECT_EQ(d.message().rfind("Could not sign in: the server cannot be reached", 0), 0u) << d.message();
    ASSERT_TRUE(d.h->tapObject(*d.h->scene().find("dialogOfflineButton")));
    EXPECT_FALSE(d.dialog().showing());
    d.playAndWin(1min, "offline win");  // the game goes on offline
    d.stop();
    EXPECT_EQ(json::parse(readAll(d.dir.path() / SaveData::LocalFileName))["_stringData"]["progressMarker"],
              "offline win");
    for (const char* file : {kObscuredSettingsFileName, kPlainSettingsFileName, SaveData::LocalFileName})
        EXPECT_EQ(readAll(d.dir.path() / file).find(kPassword), std::string::npos) << file;

    // A refresh token the service no longer knows: the next start says so and plays offline.
    startService();
    d.serveFrom(service_->address());
    // Signed in with a password, as on a second device: no device secret to fall back on.
    d.storeRefusedSignIn();
    d.start();
    d.pumpUntil([&] { return !d.platform().askewOnline()->lastFailure().empty(); });
    EXPECT_FALSE(d.signedIn());
    EXPECT_EQ(d.platform().statusLine(), "Signed out — scores wait for a sign-in");
    EXPECT_TRUE(d.dialog().showing()) << "asked to sign in again";
    EXPECT_EQ(d.message(), "The sign-in on this device has ended (unknown or revoked refresh "
                           "token). Sign in again, or play offline.");
    EXPECT_EQ(d.marker(), "offline win");
    d.submit(kName, kPassword, "dialogSignInButton");
    EXPECT_TRUE(d.signedIn()) << d.message();
    d.stop();
}

// The stored sign-in is refused at start and the player answers the dialog with "play
// offline": the next starts, refused again, open no dialog. The sign-in is still tried, and
// the options page still says why it failed.
TEST_F(AccountTest, AfterPlayOfflineARefusedStoredSignInOpensNoDialogAtStart) {
    Device d("offline-choice");
    d.serveFrom(service_->address());
    d.startSignedInPastTheQuiz();
    ASSERT_TRUE(d.signedIn());
    d.stop();
    d.storeRefusedSignIn();
    d.start();
    d.pumpUntil([&] { return !d.platform().askewOnline()->lastFailure().empty(); });
    ASSERT_TRUE(d.dialog().showing()) << "the first refusal asks";
    ASSERT_TRUE(d.h->tapObject(*d.h->scene().find("dialogOfflineButton")));
    EXPECT_FALSE(d.dialog().showing());
    d.playAndWin(1min, "played offline");
    d.stop();

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start + 2));
        d.start();
        d.pumpUntil([&] { return !d.platform().askewOnline()->lastFailure().empty(); });
        EXPECT_FALSE(d.signedIn());
        EXPECT_TRUE(d.platform().askewOnline()->lastFailureRefused());
        for (int i = 0; i < 10; ++i) d.h->step();
        EXPECT_FALSE(d.dialog().showing()) << "the player chose to play offline";
        EXPECT_EQ(d.marker(), "played offline");
        d.stop();
    }
}

// What a device earns, as the save holds it: the rank (with its last ranked game), the
// achievements, the daily streak, the games started.
struct Progress {
    int32_t rank = 0;
    std::set<std::string> achievements;
    int32_t dailyStreak = 0, dailyLastWin = 0, games = 0;
    bool operator==(const Progress&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Progress& p) {
    o << "rank " << p.rank << ", streak " << p.dailyStreak << " to " << p.dailyLastWin << ", games "
      << p.games << ", achievements";
    for (const std::string& a : p.achievements) o << " " << a;
    return o;
}
Progress progressOf(const std::map<std::string, int32_t>& ints) {
    Progress p;
    const auto get = [&](const std::string& k) {
        const auto it = ints.find(k);
        return it == ints.end() ? 0 : it->second;
    };
    p.rank = get("playerRank");
    for (const auto& [k, v] : ints)
        if (k.rfind("achievement_", 0) == 0 && v > 0) p.achievements.insert(k);
    p.dailyStreak = get("dailyStreak");
    p.dailyLastWin = get("dailyStreakLastWin");
    p.games = get("numPlaysTotal");
    return p;
}
Progress progressOf(SaveData& save) {
    return progressOf(save.intData());
}

// Wins a ranked game (a real game end, which moves the rank and saves), earns `achievement`
// and wins the daily board of `day`.
void earn(Device& d, const std::string& achievement, int32_t day) {
    d.playAndWin(1min, achievement);
    SaveData& s = d.save();
    s.SetInt("achievement_" + achievement, 1);
    const int32_t last = s.GetInt("dailyStreakLastWin", 0);
    s.SetInt("dailyStreak", last == day - 1 ? s.GetInt("dailyStreak", 0) + 1 : 1);
    s.SetInt("dailyStreakLastWin", day);
    d.settle();
}

class CloudMergeTest : public AccountTest, public ::testing::WithParamInterface<bool> {
  protected:
    std::string database() override {
        if (!GetParam()) return "";
        cluster_ = std::make_unique<test::PostgresCluster>();
        return cluster_->createDatabase("askew_services");
    }
    std::unique_ptr<test::PostgresCluster> cluster_;
};

// Two devices of one account play offline, then come back: neither loses anything it earned,
// whichever sat longer with the app open, and the account's copy holds all of it.
TEST_P(CloudMergeTest, OfflinePlayOnTwoDevicesThenReconnectionLosesNothing) {
    if (GetParam() && !test::PostgresCluster::available()) GTEST_SKIP() << "PostgreSQL is not installed";
    Device a("a"), b("b");
    a.serveFrom(service_->address());
    b.serveFrom(service_->address());

    // A makes the account and wins.
    a.start();
    a.pumpUntil([&] { return a.signedIn(); });
    a.submit(kName, kPassword, "dialogCreateButton");
    ASSERT_FALSE(a.dialog().showing()) << a.message();
    earn(a, "ROOK", 20270101);
    const Progress first = progressOf(a.save());
    a.stop();

    // B, fresh, spends longer on the quiz and a first look than A played (no progress,
    // however long), then signs in: it takes A's progress.
    b.start();
    b.pumpUntil([&] { return b.signedIn(); });
    b.now += 10min;
    b.settle();
    b.submit(kName, kPassword, "dialogSignInButton");
    ASSERT_FALSE(b.dialog().showing()) << b.message();
    b.pumpUntil([&] { return progressOf(b.save()).achievements.count("achievement_ROOK") == 1; });
    EXPECT_EQ(progressOf(b.save()), first) << "a fresh device signing in";
    // The screens on show say so at once.
    GameObject* rankCaption = b.h->scene().find("rankedModeButton")->findInChildren("caption");
    EXPECT_EQ(rankCaption->get<TextRenderer>()->text, "your rank: " + std::to_string(first.rank));
    EXPECT_EQ(b.session->game().achievements->handler().getNumComplete(), 1);
    b.stop();

    // Offline: A plays one ranked game and then leaves the app open a long while; B, later,
    // wins two on two days.
    service_->stop();
    a.start();
    earn(a, "BISHOP", 20270102);
    a.now += 7h;  // open, not playing
    a.settle();
    const Progress offlineA = progressOf(a.save());
    a.stop();
    std::this_thread::sleep_for(1100ms);  // B's ranked games end a second later or more
    b.start();
    earn(b, "KNIGHT", 20270102);
    earn(b, "QUEEN", 20270103);
    const Progress offlineB = progressOf(b.save());
    b.stop();
    ASSERT_NE(offlineA.rank, 0);

    // Back online, each device once, then A again.
    startService();
    a.serveFrom(service_->address());
    b.serveFrom(service_->address());
    Progress expected = offlineB;  // B's ranked game was the later one
    expected.achievements.insert(offlineA.achievements.begin(), offlineA.achievements.end());
    expected.dailyStreak = 3;  // 1, 2 and 3 January, won on one device or the other
    expected.dailyLastWin = 20270103;
    expected.games = offlineA.games + offlineB.games - first.games;
    for (Device* d : {&a, &b, &a}) {
        d->start();
        d->pumpUntil([&] { return d->signedIn(); });
        d->pumpUntil([&] { return progressOf(d->save()) == expected; });
        d->stop();
    }
    for (Device* d : {&a, &b}) {
        d->start();
        d->pumpUntil([&] { return d->signedIn(); });
        d->settle();
        EXPECT_EQ(progressOf(d->save()), expected) << "on " << (d == &a ? "A" : "B");
        d->stop();
    }
    const json current = savedGame("open");
    std::string text(current.value("data", "").size(), '\0');
    std::size_t n = 0;
    const std::string b64 = current.value("data", "");
    sodium_base642bin(reinterpret_cast<unsigned char*>(text.data()), text.size(), b64.data(), b64.size(),
                      nullptr, &n, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    text.resize(n);
    EXPECT_EQ(progressOf(json::parse(text)["_intData"].get<std::map<std::string, int32_t>>()), expected)
        << "the account's copy";
    // Every save of a device built on the version it knew: none was ever set aside.
    EXPECT_EQ(savedGame("kept")["kept"].size(), 0u);
}

// A copy the service set aside (a device that lost a race) is listed on the options page
// with when, what and where, and a tap plays on from it; achievements stay.
TEST_F(AccountTest, TheOptionsPageListsTheKeptCopiesAndRestoresOne) {
    Device d("kept");
    d.serveFrom(service_->address());
    d.startSignedInPastTheQuiz();
    d.submit(kName, kPassword, "dialogCreateButton");
    ASSERT_FALSE(d.dialog().showing()) << d.message();
    earn(d, "ROOK", 20270101);
    const int32_t rankNow = d.save().GetInt("playerRank", 0);
    // Another device's commit on a stale version, which the service keeps aside.
    const std::string other = R"({"_intData":{"playerRank":9,"numPlaysTotal":40},"_stringData":{"progressMarker":"other"}})";
    std::string b64(sodium_base64_encoded_len(other.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(other.data()), other.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    b64.resize(std::char_traits<char>::length(b64.c_str()));
    const test::Answer in = test::post(service_->port(), "/platform/sign-in",
                                       json{{"displayName", kName}, {"password", kPassword}}.dump());
    const json stale{{"name", "SaveData"}, {"baseVersion", 0}, {"data", b64}, {"playedTimeMillis", 1},
                     {"description", "rank 9 \u00b7 0 achievements \u00b7 40 games \u00b7 on the tablet"},
                     {"modifiedTime", 1798761600000}};
    ASSERT_EQ(test::post(service_->port(), "/platform/saves/commit", stale.dump(),
                         in.body.value("accessToken", "")).body["outcome"], "lost_conflict");
    // The device's own commits said what they hold.
    EXPECT_EQ(savedGame("open").value("description", "").rfind("rank " + std::to_string(rankNow) + " \u00b7 1 achievement", 0), 0u)
        << savedGame("open").value("description", "");

    KeptCopiesPanel& panel = *d.session->game().keptCopies;
    ASSERT_TRUE(d.h->tapObject(*d.h->scene().find("optionsMenuButton")));
    d.h->advance(1.5f);
    ASSERT_TRUE(d.h->tapObject(*d.h->scene().find("optionsKeptCopiesButton"))) << "the options page's button";
    d.pumpUntil([&] { return !panel.copies().empty(); });
    if (const char* dir = std::getenv("ASKEW_SCREENSHOT_DIR"); dir && *dir) {
        EXPECT_TRUE(d.h->screenshot(std::filesystem::path(dir) / "kept-copies.png"));
    }
    ASSERT_EQ(panel.copies().size(), 1u);
    EXPECT_EQ(panel.rows[0]->text->text,
              "2027-01-01 00:00 UTC \u00b7 on the tablet\nrank 9 \u00b7 0 achievements \u00b7 40 games");
    ASSERT_TRUE(d.h->tapObject(panel.rows[0]->gameObject()));
    EXPECT_FALSE(panel.showing());
    EXPECT_EQ(d.save().GetInt("playerRank", 0), 9);
    EXPECT_EQ(d.marker(), "other");
    EXPECT_EQ(d.save().GetInt("achievement_ROOK", 0), 1) << "an achievement was taken back";
    d.settle();
    EXPECT_EQ(markerIn(savedGame("open")), "other") << "the restored copy reached the cloud";
    d.stop();
}

// Two devices play one mode's unfinished game apart: the second to come back is asked which
// to play on, seeing what each copy held, and its choice reaches the cloud.
TEST_F(AccountTest, TwoUnfinishedGamesOfOneModeAreLeftToThePlayersChoice) {
    Device a("board-a"), b("board-b");
    a.serveFrom(service_->address());
    b.serveFrom(service_->address());
    a.start();
    a.pumpUntil([&] { return a.signedIn(); });
    a.submit(kName, kPassword, "dialogCreateButton");
    ASSERT_FALSE(a.dialog().showing()) << a.message();
    a.save().SetBool("firstLaunch", true);  // past the quiz, on both devices
    earn(a, "ROOK", 20270101);
    a.save().SetString("ranked", "board before");
    a.stop();
    b.start();
    b.pumpUntil([&] { return b.signedIn(); });
    b.submit(kName, kPassword, "dialogSignInButton");
    b.pumpUntil([&] { return b.save().GetString("ranked", "") == "board before"; });
    b.stop();

    service_->stop();
    for (Device* d : {&a, &b}) {
        d->start();
        d->save().SetString("ranked", d == &a ? "board played on A" : "board played on B");
        d->save().markPlayed();
        d->stop();
    }
    startService();
    a.serveFrom(service_->address());
    b.serveFrom(service_->address());
    a.start();
    a.pumpUntil([&] { return a.signedIn(); });
    a.settle();
    a.stop();

    b.start();
    BoardChoiceDialog& choice = *b.session->game().boardChoice;
    b.pumpUntil([&] { return choice.showing(); });
    ASSERT_TRUE(choice.showing()) << "no choice was offered";
    EXPECT_EQ(choice.title->text, "Two unfinished ranked games");
    EXPECT_EQ(choice.theirs->text.rfind("Other device: rank ", 0), 0u) << choice.theirs->text;
    EXPECT_EQ(choice.mine->text.rfind("This device: rank ", 0), 0u) << choice.mine->text;
    // Each copy says when and where it was played last: the other's name came in its bytes.
    EXPECT_NE(choice.theirs->text.find("last played "), std::string::npos) << choice.theirs->text;
    EXPECT_NE(choice.theirs->text.find(" UTC on board-a"), std::string::npos) << choice.theirs->text;
    EXPECT_NE(choice.mine->text.find(" UTC on board-b"), std::string::npos) << choice.mine->text;
    EXPECT_EQ(b.save().GetString("ranked", ""), "board played on B");  // until the choice
    b.screenshots("board-choice");
    ASSERT_TRUE(b.h->tapObject(*b.h->scene().find("takeOtherBoardButton")));
    EXPECT_FALSE(choice.showing());
    EXPECT_EQ(b.save().GetString("ranked", ""), "board played on A");
    b.settle();
    b.stop();
    a.start();
    a.pumpUntil([&] { return a.signedIn(); });
    a.settle();
    EXPECT_EQ(a.save().GetString("ranked", ""), "board played on A");
    EXPECT_FALSE(a.session->game().boardChoice->showing()) << "A's own board was chosen: nothing to ask";
    a.stop();
}

INSTANTIATE_TEST_SUITE_P(OnSqliteAndPostgres, CloudMergeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
}  // namespace askew
