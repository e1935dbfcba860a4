/*
 * Two strands start together and are joined by polling: the splash tweens end by setting
 * introDone_, and the service callbacks (sign-in, then review prompts, cloud settings and the
 * save) end by setting initialized_. Neither strand hands over itself; update() looks at both
 * flags and calls loadGameScene. An absent service or save is stepped over, so the chain still
 * reaches saveLoaded().
 */
#include "shell/initialization.h"

#include <memory>

#include "persistence/save_data.h"
#include "platform/log.h"
#include "ui/framerate_manager.h"

namespace askew {

void Initialization::start() {
    playSplash();
    bringUpServices();
}

void Initialization::playSplash() {
    SpriteRenderer* splash = kettleSplashSpriteRenderer;
    if (splash == nullptr) {
        introDone_ = true;
        return;
    }
    splash->color = Color::white().withAlpha(0);
    FramerateManager::instance().high();
    rateHeld_ = true;
    Tweener& tw = scene().tweens();
    tw.start(Tween::value(0, 1, fadeInTime).withOwner(this).updated([splash](float a) {
        splash->color.a = a;
    }));
    // With the default times the fade in runs from 0 to 0.35 s; the fade out waits 1.5 + 0.35 =
    // 1.85 s and is over at 2.1 s.
    tw.start(Tween::value(1, 0, fadeOutTime)
                 .withDelay(stayTime + fadeInTime)
                 .withOwner(this)
                 .updated([splash](float a) { splash->color.a = a; })
                 .completed([this] {
                     introDone_ = true;
                     onDestroy();
                 }));
}

// Skipped, the fade never ends: its request goes with the screen.
void Initialization::onDestroy() {
    // Reached both from the end of the fade and from the component's destruction; rateHeld_ lets
    // low() answer high() once.
    if (!rateHeld_) return;
    rateHeld_ = false;
    FramerateManager::instance().low();
}

// Each step starts when the one before it has finished.
void Initialization::bringUpServices() {
    log("Starting initialization process...");
    log("Initializing KettleUtilities...");
    const auto rest = [this] {
        if (services.reviews) {
            ReviewPromptSettings reviews;
            reviews.timeBeforeFirstPrompt = std::chrono::minutes(10);
            reviews.timeBeforeFirstSessionPrompt = std::chrono::minutes(5);
            reviews.timeBetweenPrompts = std::chrono::minutes(10);
            services.reviews->build(reviews);
        }
        if (services.cloud) {
            CloudSaveSettings cloud;
            // Captured by itself: the metadata callback then needs no start-up component to be
            // alive.
            SaveData* store = save;
            cloud.metadata = [store] { return store ? store->UpdateMetaData() : SaveMetadata{}; };
            cloud.resolution = ConflictResolutionStrategy::UseLongestPlaytime;
            cloud.editorBehaviour = EditorBehaviour::SimulateSuccess;
            services.cloud->Initialize(cloud);
        }
        if (save == nullptr) {
            saveLoaded();
            return;
        }
        save->LoadAsync([this] { saveLoaded(); });
    };
    if (services.signIn == nullptr) return rest();
    services.signIn->InitializeAsync(false, rest);
}

void Initialization::saveLoaded() {
    if (save && save->GetBool("firstLaunch", false)) firstLaunch = true;
    log("Initialization complete!");
    initialized_ = true;
}

void Initialization::update(float) {
    const Input& in = scene().input();
    if (!firstLaunch) {
        for (const Touch& t : in.touches()) {
            if (t.isNew) wantsToSkip = true;
        }
        if (in.mouseButtonDown()) wantsToSkip = true;
    }
    if (handedOver_ || !initialized_ || !(introDone_ || wantsToSkip)) return;
    // Set before the call, so no later frame can repeat it; nothing here is read after
    // loadGameScene, which replaces the scene.
    handedOver_ = true;
    if (loadGameScene) loadGameScene();
}

}  // namespace askew
