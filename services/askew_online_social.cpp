#include "services/askew_online_social.h"

#include <algorithm>
#include <utility>

#include "persistence/kettle_log.h"

namespace askew {
namespace {

constexpr const char* kSocialClass = "KettleSocialAskewImplementation";

}  // namespace

// Sends nothing yet. The transport and the store are held by reference and must outlive this
// object.
KettleSocialAskewImplementation::KettleSocialAskewImplementation(HttpTransport& transport,
                                                                 std::string server,
                                                                 SettingsStore& obscured)
    : transport_(transport), server_(std::move(server)), obscured_(obscured) {}

// Out of reach counts as signed out, so every operation that needs the player fails at
// once instead of waiting on the network, and the sign-in hooks run again on reconnection.
bool KettleSocialAskewImplementation::IsAuthenticated() const {
    return !accessToken_.empty() && std::chrono::system_clock::now() < accessExpires_ &&
           !unreachable();
}

AskewOnlineEndpoint KettleSocialAskewImplementation::endpoint() const {
    std::weak_ptr<bool> alive = alive_;
    return AskewOnlineEndpoint{server_,
                               [this, alive] {
                                   return alive.expired() || !IsAuthenticated() ? std::string()
                                                                                : accessToken_;
                               },
                               reach_};
}

void KettleSocialAskewImplementation::call(const std::string& path, const nlohmann::json& body,
                                           std::function<void(AskewOnlineAnswer)> done,
                                           OnlineCall kind) {
    askewOnlineCall(
        transport_, endpoint(), path, body,
        [alive = std::weak_ptr<bool>(alive_), done = std::move(done)](AskewOnlineAnswer a) {
            if (!alive.expired()) done(std::move(a));
        },
        kind);
}

// A session needs status 200, both tokens and an expiry. Anything less leaves the earlier tokens
// and the store as they were and only records the failure; a 200 lacking a token gives "the server
// answered OK without a session".
bool KettleSocialAskewImplementation::adopt(const AskewOnlineAnswer& a, std::string& why) {
    const auto text = [&](const char* name) { return a.text(name).value_or(""); };
    const auto expires = a.number("accessExpires");
    if (a.status != 200 || text("accessToken").empty() || text("refreshToken").empty() || !expires) {
        why = a.status == 200 ? "the server answered " + a.statusText() + " without a session"
                              : a.reason();
        lastFailure_ = why;
        refused_ = a.status == 401;
        return false;
    }
    lastFailure_.clear();
    refused_ = false;
    named_ = !text("displayName").empty();
    accessToken_ = text("accessToken");
    // Kept within what a time point in nanoseconds holds (a broken server's year 3000
    // would overflow it): 2096 is as good as never.
    accessExpires_ = std::chrono::system_clock::time_point(
        std::chrono::seconds(std::clamp<int64_t>(*expires, 0, 4'000'000'000)));
    accountId_ = text("accountId");
    displayName_ = text("displayName").empty() ? "Player " + text("friendCode") : text("displayName");
    friendCode_ = text("friendCode");
    // The refresh token is replaced at every use, so the new one has to reach the store before the
    // next start; the old one would be refused.
    obscured_.setString(kRefreshTokenKey, text("refreshToken"));
    obscured_.setString(kAccountKey, accountId_);
    // Written only when the answer carries one, so an answer without it does not wipe the secret
    // stored earlier.
    if (!text("deviceSecret").empty()) obscured_.setString(kDeviceSecretKey, text("deviceSecret"));
    obscured_.save();
    return true;
}

void KettleSocialAskewImplementation::Authenticate(std::function<void(bool, std::string)> callback) {
    // Not even behind a background retry under way: that one may stall in turn.
    if (unreachable()) return callback(false, lastFailure_.empty() ? kHeldBackError : lastFailure_);
    // Start-up waits for this one: a stalled service must not hold the splash.
    authenticate(OnlineCall::QuickProbe, std::move(callback));
}

void KettleSocialAskewImplementation::reconnect(std::function<void(bool, std::string)> callback) {
    authenticate(OnlineCall::Probe, std::move(callback));
}

void KettleSocialAskewImplementation::authenticate(OnlineCall kind,
                                                   std::function<void(bool, std::string)> callback) {
    // One at a time: a second refresh with the same token would look like a stolen copy
    // and end the session.
    waiting_.push_back(std::move(callback));
    if (waiting_.size() > 1) return;
    const auto finish = [this](bool ok, const std::string& why) {
        if (!ok && why != lastFailure_) {
            // Not from an answer (adopt keeps those): a stored sign-in that no longer works.
            lastFailure_ = why;
            refused_ = true;
        }
        for (const auto& cb : std::exchange(waiting_, {})) cb(ok, why);
    };
    const auto answer = [this, finish](AskewOnlineAnswer a) {
        std::string why;
        finish(adopt(a, why), why);
    };
    const std::string account = obscured_.getString(kAccountKey);
    const std::string secret = obscured_.getString(kDeviceSecretKey);
    const auto withDeviceSecret = [this, account, secret, answer, finish, kind] {
        if (secret.empty()) return finish(false, "the sign-in has expired; sign in again");
        call("/platform/sign-in", {{"accountId", account}, {"deviceSecret", secret}}, answer, kind);
    };
    const std::string refresh = obscured_.getString(kRefreshTokenKey);
    if (!refresh.empty()) {
        return call("/platform/refresh", {{"refreshToken", refresh}},
                    [this, finish, withDeviceSecret](AskewOnlineAnswer a) {
                        std::string why;
                        if (adopt(a, why)) return finish(true, "");
                        if (a.status != 401) return finish(false, why);
                        // Refused (expired, revoked, or copied and used elsewhere): forgotten;
                        // the device secret can still open the device's own account.
                        obscured_.deleteKey(kRefreshTokenKey);
                        obscured_.save();
                        if (obscured_.getString(kDeviceSecretKey).empty()) return finish(false, why);
                        withDeviceSecret();
                    },
                    kind);
    }
    if (!account.empty()) return withDeviceSecret();
    // First start: a device account, to be named later if the player wants.
    call("/platform/accounts/device", nlohmann::json::object(), answer, kind);
}

void KettleSocialAskewImplementation::SignIn(std::function<void(bool)> callback) {
    // Cleared before the dialog opens, so a "play offline" from an earlier sign-in does not count
    // for this one.
    canceled_ = false;
    if (showSignInDialog) return showSignInDialog(std::move(callback));
    Authenticate([callback](bool ok, const std::string&) { callback(ok); });
}

std::vector<std::string> KettleSocialAskewImplementation::friends() const {
    std::vector<std::string> ids;
    for (const OtherPlayer& f : friendList_) ids.push_back(f.accountId);
    return ids;
}

std::vector<std::pair<std::string, std::string>> KettleSocialAskewImplementation::friendNames() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const OtherPlayer& f : friendList_) out.emplace_back(f.accountId, f.displayName);
    return out;
}

void KettleSocialAskewImplementation::LoadFriends(std::function<void(bool)> callback) {
    call("/platform/friends", nullptr, [this, callback](AskewOnlineAnswer a) {
        if (a.status != 200 || !a.body.contains("friends") || !a.body["friends"].is_array())
            return callback(false);
        const auto text = [](const nlohmann::json& f, const char* name) {
            return f.contains(name) && f[name].is_string() ? f[name].get<std::string>() : std::string();
        };
        friendList_.clear();
        for (const auto& f : a.body["friends"])
            if (f.is_object() && !text(f, "accountId").empty())
                friendList_.push_back({text(f, "accountId"), text(f, "displayName"), text(f, "friendCode")});
        requests_.clear();
        if (a.body.contains("requests") && a.body["requests"].is_array())
            for (const auto& f : a.body["requests"])
                if (f.is_object() && !text(f, "accountId").empty())
                    requests_.push_back({text(f, "accountId"), text(f, "displayName"), text(f, "friendCode")});
        callback(true);
    });
}

void KettleSocialAskewImplementation::requestFriend(const std::string& code, Answer done) {
    if (!IsAuthenticated()) return done(false, "not signed in");
    call("/platform/friends", {{"friendCode", code}}, [done](AskewOnlineAnswer a) {
        if (a.status != 200) return done(false, a.reason());
        done(true, a.text("status").value_or(""));
    });
}

void KettleSocialAskewImplementation::removeFriend(const std::string& code, Answer done) {
    if (!IsAuthenticated()) return done(false, "not signed in");
    call("/platform/friends", {{"friendCode", code}, {"remove", true}}, [done](AskewOnlineAnswer a) {
        if (a.status != 200) return done(false, a.reason());
        done(true, "");
    });
}

void KettleSocialAskewImplementation::openNamed(const std::string& path, const std::string& name,
                                                const std::string& password, Answer done) {
    call(
        path, {{"displayName", name}, {"password", password}},
        [this, done](AskewOnlineAnswer a) {
            std::string why;
            const bool ok = adopt(a, why);
            // Another account now: this device's secret belonged to the old one.
            if (ok) {
                obscured_.deleteKey(kDeviceSecretKey);
                obscured_.save();
            }
            done(ok, why);
        },
        OnlineCall::Probe);
}

void KettleSocialAskewImplementation::createAccount(const std::string& name,
                                                    const std::string& password, Answer done) {
    openNamed("/platform/accounts", name, password, std::move(done));
}

void KettleSocialAskewImplementation::signInWithPassword(const std::string& name,
                                                         const std::string& password, Answer done) {
    openNamed("/platform/sign-in", name, password, std::move(done));
}

void KettleSocialAskewImplementation::nameAccount(const std::string& name,
                                                  const std::string& password, Answer done) {
    if (!IsAuthenticated()) return done(false, "not signed in");
    // The device secret proves this is the device's own account, not a borrowed token. The
    // change signs the account out everywhere else; this device goes on with the session
    // (and the new device secret) of the answer.
    nlohmann::json body{{"displayName", name}, {"password", password}};
    if (const std::string secret = obscured_.getString(kDeviceSecretKey); !secret.empty())
        body["deviceSecret"] = secret;
    call(
        "/platform/accounts/credentials", body,
        [this, done](AskewOnlineAnswer a) {
            // A refusal (a taken name) leaves the session as it was.
            if (a.status != 200) return done(false, a.reason());
            std::string why;
            done(adopt(a, why), why);
        },
        OnlineCall::Probe);
}

void KettleSocialAskewImplementation::signOut() {
    const std::string refresh = obscured_.getString(kRefreshTokenKey);
    // Must come before the token is cleared below: the request takes its Authorization header
    // while it is being built. The answer is ignored, so signing out on this device works even
    // when the service does not reply.
    if (!refresh.empty() && IsAuthenticated())
        call("/platform/sign-out", {{"refreshToken", refresh}}, [](AskewOnlineAnswer) {});
    kettleLog(LogLevel::Info, kSocialClass, "signOut", "Signed out of Askew Online");
    accessToken_.clear();
    // With all three keys gone, the next Authenticate finds nothing stored and makes a new device
    // account.
    for (const char* key : {kRefreshTokenKey, kAccountKey, kDeviceSecretKey}) obscured_.deleteKey(key);
    obscured_.save();
}

}  // namespace askew
