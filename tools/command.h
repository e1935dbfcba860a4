#pragma once
// askew-tool subcommands: each file cmd_*.cpp registers its own with ASKEW_TOOL_COMMAND.

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace askew::tool {

// Command-line arguments: positionals in order, and --name value / --flag options.
class Args {
  public:
    // `flags` lists the options that take no value.
    Args(int argc, char** argv, int first, const std::vector<std::string>& flags);

    const std::vector<std::string>& positional() const { return positional_; }
    bool has(const std::string& name) const { return options_.count(name) != 0; }
    std::optional<std::string> get(const std::string& name) const;
    // An integer option; throws UsageError when present but not an integer.
    std::optional<long long> getInt(const std::string& name) const;
    bool json() const { return has("json"); }
    // Options given that `known` does not list (flags included).
    std::vector<std::string> unknown(const std::vector<std::string>& known) const;
    // Throws UsageError naming the first option `known` does not list.
    void rejectUnknown(const std::vector<std::string>& known) const;

  private:
    std::vector<std::string> positional_;
    std::map<std::string, std::string> options_;
};

// An input as an error message shows it: in single quotes, control and non-ASCII bytes
// escaped (\n, \x1b, ...), cut after 60 characters with its length added.
std::string quotedInput(std::string_view input);
// A whole message made safe for one line of a terminal: the same escapes, cut at 500.
std::string oneLine(std::string_view message);

// Thrown for bad arguments; main prints its message on one line and exits with 2.
struct UsageError {
    std::string message;
};

struct Command {
    const char* name;
    const char* usage;
    int (*run)(const Args& args);
    std::vector<std::string> flags;  // options of this command that take no value
};

std::map<std::string, Command>& registry();

struct Registration {
    explicit Registration(Command c) { registry().emplace(c.name, std::move(c)); }
};

#define ASKEW_TOOL_COMMAND(var, ...)               \
    static const ::askew::tool::Registration var { \
        ::askew::tool::Command {                   \
            __VA_ARGS__                            \
        }                                          \
    }

// Writes one JSON object to stdout.
using Json = nlohmann::ordered_json;
void printJson(const Json& j);

}  // namespace askew::tool
