#include "engine/search.h"

#include <algorithm>
#include <climits>
#include <thread>

namespace askew {

int SearchDepths::byWeight(int8_t weight) const {
    return weight > AlphaBeta_Strong_Delineation ? strong : weak;
}

int SearchDepths::forCandidate(int8_t weight, std::size_t candidates) const {
    return candidates > 9 ? byWeight(weight) : endGame;
}

void sortCandidates(std::vector<cgMove>& moves, bool asWhite) {
    std::stable_sort(moves.begin(), moves.end(),
                     [](const cgMove& a, const cgMove& b) { return a.val < b.val; });
    if (asWhite) std::reverse(moves.begin(), moves.end());
}

cgSearchRequest::cgSearchRequest(const cgBoard& board, bool moveAsWhiteP, SearchDepths depthsP,
                                 bool useCacheP, const std::atomic<bool>* paused,
                                 const std::atomic<bool>* paused2,
                                 std::unique_ptr<PositionCache> cache)
    : moveAsWhite(moveAsWhiteP),
      depths(depthsP),
      useCache(useCacheP),
      prevStateValues(cache ? std::move(cache) : std::make_unique<PositionCache>()),
      paused_(paused),
      paused2_(paused2) {
    board.copyTo(_board);
    const MoveList candidates = _board.findStrictLegalMoves(moveAsWhite);
    Moves.assign(candidates.begin(), candidates.end());
}

bool cgSearchRequest::held() const {
    return (paused_ && paused_->load(std::memory_order_relaxed)) ||
           (paused2_ && paused2_->load(std::memory_order_relaxed));
}

void cgSearchRequest::begin() {
    begun_ = true;
    prevStateValues->clear();
    key_ = Zobrist::of(_board.squares());
    squareSum_ = _board.Evaluate() - _board.castlingTerms();
    const int deepest = std::max({depths.weak, depths.strong, depths.endGame});
    lists_.assign(static_cast<std::size_t>(deepest) + 2, MoveList{});
    unscored_ = Moves.size();
}

void cgSearchRequest::scoreNextCandidate() {
    cgMove& candidate = Moves[--unscored_];
    const int depth = depths.forCandidate(candidate.positionalVal, Moves.size());
    // Each candidate gets the full window; only the cache carries over.
    candidate.val = _alfaBeta(candidate, depth, INT32_MIN, INT32_MAX, !moveAsWhite);
    if (stopRequested()) return;

    int32_t units = 1;
    if (depth == depths.strong) units += 10;
    MovesLeftToAnalyze.fetch_sub(units, std::memory_order_relaxed);
}

void cgSearchRequest::complete() {
    sortCandidates(Moves, moveAsWhite);
    stats.ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    processingComplete.store(true, std::memory_order_release);
}

void cgSearchRequest::_processThreadded() {
    begin();
    while (unscored_ > 0) {
        while (held() && !stopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (stopRequested()) return;
        scoreNextCandidate();
        if (stopRequested()) return;
    }
    complete();
}

bool cgSearchRequest::searchUntil(Clock::time_point deadline) {
    if (!begun_) begin();
    while (unscored_ > 0 && !held() && !stopRequested()) {
        scoreNextCandidate();
        if (Clock::now() >= deadline) break;
    }
    if (unscored_ == 0 && !stopRequested() && !processingComplete.load()) complete();
    return processingComplete.load(std::memory_order_acquire);
}

// Reading the clock costs more than a node in the page, so the tree looks at it only this
// often: well under a millisecond of search.
constexpr int64_t kNodesBetweenPauseChecks = 1024;

void cgSearchRequest::searchAsTask(void (*pause)(), Clock::duration slice) {
    pause_ = pause;
    slice_ = slice;
    sliceEnd_ = Clock::now() + slice;
    begin();
    nextPauseCheck_ = stats.nodes + kNodesBetweenPauseChecks;
    // A stopped request leaves at once: its engine may be gone, held flags and all.
    while (unscored_ > 0 && !stopRequested()) {
        if (held())
            pauseNow();
        else
            scoreNextCandidate();
    }
    if (!stopRequested()) complete();
}

void cgSearchRequest::pausePoint() {
    nextPauseCheck_ = stats.nodes + kNodesBetweenPauseChecks;
    if (Clock::now() >= sliceEnd_) pauseNow();
}

void cgSearchRequest::pauseNow() {
    pause_();
    sliceEnd_ = Clock::now() + slice_;
}

// The placement's key and square sum once `m` is played, worked out from the squares before
// it: the squares the move changes, with what stands on them before and after.
cgSearchRequest::Placement cgSearchRequest::after(const cgMove& m) const {
    Placement p{key_, squareSum_};
    if (m.isPass()) return p;
    const auto& sq = _board.squares();
    auto change = [&](int s, int8_t before, int8_t now) {
        Zobrist::toggle(p.key, s, before);
        Zobrist::toggle(p.key, s, now);
        p.squareSum += cgBoard::pieceSquareValue(s, now) - cgBoard::pieceSquareValue(s, before);
    };
    change(m.from, sq[m.from], 0);
    change(m.to, sq[m.to], _board.landingPiece(m));
    if (m.isCastling()) {
        change(m.secondTo, sq[m.secondTo], sq[m.secondFrom]);
        change(m.secondFrom, sq[m.secondFrom], 0);
    } else if (m.isEnPassant()) {
        change(m.attackingSquare, sq[m.attackingSquare], 0);
    }
    return p;
}

// A reply searched at depth 0, scored without playing it: the stored score of the placement
// it leads to, else Evaluate of that placement, both worked out from the current squares.
int32_t cgSearchRequest::leaf(const cgMove& reply) {
    ++stats.nodes;
    const Placement next = after(reply);
    int32_t result = 0;
    if (useCache && prevStateValues->find(next.key, result)) {
        ++stats.cacheHits;
        return result;
    }
    return next.squareSum + _board.castlingTermsAfter(reply);
}

int32_t cgSearchRequest::_alfaBeta(cgMove& node, int depth, int32_t alpha, int32_t beta,
                                   bool maximizing) {
    if (stats.nodes >= nextPauseCheck_) pausePoint();
    // An abandoned request unwinds without touching the board.
    if (stopRequested()) return 0;
    ++stats.nodes;

    const PlacementKey parentKey = key_;
    const int32_t parentSum = squareSum_;
    const Placement next = after(node);
    key_ = next.key;
    squareSum_ = next.squareSum;
    _board.move(node);
    const PlacementKey key = key_;
    int32_t result = 0;
    if (useCache && prevStateValues->find(key, result)) {
        ++stats.cacheHits;
    } else if (depth == 0) {
        result = squareSum_ + _board.castlingTerms();  // Evaluate, without the 64-square pass
    } else {
        // The score goes into this slot after the children; start fetching it now.
        if (useCache) prevStateValues->prefetch(key);
        // White's replies are strict once 16 or fewer pieces remain.
        const bool white = maximizing;
        const bool strict = white && _board.remainingPieces <= 16;
        auto visit = [&](cgMove& reply) {
            const int32_t score =
                depth == 1 ? leaf(reply) : _alfaBeta(reply, depth - 1, alpha, beta, !white);
            if (white) {
                result = std::max(result, score);
                alpha = std::max(alpha, result);
                return alpha <= beta;
            }
            result = std::min(result, score);
            beta = std::min(beta, result);
            return beta >= alpha;
        };
        result = white ? INT32_MIN : INT32_MAX;
        // Replies in the order findLegalMoves gives, ordered only as far as the walk goes.
        // The captures come first in that order, and most nodes stop among them, so they are
        // listed on their own; the whole list is built only when the walk goes past them.
        MoveList& replies = lists_[static_cast<std::size_t>(depth)];
        _board.findLegalCapturesUnordered(white, strict, replies);
        bool goOn = true;
        WeightOrder(replies).walk([&](int i) { return goOn = visit(replies[i]); });
        if (goOn) {
            int skip = replies.size();
            _board.findLegalMovesUnordered(white, strict, replies);
            WeightOrder(replies).walk([&](int i) { return skip-- > 0 || visit(replies[i]); });
        }
        if (useCache) prevStateValues->insertIfAbsent(key, result);
    }
    _board.revert();
    key_ = parentKey;
    squareSum_ = parentSum;
    return result;
}

}  // namespace askew
