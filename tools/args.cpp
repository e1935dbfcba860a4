// The parts of askew-tool every command shares: arguments, the command registry, JSON output.

#include <algorithm>
#include <iostream>

#include "tools/command.h"

namespace askew::tool {

Args::Args(int argc, char** argv, int first, const std::vector<std::string>& flags) {
    for (int i = first; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.size() > 2 && a.rfind("--", 0) == 0) {
            std::string name = a.substr(2);
            const auto eq = name.find('=');
            if (eq != std::string::npos) {
                options_[name.substr(0, eq)] = name.substr(eq + 1);
            } else if (name == "json" ||
                       std::find(flags.begin(), flags.end(), name) != flags.end()) {
                options_[name] = "";
            } else {
                if (i + 1 >= argc) throw UsageError{"--" + name + " needs a value"};
                options_[name] = argv[++i];
            }
        } else {
            positional_.push_back(a);
        }
    }
}

std::optional<std::string> Args::get(const std::string& name) const {
    const auto it = options_.find(name);
    if (it == options_.end()) return std::nullopt;
    return it->second;
}

std::optional<long long> Args::getInt(const std::string& name) const {
    const auto value = get(name);
    if (!value) return std::nullopt;
    try {
        std::size_t used = 0;
        const long long v = std::stoll(*value, &used);
        if (used == value->size()) return v;
    } catch (...) {
    }
    throw UsageError{"--" + name + " must be an integer, not '" + *value + "'"};
}

std::vector<std::string> Args::unknown(const std::vector<std::string>& known) const {
    std::vector<std::string> out;
    for (const auto& [name, value] : options_)
        if (name != "json" && std::find(known.begin(), known.end(), name) == known.end())
            out.push_back(name);
    return out;
}

std::map<std::string, Command>& registry() {
    static std::map<std::string, Command> commands;
    return commands;
}

void printJson(const Json& j) {
    std::cout << j.dump() << '\n';
}

}  // namespace askew::tool
