#include "server/score_queue.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "server/leaderboard_rules.h"
#include "server/operations.h"
#include "server/platform_storage.h"

namespace askew::server {
namespace {
constexpr std::size_t kWriteBatch = 512;
constexpr std::size_t kApplyBatch = 200;
// SQLite has one writer: a smaller batch holds the queue's writers up for less time, and its
// commit, which does not wait for the disk, costs little.
constexpr std::size_t kSqliteApplyBatch = 48;
constexpr std::chrono::milliseconds kFirstBackoff{100};
constexpr std::chrono::milliseconds kLastBackoff{5000};
constexpr std::chrono::milliseconds kGather{20};
}  // namespace

QueueWriter::QueueWriter(Storage& storage, std::size_t writers) : storage_(storage) {
    // At least one thread, even when asked for 0, since store() would otherwise wait forever.
    for (std::size_t i = 0; i < std::max<std::size_t>(1, writers); ++i)
        threads_.emplace_back([this] { run(); });
}

// Messages already pending are still written before the join returns, so their callers get an
// answer.
QueueWriter::~QueueWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
}

// Blocks until a writer settles the promise; get() rethrows here whatever enqueue() threw.
void QueueWriter::store(QueuedMessage message) {
    std::future<void> done;
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(Pending{std::move(message), {}});
        done = pending_.back().done.get_future();
    }
    ready_.notify_one();
    done.get();
}

void QueueWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ready_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) return;  // stopping, and nothing left to write
        std::vector<Pending> batch;
        // With 1300 pending and a single writer, the batches are 512, 512 and 276.
        while (!pending_.empty() && batch.size() < kWriteBatch) {
            batch.push_back(std::move(pending_.front()));
            pending_.pop_front();
        }
        // Unlocked for the write, so callers can keep adding; what they add forms the next batch.
        lock.unlock();
        std::vector<QueuedMessage> messages;
        messages.reserve(batch.size());
        for (const Pending& p : batch) messages.push_back(p.message);
        try {
            storage_.enqueue(messages);
            for (Pending& p : batch) p.done.set_value();
        } catch (...) {
            // One failure is reported to every caller in the batch, whichever message caused it.
            for (Pending& p : batch) p.done.set_exception(std::current_exception());
        }
        lock.lock();
    }
}

