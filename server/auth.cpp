/*
 * Makes and checks the signed tokens that callers present, and hands them out. TokenSigner loads
 * or creates one key file, issues claims as text followed by a MAC, and verifies such text without
 * asking the storage. IdentityService trades an identity's secret, or a platform account's token,
 * for a new token, and remembers tokens it has verified to spare repeated MAC work. Both kinds of
 * token share the key, so the pool inside the claims is what tells them apart. Identity secrets
 * reach the storage only as hashes.
 */
#include "server/auth.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "server/storage.h"

namespace askew::server {
namespace {

std::string base64url(const unsigned char* data, std::size_t size) {
    // The length libsodium gives includes a closing NUL: 32 bytes need 44 characters here, and the
    // resize below leaves 43.
    std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING),
                    '\0');
    sodium_bin2base64(out.data(), out.size(), data, size,
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

std::optional<std::vector<unsigned char>> fromBase64url(const std::string& text) {
    if (text.empty()) return std::vector<unsigned char>();  // libsodium wants a buffer
    // Decoded bytes are fewer than the characters they come from, so the text's own length is room
    // enough.
    std::vector<unsigned char> out(text.size());
    std::size_t size = 0;
    // With no end pointer given, libsodium fails unless the whole text decodes, so trailing junk
    // is refused too.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &size,
                          nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return std::nullopt;
    out.resize(size);
    return out;
}

// sodium_init may be called repeatedly: it answers 1 when the library is already running, and only
// a negative result is a failure.
void ensureSodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
}

// read may return fewer bytes than asked for, hence the loop; end of file and a read error both
// throw.
void readAll(int fd, unsigned char* out, std::size_t size, const std::string& path) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, out + got, size - got);
        if (n <= 0) throw std::runtime_error("signing key " + path + " is too short");
        got += static_cast<std::size_t>(n);
    }
}

}  // namespace

// Takes no key, so stored hashes still match after the signing key is replaced, unlike those of
// keyedHash.
std::string secretHash(const std::string& secret) {
    std::array<unsigned char, crypto_generichash_BYTES> h{};
    crypto_generichash(h.data(), h.size(), reinterpret_cast<const unsigned char*>(secret.data()),
                       secret.size(), nullptr, 0);
    return base64url(h.data(), h.size());
}

