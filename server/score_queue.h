#pragma once
// The two halves of a publication: the writers that store accepted messages in the queue
// table (many requests share one commit, so durability costs one disk flush per batch, not
// per message), and the subscriber that moves queued score messages into the score rows by
// their family's rules.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "server/score_check.h"
#include "server/storage.h"

namespace askew::server {

class Metrics;

class QueueWriter {
  public:
    QueueWriter(Storage& storage, std::size_t writers);
    ~QueueWriter();
    QueueWriter(const QueueWriter&) = delete;
    QueueWriter& operator=(const QueueWriter&) = delete;

    // Returns once the message is committed; throws when it could not be stored.
    void store(QueuedMessage message);

  private:
    struct Pending {
        QueuedMessage message;
        std::promise<void> done;
    };
    void run();

    Storage& storage_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Pending> pending_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

class Subscriber {
  public:
    Subscriber(Storage& storage, Metrics& metrics, std::size_t threads);
    ~Subscriber();
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    // Something was queued: look now rather than at the next poll.
    void wake();
    // Finishes the batch in hand and stops.
    void stop();
    // Applies one batch of what is queued now, on the caller's thread (provisioning, tests),
    // and returns how many messages left the queue; throws, leaving them queued, when the
    // database fails for a while.
    std::size_t drainOnce();

  private:
    void run();
    // Replays the games of the queued messages outside any transaction, so applying them
    // finds the answers kept.
    // Returns the queue position of the last message looked at (-1: the queue was empty).
    int64_t replayAhead();
    Verdict verdictOf(const Delivery& d);
    Verdict rankedVerdict(const Delivery& d, const ScoreMessage& m);
    // The platform's ranked board of a signed-in player follows their checked best rank.
    void reportBestRank(const QueuedMessage& q, int64_t best);

    Storage& storage_;
    Metrics& metrics_;
    const std::size_t applyBatch_;  // messages in one transaction at most
    ReplayCache replays_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    uint64_t wakes_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace askew::server
