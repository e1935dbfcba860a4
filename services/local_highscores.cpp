/*
 * Keeps ranked score lists on the device, one list for a seed inside one group for a family, and
 * exchanges them with the online leaderboard. A submission passes from the manager to the group,
 * which creates the list when needed, and on to the list, which applies the group's rules and
 * sorts; the group is then stored, and an accepted score of the local player is published when the
 * service is ready. A published entry stays unposted until the service confirms it, and unposted
 * entries can be sent again. Lists reach their rules through a pointer back to their group, so
 * this pointer has to be renewed whenever a group is copied or moved.
 */
#include "services/local_highscores.h"

#include <algorithm>
#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "persistence/settings_store.h"
#include "platform/log.h"
#include "progression/random.h"

namespace askew {

// An empty colour leaves the text without tags; coloured("ff0000", "You") gives
// "<#ff0000>You</color>".
std::string coloured(const std::string& colour, const std::string& text) {
    return colour.empty() ? text : "<#" + colour + ">" + text + "</color>";
}
namespace {

// The device's own player is stored under a fixed name instead of an account name. Display,
// publication and confirmation all recognise the player's entries by it.
bool isLocal(const LocalHighscore& h) {
    return h.name == CURRENT_LOCAL_USER;
}

// Number of UTF-8 code points, and the byte length of the first `count` of them, so that a
// shortened name never ends inside a character.
std::size_t codePoints(const std::string& s) {
    std::size_t n = 0;
    // Continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80 for them alone,
    // and the bytes that remain each start a character. "é" is C3 A9: C3 gives C0 and counts, A9
    // gives 80 and does not, so the result is 1.
    for (const char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Returns the offset at which the character after the first `count` starts, or the whole length
// when there are no more. For "aéb" and a count of 2, characters start at bytes 0, 1 and 3, so the
// answer is 3 and both bytes of "é" stay together.
std::size_t bytesOfFirst(const std::string& s, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (seen == count) return i;
            ++seen;
        }
    }
    return s.size();
}

// Lines of the entries on one page, joined with "\n".
template <class Line>
std::string pageText(const std::vector<LocalHighscore>& scores, int32_t page, int32_t pageSize,
                     Line line) {
    if (page < 0 || pageSize <= 0) return "";
    // Pages count from 0. The product is formed in 64 bits because two large 32-bit values could
    // overflow.
    const int64_t first = static_cast<int64_t>(page) * pageSize;
    // The last page may be short, and a page past the end is empty. With 23 scores and 10 to a
    // page, page 2 covers 20 to 22; page 3 has first = 30 and end = 23, so the loop does not run.
    const int64_t end = std::min<int64_t>(first + pageSize, static_cast<int64_t>(scores.size()));
    std::string out;
    for (int64_t p = first; p < end; ++p) {
        if (p > first) out += "\n";
        out += line(scores[static_cast<std::size_t>(p)]);
    }
    return out;
}

// Rules for a list that belongs to no group: the defaults of a group. The static object lives on
// after the call, so the returned reference stays valid.
const LocalHighscoreListGroup& detachedRules() {
    static const LocalHighscoreListGroup rules;
    return rules;
}

}  // namespace

// ---- friends' names ----

void FriendRealNameList::addDisplayName(const std::string& userName,
                                        const std::string& displayName) {
    // A user has one display name, and a later one replaces it. This changes the list in memory;
    // AddNameToFriendsList also stores it.
    const auto it = names.find(userName);
    if (it != names.end()) {
        it->second = displayName;
        log("updated existing name");
    } else {
        names.emplace(userName, displayName);
        log("added new name: " + userName + " / " + displayName);
    }
}

// Gives the user names, not the display names, because loadFriendScores asks the service for
// scores by them.
std::vector<std::string> FriendRealNameList::getFriendsList() const {
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const auto& [user, display] : names) out.push_back(user);
    return out;
}

