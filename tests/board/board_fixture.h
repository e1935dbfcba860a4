#pragma once
// The game scene in the headless harness, with touches on square names, positions drawn as
// text, and recording stand-ins for the neighbours of the board.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "persistence/save_data.h"
#include "platform/headless/headless.h"
#include "progression/clock.h"
#include "shell/challenge_bridge.h"
#include "shell/game_scene.h"

namespace askew::testing {

// Records achievements and the tutorials asked for (none is shown).
class RecordingHooks : public AchievementReporter, public TutorialHooks {
  public:
    std::vector<std::string> achievements;
    int tutorialSetups = 0;
    int surrenderTutorials = 0;
    void achieve(const std::string& id) override { achievements.push_back(id); }
    void setupTutorialIndicator() override { ++tutorialSetups; }
    void showSurrenderTutorial() override { ++surrenderTutorials; }
};

// Rows from rank 8 down: "KQRBNP" white, lower case black, '.' empty.
inline cgBoard boardFrom(const std::vector<const char*>& rows, bool whiteToMove = true) {
    std::array<int8_t, 64> codes{};
    int i = 0;
    for (const char* row : rows) {
        for (int x = 0; x < 8 && row[x]; ++x, ++i) {
            char c = row[x];
            int code = 0;
            switch (c | 0x20) {
                case 'p':
                    code = 1;
                    break;
                case 'r':
                    code = 2;
                    break;
                case 'n':
                    code = 3;
                    break;
                case 'b':
                    code = 4;
                    break;
                case 'q':
                    code = 5;
                    break;
                case 'k':
                    code = 6;
                    break;
                default:
                    code = 0;
            }
            if (c >= 'a' && c <= 'z') code = -code;
            codes[static_cast<std::size_t>(i)] = static_cast<int8_t>(code);
        }
    }
    cgBoard b(codes);
    b._whiteTurnToMove = whiteToMove;
    int n = 0;
    for (int8_t c : codes) n += c != 0;
    b.remainingPieces = static_cast<uint8_t>(n);
    return b;
}

inline int indexOf(const std::string& name) {
    return (8 - (name[1] - '0')) * 8 + (name[0] - 'a');
}

class BoardFixture : public ::testing::Test {
  protected:
    static std::filesystem::path freshDir(const std::string& tag) {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps runs of several builds at once apart.
        std::filesystem::path d = std::filesystem::temp_directory_path() /
                                  ("askew-board-" + tag + "-" + std::to_string(::getpid()) + "-" +
                                   info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(d);
        std::filesystem::create_directories(d);
        return d;
    }

    void SetUp() override {
        dataDir = freshDir("data");
        build();
    }

    void TearDown() override {
        scene.reset();
        harness.reset();
        save.reset();
        std::filesystem::remove_all(dataDir);
    }

    // A new harness, save store (from the data folder's file) and scene.
    void build() {
        scene.reset();
        harness.reset();
        save.reset();
        SaveDataOptions so;
        so.localSavePath = SaveData::localSavePathIn(dataDir);
        save = std::make_unique<SaveData>(std::move(so));
        save->LoadAsync();
        harness = std::make_unique<HeadlessHarness>(screen);
        GameSceneOptions o;
        o.save = save.get();
        o.clock = &clock;
        o.palette = ColorPalette::loadPalette(harness->assetsDir() / "palettes.png", 1);
        o.services.achievements = &hooks;
        o.services.tutorial = &hooks;
        o.services.highScores = highScores;
        o.services.leaderboards = leaderboards;
        configure(o);
        scene = std::make_unique<GameScene>(buildGameScene(harness->scene(), o));
        if (scene->challenges) scene->challenges->setHighscores(highscoreReader);
        h().step();
    }

    // Progress wiped and the scene built again: what follows starts as a first launch.
    void freshProfile() {
        std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
        build();
    }

    // Lets a fixture built on this one swap services before the scene is built.
    virtual void configure(GameSceneOptions& /*options*/) {}

    HeadlessHarness& h() { return *harness; }
    cgChessBoardScript& board() { return *scene->board; }

    void startMode(const std::string& mode) {
        scene->starter->request(mode);
        h().step();
    }

    // A position of our own instead of the drawn armies.
    void setPosition(const cgBoard& b) {
        board().engine().cancel();
        board()._setBoardTo(b);
        h().step();
    }

    Vec2 at(const std::string& square) { return *h().positionOf(square); }
    void tap(const std::string& square) { h().tap(at(square)); }
    void drag(const std::string& from, const std::string& to) {
        Vec2 a = at(from), b = at(to);
        h().touchDown(a);
        h().touchMove(a + (b - a) * 0.5f);
        h().touchMove(b);
        h().touchMove(b);
        h().touchUp(b);
    }
    cgChessPieceScript* pieceOn(const std::string& square) { return board()._getPieceOn(square); }
    int8_t codeOn(const std::string& square) {
        return board()._abstractBoard.squares()[static_cast<std::size_t>(indexOf(square))];
    }
    Color colorOf(const std::string& square) { return board()._getSquare(square)->shownColor(); }

    // Frames until the engine has answered (white to move again) or the cap is reached.
    bool waitForEngine(int maxFrames = 200000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (board().whiteTurnToMove ||
                (board().gameOverManager && board().gameOverManager->showing))
                return true;
            h().step();
            if (board().engine().searching())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

    bool played(const std::string& path) const {
        for (const auto& p : harness->audio().plays())
            if (p.path == path) return true;
        return false;
    }

    std::vector<std::string> panelLines() {
        std::vector<std::string> out;
        for (TimedObject* o : scene->gameOver->TOS->objects) {
            if (o->showThis && o->textComponent && o != scene->gameOver->button)
                out.push_back(o->textComponent->text);
        }
        return out;
    }

    FixedClock clock{LocalDateTime{2026, 12, 22, 12, 0, 0, 0}};
    Vec2 screen{540, 960};  // pixels of the next build()
    RecordingHooks hooks;
    // Local high-score lists for the scene; none: the board's stand-in.
    HighScoreHooks* highScores = nullptr;
    const HighscoreReader* highscoreReader = nullptr;
    LeaderboardScreens* leaderboards = nullptr;
    std::filesystem::path dataDir;
    std::unique_ptr<SaveData> save;
    std::unique_ptr<HeadlessHarness> harness;
    std::unique_ptr<GameScene> scene;
};

}  // namespace askew::testing
