#pragma once
// What an ended game adds to the player's records: the counters of its mode, the rank history
// of ranked games, the result of a daily or weekly board. Written at every game end the mode
// scores; saving is the caller's.

#include <cstdint>
#include <string>

namespace askew {

class SaveData;

struct EndedGame {
    std::string mode;
    int32_t result = 0;   // 0 surrender (a draw in versus), 1 black won, 2 white won
    int32_t moves = 0;    // white's moves
    int32_t seconds = 0;  // time spent on the board
    int32_t seed = 0;     // of a daily or weekly board
    int32_t boardRank = 0;  // the board's target, for freeplay's best win
};

void recordEndedGame(SaveData& save, const EndedGame& game);
// The rank after a ranked game, at `time` (seconds since 2020-01-01 UTC).
void recordRank(SaveData& save, int32_t time, int32_t rank);

}  // namespace askew
