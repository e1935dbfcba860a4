/*
 * Turns a call to the platform into an HTTP request and its response into an AskewOnlineAnswer.
 * askewOnlineCall builds the request, and its handler reduces whatever comes back to a status and
 * a JSON object. The typed readers rely on that object and give nullopt for a missing or mistyped
 * member, and statusText and reason build their messages on them.
 */
#include "services/askew_online.h"

namespace askew {

std::optional<std::string> AskewOnlineAnswer::text(const char* name) const {
    const auto it = body.find(name);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<int64_t> AskewOnlineAnswer::number(const char* name) const {
    const auto it = body.find(name);
    // Signed and unsigned integers both pass, but a float such as 3.0 reads as missing.
    if (it == body.end() || !it->is_number_integer()) return std::nullopt;
    // A number past int64's range parses as unsigned; as a time or version it is nonsense.
    if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX)) return std::nullopt;
    return it->get<int64_t>();
}

std::optional<bool> AskewOnlineAnswer::flag(const char* name) const {
    const auto it = body.find(name);
    if (it == body.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

std::string AskewOnlineAnswer::statusText() const {
    // Status 0 has no HTTP name, so the text comes from the "transport" member that
    // askewOnlineCall puts in the body. A 404 with the error "no save" gives "NotFound: no save".
    std::string out = status == 0 ? text("transport").value_or("no answer") : httpStatusName(status);
    if (const auto error = text("error"); error && !error->empty()) out += ": " + *error;
    return out;
}

std::string AskewOnlineAnswer::reason() const {
    if (status == 0) return "the server cannot be reached (" + statusText() + ")";
    // Tested before the gateway statuses, so a 503 that carries its own message shows that
    // message.
    if (const auto error = text("error"); error && !error->empty()) return *error;
    // What a proxy in front of the service (the page's own server, say) answers when the
    // service behind it is down.
    if (status == 502 || status == 503 || status == 504)
        return "the server cannot be reached (" + statusText() + ")";
    return "the server answered " + statusText();
}

void askewOnlineCall(HttpTransport& transport, const AskewOnlineEndpoint& endpoint,
                     const std::string& path, const nlohmann::json& body,
                     std::function<void(AskewOnlineAnswer)> done, OnlineCall kind) {
    HttpRequest request;
    request.method = body.is_null() ? "GET" : "POST";
    request.url = endpoint.server + path;
    request.headers.emplace_back("Content-Type", "application/json");
    if (endpoint.accessToken) {
        // Asked for on each call, so a renewed token is used from the next request on; an empty
        // one sends no header.
        if (const std::string token = endpoint.accessToken(); !token.empty())
            request.headers.emplace_back("Authorization", "Bearer " + token);
    }
    if (!body.is_null()) request.body = body.dump();
    request.reach = endpoint.reach;
    request.probe = kind != OnlineCall::Ordinary;
    // A stall costs this once; the requests behind it are then held back.
    request.timeoutSeconds = kind == OnlineCall::QuickProbe ? 2 : 20;
    request.readWriteSeconds = kind == OnlineCall::QuickProbe ? 2 : 5;
    transport.send(std::move(request), [done = std::move(done)](const HttpResponse& r) {
        AskewOnlineAnswer a;
        a.status = r.status;
        // With exceptions off, bad JSON gives a discarded value, which is no object and so becomes
        // an empty one below.
        a.body = nlohmann::json::parse(r.body, nullptr, false);
        if (r.status == 0) a.body = nlohmann::json{{"transport", r.error}};
        if (!a.body.is_object()) a.body = nlohmann::json::object();
        done(std::move(a));
    });
}

}  // namespace askew
