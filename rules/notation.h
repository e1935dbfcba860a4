#pragma once
// A game record: the moves of one game, written as coordinate text and read back.

#include <string>
#include <string_view>
#include <vector>

#include "rules/move.h"

namespace askew {

class cgBoard;

enum class NotationType { Algebraic = 0, Coordinate = 1 };
enum class FormatType { None = 0, PGN = 1 };

class cgNotation {
  public:
    cgNotation() = default;
    // The moves of the board's history, in order; empty for no board.
    explicit cgNotation(const cgBoard* fromBoard);

    std::vector<cgMove> moves;

    void AddMove(const cgMove& move) { moves.push_back(move); }

    // "e2-e4 e7-e5 ": every token followed by one space. Only the coordinate form is written.
    std::string writeFullNotation(NotationType type = NotationType::Coordinate,
                                  FormatType formatType = FormatType::None) const;

    // Replaces `moves` by the moves of `curgame`: coordinate text, or algebraic notation of a
    // game from the standard start. Returns false when reading stopped at a token it could
    // not place; the moves read before it remain.
    bool Read(std::string_view curgame);
    // The same for moves played on from `position` (the armies of this game, a game under
    // way): algebraic tokens are resolved against it instead of the standard start.
    bool ReadFrom(const cgBoard& position, std::string_view moves);
    // Why the last Read stopped early: the token and its place; empty when it did not.
    const std::string& readProblem() const { return readProblem_; }

  private:
    std::string readProblem_;
    bool readCoordinate(std::string_view text);
    bool readAlgebraic(std::string_view text, cgBoard replay);
};

}  // namespace askew
