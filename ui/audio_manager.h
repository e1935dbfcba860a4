#pragma once
// The game's fixed bank of one-shot sounds. Every event that makes a sound calls one
// named operation here; each plays one clip through the scene's audio at a pitch, scaled
// by the global volume, which lives in the plain settings store under "volume".

#include <cstdint>
#include <optional>
#include <random>
#include <string_view>

#include "persistence/settings_store.h"
#include "platform/component.h"
#include "platform/services.h"

namespace askew {

class AudioManager : public Component {
  public:
    static constexpr float kDefaultVolume = 0.8f;
    static constexpr float kPickUpPitchMin = 0.9f;
    static constexpr float kPickUpPitchMax = 1.3f;

    // The live sound bank of the process, or nullptr before one has started.
    static AudioManager* instance();

    // The plain settings store; without one the volume is applied but not kept.
    SettingsStore* settings = nullptr;
    // Fixes the pick-up pitches (tests); otherwise they are drawn from a random seed.
    std::optional<uint32_t> seed;

    ClipId win = kNoClip;
    ClipId loss = kNoClip;
    ClipId surrender = kNoClip;
    ClipId UITap = kNoClip;
    ClipId UITapCancel = kNoClip;
    ClipId UIMoveMenuOut = kNoClip;
    ClipId pickUpPiece = kNoClip;
    ClipId pickUpPiece2 = kNoClip;
    ClipId putDownPiece = kNoClip;
    ClipId movePiece = kNoClip;
    ClipId movePieceTake = kNoClip;
    ClipId movePieceCheck = kNoClip;
    ClipId computerMove = kNoClip;
    ClipId computerMoveTake = kNoClip;
    ClipId computerMoveCheck = kNoClip;
    ClipId undo = kNoClip;
    ClipId notification = kNoClip;

    int pickUpPieceIndex = 0;
    // The pitch of the one source, set by every play operation.
    float pitch = 1;

    ~AudioManager() override;
    void awake() override;
    void start() override;

    void PlayWinSound() { playAt(win, 1); }
    void PlayLossSound() { playAt(loss, 1); }
    void PlaySurrenderSound() { playAt(surrender, 1); }
    void PlayUITapSound() { playAt(UITap, 1); }
    void PlayUITapCancelSound() { playAt(UITapCancel, 1); }
    void PlayUIMoveMenuOutSound() { playAt(UIMoveMenuOut, 1); }
    void PlayPickUpPieceSound();
    void PlayPutDownPieceSound() { playAt(putDownPiece, 1); }
    void PlayMovePieceSound() { playAt(movePiece, 1); }
    void PlayMovePieceTakeSound() { playAt(movePieceTake, 1); }
    void PlayMovePieceCheckSound() { playAt(movePieceCheck, 1); }
    void PlayComputerMoveSound() { playAt(computerMove, 1); }
    void PlayComputerMoveTakeSound() { playAt(computerMoveTake, 1); }
    void PlayComputerMoveCheckSound() { playAt(computerMoveCheck, 1); }
    void PlayUndoSound() { playAt(undo, 1); }
    void PlayNotificatonSound() { playAt(notification, 1); }

    void PlaySound(ClipId clip, float clipPitch);
    // Sets the global volume, keeps it under "volume" and writes the store.
    void SetVolume(float volume);

    // The stored volume, or the default when none (or nonsense) is stored.
    static float storedVolume(const SettingsStore* store);

  private:
    void loadClips();
    void playAt(ClipId clip, float clipPitch);

    std::mt19937 rng_;
};

}  // namespace askew
