// A still screen costs nothing: over seconds of frames with no input the loop neither draws
// nor stays awake, on the main menu, the options page, the first-launch quiz and the board.

#include "platform/frame_gate.h"
#include "shell/game_session.h"
#include "tests/board/board_fixture.h"

namespace askew::testing {
namespace {

struct IdleCost {
    int drawn = 0;  // frames whose picture differed from the one before
    int awake = 0;  // frames after which the loop would not have slept
};

class IdleFramesTest : public BoardFixture {
  protected:
    void SetUp() override { dataDir = freshDir("idle"); }

    std::unique_ptr<GameSession> session(HeadlessHarness& hh, const std::string& mode,
                                         bool splash) {
        GameSessionOptions o;
        o.assetsDir = hh.assetsDir();
        o.dataDir = dataDir;
        o.mode = mode;
        o.splash = splash;
        o.clock = &clock;
        return std::make_unique<GameSession>(hh.scene(), std::move(o));
    }

    // Frames of 1/60 s for `seconds`, as the desktop loop would run them with no input.
    static IdleCost idleFor(HeadlessHarness& hh, FrameGate& gate, float seconds) {
        IdleCost cost;
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            hh.step(1.f / 60);
            const bool drew = gate.shouldDraw(hh.scene(), false);
            if (drew) ++cost.drawn;
            if (drew || FrameGate::idleSeconds(hh.scene()) == 0) ++cost.awake;
        }
        return cost;
    }
    // A profile past the first-launch quiz and the modes' introductions.
    void quizDone() {
        SaveDataOptions so;
        so.localSavePath = SaveData::localSavePathIn(dataDir);
        SaveData s(std::move(so));
        s.SetBool("firstLaunch", true);
        for (const char* seen : {"seenRankedTutorialBefore", "seenDailyTutorialBefore",
                                 "seenWeeklyTutorialBefore", "seenFreeplayTutorialBefore"})
            s.SetInt(seen, 1);
        s.SaveAsync();
    }
    static void tapNamed(HeadlessHarness& hh, const std::string& name) {
        GameObject* o = hh.scene().find(name);
        ASSERT_NE(o, nullptr) << name;
        ASSERT_TRUE(hh.tapObject(*o)) << name;
    }
};

TEST_F(IdleFramesTest, StillScreensNeitherDrawNorStayAwake) {
    struct Case {
        const char* name;
        bool quiz;
        const char* mode;
        const char* tap;
    };
    const Case cases[] = {
        {"main menu", false, "", nullptr},
        {"options page", false, "", "optionsMenuButton"},
        {"first-launch quiz", true, "", nullptr},
        {"ranked board", false, "ranked", nullptr},
        {"daily board", false, "daily", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
        if (!c.quiz) quizDone();
        HeadlessHarness hh;
        auto s = session(hh, c.mode, false);
        FrameGate gate;
        idleFor(hh, gate, 6.f);  // whatever comes in on its own has come in
        if (c.tap) {
            tapNamed(hh, c.tap);
            idleFor(hh, gate, 3.f);
        }
        const IdleCost cost = idleFor(hh, gate, 10.f);
        EXPECT_EQ(cost.drawn, 0);
        EXPECT_EQ(cost.awake, 0);
    }
}

// The "?" beside the name of a fresh profile's first ranked board bobs, then rests: the loop
// is awake only while it moves, not all along at the high rate.
TEST_F(IdleFramesTest, TheBobbingMarkerLetsTheLoopRestBetweenBobs) {
    HeadlessHarness hh;
    auto s = session(hh, "ranked", false);
    FrameGate gate;
    idleFor(hh, gate, 6.f);
    GameObject* marker = hh.scene().find("tutorialIndicator");
    ASSERT_NE(marker, nullptr);
    ASSERT_TRUE(marker->findInChildren("picture")->activeInHierarchy());
    const IdleCost cost = idleFor(hh, gate, 12.f);
    // Two seconds of bob in every six.
    EXPECT_LT(cost.awake, 12 * 60 * 2 / 5);
    EXPECT_LT(cost.drawn, 12 * 60 * 2 / 5);
    EXPECT_GT(cost.drawn, 0) << "it does move";
}

}  // namespace
}  // namespace askew::testing
