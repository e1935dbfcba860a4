/*
 * Drives a Scene without a window. The harness gives the scene recording audio and a recording
 * device, turns world points into screen points through the main camera, feeds them to the scene's
 * input and runs a frame so handlers respond. The recorders and the lookups by name then show what
 * happened. Pictures come from render, which draws into a software surface kept between calls and
 * replaced when the screen size changes.
 */
#include "platform/headless/headless.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

#include "platform/log.h"
#include "platform/paths.h"
#include "platform/sdl/sdl_canvas.h"
#include "platform/sdl/sdl_fonts.h"

namespace askew {

ClipId RecordingAudio::load(std::string_view resourcePath) {
    if (soundFileFor(resourcePath).empty()) return kNoClip;
    // An id is the index into clips_, so the same path gets the same id again and play can turn it
    // back into the path.
    for (std::size_t i = 0; i < clips_.size(); ++i) {
        if (clips_[i] == resourcePath) return static_cast<ClipId>(i);
    }
    clips_.emplace_back(resourcePath);
    return static_cast<ClipId>(clips_.size() - 1);
}

void RecordingAudio::play(ClipId clip, float pitch, float volume) {
    if (clip < 0 || static_cast<std::size_t>(clip) >= clips_.size()) return;
    // Keeps the volume in force at the call: 0.5 played at a master volume of 0.5 is recorded as
    // 0.25, whatever setVolume does later.
    plays_.push_back({clips_[static_cast<std::size_t>(clip)], pitch, volume * volume_});
}

// A software renderer onto an RGBA surface: no video driver is needed at all.
struct HeadlessHarness::Surface {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<SdlFonts> fonts;
    std::unique_ptr<SdlCanvas> canvas;

