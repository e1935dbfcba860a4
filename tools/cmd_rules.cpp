// moves, eval, key, notation: the rules core on one position or record.

#include <iostream>

#include "rules/notation.h"
#include "tools/position_args.h"

namespace askew::tool {
namespace {

// Answers questions about a single position or game record without running the engine. Three of
// the commands build a board from the shared position options and print its moves, its score or
// its key; the fourth reads a record, replays it and writes it back out. Each rejects unknown
// options before doing any work, then prints JSON or plain text. The option list is extended on a
// copy, so the shared one stays as it is.
std::vector<std::string> positionOptionsPlus(std::initializer_list<const char*> more) {
    std::vector<std::string> out = kPositionOptions;
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

int runMoves(const Args& args) {
    args.rejectUnknown(positionOptionsPlus({"strict"}));
    cgBoard board = boardFromArgs(args);
    // The side is fixed once and used for both the move list and the check test, so the two
    // describe the same player.
    const bool white = board.whiteTurnToMove();
    const MoveList list = args.has("strict") ? board.findStrictLegalMoves(white)
                                             : board.findLegalMoves(white, false, false);
    const bool inCheck = board.isChecked(white);
    if (args.json()) {
        // Starting from an explicit array makes a position without moves print [] and not null.
        Json moves = Json::array();
        for (const cgMove& m : list) {
            moves.push_back({{"from", m.isPass() ? "pass" : cgGlobal::SquareNames[m.from]},
                             {"to", m.isPass() ? "pass" : cgGlobal::SquareNames[m.to]},
                             {"weight", m.positionalVal},
                             {"kind", kindName(m)}});
        }
        printJson({{"side", sideName(white)}, {"in_check", inCheck}, {"moves", moves}});
        return 0;
    }
    std::cout << sideName(white) << " to move" << (inCheck ? ", in check" : "") << ", "
              << list.size() << " moves:\n";
    for (const cgMove& m : list) {
        // A pass is handled before the square names are looked up, and gets a line of its own.
        if (m.isPass()) {
            std::cout << "  pass\n";
            continue;
        }
        std::cout << "  " << cgGlobal::SquareNames[m.from] << '-' << cgGlobal::SquareNames[m.to]
                  << "  weight " << int(m.positionalVal);
        // The text names the kind only for castling and en passant, while the JSON gives it for
        // each move.
        if (!m.isCastling() && !m.isEnPassant())
            std::cout << '\n';
        else
            std::cout << "  (" << kindName(m) << ")\n";
    }
    return 0;
}

int runEval(const Args& args) {
    args.rejectUnknown(kPositionOptions);
    const cgBoard board = boardFromArgs(args);
    if (args.json())
        printJson({{"score", board.Evaluate()}});
    else
        std::cout << board.Evaluate() << '\n';
    return 0;
}

int runKey(const Args& args) {  // any squares have a hash
    args.rejectUnknown(kPositionOptions);
    // Here the board is asked for as squares only, unlike in moves and eval, which use the
    // default.
    const cgBoard board = boardFromArgs(args, PositionUse::Squares);
    if (args.json())
        printJson({{"key", board.getBoardKey()}});
    else
        std::cout << board.getBoardKey() << '\n';
    return 0;
}

int runNotation(const Args& args) {
    args.rejectUnknown({});
    // The record must be one shell argument, so a text with spaces needs quotes: three separate
    // words are refused.
    if (args.positional().size() != 1) throw UsageError{"expected one TEXT"};
    cgNotation record;
    // A false result doesn't end the command. The moves read up to that point are still listed and
    // replayed.
    const bool whole = record.Read(args.positional()[0]);
    Json read = Json::array();
    for (const cgMove& m : record.moves)
        read.push_back(
            {{"from", cgGlobal::SquareNames[m.from]}, {"to", cgGlobal::SquareNames[m.to]}});
    cgBoard board;
    // The replay must come before the coordinate text, which is written from this board and not
    // from the record that was read.
    const ReplayResult replay = board.LoadGame(record);
    const std::string coordinate = cgNotation(&board).writeFullNotation();
    if (args.json()) {
        Json out{{"moves", read},
                 {"coordinate", coordinate},
                 {"read_whole_text", whole},
                 {"replayed", replay.applied}};
        // The problem is added only for a replay that stopped, so "replayed" can be compared with
        // the number of moves read to see how far it got.
        if (!replay.complete) out["replay_problem"] = replay.problem;
        printJson(out);
        return 0;
    }
    std::cout << read.size() << " moves read" << (whole ? "" : " (reading stopped early)") << '\n';
    std::cout << "coordinate: " << coordinate << '\n';
    if (!replay.complete) std::cout << "replay stopped: " << replay.problem << '\n';
    return 0;
}

// The name strict is needed twice: here so that it takes no value and leaves a following POSITION
// alone, and in runMoves so that it isn't rejected as unknown.
ASKEW_TOOL_COMMAND(movesCommand, "moves",
                   "moves [POSITION] [--side white|black] [--moves RECORD] [--strict]", runMoves,
                   {"strict"});
ASKEW_TOOL_COMMAND(evalCommand, "eval", "eval [POSITION] [--side …] [--moves …]", runEval, {});
ASKEW_TOOL_COMMAND(keyCommand, "key", "key [POSITION] [--side …] [--moves …]", runKey, {});
ASKEW_TOOL_COMMAND(notationCommand, "notation", "notation TEXT", runNotation, {});

}  // namespace
}  // namespace askew::tool
