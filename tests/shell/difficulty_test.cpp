// The difficulty control: its scale, the knob's drag and clamping, the labels of freeplay
// and versus, the stored versus balance and the reset control.

#include "shell/difficulty_slider.h"
#include "tests/shell/shell_fixture.h"

namespace askew::testing {
namespace {

class DifficultyTest : public ShellFixture {
  protected:
    GameObject& knob() { return difficulty().slider->gameObject(); }
    // World x of the bar's middle. The knob travels from `half()` left of it to `half()` right of
    // it.
    float barX() { return difficulty().slider->bar->transform().position().x; }
    float half() { return difficulty().slider->barWidthHalf; }
    // Drags the knob to world x in a few steps.
    void dragKnobTo(float worldX) {
        // The finger lands on the knob, passes the halfway point and ends 0.3 higher than it
        // began, so a knob that followed the finger upwards would be noticed. `worldX` may lie
        // beyond the bar, which is how the tests try the clamping.
        Vec2 p = knob().transform().position();
        h().touchDown(p);
        h().touchMove({(p.x + worldX) / 2, p.y});
        h().touchMove({worldX, p.y + 0.3f});
        h().touchUp({worldX, p.y + 0.3f});
    }
    std::string label() { return difficulty().buttonText->text; }
    static std::string versusLabel(int32_t v, const std::string& t) {
        // The coloured part comes from the board's own `getRankColor`, so the tests pin the
        // wording and the value, not the colours.
        return "• reset board (" + cgChessBoardScript::getRankColor(v, t) + ")";
    }
    static std::string rankLabel(int32_t v) {
        return "• reset board (rank " + cgChessBoardScript::getRankColor(v, "") + ")";
    }
};

TEST(RoundHalfToEven, HalvesGoToTheEvenNeighbour) {
    struct Case {
        double in;
        int32_t out;
    };
    // Only exact halves go to the even side: 8.5 gives 8 and 9.5 gives 10, where rounding halves
    // up would give 9 and 10. 2.4999 and 2.5001 lie just beside a half and go to the nearer
    // number.
    for (Case c :
         {Case{8.5, 8}, Case{9.5, 10}, Case{13.5, 14}, Case{4.5, 4}, Case{0.5, 0}, Case{-0.5, 0},
          Case{-1.5, -2}, Case{2.4999, 2}, Case{2.5001, 3}, Case{17, 17}, Case{-7.2, -7}}) {
        EXPECT_EQ(roundHalfToEven(c.in), c.out) << c.in;
    }
}

TEST_F(DifficultyTest, VersusBalanceTextsAndTheirPersistence) {
    startMode("versus");
    EXPECT_EQ(difficulty().curDifficulty(), 50) << "default balance";
    EXPECT_EQ(difficulty().maxDifficulty, 100);
    EXPECT_EQ(label(), versusLabel(50, "even"));
    struct Case {
        int32_t value;
        const char* text;
    };
    // The text gives the distance from 50: 57 is 7 towards black, 43 is 7 towards white. The list
    // ends on 57 so that the restart below has to find something other than the default.
    for (Case c :
         {Case{57, "black +7"}, Case{43, "white +7"}, Case{50, "even"}, Case{57, "black +7"}}) {
        difficulty().setDifficultyInt(c.value);
        EXPECT_EQ(difficulty().curDifficulty(), c.value);
        EXPECT_EQ(label(), versusLabel(c.value, c.text));
        EXPECT_EQ(save->GetInt("versusSpread", -1), c.value);
    }
    // A restart reads the balance back from the file.
    build();
    startMode("versus");
    EXPECT_EQ(difficulty().curDifficulty(), 57);
    EXPECT_EQ(label(), versusLabel(57, "black +7"));
    EXPECT_NEAR(difficulty().getCurrentDifficulty(), 0.57f, 1e-6f);
    // At 57 of 100 the knob stands 0.57 of the way along the bar, which is 0.14 of a half width
    // right of the middle.
    EXPECT_NEAR(knob().transform().position().x, barX() - half() + 2 * half() * 0.57f, 1e-4f);
}

TEST_F(DifficultyTest, FreeplayStopsAtTheBestRankReached) {
    struct Case {
        int32_t stored;  // -1: nothing stored
        int32_t top;
    };
    // The order matters, since both cases share one save: the top of 17 for a player with nothing
    // stored has to be seen before 40 is written.
    for (Case c : {Case{-1, 17}, Case{40, 40}}) {
        SCOPED_TRACE(c.top);
        if (c.stored >= 0) save->SetInt("highscoreSpread", c.stored);
        startMode("freeplay");
        EXPECT_EQ(difficulty().minDifficulty, 0);
        EXPECT_EQ(difficulty().maxDifficulty, c.top);
        dragKnobTo(barX() + 5);
        EXPECT_EQ(difficulty().curDifficulty(), c.top);
        EXPECT_EQ(label(), rankLabel(c.top));
        difficulty().setDifficultyInt(c.top + 10);
        EXPECT_EQ(difficulty().curDifficulty(), c.top);
    }
    // A balance carried over from versus is brought down to the top as well.
    startMode("versus");
    // 90 fits the versus scale of 0 to 100 but not freeplay, whose top is still the 40 stored by
    // the last case above.
    difficulty().setDifficultyInt(90);
    startMode("freeplay");
    EXPECT_EQ(difficulty().curDifficulty(), 40);
    EXPECT_EQ(label(), rankLabel(40));
}

TEST_F(DifficultyTest, DraggingPastEitherEndClamps) {
    for (const char* mode : {"freeplay", "versus"}) {
        SCOPED_TRACE(mode);
        startMode(mode);
        const int32_t top = difficulty().maxDifficulty;
        // Other requests may be open already, so the drag is measured against this count and not
        // against zero.
        const int openRequests = rate.open;
        // With a bar of no width both ends would fall on the middle, and the position checks would
        // prove nothing.
        ASSERT_GT(half(), 0.f);
        dragKnobTo(barX() - 10);
        EXPECT_EQ(difficulty().curDifficulty(), 0);
        EXPECT_NEAR(knob().transform().position().x, barX() - half(), 1e-5f);
        EXPECT_EQ(rate.open, openRequests) << "the drag's high request is released";
        dragKnobTo(barX() + 10);
        EXPECT_EQ(difficulty().curDifficulty(), top);
        EXPECT_NEAR(knob().transform().position().x, barX() + half(), 1e-5f);
        // The knob keeps its height whatever the finger does.
        EXPECT_NEAR(knob().transform().localPosition.y, -0.42f, 1e-5f);
        dragKnobTo(barX());
        // The middle of the bar is half the top: 8.5 becomes 8 in freeplay with its top of 17, and
        // versus gives 50.
        EXPECT_EQ(difficulty().curDifficulty(), roundHalfToEven(top / 2.0));
    }
}

TEST_F(DifficultyTest, FractionsRoundToTheNearestValueHalvesToEven) {
    // A top of 18 turns quarters into exact halves: 0.25 gives 4.5 and so 4, 0.75 gives 13.5 and
    // so 14.
    save->SetInt("highscoreSpread", 18);
    startMode("freeplay");
    struct Case {
        float fraction;
        int32_t value;
    };
    for (Case c : {Case{0.25f, 4}, Case{0.75f, 14}, Case{0.5f, 9}, Case{0.f, 0}, Case{1.f, 18}}) {
        difficulty().setDifficulty(c.fraction);
        EXPECT_EQ(difficulty().curDifficulty(), c.value) << c.fraction;
        EXPECT_EQ(label(), rankLabel(c.value));
    }
    difficulty().setDifficultyInt(6);
    // The fraction is worked out from the whole value in force, 6 of 18, and not kept from the
    // last fraction set.
    EXPECT_NEAR(difficulty().getCurrentDifficulty(), 6.f / 18.f, 1e-6f);
}

TEST_F(DifficultyTest, AnEditedVersusBalanceStaysOnTheScale) {
    // Far above the scale, as a save changed by hand could hold; it is cut to 100, which reads as
    // 50 towards black.
    save->SetInt("versusSpread", 900);
    startMode("versus");
    EXPECT_EQ(difficulty().curDifficulty(), 100);
    EXPECT_EQ(label(), versusLabel(100, "black +50"));
}

TEST_F(DifficultyTest, TheLabelledControlStartsABoardAtTheChosenValue) {
    save->SetInt("highscoreSpread", 30);
    startMode("freeplay");
    difficulty().setDifficultyInt(9);
    GameObject* reset = h().scene().find("resetBoard");
    ASSERT_NE(reset, nullptr);
    // A score other than zero, so that the return to 0 shows that the tap really started a new
    // board.
    board().moveScore = 3;
    ASSERT_TRUE(h().tapObject(*reset));
    EXPECT_EQ(board().moveScore, 0);
    EXPECT_EQ(board()._abstractBoard.targetForGeneration, 9);
    EXPECT_EQ(difficulty().curDifficulty(), 9) << "a tap on the label leaves the knob alone";
}

}  // namespace
}  // namespace askew::testing
