#pragma once
// Identities and access tokens. An identity is created in a provisioned identity pool and
// handed out with a secret only its holder knows; a token is a short-lived claim of one
// identity, signed with the service's key (kept in a file with 0600 permissions, created at
// first start). Every call but the credentials one carries a token.

#include <sodium.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

namespace askew::server {

class Storage;

struct Claims {
    std::string identity_id;
    std::string pool_id;
    int64_t expires = 0;  // seconds since the epoch
};

class TokenSigner {
  public:
    using Key = std::array<unsigned char, crypto_auth_KEYBYTES>;
    explicit TokenSigner(const Key& key) : key_(key) {}
    // Reads the key, or creates it when the file does not exist. Throws when the file is
    // readable by anybody but its owner, or cannot be read or written.
    static TokenSigner fromKeyFile(const std::filesystem::path& path);

    std::string issue(const Claims& claims) const;
    // The claims of a token this key signed and that has not expired at `now`.
    std::optional<Claims> verify(const std::string& token, int64_t now) const;
    // A text only this key can make from `text`, the same every time.
    std::string keyedHash(const std::string& text) const;

  private:
    Key key_;
};

struct Credentials {
    std::string identity_id;
    std::string identity_secret;  // set only when the identity was created by this call
    std::string token;
    int64_t expires = 0;
};

struct CredentialsError {
    int status;
    std::string message;
};

class IdentityService {
  public:
    IdentityService(Storage& storage, const TokenSigner& signer, int64_t tokenSeconds)
        : storage_(storage), signer_(signer), tokenSeconds_(tokenSeconds) {}

    // A new identity when `identity_id` is empty, else the caller's own, proven by its
    // secret.
    std::variant<Credentials, CredentialsError> credentials(const std::string& pool,
                                                            const std::string& identity_id,
                                                            const std::string& secret,
                                                            int64_t now);
    // The identity of a signed-in platform account, proven by its access token of
    // `accountPool`: the account's own id, so its scores carry one user on every device.
    std::variant<Credentials, CredentialsError> credentialsForAccount(const std::string& pool,
                                                                      const std::string& accountToken,
                                                                      const std::string& accountPool,
                                                                      int64_t now);
    // Every call checks its token, so tokens already verified are remembered (by their
    // whole text, until they expire; at most kMaxVerified, forgotten when full).
    std::optional<Claims> check(const std::string& token, int64_t now) const;

    static constexpr std::size_t kMaxVerified = 100000;

  private:
    Storage& storage_;
    const TokenSigner& signer_;
    int64_t tokenSeconds_;
    mutable std::mutex verifiedMutex_;
    mutable std::unordered_map<std::string, Claims> verified_;
};

std::string encodeBase64url(const std::string& bytes);
std::optional<std::string> decodeBase64url(const std::string& text);

// A keyless hash of a long random secret (identity secrets, refresh tokens), as stored.
std::string secretHash(const std::string& secret);
// Compares in constant time.
bool sameSecretHash(const std::string& a, const std::string& b);

// Hexadecimal text of `bytes` random bytes.
std::string randomHex(std::size_t bytes);
int64_t unixSeconds();

}  // namespace askew::server
