/*
 * Finds the publish topic of the online service, publishes scores to it and reads ranked lists,
 * all over HTTP requests that first fetch credentials. Publishing is refused until a topic lookup
 * has succeeded; reading does not depend on it. A read fetches the game's row, picks the family's
 * settings from it, then queries page by page until the wanted positions are filled or the rows
 * end. One read runs at a time: its callback member marks it as running, and a newer request waits
 * in a list while asking it to stop. Counters for lookups and reads let late answers be recognised
 * and dropped.
 */
#include "services/leaderboards_manager.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <type_traits>

#include "persistence/settings_store.h"
#include "platform/log.h"

namespace askew {
namespace {

using nlohmann::json;

// These two belong together: an identity is sent only when both its id and its secret are present.
constexpr const char* kIdentityIdKey = "onlineIdentityId";
constexpr const char* kIdentitySecretKey = "onlineIdentitySecret";

std::string textOf(const json& row, const char* name) {
    // On a value that is not an object, find answers end(), so a stray row or topic of another
    // type reads as empty text instead of throwing.
    const auto it = row.find(name);
    return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int32_t scoreOf(const json& row) {
    const auto it = row.find("score");
    if (it == row.end() || !it->is_number()) return 0;
    // A score no list can hold counts as none, as a score that is not a number does.
    const double score = it->get<double>();
    // Tested before the cast, because converting a double outside the range of int32_t is
    // undefined. The negated form also turns away NaN, for which both comparisons are false.
    if (!(score >= std::numeric_limits<int32_t>::min() && score <= std::numeric_limits<int32_t>::max()))
        return 0;
    // The cast drops a fraction: 12.7 counts as 12.
    return static_cast<int32_t>(score);
}

// Removes every occurrence of `what` from `text`.
std::string without(std::string text, const std::string& what) {
    // `what` must not be empty: an empty text is found at every position and the loop would never
    // end.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
    return text;
}

// Keeps empty pieces and returns at least one: "a::b" cut at ':' gives "a", "" and "b", and an
// empty text gives one empty piece.
std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find(at, start);
        // For the last piece `end` is npos, and substr cuts the oversized length down to what is
        // left.
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

template <class T>
void member(const json& j, const char* name, T& out) {
    // An absent or null member leaves the default in `out`; a value of the wrong type, such as
    // text for a number, makes the get below throw.
    const auto it = j.find(name);
    if (it == j.end() || it->is_null()) return;
    if constexpr (std::is_arithmetic_v<T>) {
        // A number the member cannot hold is as wrong as one of the wrong type.
        if (it->is_number()) {
            const double value = it->get<double>();
            // Without this test the conversion would narrow silently. For an int32_t member,
            // 3000000000 is refused here instead of turning into some other number.
            if (!(value >= static_cast<double>(std::numeric_limits<T>::lowest()) &&
                  value <= static_cast<double>(std::numeric_limits<T>::max())))
                throw LeaderboardsManagerException(std::string(name) + " is out of range");
        }
    }
    out = it->get<T>();
}

}  // namespace

// Later sources win: the built-in server gives way to the platform's when that is not empty, and a
// stored setting overrides both. The other values have only their default and the store.
LeaderboardSettings LeaderboardSettings::fromStore(const SettingsStore& store) {
    LeaderboardSettings s;
    if (std::string server = platformOnlineServer(); !server.empty()) s.server = server;
    s.server = store.getString("onlineServer", s.server);
    s.IdentityPoolId = store.getString("onlineIdentityPoolId", s.IdentityPoolId);
    s.ClientId = store.getString("onlineClientId", s.ClientId);
    s.GameId = store.getString("onlineGameId", s.GameId);
    return s;
}

// Found by the JSON library when startReadLeaderboards converts the families array. It throws on a
// malformed family, and one such family fails the whole conversion.
void from_json(const json& j, LeaderboardConfig& c) {
    if (!j.is_object()) throw std::invalid_argument("a family is not an object");
    // Unlike the members below, a game_id that is not text is passed over rather than refused.
    if (j.contains("game_id") && j["game_id"].is_string()) c.game_id = j["game_id"].get<std::string>();
    member(j, "leaderboard_id", c.leaderboard_id);
    member(j, "family_id", c.family_id);
    member(j, "family_name", c.family_name);
    member(j, "start_date", c.start_date);
    member(j, "end_date", c.end_date);
    member(j, "min_score", c.min_score);
    member(j, "max_score", c.max_score);
    member(j, "score_descending", c.score_descending);
    member(j, "scores_max", c.scores_max);
    member(j, "store_if_better", c.store_if_better);
    member(j, "store_multiple_per_user", c.store_multiple_per_user);
    member(j, "store_one_score_only", c.store_one_score_only);
    member(j, "CurrentIndex", c.CurrentIndex);
}

LeaderboardsManager::LeaderboardsManager(LeaderboardSettings settings,
                                         HttpTransport& notifications, HttpTransport& tables,
                                         SettingsStore* identityStore)
    : settings_(std::move(settings)),
      notifications_(notifications),
      tables_(tables),
      identityStore_(identityStore) {
    // Without a store the identity lives only as long as this object, and the next one has to ask
    // the service for a new identity.
    if (identityStore_ != nullptr) {
        identityId_ = identityStore_->getString(kIdentityIdKey, "");
        identitySecret_ = identityStore_->getString(kIdentitySecretKey, "");
    }
}

void LeaderboardsManager::log(const std::string& line) {
    askew::log(line);
    // Keeps the bare line; only the text for StatusField gets the prefix.
    _lastMessage = line;
    if (StatusField) StatusField("DEBUG: " + line);
}

// ---- start and topic lookup ----

void LeaderboardsManager::Start() {
    // Both ids go into every read's table name or key and into each published message, so a
    // missing one stops the start before a request is sent.
    if (settings_.ClientId.empty())
        throw LeaderboardsManagerException(
            "Client ID has not been specified for the Leaderboards Manager.");
    if (settings_.GameId.empty())
        throw LeaderboardsManagerException(
            "Game ID has not been specified for the Leaderboards Manager.");
    delayedleaderboardRequests.clear();
    log("Finding topics...");
    listTopics();
}

// Looks the topic up anew even when it was known, so SubmitScore throws from here until the lookup
// has found it again.
void LeaderboardsManager::onReturnFromBackground() {
    listTopics();
}

void LeaderboardsManager::retryWhenDue() {
    // Acts only when the topic is missing, no first page is on its way, the last lookup went
    // unanswered and the schedule is due. A service that answered without naming the topic is not
    // asked again from here.
    if (_topicArnsLoaded || lookingUp_ || !lookupUnanswered_ ||
        !retries_.due(RetrySchedule::Clock::now()))
        return;
    log("Looking for the leaderboard service again...");
    listTopics();
}

void LeaderboardsManager::listTopics() {
    log("Starting ListTopics process...");
    _topicArnsLoaded = false;
    // Forgets the old topic at once, so nothing is published to it while the new lookup runs.
    _lbSaveTopicArn.clear();
    _lbSaveListToken.clear();
    topicPages_ = 0;
    // Each lookup has its own number. If another starts before this one is answered, the numbers
    // differ and the older answer is dropped, leaving lookingUp_ to the newer one.
    const uint64_t lookup = ++lookup_;
    lookingUp_ = true;
    HttpRequest r;
    r.url = settings_.server + "/notify/topics";
    r.probe = true;  // the way back after the service did not answer
    call(notifications_, r, [this, lookup](const HttpResponse& res) {
        if (lookup != lookup_) return;
        lookingUp_ = false;
        onTopics(res);
    });
}

void LeaderboardsManager::onTopics(const HttpResponse& res) {
    if (res.status == 0 || res.status == 503) {
        // Offline (or busy) is an ordinary state: tried again in the background, less and
        // less often, and never before the service said it could answer again.
        log("ListTopics failed: " + (res.status == 0 ? res.error : httpStatusName(res.status)));
        const auto now = RetrySchedule::Clock::now();
        // The flag still tells how the previous answer went: a first miss starts the schedule, a
        // further one in a row counts as a failure. That is why it is set only after this test.
        if (!lookupUnanswered_) {
            retries_.start(now);
        } else {
            retries_.failed(now);
        }
        retries_.notBefore(reach_->resumesAt());
        lookupUnanswered_ = true;
        return;
    }
    lookupUnanswered_ = false;
    retries_.succeeded();
    // Other statuses are only logged. The body is still examined, and one without topics ends
    // below as an unsuccessful lookup.
    if (res.status != 200) {
        log("ListTopics answered with status " + std::to_string(res.status));
        log("Status name: " + httpStatusName(res.status));
    }
    log("Received list of topics to process...");
    // Parsing without exceptions turns a broken body into a discarded value, which is no object
    // and so holds no topics and no next page.
    const json answer = json::parse(res.body, nullptr, false);
    if (answer.is_object() && answer.contains("Topics") && answer["Topics"].is_array()) {
        for (const json& t : answer["Topics"]) {
            const std::string arn = textOf(t, "TopicArn");
            log("Searching for Topic ARNS: " + arn);
            // The topic is recognised by a part of its name; if several on a page match, the last
            // one is kept.
            if (!arn.empty() && arn.find(_LEADERBOARD_SAVE_TOPIC) != std::string::npos)
                _lbSaveTopicArn = arn;
        }
    }
    const std::string next = answer.is_object() ? textOf(answer, "NextToken") : "";
    // A broken service could hand out pages for ever; a real one has a few topics.
    if (_lbSaveTopicArn.empty() && !next.empty() && ++topicPages_ < kMaxTopicPages) {
        _lbSaveListToken = next;
        // Further pages belong to the same lookup and keep its number. lookingUp_ is already false
        // here, but lookupUnanswered_ is too, which keeps retryWhenDue from starting another
        // lookup between pages.
        const uint64_t lookup = lookup_;
        HttpRequest r;
        r.url = settings_.server + "/notify/topics?NextToken=" + next;
        call(notifications_, r, [this, lookup](const HttpResponse& again) {
            if (lookup == lookup_) onTopics(again);
        });
        return;
    }
    _lbSaveListToken.clear();
    if (_lbSaveTopicArn.empty()) {
        log("Unable to find leaderboard system endpoints.");
        return;
    }
    log("Found topic ARN: " + _lbSaveTopicArn);
    // Set before onOnline runs, so a handler can submit waiting scores straight away.
    _topicArnsLoaded = true;
    log("Leaderboards initialization complete.");
    if (onOnline) onOnline();
}

// ---- credentials ----

void LeaderboardsManager::credentials(HttpTransport& via, TokenCallback done, bool fresh,
                                      bool asAccount, bool probe) {
    if (!credentialsCreated_) {
        credentialsCreated_ = true;
        log("Credentials/get called for identity pool ID: " + settings_.IdentityPoolId);
    }
    // The body takes one of three forms: the pool alone asks for a new identity, a platform token
    // asks for the account's, and a stored id with its secret asks for this device's known one.
    json body{{"IdentityPoolId", settings_.IdentityPoolId}};
    const std::string account = asAccount && accountToken_ ? accountToken_() : std::string();
    // Without an account token the account's id must not linger from an earlier sign-in.
    if (account.empty()) accountId_.clear();
    // The account goes before the device's identity, and `fresh` rules the stored pair out even
    // when it is complete.
    const bool known = account.empty() && !fresh && !identityId_.empty() && !identitySecret_.empty();
    if (!account.empty()) {
        body["PlatformToken"] = account;
    } else if (known) {
        body["IdentityId"] = identityId_;
        body["IdentitySecret"] = identitySecret_;
    }
    HttpRequest r;
    r.method = "POST";
    r.reach = reach_;
    r.probe = probe;
    r.url = settings_.server + "/identity/credentials";
    r.headers = {{"Content-Type", "application/json"}};
    r.body = body.dump();
    // `known` and `account` are captured as they were when the request was built, since the stored
    // identity or the sign-in may have changed by the time the answer arrives.
    via.send(std::move(r), [this, &via, done = std::move(done), known, account](const HttpResponse& res) {
        if (res.status == 401 && !account.empty()) {
            // The sign-in ended meanwhile: this device's own identity serves.
            log("Account token refused; using this device's identity.");
            credentials(via, done, false, false);
            return;
        }
        if (res.status == 401 && known) {
            // The service no longer knows this identity (its data was reset): take a new one.
            log("Stored identity refused; asking for a new one.");
            // With `fresh` set, `known` comes out false, so the refused pair is not sent a second
            // time.
            credentials(via, done, true);
            return;
        }
        const json answer = json::parse(res.body, nullptr, false);
        // A token counts only with status 200; a 200 without one is reported as refused as well.
        const std::string token = res.status == 200 && answer.is_object() ? textOf(answer, "Token") : "";
        if (token.empty()) {
            done("", res.status == 0 ? res.error : "credentials refused: " + httpStatusName(res.status));
            return;
        }
        const std::string id = textOf(answer, "IdentityId");
        const std::string secret = textOf(answer, "IdentitySecret");
        // The account's id is kept apart and not stored. The device's own pair stays untouched,
        // ready for when the account's token no longer serves.
        if (!account.empty()) {
            accountId_ = id;
        } else if (!secret.empty() && !id.empty()) {
            // Replaced only by a complete pair: an answer without a secret leaves the stored
            // identity as it is. It is saved before `done` runs, so a request started there
            // already uses it.
            identityId_ = id;
            identitySecret_ = secret;
            if (identityStore_ != nullptr) {
                identityStore_->setString(kIdentityIdKey, id);
                identityStore_->setString(kIdentitySecretKey, secret);
                identityStore_->save();
            }
        }
        log("Credentials received.");
        done(token, "");
    });
}

// Fresh credentials, then the request with them.
void LeaderboardsManager::call(HttpTransport& via, HttpRequest request, HttpCallback done) {
    request.reach = reach_;
    // Copied out first: the request is moved into the lambda in the same argument list, and the
    // order in which arguments are evaluated is not fixed.
    const bool probe = request.probe;
    credentials(
        via,
        [&via, request = std::move(request), done = std::move(done)](const std::string& token,
                                                                     const std::string& error) mutable {
            // Without a token the request is not sent at all; `done` still hears, with the reason
            // in the response's error.
            if (token.empty()) {
                HttpResponse none;
                none.error = error;
                done(none);
                return;
            }
            request.headers.emplace_back("Authorization", "Bearer " + token);
            // Both are moved out, which is why the lambda is mutable and good for one run only.
            via.send(std::move(request), std::move(done));
        },
        false, true, probe);
}

// ---- publishing ----

void LeaderboardsManager::SubmitScore(const std::string& leaderboard,
                                      const std::string& leaderboard_family,
                                      const std::string& userId, const std::string& userName,
                                      const std::string& provider, int32_t score,
                                      const std::string& journal) {
    // A missing argument throws at once, before anything is sent. Failures after that reach only
    // the log, because the call has returned by then.
    const auto need = [](const std::string& value, const char* what) {
        if (value.empty())
            throw LeaderboardsManagerException(std::string(what) +
                                               " was not passed to LeaderboardsManager::SubmitScore.");
    };
    need(leaderboard, "Leaderboard ID");
    need(leaderboard_family, "Leaderboard Family");
    need(userId, "User ID");
    need(userName, "User Name");
    need(provider, "User Type");
    // A score is not queued while the topic is unknown; the caller has to keep it and submit again
    // later.
    if (!_topicArnsLoaded)
        throw LeaderboardsManagerException("Topic ARNs not loaded in the LeaderboardsManager.");
    log("Preparing to publish...");
    // The record holds the score before the provider, the other way round from this method's
    // parameters.
    publish(LeaderboardRecord{userId, userName, score, provider}, leaderboard, leaderboard_family,
            journal);
}

// Builds JSON text inside JSON text: the record becomes the string value of "default". The method
// confirm takes this exact shape apart again, so a change to the names or the layout must be made
// in both.
std::string LeaderboardsManager::buildMessage(const LeaderboardRecord& record,
                                              const std::string& leaderboard_id,
                                              const std::string& family,
                                              const std::string& journal) const {
    // Members in this order, no whitespace; the texts as JSON strings.
    const auto text = [](const std::string& s) { return json(s).dump(); };
    const std::string record_json =
        "{\"client_id\":" + text(settings_.ClientId) + ",\"game_id\":" + text(settings_.GameId) +
        ",\"leaderboard_id\":" + text(leaderboard_id) + ",\"leaderboard_family\":" + text(family) +
        ",\"user_id\":" + text(record.UserId) + ",\"user_name\":" + text(record.UserName) +
        ",\"user_type\":" + text(record.Provider) + ",\"score\":" + std::to_string(record.Score) +
        (journal.empty() ? "" : ",\"journal\":" + text(journal)) + "}";
    // Quotes inside the record are escaped so that they do not end the outer string: {"score":120}
    // becomes { "default": "{\"score\":120}" }.
    std::string escaped;
    for (const char c : record_json) {
        if (c == '"') escaped += '\\';
        escaped += c;
    }
    return "{ \"default\": \"" + escaped + "\" }";
}

void LeaderboardsManager::publish(const LeaderboardRecord& record,
                                  const std::string& leaderboard_id, const std::string& family,
                                  const std::string& journal) {
    const std::string message = buildMessage(record, leaderboard_id, family, journal);
    log("Publish Message = " + message);
    log("Before Publish Call...");
    HttpRequest r;
    r.method = "POST";
    r.url = settings_.server + "/notify/publish";
    r.headers = {{"Content-Type", "application/json"}};
    // The message goes in as a string, so this dump escapes it once more; the service gets
    // buildMessage's text back after parsing the body.
    r.body = json{{"TopicArn", _lbSaveTopicArn}, {"Message", message}, {"MessageStructure", "json"}}
                 .dump();
    r.timeoutSeconds = 30;
    r.readWriteSeconds = 10;
    // The message travels with the callback because confirm reads the accepted score from it, not
    // from the service's answer.
    call(notifications_, std::move(r), [this, message](const HttpResponse& res) {
        if (res.status == 0) {
            log("Publish failed: " + res.error);
            return;
        }
        const json answer = json::parse(res.body, nullptr, false);
        const std::string id = answer.is_object() ? textOf(answer, "MessageId") : "";
        if (res.status != 200) {
            log("Publish failed: " + httpStatusName(res.status) + " - " + id + " - " +
                (answer.is_object() ? textOf(answer, "SequenceNumber") : ""));
            return;
        }
        log("Publisher call completed: " + httpStatusName(res.status) + " - " + id);
        // A score that does not parse, or a listener that throws, ends in the log instead of
        // passing into the transport that runs this callback.
        try {
            confirm(message);
        } catch (const std::exception& e) {
            log(std::string("Confirmation failed: ") + e.what());
        }
        log("Publish Call Initiated.");
    });
}

// Recovers the published values by stripping the message down to plain pairs. { "default":
// "{\"user_id\":\"u7\",\"score\":120}" } turns into user_id:u7,score:120, which is then cut at the
// commas and colons.
void LeaderboardsManager::confirm(const std::string& message) {
    std::string rest = message;
    // The order matters: "default:" only appears as one piece once the quotes around the name are
    // gone.
    for (const char* strip : {"\\", "\"", "}", "{", " ", "default:"}) rest = without(rest, strip);
    ScoreValidationObject v;
    for (const std::string& piece : split(rest, ',')) {
        const std::vector<std::string> parts = split(piece, ':');
        // A piece without a colon has no value to read and is skipped; names not listed below are
        // ignored.
        if (parts.size() < 2) continue;
        const std::string& name = parts[0];
        const std::string& value = parts[1];
        if (name == "leaderboard_id") v.leaderboard_id = value;
        else if (name == "leaderboard_family") v.leaderboard_family = value;
        else if (name == "user_id") v.user_id = value;
        else if (name == "score") v.score = std::stoi(value);
    }
    if (localHighscoreManager != nullptr) {
        log("alerting successful posting");
        localHighscoreManager->scoreSuccessfullySubmitted(v);
    } else {
        log("no local highscorelist to alert successful posting to");
    }
}

// ---- reading ----

void LeaderboardsManager::GetLeaderboard(const std::string& leaderboard_id,
                                         const std::string& leaderboard_family,
                                         int32_t starting_index, int32_t records_to_return,
                                         const std::string& provider,
                                         const std::optional<std::vector<std::string>>& friends,
                                         GetLeaderboardCallback callback) {
    // Refusals come through the callback, before this call returns, and not as an exception as in
    // SubmitScore.
    const auto refuse = [&](const std::string& message) {
        if (callback) callback(LeaderboardResults{false, message, {}});
    };
    if (leaderboard_id.empty())
        return refuse("Leaderboard ID was not passed to LeaderboardsManager::GetLeaderboard.");
    if (leaderboard_family.empty())
        return refuse("Leaderboard Family was not passed to LeaderboardsManager::GetLeaderboard.");
    DelayedLeaderboardRequestInfo request{leaderboard_id,    leaderboard_family, starting_index,
                                          records_to_return, provider,           friends,
                                          std::move(callback)};
    // A set callback means a read is running. The new request waits, and the flag asks the running
    // read to stop at its next check; resetRead then starts the one that waited.
    if (_lbGetLeaderboardCallback) {
        delayedleaderboardRequests.push_back(std::move(request));
        _lbGetLeaderboardCancelRequest = true;
        return;
    }
    if (_lbGetLeaderboardCancelRequest) {
        delayedleaderboardRequests.push_back(std::move(request));
        return;
    }
    startRead(request);
}

void LeaderboardsManager::startRead(const DelayedLeaderboardRequestInfo& in) {
    DelayedLeaderboardRequestInfo request = in;
    // Fills in what the caller left open: a start of 0 becomes position 1, a count of 0 becomes 20
    // records, and an empty provider becomes "ALL".
    if (request.starting_index <= 0) request.starting_index = 1;
    if (request.records_to_return <= 0) request.records_to_return = 20;
    if (request.provider.empty()) request.provider = "ALL";
    _lbGetLeaderboardCancelRequest = false;
    // A read always answers: without a callback of its own it answers nobody.
    _lbGetLeaderboardCallback = request.callback ? request.callback : [](const LeaderboardResults&) {};
    // The number ties the coming answers to this read; resetRead raises it too, so an answer that
    // arrives after the end finds a different number.
    const uint64_t read = ++read_;
    HttpRequest r;
    r.method = "POST";
    r.url = settings_.server + "/tables/get-item";
    r.headers = {{"Content-Type", "application/json"}};
    // The game's row holds the settings of its leaderboard families, which have to be known before
    // the scores can be queried in the right direction.
    r.body = json{{"TableName", _LEADERBOARD_DYNDB_PREFIX + settings_.ClientId + "_games"},
                  {"Key", {{"game_id", settings_.GameId}}}}
                 .dump();
    call(tables_, std::move(r), [this, read, request](const HttpResponse& res) {
        if (read == read_) onGamesRow(request, res);
    });
}

void LeaderboardsManager::onGamesRow(const DelayedLeaderboardRequestInfo& request,
                                     const HttpResponse& res) {
    // The read ends with its answer here, so requests waiting behind it can run.
    const auto failWith = [&](const std::string& message) {
        // The callback runs before the reset. A GetLeaderboard made from inside it therefore joins
        // the waiting list, and resetRead starts it.
        GetLeaderboardCallback callback = _lbGetLeaderboardCallback;
        callback(LeaderboardResults{false, message, {}});
        resetRead();
    };
    if (res.status == 0) {
        log(res.error);
        return failWith(res.error);
    }
    if (res.status != 200) return failWith("Failed to retrieve leaderboard details due to a data error.");
    // A broken body arrives as a discarded value, which startReadLeaderboards refuses by throwing;
    // guarded turns that into a failed answer.
    guarded([&] { startReadLeaderboards(request, json::parse(res.body, nullptr, false)); });
}

// Lets the steps of a read report trouble by throwing. An exception ends the read with its text as
// the message and makes room for a waiting request, instead of leaving the read marked as running.
void LeaderboardsManager::guarded(const Step& step) {
    try {
        step();
    } catch (const std::exception& e) {
        log(e.what());
        // Callers wait for one answer per request: a failed read answers with its reason.
        if (_lbGetLeaderboardCallback) {
            GetLeaderboardCallback callback = _lbGetLeaderboardCallback;
            callback(LeaderboardResults{false, e.what(), {}});
        }
        resetRead();
    }
}

void LeaderboardsManager::startReadLeaderboards(const DelayedLeaderboardRequestInfo& in,
                                                const json& answer) {
    if (in.leaderboard_id.empty())
        throw LeaderboardsManagerException("Leaderboard ID was not passed to StartReadLeaderboards.");
    if (in.leaderboard_family.empty())
        throw LeaderboardsManagerException(
            "Leaderboard Family was not passed to StartReadLeaderboards.");
    if (!_lbGetLeaderboardCallback)
        throw LeaderboardsManagerException(
            "GetLeaderboard callback was not found in StartReadLeaderboards.");
    // A newer request has come in while the row was fetched, so no query is sent for this one.
    if (_lbGetLeaderboardCancelRequest) return resetRead();
    request_ = in;
    if (request_.starting_index <= 0) request_.starting_index = 1;
    // Keeps the count between 1 and 100000: a request for 250000 records reads 100000.
    request_.records_to_return = std::clamp(request_.records_to_return, 1, 100000);
    if (request_.provider.empty()) request_.provider = "ALL";
    if (answer.is_discarded() || !answer.is_object())
        throw LeaderboardsManagerException("Null response received by StartReadLeaderboards.");
    _lbGetLeaderboardResultsList.clear();
    const auto item = answer.find("Item");
    if (item == answer.end() || !item->is_object())
        throw LeaderboardsManagerException("Invalid object received for leaderboard details pull.");
    std::vector<LeaderboardConfig> configs;
    try {
        // The row stores the families as JSON text, so it is parsed a second time. A missing text
        // reads as empty, which does not parse either and ends in the same message.
        configs = json::parse(textOf(*item, "families")).get<std::vector<LeaderboardConfig>>();
    } catch (const std::exception&) {
        throw LeaderboardsManagerException("Invalid object received for leaderboard details pull.");
    }
    const auto match = std::find_if(configs.begin(), configs.end(), [&](const LeaderboardConfig& c) {
        return c.family_id == request_.leaderboard_family;
    });
    if (match == configs.end())
        throw LeaderboardsManagerException("Settings do not exist for that leaderboard family.");
    config_ = *match;
    // The settings come from the family but the list from the request: this id goes into the
    // query's key.
    config_.leaderboard_id = request_.leaderboard_id;
    log("Leaderboard ID = " + config_.leaderboard_id);
    log("score_descending = " + std::to_string(config_.score_descending));
    // An empty friends list queues nothing, just as no list does.
    if (request_.friends && !request_.friends->empty()) {
        log("Friends list found...queuing list of " + std::to_string(request_.friends->size()) +
            " friend(s).");
        _lbGetLeaderboardFriendsQueue.assign(request_.friends->begin(), request_.friends->end());
    }
    startKey_ = nullptr;
    buildQueryRequest();
    if (_lbGetLeaderboardCancelRequest) return resetRead();
    sendQuery(read_, true);
}

// Builds the query for one batch of friends and takes them off the queue, so the next call builds
// the next batch. With a batch size of 2 and three friends, the first query names :val1 and :val2
// and the second only :val1.
void LeaderboardsManager::buildQueryRequest() {
    // Family and list form one key: family "daily" with list "77" is looked up as "daily-77".
    json values{{":v_cid", config_.family_id + "-" + config_.leaderboard_id}, {":one", 1}};
    // Rows marked as deleted with 1 are left out by the service, so they take up no position in
    // the count.
    std::string filter = "is_deleted <> :one";
    if (!_lbGetLeaderboardFriendsQueue.empty()) {
        const auto take = std::min<std::size_t>(_lbGetLeaderboardFriendBatchSize,
                                                _lbGetLeaderboardFriendsQueue.size());
        std::string names;
        for (std::size_t i = 1; i <= take; ++i) {
            const std::string name = ":val" + std::to_string(i);
            values[name] = _lbGetLeaderboardFriendsQueue.front();
            _lbGetLeaderboardFriendsQueue.pop_front();
            if (i > 1) names += ", ";
            names += name;
        }
        filter += " AND user_id IN (" + names + " )";
        log("BuildQueryRequest: " + filter);
    }
    // Kept without a page key, since sendQuery adds that to a copy. ScanIndexForward is false when
    // score_descending is 1, which reads the index from the highest score down; other values read
    // it upwards.
    query_ = json{{"TableName", _LEADERBOARD_DYNDB_PREFIX + settings_.ClientId + "_" +
                                    settings_.GameId + "_users"},
                  {"IndexName", "leaderboard-family-score-index"},
                  {"KeyConditionExpression", "leaderboard_family_combined_id = :v_cid"},
                  {"FilterExpression", filter},
                  {"ExpressionAttributeValues", values},
                  {"ScanIndexForward", config_.score_descending != 1}};
}

void LeaderboardsManager::sendQuery(uint64_t read, bool first) {
    // A copy, so that one page's start key does not stay behind in query_ for the next batch.
    json body = query_;
    if (!startKey_.is_null()) body["ExclusiveStartKey"] = startKey_;
    HttpRequest r;
    r.method = "POST";
    r.url = settings_.server + "/tables/query";
    r.headers = {{"Content-Type", "application/json"}};
    r.body = body.dump();
    call(tables_, std::move(r), [this, read, first](const HttpResponse& res) {
        if (read != read_) return;
        guarded([&] {
            if (res.status != 200) {
                if (first)
                    throw LeaderboardsManagerException(
                        "Read leaderboards query failed due to a data error.");
                throw LeaderboardsManagerException("Query failed due to a data error." +
                                                   httpStatusName(res.status));
            }
            // Only the first page resets the counters: positions run on across pages and friend
            // batches.
            if (first) {
                log("ReadLeaderboards being called for the first time!");
                position_ = 0;
                emptyPages_ = 0;
            }
            readLeaderboards(json::parse(res.body, nullptr, false));
        });
    });
}

void LeaderboardsManager::readLeaderboards(const json& answer) {
    if (answer.is_discarded() || !answer.is_object())
        throw LeaderboardsManagerException("Null response received by ReadLeaderboards.");
    if (!_lbGetLeaderboardCallback)
        throw LeaderboardsManagerException(
            "GetLeaderboard callback was not found in StartReadLeaderboards.");
    if (_lbGetLeaderboardCancelRequest) return resetRead();
    // A missing or malformed list counts as an empty page, not as an error.
    const json items = answer.contains("Items") && answer["Items"].is_array() ? answer["Items"]
                                                                             : json::array();
    log("ReadLeaderboards called - current index = " + std::to_string(position_) +
        " | Response items = " + std::to_string(items.size()));
    // Computed in 64 bits because a large start plus the count can exceed int32_t. Starting at 11
    // with 10 records, the last position is 20.
    const int64_t last = static_cast<int64_t>(request_.starting_index) + request_.records_to_return - 1;
    for (const json& row : items) {
        // Positions count from 1 and include the rows skipped before the start. In the example of
        // 11 to 20, the first ten rows are only counted.
        ++position_;
        if (position_ < request_.starting_index) continue;
        if (position_ > last) break;
        _lbGetLeaderboardResultsList.push_back(LeaderboardRecord{
            textOf(row, "user_id"), textOf(row, "user_name"), scoreOf(row), textOf(row, "provider")});
    }
    // Enough rows are read, so further pages and batches are not asked for. Leaving the loop by
    // its break lands here too, with the position one past the last.
    if (position_ >= last) return finish();
    const auto lastKey = answer.find("LastEvaluatedKey");
    const bool more = lastKey != answer.end() && lastKey->is_object();
    // The service sends a further page only after a full one; empty pages that promise
    // more would go on for ever.
    emptyPages_ = items.empty() && more ? emptyPages_ + 1 : 0;
    // The count covers empty pages in a row: a page with rows, or one that promises no more, sets
    // it back to 0.
    if (emptyPages_ >= kMaxEmptyPages)
        throw LeaderboardsManagerException("Query failed due to a data error: empty pages.");
    if (more) {
        // A batch is read to its last page before the next one: friends ranked beyond its
        // first page would otherwise be lost.
        startKey_ = *lastKey;
        if (_lbGetLeaderboardCancelRequest) return resetRead();
    } else if (!_lbGetLeaderboardFriendsQueue.empty()) {
        // The page key is cleared along with the new query, as a key from the previous batch would
        // start this one in the middle.
        buildQueryRequest();
        startKey_ = nullptr;  // a new batch starts from its first page
    } else {
        return finish();
    }
    // Passing false keeps the position, so the next page continues the count where this one
    // stopped.
    sendQuery(read_, false);
}

void LeaderboardsManager::finish() {
    log("ReadLeaderboards: Results count = " + std::to_string(_lbGetLeaderboardResultsList.size()));
    GetLeaderboardCallback callback = _lbGetLeaderboardCallback;
    // Called with what was found, which may be fewer records than asked for, or none. It runs
    // before the reset, so a request made inside it waits and is started by resetRead.
    callback(LeaderboardResults{true, "", _lbGetLeaderboardResultsList});
    resetRead();
}

void LeaderboardsManager::resetRead() {
    // Flag and callback are cleared before the waiting request is handed to GetLeaderboard, which
    // would otherwise take this read for a running one and put the request back on the list.
    _lbGetLeaderboardCancelRequest = false;
    _lbGetLeaderboardCallback = nullptr;
    ++read_;
    if (delayedleaderboardRequests.empty()) return;
    // The newest waiting request is the one that runs; the earlier ones are dropped. It is moved
    // out first because the list is cleared before the call, which may add to it again.
    DelayedLeaderboardRequestInfo next = std::move(delayedleaderboardRequests.back());
    delayedleaderboardRequests.clear();
    GetLeaderboard(next.leaderboard_id, next.leaderboard_family, next.starting_index,
                   next.records_to_return, next.provider, next.friends, std::move(next.callback));
}

}  // namespace askew
