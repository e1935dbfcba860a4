#include "server/http_server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/status.hpp>

#include <poll.h>

#include <optional>

#include "server/operations.h"

namespace askew::server {
namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

void HttpRoutes::answer(const httplib::Request& req, httplib::Response& res,
                        Clock::time_point started) const {
    try {
        if (!preRouting_ || !preRouting_(req, res)) {
            const auto& table = req.method == "POST" ? post_ : get_;
            const bool known = req.method == "GET" || req.method == "HEAD" || req.method == "POST";
            const auto route = table.find(req.path);
            if (!known || route == table.end()) res.status = 404;
            else route->second(req, res);
        }
    } catch (...) {
        res = httplib::Response();
        if (failure_) failure_(req, res, std::current_exception());
        else res.status = 500;
    }
    finish(req, res, started);
}

void HttpRoutes::refused(const httplib::Request& req, httplib::Response& res,
                         Clock::time_point started) const {
    finish(req, res, started);
}

void HttpRoutes::finish(const httplib::Request& req, httplib::Response& res,
                        Clock::time_point started) const {
    if (res.status == -1) res.status = 200;
    if (res.status >= 400 && res.body.empty() && errorBody_) errorBody_(req, res);
    if (logger_)
        logger_(req, res, std::chrono::duration<double>(Clock::now() - started).count());
}

namespace {

// The route's status, headers and body; length and connection are the server's to say.
std::string serialize(const httplib::Response& res, bool head, bool keepAlive) {
    std::string out;
    out.reserve(200 + (head ? 0 : res.body.size()));
    out += "HTTP/1.1 ";
    out += std::to_string(res.status);
    out += ' ';
    const auto reason = beast::http::obsolete_reason(beast::http::int_to_status(static_cast<unsigned>(res.status)));
    out.append(reason.data(), reason.size());
    out += "\r\n";
    for (const auto& [name, value] : res.headers) {
        if (beast::iequals(name, "Content-Length") || beast::iequals(name, "Connection") ||
            beast::iequals(name, "Transfer-Encoding") ||
            name.find_first_of("\r\n:") != std::string::npos ||
            value.find_first_of("\r\n") != std::string::npos)
            continue;
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    out += "Content-Length: ";
    out += std::to_string(res.body.size());
    out += keepAlive ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n";
    if (!head) out += res.body;
    return out;
}

const std::string& tooManyConnections() {
    static const std::string answer = [] {
        httplib::Response res;
        res.status = 503;
        res.set_header("Retry-After", "1");
        res.set_content(R"({"error":"too many open connections from one address"})", "application/json");
        return serialize(res, false, false);
    }();
    return answer;
}

const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

// What a refused connection may still send before it is closed, so that the client reads
// the answer rather than a reset.
constexpr std::size_t kDrainBytes = 1 << 20;
constexpr Millis kDrainTime{1000};

// How long a worker that answered waits for the same client's next request: a client on a
// near network has sent it by then; from a far one it comes later through the I/O threads.
constexpr std::chrono::nanoseconds kNextRequestWait{2'000'000};

}  // namespace

class Connection;

struct Listener {
    Listener(asio::io_context& io, const HttpRoutes& r) : acceptor(io), retry(io), routes(r) {}
    tcp::acceptor acceptor;
    asio::steady_timer retry;  // after an accept failed (no file descriptors left)
    const HttpRoutes& routes;
};

struct HttpServer::Impl {
    Impl(ServerLimits l, TrustedProxies p, std::size_t t)
        : limits(l), proxies(std::move(p)), waitingLimit(static_cast<int>(std::max<std::size_t>(1, t) / 2)),
          workers(std::max<std::size_t>(1, t)) {}

    bool enter(const std::string& address) {
        if (limits.perAddress == 0) return true;
        std::lock_guard lock(mutex);
        std::size_t& count = open[address];
        if (count >= limits.perAddress) return false;
        ++count;
        return true;
    }
    void leave(const std::string& address) {
        std::lock_guard lock(mutex);
        const auto it = open.find(address);
        if (it != open.end() && --it->second == 0) open.erase(it);
    }
    void accept(Listener& listener);

