// askew-chess: the game window, or the gallery of platform primitives.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/gallery.h"
#include "platform/headless/headless.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/sdl/sdl_app.h"
#include "shell/game_session.h"

namespace {

const auto gProcessStart = std::chrono::steady_clock::now();

struct Options {
    bool gallery = false;
    bool headless = false;
    bool stats = false;
    long long frames = 0;
    double seconds = 0;
    int width = 540;
    int height = 960;
    int fps = 0;
    std::optional<std::string> screenshot;
    std::optional<std::string> dataDir;
    std::string mode = "ranked";
};

void usage() {
    std::fprintf(stderr,
                 "usage: askew-chess [--gallery] [--headless] [--frames N] [--seconds S]\n"
                 "                   [--screenshot FILE.png] [--size WxH] [--fps N]\n"
                 "                   [--data-dir DIR] [--stats]\n"
                 "                   [--mode ranked|daily|weekly|freeplay|versus]\n");
}

std::optional<long long> number(const char* s) {
    char* end = nullptr;
    long long v = std::strtoll(s, &end, 10);
    if (end == s || *end != '\0' || v < 0) return std::nullopt;
    return v;
}

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--gallery") {
            o.gallery = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--stats") {
            o.stats = true;
        } else if (a == "--frames" || a == "--fps") {
            const char* v = value();
            auto n = v ? number(v) : std::nullopt;
            if (!n) return std::nullopt;
            if (a == "--frames") o.frames = *n;
            else o.fps = static_cast<int>(*n);
        } else if (a == "--seconds") {
            const char* v = value();
            if (!v) return std::nullopt;
            char* end = nullptr;
            o.seconds = std::strtod(v, &end);
            if (end == v || *end != '\0' || o.seconds < 0) return std::nullopt;
        } else if (a == "--size") {
            const char* v = value();
            int w = 0, h = 0;
            if (!v || std::sscanf(v, "%dx%d", &w, &h) != 2 || w < 16 || h < 16 || w > 8192 || h > 8192) {
                return std::nullopt;
            }
            o.width = w;
            o.height = h;
        } else if (a == "--screenshot") {
            const char* v = value();
            if (!v) return std::nullopt;
            o.screenshot = v;
        } else if (a == "--mode") {
            const char* v = value();
            if (!v || !askew::GameSession::validMode(v)) return std::nullopt;
            o.mode = v;
        } else if (a == "--data-dir") {
            const char* v = value();
            if (!v) return std::nullopt;
            o.dataDir = v;
        } else {
            return std::nullopt;
        }
    }
    return o;
}

long peakRssKb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

double msSinceStart() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - gProcessStart).count();
}

int runHeadless(const Options& o, const std::filesystem::path& assets) {
    askew::HeadlessOptions ho;
    ho.screen = {static_cast<float>(o.width), static_cast<float>(o.height)};
    ho.assetsDir = assets;
    askew::HeadlessHarness h(ho);
    std::unique_ptr<askew::GameSession> game;
    if (o.gallery) {
        askew::buildGallery(h.scene());
    } else {
        game = std::make_unique<askew::GameSession>(
            h.scene(), askew::GameSessionOptions{assets, askew::resolveDataDir(o.dataDir), o.mode, nullptr, {}});
    }
    long long frames = o.frames > 0 ? o.frames : 1;
    for (long long i = 0; i < frames; ++i) h.step();
    if (o.screenshot && !h.screenshot(*o.screenshot)) return 1;
    if (game) game->saveOnQuit();
    if (o.stats) std::printf("frames %lld, peak RSS %ld KiB\n", frames, peakRssKb());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    auto opts = parse(argc, argv);
    if (!opts) {
        usage();
        return 2;
    }
    std::filesystem::path assets = askew::findAssetsDir(askew::executableDir());
    if (opts->headless) return runHeadless(*opts, assets);

    askew::WindowOptions wo;
    wo.width = opts->width;
    wo.height = opts->height;
    wo.assetsDir = assets;
    wo.dataDir = askew::resolveDataDir(opts->dataDir);
    wo.maxFrames = opts->frames;
    wo.quitAfterSeconds = opts->seconds;
    double beforeWindowMs = msSinceStart();
    askew::SdlApp app(wo);
    if (!app.ok()) return 1;
    std::unique_ptr<askew::GameSession> game;
    if (opts->gallery) {
        askew::buildGallery(app.scene());
    } else {
        game = std::make_unique<askew::GameSession>(
            app.scene(), askew::GameSessionOptions{assets, wo.dataDir, opts->mode, nullptr, [&app] { app.quit(); }});
    }
    if (opts->fps > 0) app.scene().time().targetFps = opts->fps;
    askew::LoopStats s = app.run();
    if (game) game->saveOnQuit();
    if (opts->stats) {
        std::printf("first frame %.1f ms after start\n", beforeWindowMs + s.firstFrameSeconds * 1000.0);
        std::printf("frames %lld in %.2f s (%.1f fps), CPU %.3f ms per frame, %.1f%% of one core\n",
                    s.frames, s.wallSeconds, s.wallSeconds > 0 ? static_cast<double>(s.frames) / s.wallSeconds : 0,
                    s.frames > 0 ? s.cpuSeconds * 1000.0 / static_cast<double>(s.frames) : 0,
                    s.wallSeconds > 0 ? 100.0 * s.cpuSeconds / s.wallSeconds : 0);
        std::printf("peak RSS %ld KiB\n", peakRssKb());
    }
    return 0;
}
