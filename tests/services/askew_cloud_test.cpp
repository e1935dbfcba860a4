// Cloud saves through the Askew Online platform of a real askew-services: two devices of one
// account, the conflict rule, and what happens without a sign-in.

#include "services/askew_cloud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/services.h"
#include "tests/support/service_process.h"

namespace askew {
namespace {

using nlohmann::json;

// Drives the cloud save facade against a real service process, with several devices sharing one
// account's token. Operations are asynchronous: the transport hands results to a main-thread
// queue, and the helpers drain that queue on the test's thread until their callback has run. The
// tests follow the version number of a save, since the version a device builds on decides whether
// its save is written or a newer copy is handed back.
class AskewCloudTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::provisionGame(dir_.path());
        service_ = std::make_unique<test::ServiceProcess>(
            dir_.path(), std::vector<std::string>{"--password-cost", "min"});
        const test::Answer a = test::post(service_->port(), "/platform/accounts",
                                          R"({"displayName":"Ann","password":"long enough"})");
        ASSERT_EQ(a.status, 200);
        token_ = a.body["accessToken"];
    }

    // One device: its own save store's played time and cloud facade.
    struct Device {
        PlayTime played{0};
        std::string token;
        // Declared last and so destroyed first, before the played time and token that its
        // callbacks read.
        KettleCloud cloud;
    };
    std::unique_ptr<Device> device(const std::string& token) {
        auto d = std::make_unique<Device>();
        d->token = token;
        // The callbacks keep this plain pointer. It stays valid when the unique_ptr is returned,
        // as the Device on the heap does not move, and they read played and token at call time, so
        // a test can change them later.
        Device* raw = d.get();
        d->cloud.Initialize(KettleCloudAskewImplementation::Builder([raw] { return SaveMetadata{raw->played}; })
                                .WithAutoResolution(ConflictResolutionStrategy::UseLongestPlaytime)
                                .Build(curl_, AskewOnlineEndpoint{service_->address(), [raw] { return raw->token; }}));
        return d;
    }
    // Sleeps only when the queue had nothing to run, and gives up silently after 5000 rounds;
    // callers notice a timeout by their result still being empty.
    void pumpUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 5000 && !done(); ++i)
            if (queue_->drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    CloudSaveResult save(Device& d, const std::string& text, CloudVersion base = {}) {
        std::optional<CloudSaveResult> r;
        d.cloud.SaveDataAsync("SaveData", Bytes(text.begin(), text.end()), [&](CloudSaveResult x) { r = x; }, base);
        pumpUntil([&] { return r.has_value(); });
        return r.value_or(CloudSaveResult{false, "no answer"});
    }
    // The version a save wrote; 0 when it wrote nothing.
    int64_t written(Device& d, const std::string& text, int64_t base) {
        // A save that is handed a newer copy still counts as a success, so it passes the check and
        // yields 0.
        const CloudSaveResult r = save(d, text, CloudVersion{"", base});
        EXPECT_TRUE(r.success) << r.failure.value_or("");
        return r.written ? r.written->version : 0;
    }
    std::string load(Device& d) {
        std::optional<CloudLoadResult> r;
        d.cloud.LoadDataAsync("SaveData", [&](CloudLoadResult x) { r = x; });
        pumpUntil([&] { return r.has_value(); });
        // Keeps a failed or unanswered load apart from a successful one with empty bytes, which
        // returns "".
        if (!r || !r->bytes) return "<none>";
        return std::string(r->bytes->begin(), r->bytes->end());
    }

    test::TempDir dir_{"askew-cloud-test"};
    std::unique_ptr<test::ServiceProcess> service_;
    std::string token_;
    // Must stand before curl_, whose initializer uses it.
    std::shared_ptr<MainThreadQueue> queue_ = std::make_shared<MainThreadQueue>();
    CurlTransport curl_{queue_};
};

