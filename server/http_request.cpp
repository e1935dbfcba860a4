/*
 * Turns the bytes of a connection into one checked request, and works out which client address
 * stands behind a chain of proxies. A reader serves a single request: put() is called with
 * incoming bytes until there is a refusal or the parser is done, and take() then hands the result
 * over in httplib's form. The header is checked between its last line and the first byte of the
 * body, on both the raw bytes and the parsed fields. The first refusal is final and stops all
 * further reading.
 */
#include "server/http_request.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <iterator>

namespace askew::server {
namespace http = boost::beast::http;
namespace ip = boost::asio::ip;

RequestReader::RequestReader(const RequestLimits& limits) : limits_(limits) {
    parser_.header_limit(static_cast<std::uint32_t>(limits.headerBytes));
    parser_.body_limit(limits.bodyBytes);
    // The header is checked before any of the body is read (then the body eagerly): an
    // error in a body must not hide what is wrong with its header.
    parser_.eager(false);
}

// Keeps the first refusal, so the answer names the cause found first and not one that followed
// from it.
void RequestReader::refuse(int status, std::string message) {
    if (!refusal_) refusal_ = Refusal{status, std::move(message)};
}

// Loops because the parser, not being eager yet, stops at the end of the header. With a 60-byte
// header and a 10-byte body in one buffer, the first pass uses 60 and checks the header, the
// second uses 10. Bytes past the end of the request are left uncounted for the caller to keep.
std::size_t RequestReader::put(std::string_view bytes) {
    if (refusal_ || parser_.is_done() || bytes.empty()) return 0;
    started_ = true;
    std::size_t used = 0;
    while (used < bytes.size() && !parser_.is_done()) {
        boost::system::error_code ec;
        const std::size_t n =
            parser_.put(boost::asio::buffer(bytes.data() + used, bytes.size() - used), ec);
        // Gathers only bytes the parser has consumed, so a line offered twice is stored once. The
        // raw text is needed because folded lines can no longer be seen in the parsed fields.
        if (!checked_) header_.append(bytes.substr(used, n));
        used += n;
        // Not a fault: the parser waits for the rest of a line. This has to be tested before the
        // general error case below, which would answer 400.
        if (ec == http::error::need_more) break;
        if (ec == http::error::body_limit) {
            refuse(413, "request body too large");
            return used;
        }
        if (ec == http::error::header_limit) {
            refuse(431, "request header too large");
            return used;
        }
        if (ec) {
            refuse(400, "malformed request");
            return used;
        }
        if (parser_.is_header_done() && !checked_) {
            checkHeader(header_);
            header_.clear();
            parser_.eager(true);
        }
        if (refusal_) return used;
        // No error and no progress: leaving here keeps the loop from spinning.
        if (n == 0) break;
    }
    return used;
}

// Beast wants some input before it is told of the end, so this is called only once started() is
// true, as the connection's read handler does.
void RequestReader::putEnd() {
    if (refusal_ || parser_.is_done()) return;
    boost::system::error_code ec;
    parser_.put_eof(ec);
    if (ec || !parser_.is_done()) refuse(400, "request cut short");
}

// What the parser lets through but a proxy in front might read another way.
void RequestReader::checkHeader(std::string_view raw) {
    // Set before the first return, so that the check runs once whichever rule refuses the request.
    checked_ = true;
    // The parser's own bound is loose by a line or so.
    if (raw.size() > limits_.headerBytes) return refuse(431, "request header too large");
    // A line folded onto the one before (obsolete): one more way to read a header twice.
    if (raw.find("\n ") != std::string_view::npos || raw.find("\n\t") != std::string_view::npos)
        return refuse(400, "malformed request");
    const auto& h = parser_.get();
    // Repeated fields are kept as separate entries, so this counts lines and not distinct names.
    const auto count = static_cast<std::size_t>(std::distance(h.begin(), h.end()));
    if (count > limits_.headerCount) return refuse(431, "too many request header lines");
    if (h.count(http::field::content_length) > 1 || h.count(http::field::transfer_encoding) > 1)
        return refuse(400, "malformed request");
    // Digits only: Beast takes "2, 2" as 2, a proxy in front might not.
    if (const auto length = h.find(http::field::content_length); length != h.end()) {
        const auto v = length->value();
        // The test for empty is needed because all_of is true for an empty range.
        if (v.empty() || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return refuse(400, "malformed request");
    }
    // Chunked is the only transfer coding read; any other leaves the body's end unknown.
    if (h.count(http::field::transfer_encoding) == 1 && !parser_.chunked())
        return refuse(400, "malformed request");
    if (h.version() != 11 && h.version() != 10) return refuse(400, "malformed request");
    const auto target = h.target();
    // Only a path is accepted as target; the absolute form with scheme and host, and the "*" of
    // OPTIONS, are refused.
    if (target.empty() || target.front() != '/') return refuse(400, "malformed request");
}

// Means something only once the header is complete; the server asks headerDone() first.
bool RequestReader::expectsContinue() const {
    const auto& h = parser_.get();
    const auto it = h.find(http::field::expect);
    return it != h.end() && boost::beast::iequals(it->value(), "100-continue");
}

// Moves the message out of the parser, so it is called once, and only after done() is true.
httplib::Request RequestReader::take() {
    auto message = parser_.release();
    httplib::Request req;
    req.method = std::string(message.method_string());
    req.version = message.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
    req.target = std::string(message.target());
    const auto query = req.target.find('?');
    // Split at the question mark before decoding, so an encoded one stays in the path:
    // "/a%3Fb?x=1" gives the path "/a?b" and the parameter x. The false leaves a plus sign as it
    // is.
    req.path = httplib::detail::decode_url(req.target.substr(0, query), false);
    if (query != std::string::npos)
        httplib::detail::parse_query_text(req.target.substr(query + 1), req.params);
    // Repeated header lines all survive, in order; the server relies on this when it joins the
    // X-Forwarded-For lines.
    for (const auto& field : message)
        req.headers.emplace(std::string(field.name_string()), std::string(field.value()));
    req.body = std::move(message.body());
    return req;
}

httplib::Request RequestReader::head() const {
    // The request line is kept as soon as it has been read.
    httplib::Request req;
    const auto& h = parser_.get();
    // An empty target means the request line was never read, so method and path stay empty.
    if (h.target().empty()) return req;
    req.method = std::string(h.method_string());
    const std::string target(h.target());
    req.path = httplib::detail::decode_url(target.substr(0, target.find('?')), false);
    return req;
}

// Without this, an IPv4 peer seen through an IPv6 socket would match none of the IPv4 networks in
// TrustedProxies.
ip::address plainAddress(const ip::address& a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return ip::make_address_v4(ip::v4_mapped, a.to_v6());
    return a;
}

// The error code doubles as the flag for every kind of bad entry, and -1 bits stand for no "/BITS"
// part, which trusts that single address. An IPv4 entry ending in "/33" fits neither branch and
// ends in the message.
bool TrustedProxies::add(const std::string& cidr, std::string* why) {
    const auto slash = cidr.find('/');
    boost::system::error_code ec;
    const ip::address address = ip::make_address(cidr.substr(0, slash), ec);
    int bits = -1;
    if (!ec && slash != std::string::npos) {
        const std::string digits = cidr.substr(slash + 1);
        // Checked before stoi, which would throw on text without digits; three digits cannot
        // overflow.
        if (digits.empty() || digits.size() > 3 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            ec = make_error_code(boost::system::errc::invalid_argument);
        else
            bits = std::stoi(digits);
    }
    if (!ec && address.is_v4() && bits <= 32) {
        v4_.push_back(ip::network_v4(address.to_v4(), static_cast<unsigned short>(bits < 0 ? 32 : bits)));
        return true;
    }
    if (!ec && address.is_v6() && bits <= 128) {
        v6_.push_back(ip::network_v6(address.to_v6(), static_cast<unsigned short>(bits < 0 ? 128 : bits)));
        return true;
    }
    if (why != nullptr) *why = "--trusted-proxy wants ADDRESS or ADDRESS/BITS, not " + cidr;
    return false;
}

bool TrustedProxies::trusts(const ip::address& peer) const {
    const ip::address a = plainAddress(peer);
    if (a.is_v4()) {
        const ip::network_v4 one(a.to_v4(), 32);
        // is_subnet_of holds only for a strictly larger network, so an entry for a single address
        // needs the equality test.
        return std::any_of(v4_.begin(), v4_.end(),
                           [&](const auto& n) { return one == n || one.is_subnet_of(n); });
    }
    const ip::network_v6 one(a.to_v6(), 128);
    return std::any_of(v6_.begin(), v6_.end(),
                       [&](const auto& n) { return one == n || one.is_subnet_of(n); });
}

// With a trusted peer and "A, B, P" where P is a trusted proxy, the walk passes P, stops at B and
// returns it; A is not read, as B could have written it. An empty list gives the peer, and a list
// of trusted proxies alone gives its leftmost address.
std::string TrustedProxies::clientAddress(const ip::address& peer,
                                          std::string_view forwardedFor) const {
    ip::address client = plainAddress(peer);
    if (!trusts(client)) return client.to_string();
    // From the nearest hop back: each address was written by the hop after it, so only
    // those written by trusted proxies are believed.
    std::string_view rest = forwardedFor;
    while (!rest.empty()) {
        const auto comma = rest.rfind(',');
        std::string_view entry = comma == std::string_view::npos ? rest : rest.substr(comma + 1);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
        while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) entry.remove_prefix(1);
        while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.remove_suffix(1);
        boost::system::error_code ec;
        const ip::address hop = ip::make_address(std::string(entry), ec);
        // Leaves before client is changed, so the last trusted hop is returned. An empty entry
        // between two commas ends the walk here too.
        if (ec) break;
        client = plainAddress(hop);
        if (!trusts(client)) break;
    }
    return client.to_string();
}

}  // namespace askew::server
