/*
 * Turns the text of a key condition or a filter into the bound names it mentions, and refuses text
 * outside two fixed forms. Both parsers split the text into tokens first, then step through them
 * with a Reader. Nothing is looked up here: the results hold names such as :id, which the caller
 * matches with values. On refusal the result is empty and error says why; on success error is left
 * as it was.
 */
#include "server/expressions.h"

#include <cctype>

namespace askew::server {
namespace {

enum class Kind { word, name, symbol };

struct Token {
    Kind kind;
    std::string text;
};

bool isWordStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}
bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

std::optional<std::vector<Token>> tokenize(const std::string& text, std::string& error) {
    if (text.size() > 4096) {
        error = "expression too long";
        return std::nullopt;
    }
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ') {
            ++i;
        } else if (isWordStart(c) || (c == ':' && i + 1 < text.size() && isWordStart(text[i + 1]))) {
            const std::size_t start = i;
            // The first character has been checked by the branch condition. For a name it is the
            // colon, which isWordChar would reject, so it is stepped over before the loop. In "a =
            // :id" the name starts at 4 and ends before 7, giving ":id".
            ++i;
            while (i < text.size() && isWordChar(text[i])) ++i;
            out.push_back({c == ':' ? Kind::name : Kind::word, text.substr(start, i - start)});
        } else if (text.compare(i, 2, "<>") == 0) {
            out.push_back({Kind::symbol, "<>"});
            i += 2;
        } else if (c == '=' || c == '(' || c == ')' || c == ',') {
            out.push_back({Kind::symbol, std::string(1, c)});
            ++i;
        } else {
            // A single "<" at the end of the text also lands here, because compare looks at no
            // more characters than are left and "<" differs from "<>".
            error = "unexpected character at " + std::to_string(i);
            return std::nullopt;
        }
    }
    return out;
}

// Walks a token list, refusing at the first token that does not fit.
class Reader {
  public:
    explicit Reader(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}
    // The cursor moves on a full match and stays put otherwise, so after a failed expect the
    // caller can test the same token for something else. The comma loop in parseFilter relies on
    // this.
    bool expect(Kind kind, const std::string& text) {
        if (at_ >= tokens_.size() || tokens_[at_].kind != kind || tokens_[at_].text != text)
            return false;
        ++at_;
        return true;
    }
    // The text keeps its leading colon, which is how the caller finds the name among the bound
    // values.
    std::optional<std::string> name() {
        if (at_ >= tokens_.size() || tokens_[at_].kind != Kind::name) return std::nullopt;
        return tokens_[at_++].text;
    }
    bool done() const { return at_ == tokens_.size(); }

  private:
    std::vector<Token> tokens_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<KeyCondition> parseKeyCondition(const std::string& text, std::string& error) {
    auto tokens = tokenize(text, error);
    if (!tokens) return std::nullopt;
    Reader r(std::move(*tokens));
    if (!r.expect(Kind::word, "leaderboard_family_combined_id") || !r.expect(Kind::symbol, "=")) {
        error = "the key condition must be leaderboard_family_combined_id = :name";
        return std::nullopt;
    }
    auto value = r.name();
    // Without the done() check, extra tokens after a valid condition would be silently ignored.
    if (!value || !r.done()) {
        error = "the key condition must be leaderboard_family_combined_id = :name";
        return std::nullopt;
    }
    return KeyCondition{*value};
}

std::optional<FilterExpression> parseFilter(const std::string& text, std::string& error) {
    auto tokens = tokenize(text, error);
    if (!tokens) return std::nullopt;
    Reader r(std::move(*tokens));
    const auto refuse = [&] {
        error = "the filter must be is_deleted <> :name [AND user_id IN (:name, ...)]";
        return std::nullopt;
    };
    if (!r.expect(Kind::word, "is_deleted") || !r.expect(Kind::symbol, "<>")) return refuse();
    FilterExpression f;
    auto deleted = r.name();
    if (!deleted) return refuse();
    f.deletedValue = *deleted;
    // Leaves userIdValues unset, which is distinct from a list. The loop below needs at least one
    // name, so "IN ()" is refused and a set list is never empty.
    if (r.done()) return f;
    if (!r.expect(Kind::word, "AND") || !r.expect(Kind::word, "user_id") ||
        !r.expect(Kind::word, "IN") || !r.expect(Kind::symbol, "("))
        return refuse();
    std::vector<std::string> values;
    do {
        auto v = r.name();
        if (!v) return refuse();
        values.push_back(*v);
        // Checked after each name, so a list that is too long stops at its 101st name and the rest
        // is not examined.
        if (values.size() > kMaxInValues) {
            error = "at most " + std::to_string(kMaxInValues) + " values in IN";
            return std::nullopt;
        }
    } while (r.expect(Kind::symbol, ","));
    if (!r.expect(Kind::symbol, ")") || !r.done()) return refuse();
    f.userIdValues = std::move(values);
    return f;
}

}  // namespace askew::server
