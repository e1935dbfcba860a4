#pragma once
// The board's score calls into the local high-score lists, which publish the local player's
// scores through their online client when signed in and keep them unposted otherwise.

#include <cstdint>
#include <string>

#include "board/hooks.h"
#include "services/local_highscores.h"

namespace askew {

class LocalScoreLists final : public HighScoreHooks {
  public:
    explicit LocalScoreLists(LocalHighscoreListManager& lists) : lists_(lists) {}

    std::string localUserName() override { return CURRENT_LOCAL_USER; }
    int32_t getBestScoreForName(const std::string& user, const std::string& family,
                                const std::string& seed) override {
        return lists_.getBestScoreForName(user, family, seed);
    }
    void submitScore(int32_t score, const std::string& user, const std::string& family,
                     const std::string& seed, const std::string& journal) override {
        lists_.submitScore(score, user, family, seed, "", journal);
    }
    void publishRankedResult(int32_t seed, int32_t target, int32_t rankChange,
                             const std::string& journal) override {
        lists_.publishRankedResult(seed, target, rankChange, journal);
    }

  private:
    LocalHighscoreListManager& lists_;
};

}  // namespace askew
