// The game's Askew Online clients — sign-in (KettleSocial's implementation) and cloud saves
// (KettleCloud's) — against a hostile or broken platform (scripted_service.h): every answer
// comes from the input. The client signs in twice (a device account, then from what it
// stored), reads friends, names the account, saves, loads, lists and deletes a save, signs
// in with a password and signs out. Whatever the answers: every call answers its caller
// exactly once; a sign-in that fails leaves the stored identity as it was (a refused
// refresh token alone is forgotten), one that succeeds stores a refresh token; a load gives
// bytes or a reason, never both; signing out forgets the identity.

#include <array>
#include <string>

#include "fuzz/targets/check.h"
#include "fuzz/targets/scripted_service.h"
#include "services/askew_cloud.h"
#include "services/askew_online_social.h"

using namespace askew;
using askew::fuzz::ScriptedService;
using Social = KettleSocialAskewImplementation;

namespace {

std::array<std::string, 3> identity(const SettingsStore& s) {
    return {s.getString(Social::kRefreshTokenKey), s.getString(Social::kAccountKey),
            s.getString(Social::kDeviceSecretKey)};
}

// A sign-in of any kind: `start` calls the client with the callback it is given.
template <typename Start>
void signIn(ScriptedService& service, const MemorySettingsStore& obscured, Start start) {
    const auto before = identity(obscured);
    int answers = 0;
    bool ok = false;
    start([&](bool success, const std::string& why) {
        ++answers;
        ok = success;
        FUZZ_CHECK(success || !why.empty());
    });
    service.run();
    FUZZ_CHECK(answers == 1);
    const auto after = identity(obscured);
    if (ok) {
        FUZZ_CHECK(!after[0].empty());
    } else {
        FUZZ_CHECK(after[1] == before[1] && after[2] == before[2]);
        FUZZ_CHECK(after[0] == before[0] || after[0].empty());
    }
}

// Runs one call of the client and checks its callback came exactly once.
template <typename Result, typename Start>
Result once(ScriptedService& service, Start start) {
    int answers = 0;
    Result result{};
    start([&](Result r) {
        ++answers;
        result = std::move(r);
    });
    service.run();
    FUZZ_CHECK(answers == 1);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzQuietLog();
    ScriptedService service(std::string_view(reinterpret_cast<const char*>(data), size));
    MemorySettingsStore obscured;
    Social social(service, "http://127.0.0.1:1", obscured);
    KettleCloudAskewImplementation cloud(service, social.endpoint(),
                                         [] { return SaveMetadata{PlayTime(123456789)}; });

    for (int i = 0; i < 2; ++i)
        signIn(service, obscured, [&](auto done) { social.Authenticate(done); });

    const auto friendsBefore = social.friends();
    if (!once<bool>(service, [&](auto done) { social.LoadFriends(done); }))
        FUZZ_CHECK(social.friends() == friendsBefore);
    once<bool>(service, [&](auto done) {
        social.nameAccount("Ann Fuzz", "correct horse",
                           [done](bool ok, const std::string&) { done(ok); });
    });

    const Bytes bytes{'s', 'a', 'v', 'e', 0, 0xff};
    const auto saved = once<CloudSaveResult>(
        service, [&](auto done) { cloud.SaveGameDataAsync("SaveData", bytes, done); });
    FUZZ_CHECK(saved.success != saved.failure.has_value());
    const auto loaded = once<CloudLoadResult>(
        service, [&](auto done) { cloud.LoadGameDataAsync("SaveData", done); });
    FUZZ_CHECK(!(loaded.bytes && loaded.failure));
    once<std::vector<std::string>>(service, [&](auto done) { cloud.FetchAllSaveNames(done); });
    const auto deleted = once<CloudSaveResult>(
        service, [&](auto done) { cloud.DeleteGameDataAsync("SaveData", done); });
    FUZZ_CHECK(!(deleted.success && deleted.failure));

    signIn(service, obscured, [&](auto done) {
        social.signInWithPassword("Ann Fuzz", "correct horse", done);
    });
    social.signOut();
    service.run();
    FUZZ_CHECK(identity(obscured) == (std::array<std::string, 3>{}));
    FUZZ_CHECK(!social.IsAuthenticated());
    return 0;
}
