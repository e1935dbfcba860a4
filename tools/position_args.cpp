#include "tools/position_args.h"

#include <cctype>
#include <sstream>
#include <vector>

#include "rules/notation.h"

namespace askew::tool {

const std::vector<std::string> kPositionOptions = {"side", "moves"};

namespace {

cgBoard fromCodes(const std::string& text) {
    std::vector<int8_t> codes;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        std::size_t used = 0;
        int value = 0;
        try {
            value = std::stoi(item, &used);
        } catch (...) {
            throw UsageError{"position: '" + item + "' is not a piece code"};
        }
        if (used != item.size() || value < -6 || value > 6)
            throw UsageError{"position: '" + item + "' is not a piece code from -6 to 6"};
        codes.push_back(static_cast<int8_t>(value));
    }
    if (codes.size() != 64)
        throw UsageError{"position: expected 64 piece codes, got " + std::to_string(codes.size())};
    return cgBoard(codes);
}

cgBoard fromFen(const std::string& text) {
    std::stringstream in(text);
    std::string placement, side;
    in >> placement >> side;
    std::vector<int8_t> codes;
    codes.reserve(64);
    int rankFiles = 0;
    int ranks = 1;
    for (char c : placement) {
        if (c == '/') {
            if (rankFiles != 8) throw UsageError{"FEN: a rank does not have 8 files"};
            rankFiles = 0;
            ++ranks;
            continue;
        }
        if (c >= '1' && c <= '8') {
            for (int i = 0; i < c - '0'; ++i) codes.push_back(0);
            rankFiles += c - '0';
            continue;
        }
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string kinds = "prnbqk";
        const auto kind = kinds.find(lower);
        if (kind == std::string::npos)
            throw UsageError{std::string("FEN: unknown piece '") + c + "'"};
        const int code = static_cast<int>(kind) + 1;
        codes.push_back(
            static_cast<int8_t>(std::isupper(static_cast<unsigned char>(c)) ? code : -code));
        ++rankFiles;
    }
    if (ranks != 8 || rankFiles != 8 || codes.size() != 64)
        throw UsageError{"FEN: the placement does not describe 8 ranks of 8 files"};
    cgBoard board(codes);
    if (side == "b")
        board._whiteTurnToMove = false;
    else if (!side.empty() && side != "w")
        throw UsageError{"FEN: side to move must be w or b"};
    return board;
}

}  // namespace

cgBoard parsePosition(const std::string& text) {
    if (text == "start") return cgBoard();
    if (text.find('/') != std::string::npos) return fromFen(text);
    if (text.find(',') != std::string::npos) return fromCodes(text);
    throw UsageError{"position: '" + text + "' is neither start, 64 codes nor a FEN"};
}

cgBoard boardFromArgs(const Args& args) {
    if (args.positional().size() > 1) throw UsageError{"expected at most one POSITION"};
    cgBoard board = parsePosition(args.positional().empty() ? "start" : args.positional()[0]);
    if (auto side = args.get("side")) {
        if (*side == "white")
            board._whiteTurnToMove = true;
        else if (*side == "black")
            board._whiteTurnToMove = false;
        else
            throw UsageError{"--side must be white or black"};
    }
    if (auto record = args.get("moves")) {
        std::string text = *record;
        if (!text.empty() && text.back() != ' ') text += ' ';
        cgNotation notation;
        if (!notation.Read(text)) throw UsageError{"--moves: cannot read '" + *record + "'"};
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
