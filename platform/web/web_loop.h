#pragma once
// The game loop in a browser page: animation frames drive SdlApp::frame, thinned out to
// the scene's target rate. The page's script reaches the running game through a few
// exported functions (key presses it caught itself, a frame before the page hides).

namespace askew {

class SdlApp;

// Hands the loop to the browser and does not return; `app` must outlive the page.
[[noreturn]] void runInBrowser(SdlApp& app);

}  // namespace askew
