/*
 * Keeps the sign-in state over one platform implementation and starts sign-ins on demand.
 * InitializeAsync has to run first: without an implementation, SignIn, Authenticate and
 * LoadFriends log an error and answer with failure. The state itself is asked from the
 * implementation through IsAuthenticated, which also announces changes, so both sign-in paths call
 * it before they answer. ensure() ties an operation to a sign-in: the caller either goes on at
 * once or is run again after the sign-in succeeds.
 */
#include "services/kettle_social.h"

#include <ctime>

#include "persistence/kettle_log.h"

namespace askew {
namespace {

constexpr const char* kFacade = "KettleSocial";

void info(const char* op, const std::string& text) {
    kettleLog(LogLevel::Info, kFacade, op, text);
}

}  // namespace

std::string kettleFormat(const std::string& pattern, const std::vector<std::string>& args) {
    std::string out = pattern;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string mark = "{" + std::to_string(i) + "}";
        // The search goes on behind the inserted text, so an argument that contains its own mark,
        // such as "{0}" given for {0}, does not loop for ever.
        for (auto at = out.find(mark); at != std::string::npos; at = out.find(mark, at + args[i].size()))
            out.replace(at, mark.size(), args[i]);
    }
    return out;
}

KettleSocial::KettleSocial(SettingsStore& settings, std::function<std::string()> now)
    : settings_(settings), now_(std::move(now)) {}

std::string KettleSocial::time() const {
    // A clock passed to the constructor wins over the system's. The local time below takes 19
    // characters and a terminator, which the buffer holds.
    if (now_) return now_();
    const std::time_t t = std::time(nullptr);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::localtime(&t));
    return text;
}

void KettleSocial::InitializeAsync(std::shared_ptr<KettleSocialImplementation> impl, bool forceSignIn) {
    if (initialized_) {
        kettleLog(LogLevel::Warning, kFacade, "InitializeAsync", "KettleSocial is already initialized");
        return;
    }
    // Both fields are set before the settings are read, because setShouldAutoSignIn below can call
    // SignIn, which needs implementation_.
    initialized_ = true;
    implementation_ = std::move(impl);
    // A missing key counts as 1. shouldAutoSignIn_ starts as false, so a 1 is a change: the setter
    // saves it and calls SignIn.
    setShouldAutoSignIn(settings_.getInt(kAutoSignInKey, 1) == 1);
    HasAuthenticatedBefore = IsSignedIn = settings_.getInt(kAuthenticatedBeforeKey, 0) == 1;
    info("InitializeAsync", std::string("Auto sign in set to ") + (shouldAutoSignIn_ ? "True" : "False"));
    info("InitializeAsync",
         std::string("Has authenticated before? ") + (HasAuthenticatedBefore ? "True" : "False"));
    info("InitializeAsync", "Initialization complete!");
    if (shouldAutoSignIn_ || forceSignIn) Authenticate(std::function<void(bool)>{});
}

bool KettleSocial::IsAuthenticated() {
    if (!implementation_) return false;
    const bool now = implementation_->IsAuthenticated();
    if (now != authenticated_) {
        // Stored before the event is raised, so a handler that asks again finds no change and does
        // not raise it a second time.
        authenticated_ = now;
        AuthenticationStatusChanged.raise(now);
    }
    return authenticated_;
}

void KettleSocial::setShouldAutoSignIn(bool value) {
    // An unchanged value ends here. This stops the setter and SignIn from calling each other in
    // turn, since a successful SignIn sets true again.
    if (value == shouldAutoSignIn_) return;
    shouldAutoSignIn_ = value;
    settings_.setInt(kAutoSignInKey, value ? 1 : 0);
    settings_.save();
    info("ShouldAutoSignIn", std::string("Auto sign in ") + (value ? "enabled" : "disabled"));
    if (value) SignIn(std::function<void(bool)>{});
}

