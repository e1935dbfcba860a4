// Platform layer costs per frame: scene upkeep, text layout, hit tests, and drawing the
// gallery through the software canvas.

#include <benchmark/benchmark.h>

#include "app/gallery.h"
#include "platform/headless/headless.h"
#include "platform/rich_text.h"
#include "platform/scene.h"

namespace askew {
namespace {

void BM_GalleryUpdate(benchmark::State& state) {
    Scene scene;
    // Built outside the loop, so only the frame upkeep is timed, with a fixed step of 1/60 s.
    buildGallery(scene);
    for (auto _ : state) scene.frame(1.f / 60);
}
BENCHMARK(BM_GalleryUpdate);

void BM_GalleryRender(benchmark::State& state) {
    HeadlessHarness h(Vec2{540, 960});
    buildGallery(h.scene());
    // Each pass times a step and a software draw together; compare with BM_GalleryUpdate to judge
    // the drawing share.
    for (auto _ : state) {
        h.step();
        benchmark::DoNotOptimize(h.render());
    }
}
BENCHMARK(BM_GalleryRender)->Unit(benchmark::kMillisecond);

void BM_RichTextLayout(benchmark::State& state) {
    FallbackMetrics m;
    const std::string text =
        "<size=70%>RANK</size> <b>57</b> <#E06C75>(-2)</color>\n"
        "<#61AFEF>Daily streak</color> 12<sup>th</sup> day, a long line that has to wrap twice";
    // Parsing is repeated in each pass, so the result covers markup and layout together.
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            layoutText(parseRichText(text), TextStyle{Font::Text, 32, Align::Center, 1, 400}, m));
    }
}
BENCHMARK(BM_RichTextLayout);

void BM_RaycastGallery(benchmark::State& state) {
    Scene scene;
    buildGallery(scene);
    Camera* cam = scene.mainCamera();
    // This point lies on tile36 (e4), whose centre is (0.22, 2.28) with 0.22 to each side, so the
    // ray meets a collider. It is turned into screen coordinates once, outside the timed loop.
    Vec2 p = cam->worldToScreen({0.1f, 2.2f});
    for (auto _ : state) benchmark::DoNotOptimize(scene.raycast(p));
}
BENCHMARK(BM_RaycastGallery);

}  // namespace
}  // namespace askew
BENCHMARK_MAIN();
