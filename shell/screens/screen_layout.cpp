#include "shell/screens/screen_layout.h"

#include <algorithm>

#include "board/chess_board.h"
#include "shell/difficulty_slider.h"
#include "shell/game_scene.h"

namespace askew {

using namespace layout;

namespace {
constexpr float kTallSpread = 0.3f;
// Landscape, in board units (before the board's scale): the board with its frame, a gap, the
// panel as wide as the board, and a margin all round.
constexpr float kEdgeHalf = kBoardHalf + 0.08f;
constexpr float kMargin = 0.15f;
constexpr float kPanelGap = 0.3f;
constexpr float kPanelX = kEdgeHalf + kPanelGap + kBoardHalf;  // the panel's centre
constexpr float kLandscapeWidth = 2 * kMargin + 2 * kEdgeHalf + kPanelGap + 2 * kBoardHalf;
constexpr float kLandscapeHeight = 2 * kEdgeHalf + 0.24f;
// Wider than this, a window gets the landscape layout.
constexpr float kLandscapeAspect = 1.2f;
// The panel's rows, top to bottom: the title row (moved down from its place above the board),
// the captured rows, the engine's bar, the notice line, the strip.
constexpr float kPanelTitleDrop = -2.35f;
constexpr float kPanelWhiteRow = -0.05f;
constexpr float kPanelBlackRow = -0.6f;
constexpr float kPanelBar = -0.93f;
constexpr float kPanelNotice = -1.14f;
constexpr float kPanelStrip = -1.85f;
constexpr float kPanelVersusControl = -0.75f;
// Over the dimmed board, where an introduction says how to go on.
constexpr float kPanelPrompt = -1.6f;
constexpr float kPortraitPrompt = -3.f;
// In versus the rows make room for the difficulty control under them.
constexpr float kPanelVersusWhiteRow = 0.3f;
constexpr float kPanelVersusBlackRow = -0.2f;
// Portrait: the difficulty control beside the info line, or under the versus board.
constexpr float kBesideInfo = 2.905f;
constexpr float kBelowVersusBoard = -3.625f;
constexpr float kFirstCaptured = -kBoardHalf + 0.12f;
constexpr float kTallCapturedRowOffset = -0.2f;
constexpr float kTallVersusBoardOffset = 0.4f;

bool landscapeFor(Vec2 pixels) {
    return pixels.x > 0 && pixels.y > 0 && pixels.x / pixels.y >= kLandscapeAspect;
}
}  // namespace

ScreenFrame frameFor(Vec2 pixels) {
    ScreenFrame f;
    const float height = kViewTop - kViewBottom;
    f.centre = {0, (kViewTop + kViewBottom) / 2};
    float aspect = (pixels.x > 0 && pixels.y > 0) ? pixels.x / pixels.y : kViewWidth / height;
    // Narrower than the column: give up the side margins first, down to the board's own.
    float width = std::clamp(aspect * height, kMinViewWidth, kViewWidth);
    f.worldSize = {width, height};
    if (aspect * height >= width) {
        f.visible = {aspect * height, height};
    } else {
        f.visible = {width, width / aspect};
    }
    f.board = {0, kBoardY};
    if (landscapeFor(pixels)) {
        f.landscape = true;
        f.boardScale = std::min(f.visible.y / kLandscapeHeight, f.visible.x / kLandscapeWidth);
        const float left = f.centre.x - f.boardScale * kLandscapeWidth / 2;
        f.board = {left + f.boardScale * (kMargin + kEdgeHalf), f.centre.y};
    }
    return f;
}

void SceneLayout::update(float) {
    if (scene().screenSize() != laidOutFor_) apply();
}

void SceneLayout::placeBoard(bool versus) {
    versus_ = versus;
    apply();
}

void SceneLayout::apply() {
    laidOutFor_ = scene().screenSize();
    ScreenFrame f = frameFor(laidOutFor_);
    if (camera) {
        camera->worldSize = f.worldSize;
        camera->transform().localPosition = f.centre;
    }
    placePanel(f);
    fitPieceRows(pieceRows, f.top(), f.bottom(), f.visible.x);
    if (notifier) fitAchievementNotifier(*notifier, f.top());
    if (mainMenu) fitMainMenuStrip(*mainMenu, f.visible.x);
}

// The board, and what its column carries: in portrait above and below it, in landscape in
// the panel beside it.
void SceneLayout::placePanel(const ScreenFrame& f) {
    const float k = f.boardScale;
    const bool tall = isTallScreen(laidOutFor_.x, laidOutFor_.y);
    GameObject* boardRoot = board ? &board->gameObject() : nullptr;
    Vec2 at = f.board;
    const float lift = !f.landscape && versus_ && tall ? kTallVersusBoardOffset : 0.f;
    at.y += lift;
    if (boardRoot) {
        boardRoot->transform().localPosition = at;
        boardRoot->transform().localScale = {k, k};
    }
    // The game-over lines and the introductions are laid out against the board's place in
    // the column.
    for (GameObject* overBoard : {gameOver, tutorials}) {
        if (overBoard == nullptr) continue;
        overBoard->transform().localPosition = {at.x, at.y - k * kBoardY};
        overBoard->transform().localScale = {k, k};
    }
    if (tutorialPrompt && tutorialPrompt->parent()) {
        const float dimY = tutorialPrompt->parent()->transform().localPosition.y;
        tutorialPrompt->transform().localPosition =
            f.landscape ? Vec2{kPanelX, kBoardY + kPanelPrompt - dimY}
                        : Vec2{0, kBoardY + kPortraitPrompt - dimY};
    }
    float stripX = 0, stripY = kControlsBelow;
    if (f.landscape) {
        if (titleRow) titleRow->transform().localPosition = {kPanelX, kPanelTitleDrop};
        if (fillbar) fillbar->transform().localPosition = {kPanelX - kBoardHalf, kPanelBar};
        if (notice) notice->transform().localPosition = {kPanelX, kPanelNotice};
        stripX = kPanelX;
        stripY = kPanelStrip;
        if (board) {
            const Vec2 white{kPanelX + kFirstCaptured, kPanelWhiteRow};
            const Vec2 black{kPanelX + kFirstCaptured, kPanelBlackRow};
            board->capturedRows = {white, black};
            board->versusCapturedRows = {{white.x, kPanelVersusWhiteRow},
                                         {black.x, kPanelVersusBlackRow}};
        }
    } else {
        // Part of a tall window's spare height goes above the title and below the strip, so
        // they sit nearer the edges the thumbs and eyes reach first.
        const float spread = std::max(0.f, f.visible.y - (kViewTop - kViewBottom)) * kTallSpread;
        // The title row keeps its place under the window's top edge when the board is lifted.
        if (titleRow) titleRow->transform().localPosition = {0, spread - lift};
        if (fillbar) fillbar->transform().localPosition = {-kBoardHalf, kBarBelow};
        if (notice) notice->transform().localPosition = {0, kBarBelow - 0.75f};
        stripY -= spread + lift;
        if (board) {
            // Lowered on a tall window only as far as the strip under them was.
            const float t = tall ? std::max(kTallCapturedRowOffset, -spread) : 0.f;
            board->capturedRows = {{kFirstCaptured, -3.29f + t}, {kFirstCaptured, -3.89f + t}};
            board->versusCapturedRows = {{kFirstCaptured, 2.41f - t},
                                         {kFirstCaptured, -3.29f - t}};
        }
    }
    if (board) board->relineCapturedPieces();
    if (strip.strip) strip.strip->transform().localPosition = {stripX, stripY};
    // The strip's buttons leave past the window's edges, in the strip's own coordinates.
    const float windowLeft = (f.left() - at.x) / k - stripX;
    const float windowRight = (f.right() - at.x) / k - stripX;
    fitControlStrip(strip, f.landscape ? 2 * kBoardHalf + 0.4f : f.visible.x, windowLeft,
                    windowRight);
    placeDifficulty(f);
}

void SceneLayout::placeDifficulty(const ScreenFrame& f) {
    if (difficulty == nullptr || board == nullptr) return;
    GameObject& o = difficulty->root ? *difficulty->root : difficulty->gameObject();
    const Transform& b = board->gameObject().transform();
    const float k = f.boardScale;
    const float scale = versus_ ? 1.f : DifficultySlider::kBesideInfoScale;
    Vec2 local;  // in the board's coordinates
    if (f.landscape) {
        local = versus_ ? Vec2{kPanelX, kPanelVersusControl}
                        : Vec2{kPanelX + 0.62f, kBesideInfo + kPanelTitleDrop};
    } else {
        const float rowY = titleRow ? titleRow->transform().localPosition.y : 0.f;
        local = versus_ ? Vec2{0, kBelowVersusBoard} : Vec2{0.62f, kBesideInfo + rowY};
    }
    o.transform().localPosition = b.localPosition + local * k;
    o.transform().localScale = {scale * k, scale * k};
}

}  // namespace askew
