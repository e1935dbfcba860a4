#include "platform/web/web_loop.h"

#include <emscripten.h>
#include <emscripten/fiber.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "platform/input.h"
#include "platform/sdl/sdl_app.h"

namespace askew {
namespace {

struct BrowserLoop {
    SdlApp* app = nullptr;
    double lastFrameMs = 0;
    std::vector<int> releaseNextFrame;  // keys pressed by the page, released a frame later
    long long frames = 0;
    double busyMs = 0;  // main-thread time spent in frames, since the page last asked
    long long busyFrames = 0;
    bool inFrame = false;
};

BrowserLoop gLoop;

// One fiber runs the tasks one after another and never returns. Its stack holds a search's
// recursion; the asyncify stacks hold the locals of whichever side is swapped out.
struct LoopTasks {
    struct Task {
        void (*body)(void*);
        void* arg;
    };
    static constexpr std::size_t kStack = 512 * 1024;
    static constexpr std::size_t kAsyncStack = 64 * 1024;
    std::deque<Task> queue;
    emscripten_fiber_t loop{};
    emscripten_fiber_t fiber{};
    std::unique_ptr<char[]> fiberStack, fiberAsyncStack, loopAsyncStack;
    long long slices = 0;  // times the loop went on with a task
};

LoopTasks gTasks;

void runTasks(void*) {
    for (;;) {
        const LoopTasks::Task task = gTasks.queue.front();
        task.body(task.arg);
        gTasks.queue.pop_front();
        emscripten_fiber_swap(&gTasks.fiber, &gTasks.loop);
    }
}

// Only from the animation frame's callback, outside the game's frame: everything on the
// stack from the browser down to a swap, on either side, is instrumented to be unwound and
// rewound (platform/web/asyncify_only.json names each function).
void goOnWithTask() {
    if (gTasks.queue.empty()) return;
    if (!gTasks.fiberStack) {
        gTasks.fiberStack = std::make_unique<char[]>(LoopTasks::kStack);
        gTasks.fiberAsyncStack = std::make_unique<char[]>(LoopTasks::kAsyncStack);
        gTasks.loopAsyncStack = std::make_unique<char[]>(LoopTasks::kAsyncStack);
        emscripten_fiber_init_from_current_context(&gTasks.loop, gTasks.loopAsyncStack.get(),
                                                   LoopTasks::kAsyncStack);
        emscripten_fiber_init(&gTasks.fiber, runTasks, nullptr, gTasks.fiberStack.get(),
                              LoopTasks::kStack, gTasks.fiberAsyncStack.get(),
                              LoopTasks::kAsyncStack);
    }
    ++gTasks.slices;
    emscripten_fiber_swap(&gTasks.loop, &gTasks.fiber);
}

EM_JS(void, webFirstFrame, (), {
    if (Module.askewFirstFrame) Module.askewFirstFrame();
});

void runFrame(double nowMs) {
    SdlApp& app = *gLoop.app;
    if (gLoop.inFrame) return;  // the page's events can come while a frame runs
    gLoop.inFrame = true;
    float dt = static_cast<float>((nowMs - gLoop.lastFrameMs) / 1000.0);
    gLoop.lastFrameMs = nowMs;
    dt = std::clamp(dt, 0.f, 0.1f);  // a hidden tab or a debugger is not a time jump
    app.frame(dt);
    gLoop.inFrame = false;
    for (int key : gLoop.releaseNextFrame) app.scene().input().keyRelease(key);
    gLoop.releaseNextFrame.clear();
    gLoop.busyMs += emscripten_get_now() - nowMs;
    ++gLoop.busyFrames;
    if (++gLoop.frames == 1) webFirstFrame();
}

// The browser offers a frame per display refresh; the scene may want fewer.
void onAnimationFrame(void*) {
    double now = emscripten_get_now();
    int fps = std::clamp(gLoop.app->scene().time().targetFps, 1, 240);
    double period = 1000.0 / fps;
    // Two milliseconds early still counts, so 30 fps on a 60 Hz screen is every other frame.
    if (gLoop.frames > 0 && now - gLoop.lastFrameMs < period - 2.0) return;
    runFrame(now);
    const double taskFrom = emscripten_get_now();
    goOnWithTask();
    gLoop.busyMs += emscripten_get_now() - taskFrom;
}

}  // namespace

bool webTasksAvailable() {
    return emscripten_has_asyncify() != 0;
}

void startWebTask(void (*body)(void*), void* arg) {
    gTasks.queue.push_back({body, arg});
}

void pauseWebTask() {
    emscripten_fiber_swap(&gTasks.fiber, &gTasks.loop);
}

void runInBrowser(SdlApp& app) {
    gLoop.app = &app;
    gLoop.lastFrameMs = emscripten_get_now();
    // Throws to leave main() without unwinding it, so main's objects stay alive.
    emscripten_set_main_loop_arg(onAnimationFrame, nullptr, 0, 1);
    __builtin_unreachable();
}

}  // namespace askew

// For pre.js.
extern "C" {

// A key the page caught before SDL could (Ctrl+V waits for the paste; the back gesture).
EMSCRIPTEN_KEEPALIVE void askew_web_press(int key, int ctrlHeld) {
    if (!askew::gLoop.app) return;
    askew::gLoop.app->scene().input().keyPress(key, ctrlHeld != 0);
    askew::gLoop.releaseNextFrame.push_back(key);
}

// Typing in the page's text box: `erased` Backspaces, then `text` (UTF-8). A field takes a
// frame's Backspaces before its text, so text still waiting for a frame gets one first.
EMSCRIPTEN_KEEPALIVE void askew_web_edit(int erased, const char* text) {
    if (!askew::gLoop.app) return;
    askew::Input& in = askew::gLoop.app->scene().input();
    if (erased > 0 && !in.typedText().empty()) askew::runFrame(emscripten_get_now());
    for (int i = 0; i < erased; ++i) {
        in.keyPress(askew::KeyBackspace);
        in.keyRelease(askew::KeyBackspace);
    }
    if (text) in.textTyped(text);
}

// A frame between the browser's: the page is being hidden (animation frames stop, so the
// game saves now), or a touch ended (the game answers it within the player's tap).
EMSCRIPTEN_KEEPALIVE void askew_web_frame_now() {
    if (askew::gLoop.app) askew::runFrame(emscripten_get_now());
}

// Main-thread milliseconds per frame since the last call (for the page's figures).
EMSCRIPTEN_KEEPALIVE double askew_web_frame_busy_ms() {
    auto& l = askew::gLoop;
    double ms = l.busyFrames > 0 ? l.busyMs / static_cast<double>(l.busyFrames) : 0;
    l.busyMs = 0;
    l.busyFrames = 0;
    return ms;
}

EMSCRIPTEN_KEEPALIVE double askew_web_frames() {
    return static_cast<double>(askew::gLoop.frames);
}

// Slices of the loop's tasks so far (the search without threads).
EMSCRIPTEN_KEEPALIVE double askew_web_task_slices() {
    return static_cast<double>(askew::gTasks.slices);
}
}
