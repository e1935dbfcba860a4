// The game session's ways out: Ctrl+Q and a stop asked from outside save the unfinished
// board and quit; a pause saves it and play goes on.

#include <atomic>

#include "persistence/settings_store.h"
#include "services/kettle_helper.h"
#include "ui/color_palette.h"
#include "ui/zbutton.h"
#include "shell/game_session.h"
#include "tests/board/board_fixture.h"

namespace askew::testing {
namespace {

class SessionTest : public BoardFixture {
  protected:
    void SetUp() override { dataDir = freshDir("session"); }

    std::unique_ptr<GameSession> session(HeadlessHarness& hh, const std::string& mode) {
        GameSessionOptions o;
        o.assetsDir = hh.assetsDir();
        o.dataDir = dataDir;
        o.mode = mode;
        o.clock = &clock;
        o.quitApp = [this] { ++quits; };
        o.stopRequested = &stop;
        auto s = std::make_unique<GameSession>(hh.scene(), std::move(o));
        for (int i = 0; i < 3; ++i) hh.step();  // the save loads, then the mode starts
        return s;
    }
    // What the data folder's save file holds under `key`, read as the next launch would.
    std::string stored(const std::string& key) {
        SaveDataOptions so;
        so.localSavePath = SaveData::localSavePathIn(dataDir);
        SaveData fresh(std::move(so));
        fresh.LoadAsync();
        return fresh.HasKey(key) ? fresh.GetString(key, "") : "";
    }

    std::atomic<bool> stop{false};
    int quits = 0;
};

TEST_F(SessionTest, QuitShortcutAndStopRequestsSaveThenQuit) {
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way == 0 ? "ctrl+q" : way == 1 ? "stop request" : "ctrl+q between two frames");
        // A fresh start: neither the save nor its cloud copy (a file beside it offline).
        std::filesystem::remove(SaveData::localSavePathIn(dataDir));
        std::filesystem::remove(dataDir / "SaveData.dat");
        HeadlessHarness hh;
        auto s = session(hh, "ranked");
        ASSERT_NE(s->game().board, nullptr);
        ASSERT_EQ(stored("ranked"), "");
        quits = 0;
        if (way == 0) {
            hh.scene().input().keyPress(KeyCtrl);
            hh.pressKey('q');
        } else if (way == 2) {
            hh.pressShortcut('q');
        } else {
            stop = true;
            hh.step();
            stop = false;
        }
        EXPECT_EQ(quits, 1);
        EXPECT_EQ(stored("ranked"), s->game().board->boardRecordText(true));
    }
}

// Progress an older version kept in the obscured store moves into the save on its first read.
TEST_F(SessionTest, ProgressLeftInTheObscuredStoreMovesIntoTheSave) {
    MemorySettingsStore obscured;
    obscured.setInt("playerRank", 42);
    obscured.setString("LHGroupdaily", "the high-score lists stay");
    HeadlessHarness hh;
    GameSessionOptions o;
    o.assetsDir = hh.assetsDir();
    o.dataDir = dataDir;
    o.mode = "ranked";
    o.clock = &clock;
    o.obscured = &obscured;
    GameSession s(hh.scene(), std::move(o));
    for (int i = 0; i < 3; ++i) hh.step();
    ASSERT_NE(s.game().board, nullptr);
    EXPECT_EQ(s.game().board->infoText->text,
              "rank: " + cgChessBoardScript::getRankColor(42, "") + "\n");
    EXPECT_FALSE(obscured.hasKey("playerRank"));
    EXPECT_TRUE(obscured.hasKey("LHGroupdaily"));
    s.saveOnQuit();
    SaveDataOptions so;
    so.localSavePath = SaveData::localSavePathIn(dataDir);
    SaveData fresh(std::move(so));
    fresh.LoadAsync();
    EXPECT_EQ(fresh.GetInt("playerRank", 0), 42);
}

TEST_F(SessionTest, PauseSavesAndPlayGoesOn) {
    HeadlessHarness hh;
    auto s = session(hh, "weekly");
    cgChessBoardScript& b = *s->game().board;
    MoveList moves = b._abstractBoard.findStrictLegalMoves(true);
    ASSERT_FALSE(moves.empty());
    b.engine().cancel();
    cgBoard next = b._abstractBoard;
    cgMove m = moves[0];
    next.move(m);
    b._setBoardTo(next);
    KettleHelper::notifyPaused();  // as the window does when it loses focus
    hh.step();
    EXPECT_EQ(stored("weekly"), b.boardRecordText(true));
    EXPECT_EQ(quits, 0);
    // Later progress is saved again on the next pause.
    b.moveScore = 12;
    KettleHelper::notifyUnpaused();
    KettleHelper::notifyPaused();
    hh.step();
    EXPECT_EQ(stored("weekly"), b.boardRecordText(true));
    KettleHelper::notifyUnpaused();
    hh.step();
}

TEST_F(SessionTest, ThePaletteButtonRecoloursTheLiveBoardAndTheChoiceSurvivesARestart) {
    const std::vector<ColorPalette::Palette> all =
        ColorPalette::loadPalettes(HeadlessHarness().assetsDir() / "palettes.png");
    ASSERT_GE(all.size(), 3u);
    {
        HeadlessHarness hh;
        auto s = session(hh, "ranked");
        ColorPalette* palette = s->game().palette;
        ASSERT_NE(palette, nullptr);
        EXPECT_EQ(palette->curPalette, 1);
        cgSquareScript* a8 = hh.scene().find("a8")->get<cgSquareScript>();
        cgSquareScript* e2 = hh.scene().find("e2")->get<cgSquareScript>();
        e2->changeColor(e2->recentMoveColor);  // a mark that must survive the change

        ZButton* button = hh.scene().find("paletteButton")->get<ZButton>();
        ASSERT_NE(button, nullptr);
        for (auto& action : button->ButtonAction) action();
        ASSERT_EQ(palette->curPalette, 2);
        const ColorPalette::Palette& p = all[2];
        EXPECT_EQ(a8->shownColor(), p.tileLight);
        EXPECT_EQ(a8->startColor, p.tileLight);
        EXPECT_EQ(e2->shownColor(), p.tileRecentMove);
        EXPECT_EQ(e2->legalMoveToColor, p.tileLegalMove);
        EXPECT_EQ(s->game().board->modeName->color, p.textColor.withAlpha(1));
        EXPECT_EQ(s->game().camera->background, p.cameraBg);
    }
    HeadlessHarness again;
    auto s = session(again, "ranked");
    EXPECT_EQ(s->game().palette->curPalette, 2);
    EXPECT_EQ(s->game().camera->background, all[2].cameraBg);
}

}  // namespace
}  // namespace askew::testing
