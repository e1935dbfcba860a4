#pragma once
// The query expressions the table service understands. The grammar is exactly the forms
// the game's client sends; anything else is refused, so an expression can never reach
// further than these two attributes:
//
//   key    := "leaderboard_family_combined_id" "=" NAME
//   filter := "is_deleted" "<>" NAME [ "AND" "user_id" "IN" "(" NAME { "," NAME } ")" ]
//   NAME   := ":" letter { letter | digit | "_" }
//
// Blanks between tokens are free; keywords and attribute names are case-sensitive.

#include <optional>
#include <string>
#include <vector>

namespace askew::server {

struct KeyCondition {
    std::string value;  // the name bound to the partition key
};

struct FilterExpression {
    std::string deletedValue;
    std::optional<std::vector<std::string>> userIdValues;
};

inline constexpr std::size_t kMaxInValues = 100;

std::optional<KeyCondition> parseKeyCondition(const std::string& text, std::string& error);
std::optional<FilterExpression> parseFilter(const std::string& text, std::string& error);

}  // namespace askew::server
