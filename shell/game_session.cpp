#include "shell/game_session.h"

#include <thread>
#include <unistd.h>

#include <cstdio>
#include <system_error>
#include <utility>

#include "persistence/save_data.h"
#include "persistence/settings_store.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "progression/clock.h"
#include "services/http_transport.h"
#include "services/kettle_helper.h"
#include "shell/challenge_bridge.h"
#include "shell/initialization.h"
#include "shell/main_menu.h"
#include "shell/online_platform.h"
#include "shell/screens/sign_in_dialog.h"
#include "services/askew_online_social.h"
#include "shell/review_prompt.h"
#include "shell/screens/splash_screen.h"
#include "shell/tutorial_manager.h"
#include "ui/audio_manager.h"
#include "ui/framerate_manager.h"
#include "ui/kettle_vibrate.h"

namespace askew {

// The board's cues through the toolkit's sound bank; straight to the scene until it starts.
class GameSession::Sounds final : public BoardSounds {
  public:
    explicit Sounds(Scene& scene) : fallback_(scene) {}
    void PlayPickUpPieceSound() override {
        call(&AudioManager::PlayPickUpPieceSound, &BoardSounds::PlayPickUpPieceSound);
    }
    void PlayMovePieceSound() override {
        call(&AudioManager::PlayMovePieceSound, &BoardSounds::PlayMovePieceSound);
    }
    void PlayMovePieceTakeSound() override {
        call(&AudioManager::PlayMovePieceTakeSound, &BoardSounds::PlayMovePieceTakeSound);
    }
    void PlayMovePieceCheckSound() override {
        call(&AudioManager::PlayMovePieceCheckSound, &BoardSounds::PlayMovePieceCheckSound);
    }
    void PlayComputerMoveSound() override {
        call(&AudioManager::PlayComputerMoveSound, &BoardSounds::PlayComputerMoveSound);
    }
    void PlayComputerMoveTakeSound() override {
        call(&AudioManager::PlayComputerMoveTakeSound, &BoardSounds::PlayComputerMoveTakeSound);
    }
    void PlayComputerMoveCheckSound() override {
        call(&AudioManager::PlayComputerMoveCheckSound, &BoardSounds::PlayComputerMoveCheckSound);
    }
    void PlayWinSound() override { call(&AudioManager::PlayWinSound, &BoardSounds::PlayWinSound); }
    void PlayLossSound() override {
        call(&AudioManager::PlayLossSound, &BoardSounds::PlayLossSound);
    }
    void PlaySurrenderSound() override {
        call(&AudioManager::PlaySurrenderSound, &BoardSounds::PlaySurrenderSound);
    }
    void PlayNotificatonSound() override {
        call(&AudioManager::PlayNotificatonSound, &BoardSounds::PlayNotificatonSound);
    }
    void PlayUITapSound() override {
        call(&AudioManager::PlayUITapSound, &BoardSounds::PlayUITapSound);
    }

  private:
    void call(void (AudioManager::*bank)(), void (BoardSounds::*own)()) {
        if (AudioManager* am = AudioManager::instance()) {
            (am->*bank)();
        } else {
            (fallback_.*own)();
        }
    }
    SceneSounds fallback_;
};

class GameSession::Rate final : public FrameRate {
  public:
    void requestHigh() override { FramerateManager::instance().high(); }
    void requestLow() override { FramerateManager::instance().low(); }
};

class GameSession::Pulse final : public Haptics {
  public:
    void Weak() override { KettleVibrate::instance().Weak(); }
};

// Once a frame: the quit shortcut and a stop asked from outside the loop.
class GameSession::Keeper final : public Component {
  public:
    explicit Keeper(GameSession& s) : session_(s) {}
    void update(float) override {
        const Input& in = scene().input();
        const GameSessionOptions& o = session_.options_;
        if (in.shortcutPresses('q') > 0 || (o.stopRequested && o.stopRequested->load())) {
            session_.quit();
        }
    }

