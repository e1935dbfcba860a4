/*
 * Opens an SDL window, feeds its events to a scene and draws the result. Each frame turns SDL
 * events into touches and keys in pixel coordinates, advances the scene, and presents a picture
 * only when the frame gate asks for one. The native loop sleeps to a deadline after active frames,
 * or until an event or timer when nothing moves; in a browser the page drives the frames instead.
 * Construction can stop early, so ok() is tested before a frame or the loop runs.
 */
#include "platform/sdl/sdl_app.h"

#include <time.h>

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/web_device.h"
#include "platform/web/web_loop.h"
#endif

namespace askew {
namespace {
// CPU time used by the calling thread alone, so time asleep does not count. 2 s and 500,000,000 ns
// give 2.5.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
}  // namespace

// Returns -1 for keys the game does not know, which pollEvents filters out with k >= 0. Left and
// right modifiers are merged.
int keyFromSdl(SDL_Keycode key) {
    // SDL's codes for letters and digits are their ASCII values ('a' is 97), so they pass through
    // unchanged.
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<int>(key);
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<int>(key);
    switch (key) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return KeyBack;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return KeyReturn;
        case SDLK_SPACE:
            return KeySpace;
        case SDLK_BACKSPACE:
            return KeyBackspace;
        case SDLK_TAB:
            return KeyTab;
        case SDLK_LEFT:
            return KeyLeft;
        case SDLK_RIGHT:
            return KeyRight;
        case SDLK_UP:
            return KeyUp;
        case SDLK_DOWN:
            return KeyDown;
        // The GUI keys count as Ctrl, so Command shortcuts on a Mac work like Ctrl shortcuts
        // elsewhere.
        case SDLK_LCTRL:
        case SDLK_RCTRL:
        case SDLK_LGUI:
        case SDLK_RGUI:
            return KeyCtrl;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return KeyShift;
        case SDLK_LALT:
        case SDLK_RALT:
            return KeyAlt;
        default:
            return -1;
    }
}

SdlApp::SdlApp(WindowOptions options) : options_(std::move(options)) {
    // Taken before any setup, so that firstFrameSeconds in run() includes the start-up time.
    created_ = SDL_GetPerformanceCounter();
    // Created before anything that can fail: the early returns below leave a valid scene_, which
    // the destructor relies on.
    scene_ = std::make_unique<Scene>();
    // Work finished elsewhere wakes an idle loop at once.
    scene_->dispatch().setWakeUp([] {
        // SDL_PushEvent may be called from other threads. The event carries no data; its arrival
        // ends the wait in run(), and pollEvents counts it as activity.
        SDL_Event wake{};
        wake.type = SDL_USEREVENT;
        SDL_PushEvent(&wake);
    });
    // Asks for linear filtering. It is read when a texture is created, so it has to be set before
    // the canvas exists.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    // These two stop SDL from turning touches into mouse events and the reverse; otherwise one
    // press would arrive twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // In the page built with fibers SDL would otherwise sleep after every present; the
    // browser's loop drives the frames.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_ASYNCIFY, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        log(std::string("window: SDL_Init failed: ") + SDL_GetError() +
            " (no display? --headless draws without one)");
        return;
    }
    // Without a display SDL quietly falls back to an invisible window; unless someone asked
    // for that driver, say so and stop rather than run unseen.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if ((driver == "offscreen" || driver == "dummy") && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
        log("window: no display found (video driver " + driver + "); --headless draws without one");
        return;
    }
    // High DPI is allowed, so the drawable may have more pixels than the window has units;
    // pixelScale() bridges the two.
    window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, options_.width, options_.height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
        log(std::string("window: cannot create: ") + SDL_GetError());
        return;
    }
    // The loop paces itself; vsync would fight the 30 fps idle rate.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    // Falls back to software drawing where no accelerated renderer is available.
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) {
        log(std::string("window: no renderer: ") + SDL_GetError());
        return;
    }
    // The fonts come first because the canvas and the device are handed them.
    fonts_ = std::make_unique<SdlFonts>(FontFiles::forAssets(options_.assetsDir));
    canvas_ = std::make_unique<SdlCanvas>(renderer_, *fonts_, options_.assetsDir);
    audio_ = std::make_unique<SdlAudio>(options_.assetsDir);
#ifdef __EMSCRIPTEN__
    device_ = std::make_unique<WebDevice>(window_, options_.dataDir);
#else
    device_ = std::make_unique<SdlDevice>(window_, options_.dataDir);
