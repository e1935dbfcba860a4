// The start-up sequence: services one after another, the save store loaded before the game
// scene, a slow load keeping the splash, the skip rule around "firstLaunch", and a session
// started without a mode.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include <filesystem>

#include "persistence/save_data.h"
#include "platform/headless/headless.h"
#include "progression/clock.h"
#include "shell/game_session.h"
#include "shell/initialization.h"
#include "shell/main_menu.h"
#include "shell/screens/splash_screen.h"
#include "tests/support/log_capture.h"

namespace askew::testing {
namespace {

// Records each service step; sign-in settles only when released.
class RecordingServices : public SignInService, public ReviewService, public CloudSaveService {
  public:
    std::vector<std::string>* events = nullptr;
    // Set only while holdSignIn is true; a test that calls it must first have reached the sign-in
    // step, because calling an empty std::function throws.
    std::function<void()> pendingSignIn;
    ReviewPromptSettings reviews;
    bool holdSignIn = false;

    // Without holdSignIn, done runs inside this call, so the steps after sign-in can start before
    // it returns.
    void InitializeAsync(bool, std::function<void()> done) override {
        events->push_back("signIn");
        if (holdSignIn) {
            pendingSignIn = std::move(done);
        } else {
            done();
        }
    }
    bool isSignedIn() const override { return false; }
    void signIn() override {}
    void showLeaderboards() override {}
    std::string statusLine() const override { return ""; }
    void build(const ReviewPromptSettings& s) override {
        events->push_back("reviews");
        reviews = s;
    }
    std::string RequestInAppReview() override { return ""; }
    // The expectations sit in the double itself, so every test whose start-up reaches the cloud
    // step checks these two settings.
    void Initialize(const CloudSaveSettings& s) override {
        events->push_back("cloud");
        EXPECT_EQ(s.resolution, ConflictResolutionStrategy::UseLongestPlaytime);
        EXPECT_EQ(s.editorBehaviour, EditorBehaviour::SimulateSuccess);
    }
};

// A cloud copy that answers only when told to: the slow part of loading the store.
class HeldCloud : public SaveCloud {
  public:
    std::vector<std::string>* events = nullptr;
    std::function<void(CloudLoadResult)> pending;
    // Saves are answered at once with the caller's own base version, so only a load can stall a
    // test.
    void saveAsync(const std::string&, Bytes, CloudVersion base,
                   std::function<void(CloudSaveResult)> done) override {
        done(CloudSaveResult{true, std::nullopt, std::nullopt, base});
    }
    void loadAsync(const std::string&, std::function<void(CloudLoadResult)> done) override {
        events->push_back("storeLoading");
        pending = std::move(done);
    }
    // The callback is moved out and pending cleared before the call, so a load started from inside
    // done keeps its new callback. With no load waiting, or when called a second time, this does
    // nothing.
    void answer() {
        auto done = std::move(pending);
        pending = nullptr;
        if (done) done(CloudLoadResult{});
    }
};

// The usual order is begin(), then finishLoad(), with time advanced between or after them. The
// shared events list records the service steps, the store load and the handover in one sequence,
// so tests can compare their order.
class StartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        services.events = &events;
        cloud.events = &events;
    }

