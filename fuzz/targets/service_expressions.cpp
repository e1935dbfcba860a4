// The table service's key condition and filter grammar. A refused text says why; an accepted
// one names only bound values (":name"), and printed back in the plain form it parses to the
// same expression.

#include <cctype>
#include <string>

#include "fuzz/targets/check.h"
#include "server/expressions.h"

using namespace askew::server;

namespace {

// The shortest name that passes is a colon and one more character: ":a" and ":_" are names, ":"
// fails on its size and ":1a" on its leading digit.
bool isName(const std::string& n) {
    if (n.size() < 2 || n[0] != ':' || std::isdigit(static_cast<unsigned char>(n[1])) != 0)
        return false;
    // Starts after the colon. The cast matters because isalnum is undefined for the negative
    // values a plain char can hold.
    for (std::size_t i = 1; i < n.size(); ++i)
        if (std::isalnum(static_cast<unsigned char>(n[i])) == 0 && n[i] != '_') return false;
    return true;
}

// Builds the plain form that is parsed again: ":d" with the users ":a" and ":b" gives "is_deleted
// <> :d AND user_id IN (:a, :b)".
std::string print(const FilterExpression& f) {
    std::string out = "is_deleted <> " + f.deletedValue;
    if (f.userIdValues) {
        out += " AND user_id IN (";
        for (std::size_t i = 0; i < f.userIdValues->size(); ++i)
            out += (i == 0 ? "" : ", ") + (*f.userIdValues)[i];
        out += ")";
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (const auto key = parseKeyCondition(text, error)) {
        FUZZ_CHECK(isName(key->value));
        const auto again = parseKeyCondition("leaderboard_family_combined_id = " + key->value, error);
        FUZZ_CHECK(again && again->value == key->value);
    } else {
        FUZZ_CHECK(!error.empty());
    }
    // Without this, a reason left by the key condition would satisfy the check below even if
    // parseFilter refused the text silently.
    error.clear();
    if (const auto filter = parseFilter(text, error)) {
        FUZZ_CHECK(isName(filter->deletedValue));
        if (filter->userIdValues) {
            FUZZ_CHECK(!filter->userIdValues->empty());
            FUZZ_CHECK(filter->userIdValues->size() <= kMaxInValues);
            for (const std::string& n : *filter->userIdValues) FUZZ_CHECK(isName(n));
        }
        // Comparing the parsed fields, not the texts, lets the input differ from the printed form
        // in its layout.
        const auto again = parseFilter(print(*filter), error);
        FUZZ_CHECK(again && again->deletedValue == filter->deletedValue &&
                   again->userIdValues == filter->userIdValues);
    } else {
        FUZZ_CHECK(!error.empty());
    }
    return 0;
}
