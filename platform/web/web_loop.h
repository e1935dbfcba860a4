#pragma once
// The game loop in a browser page: animation frames drive SdlApp::frame, thinned out to
// the scene's target rate. The page's script reaches the running game through a few
// exported functions (key presses it caught itself, a frame before the page hides).

namespace askew {

class SdlApp;

// Tasks of the loop, each on a stack of its own (a fiber), where the build has them (the
// one without threads): after every frame the loop goes on with the oldest until it pauses
// or ends. The engine searches in one without holding a frame past its share.
bool webTasksAvailable();
void startWebTask(void (*body)(void*), void* arg);
// From inside a task: back to the loop until its next frame.
void pauseWebTask();

// Hands the loop to the browser and does not return; `app` must outlive the page.
[[noreturn]] void runInBrowser(SdlApp& app);

}  // namespace askew