Subscriber::Subscriber(Storage& storage, Metrics& metrics, std::size_t threads)
    : storage_(storage), metrics_(metrics),
      applyBatch_(storage.dialect() == Dialect::sqlite ? kSqliteApplyBatch : kApplyBatch) {
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

Subscriber::~Subscriber() {
    stop();
}

void Subscriber::wake() {
    {
        std::lock_guard lock(mutex_);
        ++wakes_;
    }
    wake_.notify_one();
}

void Subscriber::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The joinable() test lets the destructor call stop() again after an explicit stop().
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

int64_t Subscriber::replayAhead() {
    int64_t lastSeq = -1;
    for (const QueuedMessage& q : storage_.peekQueue(applyBatch_, lastSeq)) {
        const auto message = parseScoreMessage(q.body);
        if (message && replayable(message->leaderboard_family) && message->journal)
            replays_.problemOf(*message);
    }
    return lastSeq;
}

namespace {
std::string seedList(const std::vector<int32_t>& seeds) {
    std::string out;
    for (int32_t s : seeds) out += (out.empty() ? "" : ", ") + std::to_string(s);
    return out;
}
}  // namespace

Verdict Subscriber::rankedVerdict(const Delivery& d, const ScoreMessage& m) {
    // Set aside, never counted: a rank is only as good as the games that made it.
    if (!m.journal) return {"no journal: the ranked game cannot be checked", true};
    if (const std::string problem = replays_.problemOf(m); !problem.empty()) return {problem, true};
    const std::optional<RankedEnd> end = rankedEnd(m);
    if (!end) return {"the ranked game does not replay", true};
    Verdict v{outcomeName(ScoreOutcome::stored)};
    v.bestRank = d.rankedGame(m.user_id, end->rank, end->won);
    return v;
}

Verdict Subscriber::verdictOf(const Delivery& d) {
    const QueuedMessage& q = d.message;
    const auto message = parseScoreMessage(q.body);
    if (!message) return {"unreadable message", true};
    if (!d.families) return {"no games row for " + q.client_id + "/" + q.game_id, true};
    const auto configs = parseFamilies(*d.families);
    if (!configs) return {"unreadable families of " + q.game_id, true};
    if (message->leaderboard_family == kRankedFamily) return rankedVerdict(d, *message);
    const LeaderboardConfig* family = findFamily(*configs, message->leaderboard_family);
    const auto mode = family ? checkedMode(*family) : std::nullopt;
    const std::string combined = message->leaderboard_family + "-" + message->leaderboard_id;
    if (mode) {
        // Set aside, never ranked: a score of a played board is only as good as its game.
        if (!message->journal) return {"no journal: the game that won it cannot be checked", true};
        const auto seed = boardSeed(*mode, message->leaderboard_id);
        std::vector<int32_t> open = openSeeds(*mode, q.received_us);
        open.insert(open.end(), family->also_open.begin(), family->also_open.end());
        if (!seed || std::find(open.begin(), open.end(), *seed) == open.end())
            return {"board " + message->leaderboard_id + " was not open when the score came (" +
                        *mode + " boards open then: " + seedList(open) + ")",
                    true};
        const std::string problem = replays_.problemOf(*message);
        if (!problem.empty()) return {problem, true};
        if (*mode == "daily") {
            const int64_t before = d.attempts(combined, message->user_id);
            if (before >= kDailyAttempts)
                return {"attempt " + std::to_string(before + 1) + " at the day's board: it is played " +
                            std::to_string(kDailyAttempts) + " times a day",
                        true};
        }
    }
    const ScoreOutcome outcome = applyScore(*configs, *message, q.message_id,
                                            static_cast<double>(q.received_us) / 1e6, d.table);
    if (mode && outcome != ScoreOutcome::unknownFamily && outcome != ScoreOutcome::outOfRange &&
        outcome != ScoreOutcome::outsideDates && outcome != ScoreOutcome::wrongLeaderboard)
        d.countAttempt(combined, message->user_id);
    return {outcomeName(outcome)};
}

void Subscriber::reportBestRank(const QueuedMessage& q, int64_t best) {
    const auto message = parseScoreMessage(q.body);
    if (!message) return;
    try {
        PlatformStorage platform(storage_);
        const auto board = platform.leaderboard(kRankedBoard);
        // Only a platform account has the board; a device's own identity keeps its rank here.
        if (!board || !platform.account(message->user_id)) return;
        const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        platform.reportScore(*board, message->user_id, best, now);
        for (const RankAchievement& a : kRankAchievements)
            if (a.rank <= best && platform.hasAchievement(a.id))
                platform.unlockAndCount(message->user_id, a.id, now);
    } catch (const std::exception& e) {
        // The best stays in ranked_ranks: the game's own report of it is taken later.
        logLine("ranked board of " + message->user_id + " not moved to " + std::to_string(best) +
                ": " + e.what());
    }
}

std::size_t Subscriber::drainOnce() {
    // Only what was replayed ahead: a message queued since waits for the next batch, rather
    // than being replayed inside this one's transaction.
    const int64_t upTo = replayAhead();
    if (upTo < 0) return 0;
    const std::vector<HandledMessage> handled = storage_.processQueue(
        applyBatch_, [&](const Delivery& d) { return verdictOf(d); }, upTo);
    // Told only once committed: a batch that rolled back comes again.
    for (const HandledMessage& h : handled) {
        const QueuedMessage& q = h.message;
        const std::string& outcome = h.verdict.outcome;
        if (h.verdict.setAside) {
            metrics_.countScore("set aside");
            logLine("score message " + q.message_id +
                    " set aside, it can never be stored: " + outcome + "; message " + q.body);
        } else {
            if (h.verdict.bestRank) reportBestRank(q, *h.verdict.bestRank);
            metrics_.countScore(outcome);
            if (outcome != outcomeName(ScoreOutcome::stored) &&
                outcome != outcomeName(ScoreOutcome::replaced))
                logLine("score message " + q.message_id + " dropped: " + outcome);
        }
    }
    return handled.size();
}

void Subscriber::run() {
    auto backoff = kFirstBackoff;
    for (;;) {
        std::size_t taken = 0;
        bool failed = false;
        try {
            taken = drainOnce();
            backoff = kFirstBackoff;
        } catch (const std::exception& e) {
            // The batch rolled back and stays queued, to be tried again after a pause that
            // grows while the database keeps failing.
            failed = true;
            logLine(std::string("subscriber: ") + e.what() +
                    "; the batch stays queued, next try in " + std::to_string(backoff.count()) +
                    " ms");
        }
        std::unique_lock lock(mutex_);
        if (stopping_) return;
        if (failed) {
            wake_.wait_for(lock, backoff, [&] { return stopping_; });
            backoff = std::min(backoff * 2, kLastBackoff);
        } else if (taken == 0) {
            const uint64_t seen = wakes_;
            wake_.wait_for(lock, std::chrono::milliseconds(250),
                           [&] { return stopping_ || wakes_ != seen; });
        } else if (taken < applyBatch_) {
            // While publishes flow, the next batch gathers for a moment: every batch is a
            // commit that the queue's writers wait for, and on SQLite a few large ones
            // cost them far less than one after each of theirs.
            wake_.wait_for(lock, kGather, [&] { return stopping_; });
        }
        if (stopping_) return;
    }
}

}  // namespace askew::server
