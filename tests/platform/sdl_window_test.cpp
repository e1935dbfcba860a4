/*
 * Runs SdlApp on SDL's dummy drivers and feeds it synthetic mouse and key events through SDL's own
 * queue. The app.frame call after a push turns queued events into scene input and runs the
 * components that record what they saw. keyFromSdl is checked directly, with no window.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/sdl/sdl_app.h"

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

}  // namespace
}  // namespace askew
