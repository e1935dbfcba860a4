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

class AskewCloudTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::provisionGame(dir_.path());
        service_ = std::make_unique<test::ServiceProcess>(
            dir_.path(), std::vector<std::string>{"--password-cost", "min", "--rate-limit", "0"});
        const test::Answer a = test::post(service_->port(), "/platform/accounts",
                                          R"({"displayName":"Ann","password":"long enough"})");
        ASSERT_EQ(a.status, 200);
        token_ = a.body["accessToken"];
    }

    // One device: its own save store's played time and cloud facade.
    struct Device {
        PlayTime played{0};
        std::string token;
        KettleCloud cloud;
    };
    std::unique_ptr<Device> device(const std::string& token) {
        auto d = std::make_unique<Device>();
        d->token = token;
        Device* raw = d.get();
        d->cloud.Initialize(KettleCloudAskewImplementation::Builder([raw] { return SaveMetadata{raw->played}; })
                                .WithAutoResolution(ConflictResolutionStrategy::UseLongestPlaytime)
                                .Build(curl_, AskewOnlineEndpoint{service_->address(), [raw] { return raw->token; }}));
        return d;
    }
    void pumpUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 5000 && !done(); ++i)
            if (queue_->drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    CloudSaveResult save(Device& d, const std::string& text) {
        std::optional<CloudSaveResult> r;
        d.cloud.SaveDataAsync("SaveData", Bytes(text.begin(), text.end()), [&](CloudSaveResult x) { r = x; });
        pumpUntil([&] { return r.has_value(); });
        return r.value_or(CloudSaveResult{false, "no answer"});
    }
    std::string load(Device& d) {
        std::optional<CloudLoadResult> r;
        d.cloud.LoadDataAsync("SaveData", [&](CloudLoadResult x) { r = x; });
        pumpUntil([&] { return r.has_value(); });
        if (!r || !r->bytes) return "<none>";
        return std::string(r->bytes->begin(), r->bytes->end());
    }

    test::TempDir dir_{"askew-cloud-test"};
    std::unique_ptr<test::ServiceProcess> service_;
    std::string token_;
    std::shared_ptr<MainThreadQueue> queue_ = std::make_shared<MainThreadQueue>();
    CurlTransport curl_{queue_};
};

TEST_F(AskewCloudTest, ProgressMovesBetweenDevicesAndTheLongerPlayedWinsAConflict) {
    auto a = device(token_);
    auto b = device(token_);
    EXPECT_EQ(load(*b), "");  // nothing stored yet: empty bytes
    a->played = std::chrono::minutes(5);
    ASSERT_TRUE(save(*a, R"({"from":"A"})").success);
    EXPECT_EQ(load(*b), R"({"from":"A"})");

    // Saves one after the other build on each other.
    a->played = std::chrono::minutes(7);
    ASSERT_TRUE(save(*a, R"({"from":"A2"})").success);
    a->played = std::chrono::minutes(8);
    ASSERT_TRUE(save(*a, R"({"from":"A3"})").success);
    EXPECT_EQ(load(*b), R"({"from":"A3"})");

    // B read A3 but has not written since it started, so its first save meets A3 as a
    // conflict: played longer, B4 stays and A3 is set aside. A's next save, played less,
    // loses to B4, is kept aside too, and A is handed B4.
    b->played = std::chrono::minutes(20);
    ASSERT_TRUE(save(*b, R"({"from":"B4"})").success);
    a->played = std::chrono::minutes(9);
    const CloudSaveResult lost = save(*a, R"({"from":"A4"})");
    ASSERT_TRUE(lost.success);
    ASSERT_TRUE(lost.longerPlayedCopy);
    EXPECT_EQ(std::string(lost.longerPlayedCopy->begin(), lost.longerPlayedCopy->end()), R"({"from":"B4"})");
    EXPECT_EQ(load(*b), R"({"from":"B4"})");

    // A commit whose base moved (another device committed in between) and that was played
    // less loses, and is kept aside.
    const json stale{{"name", "SaveData"}, {"baseVersion", 1}, {"data", "eyJmcm9tIjoiQTMifQ"},
                     {"playedTimeMillis", 60000}, {"modifiedTime", 1}};
    const test::Answer c = test::post(service_->port(), "/platform/saves/commit", stale.dump(), token_);
    EXPECT_EQ(c.body["outcome"], "lost_conflict");
    EXPECT_EQ(load(*b), R"({"from":"B4"})");
    const test::Answer kept = test::post(service_->port(), "/platform/saves/kept", R"({"name":"SaveData"})", token_);
    std::vector<int64_t> keptPlayed;
    for (const json& k : kept.body["kept"]) keptPlayed.push_back(k["playedTimeMillis"].get<int64_t>());
    std::sort(keptPlayed.begin(), keptPlayed.end());
    // A3, A4 and the stale commit: nothing is lost.
    EXPECT_EQ(keptPlayed, (std::vector<int64_t>{60000, 8 * 60000, 9 * 60000}));

    std::optional<std::vector<std::string>> names;
    a->cloud.GetGameDataFilenames([&](std::vector<std::string> n) { names = n; });
    pumpUntil([&] { return names.has_value(); });
    EXPECT_EQ(names.value_or(std::vector<std::string>{}), std::vector<std::string>{"SaveData"});
    std::optional<bool> deleted;
    a->cloud.DeleteGameDataAsync("SaveData", [&](bool ok) { deleted = ok; });
    pumpUntil([&] { return deleted.has_value(); });
    EXPECT_TRUE(deleted.value_or(false));
    EXPECT_EQ(load(*b), "");
}

TEST_F(AskewCloudTest, WithoutASignInOrAServerTheOperationsFailWithTheirMessages) {
    auto nobody = device("");
    const CloudSaveResult r = save(*nobody, "{}");
    ASSERT_TRUE(r.failure);
    EXPECT_EQ(*r.failure, "Failed to save data to Askew Online. Error: Save data error: not signed "
                          "in to Askew Online; the cloud copy waits for the next sign-in");
    EXPECT_EQ(load(*nobody), "<none>");

    auto forged = device(token_.substr(0, token_.size() - 3) + "AAA");
    const CloudSaveResult f = save(*forged, "{}");
    ASSERT_TRUE(f.failure);
    EXPECT_NE(f.failure->find("Could not open save file. Error: Unauthorized"), std::string::npos) << *f.failure;

    auto a = device(token_);
    service_->stop();
    const CloudSaveResult down = save(*a, "{}");
    ASSERT_TRUE(down.failure);
    EXPECT_NE(down.failure->find("Could not open save file."), std::string::npos);
    EXPECT_FALSE(a->cloud.IsBusy());
}

}  // namespace
}  // namespace askew