std::string FriendRealNameList::getDisplayName(const std::string& userName) const {
    const auto it = names.find(userName);
    // A user who is not in the list is shown under the user name itself.
    const std::string& name = it != names.end() ? it->second : userName;
    // The limit counts characters, not bytes. A name of 15 is left whole; one of 16 is cut to 15
    // and gets three dots, 18 in all.
    if (codePoints(name) >= 16) return name.substr(0, bytesOfFirst(name, 15)) + "...";
    return name;
}

// ---- one list ----

bool LocalHighscoreList::submitScore(int32_t score, const std::string& name,
                                     const std::string& platform, const std::string& data) {
    // The rules are read from the group at each submission and are not copied into the list, so a
    // list whose pointer is stale would use the wrong rules or freed memory.
    const LocalHighscoreListGroup& g = myGroup != nullptr ? *myGroup : detachedRules();
    const auto findName = [&] {
        return std::find_if(scores.begin(), scores.end(),
                            [&](const LocalHighscore& h) { return h.name == name; });
    };
    // The strictest rule comes first: once a name has an entry, even a better score is refused.
    if (g.allowOnlyOneSubmissionPerUser && findName() != scores.end()) {
        if (g.verbose) log(name + " already submitted a score to seed " + seed);
        return false;
    }
    // One entry per name, replaced only by a better score. Where lower is better and 30 is stored,
    // 30 and 34 are refused and 27 takes its place. A refusal leaves the old entry as it was, with
    // its data and its posted mark.
    if (!g.storeMultipleScoresPerUser) {
        const auto previous = findName();
        if (previous != scores.end()) {
            if (score == previous->score) {
                if (g.verbose) log(name + "'s score equal to previous score in " + seed);
                return false;
            }
            const bool worse = g.higherIsBetter ? score < previous->score : score > previous->score;
            if (worse) {
                if (g.verbose) log(name + "'s score not as good as previous score in " + seed);
                return false;
            }
            // The old entry goes with its posted mark, so a better score of the local player
            // starts unposted and needs its own confirmation.
            scores.erase(previous);
        }
    }
    LocalHighscore entry;
    entry.score = score;
    entry.name = name;
    entry.platform = platform;
    entry.data = data;
    // Other players' scores have nothing to send and count as posted at once. The local player's
    // wait for scoreSuccessfullySubmitted to set the mark.
    entry.posted = name != CURRENT_LOCAL_USER;
    scores.push_back(std::move(entry));
    // The best score comes first; the lookups below and the trimming at the end of this method
    // depend on that order. The sort is stable and the new entry was added last, so it ranks
    // behind older entries with the same score.
    if (g.higherIsBetter) {
        std::stable_sort(
            scores.begin(), scores.end(),
            [](const LocalHighscore& a, const LocalHighscore& b) { return a.score > b.score; });
    } else {
        std::stable_sort(
            scores.begin(), scores.end(),
            [](const LocalHighscore& a, const LocalHighscore& b) { return a.score < b.score; });
    }
    // Exactly one goes, even when it is the new entry: the submission still counts.
    if (g.maxScores != 0 && static_cast<int64_t>(scores.size()) > g.maxScores) scores.pop_back();
    return true;
}

// The list is sorted best first, so the first match is the best. -1 means that the name has no
// entry.
int32_t LocalHighscoreList::getBestScoreForName(const std::string& name) const {
    for (const LocalHighscore& h : scores)
        if (h.name == name) return h.score;
    return -1;
}

// Gives null when the list is empty or holds this name alone. The pointer leads into the vector,
// so it must not be kept across a submission, which can erase, sort or reallocate the entries.
const LocalHighscore* LocalHighscoreList::getBestScoreNotForName(const std::string& name) const {
    for (const LocalHighscore& h : scores)
        if (h.name != name) return &h;
    return nullptr;
}

