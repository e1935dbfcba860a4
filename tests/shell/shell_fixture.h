#pragma once
// The board fixture's game scene, with a frame-rate governor that counts what is asked of it
// and a quit hook that records being called.

#include <fstream>
#include <sstream>
#include <string>

#include "shell/game_scene.h"
#include "tests/board/board_fixture.h"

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

class ShellFixture : public BoardFixture {
  protected:
    void configure(GameSceneOptions& o) override {
        rate = CountingFrameRate{};
        quits = 0;
        o.services.frameRate = &rate;
        o.quitApp = [this] { ++quits; };
    }

    ButtonSlider& strip() { return *scene->strip; }
    // The data folder's save file as written so far.
    std::string savedFile() {
        std::ifstream in(SaveData::localSavePathIn(dataDir));
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    DifficultySlider& difficulty() { return *scene->difficulty; }

    CountingFrameRate rate;
    int quits = 0;
};

// The scene's own tutorials and achievements instead of the recording stand-ins.
class OwnServicesFixture : public ShellFixture {
  protected:
    void configure(GameSceneOptions& o) override {
        ShellFixture::configure(o);
        o.services.tutorial = nullptr;
        o.services.achievements = nullptr;
    }
};

}  // namespace askew::testing
