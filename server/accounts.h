#pragma once
// Player accounts of the game-services platform. An account has a display name and a
// password (hashed with crypto_pwhash; neither the password nor its hash leaves this file),
// or is a device account made silently on a first start, proven by a device secret, that
// can be given a name and password later. Signing in answers a short-lived access token
// (signed like the identity tokens, in a pool of its own) and a refresh token that is
// replaced at every use; a refresh token used twice revokes its whole line.

#include <cstdint>
#include <optional>
#include <semaphore>
#include <string>
#include <variant>

#include "server/auth.h"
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

// Why a display name cannot be used, or nullopt when it can.
std::optional<std::string> displayNameProblem(const std::string& name);
// The form under which names are unique: ASCII letters folded to lower case.
std::string nameKey(const std::string& name);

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
};

using SessionOrError = std::variant<Session, AccountError>;

class AccountService {
  public:
    AccountService(PlatformStorage& storage, const TokenSigner& signer, int64_t accessSeconds,
                   int64_t refreshSeconds, PasswordCost cost)
        : storage_(storage),
          signer_(signer),
          accessSeconds_(accessSeconds),
          refreshSeconds_(refreshSeconds),
          cost_(cost) {}

    SessionOrError create(const std::string& displayName, const std::string& password,
                          int64_t now);
    SessionOrError createDevice(int64_t now);
    SessionOrError signIn(const std::string& displayName, const std::string& password,
                          int64_t now);
    SessionOrError signInDevice(const std::string& accountId, const std::string& deviceSecret,
                                int64_t now);
    SessionOrError refresh(const std::string& refreshToken, int64_t now);
    // Names (or renames) an account and sets its password.
    std::optional<AccountError> setCredentials(const std::string& accountId,
                                               const std::string& displayName,
                                               const std::string& password);
    bool signOut(const std::string& accountId, const std::string& refreshToken);
    // The account id of a platform access token that has not expired.
    std::optional<std::string> check(const std::string& accessToken, int64_t now) const;

  private:
    std::optional<std::string> hashPassword(const std::string& password);
    bool verifyPassword(const std::string& stored, const std::string& password);
    // A new line of refresh tokens.
    SessionOrError open(const std::string& accountId, int64_t now);
    std::optional<AccountError> newAccount(NewAccount a, Account* out, int64_t now);

    PlatformStorage& storage_;
    const TokenSigner& signer_;
    int64_t accessSeconds_, refreshSeconds_;
    PasswordCost cost_;
    // Each hash takes `cost_.memory`; a few at a time keep a burst of sign-ins from
    // exhausting memory.
    std::counting_semaphore<4> hashing_{4};
};

}  // namespace askew::server
