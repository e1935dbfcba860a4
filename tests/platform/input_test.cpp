/*
 * Feeds raw key and touch events to Input and reads back the state a frame would see. Down and up
 * edges last until endFrame(), while held keys and resting touches carry over to the next frame.
 * The order of calls therefore matters: events first, then the questions, then endFrame().
 */
#include "platform/input.h"

#include <gtest/gtest.h>

#include <vector>

namespace askew {
namespace {

TEST(Input, KeysAreHeldBetweenTheirDownAndUpEdges) {
    Input in;
    in.keyPress('c');
    in.keyPress(KeyCtrl);
    EXPECT_TRUE(in.keyDown('c') && in.keyHeld('c') && in.keyHeld(KeyCtrl));
    in.endFrame();
    in.keyPress('c');  // key repeat: no second down edge
    EXPECT_FALSE(in.keyDown('c'));
    EXPECT_TRUE(in.keyHeld('c'));
    in.keyRelease('c');
    EXPECT_TRUE(in.keyUp('c'));
    EXPECT_FALSE(in.keyHeld('c'));
    in.endFrame();
    EXPECT_FALSE(in.keyUp('c'));
    in.keyRelease('v');  // never pressed: no edge
    EXPECT_FALSE(in.keyUp('v'));
    in.keyPress(KeyEscape);
    in.endFrame();
    in.keyRelease(KeyEscape);
    EXPECT_TRUE(in.backReleased());  // Escape is the back key
    // KeyCtrl has been held since the top of the test without a release, so it is the key that
    // shows the up edge here.
    in.reset();                      // focus lost: everything held comes up
    EXPECT_TRUE(in.keyUp(KeyCtrl));
    EXPECT_FALSE(in.keyHeld(KeyCtrl));
}

// Every Ctrl+C completed counts once, however the presses fall between frames.
TEST(Input, ShortcutPressesCountEveryChordOnceWhateverTheFrameRate) {
    struct Event {
        bool press;
        int key;
        // Goes to keyPress as its second argument: the backend's own word that Ctrl is held, for
        // when its press never arrived as an event.
        bool ctrlFromBackend = false;
    };
    struct Case {
        const char* what;
        std::vector<Event> events;  // all between two frames
        int expected;
    };
    // The count grows when the chord becomes complete, whichever key comes last. In the slow frame
    // Ctrl stays down while c goes down twice, giving 2; a repeated c without a release between
    // stays at 1.
    const std::vector<Case> cases = {
        {"ctrl then c, both released before the frame",
         {{true, KeyCtrl}, {true, 'c'}, {false, 'c'}, {false, KeyCtrl}},
         1},
        {"c then ctrl", {{true, 'c'}, {true, KeyCtrl}, {false, KeyCtrl}, {false, 'c'}}, 1},
        {"two chords in one slow frame",
         {{true, KeyCtrl}, {true, 'c'}, {false, 'c'}, {true, 'c'}, {false, 'c'}, {false, KeyCtrl}},
         2},
        {"key repeat is no new press", {{true, KeyCtrl}, {true, 'c'}, {true, 'c'}}, 1},
        {"c alone", {{true, 'c'}, {false, 'c'}}, 0},
        {"ctrl released before c", {{true, KeyCtrl}, {false, KeyCtrl}, {true, 'c'}}, 0},
        {"ctrl held before the window saw it", {{true, 'c', true}}, 1},
        {"another chord", {{true, KeyCtrl}, {true, 'v'}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Input in;
        for (const Event& e : c.events) {
            if (e.press) {
                in.keyPress(e.key, e.ctrlFromBackend);
            } else {
                in.keyRelease(e.key);
            }
        }
        // Asked after all events are in, when both keys may already be up again: the count must
        // come from the presses, not from what is held now.
        EXPECT_EQ(in.shortcutPresses('c'), c.expected);
        in.endFrame();
        EXPECT_EQ(in.shortcutPresses('c'), 0) << "a press counts in one frame only";
    }
}

TEST(Input, TouchesAgeFromBeganToGoneAndMouseIsFingerZero) {
    Input in;
    in.touchDown(0, {10, 10});
    EXPECT_TRUE(in.mouseButtonDown());
    ASSERT_NE(in.touch(0), nullptr);
    EXPECT_EQ(in.touch(0)->phase, TouchPhase::Began);
    in.endFrame();
    EXPECT_FALSE(in.mouseButtonDown());
    EXPECT_EQ(in.touch(0)->phase, TouchPhase::Stationary);
    in.touchDown(0, {12, 10});  // a second down without an up is a move, not a new finger
    EXPECT_EQ(in.touches().size(), 1u);
    EXPECT_EQ(in.touch(0)->phase, TouchPhase::Moved);
    in.touchMove(3, {0, 0});  // a finger that never went down is ignored
    EXPECT_EQ(in.touch(3), nullptr);
    // A lifted finger stays readable as Ended until endFrame() removes it, so a frame can still
    // answer the lift.
    in.touchUp(0, {12, 10});
    EXPECT_EQ(in.touch(0)->phase, TouchPhase::Ended);
    in.endFrame();
    EXPECT_TRUE(in.touches().empty());
}

}  // namespace
}  // namespace askew
