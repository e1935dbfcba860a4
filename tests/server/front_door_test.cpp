// askew-services' HTTP front door against hostile clients, through real processes on
// loopback: ambiguous requests, oversized headers and bodies, Range, idle and silent
// connections, forged X-Forwarded-For, a port already taken, and the memory all that costs.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "server/http_request.h"
#include "tests/support/service_process.h"

namespace askew::test::front_door {
namespace {

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A plain TCP connection to the service from `source` (any address of 127/8).
class Raw {
  public:
    // The source address is what the service sees as its peer, so one machine can play several
    // clients.
    explicit Raw(int port, const char* source = "127.0.0.1") : fd_(connectFrom(port, source)) {
        // Bounds only: a broken service fails the test instead of hanging it.
        timeval bound{60, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    }
    ~Raw() { ::close(fd_); }
    // A copy would close the same descriptor twice, so collections hold these through unique_ptr.
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    // False once the service has closed or reset the connection.
    bool send(const std::string& bytes) {
        // The kernel may take only part of the bytes, so the loop goes on from where the last call
        // ended.
        for (std::size_t sent = 0; sent < bytes.size();) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
            // SIGPIPE would kill the test process.
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }
    // What has arrived, waiting at most `ms` for the first of it; `closed` once the service
    // has ended the connection.
    std::string poll(int ms = 0) {
        std::string got;
        pollfd p{fd_, POLLIN, 0};
        // Only the first wait lasts `ms`. Once something has arrived the timeout drops to 0, and
        // the loop just drains what is already there.
        while (::poll(&p, 1, got.empty() ? ms : 0) > 0) {
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            // 0 is an orderly close and -1 a reset or another error. Bytes read before either are
            // still returned.
            if (n <= 0) {
                closed = true;
                break;
            }
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }
    // Everything the service sends until it closes the connection (bounded).
    std::string untilClosed() {
        std::string got;
        // 600 waits of 100 ms make about a minute of silence. Running out leaves `closed` false,
        // which is how a caller tells a timeout from a close.
        for (int i = 0; i < 600 && !closed; ++i) got += poll(100);
        return got;
    }

    // Set only by poll(); a failed send() leaves it alone, so the answer that came before the
    // close can still be read.
    bool closed = false;

  private:
    int fd_;
};

std::string roundTrip(int port, const std::string& request, const char* source = "127.0.0.1") {
    Raw raw(port, source);
    // The result is ignored on purpose: the service may refuse and close before it has taken the
    // whole request, and its answer still counts.
    raw.send(request);
    return raw.untilClosed();
}

int statusOf(const std::string& answer) {
    // rfind from position 0 is a prefix test, and 9 is the length of "HTTP/1.1 ". "HTTP/1.1 413
    // ..." gives 413; an empty or foreign answer gives 0.
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class FrontDoorTest : public ::testing::Test {
  protected:
    // Only the data is prepared here. Each test starts its own process, because the flags differ.
    void SetUp() override { provisionGame(dir_.path()); }
    const std::filesystem::path& dir() const { return dir_.path(); }

  private:
    TempDir dir_{"askew-front-door-test"};
};

std::string foldedLine() {
    // The line that begins with a space continues X-Note under the old folding rule, while a
    // stricter parser sees a broken header.
    return "GET /healthz HTTP/1.1\r\nHost: a\r\nX-Note: one\r\n two\r\n\r\n";
}

TEST_F(FrontDoorTest, AmbiguousRequestsAre400AndTheConnectionCloses) {
    ServiceProcess service(dir());
    struct Case {
        const char* name;
        std::string request;
        int status;
    };
    // Both prefixes stop before the blank line, so each case adds its own headers and ends the
    // block itself.
    const std::string health = "GET /healthz HTTP/1.1\r\nHost: a\r\n";
    const std::string post = "POST /identity/credentials HTTP/1.1\r\nHost: a\r\n";
    // The first case is the control and asks for the close itself; the others count on the refusal
    // to close. In "length beside chunked" the chunked body ends after five bytes and the stated
    // length after four, so readers of the two headers disagree on where the next request starts.
    // The garbage case passes its length because it contains NUL bytes.
    const std::vector<Case> cases{
        {"plain, closing", health + "Connection: close\r\n\r\n", 200},
        {"two different lengths", post + "Content-Length: 2\r\nContent-Length: 26\r\n\r\n{}", 400},
        {"the same length twice", post + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}", 400},
        {"a signed length", post + "Content-Length: +2\r\n\r\n{}", 400},
        {"a length list", post + "Content-Length: 2, 2\r\n\r\n{}", 400},
        {"a bare CR in a header", health + "X-Note: a\rb\r\n\r\n", 400},
        {"a bare CR ending a line", "GET /healthz HTTP/1.1\rHost: a\r\n\r\n", 400},
        {"a folded line", foldedLine(), 400},
        // The rest would otherwise run as a second request.
        {"length beside chunked",
         post + "Content-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\nGET /healthz HTTP/1.1\r\nHost: a\r\n\r\n",
         400},
        {"chunked beside length",
         post + "Transfer-Encoding: chunked\r\nContent-Length: 4\r\n\r\n0\r\n\r\n", 400},
        {"another transfer coding", post + "Transfer-Encoding: gzip\r\n\r\n{}", 400},
        {"chunked, not last", post + "Transfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n", 400},
        {"an absolute target", "GET http://a/healthz HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"HTTP/2 text", "GET /healthz HTTP/2.0\r\nHost: a\r\n\r\n", 400},
        {"garbage", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + "\r\n\r\n", 400},
    };
    for (const Case& c : cases) {
        const std::string answer = roundTrip(service.port(), c.request);
        EXPECT_EQ(statusOf(answer), c.status) << c.name << ": " << answer;
        // Exactly one status line: a second would mean that bytes left over from the first request
        // were run as another.
        EXPECT_EQ(count(answer, "HTTP/1.1 "), 1u) << c.name << ": " << answer;
        if (c.status != 200) {
            EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << c.name;
            EXPECT_NE(answer.find("{\"error\":"), std::string::npos) << c.name;
        }
    }
    // The service is still there for everyone else.
    EXPECT_EQ(get(service.port(), "/healthz").status, 200);
}

std::string manyRanges(int n) {
    std::string ranges = "Range: bytes=0-";
    // n counts the ranges, the first being in the prefix: 3 gives "bytes=0-,0-,0-". With 2700 the
    // line is 8,114 bytes with its line end, below the length at which a header line is refused.
    for (int i = 1; i < n; ++i) ranges += ",0-";
    return ranges + "\r\n";
}

// No route serves parts of an answer: a Range header, however long, changes nothing.
TEST_F(FrontDoorTest, RangeHeadersAreIgnored) {
    ServiceProcess service(dir());
    for (const std::string& range : {manyRanges(2700), std::string("Range: bytes=0-0\r\n")}) {
        const std::string answer = roundTrip(
            service.port(), "GET /healthz HTTP/1.1\r\nHost: a\r\nConnection: close\r\n" + range + "\r\n");
        EXPECT_EQ(statusOf(answer), 200) << answer.substr(0, 200);
        // The whole body is the three bytes "ok" and a newline. Honouring bytes=0-0 would have
        // announced a length of 1.
        EXPECT_NE(answer.find("Content-Length: 3\r\n"), std::string::npos);
        // The last five bytes are the end of the header block and the complete body.
        EXPECT_EQ(answer.substr(answer.size() - 5), "\r\nok\n");
        const std::string metrics = roundTrip(
            service.metricsPort(), "GET /metrics HTTP/1.1\r\nHost: a\r\nConnection: close\r\n" + range + "\r\n");
        EXPECT_EQ(statusOf(metrics), 200);
        EXPECT_EQ(metrics.find("multipart/byteranges"), std::string::npos);
        // Serving 2700 overlapping ranges would repeat the page that many times, so the size would
        // give it away.
        EXPECT_LT(metrics.size(), 64u * 1024);
    }
}

// A chunked body is refused as soon as it passes --body-limit, not once it has all arrived.
TEST_F(FrontDoorTest, AChunkedBodyOverTheLimitIsRefusedWhileItStreams) {
    ServiceProcess service(dir(), {"--body-limit", "65536"});
    Raw raw(service.port());
    ASSERT_TRUE(raw.send("POST /platform/sign-in HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n"));
    // Chunk sizes are hexadecimal, so 1000 announces 4096 bytes. Sixteen such chunks reach the
    // limit of 65536, and the next one passes it.
    const std::string chunk = "1000\r\n" + std::string(4096, 'a') + "\r\n";
    // 64 MiB are on offer. The final check allows a quarter of that, 16 MiB, to have been sent.
    constexpr std::size_t kOffered = 64u << 20;
    std::size_t sent = 0;
    std::string answer;
    while (sent < kOffered && answer.empty() && !raw.closed) {
        // A failed send means the service has closed, perhaps with its answer still waiting in the
        // receive buffer, so the loop ends and untilClosed() below collects it.
        if (!raw.send(chunk)) break;
        sent += chunk.size();
        answer = raw.poll();
    }
    answer += raw.untilClosed();
    EXPECT_EQ(statusOf(answer), 413) << answer;
    // What loopback's buffers hold on top of the limit, far below what was offered.
    EXPECT_LT(sent, kOffered / 4);
}

TEST_F(FrontDoorTest, HeaderLinesAndBytesHaveLimits) {
    ServiceProcess service(dir());
    const auto lines = [](int n, std::size_t length) {
        std::string h;
        // The number in each name keeps the headers distinct, so none can be refused or merged as
        // a duplicate.
        for (int i = 0; i < n; ++i) h += "X-" + std::to_string(i) + ": " + std::string(length, 'v') + "\r\n";
        return h;
    };
    struct Case {
        const char* name;
        std::string headers;
        int status;
    };
    // Host and Connection count as lines too, so the first two cases send 92 and 103. The next two
    // bracket the limit for a single line. The last breaks the line count and is also some 209 KB
    // in total.
    for (const Case& c : std::vector<Case>{{"90 short lines", lines(90, 4), 200},
                                           {"101 short lines", lines(101, 1), 431},
                                           {"one of 15,000 bytes", lines(1, 15000), 200},
                                           {"one of 17,000 bytes", lines(1, 17000), 431},
                                           {"many tiny ones", lines(20000, 0), 431}}) {
        const std::string answer = roundTrip(
            service.port(), "GET /healthz HTTP/1.1\r\nHost: a\r\nConnection: close\r\n" + c.headers + "\r\n");
        EXPECT_EQ(statusOf(answer), c.status) << c.name << ": " << answer.substr(0, 200);
    }
}

// Idle and half-sent connections wait without a worker: with two workers and a minute's
// patience for each of them, a normal client is still answered.
TEST_F(FrontDoorTest, IdleConnectionsHoldNoWorker) {
    ServiceProcess service(dir(), {"--threads", "2", "--read-timeout", "60", "--request-timeout", "60"});
    std::vector<std::unique_ptr<Raw>> idle;
    for (int i = 0; i < 100; ++i) idle.push_back(std::make_unique<Raw>(service.port()));
    // These promise 100 bytes of body and send one, so the service is left waiting in the middle
    // of a request.
    for (int i = 0; i < 20; ++i) {
        idle.push_back(std::make_unique<Raw>(service.port()));
        idle.back()->send("POST /notify/publish HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\n{");
    }
    httplib::Client c("127.0.0.1", service.port());
    // Well below the idle connections' minute: the answer must not wait for them.
    c.set_read_timeout(std::chrono::seconds(20));
    const auto res = c.Get("/healthz");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST_F(FrontDoorTest, ASilentConnectionIsClosedAfterTheReadTimeout) {
    ServiceProcess service(dir(), {"--read-timeout", "1"});
    Raw silent(service.port());
    // An empty answer alone could also mean that untilClosed() gave up, so the next check asks
    // whether the connection really ended.
    EXPECT_EQ(silent.untilClosed(), "");
    EXPECT_TRUE(silent.closed);
}

// One address gets 256 open connections unless told otherwise; the next is answered 503.
TEST_F(FrontDoorTest, OneAddressHasAConnectionCapByDefault) {
    // The long read timeout keeps the service from closing idle connections before the cap has
    // been seen to work.
    ServiceProcess service(dir(), {"--read-timeout", "60"});
    std::vector<std::unique_ptr<Raw>> open;
    // One more than the cap, all from one address. The test does not assume which of them is
    // refused.
    for (int i = 0; i < 257; ++i) open.push_back(std::make_unique<Raw>(service.port(), "127.0.0.3"));
    std::vector<std::string> answers(open.size());
    int refused = 0;
    // Up to 300 rounds of 100 ms, about half a minute, ending as soon as any connection has been
    // answered.
    for (int round = 0; round < 300 && refused < 1; ++round) {
        for (std::size_t i = 0; i < open.size(); ++i) answers[i] += open[i]->poll();
        refused = static_cast<int>(std::count_if(answers.begin(), answers.end(),
                                                 [](const std::string& a) { return !a.empty(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // One more sweep after the first refusal, so that a second connection refused by mistake shows
    // up in the comparison.
    for (std::size_t i = 0; i < open.size(); ++i) answers[i] += open[i]->poll();
    std::vector<int> statuses;
    for (const std::string& a : answers)
        if (!a.empty()) statuses.push_back(statusOf(a));
    EXPECT_EQ(statuses, std::vector<int>{503});
    // Another address is not held back by it.
    EXPECT_EQ(statusOf(roundTrip(service.port(), "GET /healthz HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n",
                                "127.0.0.4")),
              200);
}

TEST(TrustedProxies, TheClientIsTheNearestAddressNoTrustedProxyWrote) {
    namespace ip = boost::asio::ip;
    server::TrustedProxies proxies;
    for (const char* cidr : {"127.0.0.1", "10.0.0.0/8", "::1/128"}) ASSERT_TRUE(proxies.add(cidr, nullptr)) << cidr;
    // A prefix too long for its address family, no address, a missing length, trailing text and an
    // empty string must each be rejected.
    for (const char* bad : {"10.0.0.0/33", "nope", "10.0.0.0/", "::1/129", "10.0.0.0/8x", ""})
        EXPECT_FALSE(proxies.add(bad, nullptr)) << bad;
    struct Case {
        const char* peer;
        const char* forwardedFor;
        const char* client;
    };
    for (const Case& c : std::vector<Case>{
             {"203.0.113.5", "198.51.100.7", "203.0.113.5"},  // not a proxy: believed not
             {"127.0.0.1", "", "127.0.0.1"},
             {"127.0.0.1", "198.51.100.7", "198.51.100.7"},
             {"127.0.0.1", "6.6.6.6, 198.51.100.7", "198.51.100.7"},  // what the client wrote
             {"127.0.0.1", "6.6.6.6, 198.51.100.7, 10.1.2.3", "198.51.100.7"},  // two proxies
             {"127.0.0.1", "198.51.100.7,garbage", "127.0.0.1"},
             {"127.0.0.2", "198.51.100.7", "127.0.0.2"},
             {"::ffff:127.0.0.1", "2001:db8::1", "2001:db8::1"},
             {"::1", " 198.51.100.8 ", "198.51.100.8"},
             {"::ffff:203.0.113.5", "", "203.0.113.5"},
         }) {
        EXPECT_EQ(proxies.clientAddress(ip::make_address(c.peer), c.forwardedFor), c.client)
            << c.peer << " / " << c.forwardedFor;
    }
    // With no proxy configured the header is ignored, even from loopback.
    EXPECT_EQ(server::TrustedProxies().clientAddress(ip::make_address("127.0.0.1"), "198.51.100.7"),
              "127.0.0.1");
}

// Behind a trusted proxy each player has their own rate bucket and log address; anyone else
// writing X-Forwarded-For is still counted as themselves.
TEST_F(FrontDoorTest, XForwardedForCountsOnlyFromATrustedProxy) {
    ServiceProcess service(dir(), {"--trusted-proxy", "127.0.0.1/32", "--address-rate-limit", "1",
                                   "--rate-limit", "0"});
    const auto statusFor = [&](const char* source, const std::string& forwardedFor) {
        return statusOf(roundTrip(service.port(),
                                 "GET /healthz HTTP/1.1\r\nHost: a\r\nConnection: close\r\n"
                                 "X-Forwarded-For: " + forwardedFor + "\r\n\r\n",
                                 source));
    };
    // Each 429 adds one. At least four of eight is asked for, since the exact number depends on
    // how fast the requests follow each other.
    int flooded = 0;
    for (int i = 0; i < 8; ++i) flooded += statusFor("127.0.0.1", "198.51.100.1") == 429;
    EXPECT_GE(flooded, 4);
    // Other players behind the same proxy still get through, so the flood was charged to its own
    // address and not to the proxy.
    EXPECT_EQ(statusFor("127.0.0.1", "198.51.100.2"), 200);
    EXPECT_EQ(statusFor("127.0.0.1", "6.6.6.6, 198.51.100.3"), 200);

    // Each request claims a different address, .10 to .17. If the claims were believed, each would
    // have its own bucket and none would be refused.
    int untrusted = 0;
    for (int i = 0; i < 8; ++i)
        untrusted += statusFor("127.0.0.2", "198.51.100." + std::to_string(10 + i)) == 429;
    EXPECT_GE(untrusted, 4);
    ASSERT_EQ(service.stop(), 0);

    const std::string log = readFile(dir() / "service.log");
    EXPECT_NE(log.find(" - 198.51.100.2\n"), std::string::npos);
    EXPECT_NE(log.find(" - 198.51.100.3\n"), std::string::npos);
    EXPECT_NE(log.find(" - 127.0.0.2\n"), std::string::npos);
    EXPECT_EQ(log.find("6.6.6.6"), std::string::npos);
    EXPECT_EQ(log.find("198.51.100.10"), std::string::npos);
}

// Returns only when the command has ended its output, so it suits commands that are expected to
// exit. stderr is merged in because error messages are checked too.
std::string runCapturing(const std::string& command, int* exitCode) {
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    char buffer[512];
    while (p != nullptr && std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    // pclose waits for the command and returns its wait status. A failed popen or a death by
    // signal is reported as exit code -1.
    const int status = p != nullptr ? ::pclose(p) : -1;
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

TEST_F(FrontDoorTest, APortInUseIsRefusedWithTheReason) {
    ServiceProcess first(dir());
    const std::string port = std::to_string(first.port());
    int code = 0;
    // Port 0 lets the system choose a free metrics port, so only the main address can clash.
    const std::string out = runCapturing(std::string(ASKEW_SERVICES_PATH) + " serve --listen 127.0.0.1:" + port +
                                             " --metrics-listen 127.0.0.1:0 --data-dir " + dir().string(),
                                         &code);
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find("cannot listen on 127.0.0.1:" + port + ": Address already in use"), std::string::npos)
        << out;
    // The same for the metrics address.
    const std::string metrics = std::to_string(first.metricsPort());
    // The reverse case: the main port is free and only the metrics address clashes.
    const std::string again = runCapturing(std::string(ASKEW_SERVICES_PATH) +
                                               " serve --listen 127.0.0.1:0 --metrics-listen 127.0.0.1:" +
                                               metrics + " --data-dir " + dir().string(),
                                           &code);
    EXPECT_EQ(code, 1) << again;
    EXPECT_NE(again.find("cannot listen on 127.0.0.1:" + metrics + ": Address already in use"),
              std::string::npos)
        << again;
    EXPECT_EQ(get(first.port(), "/healthz").status, 200);
}

TEST(ServicesCommand, HelpPrintsTheUsageAndSucceeds) {
    for (const char* flag : {"--help", "-h", "help"}) {
        int code = 0;
        const std::string out = runCapturing(std::string(ASKEW_SERVICES_PATH) + " " + flag, &code);
        EXPECT_EQ(code, 0) << flag;
        // rfind from 0 requires the usage text to come first, with nothing printed before it.
        EXPECT_EQ(out.rfind("usage: askew-services serve", 0), 0u) << out;
        EXPECT_NE(out.find("--trusted-proxy"), std::string::npos);
        EXPECT_NE(out.find("--metrics-listen"), std::string::npos);
    }
    int code = 0;
    runCapturing(std::string(ASKEW_SERVICES_PATH) + " --nonsense", &code);
    // A wrong command line exits with 2, unlike the 1 of a service that could not listen.
    EXPECT_EQ(code, 2);
}

// A request refused before any route logs the time it took itself and no identity, and
// adds only that to the metrics.
TEST_F(FrontDoorTest, ARefusedRequestLogsItsOwnTimeAndNoOnesIdentity) {
    // With one worker, the refused requests cannot land on a thread that never saw the sign-in.
    // The small body limit makes 5000 bytes too many.
    ServiceProcess service(dir(), {"--threads", "1", "--body-limit", "1000"});
    const Identity me = newIdentity(service.port());
    // Signed in on the only worker: the identity a stale log line would show.
    ASSERT_EQ(get(service.port(), "/notify/topics", me.token).status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // process age ≫ a request
    double clientSeconds = 0;
    // The first is refused with 413 for its announced length, without any body being sent, and the
    // second for its two different lengths.
    for (const std::string& request :
         {std::string("POST /tables/get-item HTTP/1.1\r\nHost: a\r\nContent-Length: 5000\r\n\r\n"),
          std::string("POST /tables/get-item HTTP/1.1\r\nHost: a\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n")}) {
        const auto start = std::chrono::steady_clock::now();
        const std::string answer = roundTrip(service.port(), request);
        // The client's clock starts before the connection opens and stops after it closes, so it
        // bounds from above the time the service may claim.
        clientSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(statusOf(answer), 400);
    }
    const std::string metrics = roundTrip(service.metricsPort(), "GET /metrics HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    std::smatch sum;
    ASSERT_TRUE(std::regex_search(metrics, sum, std::regex(R"(askew_request_duration_seconds_sum\{route="/tables/get-item"\} ([0-9.e+-]+))")))
        << metrics;
    // A duration counted from the start of the process would include the pause of 1.5 seconds and
    // exceed the client's total.
    EXPECT_LE(std::stod(sum[1]), clientSeconds);
    EXPECT_NE(metrics.find("askew_request_duration_seconds_count{route=\"/tables/get-item\"} 2"), std::string::npos);
    ASSERT_EQ(service.stop(), 0);

    const std::string log = readFile(dir() / "service.log");
    // The groups are the status, the duration in microseconds and the identity, which is "-" when
    // there is none.
    const std::regex line(R"(POST /tables/get-item (4\d\d) \d+B (\d+)us (\S+) 127\.0\.0\.1)");
    int refused = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        ++refused;
        EXPECT_EQ((*it)[3], "-") << it->str();
        EXPECT_LE(std::stod((*it)[2]) / 1e6, clientSeconds) << it->str();
    }
    // Without this count the loop would pass on a log that has no matching line at all.
    EXPECT_EQ(refused, 2) << log;
    EXPECT_NE(log.find("POST /tables/get-item 413 "), std::string::npos);
    EXPECT_NE(log.find(me.id), std::string::npos);  // the signed-in request did log it
}

// Reads the figure after "VmRSS:", in kB; atol skips the padding and stops at the unit. Returns 0
// when the process or the line is gone, which cannot raise a maximum.
long residentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// The attacks of a hostile client all at once, for a few seconds: a thousand idle
// connections, long Range headers, endless chunked bodies and endless header lines. The
// service stays under its bound (it starts near 20 MB) and answers afterwards.
TEST_F(FrontDoorTest, ResidentSizeStaysBoundedUnderTheAttacks) {
    constexpr long kBoundKilobytes = 200 * 1024;
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // The soft limit goes up to the hard one before the service starts, because a child process
    // inherits it. The test alone holds 1004 idle sockets plus those of the 16 attacking threads.
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    ASSERT_GE(files.rlim_cur, 1400u) << "too few file descriptors for the test";

    // Thirty seconds outlast the attack, so idle connections are not cleared away by the read
    // timeout while memory is measured.
    ServiceProcess service(dir(), {"--rate-limit", "0", "--read-timeout", "30"});
    std::vector<std::unique_ptr<Raw>> idle;
    // 500 connections from each of two addresses, which is above the default cap of 256, so
    // refusals are part of the load.
    for (int i = 0; i < 1000; ++i)
        idle.push_back(std::make_unique<Raw>(service.port(), i % 2 ? "127.0.0.10" : "127.0.0.11"));
    for (int i = 0; i < 4; ++i) idle.push_back(std::make_unique<Raw>(service.port(), "127.0.0.12"));

    std::atomic<bool> stop{false};
    // Starts from the size before the attack. Afterwards only the main thread updates it.
    std::atomic<long> largest{residentKilobytes(service.pid())};
    std::vector<std::thread> attackers;
    const std::string range = manyRanges(2700);
    for (int i = 0; i < 8; ++i)
        attackers.emplace_back([&, i] {
            // Odd threads go to the metrics port and even ones to the main port, so both listeners
            // take the long Range header.
            const int port = i % 2 ? service.metricsPort() : service.port();
            const char* path = i % 2 ? "/metrics" : "/healthz";
            while (!stop) roundTrip(port, std::string("GET ") + path + " HTTP/1.1\r\nHost: a\r\nConnection: close\r\n" + range + "\r\n");
        });
    for (int i = 0; i < 4; ++i)
        attackers.emplace_back([&] {
            // 4000 is hexadecimal for the 0x4000 bytes that follow, 16 KiB a chunk. The final
            // empty chunk never comes, so the body does not end by itself.
            const std::string chunk = "4000\r\n" + std::string(0x4000, 'a') + "\r\n";
            while (!stop) {
                Raw raw(service.port(), "127.0.0.13");
                raw.send("POST /platform/sign-in HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n");
                while (!stop && raw.send(chunk)) raw.poll();
            }
        });
    for (int i = 0; i < 4; ++i)
        attackers.emplace_back([&] {
            std::string lines;
            // 1000 lines of six bytes, 6,000 bytes a send. No blank line follows, so the header
            // block never finishes, and the thread reconnects once the service has closed.
            for (int n = 0; n < 1000; ++n) lines += "X: y\r\n";
            while (!stop) {
                Raw raw(service.port(), "127.0.0.14");
                raw.send("GET /healthz HTTP/1.1\r\nHost: a\r\n");
                while (!stop && raw.send(lines)) raw.poll();
            }
        });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (std::chrono::steady_clock::now() < end) {
        // Samples about every 20 ms for four seconds, so that a short peak is likely to be caught.
        largest = std::max(largest.load(), residentKilobytes(service.pid()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The threads use locals of this test by reference, so they must be told to stop and be joined
    // before it returns.
    stop = true;
    for (auto& t : attackers) t.join();
    std::printf("resident size at most %ld kB during the attacks\n", largest.load());
    EXPECT_LT(largest.load(), kBoundKilobytes);
    // Asked while the idle connections are still held, so the service has to answer with them in
    // place.
    EXPECT_EQ(get(service.port(), "/healthz").status, 200);
    idle.clear();
}

}  // namespace
}  // namespace askew::test::front_door
