/*
 * Loads the sound clips, plays them through the scene's audio and keeps the volume in the settings
 * store. The first component to wake becomes the shared instance. settings and seed are read in
 * start, so both have to be set before it runs.
 */
#include "ui/audio_manager.h"

#include <cmath>

#include "platform/log.h"
#include "platform/scene.h"

namespace askew {
namespace {

AudioManager* gAudio = nullptr;

float sanitizeVolume(float v) {
    // Comes first because NaN would slip through both comparisons below.
    if (!std::isfinite(v)) return AudioManager::kDefaultVolume;
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

}  // namespace

AudioManager* AudioManager::instance() {
    return gAudio;
}

AudioManager::~AudioManager() {
    // A second bank going away must not unregister the first.
    if (gAudio == this) gAudio = nullptr;
}

void AudioManager::awake() {
    if (gAudio == nullptr) gAudio = this;
}

void AudioManager::loadClips() {
    Audio& a = scene().audio();
    win = a.load("Sounds/playerWin");
    loss = a.load("Sounds/computerWin");
    surrender = a.load("Sounds/lossSolo");
    UITap = a.load("Sounds/clackHard");
    UITapCancel = a.load("Sounds/clackHard");
    UIMoveMenuOut = a.load("Sounds/clickclack");
    pickUpPiece = a.load("Sounds/pencilTap");
    pickUpPiece2 = a.load("Sounds/pencilTap");
    putDownPiece = a.load("Sounds/pencilTap");
    movePiece = a.load("Sounds/playerMove");
    movePieceTake = a.load("Sounds/playerTake");
    movePieceCheck = a.load("Sounds/playerCheck");
    computerMove = a.load("Sounds/computerMove");
    computerMoveTake = a.load("Sounds/computerTake");
    computerMoveCheck = a.load("Sounds/computerCheck");
    undo = a.load("Sounds/undo");
    notification = a.load("Sounds/notification");
}

void AudioManager::start() {
    // Takes the place if the earlier holder has gone since awake.
    if (gAudio == nullptr) gAudio = this;
    if (seed) {
        rng_.seed(*seed);
    } else {
        rng_.seed(std::random_device{}());
    }
    loadClips();
    pickUpPieceIndex = 0;
    // SetVolume also writes, so a first run without a stored volume stores the default 0.8.
    SetVolume(storedVolume(settings));
}

float AudioManager::storedVolume(const SettingsStore* store) {
    if (store == nullptr || !store->hasKey("volume")) return kDefaultVolume;
    return sanitizeVolume(store->getFloat("volume", kDefaultVolume));
}

void AudioManager::playAt(ClipId clip, float clipPitch) {
    // Recorded before the clip is checked, so the pitch changes even when nothing plays.
    pitch = clipPitch;
    if (clip == kNoClip) return;
    scene().audio().play(clip, pitch, 1);
}

void AudioManager::PlayPickUpPieceSound() {
    std::uniform_real_distribution<float> dist(kPickUpPitchMin, kPickUpPitchMax);
    playAt(pickUpPiece, dist(rng_));
}

void AudioManager::PlaySound(ClipId clip, float clipPitch) {
    playAt(clip, clipPitch);
}

void AudioManager::SetVolume(float volume) {
    float v = sanitizeVolume(volume);
    scene().audio().setVolume(v);
    if (settings == nullptr) return;
    // The clamped value is stored: 1.5 is kept as 1.
    settings->setFloat("volume", v);
    if (!settings->save()) log("AudioManager: could not write the volume setting");
}

}  // namespace askew
