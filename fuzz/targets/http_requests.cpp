// The service's HTTP request reader on raw bytes, as a connection delivers them. The first
// byte picks how the rest arrives (whole, or in pieces of 1 to 127 bytes); the reader must
// read the same requests either way and refuse at the same point, never hold more than a
// header's worth of unread bytes, and keep every request it lets through within its limits.

#include <boost/asio/ip/address.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/targets/check.h"
#include "server/http_request.h"

using namespace askew::server;

namespace {

const RequestLimits kLimits{1024, 20, 512};
const std::size_t kMostRequests = 16;

// What the reader made of the bytes: one line per request or refusal.
std::vector<std::string> readAll(std::string_view bytes, std::size_t piece) {
    static const TrustedProxies proxies = [] {
        TrustedProxies p;
        p.add("127.0.0.0/8", nullptr);
        return p;
    }();
    std::vector<std::string> seen;
    std::string pending;  // received, not yet read
    std::size_t offered = 0;
    std::optional<RequestReader> reader(kLimits);
    while (seen.size() < kMostRequests) {
        if (!pending.empty()) pending.erase(0, reader->put(pending));
        // At most a header (or a chunk line, or trailers), and the piece that did not finish it.
        FUZZ_CHECK(pending.size() <= 2 * kLimits.headerBytes + piece);
        if (reader->refusal()) {
            const int status = reader->refusal()->status;
            FUZZ_CHECK(status == 400 || status == 413 || status == 431);
            // Which of two faults is seen first may depend on where the bytes were cut.
            seen.push_back("refused");
            break;
        }
        if (reader->done()) {
            const httplib::Request req = reader->take();
            FUZZ_CHECK(req.body.size() <= kLimits.bodyBytes);
            FUZZ_CHECK(req.headers.size() <= kLimits.headerCount);
            FUZZ_CHECK(!req.target.empty() && req.target[0] == '/');
            std::string forwarded;
            for (auto [it, end] = req.headers.equal_range("X-Forwarded-For"); it != end; ++it)
                forwarded += "," + it->second;
            boost::system::error_code ec;
            boost::asio::ip::make_address(
                proxies.clientAddress(boost::asio::ip::make_address("127.0.0.1"), forwarded), ec);
            FUZZ_CHECK(!ec);
            seen.push_back(req.method + " " + req.target + " " + std::to_string(req.headers.size()) +
                           " " + req.body);
            reader.emplace(kLimits);
            continue;
        }
        if (offered == bytes.size()) {
            // A request cut short; a refusal seen only now is the one seen earlier whole.
            if (reader->started()) reader->putEnd();
            if (reader->refusal()) continue;
            break;
        }
        const std::size_t n = std::min(piece, bytes.size() - offered);
        pending.append(bytes.substr(offered, n));
        offered += n;
    }
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t piece = data[0] % 128 == 0 ? bytes.size() + 1 : data[0] % 128;
    FUZZ_CHECK(readAll(bytes, piece) == readAll(bytes, bytes.size() + 1));
    return 0;
}
