// Play by typed lines and spoken answers: moves in the notation the game reads, and commands
// that read the board out.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "board/chess_board.h"
#include "board/game_over.h"
#include "board/spoken.h"
#include "platform/log.h"
#include "rules/notation.h"
#include "rules/tables.h"

namespace askew {
namespace {

std::string trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

bool startsWith(std::string_view s, std::string_view word) {
    return s.size() >= word.size() && s.substr(0, word.size()) == word;
}

// "e2e4" is typed as often as "e2-e4"; the reader knows the latter.
std::string withDash(std::string t) {
    auto file = [](char c) { return c >= 'a' && c <= 'h'; };
    auto rank = [](char c) { return c >= '1' && c <= '8'; };
    if (t.size() == 4 && file(t[0]) && rank(t[1]) && file(t[2]) && rank(t[3])) t.insert(2, "-");
    // Castling with zeros or small letters reads as the reader's own "O-O".
    if (t.find_first_not_of("0oO-+#") == std::string::npos)
        for (char& c : t)
            if (c == '0' || c == 'o') c = 'O';
    return t;
}

}  // namespace

// The reader only says a token is not a legal move; name the piece and square where the
// token has them.
std::string cgChessBoardScript::algebraicRefusal(const std::string& token) {
    std::string plainToken;
    for (char c : token)
        if (c != '+' && c != '#' && c != '!' && c != '?') plainToken += c;
    if (const auto eq = plainToken.find('='); eq != std::string::npos) plainToken.erase(eq);
    if (plainToken.size() < 2) return spoken::kNotAMove;
    const std::string dest = plainToken.substr(plainToken.size() - 2);
    if (dest[0] < 'a' || dest[0] > 'h' || dest[1] < '1' || dest[1] > '8') return spoken::kNotAMove;
    const std::string pieces = "RNBQK";
    const auto at = pieces.find(plainToken[0]);
    const int kind = at == std::string::npos ? Pawn : std::array{Rook, Knight, Bishop, Queen, King}[at];
    return spoken::refusalTo(_abstractBoard, kind, static_cast<uint8_t>(cgGlobal::IndexFromCellName(dest)));
}

void cgChessBoardScript::announce(const std::string& line) {
    if (!line.empty()) scene().device().announce(line);
}

bool cgChessBoardScript::typedLine(std::string_view raw) {
    if (raw.size() > kMaxTypedLine) {
        announce(spoken::kTooLong);
        return false;
    }
    const std::string line = trimmed(raw);
    if (line.empty()) return false;
    std::string lower = line;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string rest = lower.find(' ') == std::string::npos ? "" : trimmed(lower.substr(lower.find(' ')));
    if (startsWith(lower, "rank ")) {
        const int n = rest.size() == 1 && std::isdigit(static_cast<unsigned char>(rest[0])) ? rest[0] - '0' : 0;
        announce(spoken::rank(_abstractBoard, n));
        return false;
    }
    if (startsWith(lower, "file ")) {
        announce(rest.size() == 1 ? spoken::file(_abstractBoard, rest[0]) : "no such file");
        return false;
    }
    if (startsWith(lower, "where ")) {
        // The letter's case names the side (N white knight, n black), so it is kept.
        announce(spoken::where(_abstractBoard, trimmed(line.substr(line.find(' ')))));
        return false;
    }
    if (lower == "board" || lower == "position") {
        announce(spoken::position(_abstractBoard));
        return false;
    }
    if (lower == "score") {
        announce(spoken::plain(infoText ? infoText->text : ""));
        return false;
    }
    if (lower == "help") {
        announce(spoken::kCommands);
        return false;
    }
    return typedMove(line);
}

bool cgChessBoardScript::typedMove(const std::string& text) {
    if (!playerCanMove() || (gameOverManager && gameOverManager->showing)) {
        announce(spoken::refused(text, spoken::kNotYourTurn));
        return false;
    }
    const std::string token = withDash(text);
    if (token.find(' ') != std::string::npos) {
        announce(spoken::refused(text, spoken::kOneMove));
        return false;
    }
    cgNotation read;
    const bool whole = read.ReadFrom(_abstractBoard, token + " ");
    if (whole && read.moves.empty()) {
        // The reader skips a piece move it cannot tell apart, and stops quietly at junk.
        const bool pieceMove = token.size() >= 3 && std::string("RNBQK").find(token[0]) != std::string::npos;
        announce(spoken::refused(text, pieceMove ? spoken::kAmbiguous : spoken::kNotAMove));
        return false;
    }
    if (!whole || read.moves.size() != 1) {
        announce(spoken::refused(text, algebraicRefusal(token)));
        return false;
    }
    const cgMove m = read.moves[0];
    if (_downPiece) unTap();
    clearSelection();
    if (tryPlayerMove(m.from, m.to)) return true;
    announce(spoken::refused(text, spoken::refusal(_abstractBoard, m.from, m.to)));
    return false;
}

}  // namespace askew

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// A line from the page's screen-reader mode, played at the start of the next frame.
extern "C" EMSCRIPTEN_KEEPALIVE void askew_web_reader_line(const char* line) {
    auto* board = askew::cgChessBoardScript::Instance;
    if (board == nullptr || line == nullptr) return;
    std::string text(line, ::strnlen(line, askew::cgChessBoardScript::kMaxTypedLine + 1));
    board->scene().dispatch().post([text] {
        if (auto* b = askew::cgChessBoardScript::Instance) b->typedLine(text);
    });
}
#endif
