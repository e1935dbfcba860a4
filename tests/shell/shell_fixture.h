#pragma once
// The game scene in the headless harness, with a frame-rate governor that counts what is
// asked of it and a quit hook that records being called.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "persistence/save_data.h"
#include "platform/headless/headless.h"
#include "progression/clock.h"
#include "shell/game_scene.h"

namespace askew::testing {

class CountingFrameRate : public FrameRate {
  public:
    int open = 0;
    int highs = 0;
    void requestHigh() override {
        ++open;
        ++highs;
    }
    void requestLow() override { --open; }
};

class ShellFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps runs of several builds at once apart.
        dataDir = std::filesystem::temp_directory_path() /
                  ("askew-shell-" + std::to_string(::getpid()) + "-" + info->test_suite_name() +
                   "-" + info->name());
        std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
        build();
    }

    void TearDown() override {
        scene.reset();
        harness.reset();
        save.reset();
        std::filesystem::remove_all(dataDir);
    }

    // A new harness, save store (from the data folder's file) and scene: a restart.
    void build() {
        scene.reset();
        harness.reset();
        save.reset();
        SaveDataOptions so;
        so.localSavePath = SaveData::localSavePathIn(dataDir);
        save = std::make_unique<SaveData>(std::move(so));
        save->LoadAsync();
        harness = std::make_unique<HeadlessHarness>();
        rate = CountingFrameRate{};
        quits = 0;
        GameSceneOptions o;
        o.save = save.get();
        o.clock = &clock;
        o.palette = BoardPalette::load(harness->assetsDir() / "palettes.png", 1);
        o.services.frameRate = &rate;
        o.quitApp = [this] { ++quits; };
        scene = std::make_unique<GameScene>(buildGameScene(harness->scene(), o));
        h().step();
    }

    HeadlessHarness& h() { return *harness; }
    cgChessBoardScript& board() { return *scene->board; }
    ButtonSlider& strip() { return *scene->strip; }
    DifficultySlider& difficulty() { return *scene->difficulty; }

    void startMode(const std::string& mode) {
        scene->starter->request(mode);
        h().step();
    }

    Vec2 at(const std::string& name) { return *h().positionOf(name); }

    bool played(const std::string& path) const {
        for (const auto& p : harness->audio().plays())
            if (p.path == path) return true;
        return false;
    }

    FixedClock clock{LocalDateTime{2026, 12, 22, 12, 0, 0, 0}};
    CountingFrameRate rate;
    int quits = 0;
    std::filesystem::path dataDir;
    std::unique_ptr<SaveData> save;
    std::unique_ptr<HeadlessHarness> harness;
    std::unique_ptr<GameScene> scene;
};

}  // namespace askew::testing