void LocalHighscoreList::loadFriendScores(LeaderboardClient& cloud,
                                          const FriendRealNameList& friends) {
    // Set before the request goes out: if the answer came during the call, setting it afterwards
    // would leave the list marked as loading.
    currentlyLoadingFromCloud = true;
    LocalHighscoreListGroup* group = myGroup;
    // Watches whether the group still exists when the answer comes. Copying or moving a group does
    // not carry alive_ along, so the token stands for the object at this address and not for its
    // contents. A list without a group gets an empty pointer, which counts as expired, and its
    // answer is dropped.
    std::weak_ptr<int> alive =
        group != nullptr ? std::weak_ptr<int>(group->alive_) : std::weak_ptr<int>();
    const std::string family = group != nullptr ? group->family : std::string();
    // The answer may come after this list has moved, or never: it looks the list up again.
    cloud.GetLeaderboard(
        seed, family, 1, LocalHighscoreListManager::NUM_FRIENDS_TO_LOAD,
        LocalHighscoreListManager::SCORE_PLATFORM_FOR_SYNC, friends.getFriendsList(),
        [group, alive, seedText = seed, names = friends](const LeaderboardResults& results) {
            // The token must be tested before the group pointer is used, as the pointer alone
            // cannot show that the group is gone. Seed and friends were captured as copies because
            // the originals may not outlive the request.
            if (alive.expired() || group == nullptr) return;
            LocalHighscoreList* list = group->getList(seedText);
            if (list == nullptr) return;
            // Cleared before the success check, so a failed request also ends the loading state.
            list->currentlyLoadingFromCloud = false;
            if (!results.Success) return;
            // Records pass through the same rules as local submissions: a friend's repeated score
            // is refused and a better one replaces the old where one entry per name is kept. The
            // shortened display name becomes the entry's name, so it is also what a later sync is
            // matched against.
            for (const LeaderboardRecord& r : results.Records)
                list->submitScore(r.Score, names.getDisplayName(r.UserId), r.Provider);
            // The list was filled directly, not through the group's submitScore, so the group is
            // written once here instead of after every record.
            group->saveGroup();
        });
}

std::string LocalHighscoreList::toStringNamesOnly(const std::string& playerColor, int32_t page,
                                                  int32_t page_size) const {
    // The local player's stored name is a placeholder, so "You" is shown instead. With the same
    // page and page size, this text and that of toStringScoresOnly have matching lines and can
    // stand side by side as columns.
    return pageText(scores, page, page_size, [&](const LocalHighscore& h) {
        return isLocal(h) ? coloured(playerColor, "You") : h.name;
    });
}

std::string LocalHighscoreList::toStringScoresOnly(const std::string& playerColor, int32_t page,
                                                   int32_t page_size) const {
    return pageText(scores, page, page_size, [&](const LocalHighscore& h) {
        const std::string score = std::to_string(h.score);
        return isLocal(h) ? coloured(playerColor, score) : score;
    });
}

std::string LocalHighscoreList::toStringNamesAndScores(const std::string& spacer,
                                                       const std::string& playerColor, int32_t page,
                                                       int32_t page_size) const {
    return pageText(scores, page, page_size, [&](const LocalHighscore& h) {
        const std::string score = std::to_string(h.score);
        // The colour covers the local player's whole line, spacer included. With " - " as spacer
        // and no colour, a score of 31 reads "You - 31".
        return isLocal(h) ? coloured(playerColor, "You" + spacer + score) : h.name + spacer + score;
    });
}

// ---- configuration ----

void LocalHighscoreListPrefixConfigs::addGroupConfig(const std::string& prefix, int32_t maxScores,
                                                     bool higherIsBetter,
                                                     bool storeMultipleScoresPerUser,
                                                     bool allowOnlyOneSubmissionPerUser) {
    // Adding a prefix again replaces its settings. A group copies the values when it is built, so
    // a later change here does not reach a group that already exists.
    configs.insert_or_assign(
        prefix,
        LocalHighscoreListPrefixConfig{prefix, maxScores, higherIsBetter,
                                       storeMultipleScoresPerUser, allowOnlyOneSubmissionPerUser});
}

// ---- one family ----

LocalHighscoreListGroup::LocalHighscoreListGroup(const LocalHighscoreListPrefixConfig& config)
    : family(config.prefix),
      maxScores(config.maxScores),
      higherIsBetter(config.higherIsBetter),
      storeMultipleScoresPerUser(config.storeMultipleScoresPerUser),
      allowOnlyOneSubmissionPerUser(config.allowOnlyOneSubmissionPerUser) {}

