#pragma once
// Requests to the Askew Online platform of askew-services: JSON in and out under /platform/,
// with the signed-in account's access token.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "services/http_transport.h"

namespace askew {

struct AskewOnlineEndpoint {
    std::string server;  // "http://host:port"
    // The current access token; empty when nobody is signed in.
    std::function<std::string()> accessToken;
};

struct AskewOnlineAnswer {
    int status = 0;  // 0: no answer
    nlohmann::json body;
    // "OK", "NotFound", …, or the transport's reason when no answer came; with the
    // service's own message after ": " when it gave one.
    std::string statusText() const;
};

// POST with a JSON body, or GET when `body` is null. `done` runs on the main loop.
void askewOnlineCall(HttpTransport& transport, const AskewOnlineEndpoint& endpoint,
                     const std::string& path, const nlohmann::json& body,
                     std::function<void(AskewOnlineAnswer)> done);

}  // namespace askew