    ~Surface() {
        // The canvas was built on the renderer, and the renderer draws into the surface, so they
        // go in that order; the fonts the canvas was given are released after this body.
        canvas.reset();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
};

HeadlessHarness::HeadlessHarness(HeadlessOptions options) : options_(std::move(options)) {
    assetsDir_ = options_.assetsDir.empty() ? findAssetsDir() : options_.assetsDir;
    surface_ = std::make_unique<Surface>();
    surface_->fonts = std::make_unique<SdlFonts>(FontFiles::forAssets(assetsDir_));
    scene_ = std::make_unique<Scene>();
    scene_->setAudio(&audio_);
    scene_->setDevice(&device_);
    scene_->setFonts(surface_->fonts.get());
    scene_->setScreenSize(options_.screen);
    scene_->setAssetsDir(assetsDir_);
    device_.screen = options_.screen;
    device_.drawer = [this](const Scene& scene) { return drawOffscreen(scene, *surface_->fonts, assetsDir_); };
}

HeadlessHarness::~HeadlessHarness() {
    // The scene holds a bare pointer to the fonts inside surface_, so it goes first.
    scene_.reset();
    surface_.reset();
}

void HeadlessHarness::step(std::optional<float> seconds) {
    scene_->frame(seconds.value_or(options_.frameSeconds));
}

void HeadlessHarness::advance(float seconds) {
    float left = seconds;
    // The threshold absorbs float rounding that could add a stray frame. With frames of 0.02, 0.05
    // seconds run as 0.02, 0.02 and 0.01. frameSeconds must be above zero, or left never shrinks.
    while (left > 1e-6f) {
        float dt = std::min(left, options_.frameSeconds);
        step(dt);
        left -= dt;
    }
}

Vec2 HeadlessHarness::toScreen(Vec2 world) const {
    Camera* cam = scene_->mainCamera();
    // Without a main camera, world units are taken as pixels.
    return cam ? cam->worldToScreen(world) : world;
}

void HeadlessHarness::touchDown(Vec2 world, int finger, bool mouse) {
    scene_->input().touchDown(finger, toScreen(world), mouse);
    step();
}

void HeadlessHarness::touchMove(Vec2 world, int finger) {
    scene_->input().touchMove(finger, toScreen(world));
    step();
}

void HeadlessHarness::touchUp(Vec2 world, int finger) {
    scene_->input().touchUp(finger, toScreen(world));
    step();
}

void HeadlessHarness::tap(Vec2 world, int finger) {
    touchDown(world, finger);
    touchUp(world, finger);
}

bool HeadlessHarness::tapObject(GameObject& obj, int finger) {
    BoxCollider* c = obj.get<BoxCollider>();
    if (c == nullptr) return false;
    // The offset goes through the object's transform, so a turned or scaled object is tapped at
    // its collider's centre. The touch takes the usual way through the scene's input; true says
    // only that a collider was found.
    tap(obj.transform().toWorld(c->offset), finger);
    return true;
}

void HeadlessHarness::pressKey(int key) {
    scene_->input().keyPress(key);
    step();
    scene_->input().keyRelease(key);
    step();
}

void HeadlessHarness::typeText(const std::string& utf8) {
    scene_->input().textTyped(utf8);
    step();
}

void HeadlessHarness::pressShortcut(int key) {
    Input& in = scene_->input();
    // All four events reach the input before the one frame runs, with Ctrl around the key so that
    // it is held when the key arrives.
    in.keyPress(KeyCtrl);
    in.keyPress(key);
    in.keyRelease(key);
    in.keyRelease(KeyCtrl);
    step();
}

std::optional<Vec2> HeadlessHarness::positionOf(const std::string& name) const {
    GameObject* o = scene_->find(name);
    if (o == nullptr) return std::nullopt;
    return o->transform().position();
}

std::optional<std::string> HeadlessHarness::textOf(const std::string& name) const {
    GameObject* o = scene_->find(name);
    TextRenderer* t = o ? o->get<TextRenderer>() : nullptr;
    if (t == nullptr) return std::nullopt;
    return t->text;
}

std::optional<Color> HeadlessHarness::colorOf(const std::string& name) const {
    GameObject* o = scene_->find(name);
    Renderer* r = o ? o->get<Renderer>() : nullptr;
    if (r == nullptr) return std::nullopt;
    return r->color;
}

std::optional<Image> HeadlessHarness::render() {
    // The scene's screen size rules, so a test may resize the "window" between frames.
    Vec2 screen = scene_->screenSize();
    int w = static_cast<int>(screen.x), h = static_cast<int>(screen.y);
    if (w <= 0 || h <= 0) return std::nullopt;
    Surface& s = *surface_;
    if (s.surface == nullptr || s.surface->w != w || s.surface->h != h) {
        s.canvas.reset();
        if (s.renderer) SDL_DestroyRenderer(s.renderer);
        if (s.surface) SDL_FreeSurface(s.surface);
        s.surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        s.renderer = s.surface ? SDL_CreateSoftwareRenderer(s.surface) : nullptr;
        if (s.renderer == nullptr) {
            log(std::string("headless: cannot draw: ") + SDL_GetError());
            return std::nullopt;
        }
        s.canvas = std::make_unique<SdlCanvas>(s.renderer, *s.fonts, assetsDir_);
    }
    s.canvas->draw(*scene_);
    // Presenting flushes queued drawing into the surface; pixels read earlier could miss some of
    // it.
    SDL_RenderPresent(s.renderer);
    Image img;
    img.width = w;
    img.height = h;
    img.rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    SDL_LockSurface(s.surface);
    for (int y = 0; y < h; ++y) {
        // Copied row by row because the surface's pitch may exceed w * 4, while the image is
        // packed: at w = 540 a row takes 2160 bytes and row 2 starts at byte 4320. RGBA32 lies in
        // memory as R, G, B, A, so no channels need swapping.
        std::memcpy(img.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4,
                    static_cast<const uint8_t*>(s.surface->pixels) +
                        static_cast<std::ptrdiff_t>(y) * s.surface->pitch,
                    static_cast<std::size_t>(w) * 4);
    }
    SDL_UnlockSurface(s.surface);
    return img;
}

bool HeadlessHarness::screenshot(const std::filesystem::path& png) {
    auto img = render();
    if (!img) return false;
    return savePng(*img, png);
}

}  // namespace askew
