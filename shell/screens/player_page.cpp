/*
 * Builds a card of fixed objects once and refills them from the save: the chart reuses a pool of
 * bars, the calendar a pool of 42 cells. buildPlayerPage has to run before show, because the
 * render methods use the stored texts and cells without null checks. show raises the card and
 * passes through showTab to render, which redraws the chosen section alone. The tab, span and
 * month live in the page; the buttons change one of them and render again. hide gives back the
 * back-stack entry and the high frame rate that show took.
 */
#include "shell/screens/player_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "persistence/save_data.h"
#include "progression/my_random.h"
#include "shell/game_scene.h"
#include "shell/screens/game_over_panel.h"
#include "shell/screens/help_panel.h"
#include "ui/kettle_back_handler.h"

namespace askew {

namespace {

// The page's own sprites and texts use kOrder + 2 up to kOrder + 5, so anything meant to lie over
// the page has to start above that.
constexpr int kOrder = 660;  // over the main menu, its options page and the achievements
constexpr float kCardW = layout::kMinViewWidth - 0.1f, kCardH = 9.5f;
constexpr float kSectionTop = 3.0f;
// The chart's plot area, in the card.
constexpr float kPlotLeft = -1.6f, kPlotRight = 2.0f, kPlotBottom = -1.6f, kPlotTop = 1.5f;
// Seven columns at this pitch span 4.2; the cells are built 0.06 smaller than the pitch, which
// leaves the gap between them.
constexpr float kCell = 0.6f;  // the calendar's pitch
constexpr float kWeekCell = 0.52f;

// The streak lines and the legend repeat this colour as the text tag #93B878, so a change here has
// to be made there as well.
const Color kWon = Color::rgb(0x93, 0xB8, 0x78);
const Color kLost = Color::rgb(0xAE, 0x2F, 0x3B);
const Color kDarkInk = Color::rgb(0x1E, 0x22, 0x28);
const Color kBest = Color::rgb(0xFF, 0xCC, 0x0D);

std::string dateText(const LocalDateTime& t) {
    // Months count from 1 and the name table from 0: month 3 reads entry 2. The month has to be
    // within 1..12.
    return std::to_string(t.day) + " " + CalendarNames::english().months[static_cast<std::size_t>(t.month - 1)];
}

const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                             "July",    "August",   "September", "October", "November", "December"};

// The points drawn: all of them up to one a segment, else an even spread that keeps the
// first, the last and the best.
std::vector<RankPoint> sampled(const std::vector<RankPoint>& points, const std::optional<RankPoint>& best,
                               std::size_t most) {
    // With no more points than asked for, nothing is dropped, and an empty or single-point list
    // passes through unchanged.
    if (points.size() <= most) return points;
    std::vector<RankPoint> out;
    // Index 0 gives the first point and index most - 1 the last, so both ends survive. With 301
    // points and 151 wanted, the step is 300 / 150, every second point. The division needs most to
    // be at least 2; the built page passes 151.
    for (std::size_t i = 0; i < most; ++i) out.push_back(points[i * (points.size() - 1) / (most - 1)]);
    if (best && std::find(out.begin(), out.end(), *best) == out.end()) {
        // The best takes the place of its neighbour in time; the order holds.
        const auto at = std::lower_bound(out.begin(), out.end(), *best,
                                         [](const RankPoint& a, const RankPoint& b) { return a.time < b.time; });
        // The search finds the first sample no earlier than the best. That sample is replaced
        // unless it is the last one, in which case the one before it gives way, so the chart still
        // ends at the newest game. Both choices keep the times ascending, provided the points came
        // in that order.
        const auto neighbour = at + 1 < out.end() ? at : at - 1;
        // The first sample is not given up either; if it is the only neighbour left, the best
        // stays out of the line, though its marker is still drawn from chart.best.
        if (neighbour != out.begin()) *neighbour = *best;
    }
    return out;
}

// Cells are reused from one month to the next, so each case sets the ground, the number's colour
// and the lower text, or the previous month's mark would show through. The lower text's colour is
// left alone where that text is empty.
void paintCell(PlayerPage::Cell& c, Mark mark, int32_t moves, const std::string& number, bool ring) {
    c.root->setActive(true);
    c.ring->setActive(ring);
    c.top->text = number;
    switch (mark) {
        case Mark::Won:
            c.ground->color = kWon;
            c.top->color = c.bottom->color = kDarkInk;
            // A win without a positive move count shows a tick in place of a number.
            c.bottom->text = moves > 0 ? std::to_string(moves) : "√";
            break;
        case Mark::Lost:
            c.ground->color = kLost;
            c.top->color = c.bottom->color = kOverlayInk;
            c.bottom->text = "×";
            break;
        case Mark::NotPlayed:
            c.ground->color = kOverlayInk.withAlpha(0.12f);
            c.top->color = kOverlayInk.withAlpha(0.8f);
            c.bottom->text = "";
            break;
        case Mark::Future:
            c.ground->color = kOverlayInk.withAlpha(0.04f);
            c.top->color = kOverlayInk.withAlpha(0.45f);
            c.bottom->text = "";
            break;
    }
}

std::string plural(int32_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string playTimeText(int64_t seconds) {
    // Negative times count as zero and part minutes are dropped: 59 seconds give "0m", and 3900
    // seconds are 65 minutes, printed as "1h 05m".
    const int64_t minutes = std::max<int64_t>(seconds, 0) / 60;
    char buf[32];
    if (minutes < 60) {
        std::snprintf(buf, sizeof buf, "%lldm", static_cast<long long>(minutes));
    } else {
        std::snprintf(buf, sizeof buf, "%lldh %02lldm", static_cast<long long>(minutes / 60),
                      static_cast<long long>(minutes % 60));
    }
    return buf;
}

void PlayerPage::awake() {
    // Lets the page be opened and closed by action name. The action's argument is ignored, so
    // opening this way lands on the rank tab, the default of show.
    gameObject().setAction("show", [this](const std::string&) { show(); });
    gameObject().setAction("hide", [this](const std::string&) { hide(); });
}

// Gives the local time together with its offset from UTC, which the rank chart needs to turn
// stored times back into local dates. Without a clock the local time is a default LocalDateTime.
PageTime PlayerPage::pageTime() const {
    const LocalDateTime local = clock ? clock->now() : LocalDateTime{};
    return {local, utcOffsetSeconds ? utcOffsetSeconds() : deviceUtcOffsetSeconds()};
}

void PlayerPage::show(Tab t) {
    if (everything == nullptr || save == nullptr) return;
    // Calling show on an open page just changes the tab. The back-stack push and the frame-rate
    // request happen once per opening, so that the single pop and release in hide balance them.
    if (!showing_) {
        showing_ = true;
        if (auto* back = KettleBackHandler::backHandlerInstance) back->PushToBackStack([this] { hide(); });
        if (frameRate) frameRate->requestHigh();
        const LocalDateTime today = pageTime().local;
        // Each opening returns the calendar to the current month, while the chosen chart span
        // carries over from the last time.
        year_ = today.year;
        month_ = today.month;
    }
    everything->setActive(true);
    showTab(t);
}

void PlayerPage::hide() {
    // Without this return a second hide would pop a back-stack entry that belongs to another
    // screen and release a frame-rate request this page no longer holds.
    if (!showing_) return;
    showing_ = false;
    if (auto* back = KettleBackHandler::backHandlerInstance) back->PopStack();
    if (everything) everything->setActive(false);
    if (frameRate) frameRate->requestLow();
}

void PlayerPage::showTab(Tab t) {
    // The tab is stored before render, which picks the section to draw from it. Sections and marks
    // are both indexed by the Tab value.
    tab_ = t;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (sections[i]) sections[i]->setActive(i == static_cast<std::size_t>(t));
        if (tabMarks[i]) tabMarks[i]->setActive(i == static_cast<std::size_t>(t));
    }
    render();
}

void PlayerPage::setSpan(RankSpan s) {
    span_ = s;
    render();
}

void PlayerPage::shiftMonth(int by) {
    const LocalDateTime today = pageTime().local;
    // Counts months from year 0 so that year ends need no special case: January 2025 is 24300, one
    // back is 24299, and that divides into year 2024, remainder 11, month 12.
    int64_t index = int64_t{year_} * 12 + (month_ - 1) + by;
    // Limits the result to the current month, whatever the size of the step, so a late press on
    // the next button cannot open a future month.
    index = std::min(index, int64_t{today.year} * 12 + (today.month - 1));
    year_ = static_cast<int32_t>(index / 12);
    month_ = static_cast<int32_t>(index % 12 + 1);
    render();
}

void PlayerPage::render() {
    // Does nothing while the page is hidden, so it can be called after any change to the save;
    // show draws afresh anyway.
    if (!showing_ || save == nullptr) return;
    switch (tab_) {
        case Tab::Rank: renderRank(); break;
        case Tab::Dailies: renderDailies(); break;
        case Tab::Records: renderRecords(); break;
    }
}

void PlayerPage::renderRank() {
    const PageTime now = pageTime();
    const RankChart chart = rankChart(save->contents(), span_, now);
    for (std::size_t i = 0; i < spanMarks.size(); ++i)
        if (spanMarks[i]) spanMarks[i]->setActive(static_cast<int>(i) == (span_ == RankSpan::Last30Days ? 0 : 1));
    // A negative bestEver means there is no best rank yet, and that half of the line is left out.
    rankSummary->text = "rank now: " + cgChessBoardScript::getRankColor(chart.current, "") +
                        (chart.bestEver >= 0 ? "   best ever: " + cgChessBoardScript::getRankColor(chart.bestEver, "") : "");
    const auto xOf = [&](int64_t t) {
        // A span of no length would divide by zero; its points go to the right edge instead.
        // Otherwise a time halfway through gives 0.5 and lands at x = 0.2, the middle of the plot.
        const double f = chart.to > chart.from ? static_cast<double>(t - chart.from) / static_cast<double>(chart.to - chart.from) : 1.0;
        return kPlotLeft + static_cast<float>(f) * (kPlotRight - kPlotLeft);
    };
    const auto yOf = [&](int32_t rank) {
        // The divisor is at least 1, so a chart whose low and high are equal draws along the
        // bottom edge. With low 800 and high 1000, rank 900 gives 0.5 and y = -0.05.
        const float f = static_cast<float>(rank - chart.low) / static_cast<float>(std::max(1, chart.high - chart.low));
        return kPlotBottom + f * (kPlotTop - kPlotBottom);
    };
    // The middle rank is rounded to a whole number, and its grid line is placed at that rounded
    // value so line and label agree: 801 to 804 gives 802, a third of the way up.
    const int32_t ranks[3] = {chart.low, (chart.low + chart.high) / 2, chart.high};
    for (std::size_t i = 0; i < 3; ++i) {
        rankLabels[i]->text = std::to_string(ranks[i]);
        rankLabels[i]->transform().localPosition.y = yOf(ranks[i]);
        gridLines[i]->transform().localPosition.y = yOf(ranks[i]);
    }
    // These are the same times that xOf places at the left, middle and right of the plot, so the
    // dates match the line above them.
    const int64_t times[3] = {chart.from, chart.from + (chart.to - chart.from) / 2, chart.to};
    for (std::size_t i = 0; i < 3; ++i) dateLabels[i]->text = dateText(now.localAt(times[i]));

    // A line through n points takes n - 1 bars, hence one point more than there are segments.
    const std::vector<RankPoint> drawn = sampled(chart.points, chart.best, segments.size() + 1);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        SpriteRenderer* seg = segments[i];
        // Bars beyond the last pair of points are switched off, as they may still hold the line of
        // a longer chart. A single game draws no bar.
        const bool used = i + 1 < drawn.size();
        seg->gameObject().setActive(used);
        if (!used) continue;
        const Vec2 a{xOf(drawn[i].time), yOf(drawn[i].rank)}, b{xOf(drawn[i + 1].time), yOf(drawn[i + 1].rank)};
        const float dx = b.x - a.x, dy = b.y - a.y;
        Transform& t = seg->transform();
        // A bar is centred between its two points, turned by the slope in degrees and stretched to
        // their distance. Points 0.3 apart across and 0.4 up give a length of 0.5 and an angle of
        // about 53 degrees.
        t.localPosition = {(a.x + b.x) / 2, (a.y + b.y) / 2};
        t.localRotation = std::atan2(dy, dx) * 180.f / 3.14159265f;
        // The extra 0.03 makes neighbouring bars overlap, which closes the notch where the line
        // bends.
        seg->size = {std::sqrt(dx * dx + dy * dy) + 0.03f, 0.045f};
    }
    bestMarker->setActive(chart.best.has_value());
    if (chart.best) {
        bestMarker->transform().localPosition = {xOf(chart.best->time), yOf(chart.best->rank)};
        bestLabel->text = "best " + std::to_string(chart.best->rank);
        // Inside the plot: the label turns to the side with room.
        const bool right = bestMarker->transform().localPosition.x < 0.8f;
        bestLabel->align = right ? Align::Left : Align::Right;
        // The label's box is 1.2 wide and placed by its centre, so half of it, 0.6, is added to
        // the 0.14 gap from the marker. The offset is relative to the marker, which is the label's
        // parent.
        bestLabel->transform().localPosition = {right ? 0.14f + 0.6f : -0.14f - 0.6f, 0.2f};
    }
    // Counts the chart's points before sampling, so the note gives the true number of games even
    // when fewer are drawn.
    const int32_t games = static_cast<int32_t>(chart.points.size());
    if (games > 0) {
        // An empty chart has two causes with different notes: no stored history at all, or a
        // history with nothing in the chosen span. The key is looked up with count first because
        // at throws when it is missing.
        chartNote->text = plural(games, "ranked game", "ranked games") +
                          (span_ == RankSpan::Last30Days ? " in the last 30 days" : " kept");
    } else if (parseRankHistory(save->contents().strings.count(kRankHistoryKey)
                                    ? save->contents().strings.at(kRankHistoryKey)
                                    : "")
                   .empty()) {
        chartNote->text = "The chart starts with your next ranked game.";
    } else {
        chartNote->text = "No ranked games in the last 30 days.";
    }
}

