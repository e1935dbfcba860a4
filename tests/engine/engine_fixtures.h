#pragma once
// Positions, fakes and a frame pump shared by the engine tests.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "rules/board.h"
#include "tests/rules/test_boards.h"

namespace askew::enginetest {

// The engine is always asked for the side to move, so tests give boardWith that side too.
using askew::testing::boardWith;
using askew::testing::sq;

// Random armies on both home ranks, kings on e1 and e8; `keep` pieces per side survive
// (the rest are removed from the front), so small boards stay cheap to search.
inline cgBoard randomArmies(uint32_t seed, int keep = 16, bool whiteToMove = true) {
    std::mt19937 rng(seed);
    std::array<int8_t, 64> codes{};
    for (int i = 0; i < 16; ++i) {
        codes[i] = static_cast<int8_t>(-(1 + static_cast<int>(rng() % 5)));
        codes[48 + i] = static_cast<int8_t>(1 + static_cast<int>(rng() % 5));
    }
    std::vector<int> black, white;
    for (int i = 0; i < 16; ++i)
        if (i != 4) black.push_back(i);
    for (int i = 48; i < 64; ++i)
        if (i != 60) white.push_back(i);
    std::shuffle(black.begin(), black.end(), rng);
    std::shuffle(white.begin(), white.end(), rng);
    for (int i = 0; i < 15 - (keep - 1); ++i) {
        codes[black[i]] = 0;
        codes[white[i]] = 0;
    }
    codes[4] = -6;
    codes[60] = 6;
    cgBoard board(codes);
    board.remainingPieces = static_cast<uint8_t>(2 * keep);
    board._whiteTurnToMove = whiteToMove;
    return board;
}

// A king in the corner (3 moves) and pawns that can only step once: 3 + `pawns` candidates.
// White: king a1, pawns from h3 leftwards, black king h8. Black: the mirror image.
inline cgBoard kingAndPawns(int pawns, bool white = true) {
    std::array<int8_t, 64> codes{};
    codes[sq(white ? "a1" : "a8")] = white ? 6 : -6;
    codes[sq(white ? "h8" : "h1")] = white ? -6 : 6;
    for (int i = 0; i < pawns; ++i) codes[sq(white ? "h3" : "h6") - i] = white ? 1 : -1;
    cgBoard board(codes);
    board.remainingPieces = static_cast<uint8_t>(2 + pawns);
    board._whiteTurnToMove = white;
    return board;
}

inline cgBoard kingAndPawnsForBlack() {
    return kingAndPawns(5, false);
}

inline std::string moveText(const cgMove& m) {
    if (m.isPass()) return "pass";
    return cgGlobal::SquareNames[m.from] + "-" + cgGlobal::SquareNames[m.to];
}

class FakeLoadBar : public EngineLoadBar {
  public:
    float width() const override { return x; }
    void setScale(float xp, float yp, float zp) override {
        x = xp;
        y = yp;
        z = zp;
        ++sets;
    }
    float x = 0.5f, y = 0, z = 0;
    int sets = 0;
};

class FakeFaceHost : public EngineFaceHost {
  public:
    bool faceMode() const override { return on; }
    void setFaceText(std::string text) override { faces.push_back(std::move(text)); }
    bool on = true;
    std::vector<std::string> faces;
};

// Runs frames (a millisecond apart) until `done` holds; false if it never does.
inline bool pumpUntil(cgEngine& engine, const std::function<bool()>& done, int maxFrames = 60000) {
    for (int i = 0; i < maxFrames; ++i) {
        engine.update(1.0f / 60.0f);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Waits for every stopped worker to leave; the engine never blocks on one itself.
inline bool drainWorkers(cgEngine& engine) {
    for (int i = 0; i < 60000; ++i) {
        if (engine.workersRunning() == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// One request driven to delivery; returns the move handed to the callback.
struct Delivery {
    bool delivered = false;
    cgMove move;
    int calls = 0;
};

inline Delivery searchNow(cgEngine& engine, const cgBoard& board, bool asWhite) {
    Delivery d;
    engine.MakeMove(board, asWhite, [&d](cgMove m) {
        d.delivered = true;
        d.move = m;
        ++d.calls;
    });
    if (!engine.Moves.empty()) pumpUntil(engine, [&] { return d.delivered; });
    return d;
}

}  // namespace askew::enginetest
