// A score's journal as the service receives it: whatever parses replays on the day's board
// without the engine (the searches are not what is fuzzed) and never crashes; what parses
// writes back to the same entries, and a legal replay counts its moves as the game does.

#include <string>
#include <string_view>

#include "fuzz/targets/check.h"
#include "referee/referee.h"

using namespace askew;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    const std::optional<Journal> journal = Journal::parse(text, why);
    if (!journal) {
        FUZZ_CHECK(!why.empty());
        return 0;
    }
    std::string again;
    FUZZ_CHECK(Journal::parse(journal->text(), again)->entries() == journal->entries());
    const RefereeReport r = referee("daily", 20261222, -1, *journal, {.checkEngine = false});
    FUZZ_CHECK(r.legal == r.problem.empty());
    if (r.legal) {
        int32_t moves = 0;
        for (const JournalEntry& e : journal->entries()) moves += e.takeBack ? 0 : 1;
        FUZZ_CHECK(r.scores.moveScore <= moves);
        FUZZ_CHECK(r.scores.materialScore >= 0);
    }
    return 0;
}