bool sameSecretHash(const std::string& a, const std::string& b) {
    // sodium_memcmp takes the same time wherever the texts differ, but needs equal lengths, so
    // those are compared first.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string encodeBase64url(const std::string& bytes) {
    return base64url(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::optional<std::string> decodeBase64url(const std::string& text) {
    const auto raw = fromBase64url(text);
    if (!raw) return std::nullopt;
    return std::string(raw->begin(), raw->end());
}

// The argument counts random bytes, and the text is twice as long: 16 gives 32 characters. The
// extra place is for the NUL that sodium_bin2hex writes, dropped again at the end.
std::string randomHex(std::size_t bytes) {
    ensureSodium();
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
    hex.pop_back();
    return hex;
}

// Wall-clock time, because expiry times travel inside tokens and must mean the same after a
// restart; a steady clock would not.
int64_t unixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TokenSigner TokenSigner::fromKeyFile(const std::filesystem::path& path) {
    ensureSodium();
    const std::string name = path.string();
    Key key{};
    if (!std::filesystem::exists(path)) {
        // Written beside and linked into place, so a second process starting at the same
        // moment reads either no file or the whole key.
        crypto_auth_keygen(key.data());
        // In the same directory as the key, since a hard link cannot cross file systems.
        const std::string temp = name + "." + randomHex(6) + ".tmp";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) throw std::runtime_error("cannot create signing key " + temp);
        // Synced before it is linked, so that the key's name does not appear before its bytes are
        // on disk.
        const bool written = ::write(fd, key.data(), key.size()) ==
                                 static_cast<ssize_t>(key.size()) &&
                             ::fsync(fd) == 0;
        ::close(fd);
        // link fails when the name exists, where rename would replace a key another process may
        // already be signing with.
        const bool linked = written && ::link(temp.c_str(), name.c_str()) == 0;
        ::unlink(temp.c_str());
        // The key is read back from the file even by the process that made it, so all racing
        // processes end with the one that was linked.
        sodium_memzero(key.data(), key.size());
        if (!written) throw std::runtime_error("cannot write signing key " + name);
        (void)linked;  // lost a race: the other process's key is read below
    }
    const int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0) throw std::runtime_error("cannot read signing key " + name);
    struct stat st {};
    // Asks the open descriptor, so the mode checked belongs to the file that is read. 0640 & 077
    // leaves 040 and is refused; 0600 leaves 0.
    if (::fstat(fd, &st) != 0 || (st.st_mode & 077) != 0) {
        ::close(fd);
        throw std::runtime_error("signing key " + name +
                                 " is readable by others; chmod 600 it first");
    }
    try {
        readAll(fd, key.data(), key.size(), name);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return TokenSigner(key);
}

// Gives v1.payload.mac, both parts in base64url. The MAC covers the v1. prefix as well. The
// payload is signed but not encrypted, so whoever holds a token can read its claims.
std::string TokenSigner::issue(const Claims& claims) const {
    const std::string payload =
        nlohmann::json{{"iid", claims.identity_id}, {"pool", claims.pool_id}, {"exp", claims.expires}}
            .dump();
    const std::string body =
        "v1." + base64url(reinterpret_cast<const unsigned char*>(payload.data()), payload.size());
    std::array<unsigned char, crypto_auth_BYTES> mac{};
    crypto_auth(mac.data(), reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                key_.data());
    return body + "." + base64url(mac.data(), mac.size());
}

std::string TokenSigner::keyedHash(const std::string& text) const {
    std::array<unsigned char, crypto_auth_BYTES> mac{};
    crypto_auth(mac.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                key_.data());
    return base64url(mac.data(), mac.size());
}

std::optional<Claims> TokenSigner::verify(const std::string& token, int64_t now) const {
    if (token.size() > 1024 || token.rfind("v1.", 0) != 0) return std::nullopt;
    // base64url has no dot, so the last one separates the MAC. In v1.abc it is at 2 and in v1..abc
    // at 3: no MAC or no payload, both refused.
    const auto dot = token.rfind('.');
    if (dot <= 3) return std::nullopt;
    const std::string body = token.substr(0, dot);
    const auto mac = fromBase64url(token.substr(dot + 1));
    // crypto_auth_verify reads a fixed number of bytes, so a shorter MAC must not reach it. The
    // payload is parsed only once the MAC has matched.
    if (!mac || mac->size() != crypto_auth_BYTES) return std::nullopt;
    if (crypto_auth_verify(mac->data(), reinterpret_cast<const unsigned char*>(body.data()),
                           body.size(), key_.data()) != 0)
        return std::nullopt;
    const auto payload = fromBase64url(body.substr(3));
    if (!payload) return std::nullopt;
    const auto j = nlohmann::json::parse(payload->begin(), payload->end(), nullptr, false);
    // Types are checked first because get would throw on a wrong one, and a bad token should give
    // nullopt.
    if (!j.is_object() || !j.contains("iid") || !j["iid"].is_string() || !j.contains("pool") ||
        !j["pool"].is_string() || !j.contains("exp") || !j["exp"].is_number_integer())
        return std::nullopt;
    Claims c{j["iid"].get<std::string>(), j["pool"].get<std::string>(), j["exp"].get<int64_t>()};
    // A token has expired in the very second it names: with expires 1000 it passes at 999 and not
    // at 1000.
    if (c.expires <= now) return std::nullopt;
    return c;
}

// Looks in the cache first and verifies without the lock, so threads do not wait for each other's
// MAC work. Two may verify the same token at once; emplace then keeps the first entry. Refused
// tokens are not remembered.
std::optional<Claims> IdentityService::check(const std::string& token, int64_t now) const {
    {
        std::lock_guard lock(verifiedMutex_);
        const auto it = verified_.find(token);
        if (it != verified_.end()) {
            if (it->second.expires > now) return it->second;
            verified_.erase(it);
            return std::nullopt;
        }
    }
    auto claims = signer_.verify(token, now);
    if (!claims) return claims;
    std::lock_guard lock(verifiedMutex_);
    // When full, expired entries go first, and the whole cache if that frees nothing. That costs
    // only verifying again.
    if (verified_.size() >= kMaxVerified) {
        std::erase_if(verified_, [now](const auto& entry) { return entry.second.expires <= now; });
        if (verified_.size() >= kMaxVerified) verified_.clear();
    }
    verified_.emplace(token, *claims);
    return claims;
}

std::variant<Credentials, CredentialsError> IdentityService::credentials(
    const std::string& pool, const std::string& identity_id, const std::string& secret,
    int64_t now) {
    if (!storage_.hasIdentityPool(pool)) return CredentialsError{400, "unknown identity pool"};
    Credentials out;
    if (identity_id.empty()) {
        out.identity_id = randomHex(16);
        out.identity_secret = randomHex(32);
        storage_.addIdentity(pool, out.identity_id, secretHash(out.identity_secret));
    } else {
        const auto stored = storage_.identitySecretHash(pool, identity_id);
        // An unknown identity and a wrong secret get the same answer, so a caller cannot learn
        // which ids exist.
        if (!stored || !sameSecretHash(*stored, secretHash(secret)))
            return CredentialsError{401, "unknown identity or wrong secret"};
        out.identity_id = identity_id;
    }
    out.expires = now + tokenSeconds_;
    out.token = signer_.issue(Claims{out.identity_id, pool, out.expires});
    return out;
}

std::variant<Credentials, CredentialsError> IdentityService::credentialsForAccount(
    const std::string& pool, const std::string& accountToken, const std::string& accountPool, int64_t now) {
    if (!storage_.hasIdentityPool(pool)) return CredentialsError{400, "unknown identity pool"};
    const auto claims = check(accountToken, now);
    // A leaderboard identity token would pass check as well, being signed with the same key; only
    // the pool shows that it is not an account's.
    if (!claims || claims->pool_id != accountPool)
        return CredentialsError{401, "missing, invalid or expired platform access token"};
    Credentials out;
    // The account id serves as the identity id and nothing is stored, so an account has the same
    // identity at each call.
    out.identity_id = claims->identity_id;
    out.expires = now + tokenSeconds_;
    out.token = signer_.issue(Claims{out.identity_id, pool, out.expires});
    return out;
}

}  // namespace askew::server