    const ServerLimits limits;
    const TrustedProxies proxies;
    // Reading and writing take little time: a few threads do it for every connection, and
    // run the routes too while at least half of them are left for the sockets (with more
    // routes inline, a publish waiting on its commit held up the reading of many connections:
    // 30-33k publishes/s at 256 clients against 40-42k so).
    const std::size_t ioThreads = std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 2, 8);
    std::atomic<int> inlineRoutes{0};
    // Requests waiting for a worker; workers waiting for a client's next request, and at
    // most how many may.
    std::atomic<int> queued{0};
    std::atomic<int> waiting{0};
    const int waitingLimit;
    std::mutex mutex;
    std::map<std::string, std::size_t> open;  // connections by peer address
    std::atomic<int> busy{0};                  // requests between first byte and answer sent
    std::atomic<bool> stopping{false};
    std::mutex stopMutex;
    std::condition_variable stopAsked;
    bool stopRequested = false;
    // Destroyed before the above: pending handlers hold connections that leave() on the way.
    asio::io_context io;
    // The routes, which wait on the database, run here.
    asio::thread_pool workers;
    std::vector<std::unique_ptr<Listener>> listeners;
};

// One client connection, its requests one after another, every step on its own strand.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(HttpServer::Impl& server, const HttpRoutes& routes, tcp::socket socket)
        : server_(server), routes_(routes), socket_(std::move(socket)), timer_(socket_.get_executor()) {}
    ~Connection() {
        release();
        if (counted_) server_.leave(peerText_);
    }

    void start() {
        boost::system::error_code ec;
        const auto peer = socket_.remote_endpoint(ec);
        if (ec) return;
        peer_ = plainAddress(peer.address());
        peerPort_ = peer.port();
        peerText_ = peer_.to_string();
        socket_.set_option(tcp::no_delay(true), ec);
        // Writes outside the strand must never block a worker (see dispatch()).
        socket_.non_blocking(true, ec);
        // A trusted proxy carries many players' connections.
        if (!server_.proxies.trusts(peer_)) {
            if (!server_.enter(peerText_)) return send(tooManyConnections(), After::close);
            counted_ = true;
        }
        waitForRequest();
    }

  private:
    enum class After { next, close, read };

    void waitForRequest() {
        reader_.emplace(server_.limits.request);
        if (buffer_.size() > 0) return feed();
        read(server_.limits.idle);
    }

