/*
 * Creates accounts, signs them in by password or device secret, renews their sessions and changes
 * their credentials. Password checks and new password hashes run on HashPool, whose thread count
 * and queue limit bound the load; a full queue turns into a 429 error. Once the caller has proved
 * who it is, the sign-in and creation paths end in open(), which stores a new refresh token and
 * builds the Session. refresh() instead swaps a token for its successor. Storage is given hashes
 * of passwords, device secrets and refresh tokens, not the raw values.
 */
#include "server/accounts.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace askew::server {
namespace {

// Lengths count bytes, not characters: four letters that take two bytes each in UTF-8 already
// reach the minimum of 8.
constexpr std::size_t kMinPasswordBytes = 8, kMaxPasswordBytes = 128;
// No 0/O, 1/I: codes are read aloud and typed in.
constexpr std::string_view kFriendCodeLetters = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

std::string friendCode() {
    std::string code;
    // Eight draws from 32 letters give 2^40 codes. Nothing here checks that a code is unused;
    // newAccount draws again when storage refuses it.
    for (int i = 0; i < 8; ++i)
        code += kFriendCodeLetters[randombytes_uniform(static_cast<uint32_t>(kFriendCodeLetters.size()))];
    return code;
}

std::optional<AccountError> passwordProblem(const std::string& password) {
    if (password.size() < kMinPasswordBytes || password.size() > kMaxPasswordBytes)
        return AccountError{400, "the password must be 8 to 128 bytes long"};
    return std::nullopt;
}

// One answer for both cases, so that a reply does not tell which names exist.
const AccountError kBadLogin{401, "unknown name or wrong password"};

}  // namespace

// The two limits steer the time and memory of one hash. libsodium writes them into the hash
// string, so hashes made at another cost can still be verified after a change.
PasswordCost passwordCost(const std::string& name) {
    if (name == "interactive")
        return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
    if (name == "moderate") return {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
    if (name == "min") return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
    throw std::invalid_argument("--password-cost wants interactive, moderate or min");
}

HashPool::HashPool(std::size_t threads, std::size_t queueLimit) : queueLimit_(queueLimit) {
    // At least one thread is started even when 0 is asked for; without it run() would wait
    // forever.
    for (std::size_t i = 0; i < std::max<std::size_t>(1, threads); ++i)
        threads_.emplace_back([this] { serve(); });
}

HashPool::~HashPool() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a thread that has just tested its wait condition cannot miss the
        // wake-up. The threads still finish the queued jobs before they end and can be joined.
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

// Runs `work` on a pool thread and blocks until it is done; false means it was refused and did not
// run. The job lives on this stack frame and the queue holds just its address, which stays valid
// because run() does not return earlier. `work` must not throw, as an exception leaving the thread
// ends the process.
bool HashPool::run(const std::function<void()>& work) {
    Job job{&work};
    std::unique_lock lock(mutex_);
    // Counts waiting jobs, not running ones: 2 threads and a limit of 4 allow 6 callers at a time.
    if (queue_.size() >= queueLimit_) return false;
    queue_.push_back(&job);
    wake_.notify_one();
    finished_.wait(lock, [&] { return job.done; });
    return true;
}

std::size_t HashPool::queued() {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void HashPool::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and nothing left waits
        Job* job = queue_.front();
        queue_.pop_front();
        // Released during the work, so other threads can hash and callers can queue meanwhile.
        lock.unlock();
        (*job->work)();
        lock.lock();
        // Written under the mutex that run() waits with. Once the lock is free the caller may
        // return and the job is gone, so it must not be touched after this. All callers share one
        // condition variable, hence notify_all.
        job->done = true;
        finished_.notify_all();
    }
}

namespace {

const AccountError kHashingBusy{429, "too many sign-ins at once; try again in a moment", 1};

}  // namespace

// Three outcomes: the hash, an empty optional when libsodium could not compute it (for instance
// for lack of memory), or the busy error. Callers test for busy first, then for the empty
// optional.
std::variant<std::optional<std::string>, AccountError> AccountService::hashPassword(
    const std::string& password) {
    std::string out(crypto_pwhash_STRBYTES, '\0');
    int rc = -1;
    if (!hashing_.run([&] {
            rc = crypto_pwhash_str(out.data(), password.data(), password.size(), cost_.ops, cost_.memory);
        }))
        return kHashingBusy;
    if (rc != 0) return std::optional<std::string>();
    // Cuts the zero padding of the fixed-size buffer, so the stored string ends where the hash
    // text does.
    out.resize(std::char_traits<char>::length(out.c_str()));
    return std::optional<std::string>(out);
}

std::variant<bool, AccountError> AccountService::verifyPassword(const std::string& stored,
                                                                const std::string& password) {
    bool ok = false;
    if (!hashing_.run([&] {
            ok = !stored.empty() &&
                 crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
        }))
        return kHashingBusy;
    return ok;
}