#endif
    device_->setDrawing(fonts_.get(), options_.assetsDir);
    // The scene only borrows these three, so the destructor has to drop it before them.
    scene_->setFonts(fonts_.get());
    scene_->setAudio(audio_.get());
    scene_->setDevice(device_.get());
    scene_->setAssetsDir(options_.assetsDir);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    scene_->setScreenSize({static_cast<float>(w), static_cast<float>(h)});
}

SdlApp::~SdlApp() {
    // Workers may hold the queue past the window's end.
    scene_->dispatch().setWakeUp(nullptr);
    scene_.reset();  // components may still talk to audio and device as they go
    // The canvas was given the fonts and the renderer, so it goes before both.
    canvas_.reset();
    fonts_.reset();
    device_.reset();
    audio_.reset();
    // Null when the constructor returned early. SDL_Quit comes last, after what was created
    // through SDL has been released.
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
}

// Pixels per window unit. An 800x600 window with a 1600x1200 output gives {2, 2}, so a click at
// (100, 50) lands on pixel (200, 100).
Vec2 SdlApp::pixelScale() const {
    int ww = 0, wh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(renderer_, &pw, &ph);
    // A window without size would otherwise mean a division by zero.
    if (ww <= 0 || wh <= 0) return {1, 1};
    return {static_cast<float>(pw) / static_cast<float>(ww),
            static_cast<float>(ph) / static_cast<float>(wh)};
}

// Maps SDL's arbitrary finger ids to small numbers, registering an id on first sight. With 0, 1
// and 2 down, lifting 1 frees it and the next new finger becomes 1.
int SdlApp::fingerFor(SDL_FingerID id) {
    for (auto& [fid, n] : fingers_) {
        if (fid == id) return n;
    }
    // Touch fingers take the lowest free number; the first one is finger 0 like the mouse.
    int n = 0;
    while (
        std::any_of(fingers_.begin(), fingers_.end(), [n](const auto& f) { return f.second == n; }))
        ++n;
    fingers_.emplace_back(id, n);
    return n;
}

