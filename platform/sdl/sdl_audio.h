#pragma once
// One-shot clips through SDL_mixer. Pitch is played by resampling the clip once per
// pitch step (cached), so overlapping plays at different pitches mix freely. A clip whose
// file is not there yet (the page's sounds arrive after its first frame) is read when it is
// first played with its file in place.

#include <SDL_mixer.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/services.h"

namespace askew {

class SdlAudio : public Audio {
  public:
    // The device is not opened here: opening it can take a tenth of a second (the ALSA
    // back end's hot-plug thread), so the window shows its first frame first.
    explicit SdlAudio(std::filesystem::path assetsDir);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    using Audio::play;
    ClipId load(std::string_view resourcePath) override;
    void play(ClipId clip, float pitch, float volume) override;
    void setVolume(float volume) override;
    float volume() const override { return volume_; }
    // Opens the device once; the clips named before are read then. Plays before it are silent.
    void openDevice();
    bool open() const { return open_; }
    // Whether the clip's sound has been read.
    bool loaded(ClipId clip) const;

  private:
    struct Clip {
        std::filesystem::path file;
        Mix_Chunk* chunk = nullptr;
        bool reported = false;  // its absence or failure is logged once
        bool broken = false;    // there, but not a sound SDL_mixer reads
    };
    // Reads the clip's file if it has come and was not read yet; `report` logs a miss.
    bool ready(Clip& clip, bool report);
    Mix_Chunk* pitched(ClipId clip, float pitch);

    std::filesystem::path assetsDir_;
    bool open_ = false;
    bool deviceTried_ = false;
    float volume_ = 1;
    int channels_ = 2;
    std::map<std::string, ClipId, std::less<>> byPath_;
    std::vector<Clip> clips_;
    std::map<std::pair<ClipId, int>, Mix_Chunk*> pitchedCache_;
};

}  // namespace askew
