#include "services/askew_online.h"

namespace askew {

std::string AskewOnlineAnswer::statusText() const {
    std::string text = status == 0 ? body.value("transport", std::string("no answer"))
                                   : httpStatusName(status);
    if (body.is_object() && body.contains("error") && body["error"].is_string())
        text += ": " + body["error"].get<std::string>();
    return text;
}

void askewOnlineCall(HttpTransport& transport, const AskewOnlineEndpoint& endpoint,
                     const std::string& path, const nlohmann::json& body,
                     std::function<void(AskewOnlineAnswer)> done) {
    HttpRequest request;
    request.method = body.is_null() ? "GET" : "POST";
    request.url = endpoint.server + path;
    request.headers.emplace_back("Content-Type", "application/json");
    if (endpoint.accessToken) {
        if (const std::string token = endpoint.accessToken(); !token.empty())
            request.headers.emplace_back("Authorization", "Bearer " + token);
    }
    if (!body.is_null()) request.body = body.dump();
    request.timeoutSeconds = 20;
    request.readWriteSeconds = 10;
    transport.send(std::move(request), [done = std::move(done)](const HttpResponse& r) {
        AskewOnlineAnswer a;
        a.status = r.status;
        a.body = nlohmann::json::parse(r.body, nullptr, false);
        if (r.status == 0) a.body = nlohmann::json{{"transport", r.error}};
        if (a.body.is_discarded()) a.body = nlohmann::json::object();
        done(std::move(a));
    });
}

}  // namespace askew
