// The journal's text: written and read back, and every other text refused with a reason.

#include <gtest/gtest.h>

#include "referee/journal.h"

namespace askew {
namespace {

// Squares are numbered row by row from a8 = 0, so e2, in the seventh row and fifth column, is 6 *
// 8 + 4 = 52. A take-back is written as an entry of its own and the moves before it stay in the
// text.
TEST(JournalTest, TextRoundTripsMovesAndTakeBacks) {
    Journal j;
    j.move(52, 36);  // e2-e4
    j.move(12, 28);  // e7-e5
    j.takeBack();
    j.takeBack();
    j.move(51, 35);  // d2-d4
    EXPECT_EQ(j.text(), "e2-e4 e7-e5 < < d2-d4 ");
    std::string why;
    const auto back = Journal::parse(j.text(), why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->entries(), j.entries());
    EXPECT_TRUE(Journal::parse("", why)->empty());
}

TEST(JournalTest, AnythingElseIsRefusedWithItsPlace) {
    struct Case {
        // A std::string, so that the case with a zero byte keeps its full length; the reason then
        // shows that byte as a question mark. In the case with two spaces, the second one closes
        // an empty entry 2.
        std::string text;
        const char* reason;
    } cases[] = {
        {"e2-e4", "entry 1 is not followed by a space"},
        {"e2-e4  ", "entry 2 \"\" is neither"},
        {"e2e4 ", "entry 1 \"e2e4\" is neither"},
        {"e2-e9 ", "entry 1 \"e2-e9\" is neither"},
        {"i2-e4 ", "entry 1 \"i2-e4\" is neither"},
        {"e2-e4 << ", "entry 2 \"<<\" is neither"},
        {"e2-e4 E7-E5 ", "entry 2 \"E7-E5\" is neither"},
        {std::string("e2-e4\0", 6) + " ", "entry 1 \"e2-e4?\" is neither"},
        {std::string(kMaxJournalText + 1, '<'), "is longer than any game"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(Journal::parse(c.text, why)) << c.text;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

TEST(JournalTest, MoreEntriesThanTheBoundAreRefusedAndNotSendable) {
    Journal j;
    // Exactly kMaxJournalEntries still passes both sendable and parse, and one more fails both, so
    // a journal that may be sent is not refused for its count.
    for (std::size_t i = 0; i < kMaxJournalEntries; ++i) j.takeBack();
    EXPECT_TRUE(j.sendable());
    std::string why;
    EXPECT_TRUE(Journal::parse(j.text(), why)) << why;
    j.takeBack();
    EXPECT_FALSE(j.sendable());
    EXPECT_FALSE(Journal::parse(j.text(), why));
    EXPECT_NE(why.find("more than 1000 entries"), std::string::npos) << why;
}

}  // namespace
}  // namespace askew
