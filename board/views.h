#pragma once
// The views of the board: squares, pieces drawn as two glyph layers, the crossed-out marker
// of the last captured piece, and the floating hint. They draw and report touches; the
// controller decides everything.

#include <functional>
#include <string>

#include "platform/scene.h"

namespace askew {

class FrameRate;
class cgSquareScript;

enum class Type : int8_t {
    WhitePawn = 1,
    WhiteRook = 2,
    WhiteKnight = 3,
    WhiteBishop = 4,
    WhiteQueen = 5,
    WhiteKing = 6,
    BlackPawn = -1,
    BlackRook = -2,
    BlackKnight = -3,
    BlackBishop = -4,
    BlackQueen = -5,
    BlackKing = -6,
};

// Glyph texts of a piece code in the piece font.
std::string outlineGlyphText(int8_t code);
// The fill layer; `markerStyle` closes the tag the same way for both colours.
std::string fillGlyphText(int8_t code, bool markerStyle = false);

class cgChessPieceScript : public Component {
  public:
    using Handler = std::function<void(cgChessPieceScript&)>;

    bool white = true;
    cgSquareScript* square = nullptr;
    float defaultScale = 1;
    TextRenderer* whiteSprite = nullptr;  // fill
    TextRenderer* blackSprite = nullptr;  // outline
    Type type = Type::WhitePawn;
    bool dead = false;
    FrameRate* frameRate = nullptr;

    void awake() override;
    void onTouchDown(const TouchEvent&) override;
    void onTouchUp(const TouchEvent&) override;

    void SetCallbacks(Handler onDown, Handler onUp);
    void SetType(Type t) { SetType(static_cast<int8_t>(t), true); }
    void SetType(int8_t code, bool resetSortingOrder);
    void updateSprite() { SetType(static_cast<int8_t>(type), false); }
    int8_t code() const { return static_cast<int8_t>(type); }
    void setLayer(int layer);
    void StartAtSquare(cgSquareScript* sq);
    void moveToSquare(cgSquareScript* sq);
    void Punch();
    void PopIn();
    void Hide();

  private:
    Handler _onDown, _onUp;
    TweenId punch_ = kNoTween;
};

class cgSquareScript : public Component {
  public:
    using Handler = std::function<void(cgSquareScript&)>;

    std::string uniqueName;
    Color startColor = Color::white();
    Color recentMoveColor{1, 0, 0, 1};
    Color legalMoveToColor{1, 0, 1, 1};
    Color selectedPieceColor{1, 0.92156863f, 0.015686275f, 1};
    Color checkedPieceColor{1, 0, 0, 1};
    Color tookPieceColor{1, 0, 0, 1};
    bool checkedNow = false;
    SpriteRenderer* sprite = nullptr;

    void awake() override;
    void onTouchDown(const TouchEvent&) override;

    void SetCallback(Handler onDown) { _onDown = std::move(onDown); }
    void changeColor(Color c);
    void checkColor();
    void resetColor();
    Color shownColor() const { return sprite ? sprite->color : startColor; }

  private:
    Handler _onDown;
};

struct cgMove;

class TakenReferencePiece : public Component {
  public:
    TextRenderer* black = nullptr;  // outline
    TextRenderer* white = nullptr;  // fill
    GameObject* slash = nullptr;

    void show(const cgMove& move, const cgChessPieceScript* takenPiece, bool useMovePiece);
    void hide();
    bool shown() const;
};

// A hint that bobs gently while enabled.
class FloatyObject : public Component {
  public:
    bool enabled = false;
    float initialY = 0;
    float amplitude = 0.02f;
    FrameRate* frameRate = nullptr;

    void start() override;
    void enableWithFramerateManager();
    void disableWithFramerateManager();

  private:
    void startFloating();
    TweenId float_ = kNoTween;
};

// Every component of type T below `root` (root included), depth first in child order.
template <class T>
void collectInChildren(GameObject& root, std::vector<T*>& out) {
    for (T* c : root.getAll<T>()) out.push_back(c);
    for (const auto& ch : root.children()) collectInChildren(*ch, out);
}

}  // namespace askew
