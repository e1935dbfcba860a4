#pragma once
// Reading one HTTP/1.1 request off the wire, strictly and within bounds: Beast's parser with
// a cap on the header's bytes and on the body (chunked or not, refused as soon as it passes
// the cap), a cap on the number of header lines, and the ambiguities that let a request be
// read two ways (two Content-Lengths, a Content-Length beside chunked, a bare CR, a folded line)
// refused.
// The server feeds it the bytes of a connection; the fuzz target feeds it anything.

#include <httplib.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/network_v4.hpp>
#include <boost/asio/ip/network_v6.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace askew::server {

struct RequestLimits {
    std::size_t headerBytes = 16 * 1024;  // request line and header lines together
    std::size_t headerCount = 100;
    std::size_t bodyBytes = 64 * 1024;
};

// A request answered before any route sees it; the connection is closed after the answer.
struct Refusal {
    int status = 400;
    std::string message;
};

class RequestReader {
  public:
    explicit RequestReader(const RequestLimits& limits);

    // Reads from `bytes` and says how many it used; the rest (an incomplete header line, the
    // next pipelined request) is offered again with what follows.
    std::size_t put(std::string_view bytes);
    // The peer closed its side: a request cut short is refused.
    void putEnd();

    bool headerDone() const { return parser_.is_header_done(); }
    bool done() const { return !refusal_ && parser_.is_done(); }
    bool started() const { return started_; }
    const std::optional<Refusal>& refusal() const { return refusal_; }
    // "Expect: 100-continue": the client waits for a go-ahead before sending the body.
    bool expectsContinue() const;
    bool keepAlive() const { return parser_.keep_alive(); }
    // The finished request, as the routes read it (remote_addr is the caller's to set).
    httplib::Request take();
    // What is known of a refused request (method and path once its first line was read),
    // for its log line.
    httplib::Request head() const;

  private:
    void refuse(int status, std::string message);
    void checkHeader(std::string_view raw);

    RequestLimits limits_;
    boost::beast::http::request_parser<boost::beast::http::string_body> parser_;
    std::optional<Refusal> refusal_;
    std::string header_;  // the bytes of the header read so far (the parser takes lines whole)
    bool started_ = false;
    bool checked_ = false;
};

// The proxies whose X-Forwarded-For is believed (--trusted-proxy); without any, the client
// is always the connection's peer.
class TrustedProxies {
  public:
    // Each entry "ADDRESS" or "ADDRESS/BITS", IPv4 or IPv6; false and `why` when one is not.
    bool add(const std::string& cidr, std::string* why);
    bool empty() const { return v4_.empty() && v6_.empty(); }
    bool trusts(const boost::asio::ip::address& peer) const;
    // The client's address: the peer's, or when the peer is trusted the nearest address in
    // `forwardedFor` (the X-Forwarded-For lines joined by commas) that is not a trusted
    // proxy's. Anything unreadable there stops the walk at the last trusted hop.
    std::string clientAddress(const boost::asio::ip::address& peer,
                              std::string_view forwardedFor) const;

  private:
    std::vector<boost::asio::ip::network_v4> v4_;
    std::vector<boost::asio::ip::network_v6> v6_;
};

// An address as logged and as rate buckets are keyed: IPv4-mapped IPv6 shown as IPv4.
boost::asio::ip::address plainAddress(const boost::asio::ip::address& a);

}  // namespace askew::server
