/*
 * Plays short sounds through SDL_mixer, each at its own pitch and volume. A resource name becomes
 * a clip id at any time, while the sound device gets a single opening attempt, which also reads
 * the clips named so far. Playing a clip reads a late file if needed, takes a pitched copy and
 * starts it on a free channel. Clip ids are indexes into clips_, which only grows, so an id stays
 * valid for the object's life.
 */
#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/log.h"
#include "platform/resample.h"

namespace askew {

SdlAudio::SdlAudio(std::filesystem::path assetsDir) : assetsDir_(std::move(assetsDir)) {}

void SdlAudio::openDevice() {
    if (deviceTried_) return;
    deviceTried_ = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log(std::string("audio: no audio device: ") + SDL_GetError());
        return;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        log(std::string("audio: cannot open: ") + Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    int freq = 0;
    Uint16 format = 0;
    // The mixer's real channel count is kept because pitched() hands it to the resampler as the
    // frame width.
    Mix_QuerySpec(&freq, &format, &channels_);
    Mix_AllocateChannels(16);
    open_ = true;
    for (Clip& c : clips_) ready(c, false);
}

SdlAudio::~SdlAudio() {
    if (!open_) return;
    // Playback stops first, since a channel must not be reading a chunk while it is freed.
    Mix_HaltChannel(-1);
    for (auto& [k, c] : pitchedCache_) Mix_FreeChunk(c);
    for (Clip& c : clips_) {
        if (c.chunk) Mix_FreeChunk(c.chunk);
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Answers are remembered, kNoClip included, so a bad name is logged once. Before any open attempt
// new clips are queued for openDevice; after a failed one they get kNoClip.
ClipId SdlAudio::load(std::string_view resourcePath) {
    if (auto it = byPath_.find(resourcePath); it != byPath_.end()) return it->second;
    ClipId id = kNoClip;
    std::string rel = soundFileFor(resourcePath);
    if (rel.empty()) {
        log("audio: not a sound resource: " + std::string(resourcePath));
    } else if (open_ || !deviceTried_) {
        id = static_cast<ClipId>(clips_.size());
        clips_.push_back({assetsDir_ / rel});
        if (open_) ready(clips_.back(), false);
    }
    byPath_.emplace(std::string(resourcePath), id);
    return id;
}

bool SdlAudio::ready(Clip& clip, bool report) {
    if (clip.chunk) return true;
    if (clip.broken) return false;
    std::error_code error;
    // A missing file is not marked broken, so a later play looks again; a file that fails to
    // decode is never retried.
    if (!std::filesystem::is_regular_file(clip.file, error)) {
        if (report && !clip.reported) log("audio: no sound at " + clip.file.string() + " yet");
        clip.reported = clip.reported || report;
        return false;
    }
    // The file is closed here, not by SDL_mixer, which leaks it when it cannot read the sound.
    SDL_RWops* file = SDL_RWFromFile(clip.file.c_str(), "rb");
    clip.chunk = file ? Mix_LoadWAV_RW(file, 0) : nullptr;
    if (file) SDL_RWclose(file);
    if (clip.chunk == nullptr) {
        log("audio: cannot load " + clip.file.string() + ": " + Mix_GetError());
        clip.broken = true;
    }
    return clip.chunk != nullptr;
}

bool SdlAudio::loaded(ClipId clip) const {
    return clip >= 0 && static_cast<std::size_t>(clip) < clips_.size() &&
           clips_[static_cast<std::size_t>(clip)].chunk != nullptr;
}

Mix_Chunk* SdlAudio::pitched(ClipId clip, float pitch) {
    Mix_Chunk* base = clips_[static_cast<std::size_t>(clip)].chunk;
    // Pitch becomes whole hundredths, which bounds the cache: 1.004 gives step 100 and plays the
    // original, 1.256 gives 126, and 9 is clamped to 400.
    int step = static_cast<int>(std::lround(std::clamp(pitch, 0.25f, 4.f) * 100.f));
    if (step == 100) return base;
    auto key = std::make_pair(clip, step);
    if (auto it = pitchedCache_.find(key); it != pitchedCache_.end()) return it->second;
    const auto* src = reinterpret_cast<const Sint16*>(base->abuf);
    // alen counts bytes, so half of it is the number of 16-bit samples.
    std::vector<int16_t> data =
        resampleFrames(std::span<const int16_t>(src, base->alen / 2), channels_, step / 100.0);
    if (data.empty()) return base;
    auto* chunk = static_cast<Mix_Chunk*>(SDL_malloc(sizeof(Mix_Chunk)));
    auto* out = static_cast<Sint16*>(SDL_malloc(data.size() * 2));
    if (chunk == nullptr || out == nullptr) {
        SDL_free(chunk);
        SDL_free(out);
        return base;
    }
    std::memcpy(out, data.data(), data.size() * 2);
    // With allocated set to 1 and both blocks from SDL's allocator, Mix_FreeChunk in the
    // destructor releases the samples and the struct.
    chunk->allocated = 1;
    chunk->abuf = reinterpret_cast<Uint8*>(out);
    chunk->alen = static_cast<Uint32>(data.size() * 2);
    chunk->volume = MIX_MAX_VOLUME;
    pitchedCache_[key] = chunk;
    return chunk;
}

void SdlAudio::play(ClipId clip, float pitch, float volume) {
    if (!open_ || clip < 0 || static_cast<std::size_t>(clip) >= clips_.size()) return;
    if (!ready(clips_[static_cast<std::size_t>(clip)], true)) return;
    // Under four bytes there is not even one 16-bit stereo frame to resample or play.
    if (clips_[static_cast<std::size_t>(clip)].chunk->alen < 4) return;
    Mix_Chunk* c = pitched(clip, pitch);
    int channel = Mix_GroupAvailable(-1);
    if (channel < 0) return;  // all channels busy: drop this one-shot
    float v = std::clamp(volume * volume_, 0.f, 1.f);
    // Volume first, so the clip never starts at the previous one's level.
    Mix_Volume(channel, static_cast<int>(std::lround(v * MIX_MAX_VOLUME)));
    Mix_PlayChannel(channel, c, 0);
}

void SdlAudio::setVolume(float volume) {
    volume_ = std::clamp(volume, 0.f, 1.f);
}

}  // namespace askew
