#pragma once
// Play without a mouse. Tab and Shift+Tab walk the controls on screen, a ring drawn round
// the one in focus, and Enter presses it; the arrow keys move a square cursor over a grid
// (the board), where Enter or Space taps the square under it; Escape first drops what the
// grid has picked up, and only then means back. A key press becomes a tap at the centre of
// what it presses, so a key does exactly what a finger does there.

#include <functional>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/math.h"

namespace askew {

class GameObject;
class SpriteRenderer;

class KeyboardGrid {
  public:
    virtual ~KeyboardGrid() = default;
    // Shown and not covered by anything: the arrow keys are the grid's.
    virtual bool takesKeys() const = 0;
    // World centre of a cell as seen on screen: column 0 on the left, row 0 at the top.
    virtual Vec2 cellCentre(int column, int row) const = 0;
    virtual float cellSize() const = 0;
    // Drops a pick in progress; false when there was none.
    virtual bool cancelPick() = 0;
    // Where the cursor starts when the arrows are first used.
    virtual void startCell(int& column, int& row) const {
        column = 4;
        row = 6;
    }
};

class KeyboardNavigator : public Component {
  public:
    static constexpr int kGridSide = 8;
    // The scene's navigator, for the page's list of controls.
    static KeyboardNavigator* current;
    ~KeyboardNavigator() override;

    KeyboardGrid* grid = nullptr;
    // Objects with colliders that are not controls to walk to (the grid's own cells).
    std::function<bool(const GameObject&)> skip;
    Color ringColor = Color::rgb(255, 200, 40);
    float ringWidth = 0.05f;  // world units
    int ringOrder = 900;

    void awake() override;
    void earlyUpdate(float dt) override;
    void update(float dt) override;

    // The controls Tab walks now, in its order: rows from the top, each from the left.
    std::vector<GameObject*> controls() const;
    // What a control says: its label without markup or bullet, else its name in words.
    static std::string labelOf(const GameObject& control);
    // The labels of controls(), one a line; and a press of one of them by its place there
    // (a tap in the next frame; false when there is no such control now).
    std::string controlLabels() const;
    bool pressControl(std::size_t index);
    GameObject* focused() const { return focused_; }
    bool cursorShown() const { return cursorShown_; }
    int cursorColumn() const { return column_; }
    int cursorRow() const { return row_; }
    GameObject* focusRing() const { return ring_; }
    GameObject* cursorRing() const { return cursorRing_; }

  private:
    bool focusable(const GameObject& o) const;
    bool typing() const;
    bool stillFocusable();
    void walk(bool backwards);
    void moveCursor(int dx, int dy);
    void tapCell();
    void press(GameObject& control);
    // One key's work; true when it tapped (a frame routes one tap).
    bool handle(const KeyPress& p, bool gridKeys);
    GameObject& makeRing(const char* name);
    void placeRing(GameObject& ring, Vec2 centre, Vec2 size) const;

    GameObject* focused_ = nullptr;
    GameObject* ring_ = nullptr;
    GameObject* cursorRing_ = nullptr;
    bool cursorShown_ = false;
    int column_ = 4, row_ = 6;
    bool swallowBackRelease_ = false;
    // Presses after a tap, for the next frame: keys can come faster than frames (a slow
    // frame, a quick typist, a script), and a second tap in one frame would be dropped.
    std::vector<KeyPress> waiting_;
};

}  // namespace askew
