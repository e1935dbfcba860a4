// The control strip: when it may slide, how hide and show move its buttons and colliders,
// and how long the engine's search is held while they move.

#include "tests/shell/shell_fixture.h"

namespace askew::testing {
namespace {

class StripTest : public ShellFixture {
  protected:
    // The third start after installation lets the strip slide.
    void startSliding(const std::string& mode = "ranked") {
        save->SetInt("numPlaysTotal", 2);
        startMode(mode);
        ASSERT_TRUE(strip().enableSliding);
    }
    GameObject& button(std::size_t i) { return *strip().slidableButtons.at(i).button; }
    float x(std::size_t i) { return button(i).transform().localPosition.x; }
    bool colliderOn(std::size_t i) { return strip().slidableButtons.at(i).collision->enabled(); }
    bool paused2() { return board().engine().paused2.load(); }
    // Touches an empty square, which retracts the strip.
    void touchBoard() { h().tap(at("e4")); }
};

TEST_F(StripTest, OnlyTheThirdModeStartAfterInstallationLetsItSlide) {
    const bool expected[] = {false, false, true, true};
    for (int start = 0; start < 4; ++start) {
        startMode("ranked");
        EXPECT_EQ(strip().enableSliding, expected[start]) << "start " << start;
        EXPECT_EQ(save->GetInt("numPlaysTotal", -1), start + 1);
    }
}

TEST_F(StripTest, WithoutSlidingHideAndShowChangeNothing) {
    startMode("ranked");
    ASSERT_FALSE(strip().enableSliding);
    const float x0 = x(0), x1 = x(1);
    const bool on0 = colliderOn(0);
    touchBoard();
    strip().hide();
    h().advance(1.5f);
    EXPECT_TRUE(strip().isVisible);
    EXPECT_FALSE(paused2());
    EXPECT_NEAR(x(0), x0, 1e-5f);
    EXPECT_NEAR(x(1), x1, 1e-5f);
    EXPECT_EQ(colliderOn(0), on0);
    EXPECT_TRUE(colliderOn(1));
    EXPECT_FALSE(strip().collider->enabled());

    // Hidden strips stay hidden when sliding is switched off, and show is ignored too.
    strip().setEnableSliding(true);
    strip().hide();
    h().advance(1.5f);
    strip().setEnableSliding(false);
    const float hiddenX = x(0);
    strip().show();
    h().advance(1.f);
    EXPECT_FALSE(strip().isVisible);
    EXPECT_NEAR(x(0), hiddenX, 1e-5f);
}

TEST_F(StripTest, HideThenShowRestoresEveryButtonAndHoldsTheSearchUntilTheLastMoveEnds) {
    startSliding();
    const int openRequests = rate.open;
    const float open0 = x(0), open1 = x(1);
    ASSERT_FALSE(strip().collider->enabled()) << "the row catches nothing while buttons are out";
    ASSERT_FALSE(colliderOn(0)) << "nothing to undo yet";
    ASSERT_TRUE(colliderOn(1));

    touchBoard();
    EXPECT_FALSE(strip().isVisible);
    EXPECT_TRUE(paused2());
    EXPECT_FALSE(colliderOn(0));
    EXPECT_FALSE(colliderOn(1));
    EXPECT_TRUE(strip().collider->enabled());
    EXPECT_EQ(rate.open, openRequests + 1);
    // Button 1 starts 0.2 s later and ends at 1.0 s.
    h().advance(0.9f);
    EXPECT_NEAR(x(0), open0 + strip().slidableButtons[0].closePos, 1e-5f);
    EXPECT_TRUE(paused2());
    h().advance(0.15f);
    EXPECT_FALSE(paused2());
    EXPECT_NEAR(x(1), open1 + strip().slidableButtons[1].closePos, 1e-5f);
    EXPECT_EQ(rate.open, openRequests);
    EXPECT_FALSE(colliderOn(0)) << "hidden buttons take no touches";

    // A second touch of the board does nothing more.
    touchBoard();
    EXPECT_FALSE(paused2());

    // A touch on the row brings them back with its sound.
    ASSERT_TRUE(h().tapObject(strip().gameObject()));
    EXPECT_TRUE(played("Sounds/clickclack"));
    EXPECT_TRUE(strip().isVisible);
    EXPECT_TRUE(paused2());
    EXPECT_FALSE(strip().collider->enabled());
    EXPECT_FALSE(colliderOn(0)) << "colliders return when the last move ends";
    // Button 1 starts after 0.1 s and ends at 0.5 s.
    h().advance(0.4f);
    EXPECT_TRUE(paused2());
    h().advance(0.15f);
    EXPECT_FALSE(paused2());
    EXPECT_NEAR(x(0), open0, 1e-5f);
    EXPECT_NEAR(x(1), open1, 1e-5f);
    EXPECT_FALSE(colliderOn(0)) << "undo had nothing to take back before and still has not";
    EXPECT_TRUE(colliderOn(1));
    EXPECT_EQ(rate.open, openRequests);

    // A move made while the strip is away gives undo something to take back.
    MoveList moves = board()._abstractBoard.findStrictLegalMoves(true);
    ASSERT_FALSE(moves.empty());
    h().tap(at(numToPlace(moves[0].from)));
    h().tap(at(numToPlace(moves[0].to)));
    board().engine().cancel();
    ASSERT_FALSE(strip().isVisible);
    h().advance(1.2f);
    strip().show();
    h().advance(0.6f);
    EXPECT_TRUE(colliderOn(0));
    EXPECT_TRUE(colliderOn(1));
}

TEST_F(StripTest, TurningBackMidwayEndsWhereItShouldAndReleasesTheFrameRate) {
    startSliding();
    const int openRequests = rate.open;
    const float open0 = x(0), open1 = x(1);
    // Shown again before button 1 has even started its way out: it must not leave later.
    touchBoard();
    h().advance(0.1f);
    strip().show();
    h().advance(2.f);
    EXPECT_TRUE(strip().isVisible);
    EXPECT_NEAR(x(0), open0, 1e-5f);
    EXPECT_NEAR(x(1), open1, 1e-5f);
    EXPECT_TRUE(colliderOn(1));
    EXPECT_FALSE(paused2());
    EXPECT_EQ(rate.open, openRequests);

    // And the other way round: hidden again while coming back.
    touchBoard();
    h().advance(1.2f);
    strip().show();
    h().advance(0.2f);
    strip().hide();
    h().advance(2.f);
    EXPECT_FALSE(strip().isVisible);
    EXPECT_NEAR(x(1), open1 + strip().slidableButtons[1].closePos, 1e-5f);
    EXPECT_FALSE(colliderOn(1));
    EXPECT_FALSE(paused2());
    EXPECT_EQ(rate.open, openRequests);
}

TEST_F(StripTest, HintFadesInWhileTheButtonsAreAway) {
    startSliding();
    TextRenderer* hint = strip().fadeOutText.at(0);
    ASSERT_FALSE(hint->text.empty());
    EXPECT_FLOAT_EQ(hint->color.a, 0.f);
    touchBoard();
    h().advance(0.3f);
    EXPECT_FLOAT_EQ(hint->color.a, 0.f) << "waits one showTime";
    h().advance(0.6f);
    EXPECT_FLOAT_EQ(hint->color.a, 1.f);
    strip().show();
    h().advance(0.5f);
    EXPECT_FLOAT_EQ(hint->color.a, 0.f);
}

TEST_F(StripTest, UndoTravelsItsAlternativeWayWhenTheBackdropSitsAtTheCheckedPlace) {
    struct Case {
        const char* mode;
        bool alternative;
    };
    for (Case c : {Case{"freeplay", true}, Case{"ranked", false}}) {
        SCOPED_TRACE(c.mode);
        startSliding(c.mode);
        const SlidableButton& undo = strip().slidableButtons[0];
        const float open = x(0);
        touchBoard();
        h().advance(1.2f);
        EXPECT_NEAR(x(0) - open, c.alternative ? undo.altClosePos : undo.closePos, 1e-5f);
        strip().show();
        h().advance(1.f);
        EXPECT_NEAR(x(0), open, 1e-5f);
    }
}

TEST_F(StripTest, LaunchFunctionInCallsTheNamedOperationLater) {
    startSliding();
    strip().launchFunctionIn(0.5f, "hide");
    h().advance(0.4f);
    EXPECT_TRUE(strip().isVisible);
    h().advance(0.2f);
    EXPECT_FALSE(strip().isVisible);
    strip().launchFunctionIn(1.5f, "show");
    h().advance(1.6f);
    EXPECT_TRUE(strip().isVisible);
}

}  // namespace
}  // namespace askew::testing
