/*
 * Builds the start-up scene root with its own camera, the start-up component and, if wanted, a
 * picture for it to fade.
 */
#include "shell/screens/splash_screen.h"

#include "shell/initialization.h"

namespace askew {

Initialization& buildSplashScreen(Scene& scene, bool showSplash) {
    GameObject& root = scene.create("Initialization");
    // Kept inactive until the camera and the sprite pointer are set, then switched on as a whole.
    root.setActive(false);
    GameObject& camObj = scene.create("Splash Camera", &root);
    camObj.tag = "MainCamera";
    Camera& cam = camObj.add<Camera>();
    cam.worldSize = {6, 6};
    cam.fit = CameraFit::Contain;
    cam.background = kSplashBackground;
    auto& init = root.add<Initialization>();
    if (showSplash) {
        GameObject& mark = scene.create("KettleSplash", &root);
        // Fully transparent, so a fade in starts from nothing.
        SpriteRenderer& sprite = addSprite(mark, {4, 4}, Color::white().withAlpha(0), 0,
                                           Shape::Image);
        sprite.image = "splash.png";
        init.kettleSplashSpriteRenderer = &sprite;
    }
    root.setActive(true);
    return init;
}

}  // namespace askew
