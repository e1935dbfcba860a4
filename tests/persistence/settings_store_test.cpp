/*
 * Checks the settings stores, the serializer that keeps whole objects in them, and the Base64
 * helpers. The file-backed stores read their file when built and write it on save, so most tests
 * save in one store and look at the result through a second one on the same path. Objects go
 * through the serializer into a string entry of a store. Faulty input is expected to give
 * defaults, and in most cases a log line, while usable neighbours are kept.
 */
#include "persistence/settings_store.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "persistence/base64.h"
#include "persistence/settings_serializer.h"
#include "tests/persistence/test_support.h"

namespace askew {
namespace {

using askew::testing::filesStartingWith;
using askew::testing::LogCapture;
using askew::testing::readText;
using askew::testing::TempDir;
using askew::testing::writeText;

// One value of each type, with a character outside ASCII in the text. It goes with expectFilled,
// so the two must change together.
void fill(SettingsStore& s) {
    s.setInt("palette", 3);
    s.setFloat("volume", 0.8f);
    s.setString("serviceAlias", "player-7 ✓");
    s.setBool("autoSignIn", true);
}

// Each default differs from the value written by fill, so a missing entry can't pass as a present
// one.
void expectFilled(const SettingsStore& s) {
    EXPECT_EQ(s.getInt("palette", -1), 3);
    // An exact comparison on purpose: the float must come back from its text form with no change
    // at all.
    EXPECT_EQ(s.getFloat("volume", 0.0f), 0.8f);
    EXPECT_EQ(s.getString("serviceAlias", ""), "player-7 ✓");
    EXPECT_TRUE(s.getBool("autoSignIn", false));
}

TEST(SettingsStores, TypedValuesSurviveAReload) {
    // The first pair of stores is gone before the second is built, so what is read back can come
    // from the files alone.
    TempDir dir;
    {
        PlainSettingsStore plain(dir / "Settings.json");
        ObscuredSettingsStore obscured(dir / "Secure.json", "fourteen-chars");
        fill(plain);
        fill(obscured);
        EXPECT_TRUE(plain.save());
        EXPECT_TRUE(obscured.save());
    }
    PlainSettingsStore plain(dir / "Settings.json");
    ObscuredSettingsStore obscured(dir / "Secure.json", "fourteen-chars");
    expectFilled(plain);
    expectFilled(obscured);
    // The plain file is readable JSON, the obscured one shows no value.
    EXPECT_EQ(nlohmann::json::parse(readText(dir / "Settings.json"))["palette"], 3);
    const std::string secret = readText(dir / "Secure.json");
    EXPECT_EQ(secret.find("player-7"), std::string::npos);
    // Key names stay readable in the obscured file; the values are what is hidden.
    EXPECT_NE(secret.find("serviceAlias"), std::string::npos);
}

// A read must match the stored type exactly. The int 4 is not converted to a float or a string,
// and it doesn't count as true.
TEST(SettingsStores, TypedReadsOfMissingOrOtherTypesGiveTheDefault) {
    MemorySettingsStore s;
    s.setInt("n", 4);
    EXPECT_EQ(s.getFloat("n", 0.75f), 0.75f);
    EXPECT_EQ(s.getString("n", "d"), "d");
    EXPECT_FALSE(s.getBool("n", false));
    EXPECT_EQ(s.getInt("missing", 12), 12);
    EXPECT_FALSE(s.hasKey("missing"));  // settings reads store nothing
    s.deleteKey("n");
    EXPECT_FALSE(s.hasKey("n"));
}

TEST(SettingsStores, NothingReachesDiskBeforeSave) {
    TempDir dir;
    PlainSettingsStore plain(dir / "Settings.json");
    plain.setInt("palette", 2);
    EXPECT_FALSE(std::filesystem::exists(dir / "Settings.json"));
    plain.save();
    plain.setInt("palette", 5);
    // A new store sees the 2 that was saved, not the 5 that exists just in the first store's
    // memory.
    EXPECT_EQ(PlainSettingsStore(dir / "Settings.json").getInt("palette", 0), 2);
}

TEST(SettingsStores, MalformedFilesAreKeptAside) {
    // The first text is cut short. The other two are valid JSON but not an object, which is
    // refused in the same way.
    for (const char* text : {"{\"palette\": ", "[]", "\"x\""}) {
        TempDir dir;
        writeText(dir / "Settings.json", text);
        writeText(dir / "Secure.json", text);
        LogCapture log;
        PlainSettingsStore plain(dir / "Settings.json");
        ObscuredSettingsStore obscured(dir / "Secure.json", "k");
        EXPECT_FALSE(plain.hasKey("palette"));
        EXPECT_EQ(filesStartingWith(dir.path(), "Settings.json.bad-").size(), 1u) << text;
        EXPECT_EQ(filesStartingWith(dir.path(), "Secure.json.bad-").size(), 1u) << text;
        EXPECT_TRUE(log.hasPrefix("Failed to load settings from ", LogLevel::Error));
        // With the bad file out of the way, the store goes on as an empty one and can save again.
        plain.setInt("palette", 1);
        EXPECT_TRUE(plain.save());
    }
}

// Faults are handled per entry here: an integer beyond int32, a list and an oversized float are
// dropped, and the rest of the file still loads.
TEST(SettingsStores, UnusableEntriesAreSkippedOthersKept) {
    TempDir dir;
    writeText(dir / "Settings.json",
              R"({"palette": 2, "huge": 99999999999, "list": [1], "v": 0.5, "far": 2e90})");
    LogCapture log;
    PlainSettingsStore plain(dir / "Settings.json");
    EXPECT_EQ(plain.getInt("palette", 0), 2);
    EXPECT_EQ(plain.getFloat("v", 0.0f), 0.5f);
    EXPECT_FALSE(plain.hasKey("huge"));
    EXPECT_FALSE(plain.hasKey("list"));
    // Beyond a float's range: read as infinity it would be saved as null and vanish later.
    EXPECT_FALSE(plain.hasKey("far"));
}

// A value that won't open under the current key reads as missing, yet its sealed form is kept and
// written back, so the right key can still recover it.
TEST(ObscuredSettingsStore, WrongKeyHidesValuesButLosesNothing) {
    TempDir dir;
    {
        ObscuredSettingsStore s(dir / "Secure.json", "right key text");
        fill(s);
        s.save();
    }
    {
        LogCapture log;
        ObscuredSettingsStore wrong(dir / "Secure.json", "wrong key text");
        EXPECT_FALSE(wrong.hasKey("palette"));
        EXPECT_EQ(wrong.getInt("palette", -1), -1);
        wrong.setInt("other", 1);
        wrong.save();  // the sealed values go back unchanged
        // Changing the key tries the sealed values again, with no need to reload the file.
        wrong.setKey("right key text");
        expectFilled(wrong);
        wrong.save();  // "other" was sealed with the wrong key; now with the right one
    }
    ObscuredSettingsStore right(dir / "Secure.json", "right key text");
    expectFilled(right);
    // Had "other" stayed sealed under the wrong key, a store opened with the right one would not
    // find it.
    EXPECT_EQ(right.getInt("other", 0), 1);
}

// A sealed value is tied to its content and to the name it is stored under, so neither an altered
// nor a moved one opens.
TEST(ObscuredSettingsStore, TamperedOrMovedValuesDoNotOpen) {
    TempDir dir;
    {
        ObscuredSettingsStore s(dir / "Secure.json", "key");
        s.setInt("a", 1);
        s.setInt("b", 2);
        s.save();
    }
    auto j = nlohmann::json::parse(readText(dir / "Secure.json"));
    j["b"] = j["a"];  // a's sealed value copied under b
    std::string sealedA = j["a"];
    // Swaps one character in the middle for another that is also valid Base64, so the text still
    // decodes and the refusal must come from the check on the content.
    sealedA[sealedA.size() / 2] = sealedA[sealedA.size() / 2] == 'A' ? 'B' : 'A';
    j["a"] = sealedA;
    j["c"] = "not base64 !!";
    // A sealed value is a string, so a bare number has to be passed over as well.
    j["d"] = 5;
    writeText(dir / "Secure.json", j.dump());
    LogCapture log;
    ObscuredSettingsStore s(dir / "Secure.json", "key");
    EXPECT_FALSE(s.hasKey("a"));
    EXPECT_FALSE(s.hasKey("b"));
    EXPECT_FALSE(s.hasKey("c"));
    EXPECT_FALSE(s.hasKey("d"));
}

// A sample object with text, a number and nested lists. Its default state matters, because a
// failed load is expected to leave exactly that.
struct Group {
    std::string family;
    int32_t maxScores = 0;
    std::map<std::string, std::vector<int32_t>> lists;
    bool operator==(const Group&) const = default;
};
// Generates the JSON conversions, which must live in the namespace of Group to be found. A new
// field has to be added to this list too, or it is silently left out.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Group, family, maxScores, lists)

TEST(SettingsSerializer, ObjectsRoundTripThroughTheObscuredStore) {
    TempDir dir;
    // The second list is empty on purpose: it must come back as an empty list and not disappear.
    const Group g{"daily", 10, {{"20261218", {35, 40}}, {"20261219", {}}}};
    {
        ObscuredSettingsStore store(dir / "Secure.json", "fourteen-chars");
        SettingsSerializer ser(store);
        EXPECT_TRUE(ser.Save("LHGroupdaily", g));
    }
    ObscuredSettingsStore store(dir / "Secure.json", "fourteen-chars");  // flushed by Save
    SettingsSerializer ser(store);
    Group back;
    EXPECT_TRUE(ser.TryLoad("LHGroupdaily", back));
    EXPECT_EQ(back, g);
}

// Each way a load can fail resets the target to its default, so a caller never goes on with a mix
// of old and new fields.
TEST(SettingsSerializer, FailuresGiveTheDefaultAndALogLine) {
    MemorySettingsStore store;
    SettingsSerializer ser(store);
    // Each entry breaks a different step: text that isn't Base64, good Base64 around bytes that
    // aren't CBOR, good CBOR of another shape, and an entry that isn't a string.
    store.setString("badBase64", "%%%");
    store.setString("notCbor", base64Encode(std::string_view("\xff\xff\xff")));
    ser.Save("wrongType", std::vector<int>{1, 2});
    store.setInt("notText", 3);
    Group g{"x", 1, {}};
    EXPECT_FALSE(ser.TryLoad("missing", g));
    EXPECT_EQ(g, Group{});
    for (const char* key : {"badBase64", "notCbor", "wrongType", "notText"}) {
        LogCapture log;
        // Filled anew each round, so the comparison with an empty Group shows that this load did
        // the reset.
        g = Group{"x", 1, {}};
        EXPECT_FALSE(ser.TryLoad(key, g)) << key;
        EXPECT_EQ(g, Group{}) << key;
        EXPECT_TRUE(log.hasPrefix(std::string("SettingsSerializer: could not load '") + key,
                                  LogLevel::Error))
            << key;
    }
}

TEST(Base64, RoundTripAndRejects) {
    // Lengths from zero to four cover each padding case. The last text is given its length, since
    // its leading zero byte would otherwise end it.
    for (const std::string& s :
         std::vector<std::string>{"", "f", "fo", "foo", "foob", std::string("\0\xff\x10", 3)}) {
        const auto back = base64Decode(base64Encode(s));
        ASSERT_TRUE(back);
        EXPECT_EQ(std::string(back->begin(), back->end()), s);
    }
    // Three bytes make four characters, so "foo" becomes Zm9v, and the single byte left over
    // becomes Yg with two padding signs.
    EXPECT_EQ(base64Encode(std::string_view("foob")), "Zm9vYg==");
    // One padding sign short, a character outside the alphabet, and text after the padding.
    for (const char* bad : {"Zm9vYg=", "Zm9v!", "Zm9vYg==x"})
        EXPECT_FALSE(base64Decode(bad)) << bad;
}

TEST(Base64, UrlSafeRoundTripAndRejects) {
    for (const std::string& s :
         std::vector<std::string>{"", "f", "foob", std::string("\xfb\xff\xbf", 3)}) {
        const auto bytes = std::span(reinterpret_cast<const unsigned char*>(s.data()), s.size());
        const auto back = base64UrlDecode(base64UrlEncode(bytes));
        ASSERT_TRUE(back) << s;
        EXPECT_EQ(std::string(back->begin(), back->end()), s);
    }
    // These 24 bits split into the six-bit values 62, 63, 62, 63, the two places where the URL
    // alphabet differs: minus and underscore instead of plus and slash.
    EXPECT_EQ(base64UrlEncode(std::span(reinterpret_cast<const unsigned char*>("\xfb\xff\xbf"), 3)), "-_-_");
    // The URL form is strict: padding and the characters of the ordinary alphabet are refused, not
    // tolerated.
    for (const char* bad : {"Zm9vYg==", "+/+/", "Zm9v!"}) EXPECT_FALSE(base64UrlDecode(bad)) << bad;
}

}  // namespace
}  // namespace askew