    // Builds a new store and start-up screen and runs one step. The fields of init are filled in
    // before that step, so start-up finds its store, services and handover callback in place.
    void begin(bool firstLaunchStored, bool showSplash = true) {
        SaveDataOptions so;
        so.cloud = &cloud;
        std::shared_ptr<MainThreadQueue> queue = h.scene().dispatchHandle();
        // The lambda holds its own shared_ptr to the queue, which keeps the queue alive for as
        // long as the store may post to it.
        so.postToMain = [queue](std::function<void()> w) { queue->post(std::move(w)); };
        save = std::make_unique<SaveData>(std::move(so));
        // What an earlier run left in the store, seen once the store has loaded.
        firstLaunchStored_ = firstLaunchStored;
        init = &buildSplashScreen(h.scene(), showSplash);
        init->save = save.get();
        init->services = {&services, &services, &services};
        // Stands in for building the real game scene: it only records the handover and checks that
        // the store was ready by then.
        init->loadGameScene = [this] {
            events.push_back("gameScene");
            EXPECT_TRUE(init->initialized()) << "the game scene never comes before the store";
        };
        h.step();
    }
    // Needs begin() first, since that creates the store, and a load already waiting, since
    // otherwise answer() has nothing to complete. The flag is written before the answer, so it is
    // already there when start-up goes on.
    void finishLoad() {
        if (firstLaunchStored_) save->SetBool("firstLaunch", true);
        cloud.answer();
        h.step();
        h.step();
    }
    bool handedOver() const {
        return std::find(events.begin(), events.end(), "gameScene") != events.end();
    }

    // Members are destroyed in reverse order: the store goes before the cloud it points to, and
    // the events list outlives the doubles that write to it.
    HeadlessHarness h;
    std::vector<std::string> events;
    RecordingServices services;
    HeldCloud cloud;
    std::unique_ptr<SaveData> save;
    // Points into the scene, which holds the start-up screen; destroyAll() ends its life, and the
    // next begin() sets it again.
    Initialization* init = nullptr;
    bool firstLaunchStored_ = false;
};

TEST_F(StartupTest, EachStepWaitsForTheOneBeforeAndASlowStoreKeepsTheSplash) {
    LogCapture log;
    services.holdSignIn = true;
    begin(false);
    // Longer than the whole splash, which is over after about 2.25 s, so from here on only the
    // held sign-in keeps start-up waiting.
    h.advance(3.0f);
    EXPECT_EQ(events, (std::vector<std::string>{"signIn"})) << "nothing runs before sign-in";
    ASSERT_TRUE(init->introDone());

    services.pendingSignIn();
    h.step();
    EXPECT_EQ(events, (std::vector<std::string>{"signIn", "reviews", "cloud", "storeLoading"}));
    EXPECT_EQ(services.reviews.timeBeforeFirstPrompt, std::chrono::minutes(10));
    EXPECT_EQ(services.reviews.timeBeforeFirstSessionPrompt, std::chrono::minutes(5));
    EXPECT_EQ(services.reviews.timeBetweenPrompts, std::chrono::minutes(10));
    EXPECT_TRUE(services.reviews.storePage.empty()) << "the store page is a setting of its own";

    // The splash is over, the store is not: the start-up screen stays, faded out.
    h.advance(5.0f);
    EXPECT_FALSE(handedOver());
    EXPECT_FALSE(init->initialized());
    EXPECT_EQ(init->kettleSplashSpriteRenderer->color.a, 0.f);

    finishLoad();
    EXPECT_TRUE(handedOver());
    EXPECT_EQ(std::count(events.begin(), events.end(), "gameScene"), 1) << "handed over once";
    const std::vector<std::string> order = {"Starting initialization process...",
                                            "Initializing KettleUtilities...",
                                            "Initialization complete!"};
    // Each search starts where the last one matched, so other log lines may lie between the three
    // but their order must hold. Once one is missing, at stays at the end and the later ones fail
    // too.
    auto at = log.lines.begin();
    for (const std::string& line : order) {
        at = std::find(at, log.lines.end(), line);
        EXPECT_NE(at, log.lines.end()) << line << " missing or out of order";
    }
}

TEST_F(StartupTest, TheSplashFadesInStaysAndFadesOut) {
    begin(false);
    // With the store loaded first, only the splash can still delay the handover. The checks then
    // fall about 0.35 s, 1.75 s and 2.25 s later: faded in, still full, and gone.
    finishLoad();
    SpriteRenderer& splash = *init->kettleSplashSpriteRenderer;
    h.advance(0.35f);
    EXPECT_NEAR(splash.color.a, 1.f, 0.01f);
    h.advance(1.4f);
    EXPECT_NEAR(splash.color.a, 1.f, 0.01f) << "fully shown for 1.5 s";
    EXPECT_FALSE(handedOver());
    h.advance(0.5f);
    EXPECT_TRUE(init->introDone());
    EXPECT_TRUE(handedOver());
}