// Empties the SDL queue into the scene's input. The result is true for any event, even one ignored
// here, and the gate takes it as a hint that drawing may be needed.
bool SdlApp::pollEvents() {
    Input& in = scene_->input();
    Vec2 ps = pixelScale();
    Vec2 screen = scene_->screenSize();
    SDL_Event e;
    bool any = false;
    while (SDL_PollEvent(&e)) {
        any = true;
        switch (e.type) {
            case SDL_QUIT:
                running_ = false;
                break;
            case SDL_WINDOWEVENT:
                // Releases that happen while another window has the focus may not arrive here, so
                // held buttons and fingers are dropped instead of staying down.
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    in.reset();
                    mouseDown_ = false;
                    fingers_.clear();
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                // Only the left button acts as a finger. Mouse events synthesised from touches are
                // skipped, as the finger events already cover them.
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
                    break;
                mouseDown_ = true;
                in.touchDown(0,
                             {static_cast<float>(e.button.x) * ps.x,
                              static_cast<float>(e.button.y) * ps.y},
                             true);
                break;
            case SDL_MOUSEMOTION:
                // Motion without the button held is ignored: a hovering mouse is no touch.
                if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
                in.touchMove(0, {static_cast<float>(e.motion.x) * ps.x,
                                 static_cast<float>(e.motion.y) * ps.y});
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
                    break;
                mouseDown_ = false;
                in.touchUp(0, {static_cast<float>(e.button.x) * ps.x,
                               static_cast<float>(e.button.y) * ps.y});
                break;
            case SDL_FINGERDOWN:
                // SDL gives finger positions as fractions of the window, hence the multiplication
                // by the screen size: 0.5 across 1080 pixels is 540. Mouse positions are in window
                // units and use pixelScale() instead.
                in.touchDown(fingerFor(e.tfinger.fingerId),
                             {e.tfinger.x * screen.x, e.tfinger.y * screen.y});
                break;
            case SDL_FINGERMOTION:
                in.touchMove(fingerFor(e.tfinger.fingerId),
                             {e.tfinger.x * screen.x, e.tfinger.y * screen.y});
                break;
            case SDL_FINGERUP: {
                // Looked up before the erase below, which frees the number for the next touch.
                int n = fingerFor(e.tfinger.fingerId);
                in.touchUp(n, {e.tfinger.x * screen.x, e.tfinger.y * screen.y});
                std::erase_if(fingers_,
                              [&](const auto& f) { return f.first == e.tfinger.fingerId; });
                break;
            }
            case SDL_KEYDOWN:
                // Auto-repeat is filtered out, so holding a key counts as one press.
                if (e.key.repeat == 0) {
                    if (int k = keyFromSdl(e.key.keysym.sym); k >= 0)
                        in.keyPress(k, (e.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0);
                }
                break;
            case SDL_KEYUP:
                if (int k = keyFromSdl(e.key.keysym.sym); k >= 0) in.keyRelease(k);
                break;
            case SDL_TEXTINPUT:
                in.textTyped(e.text.text);
                break;
            default:
                break;
        }
    }
    return any;
}

// Events come first so that the scene sees them in this same frame. Returns whether a picture was
// presented, which run() uses to choose between pacing and idling.
bool SdlApp::frame(float dt) {
    if (!ok()) return false;
    const bool input = pollEvents();
    int pw = 0, ph = 0;
    // Read again after the events, so a resize applies before the scene updates and draws.
    SDL_GetRendererOutputSize(renderer_, &pw, &ph);
    scene_->setScreenSize({static_cast<float>(pw), static_cast<float>(ph)});
    scene_->frame(dt);
    const bool draw = gate_.shouldDraw(*scene_, input);
    if (draw) {
        canvas_->draw(*scene_);
        SDL_RenderPresent(renderer_);
        audio_->openDevice();  // once, after the first picture is up
    }
    // Runs even in frames that draw nothing.
    device_->update();
    return draw;
}

void SdlApp::quit() {
#ifdef __EMSCRIPTEN__
    // In a browser the page's animation frames drive the app, so leaving is handed to the device
    // instead of ending a loop.
    device_->moveToBackground();
#else
    running_ = false;
#endif
}

LoopStats SdlApp::run() {
    LoopStats stats;
    if (!ok()) return stats;
#ifdef __EMSCRIPTEN__
    runInBrowser(*this);  // the page's animation frames pace the loop from here on
#endif
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    Uint64 start = SDL_GetPerformanceCounter();
    Uint64 last = start;
    double nextDeadline = 0;  // seconds since start
    while (running_) {
        double cpu0 = threadCpuSeconds();
        Uint64 now = SDL_GetPerformanceCounter();
        // Measured from the start of the previous frame, so it includes the sleep in between.
        // After a stall of 3 s the scene is still given only 0.1 s.
        float dt = static_cast<float>(static_cast<double>(now - last) / freq);
        last = now;
        dt = std::clamp(dt, 0.f, 0.1f);  // a long stall (debugger, suspend) is not a time jump

        const bool drew = frame(dt);

        ++stats.frames;
        if (drew) ++stats.framesDrawn;
        if (stats.frames == 1) {
            stats.firstFrameSeconds =
                static_cast<double>(SDL_GetPerformanceCounter() - created_) / freq;
        }
        // Sampled before any sleeping, so it adds up the cost of the frames themselves, while
        // wallSeconds below covers the waits as well.
        stats.cpuSeconds += threadCpuSeconds() - cpu0;
        double elapsed = static_cast<double>(SDL_GetPerformanceCounter() - start) / freq;
        // A limit of zero or less means none. Both are tested after a frame, so at least one frame
        // runs even with a tiny limit.
        if (options_.maxFrames > 0 && stats.frames >= options_.maxFrames) break;
        if (options_.quitAfterSeconds > 0 && elapsed >= options_.quitAfterSeconds) break;

        // Nothing new on screen and nothing animating: sleep until an event or the next timer,
        // then pace afresh from there.
        const double idle = drew ? 0 : FrameGate::idleSeconds(*scene_);
        if (idle > 0) {
            // The null pointer leaves the event in the queue, where pollEvents picks it up in the
            // next frame. An idle time of 0.25 waits at most 250 ms.
            SDL_WaitEventTimeout(nullptr, static_cast<int>(idle * 1000.0));
            nextDeadline = static_cast<double>(SDL_GetPerformanceCounter() - start) / freq;
            continue;
        }
        // Sleep to the next deadline; when behind by more than a frame, start afresh.
        int fps = std::clamp(scene_->time().targetFps, 1, 240);
        double period = 1.0 / fps;
        // Advances from the previous deadline, not from the wake-up time, so rounding the sleep
        // down does not add up. At 60 fps with 5 ms used, the first deadline is 16.7 ms, the wait
        // 11.7 and the delay 11.
        nextDeadline += period;
        // Without this, a long frame would be followed by a burst of frames with no sleep. With a
        // deadline at 100 ms and a period of 16.7, an elapsed time of 130 moves the deadline to
        // 130.
        if (elapsed > nextDeadline + period) nextDeadline = elapsed;
        double wait = nextDeadline - elapsed;
        if (wait > 0.0005) SDL_Delay(static_cast<Uint32>(wait * 1000.0));
    }
    stats.wallSeconds = static_cast<double>(SDL_GetPerformanceCounter() - start) / freq;
    return stats;
}

}  // namespace askew
