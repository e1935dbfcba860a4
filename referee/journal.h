#pragma once
// The journal of one game: every move made, the person's and the engine's, and every
// take-back, in the order they happened. Its text is the coordinate record with "<" for a
// take-back of one move: "e2-e4 e7-e5 < < d2-d4 ".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace askew {

struct JournalEntry {
    uint8_t from = 0;
    uint8_t to = 0;
    bool takeBack = false;

    bool operator==(const JournalEntry&) const = default;
};

// A game longer than this is not checked (nor sent): real games are a small fraction of it,
// and it bounds what one message can cost the server to replay.
inline constexpr std::size_t kMaxJournalEntries = 1000;
// "a1-a2 " is the longest entry.
inline constexpr std::size_t kMaxJournalText = kMaxJournalEntries * 6;

// "e2-e4": a move as the journal writes it.
std::string moveText(uint8_t from, uint8_t to);

class Journal {
  public:
    void move(uint8_t from, uint8_t to) { entries_.push_back({from, to, false}); }
    void takeBack() { entries_.push_back({0, 0, true}); }
    void clear() { entries_.clear(); }

    const std::vector<JournalEntry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    // Within the bound, so it can be sent and checked.
    bool sendable() const { return entries_.size() <= kMaxJournalEntries; }

    std::string text() const;
    // Nothing, with the reason in `why`, for anything but the text above within the bounds.
    static std::optional<Journal> parse(std::string_view text, std::string& why);

  private:
    std::vector<JournalEntry> entries_;
};

}  // namespace askew
