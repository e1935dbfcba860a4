#pragma once
// The position arguments shared by the rules and engine commands:
// POSITION (start, 64 comma-separated codes or FEN), --side white|black, --moves "RECORD".

#include <string>

#include "rules/board.h"
#include "tools/command.h"

namespace askew::tool {

extern const std::vector<std::string> kPositionOptions;  // side, moves

// Play: the position must be one a game can reach (kings, pawns, check); Squares: any
// placement of pieces will do (its hash, say).
enum class PositionUse { Play, Squares };

// The board the arguments describe; throws UsageError naming what is wrong and where.
cgBoard boardFromArgs(const Args& args, PositionUse use = PositionUse::Play);

// Parses one POSITION text into a board (side to move from a FEN, else white).
cgBoard parsePosition(const std::string& text);

const char* sideName(bool white);
const char* kindName(const cgMove& m);

}  // namespace askew::tool
