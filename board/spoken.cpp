/*
 * Builds the sentences announced to a player: it names pieces and squares, tells a played move,
 * reads out parts of the board and explains why a move was refused. The board readers work from
 * signed piece codes, positive for white, negative for black and 0 for an empty square, and turn
 * them into words through a few shared helpers. No state is kept between calls. The order of calls
 * matters to the callers: move expects a board on which the move has been made, while refusal and
 * refusalTo expect one where it was turned down.
 */
#include "board/spoken.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "referee/referee.h"
#include "rules/tables.h"

namespace askew::spoken {
namespace {

const char* kindName(int kind) {
    switch (kind) {
        case Pawn:
            return "pawn";
        case Rook:
            return "rook";
        case Knight:
            return "knight";
        case Bishop:
            return "bishop";
        case Queen:
            return "queen";
        case King:
            return "king";
        default:
            return "piece";
    }
}

std::string plural(int kind) {
    return std::string(kindName(kind)) + "s";
}

const std::string& squareName(int index) {
    return cgGlobal::SquareNames[static_cast<std::size_t>(index)];
}

// Squares a8 = 0 ... h1 = 63; rank r (1..8) is row 8 - r.
int indexAt(int fileIndex, int rankNumber) {
    // Rank 8 is row 0, so e4 gives (8 - 4) * 8 + 4 = 36. The callers check the rank and file
    // first, since rank 9 would give a negative index.
    return (8 - rankNumber) * 8 + fileIndex;
}

std::string listOf(const cgBoard& board, const std::vector<int>& squares) {
    std::string out;
    for (int sq : squares) {
        const int8_t code = board.squares()[static_cast<std::size_t>(sq)];
        // Empty squares are skipped, so "empty" is returned when none of the listed squares holds
        // a piece.
        if (code == 0) continue;
        if (!out.empty()) out += ", ";
        out += squareName(sq) + " " + pieceName(code);
    }
    return out.empty() ? "empty" : out;
}

// The strongest first, as a player names an army.
constexpr int kOrder[] = {King, Queen, Rook, Bishop, Knight, Pawn};

std::string side(const cgBoard& board, bool white) {
    std::string out;
    for (int kind : kOrder) {
        std::string at;
        int n = 0;
        for (int sq = 0; sq < 64; ++sq) {
            const int8_t code = board.squares()[static_cast<std::size_t>(sq)];
            if (code == 0 || kindOf(code) != kind || (code > 0) != white) continue;
            // The counter also decides the separator: it is still 0 for the first square, which
            // gets no space before it. Its final value then picks the singular or the plural
            // below.
            at += (n++ ? " " : "") + squareName(sq);
        }
        if (n == 0) continue;
        if (!out.empty()) out += ", ";
        out += (n == 1 ? std::string(kindName(kind)) : plural(kind)) + " " + at;
    }
    return (white ? "white: " : "black: ") + (out.empty() ? std::string("nothing") : out);
}

std::string lower(std::string_view s) {
    std::string out;
    for (char c : s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::string pieceName(int8_t code) {
    if (code == 0) return "empty";
    return std::string(code > 0 ? "white " : "black ") + kindName(kindOf(code));
}

std::string move(int8_t moverCode, const cgMove& played, cgBoard& after) {
    const std::string who = moverCode > 0 ? "white" : "black";
    std::string text;
    if (played.isCastling()) {
        // Compares columns within the row: a king going from e1 (60, column 4) to g1 (62, column
        // 6) castles king side, to c1 (58, column 2) queen side.
        const bool kingSide = played.to % 8 > played.from % 8;
        text = who + " castles " + (kingSide ? "king side" : "queen side");
    } else {
        text = pieceName(moverCode);
        if (played.capturedType != 0) {
            text += " takes " + squareName(played.to);
            if (played.isEnPassant()) text += " en passant";
        } else {
            text += " " + squareName(played.from) + " to " + squareName(played.to);
        }
        if (played.queened) text += ", becomes a queen";
    }
    // The ending is asked of the position after the move, so "check" here means that the side now
    // to reply stands in check.
    switch (gameEndCode(after)) {
        case 1:
            return text + ", check";
        case 2:
            return text + ", checkmate";
        case 3:
            return text + ", stalemate";
        default:
            return text;
    }
}

// Copies the text one character at a time, dropping what stands between angle brackets. For
// example "<b>Won</b>~x^Next" becomes "Won. Next". The marks '~' and '^' are handled even inside a
// tag, because they are tested before the tag state.
std::string plain(std::string_view panelText) {
    std::string plain;
    bool inTag = false;
    for (std::size_t i = 0; i < panelText.size(); ++i) {
        const char c = panelText[i];
        if (c == '<') {
            inTag = true;
        } else if (c == '>') {
            inTag = false;
        } else if (c == '~') {
            // The share text after a line is for the picture, not the panel.
            while (i + 1 < panelText.size() && panelText[i + 1] != '^') ++i;
        } else if (c == '^') {
            plain += ". ";
        } else if (!inTag) {
            plain += c == '\n' ? ' ' : c;
        }
    }
    return plain;
}

std::string gameOver(std::string_view panelText) {
    return "game over: " + plain(panelText);
}

std::string newBoard(std::string_view mode, bool whiteToMove, bool yourTurn) {
    return std::string(mode) + ": new board, " + (whiteToMove ? "white" : "black") +
           " to move" + (yourTurn ? std::string(", ") + kYourTurn : "");
}

std::string achievementEarned(std::string_view title) {
    return "achievement earned: " + std::string(title);
}

std::string rank(const cgBoard& board, int rankNumber) {
    // Keeps indexAt within the board. The typed command passes 0 for anything that is not a single
    // digit, which ends up here too.
    if (rankNumber < 1 || rankNumber > 8) return "no rank " + std::to_string(rankNumber);
    std::vector<int> squares;
    for (int f = 0; f < 8; ++f) squares.push_back(indexAt(f, rankNumber));
    return "rank " + std::to_string(rankNumber) + ": " + listOf(board, squares);
}

std::string file(const cgBoard& board, char fileLetter) {
    const char f = static_cast<char>(std::tolower(static_cast<unsigned char>(fileLetter)));
    if (f < 'a' || f > 'h') return "no such file";
    std::vector<int> squares;
    // Goes from rank 1 up to rank 8, so a file is read from white's side of the board.
    for (int r = 1; r <= 8; ++r) squares.push_back(indexAt(f - 'a', r));
    return std::string("file ") + f + ": " + listOf(board, squares);
}

std::string where(const cgBoard& board, std::string_view query) {
    int kind = 0;
    int colour = 0;  // 1 white, -1 black, 0 both
    const std::string q = lower(query);
    if (query.size() == 1) {
        const char c = query[0];
        const char letters[] = "prnbqk";
        // The letters stand in the order of the piece codes, so position plus one is the kind: 'N'
        // is found at 2 and gives 3, a knight, and its capital makes it white. The length of 6
        // leaves out the terminating zero.
        const char* at = std::char_traits<char>::find(letters, 6, static_cast<char>(std::tolower(c)));
        if (at != nullptr) {
            kind = static_cast<int>(at - letters) + 1;
            colour = std::isupper(static_cast<unsigned char>(c)) ? 1 : -1;
        }
    } else {
        // Matches anywhere in the query, so "knights" works as well as "knight". If several kinds
        // are named, the last match in kOrder wins: "king queen" looks for queens.
        for (int k : kOrder)
            if (q.find(kindName(k)) != std::string::npos) kind = k;
        if (q.find("white") != std::string::npos) colour = 1;
        if (q.find("black") != std::string::npos) colour = -1;
    }
    if (kind == 0) return "no such piece: say pawn, knight, bishop, rook, queen or king";
    std::string out;
    // With no colour named, both sides are answered, white first: "white knights: b1, g1; black
    // knights: b8, g8".
    for (int c : {1, -1}) {
        if (colour != 0 && colour != c) continue;
        std::string at;
        for (int sq = 0; sq < 64; ++sq) {
            const int8_t code = board.squares()[static_cast<std::size_t>(sq)];
            if (code != 0 && kindOf(code) == kind && (code > 0) == (c > 0))
                at += (at.empty() ? "" : ", ") + squareName(sq);
        }
        if (!out.empty()) out += "; ";
        out += std::string(c > 0 ? "white " : "black ") + plural(kind) + ": " +
               (at.empty() ? "none" : at);
    }
    return out;
}

std::string position(const cgBoard& board) {
    return side(board, true) + "; " + side(board, false) + "; " +
           (board.whiteTurnToMove() ? "white" : "black") + " to move";
}

// Call it only for a move that has already been refused. It does not test legality itself: finding
// the move in the list that ignores checks is taken to mean that check was the obstacle, so a
// legal move would get that answer too.
std::string refusal(cgBoard& board, uint8_t from, uint8_t to) {
    // Comes first because the squares are indexed with these values below; being unsigned, they
    // need no test for less than zero.
    if (from > 63 || to > 63) return "not a square";
    const int8_t code = board.squares()[from];
    const bool white = board.whiteTurnToMove();
    if (code == 0) return "no piece on " + squareName(from);
    if ((code > 0) != white) return squareName(from) + " holds a " + pieceName(code) + ", not yours";
    MoveList loose;
    board.findLegalMoves(white, true, false, loose);  // checks aside
    const bool reachable = std::any_of(loose.begin(), loose.end(), [&](const cgMove& m) {
        return m.from == from && m.to == to;
    });
    if (reachable) return "that would leave your king in check";
    return "the " + pieceName(code) + " on " + squareName(from) + " cannot move to " +
           squareName(to);
}

// Like refusal, but for a move that names a kind and a target without an origin. The same
// precondition holds: the move must have been refused before.
std::string refusalTo(cgBoard& board, int kind, uint8_t to) {
    if (to > 63) return "not a square";
    const bool white = board.whiteTurnToMove();
    MoveList loose;
    board.findLegalMoves(white, true, false, loose);  // checks aside
    const bool reachable = std::any_of(loose.begin(), loose.end(), [&](const cgMove& m) {
        // A pass is ruled out first, so its origin is not used to look up a square.
        return !m.isPass() && m.to == to && kindOf(board.squares()[m.from]) == kind;
    });
    if (reachable) return "that would leave your king in check";
    return std::string("no ") + (white ? "white " : "black ") + kindName(kind) +
           " can move to " + squareName(to);
}

std::string refused(std::string_view typed, std::string_view why) {
    std::string shown;
    for (char c : typed.substr(0, 24)) {
        const auto u = static_cast<unsigned char>(c);
        shown += (u >= 0x20 && u < 0x7f) ? c : '?';
    }
    return "refused " + shown + ": " + std::string(why);
}

}  // namespace askew::spoken
