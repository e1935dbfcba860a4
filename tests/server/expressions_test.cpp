/*
 * Checks two text parsers, each of which accepts one narrow shape and refuses the rest. The key
 * condition is a single equality on the combined id; the filter is the deleted test with an
 * optional list of user ids. A successful parse hands back the names of the bound values, such as
 * ":v_cid", and not the values themselves. Both take a string for the reason of a refusal.
 */
#include <gtest/gtest.h>

#include "server/expressions.h"

namespace askew::server {
namespace {

TEST(KeyCondition, AcceptsOnlyTheCombinedIdEqualsOneName) {
    std::string why;
    const auto ok = parseKeyCondition("leaderboard_family_combined_id = :v_cid", why);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->value, ":v_cid");
    // Column names are compared with their case, a bare colon names nothing, and even a trailing
    // semicolon is refused.
    for (const char* bad : {
             "leaderboard_family_combined_id = :v_cid OR 1=1",
             "leaderboard_family_combined_id = :v_cid AND score > :x",
             "leaderboard_family_combined_id = 'daily-1'",
             "leaderboard_family_combined_id = :v_cid;",
             "user_id = :v_cid",
             "leaderboard_family_combined_id <> :v_cid",
             "leaderboard_family_combined_id = :",
             "LEADERBOARD_FAMILY_COMBINED_ID = :v_cid",
             "",
         }) {
        EXPECT_FALSE(parseKeyCondition(bad, why)) << bad;
    }
}

TEST(Filter, AcceptsTheDeletedTestAndTheFriendsList) {
    std::string why;
    const auto plain = parseFilter("is_deleted <> :one", why);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->deletedValue, ":one");
    // No list at all is told apart from a list: the member stays unset when the filter has no IN
    // part.
    EXPECT_FALSE(plain->userIdValues);

    // The blank before the closing bracket is accepted, and the names keep their order.
    const auto friends = parseFilter("is_deleted <> :one AND user_id IN (:val1, :val2, :val3 )", why);
    ASSERT_TRUE(friends);
    ASSERT_TRUE(friends->userIdValues);
    EXPECT_EQ(*friends->userIdValues, (std::vector<std::string>{":val1", ":val2", ":val3"}));
}

TEST(Filter, RefusesEverythingElse) {
    std::string why;
    for (const char* bad : {
             "is_deleted <> :one OR 1=1",
             "is_deleted <> :one OR user_id IN (:val1)",
             "is_deleted <> :one AND user_id IN (:val1, 'x')",
             "is_deleted <> :one AND user_id IN ()",
             "is_deleted <> :one AND user_id IN (:val1,)",
             "is_deleted <> :one AND user_id IN (:val1",
             "is_deleted <> :one AND score IN (:val1)",
             "is_deleted <> :one AND user_id IN (:val1) AND is_deleted <> :one",
             "is_deleted = :one",
             "is_deleted <> 1",
             "is_deleted <> :one -- comment",
             "is_deleted <> :one; DROP TABLE scores",
             "is_deleted\t<> :one",
             "is_deleted <> :one and user_id in (:val1)",
         }) {
        EXPECT_FALSE(parseFilter(bad, why)) << bad;
        EXPECT_FALSE(why.empty());
    }
}

TEST(Filter, CapsTheFriendsList) {
    std::string text = "is_deleted <> :one AND user_id IN (";
    // Builds one name more than the cap in otherwise valid text, so only the count can cause the
    // refusal.
    for (std::size_t i = 1; i <= kMaxInValues + 1; ++i) {
        if (i > 1) text += ", ";
        text += ":val" + std::to_string(i);
    }
    text += " )";
    std::string why;
    EXPECT_FALSE(parseFilter(text, why));
}

}  // namespace
}  // namespace askew::server
