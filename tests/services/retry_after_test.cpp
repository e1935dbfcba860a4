// What a busy or rate-limited service asks with Retry-After, through libcurl against a
// stand-in on loopback: no request of the kind it refused goes out before the time it named,
// and a value no service means is not obeyed.

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "platform/services.h"
#include "services/http_transport.h"
#include "tests/support/busy_server.h"

namespace askew {
namespace {

using namespace std::chrono_literals;

// GoogleTest builds a new fixture for each test, so a wait noted in reach_ by one test cannot hold
// the requests of the next; within a test every send shares it.
class RetryAfterTest : public ::testing::Test {
  protected:
    // Makes the asynchronous transport blocking: drains the queue on this thread until the
    // callback has filled the answer. After 5000 rounds it gives up and returns a default
    // HttpResponse.
    HttpResponse send(const std::string& url, bool probe = false) {
        HttpRequest r;
        r.url = url;
        r.reach = reach_;
        r.probe = probe;
        std::optional<HttpResponse> answer;
        curl_.send(std::move(r), [&](const HttpResponse& a) { answer = a; });
        for (int i = 0; i < 5000 && !answer; ++i)
            if (queue_->drain() == 0) std::this_thread::sleep_for(1ms);
        return answer.value_or(HttpResponse{});
    }

    // Declared before curl_, which is built from it: members are initialised in declaration order.
    std::shared_ptr<MainThreadQueue> queue_ = std::make_shared<MainThreadQueue>();
    CurlTransport curl_{queue_};
    std::shared_ptr<ServiceReach> reach_ = std::make_shared<ServiceReach>();
};

TEST_F(RetryAfterTest, A429HoldsItsOwnRouteUntilTheTimeItNamed) {
    test::BusyServer busy(429, "2");
    // Taken before the first request leaves, so the gap checked at the end also includes that
    // request's own travel time.
    const auto first = test::BusyServer::Clock::now();
    EXPECT_EQ(send(busy.address() + "/platform/unlock").status, 429);
    // Neither the query string nor the probe flag gets round the hold: the 429 comes back while
    // the arrival count stays at 1.
    const HttpResponse again = send(busy.address() + "/platform/unlock?x=1", true);
    EXPECT_EQ(again.status, 429) << "answered as the service did";
    EXPECT_EQ(busy.arrivals("/platform/unlock").size(), 1u) << "sent before Retry-After";
    EXPECT_EQ(send(busy.address() + "/platform/report").status, 429);
    EXPECT_EQ(busy.arrivals("/platform/report").size(), 1u) << "another route is not held";

    // From here the server would answer 200, so a further 429 can only come from the hold.
    busy.answer(200, "");
    while (send(busy.address() + "/platform/unlock").status != 200)
        std::this_thread::sleep_for(50ms);
    const auto arrivals = busy.arrivals("/platform/unlock");
    ASSERT_EQ(arrivals.size(), 2u);
    // The 2 s named, less 100 ms of slack.
    EXPECT_GE(arrivals[1].at - first, 1900ms);
}

TEST_F(RetryAfterTest, A503HoldsEveryRouteAndProbesOfTheService) {
    test::BusyServer busy(503, "2");
    EXPECT_EQ(send(busy.address() + "/platform/sign-in").status, 503);
    // Four sends, a probe and a plain one per path, and the server still counts only the sign-in.
    for (const char* path : {"/platform/refresh", "/notify/topics"}) {
        EXPECT_EQ(send(busy.address() + path, true).status, 503) << path;
        EXPECT_EQ(send(busy.address() + path).status, 503) << path;
    }
    EXPECT_EQ(busy.arrivals().size(), 1u);
    EXPECT_GT(reach_->resumesAt(), ServiceReach::Clock::now() + 1s);
}

// Each of these leaves the next request free to go out at once.
TEST_F(RetryAfterTest, AValueNoServiceMeansIsNotObeyed) {
    test::BusyServer busy(429, "");
    for (const char* value : {"", "0", "-3", "2.5", "soon", "3601", "99999999999",
                              "Wed, 21 Oct 2026 07:28:00 GMT"}) {
        busy.answer(429, value);
        // Arrivals pile up over the rounds. The first send fetches the value, the second shows
        // whether it holds: obeyed, the count would grow by 1, not 2.
        const std::size_t before = busy.arrivals().size();
        send(busy.address() + "/platform/unlock");
        send(busy.address() + "/platform/unlock");
        EXPECT_EQ(busy.arrivals().size(), before + 2) << "held by Retry-After: " << value;
    }
}

TEST(RetryAfterValue, PlainSecondsWithinAnHour) {
    EXPECT_EQ(parseRetryAfter("1"), 1);
    EXPECT_EQ(parseRetryAfter(" 120 "), 120);
    EXPECT_EQ(parseRetryAfter("3600"), 3600);
    // A sign, unit or exponent voids the whole value: "5s" is not read as 5.
    for (const char* value : {"", "0", "3601", "+5", "5s", "1e3", "-1"})
        EXPECT_EQ(parseRetryAfter(value), std::nullopt) << value;
}

}  // namespace
}  // namespace askew
