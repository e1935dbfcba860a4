// askew-chess: the game window, or the gallery of platform primitives.

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/gallery.h"
#include "engine/engine.h"
#include "platform/announcement_log.h"
#include "platform/headless/headless.h"
#include "platform/paths.h"
#include "platform/sdl/sdl_app.h"
#include "persistence/settings_store.h"
#include "progression/clock.h"
#include "services/kettle_debug_menu.h"
#include "services/kettle_helper.h"
#include "shell/game_session.h"
#include "shell/online_scores.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/web_loop.h"
#endif

namespace {

// Set during static initialisation, before main() runs, so the --stats times include argument
// parsing and the folder checks. The steady clock keeps them unaffected by changes to the system
// time.
const auto gProcessStart = std::chrono::steady_clock::now();
// Stays 0 until the menu has been shown, and the --stats line for it is then left out.
double gMainMenuMs = 0;  // when the main menu first showed, for --stats

// How long a quit waits for the cloud to take the last save: short, as the player is leaving.
constexpr std::chrono::milliseconds kCloudAtQuit{3000};

// A signal only raises the flag; the main loop saves and leaves.
std::atomic<bool> gStopRequested{false};
// The online scores of the running game, told when the app comes back to the foreground.
askew::OnlineScores* gOnlineScores = nullptr;
// A signal handler may only touch atomics that need no lock; with a locking one, a signal that
// lands while the lock is held could hang the process.
static_assert(std::atomic<bool>::is_always_lock_free);

// Saving here would be unsafe, since the signal can interrupt any code, even an allocation. The
// headless loop reads the flag itself, and a game session gets a pointer to it.
extern "C" void onStopSignal(int) {
    gStopRequested.store(true);
}

void installStopSignals() {
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

// Going to the background, being minimized or losing focus pauses the app (the game saves
// and play can go on); coming back resumes it.
int watchAppEvents(void*, SDL_Event* e) {
    // SDL calls an event watch as the event is added, possibly on another thread and before the
    // main loop sees it, so the work here is kept to notifications and flags. One departure can
    // bring several of these events, so notifyPaused may be called more than once in a row.
    switch (e->type) {
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERBACKGROUND:
            askew::KettleHelper::notifyPaused();
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            askew::KettleHelper::notifyUnpaused();
            // The pointer is null in the gallery and until main() has created the scores, while
            // the watch is already active before that.
            if (gOnlineScores) gOnlineScores->returnedFromBackground.store(true);
            break;
        case SDL_APP_TERMINATING:
            gStopRequested.store(true);
            break;
        case SDL_WINDOWEVENT:
            switch (e->window.event) {
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_HIDDEN:
                    askew::KettleHelper::notifyPaused();
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                    // Only a restored window or a return to the foreground sets this flag; merely
                    // regaining focus just resumes the app.
                    if (gOnlineScores) gOnlineScores->returnedFromBackground.store(true);
                    askew::KettleHelper::notifyUnpaused();
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_SHOWN:
                    askew::KettleHelper::notifyUnpaused();
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    // SDL ignores the result of an event watch; the value matters only for event filters.
    return 1;
}

// What the window's loop works with, together so it can outlive main() in a page.
struct WindowGame {
    explicit WindowGame(const askew::WindowOptions& options) : app(options) {}
    // The order of these members matters: they are destroyed from last to first, so the session
    // goes before the scores, the clock and the app whose scene it uses.
    askew::SdlApp app;
    std::optional<askew::FixedClock> clock;
    std::unique_ptr<askew::OnlineScores> scores;
    std::unique_ptr<askew::GameSession> game;
};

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
    std::string mode;  // empty: the splash, then the main menu
    bool splash = true;
    bool debugMenu = false;
    bool speak = false;
    // When set, the session gets a FixedClock started from this moment; otherwise it gets a null
    // clock pointer.
    std::optional<askew::LocalDateTime> now;
};

#ifdef NDEBUG
constexpr bool kDebugBuild = false;
#else
constexpr bool kDebugBuild = true;
#endif

// The developer panel and the full log belong to debug builds, or to --debug-menu.
bool diagnostics(const Options& o) {
    return kDebugBuild || o.debugMenu;
}

void usage() {
    std::fprintf(stderr,
                 "usage: askew-chess [--gallery] [--headless] [--frames N] [--seconds S]\n"
                 "                   [--screenshot FILE.png] [--size WxH] [--fps N]\n"
                 "                   [--data-dir DIR] [--stats]\n"
                 "                   [--mode ranked|daily|weekly|freeplay|versus] [--skip-splash]\n"
                 "                   [--now YYYY-MM-DDTHH:MM[:SS]] [--debug-menu] [--speak]\n"
                 "Moves, turns and results are written to announcements.txt in the data\n"
                 "folder; --speak also reads them aloud with spd-say (speech-dispatcher).\n");
}

// Accepts a text only if all of it is a number that is not negative. "12" gives 12; "12x" fails
// because end stops at the x, an empty text because end never moves, and "-3" because of its sign.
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
        } else if (a == "--skip-splash") {
            o.splash = false;
        } else if (a == "--debug-menu") {
            o.debugMenu = true;
        } else if (a == "--stats") {
            o.stats = true;
        } else if (a == "--speak") {
            o.speak = true;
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
        } else if (a == "--now") {
            const char* v = value();
            auto t = v ? askew::parseIsoDateTime(v) : std::nullopt;
            if (!t) {
                std::fprintf(stderr, "--now wants a moment like 2026-12-22T09:30\n");
                return std::nullopt;
            }
            o.now = *t;
        } else if (a == "--data-dir") {
            const char* v = value();
            if (!v) return std::nullopt;
            // An empty value (often an unset variable in a script) must not mean the real
            // profile.
            if (*v == '\0') {
                std::fprintf(stderr, "--data-dir needs a folder, not an empty value\n");
                return std::nullopt;
            }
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
    // Linux counts this in KiB, the unit that the --stats output prints.
    return ru.ru_maxrss;
}

double msSinceStart() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - gProcessStart).count();
}