    void arm(Millis timeout) {
        timedOut_ = false;
        timer_.expires_after(timeout);
        timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
            // A wait replaced by a later one is no timeout.
            if (ec || self->timer_.expiry() > Clock::now()) return;
            self->timedOut_ = true;
            boost::system::error_code ignored;
            self->socket_.cancel(ignored);
        });
    }

    void read(Millis timeout) {
        arm(timeout);
        socket_.async_read_some(buffer_.prepare(8192),
                                [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
                                    self->onRead(ec, n);
                                });
    }

    void onRead(boost::system::error_code ec, std::size_t n) {
        timer_.cancel();
        if (ec) {
            if (!reader_->started()) return;  // idle or gone: closed without a word
            if (timedOut_) return refuse(408);
            if (ec == asio::error::eof) {
                reader_->putEnd();
                if (reader_->refusal()) return refuse(reader_->refusal()->status);
            }
            return;
        }
        buffer_.commit(n);
        feed();
    }

    // Puts what the buffer holds into the request under way.
    void take() {
        const bool wasStarted = reader_->started();
        const auto data = buffer_.data();
        buffer_.consume(reader_->put({static_cast<const char*>(data.data()), data.size()}));
        if (!wasStarted && reader_->started()) {
            started_ = Clock::now();
            deadline_ = started_ + server_.limits.whole;
            hold();
        }
    }

    void feed() {
        take();
        proceed();
    }

    void proceed() {
        if (reader_->refusal()) return refuse(reader_->refusal()->status);
        if (reader_->done()) return dispatch();
        if (reader_->headerDone() && reader_->expectsContinue() && !continued_) {
            continued_ = true;
            return send(kContinue, After::read);
        }
        readMore();
    }

    void readMore() {
        const auto left = std::chrono::duration_cast<Millis>(deadline_ - Clock::now());
        if (left <= Millis(0)) return refuse(408);
        read(std::min(left, server_.limits.read));
    }

    // The whole request the reader holds, with the client's address; whether the connection
    // stays open after its answer.
    httplib::Request request(bool& keepAlive) {
        continued_ = false;
        httplib::Request req = reader_->take();
        std::string forwarded;
        if (!server_.proxies.empty()) {
            for (auto [it, end] = req.headers.equal_range("X-Forwarded-For"); it != end; ++it)
                forwarded += (forwarded.empty() ? "" : ",") + it->second;
        }
        req.remote_addr = server_.proxies.clientAddress(peer_, forwarded);
        req.remote_port = peerPort_;
        keepAlive = reader_->keepAlive() && !server_.stopping;
        return req;
    }

    void dispatch() {
        bool keepAlive = false;
        httplib::Request req = request(keepAlive);
        // While half the I/O threads are left for the sockets, the route runs right here:
        // one thread from request to answer. Past that it waits for one of the workers.
        if (server_.inlineRoutes.fetch_add(1) < static_cast<int>(server_.ioThreads / 2)) {
            httplib::Response res;
            routes_.answer(req, res, started_);
            --server_.inlineRoutes;
            return send(serialize(res, req.method == "HEAD", keepAlive), keepAlive ? After::next : After::close);
        }
        --server_.inlineRoutes;
        ++server_.queued;
        asio::post(server_.workers, [self = shared_from_this(), req = std::move(req), keepAlive]() mutable {
            --self->server_.queued;
            self->serveOnWorker(std::move(req), keepAlive);
        });
    }

    // Nothing else uses the connection while its request is on a worker, so the worker sends
    // the answer itself (what the socket takes at once: a small answer whole), and when the
    // client's next request follows at once, as a player's requests back to back do, it reads
    // and answers that too: one thread wakes per request instead of three. Whatever is left
    // (a large answer, a request still arriving, a quiet client) goes back to the connection's
    // strand and its deadlines.
    void serveOnWorker(httplib::Request req, bool keepAlive) {
        for (;;) {
            httplib::Response res;
            routes_.answer(req, res, started_);
            std::string out = serialize(res, req.method == "HEAD", keepAlive);
            std::size_t sent = 0;
            boost::system::error_code ec;
            while (sent < out.size() && !ec)
                sent += socket_.write_some(asio::buffer(out.data() + sent, out.size() - sent), ec);
            if (sent < out.size() || !keepAlive || !nextRequestComes()) {
                return asio::post(socket_.get_executor(), [self = shared_from_this(), out = std::move(out), sent,
                                                           keepAlive] {
                    self->send(out, keepAlive ? After::next : After::close, sent);
                });
            }
            release();
            reader_.emplace(server_.limits.request);
            if (buffer_.size() == 0) {
                const std::size_t n = socket_.read_some(buffer_.prepare(8192), ec);
                if (ec == asio::error::would_block) {
                    return asio::post(socket_.get_executor(), [self = shared_from_this()] { self->waitForRequest(); });
                }
                if (ec) return;  // gone between two requests: closed without a word
                buffer_.commit(n);
            }
            take();
            if (!reader_->done()) {
                return asio::post(socket_.get_executor(), [self = shared_from_this()] {
                    if (self->reader_->started()) self->proceed();
                    else self->read(self->server_.limits.idle);
                });
            }
            req = request(keepAlive);
        }
    }

    // Whether the client's next request arrives within a moment (or is here already); a
    // worker waits for it only while no other request waits for a worker, and half of them
    // at most.
    bool nextRequestComes() {
        if (buffer_.size() > 0) return true;
        if (server_.stopping || server_.queued > 0) return false;
        if (server_.waiting.fetch_add(1) >= server_.waitingLimit) {
            --server_.waiting;
            return false;
        }
        pollfd ready{socket_.native_handle(), POLLIN, 0};
        const timespec moment{0, kNextRequestWait.count()};
        const int n = ::ppoll(&ready, 1, &moment, nullptr);
        --server_.waiting;
        return n > 0;
    }

    // Answers a request the routes never see and closes the connection.
    void refuse(int status) {
        httplib::Request req = reader_->head();
        req.remote_addr = peerText_;
        httplib::Response res;
        res.status = status;
        routes_.refused(req, res, started_);
        send(serialize(res, false, false), After::close);
    }

    // Sends `bytes` from `from` on (what comes before was sent already), then goes on.
    void send(const std::string& bytes, After after, std::size_t from = 0) {
        if (from == bytes.size()) return sent(after);
        out_ = bytes.substr(from);
        arm(server_.limits.read);
        asio::async_write(socket_, asio::buffer(out_),
                          [self = shared_from_this(), after](boost::system::error_code ec, std::size_t) {
                              self->timer_.cancel();
                              if (!ec) self->sent(after);
                          });
    }
    void sent(After after) {
        if (after == After::read) return readMore();
        release();
        if (after == After::next) return waitForRequest();
        drainAndClose();
    }

    // Our side is done; what the client still sends is read and dropped for a moment.
    void drainAndClose() {
        boost::system::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        buffer_.clear();
        drained_ = 0;
        arm(kDrainTime);
        drain();
    }
    void drain() {
        socket_.async_read_some(buffer_.prepare(8192),
                                [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
                                    self->drained_ += n;
                                    if (ec || self->drained_ > kDrainBytes) self->timer_.cancel();
                                    else self->drain();
                                });
    }

    // A request under way keeps a stopping server waiting for its answer.
    void hold() {
        if (!held_) ++server_.busy;
        held_ = true;
    }
    void release() {
        if (held_) --server_.busy;
        held_ = false;
    }

    HttpServer::Impl& server_;
    const HttpRoutes& routes_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    beast::flat_buffer buffer_;
    std::optional<RequestReader> reader_;
    std::string out_;
    Clock::time_point started_ = Clock::now(), deadline_;
    asio::ip::address peer_;
    unsigned short peerPort_ = 0;
    std::string peerText_;
    std::size_t drained_ = 0;
    bool counted_ = false, held_ = false, continued_ = false, timedOut_ = false;
};

