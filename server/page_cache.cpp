/*
 * Keeps answers by key and decides whether a stored one may still be served. A reader takes the
 * game's generation, reads the database and hands both to store; changed raises the generation,
 * which makes older pages of that game useless without searching for them. A second pair of maps
 * tracks accepted but unapplied messages, so that bypasses can send their publishers past the
 * cache. One mutex guards all of it.
 */
#include "server/page_cache.h"

#include <iterator>

namespace askew::server {

// The caller must hold mutex_. A game without an entry counts as generation 0, so unchanged games
// take no space.
uint64_t PageCache::generationLocked(const Game& game) const {
    const auto it = generations_.find(game);
    return it == generations_.end() ? 0 : it->second;
}

uint64_t PageCache::generation(const std::string& client_id, const std::string& game_id) {
    std::lock_guard lock(mutex_);
    return generationLocked({client_id, game_id});
}

std::shared_ptr<const std::string> PageCache::find(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    const auto it = pages_.find(key);
    if (it == pages_.end()) return nullptr;
    const Page& page = it->second;
    // With a maxAge of 1000 ms a page is served at 999 ms and dropped at 1000.
    if (now - page.readAt >= limits_.maxAge || page.generation != generationLocked(page.game)) {
        drop(it);
        return nullptr;
    }
    // The shared pointer keeps the text alive for the caller even if the page is dropped right
    // after the lock is released.
    return page.body;
}

void PageCache::drop(std::unordered_map<std::string, Page>::iterator page) {
    // Has to take off exactly what store added, key plus body, and before the erase, which
    // destroys both.
    pageBytes_ -= page->first.size() + page->second.body->size();
    pages_.erase(page);
}

void PageCache::store(const std::string& key, const std::string& client_id,
                      const std::string& game_id, uint64_t generation, std::string body,
                      Clock::time_point now) {
    std::lock_guard lock(mutex_);
    const Game game{client_id, game_id};
    const std::size_t bytes = key.size() + body.size();
    // If a reader took generation 4 and a change made it 5 during the read, the answer may be
    // stale and is not kept.
    if (generation != generationLocked(game) || bytes > limits_.maxBytes) return;
    // emplace does not overwrite an existing key, so the old page goes first, along with its
    // bytes.
    if (const auto old = pages_.find(key); old != pages_.end()) drop(old);
    // Aged pages make room first; when that is not enough every page goes, which costs
    // only database reads.
    const auto full = [&] {
        return pages_.size() >= limits_.maxPages || pageBytes_ + bytes > limits_.maxBytes;
    };
    if (full()) {
        for (auto it = pages_.begin(); it != pages_.end();) {
            // Taken before drop, which invalidates the current iterator.
            const auto next = std::next(it);
            if (now - it->second.readAt >= limits_.maxAge) drop(it);
            it = next;
        }
    }
    if (full()) {
        pages_.clear();
        pageBytes_ = 0;
    }
    pageBytes_ += bytes;
    pages_.emplace(key, Page{std::make_shared<const std::string>(std::move(body)), game, generation, now});
}

void PageCache::changed(const std::vector<std::pair<std::string, std::string>>& games,
                        const std::vector<std::string>& messageIds) {
    std::lock_guard lock(mutex_);
    for (const Game& game : games) ++generations_[game];
    for (const std::string& id : messageIds) {
        const auto message = unapplied_.find(id);
        // Messages not recorded by published in this process are skipped.
        if (message == unapplied_.end()) continue;
        const auto publisher = publishers_.find(message->second.identity);
        // After two publishes the count is 2: applying one leaves the bypass on, applying the
        // other ends it.
        if (publisher != publishers_.end() && --publisher->second.unapplied <= 0)
            publishers_.erase(publisher);
        unapplied_.erase(message);
    }
}

void PageCache::published(const std::string& identity, const std::string& messageId,
                          Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (publishers_.size() >= limits_.maxPublishers || unapplied_.size() >= limits_.maxPublishers) {
        const auto old = [&](Clock::time_point at) { return now - at >= limits_.publisherBypass; };
        std::erase_if(publishers_, [&](const auto& p) { return old(p.second.at); });
        std::erase_if(unapplied_, [&](const auto& m) { return old(m.second.at); });
        if (publishers_.size() >= limits_.maxPublishers || unapplied_.size() >= limits_.maxPublishers) {
            // Both maps go together, as their counts belong to each other. The players forgotten
            // may then be served a page up to maxAge old.
            publishers_.clear();
            unapplied_.clear();
        }
    }
    Publisher& p = publishers_[identity];
    p.at = now;
    ++p.unapplied;
    unapplied_[messageId] = Unapplied{identity, now};
}

bool PageCache::bypasses(const std::string& identity, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    const auto it = publishers_.find(identity);
    if (it == publishers_.end()) return false;
    // Counted from the latest publish, so each new one extends the bypass.
    if (now - it->second.at < limits_.publisherBypass) return true;
    publishers_.erase(it);
    return false;
}

}  // namespace askew::server
