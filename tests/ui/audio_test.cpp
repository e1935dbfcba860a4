/*
 * Checks the sound manager against a headless audio device that records each play with its path
 * and pitch, and against settings kept in memory. The fixture wires a manager to the store and
 * steps the scene once to start it; the tests then call its operations and read the device's
 * volume, its list of plays, or the store. Plays pile up on the device, so a test that counts them
 * clears the list first or starts from a fresh fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "persistence/settings_store.h"
#include "tests/ui/ui_fixture.h"
#include "ui/audio_manager.h"

namespace askew {
namespace {

class Sounds : public UiScene {
  protected:
    // Settings and seed are set before the step, because the step is what starts the manager and
    // start-up already reads the volume. Passing nullopt leaves the manager without a fixed seed.
    AudioManager& start(std::optional<uint32_t> seed = 7) {
        auto& a = scene().create("sounds").add<AudioManager>();
        a.settings = &store;
        a.seed = seed;
        h.step();
        return a;
    }
    // Empty at the beginning of each test, since every test gets its own fixture.
    MemorySettingsStore store;
};

// Start-up also writes the default back, so the key exists from then on even if the player never
// touches the volume.
TEST_F(Sounds, WithNoStoredVolumeTheFirstStartPlaysAtTheDefaultAndStoresIt) {
    start();
    EXPECT_FLOAT_EQ(h.audio().volume(), 0.8f);
    ASSERT_TRUE(store.hasKey("volume"));
    EXPECT_FLOAT_EQ(store.getFloat("volume"), 0.8f);
}

// Stored values are clamped to 0..1, so 7 becomes 1 and -2 becomes 0, while 0 is a valid choice
// and stays silent. A value that cannot be clamped, such as NaN or a string, falls back to the
// default of 0.8.
TEST_F(Sounds, AStoredVolumeIsAppliedAndNonsenseIsNot) {
    struct Case {
        float stored;
        float applied;
    };
    const Case cases[] = {{0.3f, 0.3f},
                          {0.f, 0.f},
                          {7.f, 1.f},
                          {-2.f, 0.f},
                          {std::numeric_limits<float>::quiet_NaN(), 0.8f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        store.setFloat("volume", c.stored);
        // storedVolume is static, so the table runs without a manager or a scene object.
        EXPECT_FLOAT_EQ(AudioManager::storedVolume(&store), c.applied);
    }
    store.setString("volume", "loud");  // the wrong type
    EXPECT_FLOAT_EQ(AudioManager::storedVolume(&store), 0.8f);

    store.setFloat("volume", 0.3f);
    AudioManager& a = start();
    EXPECT_FLOAT_EQ(h.audio().volume(), 0.3f);
    // A change at run time must reach both the device and the store.
    a.SetVolume(0.55f);
    EXPECT_FLOAT_EQ(h.audio().volume(), 0.55f);
    EXPECT_FLOAT_EQ(store.getFloat("volume"), 0.55f);
}

// Walks a table of member functions and the clip each must play. Pitch belongs to the source and
// outlasts a play, so every operation has to set it back to 1.
TEST_F(Sounds, EachOperationPlaysItsClipOnceAtPitchOne) {
    using Play = void (AudioManager::*)();
    const std::pair<Play, const char*> table[] = {
        {&AudioManager::PlayWinSound, "Sounds/playerWin"},
        {&AudioManager::PlayLossSound, "Sounds/computerWin"},
        {&AudioManager::PlaySurrenderSound, "Sounds/lossSolo"},
        {&AudioManager::PlayUITapSound, "Sounds/clackHard"},
        {&AudioManager::PlayUITapCancelSound, "Sounds/clackHard"},
        {&AudioManager::PlayUIMoveMenuOutSound, "Sounds/clickclack"},
        {&AudioManager::PlayPutDownPieceSound, "Sounds/pencilTap"},
        {&AudioManager::PlayMovePieceSound, "Sounds/playerMove"},
        {&AudioManager::PlayMovePieceTakeSound, "Sounds/playerTake"},
        {&AudioManager::PlayMovePieceCheckSound, "Sounds/playerCheck"},
        {&AudioManager::PlayComputerMoveSound, "Sounds/computerMove"},
        {&AudioManager::PlayComputerMoveTakeSound, "Sounds/computerTake"},
        {&AudioManager::PlayComputerMoveCheckSound, "Sounds/computerCheck"},
        {&AudioManager::PlayUndoSound, "Sounds/undo"},
        {&AudioManager::PlayNotificatonSound, "Sounds/notification"},
    };
    AudioManager& a = start();
    EXPECT_EQ(AudioManager::instance(), &a);
    EXPECT_EQ(a.pickUpPieceIndex, 0);
    for (const auto& [play, path] : table) {
        SCOPED_TRACE(path);
        h.audio().clear();
        a.PlayPickUpPieceSound();  // leaves a pitch other than 1 on the source
        // Drops the pick-up's own entry, so the count of 1 below belongs to the operation under
        // test. The pitch it left on the source remains.
        h.audio().clear();
        (a.*play)();
        ASSERT_EQ(h.audio().plays().size(), 1u);
        EXPECT_EQ(h.audio().plays()[0].path, path);
        EXPECT_FLOAT_EQ(h.audio().plays()[0].pitch, 1.f);
    }
    h.audio().clear();
    // The general call keeps the pitch it is given, unlike the operations in the table.
    a.PlaySound(a.surrender, 1.4f);
    ASSERT_EQ(h.audio().plays().size(), 1u);
    EXPECT_EQ(h.audio().plays()[0].path, "Sounds/lossSolo");
    EXPECT_FLOAT_EQ(h.audio().plays()[0].pitch, 1.4f);
}

// Without a seed the pitches can't be predicted, so the test checks the range of 0.9 to 1.3 and
// that at least one of the twenty differs from the first.
TEST_F(Sounds, QuickPickUpsPlayAtIndependentPitchesInRange) {
    AudioManager& a = start(std::nullopt);
    // No step in between, so the sounds overlap as in fast play and each must still record its own
    // pitch.
    for (int i = 0; i < 20; ++i) a.PlayPickUpPieceSound();
    const auto& plays = h.audio().plays();
    ASSERT_EQ(plays.size(), 20u);
    bool varied = false;
    for (const auto& p : plays) {
        EXPECT_EQ(p.path, "Sounds/pencilTap");
        EXPECT_GE(p.pitch, 0.9f);
        EXPECT_LE(p.pitch, 1.3f);
        varied = varied || p.pitch != plays[0].pitch;
    }
    EXPECT_TRUE(varied);
}

// The manager is reached through a static pointer, which must be reset when the scene that owns it
// is destroyed. The fixture's own scene adds no manager here, so null is expected after the block.
TEST_F(Sounds, TheSharedInstanceGoesWithItsScene) {
    {
        HeadlessHarness other;
        other.scene().create("s").add<AudioManager>();
        other.step();
        EXPECT_NE(AudioManager::instance(), nullptr);
    }
    EXPECT_EQ(AudioManager::instance(), nullptr);
}

}  // namespace
}  // namespace askew
