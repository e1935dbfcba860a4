#pragma once
// Sign-in state of the game-services platform: one facade over one platform
// implementation. Operations that need the player make sure of sign-in first and run again
// when a late sign-in succeeds (ensure-then-retry).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "persistence/kettle_event.h"
#include "persistence/settings_store.h"

namespace askew {

class KettleSocialImplementation {
  public:
    virtual ~KettleSocialImplementation() = default;
    virtual std::string ImplName() const = 0;
    virtual bool IsAuthenticated() const = 0;
    virtual std::string userName() const = 0;
    // The player's id on the platform; empty when it has none.
    virtual std::string userId() const { return {}; }
    // Interactive sign-in.
    virtual void SignIn(std::function<void(bool)> callback) = 0;
    // Silent sign-in; a failure says why.
    virtual void Authenticate(std::function<void(bool, std::string)> callback) = 0;
    virtual void LoadFriends(std::function<void(bool)> callback) = 0;
    virtual std::vector<std::string> friends() const = 0;
    // The friends last loaded with the names to show for them; by default their ids.
    virtual std::vector<std::pair<std::string, std::string>> friendNames() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const std::string& id : friends()) out.emplace_back(id, id);
        return out;
    }
    // Whether the last failed SignIn was the player's choice (rather than a server that
    // could not be reached), which turns auto sign-in off.
    virtual bool SignInWasCanceled() const { return true; }
};

class KettleSocial {
  public:
    static constexpr const char* kAutoSignInKey = "KettleSocial_AutoSignIn";
    static constexpr const char* kAuthenticatedBeforeKey = "KettleSocial_HasAuthenticatedBefore";
    static constexpr const char* AuthenticationErrorString =
        "{0} failed: KettleSocial was unable to authenticate";
    static constexpr const char* InitializationErrorString =
        "{0} failed: KettleSocial must be initialized before making calls to its methods!";

    // `settings` is the plain settings store; `now` names the time in the log lines.
    explicit KettleSocial(SettingsStore& settings,
                          std::function<std::string()> now = {});

    void InitializeAsync(std::shared_ptr<KettleSocialImplementation> impl, bool forceSignIn);
    bool isInitialized() const { return initialized_; }
    KettleSocialImplementation* implementation() const { return implementation_.get(); }

    // Asks the implementation; a changed answer raises AuthenticationStatusChanged.
    bool IsAuthenticated();
    bool ShouldAutoSignIn() const { return shouldAutoSignIn_; }
    void setShouldAutoSignIn(bool value);

    void SignIn(std::function<void(bool)> callback);
    void Authenticate(std::function<void(bool)> callback);
    // True at once when signed in; otherwise false, and `success` or `failure` runs when
    // the started sign-in answers. `operation` names the caller in the error line.
    bool SignIn(const std::string& operation, std::function<void()> success,
                std::function<void()> failure) {
        return ensure(&KettleSocial::SignIn, operation, std::move(success), std::move(failure));
    }
    bool Authenticate(const std::string& operation, std::function<void()> success,
                      std::function<void()> failure) {
        return ensure(&KettleSocial::Authenticate, operation, std::move(success), std::move(failure));
    }
    // The friends' ids, or nothing.
    void LoadFriends(std::function<void(std::optional<std::vector<std::string>>)> callback);

    bool IsSignedIn = false;
    bool HasAuthenticatedBefore = false;
    KettleEvent<bool> AuthenticationStatusChanged;

  private:
    std::string time() const;
    bool ensure(void (KettleSocial::*start)(std::function<void(bool)>), const std::string& operation,
                std::function<void()> success, std::function<void()> failure);

    SettingsStore& settings_;
    std::function<std::string()> now_;
    std::shared_ptr<KettleSocialImplementation> implementation_;
    bool initialized_ = false;
    bool authenticated_ = false;
    bool shouldAutoSignIn_ = false;
    std::vector<std::string> friends_;
};

// "{0} failed: …" with the operation's name in place of {0}.
std::string kettleFormat(const std::string& pattern, const std::vector<std::string>& args);

}  // namespace askew
