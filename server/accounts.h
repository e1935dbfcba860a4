#pragma once
// Player accounts of the game-services platform. An account has a display name and a
// password (hashed with crypto_pwhash; neither the password nor its hash leaves this file),
// or is a device account made silently on a first start, proven by a device secret, that
// can be given a name and password later. Signing in answers a short-lived access token
// (signed like the identity tokens, in a pool of its own) and a refresh token that is
// replaced at every use; a refresh token used twice revokes its whole line.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "server/auth.h"
#include "server/display_names.h"
#include "server/platform_storage.h"

namespace askew::server {

// The pool name inside platform access tokens.
inline constexpr const char* kPlatformPool = "askew-platform";

struct PasswordCost {
    unsigned long long ops;
    std::size_t memory;
};
// "interactive" (the default), "moderate", or "min" (tests only); throws on another name.
PasswordCost passwordCost(const std::string& name);


// Password hashing on threads of its own. Each hash holds `PasswordCost::memory` for tens
// of milliseconds: a burst of sign-ins waits in a short queue instead of taking every
// request worker (and the memory), and past the queue it is refused at once.
class HashPool {
  public:
    HashPool(std::size_t threads, std::size_t queueLimit);
    ~HashPool();
    HashPool(const HashPool&) = delete;
    HashPool& operator=(const HashPool&) = delete;
    // Runs `work` on a hashing thread and returns once it is done; false, without running
    // it, when `queueLimit` hashes are already waiting.
    bool run(const std::function<void()>& work);
    // Hashes waiting for a thread.
    std::size_t queued();

  private:
    struct Job {
        const std::function<void()>* work;
        bool done = false;
    };
    void serve();

    std::size_t queueLimit_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::deque<Job*> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

struct AccountLimits {
    int64_t accessSeconds = 15 * 60;
    int64_t refreshSeconds = 60 * 24 * 3600;
    // A refresh token used again this soon after its first use (two tabs, a retried
    // request) gets the same answer rather than ending the session.
    int64_t refreshGraceSeconds = 20;
    // Wrong passwords for one account before its password sign-in waits: 1 s after the
    // next, then twice as long after each further one, at most `maxLockSeconds`.
    int64_t freeFailures = 5;
    int64_t maxLockSeconds = 15 * 60;
    std::size_t hashThreads = 2;
    std::size_t hashQueue = 16;
};

struct Session {
    Account account;
    std::string accessToken;
    int64_t accessExpires = 0;
    std::string refreshToken;
    std::string deviceSecret;  // set only when a device account was just created
};

struct AccountError {
    int status;
    std::string message;
    int64_t retryAfter = 0;  // seconds, with a 429
};

using SessionOrError = std::variant<Session, AccountError>;

class AccountService {
  public:
    AccountService(PlatformStorage& storage, const TokenSigner& signer, AccountLimits limits,
                   PasswordCost cost)
        : storage_(storage),
          signer_(signer),
          limits_(limits),
          cost_(cost),
          hashing_(limits.hashThreads, limits.hashQueue) {}

    SessionOrError create(const std::string& displayName, const std::string& password,
                          int64_t now);
    SessionOrError createDevice(int64_t now);
    SessionOrError signIn(const std::string& displayName, const std::string& password,
                          int64_t now);
    SessionOrError signInDevice(const std::string& accountId, const std::string& deviceSecret,
                                int64_t now);
    SessionOrError refresh(const std::string& refreshToken, int64_t now);
    // Names (or renames) an account and sets its password, proven by the current password,
    // or by the device secret while the account has no password; then signs out
    // everywhere and answers the caller's new session (with the new device secret).
    SessionOrError setCredentials(const std::string& accountId, const std::string& displayName,
                                  const std::string& password, const std::string& currentPassword,
                                  const std::string& deviceSecret, int64_t now);
    bool signOut(const std::string& accountId, const std::string& refreshToken);
    // Revokes every refresh token of the account and replaces its device secret.
    void signOutEverywhere(const std::string& accountId);
    // The account id of a platform access token that has not expired.
    std::optional<std::string> check(const std::string& accessToken, int64_t now) const;

  private:
    // The hash, nullopt when it failed, or a 429 when the hashing queue is full.
    std::variant<std::optional<std::string>, AccountError> hashPassword(const std::string& password);
    // Whether `password` matches, or a 429 when the hashing queue is full.
    std::variant<bool, AccountError> verifyPassword(const std::string& stored, const std::string& password);
    // The account's password check, slowed down after repeated failures: nullopt when it
    // matched.
    std::optional<AccountError> checkPassword(const LoginRecord& login, const std::string& password,
                                              int64_t now, const AccountError& wrong);
    // A new line of refresh tokens.
    SessionOrError open(const std::string& accountId, int64_t now);
    std::optional<AccountError> newAccount(NewAccount a, Account* out, int64_t now);
    Session session(const Account& account, const std::string& refreshToken, int64_t issuedAt) const;

    PlatformStorage& storage_;
    const TokenSigner& signer_;
    AccountLimits limits_;
    PasswordCost cost_;
    HashPool hashing_;
};

}  // namespace askew::server
