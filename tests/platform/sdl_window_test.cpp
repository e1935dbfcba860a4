#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sdl/sdl_app.h"
#include "platform/sdl/sdl_audio.h"

namespace askew {
namespace {

struct Seen {
    std::vector<Vec2> downs, ups;
};

class Recorder : public Component {
  public:
    explicit Recorder(Seen* s) : seen(s) {}
    void onTouchDown(const TouchEvent& e) override { seen->downs.push_back(e.world); }
    void onTouchUp(const TouchEvent& e) override { seen->ups.push_back(e.world); }
    Seen* seen;
};

// The event starts zeroed, and which = 0 keeps it from carrying SDL_TOUCH_MOUSEID, the id of mouse
// events SDL makes from touches. SDL_PushEvent copies the event, so a local is enough.
void pushMouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = 0;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

void pushKey(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

// The window path on SDL's dummy video driver: no display needed.
TEST(SdlWindow, MouseEventsBecomeFingerZeroTouchesAtWorldPoints) {
    // SDL reads these when it starts up, so they have to be set before SdlApp is built.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    WindowOptions o;
    o.width = 540;
    o.height = 960;
    SdlApp app(o);
    ASSERT_TRUE(app.ok());
    Scene& scene = app.scene();
    scene.create("cam").add<Camera>();
    Seen seen;
    GameObject& box = scene.create("box");
    box.transform().localPosition = {1, 1};
    box.add<BoxCollider>().size = {1, 1};
    box.add<Recorder>(&seen);
    app.frame(1.f / 60);
    EXPECT_EQ(app.device().screenSize(), (Vec2{540, 960}));
    EXPECT_EQ(scene.screenSize(), (Vec2{540, 960}));
    EXPECT_FALSE(app.device().modelName().empty());

    // 96 px per unit around the window centre (270, 480): world (1, 1) is (366, 384).
    pushMouse(SDL_MOUSEBUTTONDOWN, 366, 384);
    app.frame(1.f / 60);
    pushMouse(SDL_MOUSEBUTTONUP, 370, 380);
    app.frame(1.f / 60);
    ASSERT_EQ(seen.downs.size(), 1u);
    ASSERT_EQ(seen.ups.size(), 1u);
    EXPECT_NEAR(seen.downs[0].x, 1, 0.02);
    EXPECT_NEAR(seen.downs[0].y, 1, 0.02);
    // The release is 4 px right of the press, 4 / 96 or about 0.042 units; the tolerance of 0.02
    // is just under 2 px.
    EXPECT_NEAR(seen.ups[0].x, 1 + 4 / 96.f, 0.02);

    pushMouse(SDL_MOUSEBUTTONDOWN, 10, 10);  // outside the box: nobody is told
    app.frame(1.f / 60);
    EXPECT_EQ(seen.downs.size(), 1u);
}

TEST(SdlWindow, EscapeIsTheBackKey) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlApp app(WindowOptions{});
    ASSERT_TRUE(app.ok());
    struct BackWatch : Component {
        int releases = 0;
        void update(float) override { releases += scene().input().backReleased() ? 1 : 0; }
    };
    auto& watch = app.scene().create("watch").add<BackWatch>();
    app.frame(1.f / 60);
    pushKey(SDL_KEYDOWN, SDLK_ESCAPE);
    app.frame(1.f / 60);
    EXPECT_EQ(watch.releases, 0);
    pushKey(SDL_KEYUP, SDLK_ESCAPE);
    app.frame(1.f / 60);
    // backReleased lasts one frame: if it stayed set, this extra frame would raise the count to 2.
    app.frame(1.f / 60);
    EXPECT_EQ(watch.releases, 1);
}

TEST(SdlWindow, KeysMapToTheGamesCodes) {
    // Two SDL keys may share one code, letters keep their character, and a key without a mapping,
    // here F5, gives -1.
    const std::pair<SDL_Keycode, int> cases[] = {
        {SDLK_ESCAPE, KeyBack}, {SDLK_AC_BACK, KeyBack}, {SDLK_c, 'c'},        {SDLK_v, 'v'},
        {SDLK_LCTRL, KeyCtrl},  {SDLK_RGUI, KeyCtrl},    {SDLK_LEFT, KeyLeft}, {SDLK_F5, -1},
    };
    for (auto [sdl, ours] : cases) EXPECT_EQ(keyFromSdl(sdl), ours) << sdl;
}

// The first frame does not wait for the audio device: it opens once the picture is up, and
// clips named before are read then.
TEST(SdlWindow, AudioOpensAfterTheFirstFrame) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlApp app(WindowOptions{});
    ASSERT_TRUE(app.ok());
    EXPECT_FALSE(app.audio().open());
    EXPECT_NE(app.audio().load("Sounds/tap"), kNoClip) << "named before the device opens";
    app.frame(1.f / 60);
    EXPECT_TRUE(app.audio().open());
}

// A mono 16-bit WAV of `frames` silent frames.
void writeWav(const std::filesystem::path& file, std::uint32_t frames) {
    auto le = [](std::string& s, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    std::string w = "RIFF";
    le(w, 36 + frames * 2, 4);
    w += "WAVEfmt ";
    le(w, 16, 4);
    le(w, 1, 2);  // PCM
    le(w, 1, 2);  // mono
    le(w, 44100, 4);
    le(w, 44100 * 2, 4);
    le(w, 2, 2);
    le(w, 16, 2);
    w += "data";
    le(w, frames * 2, 4);
    w.append(frames * 2, '\0');
    std::ofstream(file, std::ios::binary) << w;
}

// The page's sounds arrive after its first frame: a clip named before its file is there is
// read once the file has come; a file that is no sound is not read, then or later.
TEST(SdlAudio, AClipWhoseFileComesLaterIsReadWhenPlayed) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const auto dir = std::filesystem::temp_directory_path() /
                     ("askew-audio-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "sounds");
    {
        SdlAudio audio(dir);
        audio.openDevice();
        ASSERT_TRUE(audio.open());
        const ClipId tap = audio.load("Sounds/tap");
        const ClipId noise = audio.load("Sounds/noise");
        ASSERT_NE(tap, kNoClip);
        ASSERT_NE(noise, kNoClip);
        audio.play(tap, 1, 1);
        EXPECT_FALSE(audio.loaded(tap));

        writeWav(dir / "sounds" / "tap.wav", 2000);
        std::ofstream(dir / "sounds" / "noise.wav") << "not a sound";
        audio.play(tap, 1, 1);
        audio.play(noise, 1, 1);
        EXPECT_TRUE(audio.loaded(tap));
        EXPECT_FALSE(audio.loaded(noise));
        EXPECT_EQ(audio.load("Sounds/tap"), tap);
        writeWav(dir / "sounds" / "noise.wav", 2000);
        audio.play(noise, 1, 1);
        EXPECT_FALSE(audio.loaded(noise));
        // A clip whose file is there from the start is read at once, as before.
        writeWav(dir / "sounds" / "click.wav", 100);
        EXPECT_TRUE(audio.loaded(audio.load("Sounds/click")));
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace askew
