// An unfinished board as stored under a mode name or pasted: "moves|seed|target[|…]".
// A record that parses writes back to a text that parses to the same fields, and the
// armies it names replay its moves the same way twice.

#include <string>
#include <string_view>

#include "board/chess_board.h"
#include "fuzz/targets/check.h"
#include "progression/army.h"
#include "progression/clock.h"
#include "rules/notation.h"

using namespace askew;

namespace {

std::string textOf(const BoardRecord& r) {
    return r.moves + "|" + std::to_string(r.seed) + "|" + std::to_string(r.target) + "|" +
           std::to_string(r.moveScore) + "|" + std::to_string(r.materialScore) +
           (r.undoAvailable ? "|True" : "|False");
}

bool sameFields(const BoardRecord& a, const BoardRecord& b) {
    return a.moves == b.moves && a.seed == b.seed && a.target == b.target &&
           a.moveScore == b.moveScore && a.materialScore == b.materialScore &&
           a.undoAvailable == b.undoAvailable;
}

// The position the record describes: its armies, then its moves as far as they replay.
cgBoard replayed(const BoardRecord& r, bool& complete) {
    static const FixedClock clock{LocalDateTime{2026, 12, 22, 12, 0, 0, 0}};
    ArmyContext ctx;
    ctx.mode = "freeplay";
    ctx.clock = &clock;
    cgBoard board = getRandomBoard(ctx, r.seed, r.target, 0);
    cgNotation record(&board);
    complete = record.Read(r.moves) && board.LoadGame(record).complete;
    return board;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool scoresRequired = data[0] & 1;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string why;
    const auto record = parseBoardRecord(text, scoresRequired, why);
    if (!record) {
        FUZZ_CHECK(!why.empty());
        return 0;
    }
    std::string again;
    const auto reparsed = parseBoardRecord(textOf(*record), true, again);
    FUZZ_CHECK(reparsed && sameFields(*record, *reparsed));

    // Generation is bounded for any target; keep the replay to records of sane size.
    if (record->moves.size() > 4096) return 0;
    bool firstComplete = false, secondComplete = false;
    const cgBoard a = replayed(*record, firstComplete);
    const cgBoard b = replayed(*reparsed, secondComplete);
    FUZZ_CHECK(firstComplete == secondComplete);
    FUZZ_CHECK(a.squares() == b.squares() && a.moves.size() == b.moves.size());
    return 0;
}