// The copied lists still point to the other group until relink turns them to this one. The
// serializer is shared, not owned, and alive_ is not copied, so callbacks waiting for the other
// group do not take this one for it.
LocalHighscoreListGroup::LocalHighscoreListGroup(const LocalHighscoreListGroup& other)
    : family(other.family),
      maxScores(other.maxScores),
      higherIsBetter(other.higherIsBetter),
      storeMultipleScoresPerUser(other.storeMultipleScoresPerUser),
      allowOnlyOneSubmissionPerUser(other.allowOnlyOneSubmissionPerUser),
      highscoreLists(other.highscoreLists),
      verbose(other.verbose),
      serializer_(other.serializer_) {
    relink();
}

// Moving the map keeps the lists' old back pointers, which name the group moved from, so relinking
// is needed here just as after a copy.
LocalHighscoreListGroup::LocalHighscoreListGroup(LocalHighscoreListGroup&& other) noexcept
    : family(std::move(other.family)),
      maxScores(other.maxScores),
      higherIsBetter(other.higherIsBetter),
      storeMultipleScoresPerUser(other.storeMultipleScoresPerUser),
      allowOnlyOneSubmissionPerUser(other.allowOnlyOneSubmissionPerUser),
      highscoreLists(std::move(other.highscoreLists)),
      verbose(other.verbose),
      serializer_(other.serializer_) {
    relink();
}

LocalHighscoreListGroup& LocalHighscoreListGroup::operator=(const LocalHighscoreListGroup& other) {
    if (this != &other) {
        // The copy is made first: if it throws, this group is still unchanged. The move assignment
        // then takes it over and relinks the lists.
        LocalHighscoreListGroup copy(other);
        *this = std::move(copy);
    }
    return *this;
}

LocalHighscoreListGroup& LocalHighscoreListGroup::operator=(
    LocalHighscoreListGroup&& other) noexcept {
    // Without this test, moving a group onto itself could empty its own name and lists.
    if (this != &other) {
        family = std::move(other.family);
        maxScores = other.maxScores;
        higherIsBetter = other.higherIsBetter;
        storeMultipleScoresPerUser = other.storeMultipleScoresPerUser;
        allowOnlyOneSubmissionPerUser = other.allowOnlyOneSubmissionPerUser;
        highscoreLists = std::move(other.highscoreLists);
        verbose = other.verbose;
        serializer_ = other.serializer_;
        relink();
    }
    return *this;
}

// Must run after highscoreLists has been filled or replaced as a whole. It also gives lists read
// from JSON their group, as from_json ends in a move assignment.
void LocalHighscoreListGroup::relink() {
    for (auto& [seed, list] : highscoreLists) list.myGroup = this;
}

bool LocalHighscoreListGroup::submitScore(int32_t score, const std::string& name,
                                          const std::string& seed, const std::string& platform,
                                          const std::string& data) {
    auto [it, created] = highscoreLists.try_emplace(seed);
    // A new list needs its group and seed before the first score, since the list's submitScore
    // reads the rules through the one and names the other in its log lines.
    if (created) {
        it->second.myGroup = this;
        it->second.seed = seed;
    }
    const bool accepted = it->second.submitScore(score, name, platform, data);
    // Stored after a refused score too. The result of the save is not passed on: the returned
    // value tells whether the list took the score, not whether it was written.
    saveGroup();
    return accepted;
}

// Looks up without creating, unlike submitScore; an unknown seed gives null.
LocalHighscoreList* LocalHighscoreListGroup::getList(const std::string& seed) {
    const auto it = highscoreLists.find(seed);
    return it != highscoreLists.end() ? &it->second : nullptr;
}

const LocalHighscoreList* LocalHighscoreListGroup::getList(const std::string& seed) const {
    const auto it = highscoreLists.find(seed);
    return it != highscoreLists.end() ? &it->second : nullptr;
}

// An unknown seed gives -1, the same answer as a name without an entry.
int32_t LocalHighscoreListGroup::getBestScoreForName(const std::string& name,
                                                     const std::string& seed) const {
    const LocalHighscoreList* list = getList(seed);
    return list != nullptr ? list->getBestScoreForName(name) : -1;
}

