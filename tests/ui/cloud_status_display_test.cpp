// The cloud badge: it shows, names and turns while an operation of the cloud facade runs and
// goes when it finishes; a second badge gives way to the first.

#include "ui/kettle_cloud_status_display.h"

#include <gtest/gtest.h>

#include "platform/headless/headless.h"

namespace askew {
namespace {

// Keeps each operation's answer until the test gives it.
struct HeldCloud : KettleCloudImplementation {
    // Empty until an operation starts, and calling it then would throw. A later operation replaces
    // it, so one answer at a time can be held.
    std::function<void()> answer;
    std::string ServiceName() const override { return "Held"; }
    // Copies `done` into the stored answer and returns without calling it, which keeps the
    // operation in flight until the test calls answer().
    void SaveGameDataAsync(const std::string&, Bytes, std::function<void(CloudSaveResult)> done) override {
        answer = [done] { done({true, std::nullopt}); };
    }
    void LoadGameDataAsync(const std::string&, std::function<void(CloudLoadResult)> done) override {
        answer = [done] { done({Bytes{}, std::nullopt}); };
    }
    void DeleteGameDataAsync(const std::string&, std::function<void(CloudSaveResult)> done) override {
        answer = [done] { done({true, std::nullopt}); };
    }
    void FetchAllSaveNames(std::function<void(std::vector<std::string>)> done) override { done({}); }
};

struct Badge {
    KettleCloud cloud;  // outlives the scene, as the session's does
    HeadlessHarness h;
    HeldCloud* held = nullptr;
    KettleCloudStatusDisplay* display = nullptr;
    TextRenderer* label = nullptr;
    GameObject* icon = nullptr;
    Badge() {
        auto impl = std::make_unique<HeldCloud>();
        // Taken before the move, because the unique_ptr gives up the object when the cloud takes
        // it.
        held = impl.get();
        cloud.Initialize(std::move(impl));
        display = &make();
        // The frame runs after make() has wired the component's fields, so whatever the component
        // does in it finds them set.
        h.step();
    }
    // Overwrites label and icon on each call, so they belong to the newest badge, while display is
    // set by the constructor and stays with the first.
    KettleCloudStatusDisplay& make() {
        GameObject& root = h.scene().create("badge");
        icon = &h.scene().create("icon", &root);
        label = &addText(root, "", 0.2f, Color::white(), 1);
        auto& d = root.add<KettleCloudStatusDisplay>();
        d.cloud = &cloud;
        d.text = label;
        d.icon = icon;
        d.canvasGroup = {label, &addSprite(*icon, {0.2f, 0.2f}, Color::white(), 2)};
        return d;
    }
};

TEST(KettleCloudStatusDisplay, EachOperationShowsItsNameAndTurnsUntilItFinishes) {
    struct Case {
        const char* label;
        std::function<void(KettleCloud&)> start;
    };
    const Case cases[] = {
        {"SAVE", [](KettleCloud& c) { c.SaveDataAsync("SaveData", Bytes{1}, nullptr); }},
        {"LOAD", [](KettleCloud& c) { c.LoadDataAsync("SaveData", nullptr); }},
        {"DELETE", [](KettleCloud& c) { c.DeleteGameDataAsync("SaveData", nullptr); }},
    };
    for (const Case& c : cases) {
        Badge b;
        EXPECT_FALSE(b.display->active());
        EXPECT_EQ(b.label->color.a, 0);
        c.start(b.cloud);
        EXPECT_TRUE(b.display->active()) << c.label;
        EXPECT_EQ(b.label->text, c.label);
        // No frame has run since the start, so the alpha is exactly 1. After half a second of
        // blinking it may lie anywhere from half to full, hence the looser bound on the icon
        // below.
        EXPECT_EQ(b.label->color.a, 1);
        b.h.advance(0.5f);
        EXPECT_NE(b.icon->transform().localRotation, 0) << "it turns";
        EXPECT_GE(b.icon->get<SpriteRenderer>()->color.a, 0.5f);
        b.held->answer();
        EXPECT_FALSE(b.display->active());
        EXPECT_EQ(b.label->color.a, 0);
    }
}

TEST(KettleCloudStatusDisplay, BlinksBetweenHalfAndFull) {
    const float s = 2.f;
    // With a speed of 2 the three times put the sine at its middle, its trough (phase 3π/2) and
    // its crest (phase π/2). Middle and crest both give 1, so the crest does not push the alpha
    // past full.
    EXPECT_FLOAT_EQ(KettleCloudStatusDisplay::blinkAlpha(0, s), 1.f);  // the sine's middle
    EXPECT_FLOAT_EQ(KettleCloudStatusDisplay::blinkAlpha(3.14159265f * 0.75f, s), 0.5f);
    EXPECT_FLOAT_EQ(KettleCloudStatusDisplay::blinkAlpha(3.14159265f * 0.25f, s), 1.f);
}

TEST(KettleCloudStatusDisplay, ASecondBadgeGivesWayAndTheLastOneLetsGoOfTheEvents) {
    Badge b;
    b.make();
    b.h.step();
    EXPECT_EQ(KettleCloudStatusDisplay::_instance, b.display);
    // One subscriber after two badges were made: the second adds none of its own.
    EXPECT_EQ(b.cloud.GameDataSaveStart.subscriberCount(), 1u);
    // The frame after destroy() lets the removal take effect before the instance and the
    // subscriptions are checked.
    b.h.scene().destroy(b.display->gameObject());
    b.h.step();
    EXPECT_EQ(KettleCloudStatusDisplay::_instance, nullptr);
    EXPECT_EQ(b.cloud.GameDataSaveStart.subscriberCount(), 0u);
    EXPECT_EQ(b.cloud.GameDataLoadFinish.subscriberCount(), 0u);
}

}  // namespace
}  // namespace askew