void PlayerPage::renderDailies() {
    const SaveContents& c = save->contents();
    const LocalDateTime today = pageTime().local;
    monthTitle->text = std::string(kMonthNames[month_ - 1]) + " " + std::to_string(year_);
    // The button disappears once the shown month is the current one, in line with the limit in
    // shiftMonth.
    if (nextMonthButton) nextMonthButton->setActive(year_ * 12 + month_ < today.year * 12 + today.month);
    const MonthGrid grid = dailyMonth(c, year_, month_, today);
    for (std::size_t i = 0; i < days.size(); ++i) {
        // Shifts the cell index by the weekday on which the month starts. With firstWeekday 2 and
        // 30 days, cells 2 to 31 hold days 1 to 30 and the rest are hidden. At most 6 + 31 = 37
        // cells are needed, so 42 suffice.
        const int at = static_cast<int>(i) - grid.firstWeekday;
        if (at < 0 || at >= static_cast<int>(grid.days.size())) {
            days[i].root->setActive(false);
            continue;
        }
        const DayCell& d = grid.days[static_cast<std::size_t>(at)];
        paintCell(days[i], d.mark, d.moves, std::to_string(d.day), d.today);
    }
    // Streaks are reckoned from today and not from the month on view, so paging through the
    // calendar leaves them unchanged.
    const Streaks ds = dailyStreaks(c, today);
    dailyStreakLine->text = "daily streak: <#93B878>" + std::to_string(ds.current) + "</color>   longest: " +
                            std::to_string(ds.longest);
    // Asks for as many weeks as there are cells; the loop below still stops at the shorter of the
    // two lists.
    const std::vector<WeekCell> row = weeksRow(c, today, static_cast<int>(weeks.size()));
    for (std::size_t i = 0; i < weeks.size() && i < row.size(); ++i)
        paintCell(weeks[i], row[i].mark, row[i].moves, "W" + std::to_string(row[i].week), row[i].thisWeek);
    const Streaks ws = weeklyStreaks(c, today);
    weeklyStreakLine->text = "weekly streak: <#93B878>" + std::to_string(ws.current) + "</color>   longest: " +
                             std::to_string(ws.longest);
}

