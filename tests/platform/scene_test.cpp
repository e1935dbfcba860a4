/*
 * Drives a Scene by hand, one frame call at a time, and checks which component callbacks run and
 * in what order. Probe components append "name:event" strings to a vector held by the test, so
 * comparing whole sequences catches an extra call as surely as a missing one. The TouchScene tests
 * queue finger events on the scene's input, run a frame to deliver them, and read the same log.
 * Clearing the log between steps limits an expectation to the calls made since.
 */
#include "platform/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/log.h"

namespace askew {
namespace {

// Records every callback with its object's name.
class Probe : public Component {
  public:
    explicit Probe(std::vector<std::string>* log) : log_(log) {}
    void awake() override { note("awake"); }
    void start() override { note("start"); }
    void update(float) override { note("update"); }
    void onEnable() override { note("enable"); }
    void onDisable() override { note("disable"); }
    void onDestroy() override { note("destroy"); }
    void onTouchDown(const TouchEvent& e) override { note("down" + std::to_string(e.finger)); }
    void onTouchUp(const TouchEvent& e) override { note("up" + std::to_string(e.finger)); }
    void onTouchDrag(const TouchEvent& e) override { note("drag" + std::to_string(e.finger)); }
    void onTouchEnter(const TouchEvent& e) override { note("enter" + std::to_string(e.finger)); }
    void onTouchExit(const TouchEvent& e) override { note("exit" + std::to_string(e.finger)); }

  private:
    void note(const std::string& what) { log_->push_back(gameObject().name + ":" + what); }
    std::vector<std::string>* log_;
};

using Log = std::vector<std::string>;

TEST(Scene, LifecycleCallbacksInOrder) {
    Scene scene;
    Log log;
    GameObject& a = scene.create("a");
    a.add<Probe>(&log);
    // add itself wakes and enables the component; start waits for the first frame and comes just
    // before the first update.
    EXPECT_EQ(log, (Log{"a:awake", "a:enable"}));
    scene.frame(0.1f);
    scene.frame(0.1f);
    EXPECT_EQ(log, (Log{"a:awake", "a:enable", "a:start", "a:update", "a:update"}));

    log.clear();
    a.setActive(false);
    scene.frame(0.1f);
    a.setActive(true);
    scene.frame(0.1f);
    // The frame run while a was inactive leaves no entry, and start isn't repeated when the object
    // comes back.
    EXPECT_EQ(log, (Log{"a:disable", "a:enable", "a:update"}));

    // A component added to an inactive object wakes when the object first becomes active.
    log.clear();
    GameObject& b = scene.create("b");
    b.setActive(false);
    b.add<Probe>(&log);
    EXPECT_TRUE(log.empty());
    b.setActive(true);
    EXPECT_EQ(log, (Log{"b:awake", "b:enable"}));

    log.clear();
    scene.destroy(b);
    EXPECT_EQ(scene.find("b"), nullptr);  // gone for lookups at once
    // Teardown waits for the frame: a gets its update first, then b is disabled and destroyed.
    scene.frame(0.1f);
    EXPECT_EQ(log, (Log{"a:update", "b:disable", "b:destroy"}));  // no start for the doomed
    EXPECT_EQ(scene.roots().size(), 1u);
}

TEST(Scene, ParentActivationCascadesButChildFlagsStay) {
    Scene scene;
    Log log;
    GameObject& p = scene.create("p");
    GameObject& c = p.createChild("c");
    c.add<Probe>(&log);
    GameObject& off = p.createChild("off");
    off.setActive(false);
    off.add<Probe>(&log);
    log.clear();
    p.setActive(false);
    EXPECT_FALSE(c.activeInHierarchy());
    EXPECT_TRUE(c.activeSelf());
    p.setActive(true);
    EXPECT_EQ(log, (Log{"c:disable", "c:enable"}));  // "off" stays asleep
    EXPECT_FALSE(off.activeInHierarchy());
}

TEST(Scene, FindsByNameAndTagAndSendsMessagesByName) {
    Scene scene;
    GameObject& root = scene.create("root");
    GameObject& deep = root.createChild("mid").createChild("target");
    deep.tag = "MainCamera";
    GameObject& hidden = scene.create("hidden");
    hidden.tag = "GALLERYVERSION";
    hidden.setActive(false);
    EXPECT_EQ(scene.find("target"), &deep);
    EXPECT_EQ(root.findInChildren("target"), &deep);
    EXPECT_EQ(root.child("target"), nullptr);                 // not a direct child
    EXPECT_EQ(scene.findWithTag("GALLERYVERSION"), &hidden);  // inactive objects count
    EXPECT_EQ(scene.findAllWithTag("MainCamera").size(), 1u);

    std::string got;
    deep.setAction("restartMode", [&](const std::string& arg) { got = "restart:" + arg; });
    Log lines;
    // The sink captures a local vector by reference, so the old sink must be put back before this
    // test returns.
    LogSink old = setLogSink([&](LogLevel, std::string_view l) { lines.emplace_back(l); });
    EXPECT_TRUE(scene.send("target", "restartMode", "daily"));
    EXPECT_EQ(got, "restart:daily");
    EXPECT_FALSE(scene.send("target", "nothing"));
    EXPECT_FALSE(scene.send("nobody", "restartMode"));
    setLogSink(old);
    // One line for the missing action and one for the missing object; the send that worked logs
    // nothing.
    EXPECT_EQ(lines.size(), 2u);
}

TEST(Scene, DestroyingCancelsTheObjectsTweensAndSubtree) {
    Scene scene;
    GameObject& p = scene.create("p");
    GameObject& c = p.createChild("c");
    int ran = 0;
    tweenLocalPosition(c, {5, 5}, 1);
    // Passing &p makes it the timer's owner, so destroying p cancels the timer although the
    // scene's tweener holds it.
    scene.tweens().after(
        0.5f, [&] { ++ran; }, &p);
    scene.destroy(c);  // child first, then its parent: one removal, no double free
    scene.destroy(p);
    scene.frame(0.1f);
    EXPECT_TRUE(scene.roots().empty());
    EXPECT_EQ(scene.tweens().count(), 0u);
    // The clock now stands at 1.1 s, past the timer's 0.5 s, so a timer that outlived p would have
    // run.
    scene.frame(1);
    EXPECT_EQ(ran, 0);

    // Clearing the scene for the next one: objects made meanwhile survive.
    Log log;
    scene.create("old1").add<Probe>(&log);
    scene.create("old2").createChild("kid").add<Probe>(&log);
    scene.destroyAll();
    // Created after destroyAll but before the frame that does the removal, so that frame must not
    // simply empty the root list.
    scene.create("next");
    scene.frame(0.1f);
    ASSERT_EQ(scene.roots().size(), 1u);
    EXPECT_EQ(scene.roots()[0]->name, "next");
    EXPECT_EQ(std::count(log.begin(), log.end(), "kid:destroy"), 1);
}

// A scene with a camera and colliders to route touches to.
class TouchScene : public ::testing::Test {
  protected:
    void SetUp() override {
        // px needs this camera. The back box spans -2 to 2 on both axes, front -0.5 to 0.5, and
        // side 1 to 2 in x, so both small boxes lie over the back one and win by their order of
        // 10.
        scene.create("cam").add<Camera>();
        back = &box("back", {0, 0}, {4, 4}, 0);
        front = &box("front", {0, 0}, {1, 1}, 10);
        side = &box("side", {1.5f, 0}, {1, 1}, 10);
        log.clear();
    }
    GameObject& box(const char* name, Vec2 pos, Vec2 size, int order) {
        GameObject& o = scene.create(name);
        o.transform().localPosition = pos;
        o.add<SpriteRenderer>().sortingOrder = order;
        o.add<BoxCollider>().size = size;
        o.add<Probe>(&log);
        return o;
    }
    Vec2 px(Vec2 world) { return scene.mainCamera()->worldToScreen(world); }
    void frame() {
        scene.frame(1.f / 60);
        // Active probes log an update on each frame; dropping those and the starts leaves the
        // touch and enable or destroy entries to compare.
        std::erase_if(log, [](const std::string& s) {
            return s.ends_with(":update") || s.ends_with(":start");
        });
    }