std::optional<AccountError> AccountService::checkPassword(const LoginRecord& login,
                                                          const std::string& password, int64_t now,
                                                          const AccountError& wrong) {
    // Checked before any hashing, so a guesser waiting out the lock costs nothing.
    const SignInFailures before = storage_.signInFailures(login.accountId);
    const auto locked = [](int64_t seconds) {
        return AccountError{429,
                            "too many wrong passwords for this account; try again in " +
                                std::to_string(seconds) + (seconds == 1 ? " second" : " seconds") +
                                " (signing in on the device itself still works)",
                            seconds};
    };
    if (before.lockedUntil > now) return locked(before.lockedUntil - now);
    const auto verified = verifyPassword(login.passwordHash, password);
    // A full queue says nothing about the password, so it is not counted as a failure.
    if (const auto* busy = std::get_if<AccountError>(&verified)) return *busy;
    if (std::get<bool>(verified)) {
        if (before.failures > 0) storage_.clearSignInFailures(login.accountId);
        return std::nullopt;
    }
    const SignInFailures after = storage_.addSignInFailure(login.accountId, [&](int64_t failures) {
        if (failures <= limits_.freeFailures) return int64_t{0};
        // Each failure past the free ones doubles the lock: with 5 free failures, the 6th locks
        // for 1 second, the 7th for 2, the 9th for 8, up to maxLockSeconds. Capping the exponent
        // at 30 keeps the shift in range for any count.
        const int64_t doublings = std::min<int64_t>(failures - limits_.freeFailures - 1, 30);
        return now + std::min(limits_.maxLockSeconds, int64_t{1} << doublings);
    });
    if (after.lockedUntil > now) return locked(after.lockedUntil - now);
    return wrong;
}

// Gives `a` a new id and friend code per attempt and fills `out` only on success. Accounts without
// a name have an empty nameKey and skip the name test.
std::optional<AccountError> AccountService::newAccount(NewAccount a, Account* out, int64_t now) {
    // A friend code may collide with another account's; a few fresh draws settle it.
    for (int attempt = 0; attempt < 8; ++attempt) {
        a.id = randomHex(16);
        a.friendCode = friendCode();
        if (storage_.createAccount(a, now)) {
            *out = Account{a.id, a.displayName, a.friendCode};
            return std::nullopt;
        }
        if (!a.nameKey.empty() && storage_.nameTaken(a.nameKey))
            return AccountError{409, "that display name is taken"};
    }
    return AccountError{503, "the service cannot answer now"};
}

// Expiry counts from `issuedAt` rather than the current time, so that refresh() can build the same
// session again for a repeated request.
Session AccountService::session(const Account& account, const std::string& refreshToken,
                                int64_t issuedAt) const {
    Session s;
    s.account = account;
    s.accessExpires = issuedAt + limits_.accessSeconds;
    s.accessToken = signer_.issue(Claims{account.id, kPlatformPool, s.accessExpires});
    s.refreshToken = refreshToken;
    return s;
}

// Checks no credentials itself: callers must have done so. The raw refresh token exists only in
// the returned session.
SessionOrError AccountService::open(const std::string& accountId, int64_t now) {
    const auto account = storage_.account(accountId);
    if (!account) return kBadLogin;
    Session s = session(*account, randomHex(32), now);
    storage_.addRefreshToken(secretHash(s.refreshToken), accountId, randomHex(16),
                             now + limits_.refreshSeconds, now);
    return s;
}

SessionOrError AccountService::create(const std::string& displayName, const std::string& password,
                                      int64_t now) {
    if (const auto why = displayNameProblem(displayName)) return AccountError{400, *why};
    if (const auto why = passwordProblem(password)) return *why;
    NewAccount a;
    a.displayName = displayName;
    a.nameKey = nameKey(displayName);
    // Spares the costly hash for a name already in use. Another request can still take the name
    // during the hashing; newAccount catches that.
    if (storage_.nameTaken(a.nameKey)) return AccountError{409, "that display name is taken"};
    const auto hash = hashPassword(password);
    if (const auto* busy = std::get_if<AccountError>(&hash)) return *busy;
    if (!std::get<0>(hash)) return AccountError{503, "the service cannot answer now"};
    a.passwordHash = *std::get<0>(hash);
    Account account;
    if (const auto error = newAccount(a, &account, now)) return *error;
    return open(account.id, now);
}

SessionOrError AccountService::createDevice(int64_t now) {
    NewAccount a;
    const std::string secret = randomHex(32);
    a.deviceSecretHash = secretHash(secret);
    Account account;
    if (const auto error = newAccount(a, &account, now)) return *error;
    auto session = open(account.id, now);
    // The one time this secret is handed out; storage has just its hash and cannot show it again.
    if (auto* s = std::get_if<Session>(&session)) s->deviceSecret = secret;
    return session;
}