const LocalHighscore* LocalHighscoreListGroup::getBestScoreNotForName(
    const std::string& name, const std::string& seed) const {
    const LocalHighscoreList* list = getList(seed);
    return list != nullptr ? list->getBestScoreNotForName(name) : nullptr;
}

bool LocalHighscoreListGroup::saveGroup() {
    // A group without a serializer lives in memory only. With one, the whole group is rewritten
    // under its family's key, not just the list that changed.
    if (serializer_ == nullptr) return false;
    return serializer_->Save(storeKey(family), *this);
}

// ---- stored form ----

void to_json(nlohmann::json& j, const LocalHighscore& v) {
    j = nlohmann::json{{"score", v.score},       {"posted", v.posted}, {"name", v.name},
                       {"platform", v.platform}, {"rank", v.rank},     {"data", v.data}};
}

// Every member is required: at() throws when one is missing and get() when its type does not fit,
// which makes the whole record fail to load.
void from_json(const nlohmann::json& j, LocalHighscore& v) {
    v.score = j.at("score").get<int32_t>();
    v.posted = j.at("posted").get<bool>();
    v.name = j.at("name").get<std::string>();
    v.platform = j.at("platform").get<std::string>();
    v.rank = j.at("rank").get<int32_t>();
    v.data = j.at("data").get<std::string>();
}

void to_json(nlohmann::json& j, const LocalHighscoreListGroup& v) {
    nlohmann::json lists = nlohmann::json::object();
    // The seed is the key of its list, so the list's own object holds just the scores. The group
    // pointer and the loading mark belong to the running game and are not stored.
    for (const auto& [seed, list] : v.highscoreLists) lists[seed] = {{"scores", list.scores}};
    j = nlohmann::json{{"family", v.family},
                       {"maxScores", v.maxScores},
                       {"higherIsBetter", v.higherIsBetter},
                       {"storeMultipleScoresPerUser", v.storeMultipleScoresPerUser},
                       {"allowOnlyOneSubmissionPerUser", v.allowOnlyOneSubmissionPerUser},
                       {"highscoreLists", std::move(lists)}};
}

void from_json(const nlohmann::json& j, LocalHighscoreListGroup& v) {
    // Filled aside and moved into place at the end, so a record that fails halfway leaves the
    // caller's group untouched.
    LocalHighscoreListGroup g;
    g.family = j.at("family").get<std::string>();
    g.maxScores = j.at("maxScores").get<int32_t>();
    g.higherIsBetter = j.at("higherIsBetter").get<bool>();
    g.storeMultipleScoresPerUser = j.at("storeMultipleScoresPerUser").get<bool>();
    g.allowOnlyOneSubmissionPerUser = j.at("allowOnlyOneSubmissionPerUser").get<bool>();
    const nlohmann::json& lists = j.at("highscoreLists");
    // Without this check an array would be accepted by items(), which would hand out its indices
    // "0", "1" and so on as seeds.
    if (!lists.is_object()) throw std::invalid_argument("highscoreLists is not an object");
    for (const auto& [seed, list] : lists.items()) {
        LocalHighscoreList& l = g.highscoreLists[seed];
        l.seed = seed;
        l.scores = list.at("scores").get<std::vector<LocalHighscore>>();
    }
    // The assignment points the lists to v. It also replaces v's serializer and verbose setting
    // with the defaults of g, so both have to be set after loading, as the manager's constructor
    // does.
    v = std::move(g);
}

void to_json(nlohmann::json& j, const FriendRealNameList& v) {
    j = nlohmann::json{{"names", v.names}};
}

void from_json(const nlohmann::json& j, FriendRealNameList& v) {
    v.names = j.at("names").get<std::map<std::string, std::string>>();
}

// ---- the manager ----

std::vector<LocalHighscoreListPrefixConfig> LocalHighscoreListManager::gameConfigs() {
    // Fewest moves first, one entry per player (a better retry replaces the older score, and
    // friends' scores refresh on every sync), no cap: a friends' load brings at most
    // NUM_FRIENDS_TO_LOAD entries.
    return {
        LocalHighscoreListPrefixConfig{"default", 0, true, false, false},
        LocalHighscoreListPrefixConfig{"daily", 0, false, false, false},
        LocalHighscoreListPrefixConfig{"weekly", 0, false, false, false},
    };
}

