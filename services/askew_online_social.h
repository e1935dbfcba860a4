#pragma once
// Sign-in to the Askew Online platform. A first silent sign-in makes a device account
// (no name, no password); its refresh token, replaced at every use, and the device secret
// live in the obscured store, so later starts sign in silently. The sign-in dialog creates
// a named account, signs in to one (a second device), or names this device's account.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "persistence/settings_store.h"
#include "services/askew_online.h"
#include "services/kettle_social.h"

namespace askew {

class KettleSocialAskewImplementation final : public KettleSocialImplementation {
  public:
    // Obscured-store keys of the online identity.
    static constexpr const char* kRefreshTokenKey = "askewOnline_refreshToken";
    static constexpr const char* kAccountKey = "askewOnline_accountId";
    static constexpr const char* kDeviceSecretKey = "askewOnline_deviceSecret";

    using Answer = std::function<void(bool, std::string)>;  // success, or why not

    KettleSocialAskewImplementation(HttpTransport& transport, std::string server,
                                    SettingsStore& obscured);

    std::string ImplName() const override { return "Askew Online"; }
    bool IsAuthenticated() const override;
    std::string userName() const override { return displayName_; }
    std::string userId() const override { return accountId_; }
    // The interactive sign-in: the dialog when one is set, else the silent one.
    void SignIn(std::function<void(bool)> callback) override;
    // Answers false at once while the service is unreachable: only reconnect() asks it then.
    void Authenticate(std::function<void(bool, std::string)> callback) override;
    // The background retry of a service that did not answer: the silent sign-in, sent even
    // while the service counts as unreachable, and again when already signed in.
    void reconnect(std::function<void(bool, std::string)> callback);
    // The service did not answer the last request to it.
    bool unreachable() const { return reach_->unreachable.load(); }
    // When the service, busy, said requests may go to it again (Retry-After of a 503).
    ServiceReach::Clock::time_point resumesAt() const { return reach_->resumesAt(); }
    void LoadFriends(std::function<void(bool)> callback) override;
    std::vector<std::string> friends() const override;
    std::vector<std::pair<std::string, std::string>> friendNames() const override;
    // Another player as the friends list shows them.
    struct OtherPlayer {
        std::string accountId, displayName, friendCode;
    };
    // Those who asked this player to be friends and wait for the answer.
    const std::vector<OtherPlayer>& friendRequests() const { return requests_; }
    // The friends, with their codes (to end a friendship with).
    const std::vector<OtherPlayer>& friendList() const { return friendList_; }
    // Asks the player of `code` to be friends, or accepts their request; the answer is the
    // service's status ("requested", "friends", "already friends") or why it failed.
    void requestFriend(const std::string& code, Answer done);
    // Ends the friendship with the player of `code`, or withdraws or declines a request.
    void removeFriend(const std::string& code, Answer done);
    bool SignInWasCanceled() const override { return canceled_; }
    // The dialog's "play offline": the sign-in it answers next was the player's choice.
    void signInCanceled() { canceled_ = true; }

    // What the sign-in dialog calls.
    void createAccount(const std::string& name, const std::string& password, Answer done);
    void signInWithPassword(const std::string& name, const std::string& password, Answer done);
    // Gives this device's account a name and password, to sign in with elsewhere.
    void nameAccount(const std::string& name, const std::string& password, Answer done);
    void signOut();

    // Shows the dialog; it answers whether the player ended up signed in.
    std::function<void(std::function<void(bool)>)> showSignInDialog;

    // For the other platform clients (leaderboards, achievements, saved games).
    AskewOnlineEndpoint endpoint() const;
    const std::string& friendCode() const { return friendCode_; }
    const std::string& accountId() const { return accountId_; }
    // Whether the account has a name and password (else it is this device's own).
    bool named() const { return named_; }
    // Why the last sign-in failed; empty after one that worked.
    const std::string& lastFailure() const { return lastFailure_; }
    // The last sign-in failed because the service refused what was stored (an expired or
    // revoked token): only the player can mend that, by signing in again.
    bool lastFailureRefused() const { return refused_; }

  private:
    void call(const std::string& path, const nlohmann::json& body,
              std::function<void(AskewOnlineAnswer)> done, OnlineCall kind = OnlineCall::Ordinary);
    void authenticate(OnlineCall kind, std::function<void(bool, std::string)> callback);
    // Creates or opens a named account.
    void openNamed(const std::string& path, const std::string& name, const std::string& password,
                   Answer done);
    // Takes a session answer; false (and the reason) when it is none.
    bool adopt(const AskewOnlineAnswer& a, std::string& why);

    HttpTransport& transport_;
    std::string server_;
    SettingsStore& obscured_;
    std::shared_ptr<ServiceReach> reach_ = std::make_shared<ServiceReach>();
    std::string accessToken_, accountId_, displayName_, friendCode_;
    std::chrono::system_clock::time_point accessExpires_{};
    std::vector<OtherPlayer> friendList_, requests_;
    bool canceled_ = false;
    bool named_ = false;
    bool refused_ = false;
    std::string lastFailure_;
    std::vector<std::function<void(bool, std::string)>> waiting_;  // for the running sign-in
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace askew