void HttpServer::Impl::accept(Listener& listener) {
    listener.acceptor.async_accept(
        asio::make_strand(io), [this, &listener](boost::system::error_code ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted || !listener.acceptor.is_open()) return;
            if (ec) {
                // Out of file descriptors, most likely: try again in a moment, not at once.
                listener.retry.expires_after(Millis(50));
                listener.retry.async_wait([this, &listener](boost::system::error_code) { accept(listener); });
                return;
            }
            const auto strand = socket.get_executor();
            auto connection = std::make_shared<Connection>(*this, listener.routes, std::move(socket));
            asio::dispatch(strand, [connection] { connection->start(); });
            accept(listener);
        });
}

HttpServer::HttpServer(ServerLimits limits, TrustedProxies proxies, std::size_t threads)
    : impl_(std::make_unique<Impl>(limits, std::move(proxies), threads)) {}

HttpServer::~HttpServer() = default;

int HttpServer::listen(const std::string& host, int port, const HttpRoutes& routes) {
    const std::string where = host + ":" + std::to_string(port);
    boost::system::error_code ec;
    tcp::resolver resolver(impl_->io);
    const auto found = resolver.resolve(host, std::to_string(port),
                                        tcp::resolver::numeric_service | tcp::resolver::passive, ec);
    if (ec || found.empty())
        throw std::runtime_error("cannot listen on " + where + ": " + (ec ? ec.message() : "no such address"));
    auto listener = std::make_unique<Listener>(impl_->io, routes);
    tcp::acceptor& a = listener->acceptor;
    const tcp::endpoint endpoint = found.begin()->endpoint();
    // Reusing the address lets a restart bind past connections in TIME_WAIT; a port another
    // process listens on is still refused (no SO_REUSEPORT).
    if (!a.open(endpoint.protocol(), ec) && !a.set_option(tcp::acceptor::reuse_address(true), ec) &&
        !a.bind(endpoint, ec) && !a.listen(asio::socket_base::max_listen_connections, ec)) {
        const int bound = a.local_endpoint().port();
        impl_->listeners.push_back(std::move(listener));
        impl_->accept(*impl_->listeners.back());
        return bound;
    }
    throw std::runtime_error("cannot listen on " + where + ": " + ec.message());
}

void HttpServer::run() {
    Impl& s = *impl_;
    auto work = asio::make_work_guard(s.io);
    std::vector<std::thread> pool;
    for (std::size_t i = 0; i < s.ioThreads; ++i)
        pool.emplace_back([&s] {
            for (;;) {
                try {
                    s.io.run();
                    return;
                } catch (const std::exception& e) {
                    logLine(std::string("connection failed: ") + e.what());
                }
            }
        });
    {
        std::unique_lock lock(s.stopMutex);
        s.stopAsked.wait(lock, [&s] { return s.stopRequested; });
    }
    s.stopping = true;
    asio::post(s.io, [&s] {
        for (auto& l : s.listeners) {
            boost::system::error_code ignored;
            l->acceptor.close(ignored);
            l->retry.cancel();
        }
    });
    // Requests under way are answered; each is bounded by its own deadlines.
    const auto bound = Clock::now() + s.limits.whole + 2 * s.limits.read;
    while (s.busy > 0 && Clock::now() < bound) std::this_thread::sleep_for(Millis(5));
    s.io.stop();
    for (auto& t : pool) t.join();
    s.workers.stop();
    s.workers.join();
}

void HttpServer::stop() {
    std::lock_guard lock(impl_->stopMutex);
    impl_->stopRequested = true;
    impl_->stopAsked.notify_all();
}

}  // namespace askew::server
