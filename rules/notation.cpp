/*
 * Turns game text into a move list and back, and replays such a list on a board. ReadFrom looks at
 * the first token to choose the coordinate or the algebraic reader. The coordinate reader just
 * collects squares, while the algebraic one plays each accepted move on its own board, because a
 * token such as "Nf3" has a meaning only in a position. cgBoard::LoadGame matches a list against
 * the legal moves and writes the matched moves back into it. On failure the moves handled so far
 * stay, and a problem text gives the number of the next one.
 */
#include "rules/notation.h"

#include <cctype>

#include "rules/board.h"

namespace askew {

namespace {

bool isSeparator(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Square of a two-letter name, or NoSquare when it is not one.
uint8_t squareNamed(std::string_view name) {
    // IndexFromCellName gives 0 both for "a8" and for an unknown name, so the name has to be
    // checked first.
    return cgGlobal::IsCellName(name) ? cgGlobal::IndexFromCellName(name) : NoSquare;
}

std::string_view slice(std::string_view s, std::size_t at, std::size_t n) {
    return at < s.size() ? s.substr(at, n) : std::string_view{};
}

bool isGameResult(std::string_view token) {
    return token == "1-0" || token == "0-1" || token == "1/2-1/2" || token == "*";
}

// Only capitals name pieces. Everything else counts as a pawn move, which begins with its file:
// "Bxc3" is a bishop, "bxc3" the pawn from the b-file.
int pieceKindOf(char c) {
    switch (c) {
        case 'R':
            return Rook;
        case 'N':
            return Knight;
        case 'B':
            return Bishop;
        case 'Q':
            return Queen;
        case 'K':
            return King;
        default:
            return Pawn;
    }
}

// Drops promotion pieces and check, mate and quality marks: "e8=Q+" → "e8".
// A token as an error shows it: cut short, printable ASCII only.
std::string shownToken(std::string_view token) {
    std::string out;
    for (char c : token.substr(0, 12)) {
        const auto u = static_cast<unsigned char>(c);
        out += (u >= 0x20 && u < 0x7f) ? c : '?';
    }
    if (token.size() > 12) out += "...";
    return out;
}

std::string withoutAnnotations(std::string_view token) {
    std::string out;
    for (std::size_t i = 0; i < token.size(); ++i) {
        const char c = token[i];
        // The piece letter after '=' goes too, which leaves the target square as the last two
        // characters, where readAlgebraic looks for it.
        if (c == '=') {
            ++i;
            continue;
        }
        if (c == '+' || c == '#' || c == '!' || c == '?') continue;
        out.push_back(c);
    }
    return out;
}

}  // namespace

cgNotation::cgNotation(const cgBoard* fromBoard) {
    if (fromBoard != nullptr) moves = fromBoard->moves;
}

std::string cgNotation::writeFullNotation(NotationType /*type*/, FormatType /*formatType*/) const {
    std::string text;
    // Six characters per move: two squares of two, the hyphen and the space. The space after the
    // last move matters, since readCoordinate ignores a token without one.
    text.reserve(moves.size() * 6);
    for (const cgMove& m : moves) {
        if (m.isPass() || m.from > 63) continue;  // a pass has no squares to write
        text += cgGlobal::SquareNames[m.from];
        text += '-';
        text += cgGlobal::SquareNames[m.to];
        text += ' ';
    }
    return text;
}

bool cgNotation::Read(std::string_view curgame) {
    return ReadFrom(cgBoard{}, curgame);
}

bool cgNotation::ReadFrom(const cgBoard& position, std::string_view curgame) {
    moves.clear();
    readProblem_.clear();
    // The first token ends at the first space at or after position 1.
    const std::size_t firstSpace =
        curgame.size() > 1 ? curgame.find_first_of(" \n\r\t", 1) : std::string_view::npos;
    if (firstSpace == std::string_view::npos) return curgame.empty();
    const std::string_view first = curgame.substr(0, firstSpace);
    // "e2-e4" selects the coordinate reader, "1." or "e4" the algebraic one. Castling also holds a
    // hyphen, so a first token with "O-O" in it is kept out.
    if (first.find('-') != std::string_view::npos && first.find("O-O") == std::string_view::npos)
        return readCoordinate(curgame);
    return readAlgebraic(curgame, position);
}

bool cgNotation::readCoordinate(std::string_view text) {
    // Only tokens followed by a space count; a trailing fragment is ignored.
    std::size_t pos = 0;
    while (true) {
        const std::size_t space = text.find(' ', pos);
        if (space == std::string_view::npos) return true;
        const std::string_view token = text.substr(pos, space - pos);
        pos = space + 1;
        if (token.empty()) continue;
        const uint8_t from = squareNamed(slice(token, 0, 2));
        // Characters 0-1 and 3-4 are the squares, as in "e2-e4"; the one between is not looked at.
        // Whether the move is legal is not tested here but in LoadGame.
        const uint8_t to = squareNamed(slice(token, 3, 2));
        if (from == NoSquare || to == NoSquare) {
            readProblem_ = "move " + std::to_string(moves.size() + 1) + " \"" +
                           shownToken(token) + "\" is not two square names";
            return false;
        }
        moves.push_back(cgSimpleMove(from, to, 0));
    }
}

// `replay` is a copy, so the caller's position stays as it was. The end of the text, a game result
// and an unclosed comment or tag all end the reading with success; only stop() gives false.
bool cgNotation::readAlgebraic(std::string_view text, cgBoard replay) {
    MoveList legal;
    std::size_t pos = 0;
    while (true) {
        while (pos < text.size() && isSeparator(text[pos])) ++pos;
        if (pos >= text.size()) return true;
        std::size_t end = pos;
        while (end < text.size() && !isSeparator(text[end])) ++end;
        std::string_view token = text.substr(pos, end - pos);
        pos = end;

        // Comments and tag pairs run to their closing character, wherever it is.
        const std::size_t brace = token.find('{');
        const std::size_t bracket = token.find('[');
        if (brace != std::string_view::npos || bracket != std::string_view::npos) {
            const char close = brace != std::string_view::npos ? '}' : ']';
            // The token is a view into `text`, so the pointer difference is its offset there. The
            // search runs over the whole text because "{a good move}" spans three tokens.
            const std::size_t open =
                (token.data() - text.data()) + (brace != std::string_view::npos ? brace : bracket);
            const std::size_t closing = text.find(close, open);
            if (closing == std::string_view::npos) return true;
            pos = closing + 1;
            continue;
        }
        // Move numbers: "12." alone is skipped, "12.Nf3" reads as "Nf3".
        std::size_t digits = 0;
        // Digits are dropped only when a dot follows them, so "1-0" and "0-0" stay whole.
        while (digits < token.size() && std::isdigit(static_cast<unsigned char>(token[digits])))
            ++digits;
        if (digits > 0 && digits < token.size() && token[digits] == '.') {
            while (digits < token.size() && token[digits] == '.') ++digits;
            token.remove_prefix(digits);
        }
        // Has to come before the length test below, which would skip the one-character "*" and
        // read on.
        if (isGameResult(token)) return true;
        if (token.find('.') != std::string_view::npos || token.size() < 2) continue;

        const std::string plain = withoutAnnotations(token);
        const bool white = replay.whiteTurnToMove();
        // Strictly legal: a move that leaves its own king attacked would let the next one
        // take the king.
        replay.findStrictLegalMoves(white, false, legal);
        const auto stop = [&] {
            readProblem_ = "move " + std::to_string(moves.size() + 1) + " \"" +
                           shownToken(token) + "\" is not a legal move";
            return false;
        };

        const cgMove* chosen = nullptr;
        if (plain == "O-O" || plain == "0-0" || plain == "O-O-O" || plain == "0-0-0") {
            // Squares count from a8 = 0 to h1 = 63, so the king lands on g1 = 62 or g8 = 6 when
            // castling short, on c1 = 58 or c8 = 2 when castling long.
            const uint8_t kingTo = plain.size() == 3 ? (white ? 62 : 6) : (white ? 58 : 2);
            for (const cgMove& m : legal)
                if (m.isCastling() && m.to == kingTo) chosen = &m;
            if (chosen == nullptr) return stop();
        } else {
            if (plain.size() < 2) continue;
            const uint8_t to = squareNamed(std::string_view(plain).substr(plain.size() - 2));
            if (to == NoSquare) return stop();
            const int kind = pieceKindOf(plain[0]);
            // These point into `legal`, which is refilled for the next token, so the chosen move
            // is copied out below. The array has the list's own capacity and cannot overflow.
            const cgMove* candidates[MoveList::Capacity];
            int count = 0;
            for (const cgMove& m : legal)
                if (!m.isPass() && m.to == to && kindOf(replay.squares()[m.from]) == kind)
                    candidates[count++] = &m;
            if (count == 0) return stop();
            if (count == 1) {
                chosen = candidates[0];
            } else {
                // Disambiguate by the origin's file or rank, then by the full origin square.
                const char hint = kind == Pawn ? plain[0] : (plain.size() > 1 ? plain[1] : '\0');
                const cgMove* narrowed = nullptr;
                int matching = 0;
                for (int i = 0; i < count; ++i) {
                    if (cgGlobal::SquareNames[candidates[i]->from].find(hint) !=
                        std::string::npos) {
                        narrowed = candidates[i];
                        ++matching;
                    }
                }
                if (matching == 1) {
                    chosen = narrowed;
                } else {
                    // "Qh4e1" with queens on h4 and h1: the hint 'h' fits both, so the full origin
                    // "h4" decides.
                    const std::string_view origin = slice(plain, 1, 2);
                    for (int i = 0; i < count && chosen == nullptr; ++i)
                        if (origin.size() == 2 &&
                            cgGlobal::SquareNames[candidates[i]->from] == origin)
                            chosen = candidates[i];
                    if (chosen == nullptr) continue;  // ambiguous: the token is skipped
                }
            }
        }
        cgMove m = *chosen;
        replay.move(m);
        moves.push_back(m);
    }
}

// Plays on from the board's present position. Each record is overwritten with the legal move it
// matched; on a mismatch the board keeps the moves already applied and the later records are left
// alone.
ReplayResult cgBoard::LoadGame(cgNotation& notation) {
    ReplayResult result;
    MoveList legal;
    for (cgMove& recorded : notation.moves) {
        // Resolve the squares against the position, so castlings and en-passant
        // captures replay as what they were.
        findLegalMoves(_whiteTurnToMove, false, false, legal);
        const cgMove* match = nullptr;
        for (const cgMove& m : legal)
            if (!m.isPass() && m.from == recorded.from && m.to == recorded.to) match = &m;
        if (match == nullptr || !verifyLegality(*match)) {
            result.complete = false;
            result.problem = "move " + std::to_string(result.applied + 1) + " (" +
                             (recorded.from < 64 ? cgGlobal::SquareNames[recorded.from] : "?") +
                             "-" + (recorded.to < 64 ? cgGlobal::SquareNames[recorded.to] : "?") +
                             ") is not a legal move";
            return result;
        }
        cgMove m = *match;
        move(m);
        recorded = m;
        ++result.applied;
    }
    return result;
}

}  // namespace askew
