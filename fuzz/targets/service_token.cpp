// The service's token check. The first byte picks how the rest is used: as a whole token, or
// as (position, xor) pairs that change a token the key really issued. Either way the only
// text accepted is the issued token itself, byte for byte, and only before it expires.

#include <string>

#include "fuzz/targets/check.h"
#include "server/auth.h"

using namespace askew::server;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TokenSigner signer(TokenSigner::Key{7, 1, 2, 3});
    static const int64_t now = 2000000000;
    static const Claims claims{"0123456789abcdef0123456789abcdef", "askew-local-pool", now + 60};
    static const std::string issued = signer.issue(claims);
    if (size == 0) return 0;

    std::string token;
    if (data[0] % 2 == 0) {
        token.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    } else {
        token = issued;
        for (std::size_t i = 1; i + 1 < size; i += 2)
            token[data[i] % token.size()] = static_cast<char>(token[data[i] % token.size()] ^ data[i + 1]);
    }
    const auto accepted = signer.verify(token, now);
    if (token != issued) {
        FUZZ_CHECK(!accepted);
        return 0;
    }
    FUZZ_CHECK(accepted && accepted->identity_id == claims.identity_id &&
               accepted->pool_id == claims.pool_id && accepted->expires == claims.expires);
    FUZZ_CHECK(!signer.verify(token, claims.expires));
    return 0;
}