// A touch skips the splash only while the first-launch quiz has not been completed.
TEST_F(StartupTest, TouchSkipsOnlyBeforeTheQuizWasCompleted) {
    struct Case {
        bool quizDone;
        bool touchBeforeLoad;
        bool skips;
    };
    // A touch before the load has to be remembered until the store answers, while one after it
    // acts at once. With the quiz done, the same touch changes nothing.
    for (Case c : {Case{false, true, true}, Case{false, false, true}, Case{true, false, false}}) {
        SCOPED_TRACE(::testing::Message() << "quiz done " << c.quizDone << ", touch before load "
                                          << c.touchBeforeLoad);
        // The old screen still points at the old store, which begin() replaces, so it is removed
        // first. Clearing events matters as well, because handedOver() would otherwise find the
        // previous case's entry.
        h.scene().destroyAll();
        h.step();
        events.clear();
        begin(c.quizDone);
        if (c.touchBeforeLoad) {
            h.tap({0, 0});
            EXPECT_FALSE(handedOver()) << "the store has not loaded yet";
        }
        finishLoad();
        if (!c.touchBeforeLoad) h.tap({0, 0});
        h.step();
        EXPECT_EQ(handedOver(), c.skips);
        EXPECT_EQ(init->firstLaunch, c.quizDone);
        // Covers the rest of the splash for the case that was not skipped; for the others the
        // handover is already recorded.
        h.advance(2.2f);
        EXPECT_TRUE(handedOver()) << "the splash ends on its own either way";
    }
}

TEST_F(StartupTest, WithoutASplashTheGameFollowsTheLoad) {
    begin(false, false);
    EXPECT_FALSE(handedOver());
    finishLoad();
    EXPECT_TRUE(handedOver());
}

}  // namespace
}  // namespace askew::testing

namespace askew::testing {
namespace {

// The whole run as the game starts it without a mode: the main menu once the store has
// loaded, and the back key there saving and closing.
TEST(SessionStart, WithoutAModeTheMainMenuFollowsTheLoadAndBackSavesAndCloses) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("askew-session-start-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    HeadlessHarness hh;
    // Declared before the session, which is given only its address, so the clock is still alive
    // when the session is destroyed.
    FixedClock clock{LocalDateTime{2026, 12, 22, 12, 0, 0, 0}};
    int quits = 0;
    GameSessionOptions o;
    o.assetsDir = hh.assetsDir();
    o.dataDir = dir;
    o.clock = &clock;
    o.splash = false;
    o.quitApp = [&quits] { ++quits; };
    GameSession session(hh.scene(), std::move(o));
    EXPECT_EQ(session.game().board, nullptr) << "no board before the store has loaded";
    for (int i = 0; i < 6; ++i) hh.step();
    ASSERT_NE(session.game().mainMenu, nullptr);
    EXPECT_TRUE(session.game().mainMenu->showing);
    EXPECT_EQ(hh.scene().find("Initialization"), nullptr) << "the start-up screen is gone";

    session.save().SetInt("sessionMarker", 3);  // only a save from here on writes it
    hh.pressKey(KeyEscape);
    EXPECT_EQ(quits, 1);
    SaveDataOptions so;
    so.localSavePath = SaveData::localSavePathIn(dir);
    // A second store on the same file shows what reached the disk, not what the session holds in
    // memory. The default of 0 differs from the 3 written, so a missing value fails the check.
    SaveData next(std::move(so));
    next.LoadAsync();
    EXPECT_EQ(next.GetInt("sessionMarker", 0), 3) << "saved before closing";
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace askew::testing
