#pragma once
// A test fixture that runs askew-tool with a throwaway HOME and reads its JSON answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"

namespace askew::test {

using json = nlohmann::ordered_json;

// The arguments joined, for SCOPED_TRACE.
inline std::string joined(const std::vector<std::string>& args) {
    std::string out;
    for (const auto& a : args) out += (out.empty() ? "" : " ") + ("'" + a + "'");
    return out;
}

class ToolTest : public ::testing::Test {
  protected:
    ToolRun run(const std::vector<std::string>& args) const { return runTool(args, home_.path()); }

    // Runs with --json: expects exit 0, nothing on stderr and one line of JSON on stdout.
    json query(std::vector<std::string> args) const {
        args.push_back("--json");
        const ToolRun r = run(args);
        EXPECT_EQ(r.exitCode, 0) << joined(args) << "\n" << r.err;
        EXPECT_EQ(r.err, "") << joined(args);
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        EXPECT_TRUE(!r.out.empty() && r.out.back() == '\n') << r.out;
        json parsed = json::parse(r.out, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) {
            ADD_FAILURE() << joined(args) << " printed no JSON object: " << r.out;
            return json::object();
        }
        return parsed;
    }

    TempDir home_;
};

// "e2-e4" from a move or candidate object.
inline std::string moveText(const json& m) {
    return m.at("from").get<std::string>() + "-" + m.at("to").get<std::string>();
}

inline bool isSquareName(const std::string& s) {
    return s.size() == 2 && s[0] >= 'a' && s[0] <= 'h' && s[1] >= '1' && s[1] <= '8';
}

}  // namespace askew::test
