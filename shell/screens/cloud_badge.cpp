/*
 * Places a small status pill in the window's top right corner and connects it to the cloud object
 * it reports on. The position is worked out once, from the screen size at build time. The display
 * keeps the address of cloud, so cloud must outlive it.
 */
#include "shell/screens/cloud_badge.h"

#include <cmath>

#include "shell/screens/help_panel.h"
#include "shell/screens/screen_layout.h"

namespace askew {

KettleCloudStatusDisplay& buildCloudBadge(SceneBuilder& b, GameObject& game, KettleCloud& cloud) {
    constexpr int kOrder = 950;  // over everything, the pop-up box too: it is only a glimpse
    constexpr Vec2 kSize{1.15f, 0.42f};
    constexpr float kMargin = 0.12f;
    const ScreenFrame f = frameFor(b.scene.screenSize());
    // Positions are centres, so half the pill's size is taken off as well as the margin.
    const Vec2 corner{f.centre.x + f.visible.x / 2 - kMargin - kSize.x / 2,
                      f.top() - kMargin - kSize.y / 2};

    GameObject& root = b.object(&game, "KettleCloudStatusDisplay", corner);
    std::vector<Renderer*> group;
    // A radius of half the height turns the ends into half circles.
    group.push_back(&b.sprite(root, kSize, overlayGround(b.pal).withAlpha(0.9f), kOrder,
                              Shape::RoundedRectangle, kSize.y / 2));
    // Centres the ring in the left round end, at -0.575 + 0.21 = -0.365.
    GameObject& icon = b.object(&root, "icon", {-kSize.x / 2 + kSize.y / 2, 0});
    // Dots growing round a ring, a spinner's look: the turn shows at any size.
    for (int i = 0; i < 4; ++i) {
        const float a = static_cast<float>(i) * 1.5708f;  // a quarter turn apart
        const float d = 0.045f + 0.015f * static_cast<float>(i);
        GameObject& dot = b.object(&icon, "dot" + std::to_string(i),
                                   {0.105f * std::cos(a), 0.105f * std::sin(a)});
        group.push_back(&b.sprite(dot, {d, d}, Color::white(), kOrder + 1, Shape::Circle));
    }
    GameObject& label = b.object(&root, "label", {0.16f, 0});
    TextRenderer& text = b.text(label, "", 0.18f, Color::white(), kOrder + 1);
    group.push_back(&text);

    auto& display = root.add<KettleCloudStatusDisplay>();
    display.cloud = &cloud;
    display.text = &text;
    display.icon = &icon;
    // The group holds the pill, four dots and label; it is moved away here, so nothing may be
    // added to it later.
    display.canvasGroup = std::move(group);
    return display;
}

}  // namespace askew
