// Sign-in: the facade's rules with a scripted platform, and the Askew Online sign-in against
// a real askew-services (device accounts, silent sign-in from the stored refresh token, a
// second device, and the failures a player can meet).

#include "services/kettle_social.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/services.h"
#include "services/askew_online.h"
#include "services/askew_online_social.h"
#include "tests/support/log_capture.h"
#include "tests/support/service_process.h"

namespace askew {
namespace {

// A platform whose answers the test gives.
struct ScriptedPlatform : KettleSocialImplementation {
    std::string ImplName() const override { return "Scripted"; }
    bool IsAuthenticated() const override { return authenticated; }
    std::string userName() const override { return "Ann"; }
    // Keeps the callback instead of answering, so the test decides when the platform answers and
    // with what. A second call replaces the callback of the first.
    void SignIn(std::function<void(bool)> cb) override {
        ++signIns;
        pendingSignIn = std::move(cb);
    }
    // Held back in the same way. The string given to the callback is the reason for a failure,
    // which the facade writes to its log.
    void Authenticate(std::function<void(bool, std::string)> cb) override {
        ++authentications;
        pendingAuth = std::move(cb);
    }
    // Answers inside the call, so once authentication is settled a test has the friends without
    // driving this step too.
    void LoadFriends(std::function<void(bool)> cb) override { cb(true); }
    std::vector<std::string> friends() const override { return {"f1"}; }
    bool SignInWasCanceled() const override { return canceled; }
    bool authenticated = false;
    // Starts true, so a sign-in answered with false counts as the player's own cancel unless the
    // test clears this first.
    bool canceled = true;
    int signIns = 0, authentications = 0;
    // Empty until the facade asks. Calling an empty std::function throws, so a test that answers a
    // sign-in nobody started fails at that line.
    std::function<void(bool)> pendingSignIn;
    std::function<void(bool, std::string)> pendingAuth;
};

// One settings store outlives two facades, which plays two starts of the game. The flag goes from
// missing to 1 when the first start begins its sign-ins and to 0 on the cancel, and the second
// start acts on that 0.
TEST(KettleSocial, FirstStartStartsBothSignInsAndACancelStopsThemNextTime) {
    MemorySettingsStore settings;
    {
        KettleSocial social(settings);
        auto platform = std::make_shared<ScriptedPlatform>();
        social.InitializeAsync(platform, false);
        EXPECT_EQ(platform->signIns, 1);
        EXPECT_EQ(platform->authentications, 1);
        // The default of -1 keeps a missing key apart from a stored 0 or 1.
        EXPECT_EQ(settings.getInt(KettleSocial::kAutoSignInKey, -1), 1);
        platform->pendingSignIn(false);  // the player chose to play offline
        EXPECT_EQ(settings.getInt(KettleSocial::kAutoSignInKey, -1), 0);
        testing::LogCapture logs;
        social.InitializeAsync(platform, false);
        EXPECT_TRUE(logs.has("[KETTLE] (KettleSocial : InitializeAsync) KettleSocial is already initialized"));
    }
    KettleSocial again(settings);
    // A new platform has counters at zero, so the zeros below show that this start asked for
    // neither sign-in.
    auto platform = std::make_shared<ScriptedPlatform>();
    again.InitializeAsync(platform, false);
    EXPECT_EQ(platform->signIns, 0);
    EXPECT_EQ(platform->authentications, 0);
}

// A sign-in that failed because the server could not be reached is not the player's choice:
// the next start still signs in.
TEST(KettleSocial, AFailedSignInThatWasNotCanceledKeepsAutoSignIn) {
    MemorySettingsStore settings;
    KettleSocial social(settings);
    auto platform = std::make_shared<ScriptedPlatform>();
    // The only difference from the cancel case: the platform gives the same false answer, but the
    // stored flag stays 1 instead of going to 0.
    platform->canceled = false;
    social.InitializeAsync(platform, false);
    platform->pendingSignIn(false);
    EXPECT_EQ(settings.getInt(KettleSocial::kAutoSignInKey, -1), 1);
    EXPECT_TRUE(social.ShouldAutoSignIn());
}

// The facade compares the platform's state with the last one it saw when it is asked. Three
// questions here give two events: true on the first, none on the second because nothing changed,
// false on the third.
TEST(KettleSocial, TheStatusEventFiresOnceWhenAskedAfterAChange) {
    MemorySettingsStore settings;
    // A stored 0 keeps the automatic sign-in from starting, so the status changes come from the
    // test alone.
    settings.setInt(KettleSocial::kAutoSignInKey, 0);
    KettleSocial social(settings);
    auto platform = std::make_shared<ScriptedPlatform>();
    social.InitializeAsync(platform, false);
    std::vector<bool> seen;
    social.AuthenticationStatusChanged.subscribe([&](bool b) { seen.push_back(b); });
    platform->authenticated = true;
    EXPECT_TRUE(social.IsAuthenticated());
    EXPECT_TRUE(social.IsAuthenticated());
    platform->authenticated = false;
    EXPECT_FALSE(social.IsAuthenticated());
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

// Follows one operation through both ends of a late authentication: LoadFriends waits while it is
// pending, then delivers the list on success or an empty answer on failure. The caller's callback
// runs in both cases.
TEST(KettleSocial, OperationsRunAgainAfterALateSignInOrAnswerFailure) {
    MemorySettingsStore settings;
    settings.setInt(KettleSocial::kAutoSignInKey, 0);
    KettleSocial social(settings);
    auto platform = std::make_shared<ScriptedPlatform>();
    social.InitializeAsync(platform, false);
    // The outer optional says whether the callback ran, the inner one whether it brought a list.
    // An outer value holding an empty inner one is an answered failure.
    std::optional<std::optional<std::vector<std::string>>> friends;
    social.LoadFriends([&](auto f) { friends = f; });
    EXPECT_FALSE(friends);
    // Set before the answer, so the platform's state and its answer agree when the facade goes on
    // to load the friends.
    platform->authenticated = true;
    platform->pendingAuth(true, "");
    // Both levels must hold a value before the double dereference below, so this stops the test
    // instead of going on.
    ASSERT_TRUE(friends && *friends);
    EXPECT_EQ(**friends, std::vector<std::string>{"f1"});
    EXPECT_TRUE(social.HasAuthenticatedBefore);

    platform->authenticated = false;
    testing::LogCapture logs;
    // Emptied so that a value seen later can only come from the second request.
    friends.reset();
    social.LoadFriends([&](auto f) { friends = f; });
    platform->pendingAuth(false, "the server cannot be reached");
    ASSERT_TRUE(friends);
    EXPECT_FALSE(*friends);
    EXPECT_TRUE(logs.has("[KETTLE] (KettleSocial : Authenticate) Authentication error: the server cannot be reached"));
    EXPECT_TRUE(logs.has("[KETTLE] (KettleSocial : LoadFriends) LoadFriends failed: KettleSocial was unable to authenticate"));
}

// With no platform to ask, the facade must still run the caller's callback, and does so before
// Authenticate returns.
TEST(KettleSocial, CallsBeforeInitializationAnswerFailure) {
    MemorySettingsStore settings;
    KettleSocial social(settings);
    testing::LogCapture logs;
    // An empty optional does not equal false, so the comparison below also proves that the
    // callback ran.
    std::optional<bool> answer;
    social.Authenticate([&](bool ok) { answer = ok; });
    EXPECT_EQ(answer, false);
    EXPECT_TRUE(logs.has("[KETTLE] (KettleSocial : Authenticate) Authenticate failed: KettleSocial must "
                         "be initialized before making calls to its methods!"));
    EXPECT_FALSE(social.IsAuthenticated());
}

// Each test gets its own directory and service process. Answers are waited for by draining queue_
// on the test's thread. Members are destroyed in reverse order, so the service ends before its
// directory goes.
class AskewOnlineSignInTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The game's data must be in the directory before the service starts on it.
        test::provisionGame(dir_.path());
        // No grace for a refresh token used again, so a copy's replay is one at once.
        service_ = std::make_unique<test::ServiceProcess>(
            dir_.path(), std::vector<std::string>{"--password-cost", "min",
                                                  "--refresh-grace-seconds", "0"});
    }
    // One player's device. The two stores last across calls to start while the two objects are
    // replaced, which is what makes a second start a restart. The stores come first so that they
    // outlive the objects working on them.
    struct Device {
        MemorySettingsStore settings, obscured;
        std::shared_ptr<KettleSocialAskewImplementation> online;
        std::unique_ptr<KettleSocial> social;
    };
    // Starts the game's sign-in on a device, as at a start of the game.
    void start(Device& d, const std::string& server = "") {
        // Replaces the objects of an earlier start but keeps the stores. An empty server means the
        // fixture's own service.
        d.online = std::make_shared<KettleSocialAskewImplementation>(
            curl_, server.empty() ? service_->address() : server, d.obscured);
        d.social = std::make_unique<KettleSocial>(d.settings);
        d.social->InitializeAsync(d.online, false);
        // A start that does not sign in is no error here: the wait runs to its limit and returns,
        // so the caller must check the result.
        pumpUntil([&] { return d.online->IsAuthenticated(); });
    }
    // Sleeps 1 ms only in rounds that found nothing to run. With nothing arriving, the 3000 rounds
    // take at least three seconds, and the function then returns without saying that the condition
    // failed.
    void pumpUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 3000 && !done(); ++i)
            if (queue_->drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Turns an operation with a callback into a plain call. If the wait runs out, the result is
    // false with "no answer", so a comparison of the reason fails with a readable text.
    std::pair<bool, std::string> wait(const std::function<void(KettleSocialAskewImplementation::Answer)>& op) {
        std::optional<std::pair<bool, std::string>> r;
        op([&](bool ok, std::string why) { r.emplace(ok, why); });
        pumpUntil([&] { return r.has_value(); });
        return r.value_or(std::pair{false, std::string("no answer")});
    }

    test::TempDir dir_{"askew-signin-test"};
    std::unique_ptr<test::ServiceProcess> service_;
    // Must stand before curl_, whose initializer uses it: members are built in the order of their
    // declaration.
    std::shared_ptr<MainThreadQueue> queue_ = std::make_shared<MainThreadQueue>();
    CurlTransport curl_{queue_};
};

TEST_F(AskewOnlineSignInTest, ADeviceAccountOnFirstStartSignsInSilentlyLaterAndMovesByName) {
    Device a;
    start(a);
    ASSERT_TRUE(a.social->IsAuthenticated());
    const std::string id = a.online->accountId();
    // Copied now because the next start overwrites this key, and the two tokens are compared
    // afterwards.
    const std::string firstToken = a.obscured.getString(KettleSocialAskewImplementation::kRefreshTokenKey);
    EXPECT_FALSE(firstToken.empty());
    EXPECT_EQ(a.online->userName(), "Player " + a.online->friendCode());

    // The next start signs in from the stored refresh token, which is replaced.
    start(a);
    EXPECT_TRUE(a.online->IsAuthenticated());
    EXPECT_EQ(a.online->accountId(), id);
    EXPECT_NE(a.obscured.getString(KettleSocialAskewImplementation::kRefreshTokenKey), firstToken);

    // Named, the account opens on a second device.
    EXPECT_TRUE(wait([&](auto done) { a.online->nameAccount("Ann Example", "long enough", done); }).first);
    Device b;
    // Without this the first start would give b a device account of its own. With it, start waits
    // to its limit and leaves b signed out, ready for the password.
    b.settings.setInt(KettleSocial::kAutoSignInKey, 0);
    start(b);
    EXPECT_FALSE(b.online->IsAuthenticated());
    const auto wrong = wait([&](auto done) { b.online->signInWithPassword("Ann Example", "not it", done); });
    EXPECT_FALSE(wrong.first);
    // One text covers both an unknown name and a wrong password.
    EXPECT_EQ(wrong.second, "unknown name or wrong password");
    // The name is matched without regard to case, while userName below still gives it as it was
    // first written.
    EXPECT_TRUE(wait([&](auto done) { b.online->signInWithPassword("ann example", "long enough", done); }).first);
    EXPECT_EQ(b.online->accountId(), id);
    EXPECT_EQ(b.online->userName(), "Ann Example");
}

TEST_F(AskewOnlineSignInTest, ACopiedRefreshTokenOrADownServerFailsWithAMessageAndTheGameGoesOn) {
    Device a;
    start(a);
    ASSERT_TRUE(a.online->IsAuthenticated());
    // A copy of the obscured store on another device: the first use rotates the token, the
    // second (a replay) ends the line for both, and the copy cannot sign in.
    Device copy;
    // Taken before a starts again, since that start uses the token up and leaves the copy with the
    // old one.
    copy.obscured.setString(KettleSocialAskewImplementation::kRefreshTokenKey,
                            a.obscured.getString(KettleSocialAskewImplementation::kRefreshTokenKey));
    start(a);
    ASSERT_TRUE(a.online->IsAuthenticated());
    // Built without the facade, because the test needs the reason that Authenticate hands to its
    // callback.
    copy.online = std::make_shared<KettleSocialAskewImplementation>(curl_, service_->address(), copy.obscured);
    std::optional<std::pair<bool, std::string>> replay;
    copy.online->Authenticate([&](bool ok, std::string why) { replay.emplace(ok, why); });
    pumpUntil([&] { return replay.has_value(); });
    ASSERT_TRUE(replay);
    EXPECT_FALSE(replay->first);
    // Refused at once because SetUp gives the service a grace of 0 seconds.
    EXPECT_EQ(replay->second, "the refresh token was already used; sign in again");
    // A token the service refused is removed from the store, so it is not offered again.
    EXPECT_FALSE(copy.obscured.hasKey(KettleSocialAskewImplementation::kRefreshTokenKey));

    // The device itself still opens its account with its device secret.
    const std::string id = a.online->accountId();
    start(a);
    EXPECT_TRUE(a.online->IsAuthenticated());
    EXPECT_EQ(a.online->accountId(), id);

    // No server: a clear reason, not signed in, nothing stored is lost.
    Device offline;
    offline.obscured.setString(KettleSocialAskewImplementation::kAccountKey, "kept");
    // No service is started on this port, so the request ends without an HTTP answer.
    offline.online = std::make_shared<KettleSocialAskewImplementation>(
        curl_, "http://127.0.0.1:" + std::to_string(test::freePort()), offline.obscured);
    offline.obscured.setString(KettleSocialAskewImplementation::kRefreshTokenKey, "kept too");
    std::optional<std::pair<bool, std::string>> down;
    offline.online->Authenticate([&](bool ok, std::string why) { down.emplace(ok, why); });
    pumpUntil([&] { return down.has_value(); });
    ASSERT_TRUE(down);
    EXPECT_FALSE(down->first);
    // rfind with position 0 tests the beginning only. The rest is the transport's own detail,
    // which can differ from one system to another.
    EXPECT_EQ(down->second.rfind("the server cannot be reached", 0), 0u) << down->second;
    // Unlike the refused token above, this one was not judged by a server, so it stays for a later
    // try.
    EXPECT_EQ(offline.obscured.getString(KettleSocialAskewImplementation::kRefreshTokenKey), "kept too");
}

// The reason a player reads: the service's own words when it gave any; a proxy's gateway
// answers, like no answer at all, mean the server cannot be reached.
TEST(AskewOnlineAnswerReason, SaysWhyInThePlayersTerms) {
    // Status 0 stands for no HTTP answer, and the transport's words go in the brackets. An error
    // text in the body is shown as it is: the 503 with one reads "the database is down", with no
    // mention of reaching the server. A status without a name here, such as 504, appears as its
    // number.
    const struct {
        int status;
        nlohmann::json body;
        const char* reason;
    } cases[] = {
        {0, {{"transport", "connection refused"}}, "the server cannot be reached (connection refused)"},
        {502, nlohmann::json::object(), "the server cannot be reached (BadGateway)"},
        {504, nlohmann::json::object(), "the server cannot be reached (504)"},
        {503, {{"error", "the database is down"}}, "the database is down"},
        {409, {{"error", "that name is taken"}}, "that name is taken"},
        {500, nlohmann::json::object(), "the server answered InternalServerError"},
    };
    for (const auto& c : cases) {
        // Only the two fields that reason() is tested on are filled in. The status printed on a
        // failure tells which row it was.
        AskewOnlineAnswer a;
        a.status = c.status;
        a.body = c.body;
        EXPECT_EQ(a.reason(), c.reason) << c.status;
    }
}

}  // namespace
}  // namespace askew