TEST_F(AskewCloudTest, SavesBuildOnTheVersionTheyKnowAndACopyNotMergedYetIsHandedBack) {
    auto a = device(token_);
    auto b = device(token_);
    EXPECT_EQ(load(*b), "");  // nothing stored yet: empty bytes
    a->played = std::chrono::minutes(5);
    const int64_t v1 = written(*a, R"({"from":"A"})", 0);
    EXPECT_EQ(v1, 1);
    EXPECT_EQ(load(*b), R"({"from":"A"})");

    // A device's saves one after the other build on each other: no conflict, nothing kept.
    const int64_t v3 = written(*a, R"({"from":"A3"})", written(*a, R"({"from":"A2"})", v1));
    // The inner call runs first: A2 on base 1 gives version 2, then A3 on base 2 gives version 3.
    EXPECT_EQ(v3, 3);

    // B knows version 1 only: its save writes nothing and is handed A3 to merge first.
    b->played = std::chrono::minutes(20);
    // B has played 20 minutes against A's 5, yet the longest-playtime strategy does not let it
    // overwrite: the outdated base alone makes the save come back unwritten.
    const CloudSaveResult stale = save(*b, R"({"from":"B"})", CloudVersion{"", v1});
    ASSERT_TRUE(stale.success);
    ASSERT_TRUE(stale.newer);
    EXPECT_FALSE(stale.written);
    EXPECT_EQ(std::string(stale.newer->bytes.begin(), stale.newer->bytes.end()), R"({"from":"A3"})");
    EXPECT_EQ(stale.newer->at.version, v3);
    EXPECT_EQ(load(*a), R"({"from":"A3"})");
    // Once the merged text names version 3 as its base, it is written as version 4.
    EXPECT_EQ(written(*b, R"({"from":"A3+B"})", v3), 4);
    EXPECT_EQ(load(*a), R"({"from":"A3+B"})");
    const test::Answer none = test::post(service_->port(), "/platform/saves/kept", R"({"name":"SaveData"})", token_);
    EXPECT_EQ(none.body["kept"].size(), 0u) << "no copy was ever in conflict";

    // Two devices committing on the same version at once: the platform keeps one and sets
    // the other aside.
    const json race{{"name", "SaveData"}, {"baseVersion", 3}, {"data", "eyJmcm9tIjoiQTMifQ"},
                    {"playedTimeMillis", 60000}, {"modifiedTime", 1}};
    // Posted directly to the platform, because the facade would be handed the newer copy instead.
    // The base is 3 while version 4 is current, and the 60000 ms played are one minute against the
    // 20 B had, so version 4 stays and this copy is set aside.
    const test::Answer c = test::post(service_->port(), "/platform/saves/commit", race.dump(), token_);
    EXPECT_EQ(c.body["outcome"], "lost_conflict");
    EXPECT_EQ(load(*b), R"({"from":"A3+B"})");
    const test::Answer kept = test::post(service_->port(), "/platform/saves/kept", R"({"name":"SaveData"})", token_);
    EXPECT_EQ(kept.body["kept"].size(), 1u);

    std::optional<std::vector<std::string>> names;
    a->cloud.GetGameDataFilenames([&](std::vector<std::string> n) { names = n; });
    pumpUntil([&] { return names.has_value(); });
    EXPECT_EQ(names.value_or(std::vector<std::string>{}), std::vector<std::string>{"SaveData"});
    std::optional<bool> deleted;
    a->cloud.DeleteGameDataAsync("SaveData", [&](bool ok) { deleted = ok; });
    pumpUntil([&] { return deleted.has_value(); });
    EXPECT_TRUE(deleted.value_or(false));
    // After the deletion the other device reads empty bytes, just as before the first save, and
    // not a failure.
    EXPECT_EQ(load(*b), "");
}

TEST_F(AskewCloudTest, WithoutASignInOrAServerTheOperationsFailWithTheirMessages) {
    auto nobody = device("");
    const CloudSaveResult r = save(*nobody, "{}");
    ASSERT_TRUE(r.failure);
    EXPECT_EQ(*r.failure, "Failed to save data to Askew Online. Error: Save data error: not signed "
                          "in to Askew Online; the cloud copy waits for the next sign-in");
    EXPECT_EQ(load(*nobody), "<none>");

    // Replaces the last three characters, so the token keeps its length but is refused as
    // Unauthorized.
    auto forged = device(token_.substr(0, token_.size() - 3) + "AAA");
    const CloudSaveResult f = save(*forged, "{}");
    ASSERT_TRUE(f.failure);
    EXPECT_NE(f.failure->find("Could not open save file. Error: Unauthorized"), std::string::npos) << *f.failure;

    auto a = device(token_);
    // Stopped only after the device was built, so its endpoint points at an address that no longer
    // answers.
    service_->stop();
    const CloudSaveResult down = save(*a, "{}");
    ASSERT_TRUE(down.failure);
    EXPECT_NE(down.failure->find("Could not open save file."), std::string::npos);
    // A failed save has to end the operation as well, or the facade would go on reporting itself
    // as busy.
    EXPECT_FALSE(a->cloud.IsBusy());
}

}  // namespace
}  // namespace askew