  private:
    GameSession& session_;
};

namespace {

// What the cloud's copies say they were made on: the settings' "deviceName", else the host.
std::string deviceName(SettingsStore* settings) {
    if (settings) {
        std::string name = settings->getString("deviceName");
        if (!name.empty()) return name;
    }
#ifdef __EMSCRIPTEN__
    return "a browser";
#else
    char host[256] = {};
    return ::gethostname(host, sizeof host - 1) == 0 ? std::string(host) : std::string();
#endif
}

}  // namespace

bool GameSession::validMode(const std::string& mode) {
    if (isModeName(mode)) return true;
    std::fprintf(stderr, "unknown mode \"%s\": use ranked, daily, weekly, freeplay or versus\n",
                 mode.c_str());
    return false;
}

GameSession::GameSession(Scene& scene, GameSessionOptions options)
    : scene_(scene), options_(std::move(options)) {
    clock_ = options_.clock;
    if (clock_ == nullptr) {
        ownClock_ = std::make_unique<SystemClock>();
        clock_ = ownClock_.get();
    }
    SaveDataOptions so;
    if (!options_.dataDir.empty()) {
        if (std::string problem = prepareDataDir(options_.dataDir); !problem.empty()) log(problem);
        so.localSavePath = SaveData::localSavePathIn(options_.dataDir);
        settings_ = std::make_unique<PlainSettingsStore>(options_.dataDir / kPlainSettingsFileName);
    }
    so.obscured = options_.obscured;
    // Work still waiting when the scene goes is dropped with its queue (see
    // MainThreadQueue::close), so holding the queue here keeps nothing alive.
    std::shared_ptr<MainThreadQueue> queue = scene.dispatchHandle();
    so.postToMain = [queue](std::function<void()> work) { queue->post(std::move(work)); };
    so.now = options_.playClock;
    so.deviceName = deviceName(settings_.get());

    OnlinePlatformOptions po;
    po.dataDir = options_.dataDir;
    if (settings_) po.server = settings_->getString(OnlinePlatform::kServerKey);
    if (po.server.empty()) po.server = platformOnlineServer();
    po.settings = settings_.get();
    po.obscured = options_.obscured;
    platform_ = std::make_unique<OnlinePlatform>(scene, std::move(po));
    so.cloud = &platform_->cloud();
    save_ = std::make_unique<SaveData>(std::move(so));
    // Another account's cloud copy meets this device's progress at the next save: merged,
    // or adopted by a device with no progress of its own.
    platform_->onAccountChanged = [this] {
        if (storeLoaded()) save_->SaveAsync();
    };
    if (options_.shell.signIn == nullptr) options_.shell.signIn = platform_.get();
    if (options_.shell.cloud == nullptr) options_.shell.cloud = platform_.get();

    // The toolkit's device services live on one object of their own.
    GameObject& services = scene.create("DeviceServices");
    services.add<FramerateManagerComponent>();
    services.add<KettleVibrateComponent>();
    services.add<AudioManager>().settings = settings_.get();
    sounds_ = std::make_unique<Sounds>(scene);
    rate_ = std::make_unique<Rate>();
    pulse_ = std::make_unique<Pulse>();

    scene.create("SessionKeeper").add<Keeper>(*this);
    KettleHelper::Initialize(scene);
    pauseSubscription_ = KettleHelper::ApplicationPaused.subscribe([this] { saveOnPause(); });
    // Back in the foreground: what another device saved meanwhile is merged in.
    unpauseSubscription_ = KettleHelper::ApplicationUnpaused.subscribe([this] {
        if (storeLoaded() && !saved_) save_->syncWithCloud();
    });

    // Nothing of the game before the store has loaded: the start-up screen comes first.
    startup_ = &buildSplashScreen(scene, options_.splash && options_.mode.empty());
    startup_->save = save_.get();
    // Review prompts count launches in the plain settings, so they need the data folder.
    if (options_.shell.reviews == nullptr && settings_) {
        reviews_ = std::make_unique<ReviewPrompts>(scene, *settings_);
        options_.shell.reviews = reviews_.get();
    }
    startup_->services = options_.shell;
    startup_->loadGameScene = [this] { enterGame(); };
}

void GameSession::enterGame() {
    scene_.destroy(startup_->gameObject());
    startup_ = nullptr;
    GameSceneOptions go;
    go.save = save_.get();
    go.clock = clock_;
    go.palette = ColorPalette::loadPalette(options_.assetsDir / "palettes.png",
                                           ColorPalette::storedPalette(settings_.get()));
    go.settings = settings_.get();
    Vec2 screen = scene_.screenSize();
    go.tallScreen = isTallScreen(screen.x, screen.y);
    // Leaving from the main menu closes the game with the progress written.
    go.quitApp = [this] { quit(); };
    go.services.sounds = sounds_.get();
    go.services.frameRate = rate_.get();
    go.services.haptics = pulse_.get();
    go.services.highScores = options_.highScores;
    go.gamecenter = options_.gamecenter;
    go.mainMenu = options_.mode.empty() ? GameSceneOptions::MainMenu::Shown
                                        : GameSceneOptions::MainMenu::Hidden;
    go.shell = options_.shell;
    go.platform = platform_.get();
    go.startMode = options_.mode;
    game_ = buildGameScene(scene_, go);
    if (game_.challenges) game_.challenges->setHighscores(options_.highscoreReader);
    if (game_.mainMenu && options_.onMainMenuShown) {
        auto refresh = std::move(game_.mainMenu->onShow);
        auto first = std::move(options_.onMainMenuShown);
        game_.mainMenu->onShow = [refresh, first]() mutable {
            if (refresh) refresh();
            if (first) std::exchange(first, nullptr)();
        };
    }
    inGame_ = true;
    // The stored sign-in was refused at start (it expired or was revoked): the player is
    // asked to sign in again, as auto sign-in would, and can play offline from there.
    KettleSocialAskewImplementation* account = platform_->askewOnline();
    if (game_.signInDialog && account && account->lastFailureRefused() &&
        platform_->social().ShouldAutoSignIn())
        game_.signInDialog->open(
            [account, &social = platform_->social()](bool signedIn) {
                // "Play offline" answers for the starts to come as well: not asked again.
                if (!signedIn && account->SignInWasCanceled()) social.setShouldAutoSignIn(false);
            },
            "The sign-in on this device has ended (" + account->lastFailure() +
                "). Sign in again, or play offline.");
    // A fresh profile meets the quiz over the main menu; a mode asked for by name goes
    // straight to its board.
    if (options_.mode.empty() && game_.tutorials) game_.tutorials->beginFirstLaunch();
}

GameSession::~GameSession() {
    KettleHelper::ApplicationPaused.unsubscribe(pauseSubscription_);
    KettleHelper::ApplicationUnpaused.unsubscribe(unpauseSubscription_);
}

bool GameSession::storeLoaded() const {
    return inGame_ || (startup_ && startup_->initialized());
}

void GameSession::saveOnQuit() {
    // Before the store has loaded there is nothing to keep, and a save would write over it.
    if (saved_ || !storeLoaded()) return;
    saved_ = true;
    if (game_.board) game_.board->saveProgress();
    save_->SaveAsync();
}

void GameSession::saveOnPause() {
    if (saved_ || !storeLoaded()) return;
    log("paused: saving the game");
    if (game_.board) game_.board->saveProgress();
    save_->SaveAsync();
}

bool GameSession::finishCloudSaves(std::chrono::milliseconds limit) {
    const std::shared_ptr<MainThreadQueue> queue = scene_.dispatchHandle();
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!save_->cloudSettled() && std::chrono::steady_clock::now() < end) {
        if (queue->drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (save_->cloudSettled()) return true;
    log("Leaving before the cloud answered: the progress is in the save file and goes to the "
        "cloud at the next start.");
    return false;
}

void GameSession::quit() {
    saveOnQuit();
    if (options_.quitApp) options_.quitApp();
}

}  // namespace askew