LocalHighscoreListManager::LocalHighscoreListManager(
    ObscuredSettingsStore& store, std::vector<LocalHighscoreListPrefixConfig> defaultConfigs,
    LeaderboardClient* cloudLeaderboardsManager, bool verbose)
    : store_(store), serializer_(store), cloud_(cloudLeaderboardsManager), verbose_(verbose) {
    // Set before the first record is read or written below.
    store_.setKey(kObscuredStoreKey);

    for (const LocalHighscoreListPrefixConfig& c : defaultConfigs) {
        groupConfigs_.addGroupConfig(c.prefix, c.maxScores, c.higherIsBetter,
                                     c.storeMultipleScoresPerUser, c.allowOnlyOneSubmissionPerUser);
    }
    if (verbose_) log("added default configs!");

    // A stored group brings its own rules along, so a changed default configuration takes effect
    // only where the family has no readable record yet.
    for (const auto& [prefix, config] : groupConfigs_.configs) {
        LocalHighscoreListGroup group;
        const bool loaded = loadStored(LocalHighscoreListGroup::storeKey(prefix), group);
        if (loaded) {
            log("loaded group");
            // The key it was stored under names the family.
            group.family = prefix;
        } else {
            log("created group");
            group = LocalHighscoreListGroup(config);
        }
        // Has to follow the loading, which resets the serializer. The group points to a member of
        // this manager, so the manager has to stay in place as long as its groups are used.
        group.setSerializer(&serializer_);
        group.verbose = verbose_;
        // The move relinks the lists to the group inside the map, and from here on that one is
        // used, not the emptied local variable.
        auto& placed = groups_.insert_or_assign(prefix, std::move(group)).first->second;
        // A loaded group is already in the store; a new one is written at once.
        if (!loaded) placed.saveGroup();
    }

    if (cloud_ != nullptr) cloud_->setLocalHighscoreManager(this);

    if (loadStored(kFriendListKey, friends_)) {
        log("loaded friends list");
    } else {
        log("created new friends list");
    }

    // Read back as SetServiceInfo left them. Until it has been called for the first time they are
    // empty.
    serviceAlias_ = store_.getString("serviceAlias", "");
    serviceDisplayName_ = store_.getString("serviceDisplayName", "");
    platformCode_ = store_.getString("platformCode", "");
}

LocalHighscoreListManager::~LocalHighscoreListManager() {
    // The client holds a plain pointer to this manager, which would dangle after destruction.
    if (cloud_ != nullptr) cloud_->setLocalHighscoreManager(nullptr);
}

template <class T>
bool LocalHighscoreListManager::loadStored(const std::string& key, T& value) {
    if (serializer_.TryLoad(key, value)) return true;
    // TryLoad fails alike for an absent and for an unreadable record, and this tells them apart:
    // an absent one is normal on a first run and has nothing to preserve. The copy has to be made
    // here, as the constructor stores a new group under the same key right afterwards.
    if (store_.hasKey(key)) {
        // Unreadable: keep the text beside it rather than overwrite it with a fresh record.
        const std::string aside = key + ".unreadable";
        if (const auto raw = store_.get(key)) store_.set(aside, *raw);
        logWarning("Kept the unreadable '" + key + "' as '" + aside + "'");
    }
    return false;
}

void LocalHighscoreListManager::setVerbose(bool on) {
    verbose_ = on;
    // Groups hold their own copy of the setting, so a change must be handed on to them.
    for (auto& [family, group] : groups_) group.verbose = on;
}

