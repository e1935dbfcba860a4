// A pasted game record. Whatever is read must replay, and what the replay writes back must
// read and replay to the same position: coordinate records round-trip exactly.

#include <string>
#include <string_view>

#include "fuzz/targets/check.h"
#include "rules/board.h"
#include "rules/notation.h"

using namespace askew;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    cgBoard board;
    cgNotation record(&board);
    record.Read(text);
    const ReplayResult replay = board.LoadGame(record);
    FUZZ_CHECK(replay.applied <= record.moves.size());
    FUZZ_CHECK(replay.complete == (replay.applied == record.moves.size()));

    // The moves that replayed, written out and read again from the start.
    const std::string written = cgNotation(&board).writeFullNotation();
    cgBoard again;
    cgNotation reread(&again);
    FUZZ_CHECK(reread.Read(written));
    const ReplayResult second = again.LoadGame(reread);
    FUZZ_CHECK(second.complete);
    FUZZ_CHECK(again.squares() == board.squares());
    FUZZ_CHECK(again.whiteTurnToMove() == board.whiteTurnToMove());
    FUZZ_CHECK(again.moves.size() == board.moves.size());
    return 0;
}