    Scene scene;
    Log log;
    GameObject* back = nullptr;
    GameObject* front = nullptr;
    GameObject* side = nullptr;
};

TEST_F(TouchScene, DownGoesToTheTopmostAndUpToWhereItBegan) {
    scene.input().touchDown(0, px({0, 0}));
    frame();
    EXPECT_EQ(log, (Log{"front:enter0", "front:down0"}));
    log.clear();
    scene.input().touchMove(0, px({1.5f, 0}));
    frame();
    // The drag stays with front, where the finger went down, while exit and enter follow what lies
    // under it now.
    EXPECT_EQ(log, (Log{"front:exit0", "side:enter0", "front:drag0"}));
    log.clear();
    scene.input().touchMove(0, px({1.6f, 0.1f}));
    frame();
    EXPECT_EQ(log, (Log{"front:drag0"}));
    log.clear();
    scene.input().touchUp(0, px({1.6f, 0.1f}));
    frame();
    // The release goes to front although the finger is over side, and side then gets the exit that
    // closes its enter.
    EXPECT_EQ(log, (Log{"front:up0", "side:exit0"}));
    log.clear();
    frame();
    EXPECT_TRUE(log.empty());
}

TEST_F(TouchScene, FingersAreTrackedApartAndAQuickTapStillGoesDownThenUp) {
    scene.input().touchDown(0, px({0, 0}));
    scene.input().touchDown(1, px({1.5f, 0}));
    scene.input().touchUp(1, px({1.5f, 0}));  // down and up before one frame ran
    frame();
    EXPECT_EQ(log, (Log{"front:enter0", "front:down0", "side:enter1", "side:down1", "side:up1",
                        "side:exit1"}));
    log.clear();
    // back lies under this point, yet it gets no enter: the touch ends in the same frame.
    scene.input().touchUp(0, px({-1.5f, -1.5f}));
    frame();
    EXPECT_EQ(log, (Log{"front:up0", "front:exit0"}));
}

TEST_F(TouchScene, InactiveDisabledAndDestroyedTargetsGetNothing) {
    front->setActive(false);
    scene.input().touchDown(0, px({0, 0}));
    frame();
    EXPECT_EQ(log, (Log{"front:disable", "back:enter0", "back:down0"}));
    log.clear();
    // One disable entry covers both this call and the teardown: a probe already disabled isn't
    // disabled a second time.
    back->get<Probe>()->setEnabled(false);
    scene.destroy(*back);
    frame();
    EXPECT_EQ(log, (Log{"back:disable", "back:destroy"}));
    log.clear();
    scene.input().touchUp(0, px({0, 0}));
    frame();
    EXPECT_TRUE(log.empty());  // the finger forgot its target
}

}  // namespace
}  // namespace askew
