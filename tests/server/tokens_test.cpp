/*
 * Checks how signed tokens are issued, verified and refused, with each test keeping its key files
 * in its own temporary directory. A TokenSigner made from a key file signs Claims and gives them
 * back when the signature and the time allow. IdentityService puts a memory of verified tokens in
 * front of that signer, and must give the same answers with it. The time is passed in as a plain
 * number, so expiry is tested without waiting.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "server/auth.h"
#include "server/storage.h"
#include "tests/support/temp_dir.h"

namespace askew::server {
namespace {

TEST(Tokens, SignedTokensVerifyUntilTheyExpire) {
    test::TempDir dir;
    const TokenSigner signer = TokenSigner::fromKeyFile(dir.path() / "key");
    // The expiry is the first moment of refusal: 999 still passes, 1000 does not.
    const std::string token = signer.issue(Claims{"id-1", "pool", 1000});
    const auto claims = signer.verify(token, 999);
    ASSERT_TRUE(claims);
    EXPECT_EQ(claims->identity_id, "id-1");
    EXPECT_EQ(claims->pool_id, "pool");
    EXPECT_FALSE(signer.verify(token, 1000));  // expired
}

TEST(Tokens, ForgedAndForeignTokensFail) {
    test::TempDir dir;
    const TokenSigner signer = TokenSigner::fromKeyFile(dir.path() / "key");
    const TokenSigner other = TokenSigner::fromKeyFile(dir.path() / "other");
    const std::string token = signer.issue(Claims{"id-1", "pool", 5000});
    std::string flipped = token;
    // Choosing between two letters guarantees a real change; writing a fixed 'A' could leave the
    // token as it was.
    flipped[5] = flipped[5] == 'A' ? 'B' : 'A';  // a changed payload
    // The payload of someone else, with the original signature.
    const std::string swapped = other.issue(Claims{"id-2", "pool", 5000}).substr(
                                    0, token.rfind('.')) +
                                token.substr(token.rfind('.'));
    for (const std::string& bad :
         {flipped, swapped, other.issue(Claims{"id-1", "pool", 5000}), std::string(""),
          std::string("v1."), std::string("v1.x.y"), token.substr(0, token.size() - 2),
          std::string(2000, 'a')}) {
        // Time 1 is far before the expiry of 5000, so a refusal cannot be put down to age.
        EXPECT_FALSE(signer.verify(bad, 1)) << bad;
    }
}

// The service remembers tokens it has verified: a remembered token still expires, and a
// near copy of it is still checked in full.
TEST(Tokens, RememberedTokensStillExpireAndTheirForgeriesStillFail) {
    test::TempDir dir;
    const TokenSigner signer = TokenSigner::fromKeyFile(dir.path() / "key");
    Storage storage(openSqlite((dir.path() / "s.sqlite3").string()));
    const IdentityService identities(storage, signer, 60);
    const std::string token = signer.issue(Claims{"id-1", "pool", 1000});
    // The first round verifies the token in full, the second meets it already remembered.
    for (int i = 0; i < 2; ++i) {
        const auto claims = identities.check(token, 999);
        ASSERT_TRUE(claims);
        EXPECT_EQ(claims->identity_id, "id-1");
    }
    std::string flipped = token;
    flipped[5] = flipped[5] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(identities.check(flipped, 999));
    EXPECT_FALSE(identities.check(token + "x", 999));
    EXPECT_FALSE(identities.check(token, 1000));
}

TEST(Tokens, KeyFileIsCreatedPrivateAndReusedAndRefusedWhenOpen) {
    test::TempDir dir;
    const auto path = dir.path() / "key";
    const std::string token = TokenSigner::fromKeyFile(path).issue(Claims{"i", "p", 50});
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A newly made key would not verify the earlier token, so success shows that the file was read
    // back.
    EXPECT_TRUE(TokenSigner::fromKeyFile(path).verify(token, 1));  // same key after a restart
    chmod(path.c_str(), 0644);
    EXPECT_THROW(TokenSigner::fromKeyFile(path), std::runtime_error);
}

}  // namespace
}  // namespace askew::server
