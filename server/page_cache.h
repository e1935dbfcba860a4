#pragma once
// Answers of leaderboard page reads, kept for a short time so that the many players who read
// the same page in the same second cost one database read. Any process may lose it: every
// entry is also bounded by its age, so a page written by another process shows here after
// at most `maxAge`. Within this process a page is dropped as soon as the scores of its game
// change, and a player whose publish is not yet applied reads past the cache, so their own
// accepted score shows on their next read as it would without a cache.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace askew::server {

class PageCache {
  public:
    using Clock = std::chrono::steady_clock;
    struct Limits {
        std::chrono::milliseconds maxAge{1000};
        std::size_t maxPages = 10000;
        std::size_t maxBytes = 64 << 20;  // of keys and answers
        // How long a player who published reads past the cache, and how many such players
        // are remembered.
        std::chrono::milliseconds publisherBypass{std::chrono::minutes(10)};
        std::size_t maxPublishers = 100000;
    };

    // Longer keys are not kept.
    static constexpr std::size_t kMaxKeyBytes = 8192;

    explicit PageCache(Limits limits) : limits_(limits) {}

    // Taken before the database read whose answer is stored, so that an answer read before
    // a change and stored after it is never served.
    uint64_t generation(const std::string& client_id, const std::string& game_id);
    // The stored answer for `key`, if it is young enough and its game has not changed since.
    std::shared_ptr<const std::string> find(const std::string& key, Clock::time_point now);
    void store(const std::string& key, const std::string& client_id, const std::string& game_id,
               uint64_t generation, std::string body, Clock::time_point now);

    // This process committed changes to the scores of `games`, applying the queued
    // messages `messageIds`.
    void changed(const std::vector<std::pair<std::string, std::string>>& games,
                 const std::vector<std::string>& messageIds);
    // A publish of `identity` was accepted at `now` as message `messageId`: their reads
    // pass the cache (`bypasses`) until this process has applied it, or for
    // `publisherBypass` when another process does.
    void published(const std::string& identity, const std::string& messageId,
                   Clock::time_point now);
    bool bypasses(const std::string& identity, Clock::time_point now);

  private:
    using Game = std::pair<std::string, std::string>;
    struct Page {
        std::shared_ptr<const std::string> body;
        Game game;
        uint64_t generation = 0;
        Clock::time_point readAt;
    };
    uint64_t generationLocked(const Game& game) const;

    Limits limits_;
    std::mutex mutex_;
    std::map<Game, uint64_t> generations_;
    void drop(std::unordered_map<std::string, Page>::iterator page);

    std::unordered_map<std::string, Page> pages_;
    std::size_t pageBytes_ = 0;
    struct Publisher {
        Clock::time_point at;  // of the latest publish
        int unapplied = 0;
    };
    struct Unapplied {
        std::string identity;
        Clock::time_point at;
    };
    std::unordered_map<std::string, Publisher> publishers_;
    std::unordered_map<std::string, Unapplied> unapplied_;  // by message id
};

}  // namespace askew::server
