#pragma once
// The achievements panel: a dimmed backdrop and a card that falls in from above, listing the
// achievements eight to a page with the completion count, page buttons and a button for the
// platform's own achievements screen. The back key closes it.

#include <vector>

#include "board/hooks.h"
#include "platform/scene.h"
#include "progression/achievements.h"
#include "shell/screens/builder.h"

namespace askew {

// The card's motion: falling in overshoots a little and settles; pulling out backs off
// slightly before it leaves.
float contentFallIn(float t);
float contentPullOut(float t);

class AchievementsPanel : public Component {
  public:
    AchievementHandler* handler = nullptr;
    FrameRate* frameRate = nullptr;

    GameObject* everything = nullptr;
    SpriteRenderer* fadeBG = nullptr;
    GameObject* content = nullptr;
    // One row per achievement of a page: line i of the page's name text and of its
    // description text.
    std::vector<TextRenderer*> achievementRows;
    std::vector<TextRenderer*> descriptionRows;
    TextRenderer* pctComplete = nullptr;
    GameObject* GCIcon = nullptr;
    ZButton* GCButton = nullptr;
    GameObject* btn_next = nullptr;
    GameObject* btn_prev = nullptr;

    static constexpr float kContentShownY = -7.f;
    static constexpr float kContentAboveY = 18.f;
    static constexpr float kContentGoneY = 3.8f;
    static constexpr float kBackdropAlpha = 0.8f;

    void awake() override;
    bool showing() const { return showing_; }
    void show();
    void hide();
    void setInactive();
    void renderPage();
    const AchievementPage& page() const { return page_; }
    void nextPage();
    void prevPage();

  private:
    bool showing_ = false;
    AchievementPage page_;
};

// Builds the panel under `game`, hidden, centred on the column.
AchievementsPanel& buildAchievementsPanel(SceneBuilder& b, GameObject& game);

}  // namespace askew