bool LocalHighscoreListManager::submitScore(int32_t score, const std::string& name,
                                            const std::string& family, const std::string& seed,
                                            const std::string& platform,
                                            const std::string& journal) {
    auto it = groups_.find(family);
    // A family without a group gets one on its first score, from its own settings if
    // addGroupConfig supplied any, else from a copy of "default". With neither, the score is
    // refused.
    if (it == groups_.end()) {
        log("family doesn't exist");
        auto config = groupConfigs_.configs.find(family);
        if (config == groupConfigs_.configs.end()) {
            const auto fallback = groupConfigs_.configs.find("default");
            if (fallback == groupConfigs_.configs.end()) {
                logError("No high-score settings for family '" + family +
                         "' and no \"default\" settings to copy");
                return false;
            }
            LocalHighscoreListPrefixConfig copy = fallback->second;
            // A group takes its name, and with it its storage key, from the prefix. Unchanged, the
            // new family would be saved over the "default" group.
            copy.prefix = family;
            config = groupConfigs_.configs.emplace(family, copy).first;
        }
        LocalHighscoreListGroup group(config->second);
        group.setSerializer(&serializer_);
        group.verbose = verbose_;
        it = groups_.emplace(family, std::move(group)).first;
    }
    // An empty platform stands for the one the player is signed in with.
    const std::string& provider = platform.empty() ? platformCode_ : platform;
    const bool accepted = it->second.submitScore(score, name, seed, provider, journal);
    if (verbose_) {
        const std::string line = "submitted score: " + std::to_string(score) + " from: " + name +
                                 " to " + family + " : " + seed;
        log(accepted ? line : "invalid submission score: " + line);
    }
    // Other names stay on the device. When the service is not ready, the local player's entry
    // stays unposted and checkForScoresToReSubmit can send it later.
    if (accepted && loggedIntoService && name == CURRENT_LOCAL_USER && cloud_ != nullptr &&
        cloud_->loggedIn()) {
        publish(seed, family, provider, score, journal);
    }
    return accepted;
}

void LocalHighscoreListManager::publish(const std::string& seed, const std::string& family,
                                        const std::string& provider, int32_t score,
                                        const std::string& journal) {
    // The list is already stored; a refused publication only leaves the score unposted.
    try {
        // The player goes out under the service alias, not the local placeholder name. The seed
        // serves as the leaderboard's id, and scoreSuccessfullySubmitted finds the list again by
        // it.
        cloud_->SubmitScore(seed, family, serviceAlias_, "N/A", provider, score, journal);
    } catch (const std::exception& e) {
        logError(std::string("Score not published: ") + e.what());
    }
}

void LocalHighscoreListManager::publishRankedResult(int32_t seed, int32_t target,
                                                    int32_t rankChange,
                                                    const std::string& journal) {
    // Ranked results have no local entry to send again, so one that comes while the service is not
    // ready is dropped.
    if (!loggedIntoService || cloud_ == nullptr || !cloud_->loggedIn()) return;
    // Seed and target together name the leaderboard: seed 12 and target 30 give "12:30".
    publish(std::to_string(seed) + ":" + std::to_string(target), "ranked", platformCode_,
            rankChange, journal);
}

const LocalHighscoreListGroup* LocalHighscoreListManager::getGroup(
    const std::string& family) const {
    const auto it = groups_.find(family);
    return it != groups_.end() ? &it->second : nullptr;
}

const LocalHighscoreList* LocalHighscoreListManager::getScores(const std::string& prefix,
                                                               const std::string& seed) const {
    const LocalHighscoreListGroup* group = getGroup(prefix);
    return group != nullptr ? group->getList(seed) : nullptr;
}

// Looks into the map itself because getGroup gives read-only access. The result is null for an
// unknown family as well as for an unknown seed.
LocalHighscoreList* LocalHighscoreListManager::getScores(const std::string& prefix,
                                                         const std::string& seed) {
    const auto it = groups_.find(prefix);
    return it != groups_.end() ? it->second.getList(seed) : nullptr;
}

// -1 covers an unknown family, an unknown seed and a name without an entry alike.
int32_t LocalHighscoreListManager::getBestScoreForName(const std::string& name,
                                                       const std::string& prefix,
                                                       const std::string& seed) const {
    const LocalHighscoreListGroup* group = getGroup(prefix);
    return group != nullptr ? group->getBestScoreForName(name, seed) : -1;
}

