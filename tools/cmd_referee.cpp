// referee: replays a journal from mode, seed and target as askew-services does, or records
// one (white at random from a stream, black the engine) for checking on another build.

#include <iostream>

#include "progression/random.h"
#include "referee/referee.h"
#include "tools/command.h"

namespace askew::tool {
namespace {

// The range check comes before the narrowing cast, so a value such as 4294967297 is reported as a
// usage error instead of wrapping to 1. The fallback stands in only for an absent option, not for
// a bad one.
int32_t intOption(const Args& args, const char* name, int32_t fallback) {
    const auto v = args.getInt(name);
    if (!v) return fallback;
    if (*v < INT32_MIN || *v > INT32_MAX)
        throw UsageError{std::string("--") + name + " must be a 32-bit integer"};
    return static_cast<int32_t>(*v);
}

// Plays a game from the start that mode, seed and target describe. The random choices depend only
// on the stream number, so the same arguments offer the same choices again.
Journal recorded(const std::string& mode, int32_t seed, int32_t target, int32_t whiteMoves,
                 int32_t stream) {
    std::string why;
    const std::optional<cgBoard> start = startOf(mode, seed, target, why);
    if (!start) throw UsageError{why};
    RandomStream rng(stream);
    return playAgainstEngine(*start, [&rng](cgBoard& b) -> std::optional<cgMove> {
        const MoveList legal = b.findStrictLegalMoves(true);
        // An empty list leaves nothing to index, so the player answers with no move instead of
        // drawing from an empty range.
        if (legal.empty()) return std::nullopt;
        return legal[rng.drawInt(0, legal.size())];
    }, whiteMoves);
}

int runReferee(const Args& args) {
    args.rejectUnknown({"mode", "seed", "target", "journal", "record", "stream", "no-engine", "win"});
    const std::string mode = args.get("mode").value_or("daily");
    // Presence is tested on its own because intOption would quietly turn a missing seed into -1.
    // An explicit --seed -1 still passes.
    const auto seedArg = args.getInt("seed");
    if (!seedArg) throw UsageError{"referee needs --seed"};
    const int32_t seed = intOption(args, "seed", -1);
    const int32_t target = intOption(args, "target", -1);
    Journal journal;
    // When several sources are given, --win beats --record, and both beat --journal.
    if (args.has("win")) {
        const auto won = findWonGame(mode, seed, target);
        if (!won) throw UsageError{"no won game found for seed " + std::to_string(seed)};
        journal = *won;
    } else if (args.has("record")) {
        const int32_t moves = intOption(args, "record", 0);
        if (moves < 0 || moves > 500) throw UsageError{"--record must be 0 to 500 white moves"};
        journal = recorded(mode, seed, target, moves, intOption(args, "stream", 1));
    } else {
        std::string why;
        // A missing --journal is parsed as empty text, so Journal::parse decides whether that is
        // acceptable.
        const auto parsed = Journal::parse(args.get("journal").value_or(""), why);
        if (!parsed) throw UsageError{why};
        journal = *parsed;
    }
    // Journals made by --win or --record pass through the same check as one typed in.
    const RefereeReport r =
        referee(mode, seed, target, journal, {.checkEngine = !args.has("no-engine")});
    if (args.json()) {
        printJson({{"journal", journal.text()},
                   {"target", r.target},
                   {"legal", r.legal},
                   {"problem", r.problem},
                   {"result", resultName(r.result)},
                   {"moveScore", r.scores.moveScore},
                   {"materialScore", r.scores.materialScore},
                   {"blackMoves", r.blackMoves},
                   {"blackMovesAreEngines", r.blackMovesAreEngines},
                   {"strayBlackMove", r.strayBlackMove}});
        // Returning here keeps the text lines below out of the JSON output. An illegal journal
        // exits with 1, apart from the 2 that main uses for usage errors.
        return r.legal ? 0 : 1;
    }
    // Only a journal produced here is printed, and before the verdict, so it can be seen even when
    // it is refused.
    if (args.has("record") || args.has("win")) std::cout << journal.text() << '\n';
    if (!r.legal) {
        std::cout << "not legal: " << r.problem << '\n';
        return 1;
    }
    std::cout << resultName(r.result) << ", moveScore " << r.scores.moveScore
              << ", materialScore " << r.scores.materialScore << ", " << r.blackMoves
              << " black moves"
              << (r.blackMovesAreEngines ? ", all the engine's" : ": " + r.strayBlackMove) << '\n';
    return 0;
}

// The last list must name the options without a value, or the parser could take the argument after
// them as one.
ASKEW_TOOL_COMMAND(refereeCommand, "referee",
                   "referee --seed N [--mode daily] [--target N] (--journal TEXT | --record "
                   "WHITE_MOVES [--stream N] | --win) [--no-engine]",
                   runReferee, {"no-engine", "win"});

}  // namespace
}  // namespace askew::tool
