/*
 * Turns the position arguments of a command into a board. boardFromArgs takes its steps in a fixed
 * order: it parses POSITION, lets --side replace the turn, checks the position if it is to be
 * played, and last replays the --moves record on it. parsePosition picks the reader by the
 * separators in the text. Bad input leaves as a UsageError that names the faulty part, which main
 * prints before it returns 2.
 */
#include "tools/position_args.h"

#include <cctype>
#include <sstream>
#include <vector>

#include "rules/notation.h"

namespace askew::tool {

// Spelled without the dashes, as args.get is asked for them below.
const std::vector<std::string> kPositionOptions = {"side", "moves"};

namespace {

// "a8" for code 1, "h1" for code 64.
std::string squareOfCode(std::size_t index) {
    // An index of 64 or more does come in: fromCodes names the square of a code before it knows
    // how many there are.
    return index < 64 ? cgGlobal::SquareNames[index] : "beyond h1";
}

// Every code is read before the count is checked, so a bad code is reported with its place even
// when the number of codes is wrong too.
cgBoard fromCodes(const std::string& text) {
    std::vector<int8_t> codes;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos
                                                                                : comma - start);
        const std::string where = "position: code " + std::to_string(codes.size() + 1) + " (" +
                                  squareOfCode(codes.size()) + ")";
        // Must come before the digit test: an empty item would pass it, and std::stoi would then
        // throw an error of its own.
        if (item.empty())
            throw UsageError{where + " is empty" +
                             (comma == std::string::npos ? " (a trailing comma?)" : "")};
        // Digits with an optional minus sign, nothing else: no spaces, no plus.
        const bool digits = item.find_first_not_of("0123456789", item[0] == '-' ? 1 : 0) ==
                                std::string::npos &&
                            item != "-";
        // Three characters at most keep std::stoi in range; 99 stands for the rest and fails the
        // check below. So "-12" is converted and refused, while "1000" becomes 99.
        const int value = digits && item.size() <= 3 ? std::stoi(item) : 99;
        if (!digits || value < -6 || value > 6)
            throw UsageError{where + " " + quotedInput(item) + " is not a piece code from -6 to 6"};
        codes.push_back(static_cast<int8_t>(value));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (codes.size() != 64)
        throw UsageError{"position: expected 64 piece codes, got " + std::to_string(codes.size())};
    return cgBoard(codes);
}

cgBoard fromFen(const std::string& text) {
    std::stringstream in(text);
    std::string placement, side, more;
    in >> placement >> side;
    std::vector<int8_t> codes;
    codes.reserve(64);
    std::size_t rankStart = 0;
    for (int rank = 8; rank >= 1; --rank) {
        const std::size_t slash = placement.find('/', rankStart);
        // Ranks 8 to 2 must end in a slash and rank 1 must not, so this one comparison catches
        // both too few ranks and too many.
        if ((rank > 1) == (slash == std::string::npos))
            throw UsageError{"FEN: the placement " + quotedInput(placement) + " does not have 8 ranks"};
        const std::string row = placement.substr(
            rankStart, slash == std::string::npos ? std::string::npos : slash - rankStart);
        // On rank 1 slash is npos and this wraps to 0, which does no harm as the loop ends there.
        rankStart = slash + 1;
        const std::string where = "FEN: rank " + std::to_string(rank) + " " + quotedInput(row);
        int files = 0;
        bool lastWasDigit = false;
        for (char c : row) {
            if (c >= '1' && c <= '8') {
                // Refuses "44" although it adds up to 8 files.
                if (lastWasDigit) throw UsageError{where + " has two digits in a row"};
                lastWasDigit = true;
                files += c - '0';
                for (int i = 0; i < c - '0'; ++i) codes.push_back(0);
                continue;
            }
            lastWasDigit = false;
            const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const auto kind = std::string("prnbqk").find(lower);
            if (kind == std::string::npos)
                throw UsageError{where + " has " + quotedInput(std::string(1, c)) +
                                 ", which is not a piece"};
            // The place in "prnbqk" plus one is the code, negative for lower case: "N" gives 3 and
            // "n" gives -3.
            const int code = static_cast<int>(kind) + 1;
            codes.push_back(
                static_cast<int8_t>(std::isupper(static_cast<unsigned char>(c)) ? code : -code));
            ++files;
        }
        if (files != 8)
            throw UsageError{where + " has " + std::to_string(files) + " files, not 8"};
    }
    // Eight ranks of exactly 8 files have passed, so there are 64 codes here.
    cgBoard board(codes);
    if (side == "b")
        board._whiteTurnToMove = false;
    else if (!side.empty() && side != "w")
        throw UsageError{"FEN: side to move must be w or b, not " + quotedInput(side)};
    return board;
}

}  // namespace

cgBoard parsePosition(const std::string& text) {
    if (text == "start") return cgBoard();
    // The slash is looked for first, so a text with both separators is read as a FEN.
    if (text.find('/') != std::string::npos) return fromFen(text);
    if (text.find(',') != std::string::npos) return fromCodes(text);
    throw UsageError{"position: " + quotedInput(text) + " is neither start, 64 codes nor a FEN"};
}

cgBoard boardFromArgs(const Args& args, PositionUse use) {
    if (args.positional().size() > 1) throw UsageError{"expected at most one POSITION"};
    cgBoard board = parsePosition(args.positional().empty() ? "start" : args.positional()[0]);
    if (auto side = args.get("side")) {
        if (*side == "white")
            board._whiteTurnToMove = true;
        else if (*side == "black")
            board._whiteTurnToMove = false;
        else
            throw UsageError{"--side must be white or black, not " + quotedInput(*side)};
    }
    // Runs after --side because the board it judges includes whose turn it is.
    if (use == PositionUse::Play) {
        if (const std::string problem = positionProblem(board); !problem.empty())
            throw UsageError{"position: " + problem};
    }
    if (auto record = args.get("moves")) {
        std::string text = *record;
        if (!text.empty() && text.back() != ' ') text += ' ';
        cgNotation notation;
        if (!notation.Read(text))
            throw UsageError{"--moves: cannot read " + quotedInput(*record) + ": " +
                             notation.readProblem()};
        // A record that stops partway throws, so the caller does not get a half-played board.
        const ReplayResult replay = board.LoadGame(notation);
        if (!replay.complete) throw UsageError{"--moves: " + replay.problem};
    }
    return board;
}

const char* sideName(bool white) {
    return white ? "white" : "black";
}

const char* kindName(const cgMove& m) {
    if (m.isCastling()) return "castling";
    if (m.isEnPassant()) return "en_passant";
    return "simple";
}

}  // namespace askew::tool
