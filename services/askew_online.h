#pragma once
// Requests to the Askew Online platform of askew-services: JSON in and out under /platform/,
// with the signed-in account's access token.

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <memory>
#include <optional>
#include <string>

#include "services/http_transport.h"

namespace askew {

struct AskewOnlineEndpoint {
    std::string server;  // "http://host:port"
    // The current access token; empty when nobody is signed in.
    std::function<std::string()> accessToken;
    // Whether the service answers, shared by every client of it; none: not followed.
    std::shared_ptr<ServiceReach> reach = nullptr;
};

// How a request meets a service that did not answer a moment ago, and how long it may take.
enum class OnlineCall {
    Ordinary,    // held back (answered at once as unanswered) until the service answers again
    Probe,       // always goes out: a sign-in the player asked for, or a background retry
    QuickProbe,  // always goes out, with a short bound: the sign-in start-up waits for
};

struct AskewOnlineAnswer {
    int status = 0;  // 0: no answer
    nlohmann::json body;  // always an object: whatever else came is read as an empty one
    // A member of the body when it is there with that type; a broken server's other types
    // read as missing.
    std::optional<std::string> text(const char* name) const;
    std::optional<int64_t> number(const char* name) const;
    std::optional<bool> flag(const char* name) const;
    // "OK", "NotFound", …, or the transport's reason when no answer came; with the
    // service's own message after ": " when it gave one.
    std::string statusText() const;
    // Why a request failed, for the player: the service's own message when it gave one,
    // else what the status or the transport says.
    std::string reason() const;
};

// POST with a JSON body, or GET when `body` is null. `done` runs on the main loop.
void askewOnlineCall(HttpTransport& transport, const AskewOnlineEndpoint& endpoint,
                     const std::string& path, const nlohmann::json& body,
                     std::function<void(AskewOnlineAnswer)> done,
                     OnlineCall kind = OnlineCall::Ordinary);

}  // namespace askew