void PlayerPage::renderRecords() {
    const std::vector<ModeRecord> records = modeRecords(save->contents());
    for (std::size_t i = 0; i < modeLines.size() && i < records.size(); ++i) {
        const ModeRecord& r = records[i];
        std::string games = plural(r.games, "game", "games");
        // In versus the two counts are read as games won by white and by black, and draws are
        // listed too; the other modes show won and lost.
        if (r.mode == "versus") {
            games += " · white " + std::to_string(r.wins) + " · black " + std::to_string(r.losses) +
                     " · drawn " + std::to_string(r.draws);
        } else {
            games += " · " + std::to_string(r.wins) + " won · " + std::to_string(r.losses) + " lost";
        }
        std::vector<std::string> bests;
        if (r.best) {
            // The same optional figure means a different thing in each mode, so its wording is
            // chosen here; modes not named fall under fewest moves.
            const char* what = r.mode == "ranked" ? "best rank " : r.mode == "freeplay" ? "best board won " : "fewest moves ";
            bests.push_back(what + std::to_string(*r.best));
        }
        if (r.averageMoves) {
            char average[32];
            std::snprintf(average, sizeof average, "%.1f moves a win", *r.averageMoves);
            bests.emplace_back(average);
        }
        std::string text = "<b>" + r.mode + "</b>\n<size=80%>" + games + "\n";
        // Joins the figures with dots and ends the line after the last. A best of 1200 and an
        // average of 31.5 in ranked give "best rank 1200 · 31.5 moves a win". With neither figure
        // the line is absent and leaves no blank row.
        for (std::size_t k = 0; k < bests.size(); ++k) text += (k ? " · " : "") + bests[k] + (k + 1 == bests.size() ? "\n" : "");
        modeLines[i]->text = text + "played " + playTimeText(r.seconds) + "</size>";
    }
    // This is the save's own total, not the sum of the modes' times above it.
    const int64_t total = std::chrono::duration_cast<std::chrono::seconds>(save->TotalPlayTime()).count();
    totalLine->text = "time in the game: " + playTimeText(total);
}

