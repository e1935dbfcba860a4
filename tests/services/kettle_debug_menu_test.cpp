/*
 * Drives the debug menu through a headless scene, by shortcut, tap, drag and three-finger touch,
 * and reads back its buttons and console text. Actions registered before the menu exists wait in a
 * queue and become buttons once it has started, while later ones become buttons at once. Log
 * records reach the console through KettleDebug, so the fixture turns logging on before a test
 * builds its menu. The menu's registration, instance and visibility event are reached through the
 * class, which is why the fixture undoes its subscription and its logging after each test. The
 * last two tests cover layout under changing camera sizes and scrolling back through old records.
 */
#include "services/kettle_debug_menu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>

#include "platform/headless/headless.h"
#include "tests/support/log_capture.h"
#include "ui/zbutton.h"

namespace askew {
namespace {

using testing::LogCapture;

// Builds the time in the machine's own zone, with tm_isdst at -1 so that mktime settles daylight
// saving itself. The hour passed in is then the hour the console prints, wherever the test runs.
std::chrono::system_clock::time_point localTime(int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 23;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

TEST(KettleDebugMenuConsole, EachRecordShowsItsTimeOriginAndMessageInItsTypesColour) {
    struct Case {
        DebugLogInfo record;
        std::string entry;
    };
    // The hours cover the turns of a twelve-hour clock: 0 prints as 12 AM, 12 as 12 PM and 13 as 1
    // PM, with the hour unpadded but minutes and seconds in two digits. An empty class name turns
    // the method into N/A, even though "main" was given. Exception shares the red of Error, and
    // Assert the white of Log.
    const Case cases[] = {
        {{"saved", "SaveData", "SaveAsync", localTime(13, 5, 9), LogType::Log},
         "<size=80%><#FFFFFF>[1:05:09 PM] (SaveData : SaveAsync)</size>\nsaved</color>\n\n"},
        {{"disk full", "AtomicFile", "write", localTime(0, 0, 0), LogType::Error},
         "<size=80%><#FF0000>[12:00:00 AM] (AtomicFile : write)</size>\ndisk full</color>\n\n"},
        {{"slow", "", "main", localTime(12, 30, 0), LogType::Warning},
         "<size=80%><#FFFF00>[12:30:00 PM] ( : N/A)</size>\nslow</color>\n\n"},
        {{"x", "A", "b", localTime(9, 1, 2), LogType::Exception},
         "<size=80%><#FF0000>[9:01:02 AM] (A : b)</size>\nx</color>\n\n"},
        {{"y", "A", "b", localTime(23, 59, 59), LogType::Assert},
         "<size=80%><#FFFFFF>[11:59:59 PM] (A : b)</size>\ny</color>\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.message);
        EXPECT_EQ(KettleDebugMenu::consoleEntry(c.record), c.entry);
    }
}

class KettleDebugMenuTest : public ::testing::Test {
  protected:
    KettleDebugMenuTest() {
        GameObject& c = h.scene().create("Main Camera");
        c.tag = "MainCamera";
        c.add<Camera>();
        KettleDebug::Initialize(true);
        KettleDebugMenu::VisibilityChanged.subscribe([this](bool v) { shown.push_back(v); });
    }
    // The subscription captures this fixture, so it has to go before the fixture does, or a later
    // test's menu would call into a destroyed object.
    ~KettleDebugMenuTest() override {
        KettleDebugMenu::VisibilityChanged.clear();
        KettleDebug::Shutdown();
    }
    GameObject& find(const std::string& name) { return *h.scene().find(name); }
    bool visible(const std::string& name) { return find(name).activeInHierarchy(); }

    // Declared before the harness, so it is destroyed after it and still captures whatever the
    // scene writes while it is torn down.
    LogCapture written;
    HeadlessHarness h;
    std::vector<bool> shown;
};

TEST_F(KettleDebugMenuTest, QueuedActionsAppearInOrderAndRunOnlyWhileTheirPredicateHolds) {
    int saves = 0, resets = 0;
    bool resetAllowed = false;
    KettleDebugMenu::RegisterDebugAction("save now", [&] { ++saves; });
    // The last argument asks for the menu to close once the action has run; "save now" leaves it
    // out, so its tap keeps the menu open.
    KettleDebugMenu::RegisterDebugAction(
        "reset", [&] { ++resets; }, [&] { return resetAllowed; }, true);
    KettleDebugMenu::Initialize(h.scene());
    // One frame lets the menu's start run, which writes the completion line checked below.
    h.step();
    KettleDebugMenu* menu = KettleDebugMenu::instance();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->isShowing());
    EXPECT_FALSE(visible("panel"));
    EXPECT_TRUE(written.has("[KETTLE] (KettleDebugMenu : start) Initialization complete!"));
    ASSERT_EQ(menu->buttons().size(), 2u);
    EXPECT_EQ(menu->buttons()[0]->text->text, "save now");
    // A smaller y is lower on the screen, so the action registered later sits below the earlier
    // one.
    EXPECT_LT(menu->buttons()[1]->transform().localPosition.y,
              menu->buttons()[0]->transform().localPosition.y);

    h.pressShortcut('d');
    EXPECT_TRUE(menu->isShowing());
    EXPECT_TRUE(visible("actionsPanel"));
    EXPECT_FALSE(visible("consolePanel"));
    EXPECT_FALSE(menu->buttons()[1]->pressable());

    // The predicate still answers false, so this tap must neither run the action nor close the
    // menu.
    h.tapObject(find("action_reset"));
    h.tapObject(find("action_save now"));
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(menu->isShowing());

    resetAllowed = true;
    h.tapObject(find("refreshTab"));
    h.tapObject(find("action_reset"));
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(menu->isShowing());  // this one closes the menu when done
    // The first false is raised before the menu has ever been opened, the true by the shortcut,
    // and the last false by the reset action closing it.
    EXPECT_EQ(shown, (std::vector<bool>{false, true, false}));

    KettleDebugMenu::RegisterDebugAction("late", nullptr);
    EXPECT_EQ(menu->buttons().size(), 3u);  // the menu exists: made at once

    LogCapture again;
    KettleDebugMenu::Initialize(h.scene());
    EXPECT_TRUE(
        again.hasPrefix("[KETTLE] (KettleDebugMenu : Initialize) KettleDebugMenu is "
                        "already initialized!",
                        LogLevel::Warning));
}

TEST_F(KettleDebugMenuTest, TheConsoleTabShowsNewRecordsOnceEachAndAThreeFingerTapToggles) {
    KettleDebugMenu::Initialize(h.scene());
    h.step();
    KettleDebugMenu* menu = KettleDebugMenu::instance();
    KettleDebug::LogWarning("low disk");
    h.touchDown({-1, 0}, 1);
    h.touchDown({0, 0}, 2);
    h.touchDown({1, 0}, 3);
    EXPECT_TRUE(menu->isShowing());
    // The menu is already open while the three fingers are down. They are lifted first so that the
    // next tap is a single touch.
    h.touchUp({-1, 0}, 1);
    h.touchUp({0, 0}, 2);
    h.touchUp({1, 0}, 3);

    h.tapObject(find("consoleTab"));
    EXPECT_TRUE(visible("consolePanel"));
    EXPECT_FALSE(visible("actionsPanel"));
    // A reference to the live text, so the later checks see each refresh without fetching it
    // again.
    const std::string& text = menu->consoleLogText->text;
    EXPECT_NE(text.find("<#FFFF00>"), std::string::npos);
    EXPECT_NE(text.find("low disk"), std::string::npos);
    EXPECT_NE(text.find("Initialization complete!"), std::string::npos);

    h.tapObject(find("refreshTab"));
    // The first and the last match are the same position only if the text occurs once.
    EXPECT_EQ(text.find("low disk"), text.rfind("low disk"));  // not appended twice

    for (int i = 0; i < 40; ++i) KettleDebug::Log("line " + std::to_string(i));
    menu->Refresh();
    EXPECT_EQ(text.find("low disk"), std::string::npos);  // above what fits
    EXPECT_NE(text.find("line 39"), std::string::npos);

    h.tapObject(find("closeTab"));
    EXPECT_FALSE(menu->isShowing());
}

// The window may change after the menu is built (the game sizes its camera later, a window
// is resized): the tab row stays inside the view, each tab as wide as it touches.
TEST_F(KettleDebugMenuTest, TheTabsFitTheViewAsItIsWhenTheMenuOpens) {
    KettleDebugMenu::Initialize(h.scene());
    h.step();
    Camera& cam = *h.scene().mainCamera();
    for (Vec2 world : {Vec2{4.5f, 8.f}, Vec2{12.f, 7.f}, Vec2{5.625f, 10.f}}) {
        SCOPED_TRACE(::testing::Message() << world.x << "x" << world.y);
        // The menu was built under the camera's first size, so a layout fixed at that moment would
        // fail here; each pass changes the size while the menu is closed and then opens it.
        cam.worldSize = world;
        h.pressShortcut('d');
        ASSERT_TRUE(KettleDebugMenu::instance()->isShowing());
        const Vec2 half = cam.visibleSize() / 2;
        // Sweeps from the left edge of the view. Each tab must begin at or after the right edge of
        // the one before it, and the last must end within half a unit of the view's right edge.
        float right = -half.x;
        for (const char* tab : {"actionsTab", "consoleTab", "refreshTab", "closeTab"}) {
            ZButton& z = *find(tab).get<ZButton>();
            const Vec2 at = z.transform().position() - cam.transform().position();
            EXPECT_LE(std::abs(at.y) + z.bg->size.y / 2, half.y) << tab;
            EXPECT_GE(at.x - z.bg->size.x / 2, right) << tab << " clear of the one before";
            right = at.x + z.bg->size.x / 2;
            EXPECT_EQ(z.gameObject().get<BoxCollider>()->size, z.bg->size) << tab;
        }
        EXPECT_LE(right, half.x);
        EXPECT_GT(right, half.x - 0.5f) << "the row spans the view";
        h.pressShortcut('d');
    }
}

// A drag over the console brings older entries in and takes them back out; new records
// keep a scrolled-back view where it is.
TEST_F(KettleDebugMenuTest, TheConsoleScrollsBackByADrag) {
    KettleDebugMenu::Initialize(h.scene());
    h.step();
    KettleDebugMenu* menu = KettleDebugMenu::instance();
    for (int i = 0; i < 60; ++i) KettleDebug::Log("line " + std::to_string(i));
    h.pressShortcut('d');
    h.tapObject(find("consoleTab"));
    const std::string& text = menu->consoleLogText->text;
    ASSERT_NE(text.find("line 59<"), std::string::npos);
    EXPECT_EQ(text.find("line 0<"), std::string::npos);

    const Vec2 centre = find("consoleLogText").transform().position();
    // One finger goes down, moves in four equal parts and lifts at the full distance, so the
    // scroll has to add up over several moves.
    auto drag = [&](float dy) {
        h.touchDown(centre);
        for (int i = 1; i <= 4; ++i) h.touchMove(centre + Vec2{0, dy * static_cast<float>(i) / 4});
        h.touchUp(centre + Vec2{0, dy});
    };
    drag(-3.5f * KettleDebugMenu::kScrollStep);  // pulled down: older ones come in
    EXPECT_EQ(menu->consoleScrolledBack(), 3u);
    EXPECT_NE(text.find("line 56<"), std::string::npos);
    EXPECT_EQ(text.find("line 57<"), std::string::npos);
    EXPECT_TRUE(menu->isShowing()) << "a drag is no tap on a tab";

    KettleDebug::Log("line 60");
    h.tapObject(find("refreshTab"));
    EXPECT_EQ(menu->consoleScrolledBack(), 4u) << "the view stays on line 56";
    EXPECT_NE(text.find("line 56<"), std::string::npos);

    // Far more than there is to scroll: the offset stops at the oldest record, and the opposite
    // drag stops it at 0.
    drag(-100.f);
    EXPECT_NE(text.find("line 0<"), std::string::npos) << "as far back as is kept";
    drag(100.f);
    EXPECT_EQ(menu->consoleScrolledBack(), 0u);
    EXPECT_NE(text.find("line 60<"), std::string::npos);
}

}  // namespace
}  // namespace askew
