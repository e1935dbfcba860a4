/*
 * Keeps the game's achievement definitions in step with the platform's. Initialize() stores the
 * definitions and waits for the first successful sign-in, which fetches the platform's list and
 * copies its texts and states onto them. Unlocks go the other way: they are sent to the platform,
 * and the local entry is marked only when the answer confirms it. Player operations first pass
 * through a sign-in check that is given the whole operation as its retry. Network callbacks hold a
 * weak pointer to alive_ and stop if the object is gone.
 */
#include "services/kettle_achievements.h"

#include <algorithm>
#include <random>

#include "persistence/kettle_log.h"

namespace askew {
namespace {

constexpr const char* kAchievementsFacade = "KettleAchievements";
using nlohmann::json;

void achievementsInfo(const char* op, const std::string& text) {
    kettleLog(LogLevel::Info, kAchievementsFacade, op, text);
}

// One achievement of the platform's list, checked member by member.
struct PlatformAchievement {
    std::string id, name, description;
    int32_t points = 0;
    bool unlocked = false;
    std::optional<int64_t> unlockedAt;
};

// Gives nothing unless the id, both texts, the points and the unlocked flag are present with the
// right types. The unlock time is optional: if it is missing or not an integer, the achievement is
// still accepted without it.
std::optional<PlatformAchievement> achievementIn(const json& j) {
    if (!j.is_object()) return std::nullopt;
    // The contains() test must come first, because reading a missing key from a const json object
    // is undefined.
    const auto str = [&](const char* k) { return j.contains(k) && j[k].is_string(); };
    if (!str("id") || !str("name") || !str("description") || !j.contains("points") ||
        !j["points"].is_number_integer() || !j.contains("unlocked") || !j["unlocked"].is_boolean())
        return std::nullopt;
    // Read as 64 bits so that a value such as 3000000000 is seen to be out of range and refused,
    // not cut down to a wrong 32-bit number.
    const int64_t points = j["points"].get<int64_t>();
    if (points < INT32_MIN || points > INT32_MAX) return std::nullopt;
    PlatformAchievement a{j["id"].get<std::string>(), j["name"].get<std::string>(),
                          j["description"].get<std::string>(), static_cast<int32_t>(points),
                          j["unlocked"].get<bool>(), std::nullopt};
    if (j.contains("unlockedAt") && j["unlockedAt"].is_number_integer())
        a.unlockedAt = j["unlockedAt"].get<int64_t>();
    return a;
}

// All or nothing: one malformed entry rejects the whole list, so the caller never applies part of
// an answer. An empty array is valid and gives an empty list.
std::optional<std::vector<PlatformAchievement>> listIn(const json& body) {
    if (!body.is_object() || !body.contains("achievements") || !body["achievements"].is_array())
        return std::nullopt;
    std::vector<PlatformAchievement> out;
    for (const json& j : body["achievements"]) {
        auto a = achievementIn(j);
        if (!a) return std::nullopt;
        out.push_back(std::move(*a));
    }
    return out;
}

}  // namespace

Achievement::Achievement() {
    // Static, so the generator is seeded once and successive achievements draw successive numbers
    // from it. The numbers can repeat; lookups in this code go by id() instead.
    static std::mt19937 random{std::random_device{}()};
    localIdentifier = "Achievement" + std::to_string(std::uniform_int_distribution<int>(100, 99999)(random));
}

std::vector<Achievement> gameAchievements() {
    std::vector<Achievement> out;
    for (const AchievementDefinition& d : kAchievements) {
        Achievement a;
        a.appleIdentifier = d.appleID;
        // id() returns the Google identifier, so the androidID set here is what find() matches and
        // what is sent to the platform.
        a.googleIdentifier = a.steamIdentifier = d.androidID;
        a.title = d.name;
        a.achievedDescription = a.unachievedDescription = d.desc;
        out.push_back(std::move(a));
    }
    return out;
}

KettleAchievements::KettleAchievements(KettleSocial& social, HttpTransport& transport,
                                       AskewOnlineEndpoint endpoint)
    : social_(social), transport_(transport), endpoint_(std::move(endpoint)) {}

KettleAchievements::~KettleAchievements() {
    *alive_ = false;
    // A handle of 0 means there is no subscription, either because none was made or because the
    // first sign-in has already ended it.
    if (subscription_ != 0) social_.AuthenticationStatusChanged.unsubscribe(subscription_);
}

// Later calls are ignored once definitions are held, which also prevents a second subscription. An
// empty list leaves the object uninitialized, so a later call can still supply them.
void KettleAchievements::Initialize(std::vector<Achievement> definitions) {
    if (IsInitialized()) return;
    LocalAchievements = std::move(definitions);
    if (IsInitialized())
        subscription_ = social_.AuthenticationStatusChanged.subscribe([this](bool ok) { OnFirstAuthentication(ok); });
}

void KettleAchievements::OnFirstAuthentication(bool success) {
    if (!success) return;
    // The handle is set to 0 as it is given up, so the destructor does not unsubscribe it again. A
    // failed sign-in returns above and keeps listening for the next one.
    social_.AuthenticationStatusChanged.unsubscribe(std::exchange(subscription_, 0));
    UpdateAchievementsInfo();
}

// The pointer leads into LocalAchievements and is good only until that vector is changed. An
// unknown id gives null.
const Achievement* KettleAchievements::find(const std::string& id) const {
    const auto it = std::find_if(LocalAchievements.begin(), LocalAchievements.end(),
                                 [&](const Achievement& a) { return a.id() == id; });
    return it == LocalAchievements.end() ? nullptr : &*it;
}

// The caller must return at once on false. Before the definitions are loaded the callback is not
// called at all; after that, Authenticate() gets the retry and a handler that answers false.
bool KettleAchievements::ready(const char* operation, std::function<void()> retry, const Answer& callback) {
    if (!IsInitialized()) return false;
    return social_.Authenticate(operation, std::move(retry), [callback] {
        if (callback) callback(false);
    });
}

void KettleAchievements::UnlockAchievement(const std::string& id, Answer callback) {
    if (!ready("UnlockAchievement", [this, id, callback] { UnlockAchievement(id, callback); }, callback)) return;
    // Already unlocked there, as far as the platform last said.
    if (const Achievement* a = find(id); a != nullptr && a->completed) {
        if (callback) callback(true);
        return;
    }
    askewOnlineCall(transport_, endpoint_, "/platform/achievements/unlock", {{"id", id}},
                    [alive = std::weak_ptr<bool>(alive_), this, id, callback](AskewOnlineAnswer a) {
                        if (alive.expired()) return;
                        // Status 200 alone is not enough: the body must also say unlocked, and an
                        // answer that lacks the field counts as a failure.
                        const bool ok = a.status == 200 && a.body.value("unlocked", false) == true;
                        if (ok) {
                            // Searched again because find() gives a const pointer and this entry
                            // is written to. An id with no local definition can still succeed;
                            // there is just nothing to mark.
                            if (auto it = std::find_if(LocalAchievements.begin(), LocalAchievements.end(),
                                                       [&](const Achievement& x) { return x.id() == id; });
                                it != LocalAchievements.end()) {
                                it->completed = true;
                                it->percentCompleted = 100;
                            }
                        } else {
                            kettleLog(LogLevel::Warning, kAchievementsFacade, "UnlockAchievement",
                                      "Unable to unlock " + id + ": " + a.statusText());
                        }
                        if (callback) callback(ok);
                    });
}

void KettleAchievements::ReportProgress(const std::string& id, double progress, Answer callback) {
    if (!ready("ReportProgress", [this, id, progress, callback] { ReportProgress(id, progress, callback); },
               callback))
        return;
    // Values outside the range are pulled in, so 150 becomes 100 and unlocks, while -5 becomes 0.
    // A progress of 99.9 stays locked, is logged as 99% and is still answered with true.
    progress = std::clamp(progress, 0.0, 100.0);
    // Askew Online keeps no part-way progress: an achievement is locked or unlocked.
    if (progress >= 100) return UnlockAchievement(id, std::move(callback));
    achievementsInfo("ReportProgress", id + " stays locked at " + std::to_string(static_cast<int>(progress)) +
                               "%: the platform keeps no partial progress");
    if (callback) callback(true);
}

// Once signed in, this sends nothing: it logs a warning and answers false.
void KettleAchievements::IncrementAchievement(const std::string& id, int32_t steps, Answer callback) {
    if (!ready("IncrementAchievement", [this, id, steps, callback] { IncrementAchievement(id, steps, callback); },
               callback))
        return;
    kettleLog(LogLevel::Warning, kAchievementsFacade, "IncrementAchievement",
              "Unable to increment " + id + " by " + std::to_string(steps) +
                  ": the platform has no incremental achievements");
    if (callback) callback(false);
}

void KettleAchievements::RevealAchievement(const std::string& id, Answer callback) {
    if (!ready("RevealAchievement", [this, id, callback] { RevealAchievement(id, callback); }, callback)) return;
    // Every achievement of the platform is shown from the start.
    if (callback) callback(find(id) != nullptr);
}

void KettleAchievements::ShowAchievementsUI(Answer callback) {
    if (!IsInitialized()) return;
    // Uses SignIn() where the other player operations use ready(), with the same pattern of a
    // retry of the whole call and a false answer.
    if (!social_.SignIn("ShowAchievementsUI", [this, callback] { ShowAchievementsUI(callback); }, [callback] {
            if (callback) callback(false);
        }))
        return;
    if (openScreen) {
        openScreen();
    } else {
        kettleLog(LogLevel::Warning, kAchievementsFacade, "ShowAchievementsUI", "No achievements screen in this scene");
    }
    // The answer is true with or without a screen attached; a missing one only adds the warning.
    if (callback) callback(true);
}

// Does not check sign-in itself. Unlike the player operations, it does answer false when no
// definitions are loaded.
void KettleAchievements::UpdateAchievementsInfo(Answer done) {
    if (!IsInitialized()) {
        if (done) done(false);
        return;
    }
    askewOnlineCall(
        transport_, endpoint_, "/platform/achievements", nullptr,
        [alive = std::weak_ptr<bool>(alive_), this, done](AskewOnlineAnswer a) {
            if (alive.expired()) return;
            // The whole list is checked before anything is copied, so a bad answer leaves the
            // local entries as they were. The warning tells a malformed list from a failed status.
            const auto list = a.status == 200 ? listIn(a.body) : std::nullopt;
            if (!list) {
                kettleLog(LogLevel::Warning, kAchievementsFacade, "UpdateAchievementsInfo",
                          "Unable to load achievements: " +
                              (a.status == 200 ? std::string("the answer is not a list of achievements")
                                               : a.statusText()));
                if (done) done(false);
                return;
            }
            // The list holds each achievement's description and its state together.
            for (const PlatformAchievement& p : *list) {
                auto it = std::find_if(LocalAchievements.begin(), LocalAchievements.end(),
                                       [&](const Achievement& x) { return x.id() == p.id; });
                // A platform achievement with no local definition is logged and skipped without
                // failing the update. Local entries that the list does not mention keep their
                // state.
                if (it == LocalAchievements.end()) {
                    achievementsInfo("UpdateAchievementsInfo", "Unable to link " + p.id + " to an achievement SO.");
                    continue;
                }
                it->title = p.name;
                it->achievedDescription = it->unachievedDescription = p.description;
                it->points = p.points;
                // The platform's word replaces the local state in both directions, so an entry
                // marked complete here goes back to locked, at 0 percent, if the list says so.
                it->completed = p.unlocked;
                it->hidden = false;
                it->lastReportedDate = p.unlockedAt;
                it->percentCompleted = p.unlocked ? 100 : 0;
            }
            if (done) done(true);
        });
}

}  // namespace askew