namespace {

PlayerPage::Cell buildCell(SceneBuilder& b, GameObject& parent, const std::string& name, Vec2 at, Vec2 size) {
    PlayerPage::Cell c;
    c.root = &b.object(&parent, name, at);
    // A ring: the light edge, and the card's ground inside it under the cell's own colour.
    c.ring = &b.object(c.root, "today", {0, 0});
    // The ring is 0.08 larger than the cell in both directions, so a rim of 0.04 shows on each
    // side.
    b.sprite(*c.ring, {size.x + 0.08f, size.y + 0.08f}, kOverlayInk, kOrder + 2, Shape::RoundedRectangle, 0.1f);
    GameObject& inset = b.object(c.ring, "inset", {0, 0});
    // The cell's ground is often nearly transparent, so without this opaque-looking layer the
    // ring's light fill would show through the whole cell. As the ring's child it appears and
    // vanishes with it.
    b.sprite(inset, size, overlayGround(b.pal), kOrder + 2, Shape::RoundedRectangle, 0.08f);
    GameObject& ground = b.object(c.root, "ground", {0, 0});
    c.ground = &b.sprite(ground, size, kOverlayInk.withAlpha(0.12f), kOrder + 3, Shape::RoundedRectangle, 0.08f);
    GameObject& top = b.object(c.root, "number", {0, size.y * 0.2f});
    c.top = &b.text(top, "", 0.13f, kOverlayInk, kOrder + 4);
    GameObject& bottom = b.object(c.root, "moves", {0, -size.y * 0.18f});
    c.bottom = &b.text(bottom, "", 0.19f, kOverlayInk, kOrder + 4);
    return c;
}

// A tab or span button with the bar that marks it chosen.
GameObject& choice(SceneBuilder& b, GameObject& parent, const std::string& name, Vec2 at, float width,
                   const std::string& label, std::function<void()> press, GameObject*& mark) {
    ZButton& z = b.zbutton(&parent, name, at, label, 0.2f, {width, 0.48f}, kOrder + 3, kOverlayInk,
                           overlayGround(b.pal), std::move(press));
    // The bar is a sibling of the button and sits 0.3 below its centre, just clear of the button's
    // half height of 0.24. It is handed back through the reference so the page can switch it on
    // and off.
    mark = &b.object(&parent, name + "Chosen", {at.x, at.y - 0.3f});
    b.sprite(*mark, {width - 0.3f, 0.05f}, kBest, kOrder + 3, Shape::RoundedRectangle, 0.025f);
    return z.gameObject();
}

void buildRankSection(SceneBuilder& b, PlayerPage& page, GameObject& s) {
    const Color ink = kOverlayInk;
    GameObject& summary = b.object(&s, "rankSummary", {0, 2.75f});
    page.rankSummary = &b.text(summary, "", 0.22f, ink, kOrder + 2);
    // The button's action keeps a reference to the page, so the page has to live as long as its
    // buttons. The marks' order, last 30 days then all time, is the one renderRank relies on.
    choice(b, s, "last30Days", {-1.05f, 2.25f}, 2.0f, "• last 30 days", [&page] { page.setSpan(RankSpan::Last30Days); },
           page.spanMarks[0]);
    choice(b, s, "allTime", {1.05f, 2.25f}, 2.0f, "• all time", [&page] { page.setSpan(RankSpan::AllTime); },
           page.spanMarks[1]);

    GameObject& plot = b.object(&s, "rankPlot", {0, 0});
    const float w = kPlotRight - kPlotLeft, h = kPlotTop - kPlotBottom;
    GameObject& area = b.object(&plot, "plotArea", {(kPlotLeft + kPlotRight) / 2, (kPlotTop + kPlotBottom) / 2});
    b.sprite(area, {w, h}, ink.withAlpha(0.04f), kOrder + 2);
    GameObject& yAxis = b.object(&plot, "rankAxis", {kPlotLeft, (kPlotTop + kPlotBottom) / 2});
    b.sprite(yAxis, {0.03f, h}, ink.withAlpha(0.6f), kOrder + 3);
    GameObject& xAxis = b.object(&plot, "dateAxis", {(kPlotLeft + kPlotRight) / 2, kPlotBottom});
    b.sprite(xAxis, {w, 0.03f}, ink.withAlpha(0.6f), kOrder + 3);
    GameObject& yTitle = b.object(&plot, "rankAxisTitle", {kPlotLeft - 0.05f, kPlotTop + 0.22f});
    b.text(yTitle, "rank", 0.17f, ink.withAlpha(kQuietTextAlpha), kOrder + 3, Align::Center);
    for (std::size_t i = 0; i < 3; ++i) {
        // The height of 0 is a placeholder for labels and grid lines alike; renderRank moves them
        // to their ranks.
        GameObject& label = b.object(&plot, "rankLabel" + std::to_string(i), {kPlotLeft - 0.3f, 0});
        page.rankLabels[i] = &b.text(label, "", 0.16f, ink.withAlpha(0.85f), kOrder + 3, Align::Center);
        page.gridLines[i] = &b.object(&plot, "gridLine" + std::to_string(i), {(kPlotLeft + kPlotRight) / 2, 0});
        b.sprite(*page.gridLines[i], {w, 0.015f}, ink.withAlpha(0.15f), kOrder + 2);
        // The outer dates are pulled in by 0.35 because their text is centred and would otherwise
        // stick out well beyond the plot's ends.
        const float x = i == 0 ? kPlotLeft + 0.35f : (i == 1 ? (kPlotLeft + kPlotRight) / 2 : kPlotRight - 0.35f);
        GameObject& date = b.object(&plot, "dateLabel" + std::to_string(i), {x, kPlotBottom - 0.2f});
        page.dateLabels[i] = &b.text(date, "", 0.16f, ink.withAlpha(0.85f), kOrder + 3, Align::Center);
    }
    GameObject& xTitle = b.object(&plot, "dateAxisTitle", {(kPlotLeft + kPlotRight) / 2, kPlotBottom - 0.48f});
    b.text(xTitle, "date", 0.17f, ink.withAlpha(kQuietTextAlpha), kOrder + 3);
    // All the bars are made here and start hidden, so redrawing the chart creates no objects.
    for (int i = 0; i < PlayerPage::kChartSegments; ++i) {
        GameObject& seg = b.object(&plot, "segment" + std::to_string(i), {0, 0});
        page.segments.push_back(&b.sprite(seg, {0.1f, 0.045f}, Color::rgb(0x4b, 0x8b, 0xcc), kOrder + 4,
                                          Shape::RoundedRectangle, 0.02f));
        seg.setActive(false);
    }
    page.bestMarker = &b.object(&plot, "bestMarker", {0, 0});
    b.sprite(*page.bestMarker, {0.2f, 0.2f}, kBest, kOrder + 5, Shape::Circle);
    GameObject& bestLabel = b.object(page.bestMarker, "bestLabel", {0.74f, 0.2f});
    // The width of 1.2 is tied to the 0.6 in renderRank's label offset; change them together.
    page.bestLabel = &b.text(bestLabel, "", 0.17f, kBest, kOrder + 5, Align::Left, 1.2f);
    page.bestMarker->setActive(false);

    GameObject& note = b.object(&s, "chartNote", {0, -2.6f});
    page.chartNote = &b.text(note, "", 0.19f, ink.withAlpha(0.85f), kOrder + 2, Align::Center, kCardW - 0.4f);
}

void buildDailiesSection(SceneBuilder& b, PlayerPage& page, GameObject& s) {
    const Color ink = kOverlayInk;
    const Color ground = overlayGround(b.pal);
    GameObject& title = b.object(&s, "monthTitle", {0, 2.8f});
    page.monthTitle = &b.text(title, "", 0.25f, ink, kOrder + 2);
    b.zbutton(&s, "previousMonth", {-1.85f, 2.8f}, "‹", 0.3f, {0.56f, 0.5f}, kOrder + 3, ink, ground,
              [&page] { page.shiftMonth(-1); });
    page.nextMonthButton = &b.zbutton(&s, "nextMonth", {1.85f, 2.8f}, "›", 0.3f, {0.56f, 0.5f}, kOrder + 3, ink,
                                      ground, [&page] { page.shiftMonth(1); })
                                .gameObject();
    const char* weekdays[] = {"M", "T", "W", "T", "F", "S", "S"};
    // Three pitches to the left of the centre, at -1.8, puts the fourth column in the middle of
    // the card.
    const float left = -3 * kCell;
    for (int i = 0; i < 7; ++i) {
        GameObject& wd = b.object(&s, "weekday" + std::to_string(i), {left + static_cast<float>(i) * kCell, 2.35f});
        b.text(wd, weekdays[i], 0.16f, ink.withAlpha(kQuietTextAlpha), kOrder + 2);
    }
    for (int i = 0; i < 42; ++i) {
        // The remainder picks the column and the quotient the row: cell 15 is column 1, row 2, at
        // x = -1.2, y = 0.75. Column 0 stands under Monday, so firstWeekday has to count from
        // Monday.
        const Vec2 at{left + static_cast<float>(i % 7) * kCell, 1.95f - static_cast<float>(i / 7) * kCell};
        page.days.push_back(buildCell(b, s, "day" + std::to_string(i), at, {kCell - 0.06f, kCell - 0.06f}));
    }
    // Six rows down and 0.1 back up gives -1.55, below the last row, whose cells end at -1.32.
    GameObject& daily = b.object(&s, "dailyStreak", {0, 1.95f - 6 * kCell + 0.1f});
    page.dailyStreakLine = &b.text(daily, "", 0.2f, ink, kOrder + 2);

    GameObject& heading = b.object(&s, "weeklyHeading", {0, -2.05f});
    b.text(heading, "weekly challenges", 0.18f, ink.withAlpha(kQuietTextAlpha), kOrder + 2);
    // Half the distance between the first and last centres, so the row is centred: eight weeks run
    // from -1.82 to 1.82.
    const float weeksLeft = -(PlayerPage::kWeeks - 1) * kWeekCell / 2;
    for (int i = 0; i < PlayerPage::kWeeks; ++i) {
        const Vec2 at{weeksLeft + static_cast<float>(i) * kWeekCell, -2.5f};
        page.weeks.push_back(buildCell(b, s, "week" + std::to_string(i), at, {kWeekCell - 0.05f, 0.5f}));
    }
    GameObject& weekly = b.object(&s, "weeklyStreak", {0, -2.98f});
    page.weeklyStreakLine = &b.text(weekly, "", 0.2f, ink, kOrder + 2);
    GameObject& legend = b.object(&s, "legend", {0, -3.38f});
    b.text(legend, "<#93B878>won (moves)</color> · <#E0606B>× lost</color> · not played", 0.16f,
           ink.withAlpha(0.85f), kOrder + 2);
}

void buildRecordsSection(SceneBuilder& b, PlayerPage& page, GameObject& s) {
    VerticalStack rows(3.0f, 0.1f);
    for (std::size_t i = 0; i < page.modeLines.size(); ++i) {
        // The text box is 4.0 wide and placed by its centre; adding its half, 2.0, starts the text
        // 0.3 inside the card's left edge.
        GameObject& o = b.object(&s, "record" + std::to_string(i), {-kCardW / 2 + 0.3f + 2.0f, rows.take(1.05f)});
        page.modeLines[i] = &b.text(o, "", 0.24f, kOverlayInk, kOrder + 2, Align::Left, 4.0f);
    }
    GameObject& total = b.object(&s, "totalTime", {0, rows.take(0.3f)});
    page.totalLine = &b.text(total, "", 0.19f, kOverlayInk.withAlpha(0.85f), kOrder + 2);
}

}  // namespace