const LocalHighscore* LocalHighscoreListManager::getBestScoreNotForName(
    const std::string& name, const std::string& prefix, const std::string& seed) const {
    const LocalHighscoreListGroup* group = getGroup(prefix);
    return group != nullptr ? group->getBestScoreNotForName(name, seed) : nullptr;
}

// Takes effect when a family's group is created, so it must come before the family's first score;
// after that the group keeps the rules it was built with.
void LocalHighscoreListManager::addGroupConfig(const std::string& prefix, int32_t maxScores,
                                               bool higherIsBetter, bool storeMultipleScoresPerUser,
                                               bool allowOnlyOneSubmissionPerUser) {
    groupConfigs_.addGroupConfig(prefix, maxScores, higherIsBetter, storeMultipleScoresPerUser,
                                 allowOnlyOneSubmissionPerUser);
}

void LocalHighscoreListManager::SetServiceInfo(const std::string& alias, const std::string& display,
                                               const std::string& platform) {
    serviceAlias_ = alias;
    serviceDisplayName_ = display;
    platformCode_ = platform;
    store_.setString("serviceAlias", alias);
    store_.setString("serviceDisplayName", display);
    store_.setString("platformCode", platform);
    // One save after all three values, which the constructor reads again on the next start.
    store_.save();
}

void LocalHighscoreListManager::AddNameToFriendsList(const std::string& userName,
                                                     const std::string& displayName) {
    friends_.addDisplayName(userName, displayName);
    // The whole list of friends is written again after each addition or renaming.
    serializer_.Save(kFriendListKey, friends_);
}

void LocalHighscoreListManager::scoreSuccessfullySubmitted(const ScoreValidationObject& obj) {
    if (obj.leaderboard_family == "ranked") return;  // no local list of ranked results
    const auto g = groups_.find(obj.leaderboard_family);
    if (g == groups_.end()) {
        log("score reported successful for family that doesnt exist. this should not happen");
        return;
    }
    LocalHighscoreList* list = g->second.getList(obj.leaderboard_id);
    if (list == nullptr) {
        log("score reported successful for seed that doesnt exist. this should not happen");
        return;
    }
    for (LocalHighscore& h : list->scores) {
        // A confirmation is matched by score, as entries carry no id. If 31 was sent and a better
        // 28 has replaced it meanwhile, the confirmation of 31 matches nothing and 28 waits for
        // its own. Equal scores of the local player in one list are all marked together.
        if (!isLocal(h) || h.score != obj.score) continue;
        if (verbose_) {
            log(h.posted ? "Somehow this score is being double approved"
                         : h.name + ", " + std::to_string(h.score) + " - APPROVED");
        }
        h.posted = true;
    }
    // Stored so that the mark survives a restart; otherwise the score would be sent again.
    g->second.saveGroup();
}

void LocalHighscoreListManager::checkForScoresToReSubmit() {
    if (cloud_ == nullptr || !cloud_->loggedIn()) return;
    struct Pending {
        std::string seed, family;
        int32_t score;
        std::string journal;
    };
    // Collected first: a confirmation may arrive while publishing.
    std::vector<Pending> pending;
    // The values are copied out, so publishing does not depend on the lists staying unchanged.
    for (const auto& [family, group] : groups_) {
        for (const auto& [seed, list] : group.highscoreLists) {
            for (const LocalHighscore& h : list.scores)
                if (!h.posted && isLocal(h)) pending.push_back({seed, family, h.score, h.data});
        }
    }
    for (const Pending& p : pending) {
        log("resubmitted score: " + p.seed + " " + p.family + " " + serviceAlias_ + " N/A " +
            platformCode_ + " " + std::to_string(p.score));
        // Sending does not set the posted mark, only a confirmation does, so calling this again
        // before the answer sends the same score once more. The platform is the current one, not
        // the one stored with the entry.
        publish(p.seed, p.family, platformCode_, p.score, p.journal);
    }
}

void LocalHighscoreListManager::submitTestScore() {
    // "Normal" is the family and "0" the seed. With the settings of gameConfigs the first call
    // creates this family from a copy of "default".
    submitScore(SharedRandom::drawInt(0, 100), "name", "Normal", "0", "");
    log("added test score");
}

}  // namespace askew
