#pragma once
// The search written the plain way, kept to check the engine's fast one against: alpha-beta
// over full move and take-back at every node, the placement itself as the cache key, strict
// lists as the legal moves less those verifyLegality rejects, and the evaluation recomputed
// at every leaf.

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <vector>

#include "engine/search.h"
#include "rules/board.h"

namespace askew::enginetest {

class ReferenceSearch {
  public:
    // What the search went through, so a test can tell its positions reach every branch.
    struct Seen {
        int passes = 0;
        int castlings = 0;
        int enPassants = 0;
        int promotions = 0;
        int strictLists = 0;
        int emptyStrictLists = 0;
        int cacheHits = 0;
    };
    Seen seen;

    // The candidate list as the engine delivers it: scored, then sorted best first.
    std::vector<cgMove> delivered(const cgBoard& board, bool asWhite, SearchDepths depths) {
        cache_.clear();
        cgBoard copy;
        board.copyTo(copy);
        std::vector<cgMove> out = strictMoves(copy, asWhite);
        for (std::size_t i = out.size(); i-- > 0;) {
            cgMove& c = out[i];
            const int depth = depths.forCandidate(c.positionalVal, out.size());
            c.val = alfaBeta(copy, c, depth, INT32_MIN, INT32_MAX, !asWhite);
        }
        sortCandidates(out, asWhite);  // by the worker
        sortCandidates(out, asWhite);  // and again at delivery
        return out;
    }

  private:
    static std::vector<cgMove> strictMoves(cgBoard& b, bool white) {
        const MoveList listed = b.findLegalMoves(white, false, false);
        std::vector<cgMove> out;
        for (const cgMove& m : listed)
            if (b.verifyLegality(m)) out.push_back(m);
        return out;
    }

    int32_t alfaBeta(cgBoard& b, cgMove& node, int depth, int32_t alpha, int32_t beta,
                     bool maximizing) {
        b.move(node);
        seen.passes += node.isPass();
        seen.castlings += node.isCastling();
        seen.enPassants += node.isEnPassant();
        seen.promotions += node.queened;
        int32_t result = 0;
        const auto hit = cache_.find(b.squares());
        if (hit != cache_.end()) {
            ++seen.cacheHits;
            result = hit->second;
        } else if (depth == 0) {
            result = b.Evaluate();
        } else if (maximizing) {
            std::vector<cgMove> replies;
            if (b.remainingPieces <= 16) {
                replies = strictMoves(b, true);
                ++seen.strictLists;
                seen.emptyStrictLists += replies.empty();
            } else {
                const MoveList listed = b.findLegalMoves(true, false, false);
                replies.assign(listed.begin(), listed.end());
            }
            result = INT32_MIN;
            for (cgMove& reply : replies) {
                result = std::max(result, alfaBeta(b, reply, depth - 1, alpha, beta, false));
                alpha = std::max(alpha, result);
                if (alpha > beta) break;
            }
            cache_.emplace(b.squares(), result);
        } else {
            const MoveList listed = b.findLegalMoves(false, false, false);
            std::vector<cgMove> replies(listed.begin(), listed.end());
            result = INT32_MAX;
            for (cgMove& reply : replies) {
                result = std::min(result, alfaBeta(b, reply, depth - 1, alpha, beta, true));
                beta = std::min(beta, result);
                if (beta < alpha) break;
            }
            cache_.emplace(b.squares(), result);
        }
        b.revert();
        return result;
    }

    std::map<std::array<int8_t, 64>, int32_t> cache_;
};

}  // namespace askew::enginetest
