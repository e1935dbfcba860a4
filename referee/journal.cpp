/*
 * Turns a game's journal into text and back. Squares count from a8 as 0, rank by rank, to h1 as
 * 63. The writer puts a space after every entry; parse splits at those spaces and stops at the
 * first thing that does not fit. Parse checks form only: whether a move is legal, or a take-back
 * has a move to undo, comes out in the referee's replay.
 */
#include "referee/journal.h"

namespace askew {
namespace {

std::string squareName(uint8_t square) {
    return {static_cast<char>('a' + square % 8), static_cast<char>('8' - square / 8)};
}

}  // namespace

std::string moveText(uint8_t from, uint8_t to) {
    return squareName(from) + "-" + squareName(to);
}

namespace {

// The inverse of squareName: "e2" gives ('8' - '2') * 8 + 4 = 52.
std::optional<uint8_t> squareAt(std::string_view s) {
    if (s.size() != 2 || s[0] < 'a' || s[0] > 'h' || s[1] < '1' || s[1] > '8') return std::nullopt;
    return static_cast<uint8_t>(('8' - s[1]) * 8 + (s[0] - 'a'));
}

// Keeps error messages short and printable: 12 bytes at most, with '?' for anything outside
// printable ASCII.
std::string shown(std::string_view token) {
    std::string out;
    for (char c : token.substr(0, 12)) {
        const auto u = static_cast<unsigned char>(c);
        out += u >= 32 && u < 127 ? c : '?';
    }
    return out;
}

}  // namespace

std::string Journal::text() const {
    std::string out;
    out.reserve(entries_.size() * 6);
    for (const JournalEntry& e : entries_)
        out += e.takeBack ? "< " : moveText(e.from, e.to) + " ";
    return out;
}

std::optional<Journal> Journal::parse(std::string_view text, std::string& why) {
    if (text.size() > kMaxJournalText) {
        why = "journal of " + std::to_string(text.size()) + " bytes is longer than any game";
        return std::nullopt;
    }
    Journal j;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        if (space == std::string_view::npos) {
            why = "journal entry " + std::to_string(j.size() + 1) + " is not followed by a space";
            return std::nullopt;
        }
        const std::string_view token = text.substr(at, space - at);
        at = space + 1;
        if (token == "<") {
            j.takeBack();
        } else {
            const auto from = token.size() == 5 && token[2] == '-' ? squareAt(token.substr(0, 2))
                                                                   : std::nullopt;
            // Empty when `from` is empty, so the one test of `to` below covers both halves.
            const auto to = from ? squareAt(token.substr(3, 2)) : std::nullopt;
            if (!to) {
                why = "journal entry " + std::to_string(j.size() + 1) + " \"" + shown(token) +
                      "\" is neither a move nor a take-back";
                return std::nullopt;
            }
            j.move(*from, *to);
        }
        // The byte limit alone is not enough: a take-back takes two bytes, so 6000 bytes could
        // hold 3000 of them.
        if (j.size() > kMaxJournalEntries) {
            why = "journal has more than " + std::to_string(kMaxJournalEntries) + " entries";
            return std::nullopt;
        }
    }
    return j;
}

}  // namespace askew