void KettleSocial::SignIn(std::function<void(bool)> callback) {
    if (IsAuthenticated()) {
        if (callback) callback(true);
        return;
    }
    if (!implementation_) {
        kettleLog(LogLevel::Error, kFacade, "SignIn", kettleFormat(InitializationErrorString, {"SignIn"}));
        if (callback) callback(false);
        return;
    }
    info("SignIn", "Attempting to sign in...");
    implementation_->SignIn([this, callback](bool ok) {
        IsSignedIn = ok;
        if (ok) {
            info("SignIn", kettleFormat("Successfully authenticated as {0} at {1}",
                                        {implementation_->userName(), time()}));
            HasAuthenticatedBefore = true;
            // If auto sign-in was off, this calls SignIn once more, which returns early when the
            // implementation already reports the player as authenticated.
            setShouldAutoSignIn(true);
        } else {
            kettleLog(LogLevel::Error, kFacade, "SignIn", kettleFormat(AuthenticationErrorString, {"SignIn"}));
            // The player chose to play offline: not asked again at the next start.
            if (implementation_->SignInWasCanceled()) setShouldAutoSignIn(false);
        }
        // Called for its side effect: a changed state is announced before the callback runs.
        IsAuthenticated();
        if (callback) callback(ok);
    });
}

void KettleSocial::Authenticate(std::function<void(bool)> callback) {
    if (!initialized_ || !implementation_) {
        kettleLog(LogLevel::Error, kFacade, "Authenticate",
                  kettleFormat(InitializationErrorString, {"Authenticate"}));
        if (callback) callback(false);
        return;
    }
    if (IsAuthenticated()) {
        if (callback) callback(true);
        return;
    }
    info("Authenticate", "Attempting authentication...");
    implementation_->Authenticate([this, callback](bool ok, const std::string& why) {
        if (ok) {
            info("Authenticate", kettleFormat("Successfully authenticated into {0} as {1} at {2}",
                                              {implementation_->ImplName(), implementation_->userName(), time()}));
            HasAuthenticatedBefore = true;
            setShouldAutoSignIn(true);
        } else {
            kettleLog(LogLevel::Warning, kFacade, "Authenticate", "Authentication error: " + why);
        }
        // The implementation's state decides here, not `ok`, so a reported success without an
        // authenticated player is passed on as false.
        IsSignedIn = IsAuthenticated();
        if (callback) callback(IsSignedIn);
    });
}

// `start` selects the one-callback SignIn or Authenticate. The operation's name is copied into the
// callback, which may run after the caller has returned. `success` and `failure` must both be
// callable, as they are invoked without a check.
bool KettleSocial::ensure(void (KettleSocial::*start)(std::function<void(bool)>),
                          const std::string& operation, std::function<void()> success,
                          std::function<void()> failure) {
    if (IsAuthenticated()) return true;
    (this->*start)([operation, success = std::move(success), failure = std::move(failure)](bool ok) {
        if (ok) return success();
        kettleLog(LogLevel::Error, kFacade, operation, kettleFormat(AuthenticationErrorString, {operation}));
        failure();
    });
    return false;
}

void KettleSocial::LoadFriends(std::function<void(std::optional<std::vector<std::string>>)> callback) {
    if (!implementation_) {
        kettleLog(LogLevel::Error, kFacade, "LoadFriends", kettleFormat(InitializationErrorString, {"LoadFriends"}));
        return callback(std::nullopt);
    }
    // On success LoadFriends runs again from its top and passes the same checks before it loads.
    if (!Authenticate("LoadFriends", [this, callback] { LoadFriends(callback); },
                      [callback] { callback(std::nullopt); }))
        return;
    implementation_->LoadFriends([this, callback](bool ok) {
        if (!ok) {
            kettleLog(LogLevel::Warning, kFacade, "LoadFriends", "Unable to load friends");
            return callback(std::nullopt);
        }
        friends_ = implementation_->friends();
        callback(friends_);
    });
}

}  // namespace askew