PlayerPage& buildPlayerPage(SceneBuilder& b, GameObject& game) {
    using namespace layout;
    const float centreY = (kViewTop + kViewBottom) / 2;
    GameObject& root = b.object(&game, "PlayerPage", {0, 0});
    // The component sits on the root, which stays active, while hiding switches off its child
    // "everything". That way the show action remains available on a hidden page.
    auto& page = root.add<PlayerPage>();
    GameObject& everything = b.object(&root, "everything", {0, centreY});
    page.everything = &everything;
    GameObject& card = modalCard(b, everything, {kCardW, kCardH}, kOrder);

    GameObject& title = b.object(&card, "title", {0, kCardH / 2 - 0.42f});
    b.text(title, "Your progress", 0.36f, kOverlayInk, kOrder + 2);
    const char* tabs[] = {"• rank", "• dailies", "• records"};
    for (std::size_t i = 0; i < 3; ++i) {
        // The index becomes the Tab value, so the labels, the sections built below and the enum
        // have to keep the same order.
        const auto tab = static_cast<PlayerPage::Tab>(i);
        choice(b, card, std::string("tab") + std::to_string(i), {(static_cast<float>(i) - 1) * 1.45f, kCardH / 2 - 1.0f},
               1.38f, tabs[i], [&page, tab] { page.showTab(tab); }, page.tabMarks[i]);
        // The offset works out to 0, so positions inside a section are measured from the card's
        // centre.
        page.sections[i] = &b.object(&card, std::string("section") + std::to_string(i), {0, kSectionTop - 3.0f});
    }
    buildRankSection(b, page, *page.sections[0]);
    buildDailiesSection(b, page, *page.sections[1]);
    buildRecordsSection(b, page, *page.sections[2]);

    const float backW = b.widthFor({"• back"}, 0.24f, 1.6f);
    b.zbutton(&card, "playerPageBack", {0, -kCardH / 2 + 0.45f}, "• back", 0.24f, {backW, 0.52f}, kOrder + 3,
              kOverlayInk, overlayGround(b.pal), [&page] { page.hide(); });
    // Hidden last, with the cells, texts and marks still unset; the first show fills the chosen
    // section before it is seen.
    everything.setActive(false);
    return page;
}

}  // namespace askew
