#pragma once
// Every text the game says aloud, in one place: what the screen reader's live region
// announces in the page, what the desktop writes to its announcement log and hands to speech,
// and the answers to the commands that read the board.

#include <cstdint>
#include <string>
#include <string_view>

#include "rules/board.h"
#include "rules/move.h"

namespace askew::spoken {

// "white knight", "black pawn"; "empty" for no piece.
std::string pieceName(int8_t code);
// A move just played on `after`: "white knight b1 to c3", "black queen takes e4, check",
// "white castles king side", "white pawn takes d6 en passant", "... to a8, becomes a queen".
std::string move(int8_t moverCode, const cgMove& played, cgBoard& after);
inline constexpr const char* kYourTurn = "your turn";
// A board set out: "ranked: new board, white to move, your turn".
std::string newBoard(std::string_view mode, bool whiteToMove, bool yourTurn);
// The game-over panel's text (its lines split by '^', markup in angle brackets) as one line.
std::string gameOver(std::string_view panelText);
std::string achievementEarned(std::string_view title);

// Reading the board. A rank "1".."8" or a file "a".."h": its pieces by square, or "empty".
std::string rank(const cgBoard& board, int rankNumber);
std::string file(const cgBoard& board, char fileLetter);
// Where the pieces of a kind stand: "white knights: b1, g1"; a query names a piece
// ("knight", "black queen", or a letter: N white knight, n black knight).
std::string where(const cgBoard& board, std::string_view query);
// The whole position, side by side, strongest piece first.
std::string position(const cgBoard& board);

// Why a typed move from one square to another cannot be played on `board` now.
std::string refusal(cgBoard& board, uint8_t from, uint8_t to);
// Why no piece of a kind (Pawn..King) of the side to move can go to `to`.
std::string refusalTo(cgBoard& board, int kind, uint8_t to);
// "refused Nc3: ..." with the typed text shown as typed (printable characters only).
std::string refused(std::string_view typed, std::string_view why);
// A text of the screen without its markup; '^' line breaks become full stops.
std::string plain(std::string_view shown);

inline constexpr const char* kTooLong = "too long for a move or a command";
inline constexpr const char* kNotYourTurn = "not your turn";
inline constexpr const char* kNotAMove = "not a move or a command; type help for the list";
inline constexpr const char* kAmbiguous =
    "more than one piece can go there: add its file or rank, as in Nbd2";
inline constexpr const char* kOneMove = "one move at a time";
inline constexpr const char* kCommands =
    "type a move (e4, Nf3, exd5, O-O, e2-e4) or a command: rank and a number, file and a "
    "letter, where and a piece, board, score";

}  // namespace askew::spoken