SessionOrError AccountService::signIn(const std::string& displayName, const std::string& password,
                                      int64_t now) {
    const auto login = storage_.loginByName(nameKey(displayName));
    if (!login) {
        // The same work as a real check, so an unknown name does not answer sooner.
        static const std::string decoy = [this] {
            std::string out(crypto_pwhash_STRBYTES, '\0');
            if (crypto_pwhash_str(out.data(), "not a password", 14, cost_.ops, cost_.memory) != 0)
                return std::string();  // verifying against nothing fails as fast, but fails
            return std::string(out.c_str());
        }();
        // Only the busy case matters here. A match with the decoy would still be answered with
        // kBadLogin.
        const auto verified = verifyPassword(decoy, password);
        if (const auto* busy = std::get_if<AccountError>(&verified)) return *busy;
        return kBadLogin;
    }
    if (const auto error = checkPassword(*login, password, now, kBadLogin)) return *error;
    return open(login->accountId, now);
}

SessionOrError AccountService::signInDevice(const std::string& accountId,
                                            const std::string& deviceSecret, int64_t now) {
    // No failure count here: a device secret cannot be guessed, and a guesser must not be
    // able to lock the device out of its own account.
    const auto login = storage_.loginById(accountId);
    // An account without a device secret is refused before any comparison, with the same message
    // as a wrong secret.
    if (!login || login->deviceSecretHash.empty() ||
        !sameSecretHash(login->deviceSecretHash, secretHash(deviceSecret)))
        return AccountError{401, "unknown account or wrong device secret"};
    return open(accountId, now);
}

SessionOrError AccountService::refresh(const std::string& refreshToken, int64_t now) {
    // The successor is made from the token itself, so a repeat within the grace window
    // hands back the very answer of the first use.
    const std::string next = signer_.keyedHash("refresh successor\n" + refreshToken);
    const Rotation r = storage_.rotateRefreshToken(secretHash(refreshToken), secretHash(next),
                                                   now + limits_.refreshSeconds, now,
                                                   limits_.refreshGraceSeconds);
    switch (r.outcome) {
        case RefreshOutcome::unknown: return AccountError{401, "unknown or revoked refresh token"};
        case RefreshOutcome::expired: return AccountError{401, "the refresh token has expired"};
        case RefreshOutcome::reused:
            return AccountError{401, "the refresh token was already used; sign in again"};
        case RefreshOutcome::rotated:
        case RefreshOutcome::repeated: break;
    }
    const auto account = storage_.account(r.accountId);
    if (!account) return AccountError{401, "unknown or revoked refresh token"};
    // usedAt makes a repeat carry the first use's expiry: a token used at 1000 and sent again at
    // 1005, within the grace window, gets a session counted from 1000 both times.
    return session(*account, next, r.usedAt);
}

SessionOrError AccountService::setCredentials(const std::string& accountId,
                                              const std::string& displayName,
                                              const std::string& password,
                                              const std::string& currentPassword,
                                              const std::string& deviceSecret, int64_t now) {
    if (const auto why = displayNameProblem(displayName)) return AccountError{400, *why};
    if (const auto why = passwordProblem(password)) return *why;
    const auto login = storage_.loginById(accountId);
    if (!login) return AccountError{404, "the account no longer exists"};
    // An access token alone (maybe a stolen one) never changes how the account is opened.
    if (!login->passwordHash.empty()) {
        // Answered before checkPassword, so a forgotten field does not count as a wrong password.
        if (currentPassword.empty()) return AccountError{403, "the current password is needed"};
        // Shares the failure count with signIn, so wrong attempts here can lock password sign-in
        // as well.
        if (const auto error = checkPassword(*login, currentPassword, now,
                                             AccountError{403, "the current password is wrong"}))
            return *error;
    } else if (login->deviceSecretHash.empty() ||
               !sameSecretHash(login->deviceSecretHash, secretHash(deviceSecret))) {
        return AccountError{403, "the device secret of this account is needed"};
    }
    const auto hash = hashPassword(password);
    if (const auto* busy = std::get_if<AccountError>(&hash)) return *busy;
    if (!std::get<0>(hash)) return AccountError{503, "the service cannot answer now"};
    // The device secret is replaced together with the password. The new one is returned below only
    // if the account had a device secret before.
    const std::string secret = randomHex(32);
    if (!storage_.setCredentials(accountId, displayName, nameKey(displayName), *std::get<0>(hash),
                                 secretHash(secret)))
        return AccountError{409, "that display name is taken"};
    // Every other session ended with the change; the device that made it goes on.
    auto session = open(accountId, now);
    if (auto* s = std::get_if<Session>(&session); s != nullptr && !login->deviceSecretHash.empty())
        s->deviceSecret = secret;
    return session;
}

bool AccountService::signOut(const std::string& accountId, const std::string& refreshToken) {
    return storage_.revokeRefreshFamily(secretHash(refreshToken), accountId);
}

void AccountService::signOutEverywhere(const std::string& accountId) {
    // The random secret is dropped right after hashing, so nobody holds a secret that fits this
    // hash.
    storage_.signOutEverywhere(accountId, secretHash(randomHex(32)));
}

std::optional<std::string> AccountService::check(const std::string& accessToken, int64_t now) const {
    const auto claims = signer_.verify(accessToken, now);
    // session() puts kPlatformPool into its tokens; a validly signed token for another pool is
    // refused.
    if (!claims || claims->pool_id != kPlatformPool) return std::nullopt;
    return claims->identity_id;
}

}  // namespace askew::server
