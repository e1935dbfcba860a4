#pragma once
// The player's page: the rank over time as a line chart (the last 30 days or all time, the
// best marked), the month of dailies with the streaks and the row of weekly challenges, and
// the records of every mode. A card over the menus, one section at a time under three tabs;
// it reads the save's contents and changes nothing. The back key closes it.

#include <array>
#include <functional>
#include <vector>

#include "board/hooks.h"
#include "platform/scene.h"
#include "progression/player_stats.h"
#include "shell/screens/builder.h"

namespace askew {

class SaveData;
class Clock;

class PlayerPage : public Component {
  public:
    enum class Tab { Rank, Dailies, Records };
    static constexpr int kChartSegments = 150;  // more games than that are drawn sampled
    static constexpr int kWeeks = 8;

    SaveData* save = nullptr;
    const Clock* clock = nullptr;
    FrameRate* frameRate = nullptr;
    // How far local time is ahead of UTC; empty: the device's zone.
    std::function<int32_t()> utcOffsetSeconds;

    GameObject* everything = nullptr;
    std::array<GameObject*, 3> sections{};  // by Tab
    std::array<GameObject*, 3> tabMarks{};  // under the selected tab's button
    std::array<GameObject*, 2> spanMarks{};  // under the selected span's button

    // The rank section.
    TextRenderer* rankSummary = nullptr;
    TextRenderer* chartNote = nullptr;
    std::array<TextRenderer*, 3> rankLabels{};  // low, middle, high
    std::array<GameObject*, 3> gridLines{};
    std::array<TextRenderer*, 3> dateLabels{};  // from, middle, to
    std::vector<SpriteRenderer*> segments;
    GameObject* bestMarker = nullptr;
    TextRenderer* bestLabel = nullptr;

    // The dailies section.
    TextRenderer* monthTitle = nullptr;
    GameObject* nextMonthButton = nullptr;
    struct Cell {
        GameObject* root = nullptr;
        SpriteRenderer* ground = nullptr;
        GameObject* ring = nullptr;  // today
        TextRenderer* top = nullptr;     // the day (or week) number
        TextRenderer* bottom = nullptr;  // the moves of a win, "×" for a loss
    };
    std::vector<Cell> days;   // 42: six rows of a week
    std::vector<Cell> weeks;  // kWeeks, this week last
    TextRenderer* dailyStreakLine = nullptr;
    TextRenderer* weeklyStreakLine = nullptr;

    // The records section: one title and two lines a mode.
    std::array<TextRenderer*, 5> modeLines{};
    TextRenderer* totalLine = nullptr;

    void awake() override;
    bool showing() const { return showing_; }
    void show(Tab tab = Tab::Rank);
    void hide();
    void showTab(Tab tab);
    Tab tab() const { return tab_; }
    void setSpan(RankSpan span);
    RankSpan span() const { return span_; }
    // Moves the calendar by whole months, never past this month.
    void shiftMonth(int by);
    // Draws the current section again from the save (a merged copy, a finished game).
    void render();
    PageTime pageTime() const;
    int32_t shownYear() const { return year_; }
    int32_t shownMonth() const { return month_; }

  private:
    void renderRank();
    void renderDailies();
    void renderRecords();
    bool showing_ = false;
    Tab tab_ = Tab::Rank;
    RankSpan span_ = RankSpan::Last30Days;
    int32_t year_ = 0, month_ = 0;  // the calendar's; 0 until first shown
};

// Builds the page under `game`, hidden, centred on the column.
PlayerPage& buildPlayerPage(SceneBuilder& b, GameObject& game);

// "1h 05m", "12m", "0m": the time a mode was played.
std::string playTimeText(int64_t seconds);

}  // namespace askew