// The announcement log of a game (none for the gallery, which plays nothing); with --speak
// also speech, or one line saying why there is none.
std::unique_ptr<askew::AnnouncementLog> announcementLog(const Options& o,
                                                        const std::filesystem::path& dataDir) {
    if (o.gallery) return nullptr;
    auto log = std::make_unique<askew::AnnouncementLog>(dataDir);
    if (o.speak && !log->speak())
        std::fprintf(stderr,
                     "askew-chess: --speak: %s is not installed (package speech-dispatcher); "
                     "the announcements are only written to %s\n",
                     askew::AnnouncementLog::kSpeaker, log->file().c_str());
    return log;
}

int runHeadless(const Options& o, const std::filesystem::path& assets,
                const std::filesystem::path& dataDir) {
    askew::HeadlessOptions ho;
    ho.screen = {static_cast<float>(o.width), static_cast<float>(o.height)};
    ho.assetsDir = assets;
    askew::HeadlessHarness h(ho);
    std::unique_ptr<askew::AnnouncementLog> announcements = announcementLog(o, dataDir);
    if (announcements)
        h.device().onAnnounce = [log = announcements.get()](const std::string& line) { log->say(line); };
    // The clock and the lists outlive the session that points at them.
    std::optional<askew::FixedClock> clock;
    std::unique_ptr<askew::OnlineScores> scores;
    std::unique_ptr<askew::GameSession> game;
    if (o.now) clock.emplace(*o.now);
    if (o.gallery) {
        askew::buildGallery(h.scene());
    } else {
        askew::GameSessionOptions go;
        go.assetsDir = assets;
        go.dataDir = dataDir;
        go.mode = o.mode;
        go.splash = o.splash;
        go.clock = clock ? &*clock : nullptr;
        // Headless runs go online only when the settings name a server.
        scores = std::make_unique<askew::OnlineScores>(
            go.dataDir, h.scene(), askew::OnlineScores::serverConfigured(go.dataDir));
        scores->connect(go);
        go.stopRequested = &gStopRequested;
        go.onMainMenuShown = [] { gMainMenuMs = msSinceStart(); };
        game = std::make_unique<askew::GameSession>(h.scene(), std::move(go));
    }
    if (diagnostics(o)) askew::KettleDebugMenu::Initialize(h.scene());
    installStopSignals();
    long long frames = o.frames > 0 ? o.frames : 1;
    double firstFrameMs = 0;
    for (long long i = 0; i < frames && !gStopRequested.load(); ++i) {
        h.step();
        if (i == 0) firstFrameMs = msSinceStart();
    }
    if (o.screenshot && !h.screenshot(*o.screenshot)) return 1;
    if (game) {
        game->saveOnQuit();
        game->finishCloudSaves(kCloudAtQuit);
    }
    if (o.stats) {
        std::printf("first frame %.1f ms after start\n", firstFrameMs);
        if (gMainMenuMs > 0) std::printf("main menu %.1f ms after start\n", gMainMenuMs);
        std::printf("frames %lld, peak RSS %ld KiB\n", frames, peakRssKb());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    auto opts = parse(argc, argv);
    if (!opts) {
        usage();
        return 2;
    }
    // Without the piece font and the palettes the board would be drawn invisible: stop
    // before any save is touched.
    std::filesystem::path assets = askew::findAssetsDir();
    if (std::string problem = askew::assetsProblem(assets); !problem.empty()) {
        std::fprintf(stderr, "askew-chess: %s\n", problem.c_str());
        return 1;
    }
    // The gallery saves nothing; a game that cannot save would lose its progress unseen.
    std::filesystem::path dataDir;
    if (!opts->gallery) {
        dataDir = askew::resolveDataDir(opts->dataDir);
        if (dataDir.empty()) {
            std::fprintf(stderr, "askew-chess: no data folder: set HOME or pass --data-dir\n");
            return 1;
        }
        if (std::string problem = askew::prepareDataDir(dataDir); !problem.empty()) {
            std::fprintf(stderr, "askew-chess: %s\n", problem.c_str());
            return 1;
        }
    }
    // Without diagnostics only errors are written; the checks above have had their say.
    askew::KettleDebug::Initialize(diagnostics(*opts));
    if (opts->headless) return runHeadless(*opts, assets, dataDir);

    askew::WindowOptions wo;
    wo.width = opts->width;
    wo.height = opts->height;
    wo.assetsDir = assets;
    wo.dataDir = dataDir;
    wo.maxFrames = opts->frames;
    wo.quitAfterSeconds = opts->seconds;
    double beforeWindowMs = msSinceStart();
#ifndef __EMSCRIPTEN__
    // Made before the window, so it outlives everything that may announce.
    std::unique_ptr<askew::AnnouncementLog> announcements = announcementLog(*opts, dataDir);
#endif
    auto window = std::make_unique<WindowGame>(wo);
    askew::SdlApp& app = window->app;
    if (!app.ok()) return 1;
#ifndef __EMSCRIPTEN__
    // The page has its own place for announcements: the screen reader's live region.
    app.device().announcements = announcements.get();
#endif
    // After SDL's start-up, so these handlers are the ones that stay.
    installStopSignals();
    SDL_AddEventWatch(watchAppEvents, nullptr);
    std::optional<askew::FixedClock>& clock = window->clock;
    std::unique_ptr<askew::OnlineScores>& scores = window->scores;
    std::unique_ptr<askew::GameSession>& game = window->game;
    if (opts->now) clock.emplace(*opts->now);
    if (opts->gallery) {
        askew::buildGallery(app.scene());
    } else {
        askew::GameSessionOptions go;
        go.assetsDir = assets;
        go.dataDir = wo.dataDir;
        go.mode = opts->mode;
        go.splash = opts->splash;
        go.clock = clock ? &*clock : nullptr;
        go.quitApp = [&app] { app.quit(); };
        scores = std::make_unique<askew::OnlineScores>(go.dataDir, app.scene(), true);
        gOnlineScores = scores.get();
        scores->connect(go);
        go.stopRequested = &gStopRequested;
        go.onMainMenuShown = [] { gMainMenuMs = msSinceStart(); };
        game = std::make_unique<askew::GameSession>(app.scene(), std::move(go));
    }
    if (diagnostics(*opts)) askew::KettleDebugMenu::Initialize(app.scene());
    if (opts->fps > 0) app.scene().time().targetFps = opts->fps;
#ifdef __EMSCRIPTEN__
    // In a page the loop goes on after the browser has left main(): nothing may free it.
    window.release();
    if (askew::webTasksAvailable())
        askew::cgEngine::searchInTasks({askew::startWebTask, askew::pauseWebTask});
#endif
    askew::LoopStats s = app.run();
    if (game) {
        game->saveOnQuit();
        game->finishCloudSaves(kCloudAtQuit);
    }
    if (opts->stats) {
        std::printf("first frame %.1f ms after start\n", beforeWindowMs + s.firstFrameSeconds * 1000.0);
        std::printf("frames %lld (%lld drawn) in %.2f s (%.1f fps), CPU %.3f ms per frame, %.1f%% of one core\n",
                    s.frames, s.framesDrawn, s.wallSeconds, s.wallSeconds > 0 ? static_cast<double>(s.frames) / s.wallSeconds : 0,
                    s.frames > 0 ? s.cpuSeconds * 1000.0 / static_cast<double>(s.frames) : 0,
                    s.wallSeconds > 0 ? 100.0 * s.cpuSeconds / s.wallSeconds : 0);
        if (gMainMenuMs > 0) std::printf("main menu %.1f ms after start\n", gMainMenuMs);
        std::printf("peak RSS %ld KiB\n", peakRssKb());
    }
    return 0;
}
