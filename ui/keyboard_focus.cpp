/*
 * Turns key presses into synthetic taps and draws the two rings that show where the next one will
 * land. earlyUpdate hands presses in order to handle, which moves the focus or the grid cursor, or
 * sends one tap through the scene's input; whatever follows that tap waits in waiting_. update
 * places or hides the rings from the same state and needs awake to have built them. The list of
 * controls is rebuilt from the live scene on every call, so focused_ may outlive its object and
 * goes through stillFocusable before it is dereferenced.
 */
#include "ui/keyboard_focus.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>

#include "platform/scene.h"
#include "ui/text_field.h"

namespace askew {
namespace {

// The world rectangle a collider takes touches over (rotation aside: controls stand upright).
struct WorldBox {
    Vec2 centre, size;
};

// Takes absolute differences between two transformed opposite corners, so a mirrored object still
// has a positive size: a box 2 wide under an x scale of -3 has corners at 3 and -3, hence width 6.
WorldBox boxOf(const GameObject& o, const BoxCollider& c) {
    const Affine2 w = o.transform().worldMatrix();
    const Vec2 a = w.apply(c.offset - c.size * 0.5f), b = w.apply(c.offset + c.size * 0.5f);
    return {w.apply(c.offset), {std::fabs(b.x - a.x), std::fabs(b.y - a.y)}};
}

// An inactive object hides its whole subtree from the walk, and a parent is visited before its
// children.
void walkActive(const GameObject& o, const std::function<void(const GameObject&)>& fn) {
    if (!o.activeSelf()) return;
    fn(o);
    for (const auto& ch : o.children()) walkActive(*ch, fn);
}

}  // namespace

KeyboardNavigator* KeyboardNavigator::current = nullptr;

KeyboardNavigator::~KeyboardNavigator() {
    if (current == this) current = nullptr;
}

// Searches depth first, and the first active text that yields characters ends the search:
// "Play^now" reads "Play now". A text made only of markup yields nothing, so the search goes on.
std::string KeyboardNavigator::labelOf(const GameObject& control) {
    std::string label;
    std::function<void(const GameObject&)> find = [&](const GameObject& o) {
        if (!label.empty() || !o.activeSelf()) return;
        if (const auto* t = o.get<TextRenderer>(); t && t->enabled() && !t->text.empty()) {
            bool inTag = false;
            for (char c : t->text) {
                if (c == '<') inTag = true;
                else if (c == '>') inTag = false;
                else if (!inTag) label += c == '\n' || c == '^' ? ' ' : c;
            }
        }
        for (const auto& ch : o.children()) find(*ch);
    };
    find(control);
    const std::string bullet = "\u2022";
    if (label.rfind(bullet, 0) == 0) label.erase(0, bullet.size());
    while (!label.empty() && label.front() == ' ') label.erase(0, 1);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    if (!label.empty()) return label;
    // "optionsBackButton" reads "options back button".
    for (char c : control.name) {
        if (std::isupper(static_cast<unsigned char>(c))) {
            label += ' ';
            label += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            label += c;
        }
    }
    return label;
}

// Keeps the order of controls(), so line k, counted from 0, is the index pressControl expects
// while the screen has not changed.
std::string KeyboardNavigator::controlLabels() const {
    std::string out;
    for (GameObject* o : controls()) out += labelOf(*o) + "\n";
    return out;
}

bool KeyboardNavigator::pressControl(std::size_t index) {
    const std::vector<GameObject*> list = controls();
    if (index >= list.size()) return false;
    press(*list[index]);
    return true;
}

GameObject& KeyboardNavigator::makeRing(const char* name) {
    GameObject& ring = scene().create(name);
    // The order of the sides is a contract with placeRing, which picks offsets and sizes by child
    // index.
    for (const char* side : {"top", "bottom", "left", "right"}) {
        auto& bar = scene().create(side, &ring).add<SpriteRenderer>();
        bar.color = ringColor;
        bar.sortingOrder = ringOrder;
    }
    ring.setActive(false);
    return ring;
}

void KeyboardNavigator::awake() {
    current = this;
    ring_ = &makeRing("keyboardFocusRing");
    cursorRing_ = &makeRing("keyboardCursorRing");
}

void KeyboardNavigator::placeRing(GameObject& ring, Vec2 centre, Vec2 size) const {
    // A page larger than the window is ringed at the window's edge.
    if (const Camera* cam = scene().mainCamera()) {
        // The bars lie outside the rectangle, so the window is first shrunk by one ring width per
        // side: in a window 6 wide with a ring of 0.05, a wide page is cut at 2.95 from the middle
        // and the bar's outer edge lands at 3.0.
        const Vec2 view = cam->visibleSize() - Vec2{2 * ringWidth, 2 * ringWidth};
        const Vec2 eye = cam->transform().position();
        const float left = std::max(centre.x - size.x / 2, eye.x - view.x / 2);
        const float right = std::min(centre.x + size.x / 2, eye.x + view.x / 2);
        const float bottom = std::max(centre.y - size.y / 2, eye.y - view.y / 2);
        const float top = std::min(centre.y + size.y / 2, eye.y + view.y / 2);
        centre = {(left + right) / 2, (bottom + top) / 2};
        size = {right - left, top - bottom};
    }
    ring.transform().setPosition(centre);
    const float w = ringWidth, hx = size.x / 2 + w / 2, hy = size.y / 2 + w / 2;
    const auto& bars = ring.children();
    const Vec2 offsets[] = {{0, hy}, {0, -hy}, {-hx, 0}, {hx, 0}};
    const Vec2 sizes[] = {{size.x + 2 * w, w}, {size.x + 2 * w, w}, {w, size.y}, {w, size.y}};
    for (std::size_t i = 0; i < bars.size() && i < 4; ++i) {
        bars[i]->transform().localPosition = offsets[i];
        if (auto* s = bars[i]->get<SpriteRenderer>()) s->size = sizes[i];
    }
    ring.setActive(true);
}

// Tests the centre of the collider, the same point press taps, so a control partly out of the
// window still counts while its centre is inside. Without a camera nothing qualifies.
bool KeyboardNavigator::focusable(const GameObject& o) const {
    if (&o == ring_ || &o == cursorRing_ || !o.activeInHierarchy()) return false;
    const auto* c = o.get<BoxCollider>();
    if (c == nullptr || !c->isActiveAndEnabled() || (skip && skip(o))) return false;
    const Camera* cam = scene().mainCamera();
    if (cam == nullptr) return false;
    const WorldBox box = boxOf(o, *c);
    const Vec2 view = cam->visibleSize(), eye = cam->transform().position();
    // Out of the window: a strip slid away.
    if (std::fabs(box.centre.x - eye.x) >= view.x / 2 ||
        std::fabs(box.centre.y - eye.y) >= view.y / 2)
        return false;
    // Under something else (a dialog over the screen): a tap would not reach it.
    return scene().hitTest(box.centre) == &o;
}

std::vector<GameObject*> KeyboardNavigator::controls() const {
    struct Found {
        GameObject* object;
        WorldBox box;
    };
    const Camera* cam = scene().mainCamera();
    const Vec2 view = cam ? cam->visibleSize() : Vec2{1, 1};
    // Pages that take a tap anywhere (a tutorial's dimmed board, a quiz page) come last.
    auto whole = [view](const Found& f) {
        // Both limits must be passed: in a 6 by 10 view a 4 by 5 box counts as a page, a 5 by 1
        // bar does not.
        return f.box.size.x > view.x * 0.6f && f.box.size.y > view.y * 0.4f;
    };
    std::vector<Found> found;
    for (const auto& root : scene().roots()) {
        walkActive(*root, [&](const GameObject& o) {
            if (focusable(o))
                found.push_back({const_cast<GameObject*>(&o), boxOf(o, *o.get<BoxCollider>())});
        });
    }
    // Reading order: a control whose centre is within half a height of another's shares its row.
    std::stable_sort(found.begin(), found.end(), [&whole](const Found& a, const Found& b) {
        if (whole(a) != whole(b)) return whole(b);
        // The smaller height decides: heights of 1 and 0.6 give 0.3, so centres at y 2.0 and 1.8
        // share a row and go left to right, while of 2.0 and 1.5 the higher comes first.
        const float tolerance = std::min(a.box.size.y, b.box.size.y) / 2;
        if (std::fabs(a.box.centre.y - b.box.centre.y) > tolerance)
            return a.box.centre.y > b.box.centre.y;
        return a.box.centre.x < b.box.centre.x;
    });
    std::vector<GameObject*> out;
    for (const Found& f : found) out.push_back(f.object);
    return out;
}

bool KeyboardNavigator::typing() const {
    bool any = false;
    for (const auto& root : scene().roots()) {
        walkActive(*root, [&](const GameObject& o) {
            if (auto* f = o.get<TextField>(); f && f->focused()) any = true;
        });
    }
    return any;
}

void KeyboardNavigator::walk(bool backwards) {
    const std::vector<GameObject*> list = controls();
    if (list.empty()) {
        focused_ = nullptr;
        return;
    }
    auto it = std::find(list.begin(), list.end(), focused_);
    const auto n = static_cast<long>(list.size());
    // With no focus, or one no longer listed, the walk enters at the first control, or at the last
    // when going backwards. Stepping back adds n - 1 instead of subtracting 1, which keeps the
    // remainder non-negative: from 0 of 4 it gives 3.
    long i = it == list.end() ? (backwards ? n - 1 : 0)
                              : ((it - list.begin()) + (backwards ? n - 1 : 1)) % n;
    focused_ = list[static_cast<std::size_t>(i)];
}

void KeyboardNavigator::moveCursor(int dx, int dy) {
    if (!cursorShown_) {
        // The first arrow only reveals the cursor at the start cell, and its direction is dropped.
        // cursorShown_ is not reset afterwards, so a later return to the grid finds the cursor on
        // its last cell.
        grid->startCell(column_, row_);
        cursorShown_ = true;
    } else {
        column_ = std::clamp(column_ + dx, 0, kGridSide - 1);
        row_ = std::clamp(row_ + dy, 0, kGridSide - 1);
    }
    focused_ = nullptr;  // Enter now belongs to the board
}

void KeyboardNavigator::press(GameObject& control) {
    const auto* c = control.get<BoxCollider>();
    const Camera* cam = scene().mainCamera();
    if (c && cam) scene().input().tap(cam->worldToScreen(boxOf(control, *c).centre));
}

void KeyboardNavigator::tapCell() {
    const Camera* cam = scene().mainCamera();
    if (cam) scene().input().tap(cam->worldToScreen(grid->cellCentre(column_, row_)));
}

void KeyboardNavigator::earlyUpdate(float) {
    Input& in = scene().input();
    // Runs before the early return below, since the frame of a release may hold no presses.
    // KettleBackHandler acts on the release, so a Back press that cancelled a pick must have its
    // release consumed as well.
    if (swallowBackRelease_ && in.keyUp(KeyBack)) {
        in.consume(KeyBack);
        swallowBackRelease_ = false;
    }
    if (in.keyPresses().empty() && waiting_.empty()) return;
    const bool gridKeys = grid != nullptr && grid->takesKeys();
    // cancelPick stands last because it changes the grid: it must run only for a Back press while
    // the grid has the keys.
    if (in.keyDown(KeyBack) && gridKeys && grid->cancelPick()) {
        swallowBackRelease_ = !in.keyUp(KeyBack);  // the release comes in a later frame
        in.consume(KeyBack);
    }
    // A field being typed in keeps its own Tab, Return and Space.
    if (typing()) {
        // Held presses are dropped here, or they would act on the controls once typing ends.
        waiting_.clear();
        return;
    }
    // A copy: consuming and tapping change the input's lists.
    std::vector<KeyPress> presses = std::move(waiting_);
    waiting_.clear();
    // Leftovers go ahead of this frame's presses to keep the order of typing. For Return, Tab,
    // Return with a control in focus, the first one taps and ends the loop, and the other two open
    // the next frame's list.
    presses.insert(presses.end(), in.keyPresses().begin(), in.keyPresses().end());
    for (std::size_t i = 0; i < presses.size(); ++i) {
        if (handle(presses[i], gridKeys)) {
            waiting_.assign(presses.begin() + static_cast<long>(i) + 1, presses.end());
            break;
        }
    }
}

bool KeyboardNavigator::handle(const KeyPress& p, bool gridKeys) {
    const bool focusAlive = stillFocusable();
    switch (p.key) {
        case KeyTab:
            walk(p.with(KeyShift));
            return false;
        case KeyReturn:
            if (focusAlive) {
                press(*focused_);
                return true;
            }
            if (gridKeys && cursorShown_) {
                tapCell();
                return true;
            }
            return false;
        // Space prefers the cursor where Return prefers the focused control. An arrow on the grid
        // clears the focus, so both then tap the cell; after a later Tab, Return presses the
        // control while Space still taps the cell.
        case KeySpace:
            if (gridKeys && cursorShown_) {
                tapCell();
                return true;
            }
            if (focusAlive) {
                press(*focused_);
                return true;
            }
            return false;
        case KeyLeft:
        case KeyRight:
        case KeyUp:
        case KeyDown:
            if (gridKeys)
                moveCursor(p.key == KeyLeft ? -1 : p.key == KeyRight ? 1 : 0,
                           p.key == KeyUp ? -1 : p.key == KeyDown ? 1 : 0);
            return false;
        default:
            return false;
    }
}

bool KeyboardNavigator::stillFocusable() {
    if (focused_ == nullptr) return false;
    // Found by address first: the object may have been destroyed since it took the focus.
    bool inScene = false;
    for (const auto& root : scene().roots()) {
        walkActive(*root, [&](const GameObject& o) { inScene = inScene || &o == focused_; });
    }
    if (!inScene || !focusable(*focused_)) focused_ = nullptr;
    return focused_ != nullptr;
}

void KeyboardNavigator::update(float) {
    // Called for its side effect: a focus that survives it has an enabled BoxCollider, so the
    // dereference below needs no null check.
    stillFocusable();
    if (focused_ != nullptr) {
        const WorldBox box = boxOf(*focused_, *focused_->get<BoxCollider>());
        placeRing(*ring_, box.centre, box.size);
    } else if (ring_->activeSelf()) {
        ring_->setActive(false);
    }
    if (cursorShown_ && grid != nullptr && grid->takesKeys()) {
        const float side = grid->cellSize();
        placeRing(*cursorRing_, grid->cellCentre(column_, row_), {side, side});
    } else if (cursorRing_->activeSelf()) {
        cursorRing_->setActive(false);
    }
}

}  // namespace askew

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// For the page's screen-reader mode: the controls on screen, and pressing one of them.
extern "C" {
EMSCRIPTEN_KEEPALIVE const char* askew_web_reader_controls() {
    // Static so that the characters outlive the call; the next call overwrites them, so the page
    // has to copy the text before asking again.
    static std::string labels;
    auto* nav = askew::KeyboardNavigator::current;
    labels = nav ? nav->controlLabels() : std::string();
    return labels.c_str();
}
EMSCRIPTEN_KEEPALIVE int askew_web_reader_press(int index) {
    auto* nav = askew::KeyboardNavigator::current;
    return nav && index >= 0 && nav->pressControl(static_cast<std::size_t>(index)) ? 1 : 0;
}
}
#endif
