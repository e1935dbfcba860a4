#include "services/http_transport.h"

#include <cstdlib>

namespace askew {

std::string platformOnlineServer() {
    const char* server = std::getenv("ASKEW_ONLINE_SERVER");
    return server ? server : "";
}

std::optional<HttpResponse> heldBack(const HttpRequest& request) {
    if (!request.reach || request.probe || !request.reach->unreachable.load()) return std::nullopt;
    HttpResponse r;
    r.error = kHeldBackError;
    return r;
}

void noteReach(const HttpRequest& request, const HttpResponse& response) {
    if (!request.reach) return;
    const bool unanswered = response.status == 0 || (response.status >= 502 && response.status <= 504);
    request.reach->unreachable.store(unanswered);
}

std::string httpStatusName(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "BadRequest";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "NotFound";
        case 413: return "RequestEntityTooLarge";
        case 429: return "TooManyRequests";
        case 500: return "InternalServerError";
        case 502: return "BadGateway";
        case 503: return "ServiceUnavailable";
        case 0: return "NoAnswer";
        default: return std::to_string(status);
    }
}

}  // namespace askew
