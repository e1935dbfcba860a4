// board, seeds: random armies and calendar seeds. Both work on an in-memory save store and a
// pinned or real clock; nothing touches a player's profile unless --data-dir names one.

#include <iostream>
#include <memory>
#include <optional>

#include "persistence/save_data.h"
#include "platform/log.h"
#include "progression/army.h"
#include "progression/my_random.h"
#include "tools/command.h"

namespace askew::tool {
namespace {

// Runs two commands: one generates a board of armies from a mode, a seed and a target, the other
// prints the seeds, titles and hashtags that belong to a moment in time. Both first turn their
// text arguments into checked values, throwing UsageError on bad ones, and take their clock from
// the same helper. The board command then prepares a save store, hands store and clock to the
// generator through a context, and sums up the result. Each prints either one JSON object or
// readable text.
int32_t intArg(const std::string& text, const char* what) {
    try {
        std::size_t used = 0;
        const long long v = std::stoll(text, &used);
        if (used == text.size() && v >= INT32_MIN && v <= INT32_MAX) return static_cast<int32_t>(v);
    } catch (...) {
    }
    throw UsageError{std::string(what) + " must be a 32-bit integer, not " + quotedInput(text)};
}

// Without --now the clock runs on system time; with it the clock is fixed at the given moment, so
// a run can be repeated for that date. The caller owns the clock and must keep it alive while
// other objects use it.
std::unique_ptr<Clock> clockFromArgs(const Args& args) {
    const auto now = args.get("now");
    if (!now) return std::make_unique<SystemClock>();
    const auto t = parseIsoDateTime(*now);
    if (!t) throw UsageError{"--now must be YYYY-MM-DD[THH:MM[:SS[.mmm]]], not " + quotedInput(*now)};
    return std::make_unique<FixedClock>(*t);
}

char pieceLetter(int8_t code) {
    static constexpr char kLetters[] = ".prnbqk";
    // The sign of a code is its colour and the size is the piece, an index into kLetters: 5 gives
    // 'Q', -5 gives 'q' and 0 gives '.'. The negation is done in int, so even -128 becomes 128 and
    // ends as '?' instead of reading past the table.
    const int a = code < 0 ? -code : code;
    if (a > 6) return '?';
    const char c = kLetters[a];
    return code > 0 ? static_cast<char>(c - 'a' + 'A') : c;
}

int runBoard(const Args& args) {
    args.rejectUnknown({"back", "now", "data-dir"});
    const auto& pos = args.positional();
    if (pos.size() != 3) throw UsageError{"expected MODE SEED TARGET"};
    const std::string& mode = pos[0];
    if (mode != "ranked" && mode != "daily" && mode != "weekly" && mode != "freeplay" &&
        mode != "versus")
        throw UsageError{"MODE must be ranked, daily, weekly, freeplay or versus, not " +
                         quotedInput(mode)};
    // A negative SEED such as -5 gets here as a positional, because Args treats only words that
    // begin with two dashes as options.
    const int32_t seed = intArg(pos[1], "SEED");
    const int32_t target = intArg(pos[2], "TARGET");
    const auto back = args.getInt("back").value_or(0);
    // The range is checked while the value is still a long long, so the later cast to int32_t
    // can't change it.
    if (back < 0 || back > 100000) throw UsageError{"--back must be from 0 to 100000"};
    const auto clock = clockFromArgs(args);

    SaveDataOptions options;
    if (const auto dir = args.get("data-dir")) {
        // An empty value would fall through to the player's own profile.
        if (dir->empty()) throw UsageError{"--data-dir needs a folder"};
        options.localSavePath = SaveData::localSavePathIn(std::filesystem::path(*dir));
    }
    SaveData save(std::move(options));
    // The load is requested only if the store has a local path, and before the generator is given
    // the store.
    if (save.localSavePath()) save.LoadAsync();

    ArmyContext ctx;
    ctx.mode = mode;
    // The context holds plain pointers to the save store and the clock. Both are locals of this
    // function declared before it, so they outlive the generator call.
    ctx.save = &save;
    ctx.clock = clock.get();
    ctx.difficulty = target;  // freeplay and versus follow the slider
    ArmyStats stats;
    const cgBoard board = getRandomBoard(ctx, seed, target, static_cast<int32_t>(back), &stats);

    int32_t white = 0, black = 0;
    // The split is by sign alone: a code above 0 counts for white, and the rest, including the 0
    // of an empty square, goes to the black sum.
    for (const int8_t c : board.squares()) (c > 0 ? white : black) += getPointValueForPiece(c);

    if (args.json()) {
        Json codes = Json::array();
        for (const int8_t c : board.squares()) codes.push_back(static_cast<int>(c));
        Json out = {{"mode", mode},
                    {"seed", board.seed},
                    {"target", board.targetForGeneration},
                    {"codes", codes},
                    {"white_points", white},
                    {"black_points", black},
                    {"spread", board.currentGameSpread},
                    {"prox", board.currentGameProxToSpread},
                    {"attempts", stats.attempts},
                    {"requested_target", stats.requestedTarget}};
        // This key appears only when the generator reported a loaded seed, so readers of the JSON
        // must treat it as optional.
        if (stats.currentlyLoadedSeed) out["currently_loaded_seed"] = *stats.currentlyLoadedSeed;
        printJson(out);
        return 0;
    }
    std::cout << mode << " board, seed " << board.seed << ", target " << board.targetForGeneration;
    // The generator may settle on another target than the one asked for. The text names the
    // request only when the two differ.
    if (stats.requestedTarget != board.targetForGeneration)
        std::cout << " (asked " << stats.requestedTarget << ", out of reach)";
    std::cout << "\n\n";
    // Index 0 is the top left square, so row 0 is printed as rank 8. Row 7, column 4 is index 60,
    // shown under e on rank 1.
    for (int row = 0; row < 8; ++row) {
        std::cout << "  " << 8 - row << ' ';
        for (int col = 0; col < 8; ++col)
            std::cout << ' ' << pieceLetter(board.squares()[row * 8 + col]);
        std::cout << '\n';
    }
    std::cout << "     a b c d e f g h\n\ncodes:";
    // The cast to int is needed because a stream prints an int8_t as a character, not as a number.
    for (std::size_t i = 0; i < 64; ++i) std::cout << (i ? "," : " ") << int(board.squares()[i]);
    std::cout << "\nwhite " << white << " points, black " << black << " points\n"
              << "spread " << board.currentGameSpread << ", proximity "
              << board.currentGameProxToSpread << ", " << stats.attempts << " attempts\n";
    if (stats.currentlyLoadedSeed)
        std::cout << "loaded daily seed " << *stats.currentlyLoadedSeed << '\n';
    return 0;
}

int runSeeds(const Args& args) {
    args.rejectUnknown({"now"});
    if (!args.positional().empty()) throw UsageError{"seeds takes no arguments"};
    const auto clock = clockFromArgs(args);
    const MyRandom r(*clock);
    // The two seeds are kept in variables so that the hashtags below are made from the very
    // numbers that are printed.
    const int32_t daily = r.getDailySeed(0);
    const int32_t weekly = r.getWeeklySeed(0);
    const Json out = {{"now", formatIsoDateTime(clock->now())},
                      {"clock_seed", r.getRandomSeed()},
                      {"daily_seed", daily},
                      {"weekly_seed", weekly},
                      {"week_number", r.getWeekNumber(0)},
                      {"week_title", r.getWeekTitle(0)},
                      {"day_title", r.getDayTitle(0)},
                      {"day_hashtag", r.getDayHashtag(daily)},
                      {"week_hashtag", r.getWeekHashtag(weekly)}};
    if (args.json()) {
        printJson(out);
        return 0;
    }
    // The text output walks the same object as the JSON, in insertion order. Strings are fetched
    // as they are, since dump() would put them in quotes.
    for (const auto& [key, value] : out.items())
        std::cout << key << ": " << (value.is_string() ? value.get<std::string>() : value.dump())
                  << '\n';
    return 0;
}

// The empty last list means no option here is a bare flag: --back, --now and --data-dir each take
// the next word unless written with =.
ASKEW_TOOL_COMMAND(boardCommand, "board",
                   "board MODE SEED TARGET [--back N] [--now ISO-DATETIME] [--data-dir DIR]",
                   runBoard, {});
ASKEW_TOOL_COMMAND(seedsCommand, "seeds", "seeds [--now ISO-DATETIME]", runSeeds, {});

}  // namespace
}  // namespace askew::tool
